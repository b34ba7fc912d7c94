// Hands the newest preview frame from the streaming thread to the GUI thread: one slot,
// and at most one wake-up queued at a time.
#pragma once

#include "capture/GstHandle.h"

#include <atomic>
#include <mutex>

namespace capture {

class TVideoWindow;

class FrameMailbox {
public:
    explicit FrameMailbox(TVideoWindow *receiver) : receiver_(receiver) {}

    // Streaming thread: replaces the waiting frame; wakes the receiver unless a wake-up is queued.
    void post(GstSampleHandle sample);
    // GUI thread: the waiting frame, or none.
    GstSampleHandle take();
    void clear();
    // The receiver is going away: no more wake-ups.
    void closeReceiver();

private:
    std::mutex mutex_;
    GstSampleHandle sample_;
    TVideoWindow *receiver_;
    std::atomic<bool> wakeQueued_{false};
};

} // namespace capture
