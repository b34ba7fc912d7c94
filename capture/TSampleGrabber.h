// The frame grabber: keeps the latest frame that reached it, as the camera sent it, and converts
// it on demand to a 24-bit BGR bitmap of the connected format's size.
#pragma once

#include "capture/FrameSize.h"
#include "capture/GstHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace capture {

class TSampleGrabber {
public:
    // What one connection of the grabber holds, shared with the graph that feeds it, so that
    // either may go first. GUI thread only.
    struct Connection {
        std::optional<FrameSize> format; // none once the graph is gone
        GstSampleHandle latest;            // raw video, or an MJPEG frame as the camera sent it
    };

    // The frame size of the connected video format: known once a graph has connected the
    // grabber for its camera's mode, before any frame; none while unconnected.
    std::optional<FrameSize> connectedFormat() const { return connection_->format; }

    // Converts the latest frame, if one has arrived and has this format, into 24-bit BGR
    // rows, bottom row first, `stride` bytes apart. Returns whether anything was copied.
    bool copyLatestFrame(const FrameSize &format, std::span<std::uint8_t> pixels, std::size_t stride) const;

    // A new connection for frames of `format`, which the graph fills and ends.
    std::shared_ptr<Connection> connect(FrameSize format);

private:
    std::shared_ptr<Connection> connection_ = std::make_shared<Connection>();
};

} // namespace capture
