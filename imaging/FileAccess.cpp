#include "imaging/FileAccess.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace imaging::files {

namespace {

// The path made absolute, as the error texts show it; the path itself when that fails.
std::string expandedPath(const std::string &path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error || absolute.empty() ? path : absolute.string();
}

[[noreturn]] void throwFileError(const char *what, const Place &place, int errorNumber)
{
    throw ImagingError(std::string(what) + " \"" + place.shown + "\". "
                       + std::generic_category().message(errorNumber));
}

// Skips what a partial writev already wrote; false when nothing is left.
bool advance(std::vector<iovec> &pending, std::size_t &first, std::size_t written)
{
    while (first < pending.size() && written >= pending[first].iov_len) {
        written -= pending[first].iov_len;
        ++first;
    }
    if (first == pending.size())
        return false;
    pending[first].iov_base = static_cast<char *>(pending[first].iov_base) + written;
    pending[first].iov_len -= written;
    return true;
}

// errno of the first failure, ENOSPC when the file stops taking bytes, 0 when all is written.
int writeAll(int fd, Pieces pieces)
{
    std::vector<iovec> pending;
    for (auto piece : pieces) {
        if (!piece.empty())
            pending.push_back({const_cast<std::uint8_t *>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < pending.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(pending.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, pending.data() + first, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        if (!advance(pending, first, static_cast<std::size_t>(written)))
            break;
    }
    return 0;
}

// Writes the pieces and closes the file; with `flush`, waits until they are on the disk.
// errno of the first failure, or 0.
int writeAndClose(FileHandle &file, Pieces pieces, bool flush)
{
    int error = writeAll(file.fd(), pieces);
    if (error == 0 && flush && ::fsync(file.fd()) != 0)
        error = errno;
    const int closeError = file.close();
    return error != 0 ? error : closeError;
}

// The folder that holds a path's last component: the working directory for a bare name, the
// folder part opened at once when the system takes it in one piece, else one folder at a time.
FileHandle openFolderOf(const std::string &folder)
{
    constexpr int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (folder.size() < PATH_MAX)
        return FileHandle(::open(folder.c_str(), flags));
    FileHandle at(::open(folder.starts_with('/') ? "/" : ".", flags));
    for (std::size_t start = 0; at.fd() >= 0 && start < folder.size();) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        const std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (!part.empty())
            at = FileHandle(::openat(at.fd(), part.c_str(), flags));
    }
    return at;
}

// What kind of entry the name is (a link itself, not what it points to); 0 when there is none.
mode_t entryType(const Place &place)
{
    struct stat status {};
    if (::fstatat(place.folder.fd(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return status.st_mode & S_IFMT;
}

// Creates the name, which must be new, for writing; no link at it is followed.
FileHandle createNew(const Folder &folder, const std::string &name)
{
    return FileHandle(::openat(folder.fd(), name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

// A name beside the file's that nothing else uses, created empty: the name, a dot and six
// random letters, shortened so that it stays a valid name.
FileHandle createTemporary(const Place &place, std::string &name)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string stem = place.name.substr(0, NAME_MAX - 7) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, 0) != sizeof random)
            return FileHandle();
        name = stem;
        for (unsigned char byte : random)
            name += letters[byte % (sizeof letters - 1)];
        FileHandle file = createNew(place.folder, name);
        if (file.fd() >= 0 || errno != EEXIST)
            return file;
    }
    return FileHandle();
}

// Makes a rename in the folder last through a power cut. Only the rename's durability is at
// stake, not the file's contents, and a folder may not be open for reading: not examined.
void flushFolder(const Folder &folder)
{
    const FileHandle opened(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (opened.fd() >= 0)
        ::fsync(opened.fd());
}

} // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int FileHandle::close()
{
    // The descriptor is gone after close() whatever it returns, EINTR included.
    return ::close(release()) == 0 ? 0 : errno;
}

int Folder::fd() const
{
    return handle_ ? handle_->fd() : AT_FDCWD;
}

Place Place::of(const std::string &path)
{
    Place place;
    place.shown = expandedPath(path);
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        place.name = path;
        return place;
    }
    place.name = path.substr(slash + 1);
    FileHandle folder = openFolderOf(path.substr(0, slash + 1));
    if (folder.fd() < 0)
        place.folder.error_ = errno;
    else
        place.folder.handle_ = std::make_shared<const FileHandle>(std::move(folder));
    return place;
}

Place Place::inWorkingDirectory(const std::string &name)
{
    Place place;
    place.name = name;
    // Without a path of the working directory (it was removed), the texts show the bare name.
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::current_path(error);
    place.shown = error ? name : (directory / name).string();
    return place;
}

FileHandle openForReading(const Place &place)
{
    if (place.folder.error() != 0)
        throwFileError("Cannot open file", place, place.folder.error());
    FileHandle file(::openat(place.folder.fd(), place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd() < 0)
        throwFileError("Cannot open file", place, errno);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        throwFileError("Cannot open file", place, errno);
    if (S_ISDIR(status.st_mode))
        throwFileError("Cannot open file", place, EISDIR);
    return file;
}

std::uint64_t fileSize(const FileHandle &file)
{
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

bool readExactly(const FileHandle &file, std::uint64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::pread(file.fd(), buffer.data() + done, buffer.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void removeFile(const Place &place) noexcept
{
    if (place.folder.error() == 0)
        ::unlinkat(place.folder.fd(), place.name.c_str(), 0);
}

void removeIfPresent(const Place &place)
{
    if (place.folder.error() != 0) {
        if (place.folder.error() != ENOENT)
            throwFileError("Cannot delete file", place, place.folder.error());
        return;
    }
    if (::unlinkat(place.folder.fd(), place.name.c_str(), 0) == 0)
        return;
    const int error = errno;
    // A read-only file system refuses even a name that is not there: silent only when the name
    // surely is not.
    struct stat status {};
    const bool missing = error == ENOENT
                         || (::fstatat(place.folder.fd(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
                             && errno == ENOENT);
    if (!missing)
        throwFileError("Cannot delete file", place, error);
}

void writeNewFile(const Place &place, Pieces pieces)
{
    if (place.folder.error() != 0)
        throwFileError("Cannot create file", place, place.folder.error());
    // An earlier file or a link at the name goes first, so that the file is never opened
    // through it: a link would lead elsewhere, a second hard link would carry the write out
    // of the folder. Anything else there (a folder, a device) stays, and the name is taken.
    if (const mode_t type = entryType(place); type == S_IFREG || type == S_IFLNK)
        removeFile(place);
    FileHandle file = createNew(place.folder, place.name);
    if (file.fd() < 0) {
        const int error = errno == EEXIST && entryType(place) == S_IFDIR ? EISDIR : errno;
        throwFileError("Cannot create file", place, error);
    }
    if (const int error = writeAndClose(file, pieces, false); error != 0) {
        removeFile(place);
        throwFileError("Cannot write file", place, error);
    }
}

void replaceFile(const Place &place, Pieces pieces)
{
    if (place.folder.error() != 0)
        throwFileError("Cannot create file", place, place.folder.error());
    std::string temporary;
    FileHandle file = createTemporary(place, temporary);
    if (file.fd() < 0)
        throwFileError("Cannot create file", place, errno);
    const auto removeTemporary = [&] { ::unlinkat(place.folder.fd(), temporary.c_str(), 0); };
    // Flushed before the rename: else a crash soon after could leave the name on an empty file.
    if (const int error = writeAndClose(file, pieces, true); error != 0) {
        removeTemporary();
        throwFileError("Cannot write file", place, error);
    }
    // A rename replaces a link at the name itself, never what it points to.
    if (::renameat(place.folder.fd(), temporary.c_str(), place.folder.fd(), place.name.c_str()) != 0) {
        const int error = errno;
        removeTemporary();
        throwFileError("Cannot create file", place, error);
    }
    flushFolder(place.folder);
}

} // namespace imaging::files
