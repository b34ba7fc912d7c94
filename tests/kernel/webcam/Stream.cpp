// A camera's frames over bulk as uvcvideo takes them: payloads of a 2-byte header (FID toggled
// each frame, EOF on its last payload) and the frame's bytes, at the committed rate.
#include "Stream.h"

#include "v4l2/Frames.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace uvcgadget {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t endOfHeader = 0x80;
constexpr std::uint8_t endOfFrame = 0x02;
constexpr std::size_t headerBytes = 2;
constexpr std::size_t packetBytes = 512; // a high-speed bulk packet

} // namespace

Stream::Stream(const Function &function, std::function<void()> unplug)
    : function_(function), unplug_(std::move(unplug))
{
    // Made before the device is plugged in, so that a frame costs nothing once streaming.
    for (const Mode &mode : function_.modes)
        frames_.push_back(webcams::frameFor(*function_.camera, mode.format, mode.width, mode.height));
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

Stream::~Stream()
{
    thread_.request_stop();
    stop();
}

void Stream::installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the blocked write returns EINTR, its request dequeued
    sigaction(SIGUSR1, &action, nullptr);
}

void Stream::start(int endpoint, const Mode &mode)
{
    std::unique_lock lock(mutex_);
    ++generation_;
    mode_ = mode;
    endpoint_ = endpoint;
    changed_.notify_all();
    // A write still blocked since the host last stopped reading holds the old mode's bytes.
    while (writing_) {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void Stream::stop()
{
    std::unique_lock lock(mutex_);
    ++generation_;
    mode_.reset();
    endpoint_ = -1;
    changed_.notify_all();
    while (writing_) {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

void Stream::run(std::stop_token stop)
{
    std::uint64_t streamed = 0;
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return mode_ && generation_ != streamed; }))
            return;
        streamed = generation_;
        const Mode mode = *mode_;
        const int endpoint = endpoint_;
        lock.unlock();
        stream(stop, endpoint, mode, streamed);
    }
}

void Stream::stream(std::stop_token stop, int endpoint, const Mode &mode, std::uint64_t generation)
{
    const webcams::Faults &faults = function_.camera->faults;
    const auto at = std::find_if(function_.modes.begin(), function_.modes.end(), [&](const Mode &m) {
        return m.formatIndex == mode.formatIndex && m.frameIndex == mode.frameIndex;
    });
    const std::vector<std::uint8_t> &frame = *frames_[static_cast<std::size_t>(at - function_.modes.begin())];
    const auto period = std::chrono::nanoseconds(std::int64_t(1'000'000'000) * mode.interval.numerator / mode.interval.denominator);
    auto due = Clock::now() + std::chrono::milliseconds(faults.slowFirstMs);
    std::uint8_t fid = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_until(lock, stop, due, [&] { return !current(generation); }) || stop.stop_requested())
                return;
            if (faults.stallAfter && sent_ >= *faults.stallAfter) {
                // Stalled: connected and committed, and nothing more on the wire.
                changed_.wait(lock, stop, [&] { return !current(generation); });
                return;
            }
        }
        std::size_t bytes = frame.size();
        if (sent_ < faults.truncatedFrames)
            bytes = bytes * 3 / 5;
        if (!sendFrame(endpoint, frame, bytes, fid, generation))
            return;
        fid ^= 1;
        ++sent_;
        if (faults.unplugAfter && sent_ >= *faults.unplugAfter) {
            // One period after the last frame, so that it could be taken; then off the bus.
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, stop, period, [&] { return !current(generation); })) {
                lock.unlock();
                unplug_();
            }
            return;
        }
        due += period;
        due = std::max(due, Clock::now()); // a host that reads slowly gets fewer frames, not late ones
    }
}

bool Stream::sendFrame(int endpoint, const std::vector<std::uint8_t> &frame, std::size_t bytes, std::uint8_t fid,
                       std::uint64_t generation)
{
    std::vector<std::uint8_t> payload;
    payload.reserve(maxPayloadBytes);
    const std::size_t room = maxPayloadBytes - headerBytes;
    for (std::size_t at = 0; at < bytes;) {
        std::size_t size = std::min(room, bytes - at);
        bool last = at + size == bytes;
        // A payload shorter than the most, ending on a packet's end, would run on into the
        // next one at the host: its last byte goes into a payload of its own.
        if (size < room && (headerBytes + size) % packetBytes == 0) {
            --size;
            last = false;
        }
        payload.assign({headerBytes, static_cast<std::uint8_t>(endOfHeader | fid | (last ? endOfFrame : 0))});
        payload.insert(payload.end(), frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + size));
        if (!writePayload(endpoint, payload.data(), payload.size(), generation))
            return false;
        at += size;
    }
    return true;
}

bool Stream::writePayload(int endpoint, const std::uint8_t *data, std::size_t size, std::uint64_t generation)
{
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!current(generation))
            return false;
        writing_ = true;
        lock.unlock();
        const ssize_t written = ::write(endpoint, data, size);
        const int error = errno;
        lock.lock();
        writing_ = false;
        changed_.notify_all();
        if (written >= 0)
            return true;
        if (error == EINTR)
            continue; // a new commit or a stop ends it above; any other signal, once more
        // The host went away (a reset, a new configuration): frames again at its next commit.
        if (current(generation))
            mode_.reset();
        return false;
    }
}

} // namespace uvcgadget
