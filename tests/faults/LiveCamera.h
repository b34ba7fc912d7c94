// Watching the live camera of a window: frames reaching the grabber, and the camera's own stream.
#pragma once

#include "capture/GstHandle.h"
#include "imaging/Bitmap.h"
#include "window/U_Camera.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace faulttest {

// True once the grabber holds a frame (of this size, if given). The grabber forgets its
// frames whenever the graph stops, so after a choice this means a new frame has arrived.
inline bool waitForFrame(TFrm_Camera &window, std::optional<capture::FrameFormat> expected = {},
                         int timeoutMs = 15000)
{
    return QTest::qWaitFor(
        [&] {
            const auto format = window.SampleGrabber.connectedFormat();
            if (!format || (expected && *format != *expected))
                return false;
            imaging::Bitmap probe(format->width, format->height);
            return window.SampleGrabber.copyLatestFrame(*format, probe.pixels(), probe.stride());
        },
        timeoutMs);
}

// Counts what the camera element of the live graph sends downstream: frames, and whether
// its stream has ended (an unplugged camera pauses its task and sends EOS).
class CameraStream {
public:
    explicit CameraStream(const TFrm_Camera &window) : counts_(std::make_shared<Counts>())
    {
        GstElement *pipeline = window.FilterGraph.pipeline();
        if (!pipeline)
            return;
        const capture::GstElementHandle camera(gst_bin_get_by_name(GST_BIN(pipeline), "Filter"));
        if (!camera)
            return;
        pad_ = capture::GstPadHandle(gst_element_get_static_pad(camera.get(), "src"));
        if (!pad_)
            return;
        probe_ = gst_pad_add_probe(pad_.get(),
                                   static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                                GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                                   &CameraStream::onData, new std::shared_ptr<Counts>(counts_),
                                   [](gpointer p) { delete static_cast<std::shared_ptr<Counts> *>(p); });
    }
    ~CameraStream()
    {
        if (probe_)
            gst_pad_remove_probe(pad_.get(), probe_);
    }
    CameraStream(const CameraStream &) = delete;
    CameraStream &operator=(const CameraStream &) = delete;

    bool attached() const { return probe_ != 0; }
    int frames() const { return counts_->frames; }
    bool ended() const { return counts_->ended; }

private:
    struct Counts {
        std::atomic<int> frames{0};
        std::atomic<bool> ended{false};
    };

    static GstPadProbeReturn onData(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        Counts &counts = **static_cast<std::shared_ptr<Counts> *>(data);
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
            ++counts.frames;
        else if (GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info); event && GST_EVENT_TYPE(event) == GST_EVENT_EOS)
            counts.ended = true;
        return GST_PAD_PROBE_OK;
    }

    std::shared_ptr<Counts> counts_;
    capture::GstPadHandle pad_;
    gulong probe_ = 0;
};

} // namespace faulttest
