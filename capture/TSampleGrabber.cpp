#include "capture/TSampleGrabber.h"

#include <cstring>

namespace capture {
namespace {

// Streaming thread: keeps a reference and lets the data pass; never throws.
GstPadProbeReturn keepFrame(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    LatestFrame &latest = **static_cast<std::shared_ptr<LatestFrame> *>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        latest.keep(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        latest.setCaps(caps);
    }
    return GST_PAD_PROBE_OK;
}

// A frame over the caller's rows: the first plane row is the bitmap's last row and the
// stride is negative, so the converter writes the bottom-up layout directly.
GstVideoFrame bottomUpFrame(const GstVideoInfo &source, std::uint8_t *pixels, std::size_t stride)
{
    const int height = GST_VIDEO_INFO_HEIGHT(&source);
    GstVideoFrame frame;
    std::memset(&frame, 0, sizeof frame);
    gst_video_info_set_interlaced_format(&frame.info, GST_VIDEO_FORMAT_BGR, GST_VIDEO_INFO_INTERLACE_MODE(&source),
                                         static_cast<guint>(GST_VIDEO_INFO_WIDTH(&source)),
                                         static_cast<guint>(height));
    // The converter only converts colours: same rate, same pixel shape.
    GST_VIDEO_INFO_FPS_N(&frame.info) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(&frame.info) = GST_VIDEO_INFO_FPS_D(&source);
    GST_VIDEO_INFO_PAR_N(&frame.info) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(&frame.info) = GST_VIDEO_INFO_PAR_D(&source);
    frame.info.stride[0] = -static_cast<gint>(stride);
    frame.info.offset[0] = 0;
    frame.info.size = stride * static_cast<std::size_t>(height);
    frame.data[0] = pixels + stride * static_cast<std::size_t>(height - 1);
    return frame;
}

// Converts the buffer, described by info, into rows of info's size that start at the end
// of `pixels` (bottom row first), `stride` bytes apart. False if it does not fit or map.
bool convertToBottomUpBgr(GstBuffer *buffer, const GstVideoInfo &info, std::span<std::uint8_t> pixels,
                          std::size_t stride)
{
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (width <= 0 || height <= 0 || stride < static_cast<std::size_t>(width) * 3
        || pixels.size() < stride * static_cast<std::size_t>(height))
        return false;

    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, buffer, GST_MAP_READ))
        return false;
    GstVideoFrame target = bottomUpFrame(info, pixels.data(), stride);
    const GstVideoConverterPtr converter(gst_video_converter_new(&source.info, &target.info, nullptr));
    if (converter)
        gst_video_converter_frame(converter.get(), &source, &target);
    gst_video_frame_unmap(&source);
    return converter != nullptr;
}

} // namespace

TSampleGrabber::TSampleGrabber(TFilterGraph &graph)
{
    graph.attach(this);
}

TSampleGrabber::~TSampleGrabber()
{
    if (TFilterGraph *graph = filterGraph())
        graph->detach(this);
}

void TSampleGrabber::joinPipeline(GstBin *pipeline)
{
    GstElementHandle element(gst_element_factory_make("identity", "SampleGrabber"));
    if (!element || !gst_bin_add(pipeline, element.get()))
        return;
    // A fresh frame store per activation: an earlier camera's frame is never read as this one's.
    latest_ = std::make_shared<LatestFrame>();
    const GstPadHandle sink(gst_element_get_static_pad(element.get(), "sink"));
    gst_pad_add_probe(sink.get(),
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &keepFrame, new std::shared_ptr<LatestFrame>(latest_),
                      [](gpointer p) { delete static_cast<std::shared_ptr<LatestFrame> *>(p); });
    element_ = std::move(element);
}

void TSampleGrabber::leavePipeline()
{
    element_.reset();
    connected_.reset();
    latest_->clear();
}

bool TSampleGrabber::copyLatestFrame(const FrameFormat &format, std::span<std::uint8_t> pixels,
                                     std::size_t stride) const
{
    const LatestFrame::Frame frame = latest_->take();
    GstVideoInfo info;
    if (!frame.buffer || !frame.caps || !gst_video_info_from_caps(&info, frame.caps.get()))
        return false;
    if (FrameFormat{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)} != format)
        return false;
    return convertToBottomUpBgr(frame.buffer.get(), info, pixels, stride);
}

} // namespace capture
