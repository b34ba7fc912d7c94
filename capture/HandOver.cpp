#include "capture/HandOver.h"

#include <QMetaObject>

namespace capture {

void GuiPost::post(std::function<void()> call)
{
    // close() takes the lock, so the receiver cannot go while a call is being queued; Qt drops
    // what is still queued for a deleted object.
    const std::lock_guard lock(mutex_);
    if (receiver_)
        QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

void GuiPost::close()
{
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

void FrameMailbox::put(GstSampleHandle sample)
{
    {
        const std::lock_guard lock(mutex_);
        std::swap(sample_, sample);
    }
    // The replaced sample goes back to its pool here, outside the lock.
    if (!wakeQueued_.exchange(true))
        post_.post(wake_);
}

GstSampleHandle FrameMailbox::take()
{
    GstSampleHandle sample;
    const std::lock_guard lock(mutex_);
    wakeQueued_ = false;
    std::swap(sample, sample_);
    return sample;
}

void FrameMailbox::close()
{
    post_.close();
    take();
}

void LatestFrame::keep(GstBuffer *buffer)
{
    GstBufferHandle replaced = GstBufferHandle::refOf(buffer);
    {
        const std::lock_guard lock(mutex_);
        std::swap(buffer_, replaced);
    }
}

void LatestFrame::setCaps(GstCaps *caps)
{
    GstCapsHandle replacedCaps = GstCapsHandle::refOf(caps);
    GstBufferHandle replacedBuffer;
    // A buffer is only ever read with the caps it came with.
    const std::lock_guard lock(mutex_);
    std::swap(caps_, replacedCaps);
    std::swap(buffer_, replacedBuffer);
}

LatestFrame::Frame LatestFrame::take() const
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
