// Joining and leaving the graph.
#include "capture/GraphComponent.h"

#include "capture/TFilterGraph.h"

namespace capture {

void GraphComponent::joinGraph(TFilterGraph *graph)
{
    if (graph_ == graph)
        return;
    // The old graph is left before the new one is joined, so the component is never in two; null
    // only leaves.
    if (graph_)
        graph_->detach(this);
    if (graph)
        graph->attach(this);
}

GstElementHandle GraphComponent::putIn(GstBin *pipeline, GstElementHandle element)
{
    if (!element || !gst_bin_add(pipeline, element.get()))
        return {};
    return element;
}

void GraphComponent::takeOut(GstBin *pipeline, GstElementHandle &element)
{
    if (!element)
        return;
    // The element must reach NULL before its last reference goes; the handle keeps it alive past
    // the bin's release.
    gst_element_set_state(element.get(), GST_STATE_NULL);
    gst_bin_remove(pipeline, element.get());
    element.reset();
}

} // namespace capture
