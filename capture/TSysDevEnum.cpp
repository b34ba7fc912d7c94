// The list of video capture devices, made once; a device's position is its identity.
#include "capture/TSysDevEnum.h"

#include "capture/Utf8Text.h"
#include "capture/VideoDevices.h"

namespace capture {

namespace {
constexpr std::size_t maxFriendlyName = 255;
}

TSysDevEnum::TSysDevEnum(const char *deviceClass) : deviceClass_(deviceClass)
{
    for (const GstDeviceHandle &device : listDevices(deviceClass_.c_str())) {
        const GCharPtr name(gst_device_get_display_name(device.get()));
        friendlyNames_.push_back(utf8Prefix(name.get(), maxFriendlyName));
    }
}

int TSysDevEnum::count() const
{
    return static_cast<int>(friendlyNames_.size());
}

const std::string &TSysDevEnum::friendlyName(int i) const
{
    return friendlyNames_.at(static_cast<std::size_t>(i));
}

Moniker TSysDevEnum::moniker(int i) const
{
    if (i < 0 || i >= count())
        return {};
    std::vector<GstDeviceHandle> devices = listDevices(deviceClass_.c_str());
    if (static_cast<std::size_t>(i) >= devices.size())
        return {};
    return Moniker(std::move(devices[static_cast<std::size_t>(i)]));
}

} // namespace capture
