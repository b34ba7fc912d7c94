// The frame grabber: keeps the latest frames that reached it, as the camera sent them, and
// converts the newest that decodes whole on demand to 24-bit BGR rows of its size.
#pragma once

#include "capture/FrameSize.h"
#include "capture/GstHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace capture {

class TSampleGrabber {
public:
    // What one connection of the grabber holds, shared with the graph that feeds it, so that
    // either may go first. GUI thread only.
    class Connection {
    public:
        Connection() = default;
        explicit Connection(FrameSize format) : format_(format) {}

        // A frame from the camera. False when it cannot be whole (flagged corrupted, as a driver
        // hands out a buffer it could not fill; empty; raw video short of the mode's frame
        // bytes): it is then not kept, and not to be shown either.
        bool offer(GstSampleHandle sample);
        // The frame decoded whole where it was shown: the one a snapshot falls back on.
        void decodedWhole(GstSample *sample);
        // The chain's frames are gone; the format stays until the graph ends.
        void dropFrames();
        void end();

    private:
        friend class TSampleGrabber;
        std::optional<FrameSize> format_; // none once the graph is gone
        GstSampleHandle whole;            // the newest frame known to decode whole
        GstSampleHandle untried;          // a newer MJPEG frame, not decoded yet
    };

    // The frame size of the connected video format: known once a graph has connected the
    // grabber for its camera's mode, before any frame; none while unconnected.
    std::optional<FrameSize> connectedFormat() const { return connection_->format_; }

    // Converts the latest frame that decodes whole, if one has arrived, into 24-bit BGR rows of
    // the frame's own size, asked of `rows`: an MJPEG frame may be of another size than the
    // mode, and its picture is what the preview showed. Returns whether anything was copied;
    // the rows asked for are then whole, else in any state (they may be asked twice, when the
    // newest frame fails and an older one is taken).
    bool copyLatestFrame(const RowsFor &rows);

    // A new connection for frames of `format`, which the graph fills and ends.
    std::shared_ptr<Connection> connect(FrameSize format);

private:
    std::shared_ptr<Connection> connection_ = std::make_shared<Connection>();
};

} // namespace capture
