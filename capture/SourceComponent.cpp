// The camera's element in the graph, made from the device that the source component holds.
#include "capture/SourceComponent.h"

namespace capture {

void SourceComponent::addTo(GstBin *pipeline)
{
    if (!device_)
        return;
    element_ = GstElementHandle(gst_device_create_element(device_.device(), "Filter"));
    if (element_ && !gst_bin_add(pipeline, element_.get()))
        element_.reset();
}

void SourceComponent::removeFrom(GstBin *pipeline)
{
    if (!element_)
        return;
    gst_element_set_state(element_.get(), GST_STATE_NULL);
    gst_bin_remove(pipeline, element_.get());
    element_.reset();
}

} // namespace capture
