// Hands data from GStreamer's streaming threads to the GUI thread: calls posted to a receiver
// that may go away, the newest preview sample, and the latest frame kept for snapshots.
#pragma once

#include "capture/GstHandle.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <mutex>

namespace capture {

// Calls queued on a QObject's thread for as long as the QObject is there.
class GuiPost {
public:
    explicit GuiPost(QObject *receiver) : receiver_(receiver) {}

    // Any thread: queues the call; dropped once closed, or if the receiver is deleted first.
    void post(std::function<void()> call);
    // GUI thread, before the receiver goes: nothing more is queued after this returns.
    void close();

private:
    std::mutex mutex_;
    QObject *receiver_;
};

// The newest preview sample: one slot, and at most one wake-up queued at a time.
class FrameMailbox {
public:
    FrameMailbox(QObject *receiver, std::function<void()> wake) : post_(receiver), wake_(std::move(wake)) {}

    // Streaming thread: replaces the waiting sample; wakes the receiver unless a wake-up is queued.
    void put(GstSampleHandle sample);
    // GUI thread: the waiting sample, or none.
    GstSampleHandle take();
    // GUI thread: no more wake-ups, and the waiting sample is dropped.
    void close();

private:
    GuiPost post_;
    std::function<void()> wake_;
    std::mutex mutex_;
    GstSampleHandle sample_;
    std::atomic<bool> wakeQueued_{false};
};

// The latest buffer that passed a pad, with the caps it came with.
class LatestFrame {
public:
    // Streaming thread: only swaps references, so the camera never waits on the GUI.
    void keep(GstBuffer *buffer);
    void setCaps(GstCaps *caps);

    struct Frame {
        GstBufferHandle buffer;
        GstCapsHandle caps;
    };
    Frame take() const;
    void clear();

private:
    mutable std::mutex mutex_;
    GstBufferHandle buffer_;
    GstCapsHandle caps_;
};

} // namespace capture
