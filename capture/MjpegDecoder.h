// Decoding one MJPEG frame with libjpeg-turbo: whole for a snapshot, or scaled down in the DCT
// for the preview, which needs only a few hundred pixels across. No Qt, no GStreamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace capture::mjpeg {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size &) const = default;
};

// The frame's size at the smallest of the scales 1/8, 1/4 and 1/2 that still covers `least`
// (the full size when none does), for a frame of `full` pixels.
Size previewSize(Size full, Size least);

// Where decoded rows go: the first row's address and the distance between rows (negative for
// a bottom-up layout), for a picture of the size given; null refuses the frame.
struct Rows {
    std::uint8_t *first = nullptr;
    std::ptrdiff_t stride = 0;
};
using RowsFor = std::function<Rows(Size)>;

// Decodes the frame at previewSize(its size, least) into 32-bit BGRx rows. Frames without
// Huffman tables (as many webcams send them) decode with the standard tables, truncated ones
// with their missing part grey. False when the data is no JPEG frame at all.
bool decodePreview(std::span<const std::uint8_t> frame, Size least, const RowsFor &rows);

// Decodes the whole frame into 24-bit BGR rows; false unless it is a frame of `expected` size.
bool decodeWhole(std::span<const std::uint8_t> frame, Size expected, Rows rows);

} // namespace capture::mjpeg
