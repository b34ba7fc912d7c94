// The latest buffer that passed the grabber, with its caps, shared with the streaming thread.
#pragma once

#include "capture/GstHandle.h"

#include <mutex>

namespace capture {

class LatestFrame {
public:
    // Streaming thread: only swaps references, so the camera never waits on the GUI.
    void keep(GstBuffer *buffer);
    void setCaps(GstCaps *caps);

    struct Snapshot {
        GstBufferHandle buffer;
        GstCapsHandle caps;
    };
    Snapshot take() const;
    void clear();

private:
    mutable std::mutex mutex_;
    GstBufferHandle buffer_;
    GstCapsHandle caps_;
};

} // namespace capture
