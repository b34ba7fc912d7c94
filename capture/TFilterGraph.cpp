// The preview graph: activation, clearing and running of its pipeline.
#include "capture/TFilterGraph.h"

#include "capture/BusErrorSlot.h"
#include "capture/CaptureError.h"
#include "capture/GraphComponent.h"
#include "capture/GraphElements.h"
#include "capture/PlatformError.h"
#include "capture/PreviewChain.h"
#include "capture/TFilter.h"
#include "capture/TSampleGrabber.h"
#include "capture/TVideoWindow.h"

#include <algorithm>
#include <unistd.h>

namespace capture {

struct TFilterGraph::Impl {
    GstElementHandle pipeline;
    std::shared_ptr<BusErrorSlot> errors;
    GstBin *bin() const { return GST_BIN(pipeline.get()); }
};

TFilterGraph::TFilterGraph() = default;

TFilterGraph::~TFilterGraph()
{
    setActive(false);
    // Components may outlive the graph (the video widget is deleted by its Qt parent later).
    for (GraphComponent *component : components_)
        component->graph_ = nullptr;
}

bool TFilterGraph::Active() const
{
    return impl_ != nullptr;
}

GstElement *TFilterGraph::pipeline() const
{
    return impl_ ? impl_->pipeline.get() : nullptr;
}

std::string TFilterGraph::name() const
{
    if (!impl_)
        return {};
    const GCharPtr name(gst_object_get_name(GST_OBJECT(impl_->pipeline.get())));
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
    auto impl = std::make_unique<Impl>();
    const GCharPtr name(g_strdup_printf("FilterGraph %p pid %x", static_cast<void *>(this),
                                        static_cast<unsigned>(getpid())));
    impl->pipeline = GstElementHandle(gst_pipeline_new(name.get()));
    const GstBusHandle bus(gst_element_get_bus(impl->pipeline.get()));
    impl->errors = BusErrorSlot::install(bus.get());
    impl_ = std::move(impl);
    for (GraphComponent *component : components_)
        component->addTo(impl_->bin());
}

void TFilterGraph::deactivate()
{
    gst_element_set_state(impl_->pipeline.get(), GST_STATE_NULL);
    for (GraphComponent *component : components_) {
        component->stopped();
        component->removeFrom(impl_->bin());
    }
    const GstBusHandle bus(gst_element_get_bus(impl_->pipeline.get()));
    BusErrorSlot::uninstall(bus.get());
    impl_.reset();
}

// Brings every element of the pipeline to NULL, so that no streaming thread runs.
void TFilterGraph::stopPipeline()
{
    const bool failed = gst_element_set_state(impl_->pipeline.get(), GST_STATE_NULL) == GST_STATE_CHANGE_FAILURE;
    for (GraphComponent *component : components_)
        component->stopped();
    if (failed)
        throw stateChangeError();
}

void TFilterGraph::clearGraph()
{
    if (!impl_)
        return;
    stopPipeline();
    const std::vector<GstElementHandle> elements = childrenOf(impl_->bin());
    for (const GstElementHandle &element : elements)
        unlinkAllPads(element.get());
    for (const GstElementHandle &element : elements) {
        const bool owned = std::ranges::any_of(components_, [&](GraphComponent *c) {
            return c->element() == element.get();
        });
        if (!owned)
            removeElement(impl_->bin(), element.get());
    }
    impl_->errors->clear();
}

bool TFilterGraph::RenderStream(TFilter &source, TSampleGrabber &intermediate, TVideoWindow &sink)
{
    GstElement *camera = source.element();
    GstElement *grabber = intermediate.element();
    GstElement *view = sink.element();
    if (!impl_ || !camera || !grabber || !view)
        throw CaptureError("Interface not supported");
    return linkPreviewChain(impl_->bin(), camera, grabber, view, std::max(1, sink.width()),
                            std::max(1, sink.height()));
}

void TFilterGraph::play()
{
    if (!impl_)
        return;
    if (gst_element_set_state(impl_->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The failing element has normally posted its error before the state change returns.
        if (const GErrorPtr error = impl_->errors->latestError(std::chrono::milliseconds(500)))
            throw platformError(*error);
        throw stateChangeError();
    }
    publishLiveGraph();
}

// Where an outside viewer would attach to the live graph, GStreamer offers a DOT dump:
// the graph is published as a file in GST_DEBUG_DUMP_DOT_DIR while GraphEdit is set.
void TFilterGraph::publishLiveGraph() const
{
    if (!graphEdit_ || !impl_ || !g_getenv("GST_DEBUG_DUMP_DOT_DIR"))
        return;
    std::string fileName = name();
    std::ranges::replace_if(fileName, [](char c) { return !g_ascii_isalnum(c); }, '_');
    GST_DEBUG_BIN_TO_DOT_FILE(impl_->bin(), GST_DEBUG_GRAPH_SHOW_ALL, fileName.c_str());
}

void TFilterGraph::attach(GraphComponent *component)
{
    components_.push_back(component);
    component->graph_ = this;
    if (impl_)
        component->addTo(impl_->bin());
}

void TFilterGraph::detach(GraphComponent *component)
{
    if (impl_) {
        gst_element_set_state(impl_->pipeline.get(), GST_STATE_NULL);
        for (GraphComponent *c : components_)
            c->stopped();
        component->removeFrom(impl_->bin());
    }
    std::erase(components_, component);
    component->graph_ = nullptr;
}

} // namespace capture
