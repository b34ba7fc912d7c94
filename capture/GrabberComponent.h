// The grabber's element: a pass-through whose pad probe keeps the latest frame.
#pragma once

#include "capture/GraphComponent.h"
#include "capture/LatestFrame.h"

#include <memory>

namespace capture {

class GrabberComponent final : public GraphComponent {
public:
    GrabberComponent() = default;
    ~GrabberComponent() override { joinGraph(nullptr); }

    void addTo(GstBin *pipeline) override;
    void removeFrom(GstBin *pipeline) override;
    GstElement *element() const override { return element_.get(); }
    void stopped() override { latest_->clear(); }

    const LatestFrame &latest() const { return *latest_; }

private:
    static GstPadProbeReturn onData(GstPad *pad, GstPadProbeInfo *info, gpointer data);

    GstElementHandle element_;
    // Shared with the probe, which may run until the element is gone.
    std::shared_ptr<LatestFrame> latest_ = std::make_shared<LatestFrame>();
};

} // namespace capture
