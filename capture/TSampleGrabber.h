// Keeps the latest frame that passes through it; read on the main thread under a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

typedef struct _GstElement GstElement;

namespace capture {

class TFilterGraph;
class GrabberComponent;

struct FrameFormat {
    int width = 0;
    int height = 0;
    bool operator==(const FrameFormat &) const = default;
};

class TSampleGrabber {
public:
    explicit TSampleGrabber(TFilterGraph &graph);
    ~TSampleGrabber();
    TSampleGrabber(const TSampleGrabber &) = delete;
    TSampleGrabber &operator=(const TSampleGrabber &) = delete;

    // The frame size of the connected video format; none unless the grabber is in an
    // active graph and its input has been negotiated.
    std::optional<FrameFormat> connectedFormat() const;

    // Converts the latest frame, if one has arrived and has this format, into 24-bit BGR
    // rows, bottom row first, `stride` bytes apart. Returns whether anything was copied.
    bool copyLatestFrame(const FrameFormat &format, std::span<std::uint8_t> pixels,
                         std::size_t stride) const;

private:
    friend class TFilterGraph;
    GstElement *element() const;

    std::unique_ptr<GrabberComponent> component_;
};

} // namespace capture
