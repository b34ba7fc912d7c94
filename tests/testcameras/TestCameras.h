// Shared by the test camera tests: owning handles, the listing, and one camera in a pipeline.
#pragma once

#include "support/Cameras.h"

#include <QByteArray>
#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>
#include <vector>

namespace testcameras {

// Owns GStreamer and GLib objects for the tests, lists the video sources, and builds a pipeline
// around one listed camera. CameraPipeline::build hands its entry to setCameras, lists through
// videoSources, and links the element made by the first device to an appsink. Only after build has
// returned true can setState, pull and popError be used, as they work on the pipeline and sink it
// leaves behind.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T *p) const { Free(p); }
};
// A unique_ptr does not call its deleter on null, so a handle can take the null result of a failed
// call.
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

// GStreamer's mini-object unrefs are static inline: wrapped, so the handles link alike everywhere.
inline void unrefCaps(GstCaps *caps) { gst_caps_unref(caps); }
inline void unrefSample(GstSample *sample) { gst_sample_unref(sample); }
inline void unrefMessage(GstMessage *message) { gst_message_unref(message); }

template <typename T>
using ObjectPtr = Owned<T, gst_object_unref>;
using CapsPtr = Owned<GstCaps, unrefCaps>;
using SamplePtr = Owned<GstSample, unrefSample>;
using MessagePtr = Owned<GstMessage, unrefMessage>;
using StructurePtr = Owned<GstStructure, gst_structure_free>;
using ErrorPtr = Owned<GError, g_error_free>;
using TextPtr = Owned<gchar, g_free>;

// Takes a new or floating reference as the owner's own.
template <typename T>
ObjectPtr<T> sunk(T *object) { return ObjectPtr<T>(static_cast<T *>(gst_object_ref_sink(object))); }

// What an unstarted device monitor lists for "Video/Source", as the program asks.
inline std::vector<ObjectPtr<GstDevice>> videoSources(bool showAll = false)
{
    const ObjectPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    gst_device_monitor_set_show_all_devices(monitor.get(), showAll);
    GList *found = gst_device_monitor_get_devices(monitor.get());
    std::vector<ObjectPtr<GstDevice>> devices;
    for (GList *l = found; l; l = l->next)
        devices.emplace_back(GST_DEVICE(l->data));
    // Only the list's nodes are freed here: the reference on each device has moved into the
    // vector.
    g_list_free(found);
    return devices;
}

// Equal as a camera's table of modes is: the same structures in the same order.
inline bool sameTable(GstCaps *listed, GstCaps *expected)
{
    if (gst_caps_get_size(listed) != gst_caps_get_size(expected))
        return false;
    // Goes structure by structure because gst_caps_is_equal compares the sets described, and would
    // accept modes in another order or one repeated.
    for (guint i = 0; i < gst_caps_get_size(listed); ++i) {
        if (!gst_structure_is_equal(gst_caps_get_structure(listed, i), gst_caps_get_structure(expected, i)))
            return false;
    }
    return true;
}

inline QString displayName(GstDevice *device)
{
    // The temporary TextPtr lives to the end of the full expression, so the text is converted
    // before it is freed.
    return QString::fromUtf8(TextPtr(gst_device_get_display_name(device)).get());
}

// The first camera of TESTCAMERAS=entry, made by its device, feeding `tail ! appsink`.
struct CameraPipeline {
    ObjectPtr<GstElement> pipeline;
    GstElement *camera = nullptr; // owned by the pipeline
    ObjectPtr<GstElement> sink;
    CapsPtr deviceCaps;

    CameraPipeline() = default;
    CameraPipeline(const CameraPipeline &) = delete;
    CameraPipeline &operator=(const CameraPipeline &) = delete;
    // An element must be in the NULL state before its last reference goes. The pipeline is still
    // null when build gave up early.
    ~CameraPipeline()
    {
        if (pipeline)
            gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }

    bool build(const QByteArray &entry, const QByteArray &tail = {})
    {
        setCameras(entry);
        const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
        if (devices.empty())
            return false;
        deviceCaps.reset(gst_device_get_caps(devices.front().get()));
        GstElement *made = gst_device_create_element(devices.front().get(), "camera");
        if (!made)
            return false;
        const ObjectPtr<GstElement> source = sunk(made);
        const QByteArray description = tail.isEmpty() ? "appsink name=sink" : tail + " ! appsink name=sink";
        GError *error = nullptr;
        // TRUE gives the bin a ghost pad for its unlinked end, which the camera is linked to
        // below.
        GstElement *parsed = gst_parse_bin_from_description(description.constData(), TRUE, &error);
        const ErrorPtr failed(error);
        if (!parsed)
            return false;
        const ObjectPtr<GstElement> rest = sunk(parsed);
        pipeline = sunk(gst_pipeline_new("test"));
        // The pipeline takes its own references, so both elements outlive the local handles and
        // the raw camera pointer stays valid.
        gst_bin_add_many(GST_BIN(pipeline.get()), source.get(), rest.get(), nullptr);
        camera = source.get();
        sink.reset(gst_bin_get_by_name(GST_BIN(rest.get()), "sink"));
        return gst_element_link(camera, rest.get()) && sink;
    }

    GstStateChangeReturn setState(GstState state) { return gst_element_set_state(pipeline.get(), state); }
    SamplePtr pull(GstClockTime timeout = 5 * GST_SECOND)
    {
        return SamplePtr(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), timeout));
    }
    // Messages of other types that arrive before the error are dropped from the bus. Null means
    // that the timeout passed.
    MessagePtr popError(GstClockTime timeout = 5 * GST_SECOND)
    {
        const ObjectPtr<GstBus> bus(gst_element_get_bus(pipeline.get()));
        return MessagePtr(gst_bus_timed_pop_filtered(bus.get(), timeout, GST_MESSAGE_ERROR));
    }
};

} // namespace testcameras
