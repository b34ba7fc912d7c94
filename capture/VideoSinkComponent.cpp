// The video widget's element: an appsink that hands each preview frame to the widget.
#include "capture/VideoSinkComponent.h"

#include "capture/TVideoWindow.h"

#include <gst/app/gstappsink.h>

namespace capture {
namespace {

using MailboxOwner = std::shared_ptr<FrameMailbox>;

// Streaming thread: only moves the frame into the mailbox; never throws.
GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    (*static_cast<MailboxOwner *>(data))->post(GstSampleHandle(gst_app_sink_pull_sample(sink)));
    return GST_FLOW_OK;
}

} // namespace

VideoSinkComponent::VideoSinkComponent(TVideoWindow &window)
    : window_(window), mailbox_(std::make_shared<FrameMailbox>(&window))
{
}

VideoSinkComponent::~VideoSinkComponent()
{
    joinGraph(nullptr);
    mailbox_->closeReceiver();
}

void VideoSinkComponent::addTo(GstBin *pipeline)
{
    element_ = putIn(pipeline, GstElementHandle(gst_element_factory_make("appsink", "VideoWindow")));
    if (!element_)
        return;
    // Only the newest frame matters; drawing is paced by the GUI, not by the clock.
    g_object_set(element_.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(element_.get()), &callbacks, new MailboxOwner(mailbox_),
                               [](gpointer p) { delete static_cast<MailboxOwner *>(p); });
}

void VideoSinkComponent::removeFrom(GstBin *pipeline)
{
    takeOut(pipeline, element_);
}

void VideoSinkComponent::stopped()
{
    mailbox_->clear();
    window_.showNothing();
}

} // namespace capture
