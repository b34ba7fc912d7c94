// The video widget's element: an appsink that hands each preview frame to the widget.
#pragma once

#include "capture/FrameMailbox.h"
#include "capture/GraphComponent.h"
#include "capture/VideoFrameImage.h"

#include <memory>

namespace capture {

class TVideoWindow;

class VideoSinkComponent final : public GraphComponent {
public:
    explicit VideoSinkComponent(TVideoWindow &window);
    ~VideoSinkComponent() override;

    void addTo(GstBin *pipeline) override;
    void removeFrom(GstBin *pipeline) override;
    GstElement *element() const override { return element_.get(); }
    void stopped() override;

    FrameMailbox &mailbox() const { return *mailbox_; }
    // GUI thread: the frame the widget shows now.
    VideoFrameImage &shownFrame() { return shown_; }

private:
    TVideoWindow &window_;
    GstElementHandle element_;
    // Shared with the appsink's callbacks, which may run until the element is gone.
    std::shared_ptr<FrameMailbox> mailbox_;
    VideoFrameImage shown_;
};

} // namespace capture
