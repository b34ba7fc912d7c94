// Runs one pipeline: its state changes on a serial worker thread of its own, so that a camera
// that does not answer never blocks the GUI thread; its bus read on the GUI thread, whichever
// event loop Qt runs there; and its
// frames' wake-ups posted there. A failure is reported to the GUI thread once per runner.
#pragma once

#include "capture/BusWatch.h"
#include "capture/GstHandle.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace capture {

class PipelineRunner {
public:
    // Called on the receiver's thread, at most once per runner, with the error's text.
    using FailureReport = std::function<void(const std::string &text)>;

    // How long the GUI thread waits for a stop to be answered, and for the worker at the end.
    static constexpr std::chrono::milliseconds patience{150};
    // A camera that has sent no frame this long after it was started is reported.
    static constexpr std::chrono::milliseconds firstFrameLimit{10000};
    // How soon a start refused as busy is tried again, within the busy patience.
    static constexpr std::chrono::milliseconds busyRetryInterval{300};

    // The receiver is the GUI thread's object that reports and frames go to; it outlives the runner.
    PipelineRunner(GstElementHandle pipeline, QObject *receiver, FailureReport report);
    // Brings the pipeline to NULL and frees it; a camera slower than the patience is left to
    // stop in the background (see BackgroundWork.h).
    ~PipelineRunner();
    PipelineRunner(const PipelineRunner &) = delete;
    PipelineRunner &operator=(const PipelineRunner &) = delete;

    // Sets the pipeline playing once the receiver's thread is back in its event loop, so that
    // a window being shown is not contended by the camera's start; a stop asked before then
    // cancels it. A failure comes as the report.
    void play();
    // From now on, a start refused as busy (RESOURCE/BUSY) before any frame came is tried
    // again every busyRetryInterval until `patience` after the play, while the GUI goes on;
    // only then is it reported. 0, the default: reported at once.
    void retryWhileBusy(std::chrono::milliseconds patience);
    // Brings the pipeline to NULL. Throws CaptureError when the pipeline refuses within the
    // patience; a later refusal comes as the report.
    void stop();

    // Each frame the sink receives wakes `onFrame` on the GUI thread, at most one wake-up
    // queued at a time, so that it pulls the newest sample itself.
    void watchFrames(GstElement *appSink, std::function<void()> onFrame);
    // Reports, once, a camera that sent no frame within firstFrameLimit of play(), or sent
    // frames and then none for `limit`.
    void reportIfStalled(std::chrono::milliseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<BusWatch> busWatch_;
    std::thread thread_;
};

} // namespace capture
