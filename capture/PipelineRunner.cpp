#include "capture/PipelineRunner.h"

#include "capture/CaptureError.h"
#include "capture/HandOver.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

// How long a failed start may take to post the reason it failed.
constexpr std::chrono::milliseconds reasonPatience{500};

// The runners' threads still at work, so that the end of the program can wait for them.
struct BackgroundWork {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

BackgroundWork &backgroundWork()
{
    static BackgroundWork work;
    return work;
}

} // namespace

struct PipelineRunner::State {
    State(GstElementHandle p, QObject *receiver, FailureReport r)
        : pipeline(std::move(p)), post(receiver), report(std::move(r))
    {
    }

    GstElementHandle pipeline; // dropped by the thread when it ends
    GuiPost post;
    FailureReport report;     // GUI thread only
    bool attached = true;     // GUI thread only: false once the runner is gone

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<GstState> requests;
    bool quitting = false;
    bool ended = false;
    unsigned long long asked = 0;
    unsigned long long answered = 0;
    std::optional<std::string> failure; // of the latest answered request
    unsigned long long guiReads = 0;    // the request whose answer the GUI thread waits for
    bool playing = false;               // failures now go to the GUI as reports
    bool reported = false;
    std::optional<std::string> busError; // the latest error posted while not playing

    std::atomic<long long> lastFrame{0}; // steady-clock ticks; 0 before the first frame

    // Under the lock: queues the one report this runner may make.
    void reportLocked(const std::string &text)
    {
        if (std::exchange(reported, true))
            return;
        std::weak_ptr<State> weak = self;
        post.post([weak, text] {
            if (const std::shared_ptr<State> state = weak.lock(); state && state->attached)
                state->report(text);
        });
    }

    std::weak_ptr<State> self;
};

namespace {

using State = PipelineRunner::State;

std::string textOf(GstMessage *message)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const GErrorPtr owned(error);
    return platformError(*owned).what();
}

// Runs on whichever thread posts; drops every message, keeping what the runner needs.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    State &state = **static_cast<std::shared_ptr<State> *>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        // A camera's stream ends only when the camera stops delivering.
        const std::string text = type == GST_MESSAGE_ERROR
                                     ? textOf(message)
                                     : platformError(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ).what();
        const std::lock_guard lock(state.mutex);
        if (state.playing)
            state.reportLocked(text);
        else if (type == GST_MESSAGE_ERROR)
            state.busError = text;
        state.changed.notify_all();
    }
    // Dropping is the handler's job: the bus leaves the message's reference to it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The reason a change to `target` failed: the error the pipeline posted, or a generic one.
std::string reasonOfFailure(State &state, std::unique_lock<std::mutex> &lock, GstState target)
{
    if (target == GST_STATE_PLAYING)
        state.changed.wait_for(lock, reasonPatience, [&] { return state.busError.has_value(); });
    if (state.busError)
        return *state.busError;
    return stateChangeError().what();
}

void answer(State &state, GstState target, GstStateChangeReturn result)
{
    std::unique_lock lock(state.mutex);
    std::optional<std::string> failure;
    if (result == GST_STATE_CHANGE_FAILURE)
        failure = reasonOfFailure(state, lock, target);
    const bool guiReads = ++state.answered == state.guiReads;
    state.failure = failure;
    if (target == GST_STATE_PLAYING && !failure) {
        state.playing = true;
        // An error posted while the change was under way belongs to this start too.
        if (state.busError && !guiReads)
            state.reportLocked(*state.busError);
    }
    if (failure && !guiReads)
        state.reportLocked(*failure);
    state.changed.notify_all();
}

void runRequests(const std::shared_ptr<State> &state)
{
    for (;;) {
        GstState target;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return !state->requests.empty() || state->quitting; });
            if (state->requests.empty())
                break;
            target = state->requests.front();
            state->requests.pop_front();
            if (target == GST_STATE_NULL)
                state->playing = false;
            state->busError.reset();
        }
        answer(*state, target, gst_element_set_state(state->pipeline.get(), target));
    }
    // The pipeline ends in NULL, whatever was asked before, so no streaming thread outlives it.
    gst_element_set_state(state->pipeline.get(), GST_STATE_NULL);
    const GstBusHandle bus(gst_element_get_bus(state->pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    state->pipeline.reset();
    const std::lock_guard lock(state->mutex);
    state->ended = true;
    state->changed.notify_all();
}

// Queues a change and waits up to the patience for its answer; the failure, if one came.
std::optional<std::string> request(State &state, GstState target)
{
    std::unique_lock lock(state.mutex);
    state.requests.push_back(target);
    const unsigned long long ticket = ++state.asked;
    state.guiReads = ticket;
    state.changed.notify_all();
    const bool answered =
        state.changed.wait_for(lock, PipelineRunner::patience, [&] { return state.answered >= ticket; });
    state.guiReads = 0;
    if (!answered)
        return std::nullopt;
    // A failure thrown here is this runner's one report.
    if (state.failure)
        state.reported = true;
    if (target == GST_STATE_PLAYING && !state.failure && state.busError)
        state.reportLocked(*state.busError);
    return state.failure;
}

} // namespace

PipelineRunner::PipelineRunner(GstElementHandle pipeline, QObject *receiver, FailureReport report)
    : state_(std::make_shared<State>(std::move(pipeline), receiver, std::move(report)))
{
    state_->self = state_;
    const GstBusHandle bus(gst_element_get_bus(state_->pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &onBusMessage, new std::shared_ptr<State>(state_),
                             [](gpointer p) { delete static_cast<std::shared_ptr<State> *>(p); });
    {
        const std::lock_guard lock(backgroundWork().mutex);
        ++backgroundWork().running;
    }
    thread_ = std::thread([state = state_] {
        runRequests(state);
        BackgroundWork &work = backgroundWork();
        const std::lock_guard lock(work.mutex);
        --work.running;
        work.ended.notify_all();
    });
}

PipelineRunner::~PipelineRunner()
{
    state_->attached = false;
    state_->post.close();
    std::unique_lock lock(state_->mutex);
    state_->quitting = true;
    state_->changed.notify_all();
    const bool ended = state_->changed.wait_for(lock, patience, [&] { return state_->ended; });
    lock.unlock();
    // A camera that does not answer keeps its thread for as long as it takes.
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void PipelineRunner::play()
{
    if (const std::optional<std::string> failure = request(*state_, GST_STATE_PLAYING))
        throw CaptureError(*failure);
}

void PipelineRunner::stop()
{
    if (const std::optional<std::string> failure = request(*state_, GST_STATE_NULL))
        throw CaptureError(*failure);
}

void PipelineRunner::watchFrames(GstPad *pad)
{
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) {
            auto &state = *static_cast<std::shared_ptr<State> *>(data);
            state->lastFrame = Clock::now().time_since_epoch().count();
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<State>(state_), [](gpointer p) { delete static_cast<std::shared_ptr<State> *>(p); });
}

void PipelineRunner::reportIfStalled(std::chrono::milliseconds limit)
{
    const long long last = state_->lastFrame;
    if (last == 0 || Clock::now() - Clock::time_point(Clock::duration(last)) < limit)
        return;
    const std::lock_guard lock(state_->mutex);
    if (state_->playing)
        state_->reportLocked(platformError(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ).what());
}

bool waitForBackgroundWork(std::chrono::milliseconds limit)
{
    BackgroundWork &work = backgroundWork();
    std::unique_lock lock(work.mutex);
    return work.ended.wait_for(lock, limit, [&] { return work.running == 0; });
}

} // namespace capture
