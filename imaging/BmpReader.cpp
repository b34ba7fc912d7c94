// Reading a 24-bit uncompressed BMP file: the headers, then the pixels straight into the bitmap.
#include "imaging/BmpFile.h"

#include "imaging/BmpHeader.h"
#include "imaging/FileIo.h"
#include "imaging/ImagingError.h"

#include <algorithm>
#include <vector>

namespace imaging {

namespace {

[[noreturn]] void throwNotValid()
{
    throw ImagingError("Bitmap image is not valid");
}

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
    const detail::FileHandle file = detail::openForReading(path);
    const std::uint64_t size = detail::fileSize(file);
    if (size == 0)
        return {};
    std::array<std::uint8_t, detail::bmpHeaderSize> header{};
    if (size < header.size() || !detail::readExactly(file, 0, header))
        throwNotValid();
    const auto layout = detail::parseBmpHeader(header, size);
    if (!layout)
        throwNotValid();
    Bitmap bitmap(layout->width, layout->height);
    if (!detail::readExactly(file, layout->pixelOffset, bitmap.pixels()))
        throwNotValid();
    if (layout->topDown)
        flipRows(bitmap);
    return bitmap;
}

} // namespace imaging
