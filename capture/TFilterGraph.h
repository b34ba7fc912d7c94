// The preview graph: a GStreamer pipeline that the components put their elements into, linked
// camera -> [jpegdec] -> grabber -> scaler -> video widget, run off the GUI thread.
#pragma once

#include "capture/GstHandle.h"
#include "capture/PipelineRunner.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace capture {

class TFilter;
class TFilterGraph;
class TSampleGrabber;
class TVideoWindow;

// A component that puts an element into the graph while the graph is active.
class GraphMember {
public:
    GraphMember() = default;
    GraphMember(const GraphMember &) = delete;
    GraphMember &operator=(const GraphMember &) = delete;
    virtual ~GraphMember() = default;

    TFilterGraph *filterGraph() const { return graph_; }

protected:
    friend class TFilterGraph;
    // The element in the active graph, or null when the component offers none.
    virtual GstElement *element() const = 0;
    // The graph became active: make the element and add it to the pipeline.
    virtual void joinPipeline(GstBin *pipeline) = 0;
    // The graph goes inactive: drop the element; the pipeline goes with the graph.
    virtual void leavePipeline() = 0;
    // The stream stopped: forget its frames.
    virtual void streamStopped() {}

private:
    TFilterGraph *graph_ = nullptr;
};

class TFilterGraph : public QObject {
    Q_OBJECT
public:
    TFilterGraph();
    ~TFilterGraph() override;

    // While active, the live graph can be viewed from outside: a DOT dump in GST_DEBUG_DUMP_DOT_DIR.
    bool GraphEdit() const { return graphEdit_; }
    void setGraphEdit(bool graphEdit) { graphEdit_ = graphEdit; }

    bool Active() const { return static_cast<bool>(pipeline_); }
    // True: a new pipeline named "FilterGraph %p pid %x", each component's element added.
    // False: the components drop their elements and the pipeline is released.
    void setActive(bool active);

    // Stops the stream. Does nothing without a graph. Throws CaptureError when the pipeline
    // refuses to stop; a camera that does not answer is left to stop in the background.
    void clearGraph();

    // Links source -> [decoder] -> intermediate -> scaler -> sink for the mode the source's
    // device is chosen in. Throws CaptureError: "Interface not supported" when a component
    // offers no element; GStreamer's text and code when no chain can be built.
    void RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink);

    // Sets the graph playing. Throws CaptureError with GStreamer's text and " ($%x)." when that
    // fails at once; a later failure, or a camera that stops delivering, is emitted as failed().
    void play();

    // The pipeline while active, else null.
    GstElement *pipeline() const { return pipeline_.get(); }
    std::string name() const;

    // Used by the components to join and leave the graph.
    void attach(GraphMember *member);
    void detach(GraphMember *member);

signals:
    // The running stream failed; once per activation, in the error's display text.
    void failed(const QString &text);

private:
    void activate();
    void deactivate();
    void linkSourceToGrabber(GstElement *source, GstCaps *mode, bool jpeg, GstElement *grabber);
    void linkGrabberToSink(GstElement *grabber, GstElement *sink, int width, int height);
    GstElement *addNew(const char *factory);
    void publishLiveGraph() const;

    bool graphEdit_ = false;
    std::vector<GraphMember *> members_;
    GstElementHandle pipeline_;
    std::unique_ptr<PipelineRunner> runner_;
    QTimer stallCheck_;
    std::chrono::milliseconds stallLimit_{0};
};

} // namespace capture
