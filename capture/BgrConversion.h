// Converting one raw video frame to 24-bit BGR rows, bottom row first.
#pragma once

#include "capture/GstHandle.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace capture {

// Converts the buffer, described by info, into rows of info's size that start at the end
// of `pixels` (bottom row first), `stride` bytes apart. False if it does not fit or map.
bool convertToBottomUpBgr(GstBuffer *buffer, const GstVideoInfo &info, std::span<std::uint8_t> pixels,
                          std::size_t stride);

} // namespace capture
