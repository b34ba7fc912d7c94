// Turns a bitmap file into a JPEG file of quality 90 beside it and deletes the bitmap file.
#include "imaging/ConvertBmpToJpeg.h"

#include "imaging/BmpFile.h"
#include "imaging/FileIo.h"
#include "imaging/JpegEncoder.h"
#include "imaging/JpegPath.h"

#include <unistd.h>

void ConvertBmpToJpeg(const std::string &Path)
{
    using namespace imaging;
    const Bitmap bitmap = readBmpFile(Path);
    ::unlink(Path.c_str()); // whether the bitmap file went is not examined
    const std::string jpegPath = detail::jpegPathFor(Path);
    if (bitmap.isEmpty()) {
        detail::writeAndClose(detail::createFile(jpegPath), jpegPath, {});
        return;
    }
    // Encoded before the file is touched, so a compressor error leaves an earlier JPEG whole.
    const detail::JpegBuffer jpeg = detail::encodeJpeg(bitmap);
    const std::span<const std::uint8_t> pieces[] = {jpeg.bytes()};
    detail::writeAndClose(detail::createFile(jpegPath), jpegPath, pieces);
}
