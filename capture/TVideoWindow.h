// The video area: a widget that shows the graph's live picture stretched over its whole
// area, black while nothing runs. Its element is an appsink whose frames it draws on the GUI thread.
#pragma once

#include "capture/HandOver.h"
#include "capture/TFilterGraph.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

namespace capture {

class TVideoWindow : public QWidget, public GraphMember {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // Joins the graph (or none); the sink is added whenever the graph becomes active.
    void setFilterGraph(TFilterGraph *graph);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A BGRx preview frame held mapped and wrapped in a QImage without copying.
    class ShownFrame {
    public:
        ShownFrame() = default;
        explicit ShownFrame(GstSampleHandle sample);
        ShownFrame(const ShownFrame &) = delete;
        ShownFrame &operator=(const ShownFrame &) = delete;
        ~ShownFrame();
        const QImage *image() const { return image_ ? &*image_ : nullptr; }

    private:
        GstSampleHandle sample_;
        GstVideoFrame frame_{};
        bool mapped_ = false;
        std::optional<QImage> image_;
    };

    GstElement *element() const override { return element_.get(); }
    void joinPipeline(GstBin *pipeline) override;
    void leavePipeline() override;
    void streamStopped() override;
    // GUI thread: takes the frame the sink posted, if still there, and repaints.
    void showLatestFrame();

    GstElementHandle element_;
    // Shared with the appsink's callbacks, which may run until the element is gone.
    std::shared_ptr<FrameMailbox> mailbox_;
    std::unique_ptr<ShownFrame> shown_;
};

} // namespace capture
