// The camera's element in the graph, made from the device that the source component holds.
#include "capture/SourceComponent.h"

namespace capture {

void SourceComponent::addTo(GstBin *pipeline)
{
    if (!device_)
        return;
    element_ = putIn(pipeline, GstElementHandle(gst_device_create_element(device_.device(), "Filter")));
}

void SourceComponent::removeFrom(GstBin *pipeline)
{
    takeOut(pipeline, element_);
}

} // namespace capture
