// Running the Qt event loop for a while, as the program runs it, for the benchmarks.
#pragma once

#include <QEventLoop>
#include <QTimer>

namespace bench {

inline void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace bench
