#include "capture/TSampleGrabber.h"

#include "capture/MjpegCaps.h"
#include "capture/MjpegDecoder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace capture {
namespace {

// A frame over the caller's rows, top row first, `rows.stride` apart (negative for a bottom-up
// bitmap), so the converter writes the caller's layout directly.
GstVideoFrame frameOver(const GstVideoInfo &source, Rows rows)
{
    GstVideoFrame frame;
    std::memset(&frame, 0, sizeof frame);
    gst_video_info_set_interlaced_format(&frame.info, GST_VIDEO_FORMAT_BGR, GST_VIDEO_INFO_INTERLACE_MODE(&source),
                                         static_cast<guint>(GST_VIDEO_INFO_WIDTH(&source)),
                                         static_cast<guint>(GST_VIDEO_INFO_HEIGHT(&source)));
    // The converter only converts colours: same rate, same pixel shape.
    GST_VIDEO_INFO_FPS_N(&frame.info) = GST_VIDEO_INFO_FPS_N(&source);
    GST_VIDEO_INFO_FPS_D(&frame.info) = GST_VIDEO_INFO_FPS_D(&source);
    GST_VIDEO_INFO_PAR_N(&frame.info) = GST_VIDEO_INFO_PAR_N(&source);
    GST_VIDEO_INFO_PAR_D(&frame.info) = GST_VIDEO_INFO_PAR_D(&source);
    frame.info.stride[0] = static_cast<gint>(rows.stride);
    frame.info.offset[0] = 0;
    frame.info.size = static_cast<gsize>(std::abs(rows.stride)) * GST_VIDEO_INFO_HEIGHT(&source);
    frame.data[0] = rows.first;
    return frame;
}

// Converts a raw frame into rows of its caps' size, asked of the caller. False if it does not map.
bool convertToBgr(GstBuffer *buffer, const GstVideoInfo &info, const RowsFor &rowsFor)
{
    const Rows rows = rowsFor({GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)});
    if (!rows.first)
        return false;
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &info, buffer, GST_MAP_READ))
        return false;
    GstVideoFrame target = frameOver(info, rows);
    const GstVideoConverterPtr converter(gst_video_converter_new(&source.info, &target.info, nullptr));
    if (converter)
        gst_video_converter_frame(converter.get(), &source, &target);
    gst_video_frame_unmap(&source);
    return converter != nullptr;
}

// Decodes an MJPEG frame into rows of the size its own header gives, which may not be the
// mode's: webcams and virtual cameras send such frames under their caps.
bool decodeToBgr(GstBuffer *buffer, const RowsFor &rows)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const bool decoded = mjpeg::decodeWhole({map.data, map.size}, rows);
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

// The frame as 24-bit BGR rows of its own size.
bool copyFrame(GstSample *sample, const RowsFor &rows)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (isJpeg(caps))
        return decodeToBgr(buffer, rows);
    GstVideoInfo info;
    return gst_video_info_from_caps(&info, caps) && convertToBgr(buffer, info, rows);
}

// Whether an MJPEG frame decodes whole, tried at 1/8 of its size.
bool decodesWhole(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    std::vector<std::uint8_t> scratch;
    const bool whole = mjpeg::decodePreview({map.data, map.size}, {1, 1}, [&](FrameSize size) {
        scratch.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) * 4);
        return Rows{scratch.data(), static_cast<std::ptrdiff_t>(size.width) * 4};
    });
    gst_buffer_unmap(buffer, &map);
    return whole;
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
    // snapshot, whichever comes first. Until one is known whole, each is tried as it comes, at
    // the smallest scale: frames may come before the preview can draw one, and a good one
    // replaced by a bad one untried would leave the still black.
    if (isJpeg(caps)) {
        if (!whole) {
            if (!decodesWhole(buffer))
                return false;
            whole = std::move(sample);
            untried.reset();
            return true;
        }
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
bool TSampleGrabber::copyLatestFrame(const RowsFor &rows)
{
    Connection &frames = *connection_;
    if (!frames.format_)
        return false;
    if (GstSampleHandle newest = std::exchange(frames.untried, {})) {
        if (copyFrame(newest.get(), rows)) {
            frames.whole = std::move(newest);
            return true;
        }
    }
    return frames.whole && copyFrame(frames.whole.get(), rows);
}

} // namespace capture
