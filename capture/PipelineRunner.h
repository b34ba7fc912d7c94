// Runs one pipeline's state changes on a thread of its own, so that a camera that does not
// answer never blocks the GUI thread. The GUI thread waits a short while for each outcome; a
// late failure, and any failure of the stream once it plays, reaches it as a reported text.
#pragma once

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

    // How long the GUI thread waits for a state change before leaving it to the runner's thread.
    static constexpr std::chrono::milliseconds patience{150};

    PipelineRunner(GstElementHandle pipeline, QObject *receiver, FailureReport report);
    // Brings the pipeline to NULL and frees it; what takes longer than the patience goes on
    // in the background (see waitForBackgroundWork).
    ~PipelineRunner();
    PipelineRunner(const PipelineRunner &) = delete;
    PipelineRunner &operator=(const PipelineRunner &) = delete;

    // Sets the pipeline playing. Throws CaptureError when it fails within the patience.
    void play();
    // Brings the pipeline to NULL. Throws CaptureError when that is refused within the patience.
    void stop();

    // Counts the buffers that pass the pad as the camera's frames.
    void watchFrames(GstPad *pad);
    // Reports, once, a camera that delivered frames and then none for `limit`.
    void reportIfStalled(std::chrono::milliseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Waits up to `limit` for every runner's thread still stopping a pipeline to end.
// Returns whether none is left; GStreamer may be deinitialised only then.
bool waitForBackgroundWork(std::chrono::milliseconds limit);

} // namespace capture
