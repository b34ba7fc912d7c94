#include "imaging/ConvertBmpToJpeg.h"

#include "imaging/BmpFile.h"
#include "imaging/JpegEncoder.h"

#include <unistd.h>

namespace imaging::detail {

std::string jpegPathFor(const std::string &bitmapPath)
{
    const std::size_t slash = bitmapPath.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameLength = bitmapPath.size() - nameStart;
    // Always four characters, whatever the extension was; a shorter name goes entirely.
    const std::size_t kept = nameLength > 4 ? nameLength - 4 : 0;
    return bitmapPath.substr(0, nameStart + kept) + ".jpg";
}

} // namespace imaging::detail

void ConvertBmpToJpeg(const std::string &Path)
{
    using namespace imaging::detail;
    // Headers checked here; the pixels are read while encoding, a strip at a time, from the
    // open file, which keeps them after the name is gone.
    OpenedBmpFile bmp = openBmpFile(Path);
    ::unlink(Path.c_str()); // whether the bitmap file went is not examined
    const std::string jpegPath = jpegPathFor(Path);
    if (bmp.layout.width == 0) {
        writeFile(jpegPath, {});
        return;
    }
    BmpRows rows(std::move(bmp));
    // Encoded before the file is touched, so a compressor error leaves an earlier JPEG whole.
    const JpegBuffer jpeg = encodeJpeg(rows);
    const std::span<const std::uint8_t> pieces[] = {jpeg.bytes()};
    writeFile(jpegPath, pieces);
}
