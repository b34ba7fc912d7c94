#include "capture/PipelineRunner.h"

#include "capture/BackgroundWork.h"
#include "capture/CaptureError.h"

#include <gst/app/gstappsink.h>

#include <QMetaObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace capture {
namespace {

using Clock = std::chrono::steady_clock;

// What the program says of a failure, and whether it was a device busy elsewhere.
struct Failure {
    std::string text;
    bool busy = false;
};

Failure failureOf(GstMessage *message)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const GErrorPtr owned(error);
    return {platformError(*owned).what(), g_error_matches(owned.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY) != FALSE};
}

// A camera whose stream ended or that stopped sending: it can no longer be read.
std::string readError()
{
    return platformError(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ).what();
}

// One state change for the worker; its answer is read under the state's lock.
struct Request {
    GstState target;
    std::optional<GstStateChangeReturn> result;
    bool abandoned = false; // nobody waits for the answer: a failure becomes the report
};

} // namespace

struct PipelineRunner::State {
    State(GstElementHandle p, QObject *r, FailureReport f)
        : pipeline(std::move(p)), bus(gst_element_get_bus(pipeline.get())), receiver(r), report(std::move(f))
    {
    }

    // Any thread: queues the call on the receiver's thread, unless the runner has gone.
    void post(std::function<void()> call)
    {
        // closePosts() takes the lock, so the receiver cannot go while a call is being queued.
        const std::lock_guard lock(postMutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
    }
    void closePosts()
    {
        const std::lock_guard lock(postMutex);
        receiver = nullptr;
    }

    // GUI thread: the one report of this runner.
    void fail(const std::string &text)
    {
        if (!std::exchange(reported, true))
            report(text);
    }
    // GUI thread: why a state change failed, told by the error the pipeline posted with it.
    Failure reasonOfFailure() const
    {
        if (const GstMessageHandle message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)})
            return failureOf(message.get());
        return {stateChangeError().what()};
    }
    // GUI thread: whether a busy device is to be started again rather than reported.
    bool mayRetry(const Failure &failure) const
    {
        return failure.busy && !reported && firstPlay && lastFrame == 0 && Clock::now() < *firstPlay + busyPatience;
    }

    GstElementHandle pipeline; // dropped by the worker when it ends
    const GstBusHandle bus;

    std::mutex postMutex;
    QObject *receiver;

    // GUI thread only.
    FailureReport report;
    bool reported = false;
    std::function<void()> onFrame;
    std::optional<Clock::time_point> started;
    bool playPending = false; // asked, not yet handed to the worker
    std::chrono::milliseconds busyPatience{0};
    std::optional<Clock::time_point> firstPlay; // since when a busy device is tried again
    bool retryPending = false; // a busy start is being undone, and the next one waits
    unsigned plays = 0;        // each stop ends the retries of the plays before it

    // The worker's queue.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Request>> requests;
    bool quitting = false;
    bool ended = false;

    // Streaming thread to GUI thread.
    std::atomic<Clock::rep> lastFrame{0}; // 0 before the first frame
    std::atomic<bool> wakeQueued{false};
};

namespace {

using State = PipelineRunner::State;
using WeakState = std::weak_ptr<State>;

std::shared_ptr<Request> queue(State &state, GstState target, bool abandoned)
{
    auto request = std::make_shared<Request>(Request{target, std::nullopt, abandoned});
    const std::lock_guard lock(state.mutex);
    state.requests.push_back(request);
    state.changed.notify_all();
    return request;
}

// GUI thread: the next start, a moment after the busy one has been undone (which drops what
// it posted); none once the runner has been stopped since.
void restartAfter(const std::shared_ptr<State> &state, std::shared_ptr<Request> undo)
{
    QTimer::singleShot(PipelineRunner::busyRetryInterval, state->receiver,
                       [weak = WeakState(state), plays = state->plays, undo = std::move(undo)] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || s->plays != plays || !s->retryPending)
            return;
        bool undone = false;
        {
            const std::lock_guard lock(s->mutex);
            undone = undo->result.has_value();
        }
        if (!undone) {
            restartAfter(s, undo);
            return;
        }
        s->retryPending = false;
        s->started = Clock::now(); // the first frame is awaited from the start that may work
        queue(*s, GST_STATE_PLAYING, true);
    });
}

// GUI thread: the busy start undone, the next one a moment later; the errors the failed start
// posts meanwhile are its own, and go unsaid.
void retry(const std::shared_ptr<State> &state)
{
    state->retryPending = true;
    restartAfter(state, queue(*state, GST_STATE_NULL, true));
}

// GUI thread: a failure is reported, unless it is a busy device that may be let go in a moment.
void failOrRetry(const std::shared_ptr<State> &state, const Failure &failure)
{
    if (state->retryPending)
        return;
    if (state->mayRetry(failure))
        retry(state);
    else
        state->fail(failure.text);
}

