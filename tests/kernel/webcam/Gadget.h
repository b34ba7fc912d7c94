// The webcam on gadgetfs: its descriptors written to the controller's file, then every control
// request the host sends on ep0 (strings, configuration, interfaces, UVC probe and commit), each
// commit starting its camera's stream.
#pragma once

#include "Stream.h"
#include "UvcDescriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/gadgetfs.h>
#include <linux/usb/video.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace uvcgadget {

// A file descriptor, closed with its owner.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd &operator=(Fd &&other) noexcept;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class Gadget {
public:
    // `controller`: gadgetfs's file of the device controller (/dev/gadget/dummy_udc); `wake`:
    // readable when the device is to leave the bus.
    Gadget(const Device &device, std::string controller, int wake, bool verbose);
    ~Gadget();
    Gadget(const Gadget &) = delete;
    Gadget &operator=(const Gadget &) = delete;

    // Plugs the device in and answers the host until `wake`; then the device leaves the bus.
    // Returns the process's status.
    int run();

private:
    void answerFirst();
    void event(const usb_gadgetfs_event &event);
    void setup(const usb_ctrlrequest &request);
    void standardRequest(const usb_ctrlrequest &request);
    void classRequest(const usb_ctrlrequest &request);
    void streamingRequest(std::size_t function, const usb_ctrlrequest &request);
    void configure(unsigned value);
    void closeEndpoints();

    // The request's stages: data to the host (cut or padded to its length), an empty status,
    // data from the host, or a stall.
    void reply(const usb_ctrlrequest &request, const void *data, std::size_t size);
    void acknowledge();
    std::vector<std::uint8_t> receive(const usb_ctrlrequest &request);
    void stall(const usb_ctrlrequest &request);

    uvc_streaming_control negotiated(const Function &function, const uvc_streaming_control &asked) const;

    const Device &device_;
    std::string controller_;
    int wake_;
    bool verbose_;
    Fd ep0_;
    bool passOver_ = false; // the next request was ended unseen
    std::vector<uvc_streaming_control> probe_, commit_; // by function
    std::vector<Fd> endpoints_;                         // by function, while configured
    std::vector<std::unique_ptr<Stream>> streams_;      // by function
};

} // namespace uvcgadget
