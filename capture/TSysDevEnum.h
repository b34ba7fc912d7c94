// The list of video capture devices, made once at start-up; a device's position is its identity.
#pragma once

#include "capture/GstHandle.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace capture {

// A reference to one capture device, or none.
class Moniker {
public:
    Moniker() = default;
    explicit Moniker(GstDeviceHandle device, bool alsoThroughPipeWire = false)
        : device_(std::move(device)), alsoThroughPipeWire_(alsoThroughPipeWire)
    {
    }

    explicit operator bool() const { return static_cast<bool>(device_); }
    GstDevice *device() const { return device_.get(); }
    // PipeWire offers the same camera too, and so may hold its device open for its own clients.
    bool alsoThroughPipeWire() const { return alsoThroughPipeWire_; }

private:
    GstDeviceHandle device_;
    bool alsoThroughPipeWire_ = false;
};

class TSysDevEnum {
public:
    // How long the list waits for the providers: until this long after the program started,
    // so that the window is up within 2 s whatever a provider does, but never less than the
    // least patience. A provider that has not answered by then is left out.
    static constexpr std::chrono::milliseconds listingBudget{1000};
    static constexpr std::chrono::milliseconds leastListingPatience{500};
    // How long a camera choice waits to learn whether its device is still there, where nothing
    // tells it at once (a provider that cannot be kept started, a V4L2 node's identity). A
    // question unanswered by then takes the camera: it is refused only when known to be gone.
    static constexpr std::chrono::milliseconds presencePatience{150};

    // The class of the video capture devices.
    static constexpr const char *videoInputDevices = "Video/Source";

    // Starts asking the providers of the class now, off the calling thread, for the next list
    // of that class: the program asks while Qt starts rather than once its window is built.
    // That list waits for their answers as if it had asked them itself; later ones ask afresh.
    static void startListing(const char *deviceClass);

    // Lists the devices of the class once, each camera once. Every provider of the class is
    // asked on a thread of its own, so that one that never answers holds up nothing.
    explicit TSysDevEnum(const char *deviceClass = videoInputDevices);
    ~TSysDevEnum();
    TSysDevEnum(const TSysDevEnum &) = delete;
    TSysDevEnum &operator=(const TSysDevEnum &) = delete;

    int count() const;
    // The display name of entry i, at most 255 characters of UTF-8.
    const std::string &friendlyName(int i) const;
    // The device listed at position i when the list was made; none when i is out of range, or
    // the device is known to be gone. A provider that can be started is kept started while the
    // list lives, so that it tells a removal as it happens and nothing is asked at a choice;
    // another provider, or a V4L2 node, is asked, for the presence patience at most. Only the
    // device's own provider, or its node, is asked: never another device. The list itself never
    // changes.
    Moniker moniker(int i) const;
    // Whether a list has left a provider started for the rest of the process (PipeWire's, whose
    // stop is not safe): GStreamer is then not to be torn down under it.
    static bool providersLeftStarted();

    struct Entry;
    struct Question;
    struct LiveProvider;

private:
    void keepProvidersStarted();

    std::vector<Entry> entries_;
    // The providers kept started, by factory name.
    std::map<std::string, std::shared_ptr<LiveProvider>> live_;
    // The latest question put to each provider or node; one still unanswered is not put again.
    mutable std::map<std::string, std::shared_ptr<Question>> asked_;
};

} // namespace capture
