// Reading a 24-bit uncompressed BMP file: the headers, then the pixels straight into the bitmap.
#include "imaging/BmpFile.h"

#include "imaging/OpenBmpFile.h"

#include <algorithm>
#include <vector>

namespace imaging {

namespace {

// Turns rows stored top row first into the bitmap's bottom-first order.
void flipRows(Bitmap &bitmap)
{
    const std::size_t stride = bitmap.stride();
    std::vector<std::uint8_t> spare(stride);
    for (int top = 0, bottom = bitmap.height() - 1; top < bottom; ++top, --bottom) {
        std::uint8_t *a = bitmap.scanLine(top);
        std::uint8_t *b = bitmap.scanLine(bottom);
        std::copy_n(a, stride, spare.data());
        std::copy_n(b, stride, a);
        std::copy_n(spare.data(), stride, b);
    }
}

} // namespace

Bitmap readBmpFile(const std::string &path)
{
    const detail::OpenedBmpFile bmp = detail::openBmpFile(path);
    Bitmap bitmap(bmp.layout.width, bmp.layout.height);
    if (!detail::readExactly(bmp.file, bmp.layout.pixelOffset, bitmap.pixels()))
        detail::throwBitmapNotValid();
    if (bmp.layout.topDown)
        flipRows(bitmap);
    return bitmap;
}

} // namespace imaging
