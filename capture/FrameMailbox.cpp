// Hands the newest preview frame from the streaming thread to the GUI thread.
#include "capture/FrameMailbox.h"

#include "capture/TVideoWindow.h"

#include <QMetaObject>

namespace capture {

void FrameMailbox::post(GstSampleHandle sample)
{
    const std::lock_guard lock(mutex_);
    std::swap(sample_, sample);
    // The receiver cannot be deleted while the lock is held (closeReceiver takes it),
    // and a queued call to a deleted object is dropped by Qt.
    if (receiver_ && !wakeQueued_.exchange(true)) {
        TVideoWindow *receiver = receiver_;
        QMetaObject::invokeMethod(receiver, [receiver] { receiver->showLatestFrame(); }, Qt::QueuedConnection);
    }
    // The replaced frame is released with `sample` after the lock; cheap at preview size.
}

GstSampleHandle FrameMailbox::take()
{
    GstSampleHandle sample;
    const std::lock_guard lock(mutex_);
    wakeQueued_ = false;
    std::swap(sample, sample_);
    return sample;
}

void FrameMailbox::clear()
{
    take();
}

void FrameMailbox::closeReceiver()
{
    const std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

} // namespace capture
