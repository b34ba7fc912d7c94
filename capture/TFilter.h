// The source component: the chosen camera, the element that stands for it, and the mode it runs in.
#pragma once

#include "capture/FrameSize.h"
#include "capture/TSysDevEnum.h"

#include <chrono>
#include <optional>
#include <string>

namespace capture {

// One mode of a camera: a raw format or MJPEG, one frame size and rate.
struct CameraMode {
    std::string format; // a raw format's name, or "jpeg" for MJPEG
    int width = 0;
    int height = 0;
    int fpsN = 0; // 0/1 when the device gives no rate
    int fpsD = 1;

    bool jpeg() const { return format == "jpeg"; }
    // Caps that admit exactly this mode.
    GstCapsHandle caps() const;
    bool operator==(const CameraMode &) const = default;
};

// The mode to preview from what a device offers: the largest frame whose rate reaches 15 fps
// (a rate above 30 counting as 30); at equal size the higher rate; at equal size and rate raw
// before MJPEG, which costs decoding. With no mode reaching 15 fps, the largest frame at its
// highest rate. A size range offers its largest size on its step not above 1920x1080; no size
// above largestCameraFrame is offered, fixed or in a range, as no camera has one. Each
// format of a list is judged alone; formats that cannot be shown (compressed other than MJPEG,
// Bayer, memory other than the system's) are not offered. Costs in proportion to the caps' size.
std::optional<CameraMode> chooseMode(const GstCaps *offered);

class TFilter {
public:
    // How long a camera that PipeWire offers too is started again while its device is busy:
    // PipeWire keeps a device open for a few seconds after its own last client has gone
    // (WirePlumber suspends a node idle for 5 s, which closes it), and a camera chosen then
    // would be busy only for that moment. Measured on Debian 12: the device free 5.3 s after
    // the client ended; the rest is room for a loaded machine.
    static constexpr std::chrono::milliseconds pipeWireHoldPatience{8000};

    // The device the source stands for in the chains built from now on; none: no source.
    void setBaseFilter(Moniker moniker) { baseFilter_ = std::move(moniker); }

    // The mode the device's caps lead to; none without a device or a mode that can be shown.
    std::optional<CameraMode> chosenMode() const;
    // A new element for the device, named "Filter"; none without a device.
    GstElementHandle createElement() const;
    // How long a start refused as busy is tried again: pipeWireHoldPatience for a device
    // PipeWire may hold, else none (another program's hold does not end in a moment).
    std::chrono::milliseconds busyPatience() const;

private:
    Moniker baseFilter_;
};

} // namespace capture
