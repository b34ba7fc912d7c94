/*
 * Opens, reads, writes and deletes files through POSIX calls and turns failures to open or write
 * into ImagingError texts. Opening and deleting both go through placeOf, which finds a folder
 * descriptor and a name, so that paths beyond the system's length limit work too. Below that,
 * functions hand errno values back; openForReading and writeFile pick the one to report and pass
 * it to throwFileError. A FileHandle owns each descriptor, so a throw midway still closes it.
 */
#include "imaging/ImagingError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace imaging::detail {

namespace {

// The path made absolute, as the error texts show it; the path itself when that fails.
std::string expandedPath(const std::string &path)
{
    // The error_code overload does not throw for a system failure, which would otherwise hide the
    // error being reported.
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    return error || absolute.empty() ? path : absolute.string();
}

// Takes errno as an argument, so it is read before the path and text work in here can change it.
[[noreturn]] void throwFileError(const char *what, const std::string &path, int errorNumber)
{
    throw ImagingError(std::string(what) + " \"" + expandedPath(path) + "\". "
                       + std::generic_category().message(errorNumber));
}

// Skips what a partial writev already wrote; false when nothing is left.
bool advance(std::vector<iovec> &pending, std::size_t &first, std::size_t written)
{
    // With pieces of 14, 40 and 100 bytes and 60 written, the first two are passed over and the
    // third starts 6 bytes in with 94 left.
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
int writeAll(int fd, std::span<const std::span<const std::uint8_t>> pieces)
{
    std::vector<iovec> pending;
    for (auto piece : pieces) {
        // Empty pieces are left out, so a writev that returns 0 means the file took nothing, not
        // that there was nothing to give.
        if (!piece.empty())
            pending.push_back({const_cast<std::uint8_t *>(piece.data()), piece.size()});
    }
    std::size_t first = 0;
    while (first < pending.size()) {
        // writev refuses more than IOV_MAX pieces in one call, so a longer list goes out in
        // several rounds.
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

} // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// release() sets the member to -1 first, so the destructor does not close the same number again,
// which by then may belong to another file.
int FileHandle::close()
{
    // The descriptor is gone after close() whatever it returns, EINTR included.
    return ::close(release()) == 0 ? 0 : errno;
}

namespace {

// The folder that holds a path's last component, opened for use with the *at() calls, and that
// component. A path the system would refuse as too long is walked one folder at a time.
struct Place {
    FileHandle folder;
    std::string name;
};

bool placeOf(const std::string &path, Place &place)
{
    // An ordinary path stays whole, and folder stays without a descriptor, which callers turn into
    // AT_FDCWD.
    if (path.size() < PATH_MAX) {
        place.name = path;
        return true;
    }
    // Without any slash, npos + 1 wraps to 0: the whole path becomes the name and the folder is
    // empty, meaning the working directory.
    const std::size_t slash = path.find_last_of('/');
    place.name = path.substr(slash + 1);
    const std::string folder = path.substr(0, slash + 1);
    FileHandle at(::open(folder.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The folder text ends in a slash, so find always succeeds here. "/a//b/" gives the parts "",
    // "a", "" and "b"; the empty ones are skipped. A folder that cannot be opened ends the loop
    // with a negative descriptor.
    for (std::size_t start = 0; at.fd() >= 0 && start < folder.size();) {
        const std::size_t end = folder.find('/', start);
        const std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (!part.empty())
            at = FileHandle(::openat(at.fd(), part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (at.fd() < 0)
        return false;
    place.folder = std::move(at);
    return true;
}

int openAnyLength(const std::string &path, int flags, mode_t mode = 0)
{
    Place place;
    if (!placeOf(path, place))
        return -1;
    return ::openat(place.folder.fd() >= 0 ? place.folder.fd() : AT_FDCWD, place.name.c_str(), flags, mode);
}

} // namespace

// Does nothing when the folder cannot be reached, and ignores the result of the deletion.
void removeFile(const std::string &path)
{
    Place place;
    if (placeOf(path, place))
        ::unlinkat(place.folder.fd() >= 0 ? place.folder.fd() : AT_FDCWD, place.name.c_str(), 0);
}

FileHandle openForReading(const std::string &path)
{
    FileHandle file(openAnyLength(path, O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
        throwFileError("Cannot open file", path, errno);
    struct stat status {};
    if (::fstat(file.fd(), &status) != 0)
        throwFileError("Cannot open file", path, errno);
    // The system lets a directory be opened read-only and fails only at the first read, so it is
    // refused here.
    if (S_ISDIR(status.st_mode))
        throwFileError("Cannot open file", path, EISDIR);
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
        // An interrupted read is repeated; a result of 0 is the end of the file and counts as
        // failure, since bytes are still wanted.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void writeFile(const std::string &path, std::span<const std::span<const std::uint8_t>> pieces)
{
    FileHandle file(openAnyLength(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.fd() < 0)
        throwFileError("Cannot create file", path, errno);
    int error = writeAll(file.fd(), pieces);
    // Closed even after a failed write, and its result counts, because some file systems report a
    // write failure only at close. The earlier error wins.
    const int closeError = file.close();
    if (error == 0)
        error = closeError;
    if (error != 0)
        throwFileError("Cannot write file", path, error);
}

} // namespace imaging::detail
