#include "capture/TFilterGraph.h"

#include "capture/CaptureError.h"
#include "capture/TFilter.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <unistd.h>

namespace capture {
namespace {

// A camera is taken to have stopped when no frame came for this long, or four frame times.
constexpr std::chrono::milliseconds shortestStall{3000};
constexpr std::chrono::milliseconds stallCheckInterval{1000};

std::chrono::milliseconds stallLimitFor(const CameraMode &mode)
{
    if (mode.fpsN <= 0)
        return shortestStall;
    const auto fourFrames = std::chrono::milliseconds(4000LL * mode.fpsD / mode.fpsN);
    return std::max(shortestStall, fourFrames);
}

// The elements every chain is built with, after the camera's own.
constexpr const char *modeFactory = "capsfilter";
constexpr const char *sinkFactory = "appsink";

GstElement *addNew(GstBin *pipeline, const char *factory, const char *name)
{
    GstElement *element = gst_element_factory_make(factory, name);
    if (!element)
        throw platformError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN);
    gst_bin_add(pipeline, element); // the bin takes the floating reference
    return element;
}

} // namespace

TFilterGraph::TFilterGraph()
{
    stallCheck_.setInterval(stallCheckInterval);
    connect(&stallCheck_, &QTimer::timeout, this, [this] {
        if (runner_)
            runner_->reportIfStalled(stallLimit_);
    });
}

TFilterGraph::~TFilterGraph()
{
    setActive(false);
}

std::string TFilterGraph::name() const
{
    if (!pipeline_)
        return {};
    const GCharPtr name(gst_object_get_name(GST_OBJECT(pipeline_.get())));
    return name.get();
}

void TFilterGraph::setActive(bool active)
{
    if (active == Active())
        return;
    if (active) {
        const GCharPtr name(g_strdup_printf("FilterGraph %p pid %x", static_cast<void *>(this),
                                            static_cast<unsigned>(getpid())));
        pipeline_ = GstElementHandle(gst_pipeline_new(name.get()));
        runner_ = std::make_unique<PipelineRunner>(pipeline_, this, [this](const std::string &text) {
            emit failed(QString::fromStdString(text));
        });
        return;
    }
    stallCheck_.stop();
    disconnectChain();
    if (grabbed_)
        grabbed_->end();
    grabbed_.reset();
    view_.clear();
    runner_.reset();
    pipeline_.reset();
}

void TFilterGraph::disconnectChain()
{
    sink_.reset();
    QObject::disconnect(shownToGrabber_);
    if (grabbed_)
        grabbed_->dropFrames();
    if (view_)
        view_->clear();
}

void TFilterGraph::clearGraph()
{
    if (!runner_)
        return;
    stallCheck_.stop();
    disconnectChain();
    runner_->stop();
}

// camera -> the grabber's media type, the chosen mode -> the video window's sink, which keeps
// only the newest frame for the GUI thread to pull.
void TFilterGraph::RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink)
{
    if (!pipeline_)
        throw CaptureError("Interface not supported");
    GstElementHandle camera = source.createElement();
    if (!camera)
        throw CaptureError("Interface not supported");
    const std::optional<CameraMode> mode = source.chosenMode();
    if (!mode)
        throw platformError(GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND);

    GstBin *bin = GST_BIN(pipeline_.get());
    gst_bin_add(bin, camera.get());
    GstElement *grabber = addNew(bin, modeFactory, "SampleGrabber");
    const GstCapsHandle caps = mode->caps();
    g_object_set(grabber, "caps", caps.get(), nullptr);
    GstElement *view = addNew(bin, sinkFactory, "VideoWindow");
    // Only the newest frame matters; drawing is paced by the GUI, not by the clock.
    g_object_set(view, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    if (!gst_element_link_many(camera.get(), grabber, view, nullptr))
        throw platformError(GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION);

    sink_ = GstElementHandle::refOf(view);
    grabbed_ = intermediate.connect(FrameSize{mode->width, mode->height});
    view_ = &sink;
    // The frame the window shows is one that decodes whole: the snapshot's, unless a newer one does.
    shownToGrabber_ = connect(&sink, &TVideoWindow::frameShown, this, [this](GstSample *shown) {
        if (grabbed_)
            grabbed_->decodedWhole(shown);
    });
    runner_->watchFrames(view, [this] { takeFrame(); });
    runner_->retryWhileBusy(source.busyPatience());
    stallLimit_ = stallLimitFor(*mode);
}

void TFilterGraph::takeFrame()
{
    if (!sink_)
        return;
    GstSampleHandle sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink_.get()), 0));
    if (!sample)
        return;
    // A frame that cannot be whole is neither kept for a snapshot nor shown.
    if (!grabbed_ || !grabbed_->offer(sample))
        return;
    if (view_)
        view_->showFrame(std::move(sample));
}

void TFilterGraph::loadElements()
{
    for (const char *name : {modeFactory, sinkFactory}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            continue; // RenderStream says so
        if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)))
            gst_object_unref(loaded);
        gst_object_unref(factory);
    }
}

void TFilterGraph::play()
{
    if (!runner_)
        return;
    runner_->play();
    stallCheck_.start();
    publishLiveGraph();
}

// Where an outside viewer would attach to the live graph, GStreamer offers a DOT dump:
// the graph is published as a file in GST_DEBUG_DUMP_DOT_DIR while GraphEdit is set.
void TFilterGraph::publishLiveGraph() const
{
    if (!graphEdit_ || !pipeline_ || !g_getenv("GST_DEBUG_DUMP_DOT_DIR"))
        return;
    std::string fileName = name();
    std::ranges::replace_if(fileName, [](char c) { return !g_ascii_isalnum(c); }, '_');
    GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline_.get()), GST_DEBUG_GRAPH_SHOW_ALL, fileName.c_str());
}

} // namespace capture
