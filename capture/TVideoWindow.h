// The widget that shows the live picture of the graph, stretched over its whole area;
// black while nothing runs.
#pragma once

#include <QWidget>

#include <memory>

typedef struct _GstElement GstElement;

namespace capture {

class TFilterGraph;
class VideoSinkComponent;

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // Joins the graph; its video sink is added whenever the graph becomes active.
    void setFilterGraph(TFilterGraph *graph);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TFilterGraph;
    friend class VideoSinkComponent;
    friend class FrameMailbox;
    GstElement *element() const;
    // GUI thread: takes the frame the sink posted, if still there, and repaints.
    void showLatestFrame();
    // GUI thread: the graph stopped; back to black.
    void showNothing();

    std::unique_ptr<VideoSinkComponent> component_;
};

} // namespace capture
