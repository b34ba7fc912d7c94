// The pixels of an opened BMP file, read a strip at a time, top row first.
#include "imaging/BmpRows.h"

#include "imaging/Bitmap.h"

#include <span>

namespace imaging::detail {

BmpRows::BmpRows(OpenedBmpFile bmp)
    : file_(std::move(bmp.file)),
      layout_(bmp.layout),
      stride_(Bitmap::strideFor(layout_.width)),
      strip_(stride_ * stripHeight)
{
}

bool BmpRows::fetch(int top, int count, std::uint8_t **rows) noexcept
{
    if (top < 0 || count <= 0 || count > stripHeight || top + count > layout_.height)
        return false;
    // In a bottom-up file the strip's rows lie in the file in reverse order.
    const int firstStored = layout_.topDown ? top : layout_.height - top - count;
    const std::uint64_t offset = layout_.pixelOffset + static_cast<std::uint64_t>(firstStored) * stride_;
    if (!readExactly(file_, offset, std::span(strip_.data(), stride_ * static_cast<std::size_t>(count))))
        return false;
    for (int i = 0; i < count; ++i) {
        const int stored = layout_.topDown ? i : count - 1 - i;
        rows[i] = strip_.data() + static_cast<std::size_t>(stored) * stride_;
    }
    return true;
}

} // namespace imaging::detail
