// The pixels of an opened BMP file, read a strip at a time, top row first, as the JPEG
// encoder takes them: the whole picture never needs to be in memory.
#pragma once

#include "imaging/OpenBmpFile.h"

#include <cstdint>
#include <vector>

namespace imaging::detail {

class BmpRows {
public:
    // One row of JPEG blocks at 2 x 2 sampling.
    static constexpr int stripHeight = 16;

    explicit BmpRows(OpenedBmpFile bmp);

    int width() const { return layout_.width; }
    int height() const { return layout_.height; }

    // Points rows[0..count) at picture rows top..top+count-1 (blue, green, red bytes), valid
    // until the next call; count is at most stripHeight. False when the file no longer
    // holds them.
    bool fetch(int top, int count, std::uint8_t **rows) noexcept;

private:
    FileHandle file_;
    BmpLayout layout_;
    std::size_t stride_;
    std::vector<std::uint8_t> strip_;
};

} // namespace imaging::detail
