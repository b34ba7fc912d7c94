// Listing the capture devices of a class, one entry per physical device.
#pragma once

#include "capture/GstHandle.h"

#include <vector>

namespace capture {

// The devices the providers report now, in their order, each physical device once.
std::vector<GstDeviceHandle> listDevices(const char *deviceClass);

} // namespace capture
