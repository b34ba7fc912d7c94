// The pictures an emulated webcam sends: made once per mode, as a camera's sensor and encoder
// would, so that sending a frame costs nothing but the bookkeeping.
#pragma once

#include "Webcams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace webcams {

// One frame of the camera's picture in that format and size: YUYV 4:2:2 (BT.601, limited range)
// or a baseline JPEG (4:2:2, with or without its Huffman tables as the camera's faults say).
// Made on first use and kept for the process; thread-safe.
std::shared_ptr<const std::vector<std::uint8_t>> frameFor(const Webcam &camera, PixelFormat format,
                                                          std::uint32_t width, std::uint32_t height);

} // namespace webcams
