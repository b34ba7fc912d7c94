// What a component does to take part in the graph: put its element in, take it out.
#pragma once

#include "GstHandle.h"

namespace capture {

class TFilterGraph;

class GraphComponent {
public:
    GraphComponent() = default;
    GraphComponent(const GraphComponent &) = delete;
    GraphComponent &operator=(const GraphComponent &) = delete;
    virtual ~GraphComponent() = default;

    // Leaves the current graph (if any) and joins the given one (if any).
    void joinGraph(TFilterGraph *graph);
    TFilterGraph *graph() const { return graph_; }

    // The graph became active: create the element and add it to the pipeline.
    virtual void addTo(GstBin *pipeline) = 0;
    // The pipeline is in the NULL state: take the element out and drop it.
    virtual void removeFrom(GstBin *pipeline) = 0;
    // The element in the active graph, or null when the component offers none.
    virtual GstElement *element() const = 0;
    // The graph stopped (its pipeline is in the NULL state): forget the frames.
    virtual void stopped() {}

protected:
    // Adds the element to the pipeline; gives it back, or null when it could not be made or added.
    static GstElementHandle putIn(GstBin *pipeline, GstElementHandle element);
    // Brings the element to NULL, takes it out of the pipeline and drops it.
    static void takeOut(GstBin *pipeline, GstElementHandle &element);

private:
    friend class TFilterGraph;
    TFilterGraph *graph_ = nullptr;
};

} // namespace capture
