// Converting one raw video frame to 24-bit BGR rows, bottom row first.
#include "capture/BgrConversion.h"

#include <cstring>

namespace capture {
namespace {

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

} // namespace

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

} // namespace capture
