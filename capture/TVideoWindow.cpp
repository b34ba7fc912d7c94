#include "capture/TVideoWindow.h"

#include <QPainter>

#include <gst/app/gstappsink.h>

namespace capture {
namespace {

using MailboxOwner = std::shared_ptr<FrameMailbox>;

// Streaming thread: only moves the frame into the mailbox; never throws.
GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    (*static_cast<MailboxOwner *>(data))->put(GstSampleHandle(gst_app_sink_pull_sample(sink)));
    return GST_FLOW_OK;
}

} // namespace

TVideoWindow::ShownFrame::ShownFrame(GstSampleHandle sample) : sample_(std::move(sample))
{
    GstVideoInfo info;
    GstCaps *caps = gst_sample_get_caps(sample_.get());
    GstBuffer *buffer = gst_sample_get_buffer(sample_.get());
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx
        || !gst_video_frame_map(&frame_, &info, buffer, GST_MAP_READ))
        return;
    mapped_ = true;
    // BGRx bytes are 0xffRRGGBB words on a little-endian machine: QImage's RGB32.
    image_.emplace(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)), GST_VIDEO_FRAME_WIDTH(&frame_),
                   GST_VIDEO_FRAME_HEIGHT(&frame_), GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0), QImage::Format_RGB32);
}

TVideoWindow::ShownFrame::~ShownFrame()
{
    image_.reset();
    if (mapped_)
        gst_video_frame_unmap(&frame_);
}

TVideoWindow::TVideoWindow(QWidget *parent) : QWidget(parent)
{
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Every pixel is painted by paintEvent: a frame covers the whole widget, and black stands
    // in for none, so Qt need not fill the background first at 30 frames a second.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TVideoWindow::~TVideoWindow()
{
    // Leave while this widget is still whole: no frame may reach it after this.
    setFilterGraph(nullptr);
}

void TVideoWindow::setFilterGraph(TFilterGraph *graph)
{
    if (graph == filterGraph())
        return;
    if (TFilterGraph *old = filterGraph())
        old->detach(this);
    if (graph)
        graph->attach(this);
}

void TVideoWindow::joinPipeline(GstBin *pipeline)
{
    GstElementHandle element(gst_element_factory_make("appsink", "VideoWindow"));
    if (!element || !gst_bin_add(pipeline, element.get()))
        return;
    // Only the newest frame matters; drawing is paced by the GUI, not by the clock.
    g_object_set(element.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    // A mailbox per activation: frames of a pipeline left behind never reach the widget.
    mailbox_ = std::make_shared<FrameMailbox>(this, [this] { showLatestFrame(); });
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(element.get()), &callbacks, new MailboxOwner(mailbox_),
                               [](gpointer p) { delete static_cast<MailboxOwner *>(p); });
    element_ = std::move(element);
}

void TVideoWindow::leavePipeline()
{
    if (mailbox_)
        mailbox_->close();
    mailbox_.reset();
    element_.reset();
}

void TVideoWindow::streamStopped()
{
    if (mailbox_)
        mailbox_->take();
    shown_.reset();
    update();
}

void TVideoWindow::showLatestFrame()
{
    if (!mailbox_)
        return;
    if (GstSampleHandle sample = mailbox_->take()) {
        shown_ = std::make_unique<ShownFrame>(std::move(sample));
        update();
    }
}

void TVideoWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (const QImage *image = shown_ ? shown_->image() : nullptr)
        painter.drawImage(rect(), *image);
    else
        painter.fillRect(rect(), Qt::black);
}

} // namespace capture
