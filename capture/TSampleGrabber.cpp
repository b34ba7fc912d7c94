// Keeps the latest frame that passes through it; read on the main thread under a lock.
#include "capture/TSampleGrabber.h"

#include "capture/BgrConversion.h"
#include "capture/GrabberComponent.h"

namespace capture {

TSampleGrabber::TSampleGrabber(TFilterGraph &graph) : component_(std::make_unique<GrabberComponent>())
{
    component_->joinGraph(&graph);
}

TSampleGrabber::~TSampleGrabber() = default;

GstElement *TSampleGrabber::element() const
{
    return component_->element();
}

std::optional<FrameFormat> TSampleGrabber::connectedFormat() const
{
    GstElement *element = component_->element();
    if (!element)
        return std::nullopt;
    const GstPadHandle sink(gst_element_get_static_pad(element, "sink"));
    const GstCapsHandle caps(gst_pad_get_current_caps(sink.get()));
    GstVideoInfo info;
    if (!caps || !gst_structure_has_name(gst_caps_get_structure(caps.get(), 0), "video/x-raw")
        || !gst_video_info_from_caps(&info, caps.get()))
        return std::nullopt;
    return FrameFormat{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
}

bool TSampleGrabber::copyLatestFrame(const FrameFormat &format, std::span<std::uint8_t> pixels,
                                     std::size_t stride) const
{
    const LatestFrame::Snapshot frame = component_->latest().take();
    GstVideoInfo info;
    if (!frame.buffer || !frame.caps || !gst_video_info_from_caps(&info, frame.caps.get()))
        return false;
    if (FrameFormat{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)} != format)
        return false;
    return convertToBottomUpBgr(frame.buffer.get(), info, pixels, stride);
}

} // namespace capture
