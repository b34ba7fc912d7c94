// A USB webcam of the tests' own, on dummy_hcd behind the real uvcvideo: a UVC gadget in user
// space on gadgetfs, streaming over bulk (the kernel's own UVC function streams only over
// isochronous endpoints, which dummy_hcd lacks).
//
//   uvc-webcam [--controller FILE] [--verbose] "CAMERA[;CAMERA...]"
//
// FILE is gadgetfs's file of the device controller, /dev/gadget/dummy_udc by default (load
// dummy_hcd and gadgetfs, mount -t gadgetfs gadgetfs /dev/gadget). The device is plugged in
// until SIGTERM or SIGINT, or its unplug fault; then it leaves the bus and the program ends.
//
// A CAMERA is written as an emulated webcam's (tests/v4l2/Webcams.h): a model (1080p, 720p,
// 4k) or modes=F:WxH@R+..., name=, colour=R:G:B, content=picture. Several cameras are one
// device with a UVC function each (as a laptop's IR and colour cameras), /dev/video0,
// /dev/video2... (uvcvideo adds a metadata node after each), their cards "USB Webcams: NAME".
// gadgetfs answers a configuration request with at most 256 bytes: a table that does not fit
// is cut to each format's first and largest size, at its fastest rate (a model's four modes:
// YUYV and MJPG at 640x480 and at the largest size); several cameras need a mode or two each.
// Faults, as a real webcam shows them:
//   unplug=N      after N frames the device leaves the bus (ep0 closed: the gadget unbinds)
//   stall=N       no frame after the Nth; the device stays on the bus, the stream committed
//   slow=MS       the first frame of each stream MS milliseconds after the host's commit
//   nohuffman     MJPEG frames without their Huffman tables
//   truncated=N   the first N frames cut short (3/5 of their bytes, then EOF)
// A busy or a denied webcam is none of the device's doing: another program streaming from the
// node, and the node's permissions; the tests make those themselves.
#include "Gadget.h"
#include "UvcDescriptors.h"
#include "v4l2/Webcams.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int wakeFd = -1;

void wakeOnSignal(int)
{
    const std::uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
}

int usage()
{
    std::fprintf(stderr, "usage: uvc-webcam [--controller FILE] [--verbose] \"CAMERA[;CAMERA...]\"\n");
    return 2;
}

// What the emulated webcams fake in their driver and a device cannot do.
const char *notTheDevices(const webcams::Faults &faults)
{
    if (faults.busy)
        return "busy: start another program streaming from the node instead";
    if (faults.denied)
        return "denied: take the node's permissions away and run the program unprivileged instead";
    if (faults.emptyFrames)
        return "empty: uvcvideo never hands out an empty frame that a device sent";
    return nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    std::string controller = "/dev/gadget/dummy_udc", description;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--controller" && i + 1 < argc)
            controller = argv[++i];
        else if (argument == "--verbose")
            verbose = true;
        else if (description.empty() && !argument.starts_with("-"))
            description = argument;
        else
            return usage();
    }
    if (description.empty())
        return usage();

    const webcams::Parsed parsed = webcams::parse(description);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "uvc-webcam: %s\n", parsed.error.c_str());
        return 2;
    }
    for (const webcams::Webcam &camera : parsed.cameras)
        if (const char *why = notTheDevices(camera.faults)) {
            std::fprintf(stderr, "uvc-webcam: not a fault of the device: %s\n", why);
            return 2;
        }
    const uvcgadget::Device device = uvcgadget::deviceFor(parsed.cameras);
    if (!device.error.empty()) {
        std::fprintf(stderr, "uvc-webcam: %s\n", device.error.c_str());
        return 2;
    }

    wakeFd = ::eventfd(0, EFD_CLOEXEC);
    uvcgadget::Stream::installInterruptHandler();
    struct sigaction action {};
    action.sa_handler = wakeOnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    uvcgadget::Gadget gadget(device, controller, wakeFd, verbose);
    return gadget.run();
}
