// Keeps the pipeline's bus empty: every message is dropped as it is posted, except that
// the latest error is remembered for the caller of play().
#pragma once

#include "capture/GstHandle.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace capture {

class BusErrorSlot {
public:
    // Installs the bus's sync handler; the handler shares ownership of the slot.
    static std::shared_ptr<BusErrorSlot> install(GstBus *bus);
    static void uninstall(GstBus *bus);

    // A copy of the latest error, waiting up to `patience` for one to be posted.
    GErrorPtr latestError(std::chrono::milliseconds patience = {});
    void clear();

private:
    static GstBusSyncReply onMessage(GstBus *bus, GstMessage *message, gpointer data);

    std::mutex mutex_;
    std::condition_variable posted_;
    GErrorPtr error_;
};

} // namespace capture
