// A preview frame held mapped and wrapped in a QImage without copying, for drawing.
#include "capture/VideoFrameImage.h"

namespace capture {

// Keeps the sample and maps its buffer for reading; image_ points into that mapping, so the three
// move together and release() ends them together.
VideoFrameImage::VideoFrameImage(GstSampleHandle sample) : sample_(std::move(sample))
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
    image_.emplace(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame_, 0)),
                   GST_VIDEO_FRAME_WIDTH(&frame_), GST_VIDEO_FRAME_HEIGHT(&frame_),
                   GST_VIDEO_FRAME_PLANE_STRIDE(&frame_, 0), QImage::Format_RGB32);
}

// The default initialisers leave mapped_ false, so the assignment's release() finds nothing to
// unmap.
VideoFrameImage::VideoFrameImage(VideoFrameImage &&other) noexcept
{
    *this = std::move(other);
}

VideoFrameImage &VideoFrameImage::operator=(VideoFrameImage &&other) noexcept
{
    if (this == &other)
        return *this;
    release();
    sample_ = std::move(other.sample_);
    frame_ = other.frame_;
    // Both objects now hold the same frame_; clearing the other's flag leaves one of them to unmap
    // it.
    mapped_ = std::exchange(other.mapped_, false);
    image_ = std::move(other.image_);
    // A moved-from optional still holds a value: without this, other.image() would not return
    // null.
    other.image_.reset();
    return *this;
}

VideoFrameImage::~VideoFrameImage()
{
    release();
}

void VideoFrameImage::release()
{
    // The image goes first, as its pixels are gone after the unmap.
    image_.reset();
    if (std::exchange(mapped_, false))
        gst_video_frame_unmap(&frame_);
    sample_.reset();
}

} // namespace capture
