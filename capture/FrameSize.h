// A frame's size in pixels, and where a decoder writes a frame's rows: shared by the grabber, the
// video area and the MJPEG decoders. No Qt, no GStreamer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace capture {

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize &) const = default;
};

// The largest frame any camera sends: the largest webcams are 4K, a few 8K. A mode or a frame
// beyond it is no camera's picture, only a size that would cost the memory and time of one.
constexpr FrameSize largestCameraFrame{7680, 4320};

// Where decoded rows go: the first row's address and the distance between rows (negative for
// a bottom-up layout), for a picture of the size given; null refuses the frame.
struct Rows {
    std::uint8_t *first = nullptr;
    std::ptrdiff_t stride = 0;
};
using RowsFor = std::function<Rows(FrameSize)>;

} // namespace capture
