// A 24-bit device-independent bitmap in memory: BGR pixels, rows padded to
// a multiple of 4 bytes, bottom row first, exactly as a BMP file stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

class Bitmap {
public:
    Bitmap() = default;
    // A black bitmap of the given size; either side 0 gives an empty bitmap.
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }

    // Bytes per stored row, padding included.
    std::size_t stride() const { return strideFor(width_); }
    static std::size_t strideFor(int width);

    // All rows, bottom row first.
    std::span<std::uint8_t> pixels() { return pixels_; }
    std::span<const std::uint8_t> pixels() const { return pixels_; }

    // Row y counted from the top of the picture.
    std::uint8_t *scanLine(int y);
    const std::uint8_t *scanLine(int y) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

} // namespace imaging
