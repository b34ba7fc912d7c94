// The error raised by the bitmap and JPEG file code, whose what() is the text shown to the
// user, and the POSIX file access that turns the system's failures into such texts.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace imaging {

class ImagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    FileHandle(FileHandle &&other) noexcept : fd_(other.release()) {}
    FileHandle &operator=(FileHandle &&other) noexcept
    {
        FileHandle old(std::exchange(fd_, other.release()));
        return *this;
    }
    ~FileHandle();

    int fd() const { return fd_; }
    // Closes now and gives errno, or 0 when the close worked.
    int close();

private:
    int release() { int fd = fd_; fd_ = -1; return fd; }
    int fd_;
};

// Paths of any length: one the system would refuse as too long is reached folder by folder.
// Deletes the file; whether it went is not examined.
void removeFile(const std::string &path);
// Throws "Cannot open file "%s". %s".
FileHandle openForReading(const std::string &path);
// Size of a regular file opened for reading.
std::uint64_t fileSize(const FileHandle &file);
// Reads exactly buffer.size() bytes at offset; false when the file ends first or the read fails.
bool readExactly(const FileHandle &file, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Creates or empties the file, writes the pieces one after the other and closes it. Throws
// "Cannot create file "%s". %s", or "Cannot write file "%s". %s" when any of it does not
// reach the file.
void writeFile(const std::string &path, std::span<const std::span<const std::uint8_t>> pieces);

} // namespace detail

} // namespace imaging
