// One snapshot, from the click to the JPEG file closed, against cjpeg run as a whole process on
// a bitmap of the same frame; and the snapshot's peak extra memory in a fresh process.
//   bench_snapshot latency CJPEG WIDTH HEIGHT REPETITIONS PATTERN
//   bench_snapshot memory WIDTH HEIGHT PATTERN
// Both print "key value" lines on stdout for bench/snapshot/run.
#include "bench/common/Measure.h"
#include "tests/support/ProcessUsage.h"
#include "imaging/BmpFile.h"
#include "window/U_Camera.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::cjpegMilliseconds;
using bench::median;
using bench::millisecondsSince;

// The window with the one test camera live and its first frame in.
bool waitForFrame(TFrm_Camera &window)
{
    return QTest::qWaitFor(
        [&] {
            imaging::Bitmap probe;
            return window.SampleGrabber.copyLatestFrame([&](capture::FrameSize size) {
                probe = imaging::Bitmap(size.width, size.height);
                return capture::Rows{probe.scanLine(0), -static_cast<std::ptrdiff_t>(probe.stride())};
            });
        },
        20000);
}

void useCamera(int width, int height, const char *pattern)
{
    const std::string cameras = "camera, name=\"Câmera\", modes=(GstCaps)[video/x-raw, format=YUY2, width="
                                + std::to_string(width) + ", height=" + std::to_string(height)
                                + "], pattern=" + pattern;
    qputenv("TESTCAMERAS", cameras.c_str());
}

int latency(const std::string &cjpeg, int width, int height, int repetitions, const char *pattern)
{
    useCamera(width, height, pattern);
    const QTemporaryDir work;
    QDir::setCurrent(work.path());
    const std::string frameBmp = work.filePath("frame.bmp").toStdString();
    const std::string frameJpeg = work.filePath("frame.jpg").toStdString();
    TFrm_Camera window;
    window.show();
    if (!waitForFrame(window)) {
        std::fprintf(stderr, "no frame from the test camera\n");
        return 1;
    }
    std::vector<double> ours, theirs;
    for (int i = -1; i < repetitions; ++i) { // the first round warms the caches up
        QTest::qWait(40); // a new frame in, as between a person's clicks
        const auto start = Clock::now();
        window.SnapShot->click();
        const double ourTime = millisecondsSince(start);
        imaging::writeBmpFile(frameBmp, window.Image->Bitmap()); // the frame the snapshot took
        const double theirTime = cjpegMilliseconds(cjpeg, frameBmp, frameJpeg);
        if (theirTime < 0 || QFileInfo(work.filePath("ImagemCapturada.jpg")).size() == 0) {
            std::fprintf(stderr, "the snapshot or cjpeg failed\n");
            return 1;
        }
        if (i >= 0) {
            ours.push_back(ourTime);
            theirs.push_back(theirTime);
        }
    }
    std::printf("ours_ms %.2f\ncjpeg_ms %.2f\n", median(ours), median(theirs));
    return 0;
}

// Peak resident memory over one first snapshot, above what the process held just before it.
int memory(int width, int height, const char *pattern)
{
    useCamera(width, height, pattern);
    const QTemporaryDir work;
    QDir::setCurrent(work.path());
    TFrm_Camera window;
    window.show();
    // No frame-sized probe here: its freed memory would stay resident and be reused.
    if (!QTest::qWaitFor([&] { return window.SampleGrabber.connectedFormat().has_value(); }, 20000))
        return 1;
    QTest::qWait(500); // frames flowing for a while
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM to the present VmRSS
    const long before = statusKiB("VmRSS");
    window.SnapShot->click();
    const long peak = statusKiB("VmHWM");
    std::printf("rss_before_kib %ld\npeak_kib %ld\nextra_kib %ld\n", before, peak, peak - before);
    return QFileInfo(work.filePath("ImagemCapturada.jpg")).size() > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gst_init(nullptr, nullptr);
    int status = 2;
    {
        QApplication application(argc, argv);
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "latency" && argc == 7)
            status = latency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
        else if (mode == "memory" && argc == 5)
            status = memory(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
        else
            std::fprintf(stderr, "usage: %s latency CJPEG W H REPETITIONS PATTERN | memory W H PATTERN\n", argv[0]);
    }
    gst_deinit();
    return status;
}
