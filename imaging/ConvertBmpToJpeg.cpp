// Turns a bitmap file into a JPEG file of quality 90 beside it and deletes the bitmap file.
#include "imaging/ConvertBmpToJpeg.h"

#include "imaging/BmpRows.h"
#include "imaging/FileIo.h"
#include "imaging/JpegEncoder.h"
#include "imaging/JpegPath.h"
#include "imaging/OpenBmpFile.h"

#include <unistd.h>

void ConvertBmpToJpeg(const std::string &Path)
{
    using namespace imaging::detail;
    // Headers checked here; the pixels are read while encoding, a strip at a time, from the
    // open file, which keeps them after the name is gone.
    OpenedBmpFile bmp = openBmpFile(Path);
    ::unlink(Path.c_str()); // whether the bitmap file went is not examined
    const std::string jpegPath = jpegPathFor(Path);
    if (bmp.layout.width == 0) {
        writeAndClose(createFile(jpegPath), jpegPath, {});
        return;
    }
    BmpRows rows(std::move(bmp));
    // Encoded before the file is touched, so a compressor error leaves an earlier JPEG whole.
    const JpegBuffer jpeg = encodeJpeg(rows);
    const std::span<const std::uint8_t> pieces[] = {jpeg.bytes()};
    writeAndClose(createFile(jpegPath), jpegPath, pieces);
}
