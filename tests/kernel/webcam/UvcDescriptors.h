// The USB webcam's descriptors as uvcvideo reads them: one device, one UVC function per camera
// (a control interface with a camera terminal, a streaming interface with one bulk endpoint),
// each mode a frame descriptor with one frame interval.
#pragma once

#include "v4l2/Webcams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace uvcgadget {

// One mode of a camera: its format and size, its rate, and the indices uvcvideo asks it by.
struct Mode {
    webcams::PixelFormat format = webcams::PixelFormat::Mjpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    webcams::Interval interval;
    std::uint8_t formatIndex = 1; // from 1, in the order of the streaming interface's formats
    std::uint8_t frameIndex = 1;  // from 1, within its format

    // The frame interval in the 100 ns units of the probe control.
    std::uint32_t interval100ns() const;
    // What a frame may take: a raw frame's size, and the same bound for MJPEG.
    std::uint32_t maxFrameBytes() const;
};

// One camera: a UVC function of the device, its interfaces and its endpoint.
struct Function {
    const webcams::Webcam *camera = nullptr;
    std::vector<Mode> modes; // formats in the camera's order, each with its sizes
    std::uint8_t controlInterface = 0;
    std::uint8_t streamingInterface = 1;
    std::uint8_t endpointAddress = 0x81;
    std::string endpointFile; // the controller's endpoint of that address, in gadgetfs

    const Mode *mode(std::uint8_t formatIndex, std::uint8_t frameIndex) const;
};

enum class Speed { Full, High };

// The whole device; made from the cameras, or an error saying why they do not fit.
struct Device {
    std::vector<Function> functions;
    std::string error;

    std::vector<std::uint8_t> configuration(Speed speed) const;
    std::vector<std::uint8_t> deviceDescriptor() const;
    // String descriptor `index` (0: the languages), or none for an index the device never gave.
    std::vector<std::uint8_t> string(std::uint8_t index) const;
    // What gadgetfs is written first on its controller file: the configurations at both
    // speeds and the device descriptor, after their tag.
    std::vector<std::uint8_t> gadgetfsSetup() const;
};

// gadgetfs answers GET_DESCRIPTOR(CONFIGURATION) with at most this many bytes.
constexpr std::size_t maxConfigurationBytes = 256;
// Each bulk payload, header included, at most: three of uvcvideo's 16 KiB URBs.
constexpr std::uint32_t maxPayloadBytes = 3 * 16384;

Device deviceFor(const std::vector<webcams::Webcam> &cameras);

} // namespace uvcgadget
