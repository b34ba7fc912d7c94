// Counts the frames that reach the window's video sink, for the benchmarks.
#pragma once

#include "window/U_Camera.h"

#include <gst/gst.h>

#include <atomic>

namespace bench {

// Frames reaching the window's video sink while the counter lives.
class FrameCounter {
public:
    explicit FrameCounter(const TFrm_Camera &window) { attach(window); }
    ~FrameCounter()
    {
        if (probe_)
            gst_pad_remove_probe(pad_, probe_);
        if (pad_)
            gst_object_unref(pad_);
    }
    FrameCounter(const FrameCounter &) = delete;
    FrameCounter &operator=(const FrameCounter &) = delete;

    // Attaches to the window's chain once it has one; whether it is attached.
    bool attach(const TFrm_Camera &window)
    {
        if (probe_)
            return true;
        GstElement *pipeline = window.FilterGraph.pipeline();
        GstElement *sink = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "VideoWindow") : nullptr;
        if (!sink)
            return false;
        pad_ = gst_element_get_static_pad(sink, "sink");
        gst_object_unref(sink);
        if (pad_)
            probe_ = gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &frames_, nullptr);
        return probe_ != 0;
    }
    bool attached() const { return probe_ != 0; }
    long frames() const { return frames_; }

private:
    static GstPadProbeReturn countFrame(GstPad *, GstPadProbeInfo *, gpointer counter)
    {
        ++*static_cast<std::atomic<long> *>(counter);
        return GST_PAD_PROBE_OK;
    }

    GstPad *pad_ = nullptr;
    gulong probe_ = 0;
    std::atomic<long> frames_{0};
};

} // namespace bench
