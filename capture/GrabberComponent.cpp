// The grabber's element: a pass-through whose pad probe keeps the latest frame.
#include "capture/GrabberComponent.h"

namespace capture {

void GrabberComponent::addTo(GstBin *pipeline)
{
    element_ = putIn(pipeline, GstElementHandle(gst_element_factory_make("identity", "SampleGrabber")));
    if (!element_)
        return;
    const GstPadHandle sink(gst_element_get_static_pad(element_.get(), "sink"));
    // The probe gets its own heap copy of the shared_ptr, so the LatestFrame lives on while a
    // streaming thread is in onData, even once this component is gone. GStreamer calls the lambda
    // below to delete that copy when it drops the probe.
    auto *owner = new std::shared_ptr<LatestFrame>(latest_);
    gst_pad_add_probe(sink.get(),
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &GrabberComponent::onData, owner,
                      [](gpointer p) { delete static_cast<std::shared_ptr<LatestFrame> *>(p); });
}

void GrabberComponent::removeFrom(GstBin *pipeline)
{
    takeOut(pipeline, element_);
    // Clearing comes last, so a buffer kept while the element was being taken out is dropped too.
    latest_->clear();
}

// Streaming thread: keeps a reference and lets the data pass; never throws.
GstPadProbeReturn GrabberComponent::onData(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    LatestFrame &latest = **static_cast<std::shared_ptr<LatestFrame> *>(data);
    // Buffer and event share one data pointer, so an event also looks non-null here; the type bit
    // tells them apart.
    if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && (info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        latest.keep(buffer);
    } else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps *caps = nullptr;
        // The caps are borrowed from the event; setCaps adds its own reference and drops the
        // buffer kept under the old caps.
        gst_event_parse_caps(event, &caps);
        latest.setCaps(caps);
    }
    return GST_PAD_PROBE_OK;
}

} // namespace capture
