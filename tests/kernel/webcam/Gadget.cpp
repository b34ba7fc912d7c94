// ep0 of the webcam: what gadgetfs leaves to user space, answered as a UVC 1.1 camera does.
#include "Gadget.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

namespace uvcgadget {
namespace {

constexpr std::uint8_t requestErrorCodeControl = 0x02; // VC_REQUEST_ERROR_CODE_CONTROL
constexpr std::uint8_t getSetSupported = 0x03;
constexpr std::uint32_t clockHz = 48'000'000;

std::string describe(const usb_ctrlrequest &r)
{
    char text[80];
    std::snprintf(text, sizeof text, "%02x %02x v%04x i%04x l%u", r.bRequestType, r.bRequest, r.wValue, r.wIndex,
                  r.wLength);
    return text;
}

// The endpoint's configuration for gadgetfs: tag 1, then its descriptor at full and high speed.
std::vector<std::uint8_t> endpointSetup(std::uint8_t address)
{
    std::vector<std::uint8_t> out{1, 0, 0, 0};
    for (unsigned packet : {64u, 512u})
        out.insert(out.end(), {7, USB_DT_ENDPOINT, address, USB_ENDPOINT_XFER_BULK, static_cast<std::uint8_t>(packet),
                               static_cast<std::uint8_t>(packet >> 8), 0});
    return out;
}

} // namespace

Fd &Fd::operator=(Fd &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Gadget::Gadget(const Device &device, std::string controller, int wake, bool verbose)
    : device_(device), controller_(std::move(controller)), wake_(wake), verbose_(verbose)
{
    for (const Function &function : device_.functions) {
        const uvc_streaming_control initial = negotiated(function, {});
        probe_.push_back(initial);
        commit_.push_back(initial);
        streams_.push_back(std::make_unique<Stream>(function, [wake] {
            const std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }));
    }
}

Gadget::~Gadget() { closeEndpoints(); }

int Gadget::run()
{
    ep0_ = Fd(::open(controller_.c_str(), O_RDWR | O_NONBLOCK));
    if (!ep0_) {
        std::fprintf(stderr, "uvc-webcam: cannot open %s: %s\n", controller_.c_str(), std::strerror(errno));
        return 1;
    }
    const std::vector<std::uint8_t> descriptors = device_.gadgetfsSetup();
    if (::write(ep0_.get(), descriptors.data(), descriptors.size()) != static_cast<ssize_t>(descriptors.size())) {
        std::fprintf(stderr, "uvc-webcam: %s refused the descriptors: %s\n", controller_.c_str(), std::strerror(errno));
        return 1;
    }
    answerFirst();
    for (;;) {
        pollfd fds[2] = {{ep0_.get(), POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        usb_gadgetfs_event events[5];
        const ssize_t n = ::read(ep0_.get(), events, sizeof events);
        if (n < 0) {
            if (errno == EINTR || errno == EIDRM || errno == EAGAIN)
                continue; // EIDRM: a request the host gave up on
            std::fprintf(stderr, "uvc-webcam: reading ep0: %s\n", std::strerror(errno));
            return 1;
        }
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof events[0]); ++i)
            event(events[i]);
    }
    // Off the bus: the streams stopped, the endpoints and then ep0 closed, which unbinds the
    // gadget and disconnects the device as a pulled cable does.
    closeEndpoints();
    ep0_ = Fd();
    if (verbose_)
        std::fprintf(stderr, "uvc-webcam: unplugged\n");
    return 0;
}

// gadgetfs takes an OUT request's data before it reports the request, and dummy_hcd hands the
// host its next request at once, even while it is still completing this one on another CPU: if
// that comes before ep0 has read the data, the data is lost. ep0 wins when it runs on the CPU
// of the program that sent the request, first in line (real-time) and never waiting on a page
// of its own: it runs on the first CPU, and so must every program that sets the webcam's format
// (taskset -c 0) and uvcvideo's probe (the only CPU on line while the webcam is plugged in).
void Gadget::answerFirst()
{
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    const sched_param priority{.sched_priority = 10};
    if (sched_setaffinity(0, sizeof first, &first) != 0 || sched_setscheduler(0, SCHED_FIFO, &priority) != 0
        || mlockall(MCL_CURRENT | MCL_FUTURE) != 0)
        std::fprintf(stderr, "uvc-webcam: ep0 may answer late: %s\n", std::strerror(errno));
}

void Gadget::event(const usb_gadgetfs_event &event)
{
    switch (event.type) {
    case GADGETFS_CONNECT:
        if (verbose_)
            std::fprintf(stderr, "uvc-webcam: connected, speed %d\n", event.u.speed);
        break;
    case GADGETFS_DISCONNECT:
        if (verbose_)
            std::fprintf(stderr, "uvc-webcam: disconnected\n");
        closeEndpoints();
        break;
    case GADGETFS_SETUP:
        if (std::exchange(passOver_, false))
            break;
        setup(event.u.setup);
        break;
    default:
        break;
    }
}

void Gadget::setup(const usb_ctrlrequest &request)
{
    if (verbose_)
        std::fprintf(stderr, "uvc-webcam: setup %s\n", describe(request).c_str());
    switch (request.bRequestType & USB_TYPE_MASK) {
    case USB_TYPE_STANDARD:
        standardRequest(request);
        break;
    case USB_TYPE_CLASS:
        classRequest(request);
        break;
    default:
        stall(request);
    }
}

void Gadget::standardRequest(const usb_ctrlrequest &request)
{
    switch (request.bRequest) {
    case USB_REQ_GET_DESCRIPTOR:
        if (request.wValue >> 8 == USB_DT_STRING) {
            const std::vector<std::uint8_t> string = device_.string(request.wValue & 0xff);
            if (!string.empty()) {
                reply(request, string.data(), std::min<std::size_t>(string.size(), request.wLength));
                return;
            }
        }
        break;
    case USB_REQ_SET_CONFIGURATION:
        configure(request.wValue & 0xff);
        acknowledge();
        return;
    case USB_REQ_SET_INTERFACE:
        // Every interface has only its alternate setting 0; uvcvideo selects it at its start.
        if (request.wValue == 0) {
            acknowledge();
            return;
        }
        break;
    case USB_REQ_GET_INTERFACE: {
        const std::uint8_t alternate = 0;
        reply(request, &alternate, 1);
        return;
    }
    default:
        break;
    }
    stall(request);
}

void Gadget::classRequest(const usb_ctrlrequest &request)
{
    const unsigned interface = request.wIndex & 0xff, entity = request.wIndex >> 8, selector = request.wValue >> 8;
    for (std::size_t i = 0; i < device_.functions.size(); ++i) {
        const Function &function = device_.functions[i];
        if (interface == function.streamingInterface) {
            streamingRequest(i, request);
            return;
        }
        // The one control of the control interface: the last request's error, always none.
        if (interface == function.controlInterface && entity == 0 && selector == requestErrorCodeControl) {
            if (request.bRequest == UVC_GET_CUR || request.bRequest == UVC_GET_INFO) {
                const std::uint8_t value = request.bRequest == UVC_GET_CUR ? 0 : 0x01;
                reply(request, &value, 1);
                return;
            }
        }
    }
    stall(request);
}

void Gadget::streamingRequest(std::size_t function, const usb_ctrlrequest &request)
{
    const unsigned selector = request.wValue >> 8;
    if (selector != UVC_VS_PROBE_CONTROL && selector != UVC_VS_COMMIT_CONTROL) {
        stall(request);
        return;
    }
    uvc_streaming_control &control = selector == UVC_VS_PROBE_CONTROL ? probe_[function] : commit_[function];
    switch (request.bRequest) {
    case UVC_SET_CUR: {
        const std::vector<std::uint8_t> data = receive(request);
        // A commit whose data was lost commits what the host last probed, as it does.
        uvc_streaming_control asked = probe_[function];
        if (data.empty() && selector == UVC_VS_PROBE_CONTROL)
            return;
        std::memcpy(&asked, data.data(), std::min(data.size(), sizeof asked));
        control = negotiated(device_.functions[function], asked);
        if (selector == UVC_VS_COMMIT_CONTROL && function < endpoints_.size() && endpoints_[function]) {
            // Said always: what the host chose is what the tests check.
            const Function &f = device_.functions[function];
            const Mode &mode = *f.mode(control.bFormatIndex, control.bFrameIndex);
            std::fprintf(stderr, "uvc-webcam: %s streams %s %ux%u at %u/%u fps\n", f.camera->name.c_str(),
                         mode.format == webcams::PixelFormat::Yuyv ? "YUYV" : "MJPG", mode.width, mode.height,
                         mode.interval.denominator, mode.interval.numerator);
            streams_[function]->start(endpoints_[function].get(), mode);
        }
        return;
    }
    case UVC_GET_CUR:
        reply(request, &control, sizeof control);
        return;
    case UVC_GET_MIN:
    case UVC_GET_MAX:
    case UVC_GET_DEF: {
        const uvc_streaming_control defaults = negotiated(device_.functions[function], {});
        reply(request, &defaults, sizeof defaults);
        return;
    }
    case UVC_GET_RES: {
        const uvc_streaming_control none{};
        reply(request, &none, sizeof none);
        return;
    }
    case UVC_GET_LEN: {
        const std::uint8_t length[2] = {sizeof(uvc_streaming_control), 0};
        reply(request, length, sizeof length);
        return;
    }
    case UVC_GET_INFO: {
        const std::uint8_t info = getSetSupported;
        reply(request, &info, 1);
        return;
    }
    default:
        stall(request);
    }
}

// What the camera makes of a probe: the mode asked for if it has it (else its first), at that
// mode's one rate, with the sizes uvcvideo sizes its buffers and URBs by.
uvc_streaming_control Gadget::negotiated(const Function &function, const uvc_streaming_control &asked) const
{
    const Mode *mode = function.mode(asked.bFormatIndex, asked.bFrameIndex);
    if (!mode)
        mode = function.mode(asked.bFormatIndex, 1);
    if (!mode)
        mode = &function.modes.front();
    uvc_streaming_control control{};
    control.bmHint = 1;
    control.bFormatIndex = mode->formatIndex;
    control.bFrameIndex = mode->frameIndex;
    control.dwFrameInterval = mode->interval100ns();
    control.wCompQuality = asked.wCompQuality;
    control.dwMaxVideoFrameSize = mode->maxFrameBytes();
    control.dwMaxPayloadTransferSize = maxPayloadBytes;
    control.dwClockFrequency = clockHz;
    control.bmFramingInfo = 0x03; // FID and EOF in every payload header
    control.bPreferedVersion = 1;
    control.bMinVersion = 1;
    control.bMaxVersion = 1;
    return control;
}

void Gadget::configure(unsigned value)
{
    closeEndpoints();
    if (value == 0)
        return;
    const std::string directory = controller_.substr(0, controller_.rfind('/') + 1);
    for (const Function &function : device_.functions) {
        const std::string path = directory + function.endpointFile;
        Fd endpoint(::open(path.c_str(), O_RDWR));
        const std::vector<std::uint8_t> setup = endpointSetup(function.endpointAddress);
        if (!endpoint || ::write(endpoint.get(), setup.data(), setup.size()) != static_cast<ssize_t>(setup.size())) {
            std::fprintf(stderr, "uvc-webcam: cannot configure %s: %s\n", path.c_str(), std::strerror(errno));
            endpoint = Fd();
        }
        endpoints_.push_back(std::move(endpoint));
    }
    if (verbose_)
        std::fprintf(stderr, "uvc-webcam: configured\n");
}

void Gadget::closeEndpoints()
{
    for (const auto &stream : streams_)
        stream->stop();
    endpoints_.clear();
}

void Gadget::reply(const usb_ctrlrequest &request, const void *data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t *>(data), static_cast<const std::uint8_t *>(data) + size);
    // The UVC controls answer with exactly the length asked (a newer host asks a longer probe).
    if (request.bRequestType & USB_TYPE_CLASS)
        bytes.resize(request.wLength, 0);
    if (::write(ep0_.get(), bytes.data(), bytes.size()) < 0 && verbose_)
        std::fprintf(stderr, "uvc-webcam: reply to %s: %s\n", describe(request).c_str(), std::strerror(errno));
}

void Gadget::acknowledge()
{
    if (::read(ep0_.get(), nullptr, 0) < 0 && verbose_)
        std::fprintf(stderr, "uvc-webcam: status stage: %s\n", std::strerror(errno));
}

// gadgetfs has taken an OUT request's data before it tells of the request, and the host may
// send its next request as soon as it has: a read that blocked would then wait for ever (the
// next request clears the readiness it waits for). So the data is polled for, and given up
// (empty) once the next request has come.
std::vector<std::uint8_t> Gadget::receive(const usb_ctrlrequest &request)
{
    std::vector<std::uint8_t> data(request.wLength);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        const ssize_t n = ::read(ep0_.get(), data.data(), data.size());
        if (n >= 0) {
            data.resize(static_cast<std::size_t>(n));
            return data;
        }
        if ((errno != EAGAIN && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "uvc-webcam: the data of %s was lost (%s)\n", describe(request).c_str(),
                         std::strerror(errno));
            // The request that came meanwhile is under way, unseen: ended (an IN one stalled),
            // so that its event can be read, and then passed over.
            (void)!::read(ep0_.get(), nullptr, 0);
            passOver_ = true;
            return {};
        }
        sched_yield();
    }
}

void Gadget::stall(const usb_ctrlrequest &request)
{
    if (verbose_)
        std::fprintf(stderr, "uvc-webcam: stall %s\n", describe(request).c_str());
    // gadgetfs stalls a request by an I/O in the wrong direction; an OUT request's data, which
    // it has already taken, is read first.
    if (request.bRequestType & USB_DIR_IN)
        (void)!::read(ep0_.get(), nullptr, 0);
    else if (request.wLength)
        receive(request);
    else
        (void)!::write(ep0_.get(), nullptr, 0);
}

} // namespace uvcgadget
