// A camera service that stops answering, for the tests: a device provider whose probe waits for
// as long as the test keeps it silent. It lists one camera, "Silent Cam".
#pragma once

#include "capture/TSysDevEnum.h"

#include <QTest>

#include <gst/gst.h>

#include <condition_variable>
#include <mutex>

namespace {

struct Silence {
    std::mutex mutex;
    std::condition_variable lifted;
    bool silent = false;
    int probes = 0;

    void set(bool on)
    {
        const std::lock_guard lock(mutex);
        silent = on;
        lifted.notify_all();
    }
    int probed()
    {
        const std::lock_guard lock(mutex);
        return probes;
    }
};

Silence &silence()
{
    static Silence state;
    return state;
}

struct SilentDevice {
    GstDevice parent;
};
struct SilentDeviceClass {
    GstDeviceClass parent;
};
G_DEFINE_TYPE(SilentDevice, silent_device, GST_TYPE_DEVICE)
void silent_device_init(SilentDevice *) {}
void silent_device_class_init(SilentDeviceClass *) {}

struct SilentProvider {
    GstDeviceProvider parent;
};
struct SilentProviderClass {
    GstDeviceProviderClass parent;
};
G_DEFINE_TYPE(SilentProvider, silent_provider, GST_TYPE_DEVICE_PROVIDER)
void silent_provider_init(SilentProvider *) {}

GList *probeSilently(GstDeviceProvider *)
{
    Silence &state = silence();
    {
        std::unique_lock lock(state.mutex);
        ++state.probes;
        state.lifted.wait(lock, [&] { return !state.silent; });
    }
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");
    GstDevice *device = GST_DEVICE(g_object_new(silent_device_get_type(), "display-name", "Silent Cam",
                                                "device-class", "Video/Source", "caps", caps, nullptr));
    gst_caps_unref(caps);
    return g_list_append(nullptr, gst_object_ref_sink(device));
}

void silent_provider_class_init(SilentProviderClass *klass)
{
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = probeSilently;
    gst_device_provider_class_set_static_metadata(provider, "Silent cameras", "Video/Source",
                                                  "A provider that stops answering", "tests");
}

// Registered once the test cameras' provider exists: it hides the video providers registered
// before it is made.
void registerSilentProvider()
{
    static const bool registered = [] {
        const capture::TSysDevEnum warmUp("Video/Source");
        return gst_device_provider_register(nullptr, "silentprovider", GST_RANK_PRIMARY, silent_provider_get_type());
    }();
    QVERIFY(registered);
}

} // namespace
