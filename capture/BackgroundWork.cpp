/*
 * A mutex-guarded count goes up before each thread starts and down as its last step, and waiters
 * sleep on a condition variable until it reaches zero.
 */
#include "capture/BackgroundWork.h"

#include <condition_variable>
#include <mutex>

namespace capture {
namespace {

struct Counter {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Counter &counter()
{
    static Counter threads;
    return threads;
}

void countOne(int step)
{
    Counter &threads = counter();
    const std::lock_guard lock(threads.mutex);
    threads.running += step;
    threads.ended.notify_all();
}

} // namespace

std::thread startBackgroundWork(std::function<void()> work)
{
    // Counted before the thread exists, so a wait begun right after the start cannot see zero too
    // early.
    countOne(+1);
    try {
        return std::thread([work = std::move(work)]() mutable {
            work();
            work = nullptr; // what it holds goes while the thread still counts
            countOne(-1);
        });
    } catch (...) {
        // No thread started, so none will count itself down.
        countOne(-1);
        throw;
    }
}

bool waitForBackgroundWork(std::chrono::milliseconds limit)
{
    Counter &threads = counter();
    std::unique_lock lock(threads.mutex);
    // With nothing running this returns true at once, without sleeping.
    return threads.ended.wait_for(lock, limit, [&] { return threads.running == 0; });
}

} // namespace capture
