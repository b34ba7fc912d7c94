#include "capture/TSampleGrabber.h"

#include "capture/MjpegCaps.h"
#include "capture/MjpegDecoder.h"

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

// Whether 24-bit rows of a picture of `size`, `stride` bytes apart, fit in `pixels`.
bool fits(FrameSize size, std::span<std::uint8_t> pixels, std::size_t stride)
{
    return size.width > 0 && size.height > 0 && stride >= static_cast<std::size_t>(size.width) * 3
           && pixels.size() >= stride * static_cast<std::size_t>(size.height);
}

// Converts the buffer, described by info, into rows of info's size that start at the end
// of `pixels` (bottom row first), `stride` bytes apart. False if it does not map.
bool convertToBottomUpBgr(GstBuffer *buffer, const GstVideoInfo &info, std::span<std::uint8_t> pixels,
                          std::size_t stride)
{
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

// Decodes an MJPEG frame of `format`'s size into the caller's rows, bottom row first.
bool decodeToBottomUpBgr(GstBuffer *buffer, const FrameSize &format, std::span<std::uint8_t> pixels,
                         std::size_t stride)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const Rows rows{pixels.data() + stride * static_cast<std::size_t>(format.height - 1),
                    -static_cast<std::ptrdiff_t>(stride)};
    const bool decoded = mjpeg::decodeWhole({map.data, map.size}, format, rows);
    gst_buffer_unmap(buffer, &map);
    return decoded;
}

// Whether a raw frame holds all of its mode's bytes: a driver that lost part of a frame, or a
// producer that went to a smaller size under the same caps, hands out less.
bool holdsWholeRawFrame(GstCaps *caps, GstBuffer *buffer)
{
    GstVideoInfo info;
    return gst_video_info_from_caps(&info, caps) && gst_buffer_get_size(buffer) >= info.size;
}

// The frame as 24-bit BGR rows of `format`, bottom row first.
bool copyFrame(GstSample *sample, const FrameSize &format, std::span<std::uint8_t> pixels, std::size_t stride)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (isJpeg(caps))
        return decodeToBottomUpBgr(buffer, format, pixels, stride);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)
        || FrameSize{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)} != format)
        return false;
    return convertToBottomUpBgr(buffer, info, pixels, stride);
}

} // namespace

bool TSampleGrabber::Connection::offer(GstSampleHandle sample)
{
    GstCaps *caps = gst_sample_get_caps(sample.get());
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    if (!caps || !buffer || gst_buffer_get_size(buffer) == 0
        || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_CORRUPTED))
        return false;
    // Whether an MJPEG frame is whole only its decoding tells: where it is shown, or at a
    // snapshot, whichever comes first.
    if (isJpeg(caps)) {
        untried = std::move(sample);
        return true;
    }
    if (!holdsWholeRawFrame(caps, buffer))
        return false;
    whole = std::move(sample);
    untried.reset();
    return true;
}

void TSampleGrabber::Connection::decodedWhole(GstSample *sample)
{
    if (!sample)
        return;
    if (untried.get() == sample)
        untried.reset();
    whole = GstSampleHandle::refOf(sample);
}

void TSampleGrabber::Connection::dropFrames()
{
    whole.reset();
    untried.reset();
}

void TSampleGrabber::Connection::end()
{
    dropFrames();
    format_.reset();
}

std::shared_ptr<TSampleGrabber::Connection> TSampleGrabber::connect(FrameSize format)
{
    connection_ = std::make_shared<Connection>(format);
    return connection_;
}

// The newest frame is tried first; one that does not decode whole is dropped, so the same
// frames always give the same still: the newest whole one, or none.
bool TSampleGrabber::copyLatestFrame(const FrameSize &format, std::span<std::uint8_t> pixels, std::size_t stride)
{
    Connection &frames = *connection_;
    if (!frames.format_ || *frames.format_ != format || !fits(format, pixels, stride))
        return false;
    if (GstSampleHandle newest = std::exchange(frames.untried, {})) {
        if (copyFrame(newest.get(), format, pixels, stride)) {
            frames.whole = std::move(newest);
            return true;
        }
    }
    return frames.whole && copyFrame(frames.whole.get(), format, pixels, stride);
}

} // namespace capture
