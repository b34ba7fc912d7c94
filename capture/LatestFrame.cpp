// The latest buffer that passed the grabber, with its caps, shared with the streaming thread.
#include "capture/LatestFrame.h"

namespace capture {

void LatestFrame::keep(GstBuffer *buffer)
{
    GstBufferHandle replaced = GstBufferHandle::refOf(buffer);
    {
        const std::lock_guard lock(mutex_);
        std::swap(buffer_, replaced);
    }
    // The old buffer goes back to its pool here, outside the lock.
}

void LatestFrame::setCaps(GstCaps *caps)
{
    GstCapsHandle replacedCaps = GstCapsHandle::refOf(caps);
    GstBufferHandle replacedBuffer;
    {
        // A buffer is only ever read with the caps it came with.
        const std::lock_guard lock(mutex_);
        std::swap(caps_, replacedCaps);
        std::swap(buffer_, replacedBuffer);
    }
}

LatestFrame::Snapshot LatestFrame::take() const
{
    const std::lock_guard lock(mutex_);
    return {buffer_, caps_};
}

void LatestFrame::clear()
{
    GstBufferHandle buffer;
    GstCapsHandle caps;
    const std::lock_guard lock(mutex_);
    std::swap(buffer_, buffer);
    std::swap(caps_, caps);
}

} // namespace capture
