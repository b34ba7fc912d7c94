// A reference to one capture device (an owned GstDevice), or none.
#pragma once

#include "GstHandle.h"

namespace capture {

class Moniker {
public:
    Moniker() = default;
    explicit Moniker(GstDeviceHandle device) : device_(std::move(device)) {}

    explicit operator bool() const { return static_cast<bool>(device_); }
    GstDevice *device() const { return device_.get(); }

private:
    GstDeviceHandle device_;
};

} // namespace capture
