/*
 * Sizes one zero-filled buffer from the padded row length and finds rows in it by flipping the row
 * number.
 */
#include "imaging/Bitmap.h"

namespace imaging {

Bitmap::Bitmap(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0)
{
    pixels_.resize(stride() * static_cast<std::size_t>(height_));
}

std::size_t Bitmap::strideFor(int width)
{
    if (width <= 0)
        return 0;
    // Rounds up to a multiple of 4: width 5 gives 15 + 3 = 18, cut to 16.
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
}

std::uint8_t *Bitmap::scanLine(int y)
{
    // y must be in 0..height_ - 1; the last row is at offset 0.
    return pixels_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride();
}

const std::uint8_t *Bitmap::scanLine(int y) const
{
    return pixels_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride();
}

} // namespace imaging
