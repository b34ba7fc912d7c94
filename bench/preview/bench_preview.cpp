// CPU per preview frame: the capture layer's graph, built as the window builds it, against a
// bare gst-launch-1.0 pipeline that scales the same test pattern to the widget's size.
#include "bench/common/EventLoop.h"
#include "bench/common/Measure.h"
#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"

#include <QApplication>

#include <gst/gst.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

namespace {

using bench::residentKb;
using bench::runFor;

constexpr int fps = 30;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

GstPadProbeReturn countFrame(GstPad *, GstPadProbeInfo *, gpointer counter)
{
    ++*static_cast<std::atomic<long> *>(counter);
    return GST_PAD_PROBE_OK;
}

// Milliseconds of CPU per frame of our graph, over `seconds` after a second of warm-up.
double oursPerFrame(const capture::TSysDevEnum &devices, int seconds)
{
    capture::TFilterGraph FilterGraph;
    capture::TFilter Filter{FilterGraph};
    capture::TSampleGrabber SampleGrabber{FilterGraph};
    QWidget window;
    window.resize(306, 229);
    auto *VideoWindow = new capture::TVideoWindow(&window);
    VideoWindow->setGeometry(0, 0, 306, 229);
    window.show();
    VideoWindow->setFilterGraph(&FilterGraph);
    FilterGraph.setGraphEdit(true);

    FilterGraph.clearGraph();
    FilterGraph.setActive(false);
    Filter.setBaseFilter(devices.moniker(0));
    FilterGraph.setActive(true);
    FilterGraph.RenderStream(Filter, SampleGrabber, *VideoWindow);
    FilterGraph.play();

    std::atomic<long> frames{0};
    GstElement *sink = gst_bin_get_by_name(GST_BIN(FilterGraph.pipeline()), "VideoWindow");
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &frames, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);

    runFor(1000);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const long frames0 = frames;
    const long rss0 = residentKb();
    runFor(seconds * 1000);
    const long rss = residentKb();
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
    const long delivered = frames - frames0;
    FilterGraph.clearGraph();
    FilterGraph.setActive(false);
    std::fprintf(stderr, "  ours: %.3f s CPU, %ld frames, resident %ld -> %ld kB\n", cpu, delivered, rss0, rss);
    return delivered > 0 ? cpu * 1000.0 / static_cast<double>(delivered) : 0.0;
}

// CPU seconds of one gst-launch-1.0 run of `frames` frames.
double launchCpu(int width, int height, long frames)
{
    const std::string pipeline = "videotestsrc is-live=true pattern=smpte num-buffers=" + std::to_string(frames)
                                 + " ! video/x-raw,format=YUY2,width=" + std::to_string(width)
                                 + ",height=" + std::to_string(height) + ",framerate=30/1"
                                 + " ! videoconvertscale ! video/x-raw,width=306,height=229 ! fakesink";
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    const pid_t child = fork();
    if (child == 0) {
        execlp("sh", "sh", "-c", ("exec gst-launch-1.0 -q " + pipeline + " >/dev/null").c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return cpuSeconds(RUSAGE_CHILDREN) - before;
}

// The same for the bare pipeline, less its start-up (a one-frame run).
double referencePerFrame(int width, int height, int seconds)
{
    const long frames = static_cast<long>(seconds) * fps;
    const double startup = launchCpu(width, height, 1);
    const double cpu = launchCpu(width, height, frames);
    std::fprintf(stderr, "  reference: %.3f s CPU (start-up %.3f s), %ld frames\n", cpu, startup, frames);
    return std::max(0.0, cpu - startup) * 1000.0 / static_cast<double>(frames);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 2;
    qputenv("TESTCAMERAS", QByteArray("Bench,format=YUY2,fps=30,width=") + QByteArray::number(width)
                               + ",height=" + QByteArray::number(height));
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    const capture::TSysDevEnum devices("Video/Source");
    if (devices.count() != 1) {
        std::fprintf(stderr, "no test camera (is GST_PLUGIN_PATH set?)\n");
        return 1;
    }
    // Alternating rounds, the best of each side: the machine is shared.
    double ours = 1e9;
    double reference = 1e9;
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, oursPerFrame(devices, seconds));
        reference = std::min(reference, referencePerFrame(width, height, seconds));
    }
    std::printf("ROW\tpreview CPU per frame %dx%d YUY2\t%.3f\t%.3f\tms\t1.3\n", width, height, ours, reference);
    return 0;
}
