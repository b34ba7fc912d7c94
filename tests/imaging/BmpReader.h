// A BMP file read whole into a bitmap, through the strips the JPEG encoder reads: what the
// program would encode, for the tests and the fuzz target to look at. No Qt in it.
#pragma once

#include "imaging/BmpFile.h"

#include <algorithm>
#include <string>

namespace imagingtest {

// Throws imaging::ImagingError: "Cannot open file "%s". %s" or "Bitmap image is not valid".
inline imaging::Bitmap readBmpFile(const std::string &path)
{
    using namespace imaging::detail;
    OpenedBmpFile opened = openBmpFile(imaging::files::Place::of(path));
    imaging::Bitmap bitmap(opened.layout.width, opened.layout.height);
    if (bitmap.isEmpty())
        return bitmap;
    BmpRows rows(std::move(opened));
    std::uint8_t *strip[BmpRows::stripHeight];
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.width());
    for (int top = 0; top < bitmap.height(); top += BmpRows::stripHeight) {
        const int count = std::min(BmpRows::stripHeight, bitmap.height() - top);
        if (!rows.fetch(top, count, strip))
            throwBitmapNotValid();
        for (int i = 0; i < count; ++i)
            std::copy_n(strip[i], rowBytes, bitmap.scanLine(top + i));
    }
    return bitmap;
}

} // namespace imagingtest
