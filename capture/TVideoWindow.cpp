// The widget that shows the live picture of the graph, stretched over its whole area.
#include "capture/TVideoWindow.h"

#include "capture/TFilterGraph.h"
#include "capture/VideoSinkComponent.h"

#include <QPainter>

namespace capture {

TVideoWindow::TVideoWindow(QWidget *parent)
    : QWidget(parent), component_(std::make_unique<VideoSinkComponent>(*this))
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
}

TVideoWindow::~TVideoWindow()
{
    // Leave a live graph while this widget is still whole: leaving stops the stream and repaints.
    component_->joinGraph(nullptr);
}

void TVideoWindow::setFilterGraph(TFilterGraph *graph)
{
    component_->joinGraph(graph);
}

GstElement *TVideoWindow::element() const
{
    return component_->element();
}

void TVideoWindow::showLatestFrame()
{
    if (GstSampleHandle sample = component_->mailbox().take()) {
        component_->shownFrame() = VideoFrameImage(std::move(sample));
        update();
    }
}

void TVideoWindow::showNothing()
{
    component_->shownFrame() = VideoFrameImage();
    update();
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    // The background is already black; the frame, if any, covers the whole widget.
    if (const QImage *image = component_->shownFrame().image()) {
        QPainter painter(this);
        painter.drawImage(rect(), *image);
    }
}

} // namespace capture
