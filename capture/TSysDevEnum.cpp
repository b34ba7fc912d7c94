#include "capture/TSysDevEnum.h"

#include "capture/CaptureError.h"

#include <algorithm>

namespace capture {
namespace {

constexpr std::size_t maxFriendlyName = 255;

// Where the providers put a camera's node: V4L2's sets "device.path"; PipeWire's carries
// its API's path, and PipeWire's object path is "<api>:<path>".
constexpr const char *pathKeys[] = {"device.path", "api.v4l2.path", "api.libcamera.path", "object.path"};

struct Listing {
    GstDeviceHandle device;
    std::vector<std::string> paths;
    bool throughPipeWire = false;
};

std::string withoutApiPrefix(std::string path)
{
    for (const std::string prefix : {"v4l2:", "libcamera:"}) {
        if (path.starts_with(prefix))
            return path.substr(prefix.size());
    }
    return path;
}

Listing describe(GstDeviceHandle device)
{
    Listing listing{std::move(device), {}, false};
    const GstStructurePtr properties(gst_device_get_properties(listing.device.get()));
    if (!properties)
        return listing;
    // PipeWire's provider hands over the node's properties under this name.
    listing.throughPipeWire = gst_structure_has_name(properties.get(), "pipewire-proplist");
    for (const char *key : pathKeys) {
        if (const char *value = gst_structure_get_string(properties.get(), key); value && *value)
            listing.paths.push_back(withoutApiPrefix(value));
    }
    return listing;
}

bool sameCamera(const Listing &a, const Listing &b)
{
    return std::ranges::any_of(a.paths, [&](const std::string &p) { return std::ranges::count(b.paths, p) > 0; });
}

// A camera that PipeWire also offers is listed once, by its direct entry: the PipeWire entry
// goes when a direct one shares its path, whichever the monitor reported first.
std::vector<Listing> oneEntryPerCamera(std::vector<Listing> listings)
{
    std::vector<Listing> kept;
    for (Listing &listing : listings) {
        const auto same = std::ranges::find_if(kept, [&](const Listing &k) { return sameCamera(k, listing); });
        if (same == kept.end())
            kept.push_back(std::move(listing));
        else if (same->throughPipeWire && !listing.throughPipeWire)
            *same = std::move(listing);
    }
    return kept;
}

std::vector<Listing> listCameras(GstDeviceMonitor *monitor)
{
    GList *found = gst_device_monitor_get_devices(monitor);
    std::vector<Listing> listings;
    for (GList *l = found; l; l = l->next)
        listings.push_back(describe(GstDeviceHandle(GST_DEVICE(std::exchange(l->data, nullptr)))));
    g_list_free(found);
    return oneEntryPerCamera(std::move(listings));
}

} // namespace

TSysDevEnum::TSysDevEnum(const char *deviceClass) : monitor_(gst_device_monitor_new())
{
    gst_device_monitor_add_filter(monitor_.get(), deviceClass, nullptr);
    // A started monitor lists the devices its providers track, and later says which went away;
    // without one that can start, the providers are probed once.
    watching_ = gst_device_monitor_start(monitor_.get());
    for (Listing &listing : listCameras(monitor_.get())) {
        const GCharPtr name(gst_device_get_display_name(listing.device.get()));
        friendlyNames_.push_back(utf8Prefix(name.get(), maxFriendlyName));
        devices_.push_back(std::move(listing.device));
    }
}

TSysDevEnum::~TSysDevEnum()
{
    if (watching_)
        gst_device_monitor_stop(monitor_.get());
}

int TSysDevEnum::count() const
{
    return static_cast<int>(devices_.size());
}

const std::string &TSysDevEnum::friendlyName(int i) const
{
    return friendlyNames_.at(static_cast<std::size_t>(i));
}

Moniker TSysDevEnum::moniker(int i) const
{
    if (i < 0 || i >= count())
        return {};
    forgetRemovedDevices();
    return Moniker(devices_[static_cast<std::size_t>(i)]);
}

// The monitor's bus is read here rather than from a main loop: only removals matter, and only
// when a device is asked for.
void TSysDevEnum::forgetRemovedDevices() const
{
    if (!watching_)
        return;
    const GstBusHandle bus(gst_device_monitor_get_bus(monitor_.get()));
    // The device messages are extended types, which a filter mask cannot tell apart.
    while (GstMessageHandle message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_EXTENDED)}) {
        if (GST_MESSAGE_TYPE(message.get()) != GST_MESSAGE_DEVICE_REMOVED)
            continue;
        GstDevice *removed = nullptr;
        gst_message_parse_device_removed(message.get(), &removed);
        const GstDeviceHandle owned(removed);
        for (GstDeviceHandle &device : devices_) {
            if (device.get() == removed)
                device.reset();
        }
    }
}

} // namespace capture
