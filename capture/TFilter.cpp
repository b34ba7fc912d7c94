// The source component: stands for the chosen device in the graph.
#include "capture/TFilter.h"

#include "capture/SourceComponent.h"

namespace capture {

TFilter::TFilter(TFilterGraph &graph) : component_(std::make_unique<SourceComponent>(baseFilter_))
{
    component_->joinGraph(&graph);
}

TFilter::~TFilter() = default;

void TFilter::setBaseFilter(Moniker moniker)
{
    // An active graph gets the new device's element in place of the old one.
    TFilterGraph *graph = component_->graph();
    component_->joinGraph(nullptr);
    baseFilter_ = std::move(moniker);
    component_->joinGraph(graph);
}

GstElement *TFilter::element() const
{
    return component_->element();
}

} // namespace capture
