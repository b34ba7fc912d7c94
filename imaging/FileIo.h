// POSIX file access for the imaging code, with failures turned into ImagingError texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace imaging::detail {

// The path made absolute, as the error texts show it; the path itself when that fails.
std::string expandedPath(const std::string &path);

// The operating system's text for an errno value.
std::string systemReason(int errorNumber);

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle &&other) noexcept : fd_(other.release()) {}
    FileHandle &operator=(FileHandle &&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    // Closes now and gives errno, or 0 when the close worked.
    int close();

private:
    int release() { int fd = fd_; fd_ = -1; return fd; }
    int fd_;
};

// Throws "Cannot open file "%s". %s".
FileHandle openForReading(const std::string &path);
// Size of a regular file opened for reading.
std::uint64_t fileSize(const FileHandle &file);
// Reads exactly buffer.size() bytes at offset; false when the file ends first or the read fails.
bool readExactly(const FileHandle &file, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Creates or empties the file. Throws "Cannot create file "%s". %s".
FileHandle createFile(const std::string &path);
// Writes the pieces one after the other and closes the file; throws "Cannot write file "%s". %s"
// when any of it does not reach the file.
void writeAndClose(FileHandle file, const std::string &path,
                   std::span<const std::span<const std::uint8_t>> pieces);

} // namespace imaging::detail
