// The list of video capture devices, made once; a device's position is its identity.
#pragma once

#include "Moniker.h"

#include <string>
#include <vector>

namespace capture {

class TSysDevEnum {
public:
    // Enumerates the devices of the class once, through a GstDeviceMonitor.
    explicit TSysDevEnum(const char *deviceClass = "Video/Source");

    int count() const;
    // The display name of entry i, at most 255 characters of UTF-8.
    const std::string &friendlyName(int i) const;
    // Enumerates afresh, skips i devices and returns the next one; none when i is out of range.
    Moniker moniker(int i) const;

private:
    std::string deviceClass_;
    std::vector<std::string> friendlyNames_;
};

} // namespace capture
