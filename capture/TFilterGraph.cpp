#include "capture/TFilterGraph.h"

#include "capture/CaptureError.h"
#include "capture/TFilter.h"
#include "capture/TSampleGrabber.h"
#include "capture/TVideoWindow.h"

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
    // Components may outlive the graph (the video widget is deleted by its Qt parent later).
    for (GraphMember *member : members_)
        member->graph_ = nullptr;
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
    if (active)
        activate();
    else
        deactivate();
}

void TFilterGraph::activate()
{
    const GCharPtr name(g_strdup_printf("FilterGraph %p pid %x", static_cast<void *>(this),
                                        static_cast<unsigned>(getpid())));
    pipeline_ = GstElementHandle(gst_pipeline_new(name.get()));
    runner_ = std::make_unique<PipelineRunner>(pipeline_, this, [this](const std::string &text) {
        emit failed(QString::fromStdString(text));
    });
    for (GraphMember *member : members_)
        member->joinPipeline(GST_BIN(pipeline_.get()));
}

void TFilterGraph::deactivate()
{
    stallCheck_.stop();
    for (GraphMember *member : members_) {
        member->streamStopped();
        member->leavePipeline();
    }
    runner_.reset();
    pipeline_.reset();
}

void TFilterGraph::clearGraph()
{
    if (!runner_)
        return;
    stallCheck_.stop();
    for (GraphMember *member : members_)
        member->streamStopped();
    runner_->stop();
}

GstElement *TFilterGraph::addNew(const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw platformError(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN);
    gst_bin_add(GST_BIN(pipeline_.get()), element); // the bin takes the floating reference
    return element;
}

void TFilterGraph::RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink)
{
    GstElement *camera = static_cast<GraphMember &>(source).element();
    GstElement *grabber = static_cast<GraphMember &>(intermediate).element();
    GstElement *view = static_cast<GraphMember &>(sink).element();
    if (!pipeline_ || !camera || !grabber || !view)
        throw CaptureError("Interface not supported");
    const std::optional<CameraMode> mode = source.chosenMode();
    if (!mode)
        throw platformError(GST_STREAM_ERROR, GST_STREAM_ERROR_CODEC_NOT_FOUND);
    const GstCapsHandle caps = mode->caps();
    linkSourceToGrabber(camera, caps.get(), mode->jpeg(), grabber);
    linkGrabberToSink(grabber, view, std::max(1, sink.width()), std::max(1, sink.height()));
    intermediate.setConnectedFormat(FrameFormat{mode->width, mode->height});
    stallLimit_ = stallLimitFor(*mode);
}

// camera -> capsfilter of the chosen mode -> [jpegdec] -> grabber
void TFilterGraph::linkSourceToGrabber(GstElement *source, GstCaps *mode, bool jpeg, GstElement *grabber)
{
    GstElement *filter = addNew("capsfilter");
    g_object_set(filter, "caps", mode, nullptr);
    GstElement *decoder = jpeg ? addNew("jpegdec") : nullptr;
    const bool linked = gst_element_link(source, filter)
                        && (decoder ? gst_element_link_many(filter, decoder, grabber, nullptr)
                                    : gst_element_link(filter, grabber));
    if (!linked)
        throw platformError(GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION);
    const GstPadHandle frames(gst_element_get_static_pad(filter, "src"));
    runner_->watchFrames(frames.get());
}

// grabber -> videoconvertscale -> BGRx of the widget's size -> the widget's sink
void TFilterGraph::linkGrabberToSink(GstElement *grabber, GstElement *sink, int width, int height)
{
    GstElement *scaler = addNew("videoconvertscale");
    GstElement *sizer = addNew("capsfilter");
    // The picture is stretched over the whole widget, so the aspect ratio is not kept.
    g_object_set(scaler, "add-borders", FALSE, nullptr);
    const GstCapsHandle caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                                 G_TYPE_INT, width, "height", G_TYPE_INT, height, nullptr));
    g_object_set(sizer, "caps", caps.get(), nullptr);
    if (!gst_element_link_many(grabber, scaler, sizer, sink, nullptr))
        throw platformError(GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION);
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

void TFilterGraph::attach(GraphMember *member)
{
    members_.push_back(member);
    member->graph_ = this;
    if (pipeline_)
        member->joinPipeline(GST_BIN(pipeline_.get()));
}

void TFilterGraph::detach(GraphMember *member)
{
    if (pipeline_)
        member->leavePipeline();
    std::erase(members_, member);
    member->graph_ = nullptr;
}

} // namespace capture
