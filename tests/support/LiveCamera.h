// Watching the live camera of a window: the frames it sends and the end of its stream.
#pragma once

#include "capture/GstHandle.h"
#include "support/FrameWait.h"
#include "window/U_Camera.h"

#include <gst/app/gstappsink.h>

#include <atomic>
#include <memory>

// The stream of the live graph: frames passing a pad from now on (by default, leaving the
// camera element; "VideoWindow", "sink" counts those the preview gets), and whether the
// stream has ended at the video sink (an unplugged camera pauses its task and sends EOS; the
// sink keeps that state, so an end before this watch began is seen too). It may outlive the
// window's graph, and the graph it.
class CameraStream {
public:
    explicit CameraStream(const TFrm_Camera &window, const char *element = "Filter", const char *pad = "src")
        : counts_(std::make_shared<Counts>())
    {
        GstElement *pipeline = window.FilterGraph.pipeline();
        if (!pipeline)
            return;
        sink_ = capture::GstElementHandle(gst_bin_get_by_name(GST_BIN(pipeline), "VideoWindow"));
        const capture::GstElementHandle counted(gst_bin_get_by_name(GST_BIN(pipeline), element));
        if (!counted)
            return;
        pad_ = capture::GstPadHandle(gst_element_get_static_pad(counted.get(), pad));
        if (!pad_)
            return;
        probe_ = gst_pad_add_probe(pad_.get(), GST_PAD_PROBE_TYPE_BUFFER, &CameraStream::onData,
                                   new std::shared_ptr<Counts>(counts_),
                                   [](gpointer p) { delete static_cast<std::shared_ptr<Counts> *>(p); });
    }
    ~CameraStream()
    {
        if (probe_)
            gst_pad_remove_probe(pad_.get(), probe_);
    }
    CameraStream(const CameraStream &) = delete;
    CameraStream &operator=(const CameraStream &) = delete;

    bool attached() const { return probe_ != 0 && sink_; }
    int frames() const { return counts_->frames; }
    // Below PAUSED the sink has no stream to be at the end of. An end before the first frame
    // leaves it PAUSED, still waiting to play.
    bool ended() const
    {
        GstState state = GST_STATE_NULL;
        if (!sink_ || gst_element_get_state(sink_.get(), &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE)
            return false;
        return state >= GST_STATE_PAUSED && gst_app_sink_is_eos(GST_APP_SINK(sink_.get()));
    }

private:
    struct Counts {
        std::atomic<int> frames{0};
    };

    static GstPadProbeReturn onData(GstPad *, GstPadProbeInfo *, gpointer data)
    {
        Counts &counts = **static_cast<std::shared_ptr<Counts> *>(data);
        ++counts.frames;
        return GST_PAD_PROBE_OK;
    }

    std::shared_ptr<Counts> counts_;
    capture::GstElementHandle sink_;
    capture::GstPadHandle pad_;
    gulong probe_ = 0;
};
