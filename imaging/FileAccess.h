// The POSIX file access of the bitmap and JPEG files: every file is opened by its name in a
// folder opened once, no link is followed at a file's name, and the system's failures become
// the texts of ImagingError.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace imaging::files {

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

// The folder a file's name is looked up in, for the *at() calls: the working directory itself,
// or a folder opened once from a path, so that a path changed meanwhile changes nothing.
// Copies share the one descriptor.
class Folder {
public:
    static Folder working() { return Folder(); }

    // For the *at() calls; only meaningful when error() is 0.
    int fd() const;
    // errno when the folder could not be reached, else 0.
    int error() const { return error_; }

private:
    friend struct Place;
    Folder() = default;
    std::shared_ptr<const FileHandle> handle_;
    int error_ = 0;
};

// One file: its folder, its name there, and its path as the error texts show it (absolute).
struct Place {
    Folder folder;
    std::string name;
    std::string shown;

    // The file a path names. Paths of any length: one the system would refuse as too long is
    // reached folder by folder. Links among the folders are followed, the file's own never.
    static Place of(const std::string &path);
    // A file of that name in the working directory.
    static Place inWorkingDirectory(const std::string &name);
};

// Throws "Cannot open file "%s". %s", also for a link or a folder at the name.
FileHandle openForReading(const Place &place);
// Size of a regular file opened for reading; 0 for anything else.
std::uint64_t fileSize(const FileHandle &file);
// Reads exactly buffer.size() bytes at offset; false when the file ends first or the read fails.
bool readExactly(const FileHandle &file, std::uint64_t offset, std::span<std::uint8_t> buffer);

// Deletes the name (a link itself, never what it points to); whether it went is not examined.
void removeFile(const Place &place) noexcept;
// Deletes the name; a missing file is no error, any other failure throws
// "Cannot delete file "%s". %s".
void removeIfPresent(const Place &place);

using Pieces = std::span<const std::span<const std::uint8_t>>;

// A new file at the name: an earlier file or a link there goes (never what it points to),
// anything else stays and the name is refused; the file is created afresh, never opened
// through an earlier entry, and removed again when it cannot be written whole. Throws "Cannot create file "%s". %s", or "Cannot write file "%s". %s" when
// any of the pieces does not reach the disk.
void writeNewFile(const Place &place, Pieces pieces);

// The file replaced as a whole: written and flushed beside it under a temporary name, then
// renamed over it, so that the name holds the earlier file or the complete new one at every
// moment, whatever fails and even when the process is killed. The temporary file is removed
// on every failure. Throws as writeNewFile, naming the file, not its temporary.
void replaceFile(const Place &place, Pieces pieces);

} // namespace imaging::files
