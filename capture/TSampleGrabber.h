// Keeps the latest frame that passes through it; read on the main thread under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace capture {

class TFilterGraph;

struct FrameFormat {
    int width = 0;
    int height = 0;
    bool operator==(const FrameFormat &) const = default;
};

class TSampleGrabber {
public:
    explicit TSampleGrabber(TFilterGraph &graph);
    ~TSampleGrabber();

    // The frame size of the connected video format; none unless the grabber is in an
    // active graph and its input has been negotiated.
    std::optional<FrameFormat> connectedFormat() const;

    // Converts the latest frame, if one has arrived and has this format, into 24-bit BGR
    // rows, bottom row first, `stride` bytes apart. Returns whether anything was copied.
    bool copyLatestFrame(const FrameFormat &format, std::span<std::uint8_t> pixels,
                         std::size_t stride) const;
};

} // namespace capture
