// The preview graph: a GStreamer pipeline that the components put their elements into.
#pragma once

#include "GstHandle.h"

#include <string>
#include <vector>

namespace capture {

class TFilter;
class TSampleGrabber;
class TVideoWindow;
class GraphComponent;

enum class TGraphMode { gmNormal, gmCapture };

class TFilterGraph {
public:
    TFilterGraph();
    ~TFilterGraph();
    TFilterGraph(const TFilterGraph &) = delete;
    TFilterGraph &operator=(const TFilterGraph &) = delete;

    TGraphMode Mode() const { return mode_; }
    void setMode(TGraphMode mode) { mode_ = mode; }
    // While active, the graph can be viewed from outside (a DOT dump of the live graph).
    bool GraphEdit() const { return graphEdit_; }
    void setGraphEdit(bool graphEdit) { graphEdit_ = graphEdit; }

    bool Active() const;
    // True: a new pipeline named "FilterGraph %p pid %x", each component's element added.
    // False: the components take their elements out and the pipeline is released.
    void setActive(bool active);

    // Stops the graph, unlinks every element and removes those no component owns.
    // Does nothing without a graph. Throws CaptureError.
    void clearGraph();

    // Links source -> intermediate -> sink, inserting decoders and converters as needed.
    // Throws CaptureError("Interface not supported") when a component offers no element;
    // otherwise returns whether the link worked.
    bool RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink);

    // Sets the graph playing. Throws CaptureError with GStreamer's text and " ($%x).".
    void play();

    // The pipeline while active, else null.
    GstElement *pipeline() const;
    std::string name() const;

    // Used by the components to join and leave the graph.
    void attach(GraphComponent *component);
    void detach(GraphComponent *component);

private:
    struct Impl;
    void activate();
    void deactivate();
    void stopPipeline();
    void publishLiveGraph() const;

    TGraphMode mode_ = TGraphMode::gmNormal;
    bool graphEdit_ = false;
    std::vector<GraphComponent *> components_;
    std::unique_ptr<Impl> impl_;
};

} // namespace capture
