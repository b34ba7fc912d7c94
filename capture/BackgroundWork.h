// The program's own threads that may be inside GStreamer (a pipeline being stopped, a device
// provider being asked), counted in one place so that the end of the program knows whether
// GStreamer can be torn down.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace capture {

// Starts the work on a thread that counts as at work until the work has returned and what it
// holds is gone. Throws std::system_error when no thread can be started, counting nothing.
std::thread startBackgroundWork(std::function<void()> work);

// Waits up to `limit` for every such thread to end. Returns whether none is left; GStreamer may
// be deinitialised only then.
bool waitForBackgroundWork(std::chrono::milliseconds limit);

} // namespace capture
