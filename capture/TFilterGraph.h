// The preview graph: a GStreamer pipeline whose chain it builds from its components,
// camera -> grabber's mode -> video sink, run off the GUI thread; the frames come to the GUI
// thread, where the grabber keeps the latest and the video window shows it.
#pragma once

#include "capture/GstHandle.h"
#include "capture/PipelineRunner.h"
#include "capture/TSampleGrabber.h"
#include "capture/TVideoWindow.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

namespace capture {

class TFilter;

class TFilterGraph : public QObject {
    Q_OBJECT
public:
    TFilterGraph();
    ~TFilterGraph() override;

    // While active, the live graph can be viewed from outside: a DOT dump in GST_DEBUG_DUMP_DOT_DIR.
    void setGraphEdit(bool graphEdit) { graphEdit_ = graphEdit; }

    bool Active() const { return static_cast<bool>(pipeline_); }
    // True: a new, empty pipeline named "FilterGraph %p pid %x".
    // False: the chain is dismantled and the pipeline released.
    void setActive(bool active);

    // Stops the stream. Does nothing without a graph. Throws CaptureError when the pipeline
    // refuses to stop; a camera that does not answer is left to stop in the background.
    void clearGraph();

    // Builds source -> intermediate -> sink in the active graph for the mode the source's
    // device is chosen in. Throws CaptureError: "Interface not supported" without an active
    // graph or a device; GStreamer's text and code when no chain can be built.
    void RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink);

    // Sets the graph playing. A failure, or a camera that sends nothing, is emitted as failed().
    void play();

    // Loads the plugins of the elements every chain is built with, so that the first chain does
    // not wait for them. Any thread, once GStreamer is initialised.
    static void loadElements();

    // The pipeline while active, else null.
    GstElement *pipeline() const { return pipeline_.get(); }
    std::string name() const;

signals:
    // The running stream failed; once per activation, in the error's display text.
    void failed(const QString &text);

private:
    // GUI thread, woken by a frame: the newest one to the grabber and the video window.
    void takeFrame();
    void publishLiveGraph() const;
    // Drops the frames of the current chain, which the grabber and the window no longer see.
    void disconnectChain();

    bool graphEdit_ = false;
    GstElementHandle pipeline_;
    std::unique_ptr<PipelineRunner> runner_;
    GstElementHandle sink_;
    std::shared_ptr<TSampleGrabber::Connection> grabbed_;
    QPointer<TVideoWindow> view_;
    QMetaObject::Connection shownToGrabber_;
    QTimer stallCheck_;
    std::chrono::milliseconds stallLimit_{0};
};

} // namespace capture
