/*
 * Hands a bus's messages to one shared handler, through a GLib watch where the thread's event loop
 * runs GLib sources, otherwise through a timer that empties the bus at each tick. The constructor
 * settles which, and the destructor tells them apart by whether the timer exists.
 */
#include "capture/BusWatch.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace capture {
namespace {

gboolean onMessage(GstBus *, GstMessage *message, gpointer data)
{
    (**static_cast<std::shared_ptr<BusWatch::Handler> *>(data))(message);
    return G_SOURCE_CONTINUE;
}

} // namespace

bool BusWatch::loopRunsGlibSources()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

BusWatch::BusWatch(GstBus *bus, Handler handler)
    : bus_(GstBusHandle::refOf(bus)), handler_(std::make_shared<Handler>(std::move(handler)))
{
    if (loopRunsGlibSources()) {
        gst_bus_add_watch_full(bus_.get(), G_PRIORITY_DEFAULT, &onMessage, new std::shared_ptr<Handler>(handler_),
                               [](gpointer p) { delete static_cast<std::shared_ptr<Handler> *>(p); });
        return;
    }
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(pollInterval);
    // The raw bus pointer lasts as long as the timer: poll_ is declared after bus_, so it is
    // destroyed first.
    QObject::connect(poll_.get(), &QTimer::timeout, [bus = bus_.get(), handler = handler_] {
        while (const GstMessageHandle message{gst_bus_pop(bus)})
            (*handler)(message.get());
    });
    poll_->start();
}

BusWatch::~BusWatch()
{
    if (!poll_)
        gst_bus_remove_watch(bus_.get());
}

} // namespace capture
