// A preview frame held mapped and wrapped in a QImage without copying, for drawing.
#pragma once

#include "capture/GstHandle.h"

#include <QImage>

#include <optional>

namespace capture {

class VideoFrameImage {
public:
    VideoFrameImage() = default;
    // The sample must be BGRx; any other sample gives no image.
    explicit VideoFrameImage(GstSampleHandle sample);
    VideoFrameImage(VideoFrameImage &&other) noexcept;
    VideoFrameImage &operator=(VideoFrameImage &&other) noexcept;
    ~VideoFrameImage();

    // The frame's pixels, valid while this object holds them; null when there is no frame.
    const QImage *image() const { return image_ ? &*image_ : nullptr; }

private:
    void release();

    GstSampleHandle sample_;
    GstVideoFrame frame_{};
    bool mapped_ = false;
    std::optional<QImage> image_;
};

} // namespace capture
