// The list of video capture devices, made once at start-up; a device's position is its identity.
#pragma once

#include "capture/GstHandle.h"

#include <string>
#include <vector>

namespace capture {

// A reference to one capture device, or none.
class Moniker {
public:
    Moniker() = default;
    explicit Moniker(GstDeviceHandle device) : device_(std::move(device)) {}

    explicit operator bool() const { return static_cast<bool>(device_); }
    GstDevice *device() const { return device_.get(); }

private:
    GstDeviceHandle device_;
};

class TSysDevEnum {
public:
    // Lists the devices of the class once, through a GstDeviceMonitor, each camera once.
    explicit TSysDevEnum(const char *deviceClass = "Video/Source");

    int count() const;
    // The display name of entry i, at most 255 characters of UTF-8.
    const std::string &friendlyName(int i) const;
    // The device listed at position i when the list was made; none when i is out of range or
    // the device is no longer there. The list itself never changes.
    Moniker moniker(int i) const;

private:
    std::string deviceClass_;
    std::vector<GstDeviceHandle> devices_;
    std::vector<std::string> friendlyNames_;
};

} // namespace capture
