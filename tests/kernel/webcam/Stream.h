// One camera's video stream on its bulk endpoint: frames in UVC payloads at the committed
// mode's rate, from the commit until the next one, with the camera's faults.
#pragma once

#include "UvcDescriptors.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace uvcgadget {

class Stream {
public:
    // `unplug` is called once, from the stream's thread, when the camera's unplug is due.
    Stream(const Function &function, std::function<void()> unplug);
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // The host committed `mode`: frames from now on, in it, written to `endpoint`.
    void start(int endpoint, const Mode &mode);
    // No more frames; returns once no write to the endpoint is under way, so it may be closed.
    void stop();

    // Installs the no-op handler of the signal that takes a stream out of a blocked write.
    static void installInterruptHandler();

private:
    void run(std::stop_token stop);
    void stream(std::stop_token stop, int endpoint, const Mode &mode, std::uint64_t generation);
    // Sends one frame; false once the stream is over (a new commit, a stop, the host gone).
    bool sendFrame(int endpoint, const std::vector<std::uint8_t> &frame, std::size_t bytes, std::uint8_t fid,
                   std::uint64_t generation);
    bool writePayload(int endpoint, const std::uint8_t *data, std::size_t size, std::uint64_t generation);
    bool current(std::uint64_t generation) const { return generation_ == generation; }

    const Function &function_;
    std::function<void()> unplug_;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> frames_; // by mode, as in function_.modes
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t generation_ = 0;
    std::optional<Mode> mode_;
    int endpoint_ = -1;
    bool writing_ = false;
    unsigned sent_ = 0; // over the camera's life, as a fault's count goes
    std::jthread thread_; // last: it runs on everything above
};

} // namespace uvcgadget
