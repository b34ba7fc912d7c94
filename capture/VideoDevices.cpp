// Listing the capture devices of a class, one entry per physical device.
#include "capture/VideoDevices.h"

#include <algorithm>
#include <string>

namespace capture {
namespace {

// Where the providers put the device node: v4l2 sets "device.path"; PipeWire and
// libcamera nodes carry their API's path, and PipeWire's object path is "<api>:<path>".
constexpr const char *pathKeys[] = {"device.path", "api.v4l2.path", "api.libcamera.path", "object.path"};

std::string withoutApiPrefix(std::string path)
{
    for (const char *prefix : {"v4l2:", "libcamera:"}) {
        const std::string p(prefix);
        if (path.starts_with(p))
            return path.substr(p.size());
    }
    return path;
}

std::vector<std::string> devicePaths(GstDevice *device)
{
    std::vector<std::string> paths;
    const GstStructurePtr properties(gst_device_get_properties(device));
    if (!properties)
        return paths;
    for (const char *key : pathKeys) {
        if (const char *value = gst_structure_get_string(properties.get(), key); value && *value)
            paths.push_back(withoutApiPrefix(value));
    }
    return paths;
}

bool sharesAPath(const std::vector<std::string> &paths, const std::vector<std::string> &seen)
{
    return std::ranges::any_of(paths, [&](const std::string &p) {
        return std::ranges::find(seen, p) != seen.end();
    });
}

} // namespace

std::vector<GstDeviceHandle> listDevices(const char *deviceClass)
{
    // The monitor applies GStreamer's own provider hiding (PipeWire hides v4l2); the
    // path check catches what that leaves, such as two providers of equal rank.
    const GstDeviceMonitorHandle monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), deviceClass, nullptr);
    GList *found = gst_device_monitor_get_devices(monitor.get());

    std::vector<GstDeviceHandle> devices;
    std::vector<std::string> seenPaths;
    for (GList *l = found; l; l = l->next) {
        GstDeviceHandle device(GST_DEVICE(l->data));
        l->data = nullptr;
        std::vector<std::string> paths = devicePaths(device.get());
        if (sharesAPath(paths, seenPaths))
            continue;
        seenPaths.insert(seenPaths.end(), paths.begin(), paths.end());
        devices.push_back(std::move(device));
    }
    g_list_free(found);
    return devices;
}

} // namespace capture
