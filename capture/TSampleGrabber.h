// The frame grabber: a pass-through in the graph that keeps the latest frame for snapshots,
// converted on demand to a 24-bit BGR bitmap of the connected format's size.
#pragma once

#include "capture/HandOver.h"
#include "capture/TFilterGraph.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace capture {

struct FrameFormat {
    int width = 0;
    int height = 0;
    bool operator==(const FrameFormat &) const = default;
};

class TSampleGrabber final : public GraphMember {
public:
    explicit TSampleGrabber(TFilterGraph &graph);
    ~TSampleGrabber() override;

    // The frame size of the connected video format: known once the graph has linked the
    // grabber for its camera's mode, before any frame; none while inactive or unlinked.
    std::optional<FrameFormat> connectedFormat() const { return connected_; }

    // Converts the latest frame, if one has arrived and has this format, into 24-bit BGR
    // rows, bottom row first, `stride` bytes apart. Returns whether anything was copied.
    bool copyLatestFrame(const FrameFormat &format, std::span<std::uint8_t> pixels, std::size_t stride) const;

private:
    friend class TFilterGraph;
    void setConnectedFormat(FrameFormat format) { connected_ = format; }

    GstElement *element() const override { return element_.get(); }
    void joinPipeline(GstBin *pipeline) override;
    void leavePipeline() override;
    void streamStopped() override { latest_->clear(); }

    GstElementHandle element_;
    // Shared with the pad probe, which may run until the element is gone.
    std::shared_ptr<LatestFrame> latest_ = std::make_shared<LatestFrame>();
    std::optional<FrameFormat> connected_;
};

} // namespace capture
