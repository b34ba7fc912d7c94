// A camera service that is kept started and tells its devices as they come and go, for the
// tests: a device provider with probe, start and stop, one camera "Started Cam", which the test
// removes and adds back as a service would tell it.
#pragma once

#include "capture/TSysDevEnum.h"

#include <QTest>

#include <gst/gst.h>

namespace {

struct StartedDevice {
    GstDevice parent;
};
struct StartedDeviceClass {
    GstDeviceClass parent;
};
G_DEFINE_TYPE(StartedDevice, started_device, GST_TYPE_DEVICE)
void started_device_init(StartedDevice *) {}
void started_device_class_init(StartedDeviceClass *) {}

struct StartedProvider {
    GstDeviceProvider parent;
};
struct StartedProviderClass {
    GstDeviceProviderClass parent;
};
G_DEFINE_TYPE(StartedProvider, started_provider, GST_TYPE_DEVICE_PROVIDER)
void started_provider_init(StartedProvider *) {}

GstDevice *newStartedCam()
{
    GstCaps *caps = gst_caps_from_string("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");
    GstDevice *device = GST_DEVICE(g_object_new(started_device_get_type(), "display-name", "Started Cam",
                                                "device-class", "Video/Source", "caps", caps, nullptr));
    gst_caps_unref(caps);
    return device;
}

// As a service's provider does, it can be asked without being started too.
GList *probeProvider(GstDeviceProvider *)
{
    return g_list_append(nullptr, gst_object_ref_sink(newStartedCam()));
}

gboolean startProvider(GstDeviceProvider *provider)
{
    gst_device_provider_device_add(provider, newStartedCam());
    return TRUE;
}

void stopProvider(GstDeviceProvider *) {}

void started_provider_class_init(StartedProviderClass *klass)
{
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = probeProvider;
    provider->start = startProvider;
    provider->stop = stopProvider;
    gst_device_provider_class_set_static_metadata(provider, "Started cameras", "Video/Source",
                                                  "A provider kept started", "tests");
}

// Registered once the test cameras' provider exists: it hides the video providers registered
// before it is made.
void registerStartedProvider()
{
    static const bool registered = [] {
        const capture::TSysDevEnum warmUp("Video/Source");
        return gst_device_provider_register(nullptr, "startedprovider", GST_RANK_PRIMARY, started_provider_get_type());
    }();
    QVERIFY(registered);
}

capture::GstHandle<GstDeviceProvider, capture::GstObjectTraits<GstDeviceProvider>> startedProvider()
{
    return capture::GstHandle<GstDeviceProvider, capture::GstObjectTraits<GstDeviceProvider>>(
        gst_device_provider_factory_get_by_name("startedprovider"));
}

// The camera goes, as its service tells it.
void removeStartedCam()
{
    const auto provider = startedProvider();
    GList *devices = gst_device_provider_get_devices(provider.get());
    for (GList *l = devices; l; l = l->next)
        gst_device_provider_device_remove(provider.get(), GST_DEVICE(l->data));
    g_list_free_full(devices, gst_object_unref);
}

// It comes back.
void addStartedCam()
{
    gst_device_provider_device_add(startedProvider().get(), newStartedCam());
}

} // namespace
