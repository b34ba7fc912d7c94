// Keeps the pipeline's bus empty, remembering only the latest error.
#include "capture/BusErrorSlot.h"

namespace capture {

std::shared_ptr<BusErrorSlot> BusErrorSlot::install(GstBus *bus)
{
    auto slot = std::make_shared<BusErrorSlot>();
    auto *owner = new std::shared_ptr<BusErrorSlot>(slot);
    gst_bus_set_sync_handler(bus, &BusErrorSlot::onMessage, owner,
                             [](gpointer p) { delete static_cast<std::shared_ptr<BusErrorSlot> *>(p); });
    return slot;
}

void BusErrorSlot::uninstall(GstBus *bus)
{
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
}

// Runs on whichever thread posts; must not throw into GStreamer.
GstBusSyncReply BusErrorSlot::onMessage(GstBus *, GstMessage *message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        BusErrorSlot &slot = **static_cast<std::shared_ptr<BusErrorSlot> *>(data);
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        GErrorPtr previous;
        {
            const std::lock_guard lock(slot.mutex_);
            previous = std::exchange(slot.error_, GErrorPtr(error));
        }
        slot.posted_.notify_all();
    }
    // Dropping is the handler's job: the bus leaves the message's reference to it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GErrorPtr BusErrorSlot::latestError(std::chrono::milliseconds patience)
{
    std::unique_lock lock(mutex_);
    posted_.wait_for(lock, patience, [this] { return error_ != nullptr; });
    return GErrorPtr(error_ ? g_error_copy(error_.get()) : nullptr);
}

void BusErrorSlot::clear()
{
    const std::lock_guard lock(mutex_);
    error_.reset();
}

} // namespace capture
