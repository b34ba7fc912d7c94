// libFuzzer target: the bitmap reader and ConvertBmpToJpeg on whatever bytes the file holds.
#include "BmpReader.h"
#include "imaging/ConvertBmpToJpeg.h"
#include "imaging/ImagingError.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of this process's own for the input file and the JPEG made from it.
struct Scratch {
    // Makes the folder when the object is built and aborts if that fails, so later code can rely
    // on all three paths being set.
    Scratch()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-bmp-XXXXXX";
        // mkdtemp fills in the X's in place, which is why the pattern is a writable string and dir
        // is copied only afterwards.
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
        bmp = dir + "/input.bmp";
        jpg = dir + "/input.jpg";
    }
    // rmdir removes only an empty folder, so both files have to go first.
    ~Scratch()
    {
        ::unlink(bmp.c_str());
        ::unlink(jpg.c_str());
        ::rmdir(dir.c_str());
    }
    std::string dir, bmp, jpg;
};

void writeInput(const std::string &path, const std::uint8_t *data, std::size_t size)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    // An empty input passes too: fwrite returns 0, which equals size. fclose is checked because
    // buffered bytes may reach the disk only there.
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

// Both must agree on what a readable bitmap is.
[[noreturn]] void disagree(const char *what)
{
    std::fprintf(stderr, "reader and conversion disagree: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built on the first input and reused for every later one, so a run makes one folder rather
    // than one per input.
    static Scratch scratch;
    writeInput(scratch.bmp, data, size);
    bool readable = false;
    bool empty = false;
    try {
        const imaging::Bitmap bitmap = imagingtest::readBmpFile(scratch.bmp);
        if (bitmap.pixels().size() != bitmap.stride() * static_cast<std::size_t>(bitmap.height()))
            std::abort();
        readable = true;
        empty = bitmap.isEmpty();
    } catch (const imaging::ImagingError &) {
    }
    try {
        ConvertBmpToJpeg(scratch.bmp);
        if (!readable)
            disagree("converted a file the reader refused");
        struct stat status {};
        // An empty bitmap must give a JPEG of 0 bytes, and any other bitmap a longer one.
        if (::stat(scratch.jpg.c_str(), &status) != 0 || (status.st_size == 0) != empty)
            disagree("no JPEG, or a JPEG of the wrong length");
    } catch (const imaging::ImagingError &error) {
        // Only messages starting with "Bitmap" are a verdict on the picture; other errors from the
        // conversion are let pass.
        if (readable && std::string_view(error.what()).starts_with("Bitmap"))
            disagree("refused a file the reader read");
    }
    ::unlink(scratch.bmp.c_str());
    ::unlink(scratch.jpg.c_str());
    return 0;
}
