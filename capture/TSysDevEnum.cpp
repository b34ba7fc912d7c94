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

std::vector<Listing> listCameras(const std::string &deviceClass)
{
    const GstDeviceMonitorHandle monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), deviceClass.c_str(), nullptr);
    GList *found = gst_device_monitor_get_devices(monitor.get());
    std::vector<Listing> listings;
    for (GList *l = found; l; l = l->next)
        listings.push_back(describe(GstDeviceHandle(GST_DEVICE(std::exchange(l->data, nullptr)))));
    g_list_free(found);
    return oneEntryPerCamera(std::move(listings));
}

// The same device in two listings: providers make new objects at each probe, with the same
// name and properties for as long as the device is there.
bool sameDevice(GstDevice *a, GstDevice *b)
{
    const GCharPtr nameA(gst_device_get_display_name(a));
    const GCharPtr nameB(gst_device_get_display_name(b));
    const GstStructurePtr propertiesA(gst_device_get_properties(a));
    const GstStructurePtr propertiesB(gst_device_get_properties(b));
    return g_strcmp0(nameA.get(), nameB.get()) == 0
           && (propertiesA && propertiesB ? gst_structure_is_equal(propertiesA.get(), propertiesB.get())
                                          : !propertiesA && !propertiesB);
}

} // namespace

TSysDevEnum::TSysDevEnum(const char *deviceClass) : deviceClass_(deviceClass)
{
    for (Listing &listing : listCameras(deviceClass_)) {
        const GCharPtr name(gst_device_get_display_name(listing.device.get()));
        friendlyNames_.push_back(utf8Prefix(name.get(), maxFriendlyName));
        devices_.push_back(std::move(listing.device));
    }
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
    // Asked afresh only whether the device is still there: a position never reaches another one.
    GstDevice *listed = devices_[static_cast<std::size_t>(i)].get();
    const std::vector<Listing> present = listCameras(deviceClass_);
    if (std::ranges::none_of(present, [&](const Listing &l) { return sameDevice(l.device.get(), listed); }))
        return {};
    return Moniker(devices_[static_cast<std::size_t>(i)]);
}

} // namespace capture
