// Joining and leaving the graph.
#include "capture/GraphComponent.h"

#include "capture/TFilterGraph.h"

namespace capture {

void GraphComponent::joinGraph(TFilterGraph *graph)
{
    if (graph_ == graph)
        return;
    if (graph_)
        graph_->detach(this);
    if (graph)
        graph->attach(this);
}

} // namespace capture
