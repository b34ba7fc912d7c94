// The longest the GUI thread goes unanswered while the window's own handler chooses a camera:
// a timer on the GUI thread ticks every 5 ms from before the choice until WATCH-MS after it
// began, and the longest gap between two ticks is the stall a user would feel. Each round
// chooses the camera in a fresh window.
//   bench_choice CAMERA-FIELDS WATCH-MS ROUNDS  (CAMERA-FIELDS: fields of a TESTCAMERAS camera)
#include "bench/common/CameraWindow.h"
#include "bench/common/EventLoop.h"
#include "bench/common/Measure.h"
#include "window/U_Camera.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <vector>

namespace {

using bench::runFor;

// The longest gap between the ticks of a 5 ms timer on the GUI thread while it lives.
class GapWatch {
public:
    GapWatch()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
        clock_.start();
        ticker_.start(5);
    }
    double longestMs() const { return static_cast<double>(longest_) / 1e6; }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// The longest gap before the choice and the longest from the choice on.
struct Round {
    double idle = 0;
    double choice = 0;
};

std::optional<Round> measureRound(int watchMs)
{
    TFrm_Camera window;
    window.show();
    QAction *item = bench::benchCameraItem(window);
    if (!item)
        return std::nullopt;
    runFor(300); // the window shown and settled
    Round round;
    {
        const GapWatch idle;
        runFor(300);
        round.idle = idle.longestMs();
    }
    const GapWatch watch;
    bool chosen = false;
    // Caught here: an exception must not unwind through the event loop.
    QTimer::singleShot(20, &window, [&] {
        try {
            window.DeviceItemClick(item);
            chosen = true;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "the camera choice failed: %s\n", error.what());
        }
    });
    runFor(20 + watchMs);
    round.choice = watch.longestMs();
    return chosen ? std::optional(round) : std::nullopt;
}

int benchmark(int watchMs, int rounds)
{
    std::vector<double> choices;
    for (int i = 0; i < rounds; ++i) {
        const std::optional<Round> round = measureRound(watchMs);
        if (!round) {
            std::fprintf(stderr, "no camera chosen (is GST_PLUGIN_PATH set?)\n");
            return 1;
        }
        std::fprintf(stderr, "  round %d: longest gap %.1f ms during the choice, %.1f ms before it\n",
                     i + 1, round->choice, round->idle);
        choices.push_back(round->choice);
    }
    std::printf("longest_gap_ms %.1f\n", bench::median(choices));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s CAMERA-FIELDS WATCH-MS ROUNDS\n", argv[0]);
        return 2;
    }
    bench::useBenchCamera(argv[1]);
    const int watchMs = std::atoi(argv[2]);
    const int rounds = std::max(1, std::atoi(argv[3]));
    gst_init(nullptr, nullptr);
    QApplication app(argc, argv);
    try {
        return benchmark(watchMs, rounds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
