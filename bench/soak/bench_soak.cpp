// A long live preview in the real window: a 1280x720 test camera for MINUTES, with the
// process's resident memory, threads, CPU and frames at each minute. Memory must stay flat.
#include "bench/common/EventLoop.h"
#include "bench/common/Measure.h"
#include "tests/support/ProcessUsage.h"
#include "window/U_Camera.h"

#include <QApplication>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using bench::runFor;

// Growth from the first minute's figure that still counts as flat.
constexpr double flatRatio = 1.05;

double residentMiB()
{
    return double(residentKiB()) / 1024.0;
}

GstPadProbeReturn countFrame(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    ++*static_cast<std::atomic<long> *>(counter);
    return GST_PAD_PROBE_OK;
}

// Counts the frames leaving the window's camera element.
void countCameraFrames(const TFrm_Camera &window, std::atomic<long> &frames)
{
    GstElement *pipeline = window.FilterGraph.pipeline();
    GstElement *camera = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "Filter") : nullptr;
    if (!camera)
        return;
    GstPad *pad = gst_element_get_static_pad(camera, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &countFrame, &frames, nullptr);
    gst_object_unref(pad);
    gst_object_unref(camera);
}

int soak(int minutes)
{
    // One camera: the window starts its preview by itself, as it does for a user.
    qputenv("TESTCAMERAS", "camera, name=Soak, modes=(GstCaps)[video/x-raw, width=1280, height=720], pattern=ball");
    TFrm_Camera window;
    window.show();
    std::atomic<long> frames{0};
    countCameraFrames(window, frames);
    if (!window.FilterGraph.Active()) {
        std::fprintf(stderr, "soak: the test camera did not start\n");
        return 1;
    }

    double firstRss = 0;
    long lastFrames = 0;
    double lastCpu = cpuSeconds();
    for (int minute = 1; minute <= minutes; ++minute) {
        runFor(60 * 1000);
        const double rss = residentMiB();
        const double cpu = cpuSeconds();
        const long shown = frames.load();
        if (minute == 1)
            firstRss = rss; // the reference: after a minute's warm-up
        std::fprintf(stderr, "minute %2d: RSS %8.2f MiB  threads %2d  frames %5ld  CPU %4.1f%% of a core\n",
                     minute, rss, threadCount(), shown - lastFrames, (cpu - lastCpu) / 60.0 * 100.0);
        std::printf("ROW\tsoak 1280x720 RSS minute %d\t%.2f\t%.2f\tMiB\t%.2f\n", minute, rss, firstRss, flatRatio);
        std::fflush(stdout);
        lastFrames = shown;
        lastCpu = cpu;
        if (shown == 0) {
            std::fprintf(stderr, "soak: no frames arrived\n");
            return 1;
        }
    }
    const double growth = residentMiB() - firstRss;
    std::fprintf(stderr, "soak: RSS %+.2f MiB from minute 1 to minute %d: %s\n", growth, minutes,
                 residentMiB() <= firstRss * flatRatio ? "flat" : "NOT FLAT");
    window.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    if (minutes < 1) {
        std::fprintf(stderr, "usage: bench_soak MINUTES\n");
        return 2;
    }
    gst_init(nullptr, nullptr);
    int status = 0;
    {
        QApplication application(argc, argv);
        status = soak(minutes);
    }
    gst_deinit();
    return status;
}