// GUI thread: a camera's failure once it runs, and the end of its stream, which a camera
// reaches only when it stops delivering.
void onBusMessage(const WeakState &weak, GstMessage *message)
{
    if (const std::shared_ptr<State> state = weak.lock()) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            failOrRetry(state, failureOf(message));
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            state->fail(readError());
    }
}

void runRequests(const std::shared_ptr<State> &state)
{
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return !state->requests.empty() || state->quitting; });
            if (state->requests.empty())
                break;
            request = std::move(state->requests.front());
            state->requests.pop_front();
        }
        const GstStateChangeReturn result = gst_element_set_state(state->pipeline.get(), request->target);
        bool unread = false;
        {
            const std::lock_guard lock(state->mutex);
            request->result = result;
            unread = request->abandoned;
            state->changed.notify_all();
        }
        if (unread && result == GST_STATE_CHANGE_FAILURE) {
            state->post([weak = WeakState(state)] {
                if (const std::shared_ptr<State> s = weak.lock())
                    failOrRetry(s, s->reasonOfFailure());
            });
        }
    }
    // The pipeline ends in NULL, whatever was asked before, so no streaming thread outlives it.
    gst_element_set_state(state->pipeline.get(), GST_STATE_NULL);
    state->pipeline.reset();
    const std::lock_guard lock(state->mutex);
    state->ended = true;
    state->changed.notify_all();
}

// Streaming thread: stamps the frame and wakes the GUI thread unless a wake-up is queued.
GstFlowReturn onNewSample(GstAppSink *, gpointer data)
{
    const std::shared_ptr<State> &state = *static_cast<std::shared_ptr<State> *>(data);
    state->lastFrame = Clock::now().time_since_epoch().count();
    if (!state->wakeQueued.exchange(true)) {
        state->post([weak = WeakState(state)] {
            if (const std::shared_ptr<State> s = weak.lock()) {
                s->wakeQueued = false; // cleared first: a frame coming during the pull wakes again
                if (s->onFrame)
                    s->onFrame();
            }
        });
    }
    return GST_FLOW_OK;
}

} // namespace

PipelineRunner::PipelineRunner(GstElementHandle pipeline, QObject *receiver, FailureReport report)
    : state_(std::make_shared<State>(std::move(pipeline), receiver, std::move(report)))
{
    busWatch_ = std::make_unique<BusWatch>(state_->bus.get(), [weak = WeakState(state_)](GstMessage *message) {
        onBusMessage(weak, message);
    });
    thread_ = startBackgroundWork([state = state_] { runRequests(state); });
}

PipelineRunner::~PipelineRunner()
{
    // Whatever is still on its way to the GUI thread finds the runner gone.
    state_->closePosts();
    state_->onFrame = nullptr;
    state_->reported = true;
    state_->playPending = false;
    busWatch_.reset();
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
    if (!state_->started)
        state_->started = Clock::now();
    if (!state_->firstPlay)
        state_->firstPlay = state_->started;
    if (std::exchange(state_->playPending, true))
        return;
    state_->post([weak = WeakState(state_)] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !std::exchange(state->playPending, false))
            return;
        queue(*state, GST_STATE_PLAYING, true);
    });
}

void PipelineRunner::retryWhileBusy(std::chrono::milliseconds patience)
{
    state_->busyPatience = patience;
}

void PipelineRunner::stop()
{
    state_->started.reset();
    state_->firstPlay.reset();
    state_->playPending = false;
    state_->retryPending = false;
    ++state_->plays;
    const auto request = std::make_shared<Request>(Request{GST_STATE_NULL, std::nullopt, false});
    std::unique_lock lock(state_->mutex);
    state_->requests.push_back(request);
    state_->changed.notify_all();
    if (!state_->changed.wait_for(lock, patience, [&] { return request->result.has_value(); })) {
        request->abandoned = true;
        return;
    }
    lock.unlock();
    if (*request->result == GST_STATE_CHANGE_FAILURE) {
        state_->reported = true; // thrown here, this is the runner's one report
        throw CaptureError(state_->reasonOfFailure().text);
    }
}

void PipelineRunner::watchFrames(GstElement *appSink, std::function<void()> onFrame)
{
    state_->onFrame = std::move(onFrame);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appSink), &callbacks, new std::shared_ptr<State>(state_),
                               [](gpointer p) { delete static_cast<std::shared_ptr<State> *>(p); });
}

void PipelineRunner::reportIfStalled(std::chrono::milliseconds limit)
{
    if (!state_->started)
        return;
    const Clock::rep last = state_->lastFrame;
    const Clock::time_point now = Clock::now();
    const bool stalled = last == 0 ? now - *state_->started >= firstFrameLimit
                                   : now - Clock::time_point(Clock::duration(last)) >= limit;
    if (stalled)
        state_->fail(readError());
}

} // namespace capture
