// Reads a GStreamer bus on the GUI thread, whichever event loop Qt runs there. Qt's GLib loop
// runs GLib's sources, so a plain bus watch is enough; Qt's own loop (QT_NO_GLIB=1, or a Qt
// built without GLib) never runs them, so there the bus is polled on a timer, as Qt's own
// GStreamer backend does.
#pragma once

#include "capture/GstHandle.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace capture {

class BusWatch {
public:
    using Handler = std::function<void(GstMessage *message)>;

    // How often a bus is read where it cannot be watched: well below what a person notices.
    static constexpr std::chrono::milliseconds pollInterval{50};

    // GUI thread: each message the bus gets from now on goes to the handler, on the GUI thread,
    // until the watch ends.
    BusWatch(GstBus *bus, Handler handler);
    ~BusWatch();
    BusWatch(const BusWatch &) = delete;
    BusWatch &operator=(const BusWatch &) = delete;

    // Whether the calling thread's event loop runs GLib's sources.
    static bool loopRunsGlibSources();

private:
    GstBusHandle bus_;
    std::shared_ptr<Handler> handler_;
    std::unique_ptr<QTimer> poll_; // only where the bus is not watched
};

} // namespace capture
