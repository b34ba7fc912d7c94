// CPU per preview frame: the program's window, its camera chosen through the window's own
// handler, against a bare gst-launch-1.0 pipeline on the same source that scales to the
// widget's size, both running at the same time, in paired rounds.
//   bench_preview FORMAT WIDTH HEIGHT SECONDS ROUNDS [webcam]    (FORMAT: a raw format, or jpeg)
// With "webcam" the source is an emulated USB webcam (tests/v4l2, run by with-webcams): the
// window's camera is /dev/video0 ("Bench"), the bare pipeline's /dev/video1, of the same model.
// Under QT_SCALE_FACTOR the window draws at the screen's pixels, and the bare pipeline scales to
// that same device size (612x458 at 2).
// BENCH_PER_SECOND=1 gives CPU per second instead of per frame (ours over the round, the bare
// pipeline's per frame times the rate, which it may not keep on a loaded machine); BENCH_TARGET
// the target ratio of the row; BENCH_FPS the webcam's rate (30), which its table must offer.
#include "bench/common/CameraWindow.h"
#include "bench/common/EventLoop.h"
#include "bench/common/FrameCounter.h"
#include "bench/common/Measure.h"
#include "tests/support/ProcessUsage.h"
#include "window/U_Camera.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <gst/gst.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::FrameCounter;
using bench::runFor;

// The camera's rate: 30, or BENCH_FPS (a camera faster than the screen).
int fps()
{
    const int given = qEnvironmentVariableIntValue("BENCH_FPS");
    return given > 0 ? given : 30;
}

struct Mode {
    std::string format; // a raw format name, or "jpeg"
    int width = 0;
    int height = 0;
    bool webcam = false; // an emulated webcam through v4l2src, not a test camera
};

// The screen's scale the window is shown at, as Qt reads it.
double screenScale()
{
    bool ok = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

// The video area's size in the screen's pixels.
std::string deviceSizeCaps()
{
    const auto pixels = [](int n) { return std::to_string(static_cast<int>(std::ceil(n * screenScale()))); };
    return "width=" + pixels(306) + ",height=" + pixels(229);
}

// The bare pipeline: the test camera's work (painting, and for MJPEG encoding), then what
// the preview must do with the frames, ending after `frames` of them.
std::string referencePipeline(const Mode &mode, long frames)
{
    const std::string width = std::to_string(mode.width);
    const std::string height = std::to_string(mode.height);
    if (mode.webcam) {
        // The camera's DMA costs nothing: all the work is what the preview does with a frame.
        const std::string caps = mode.format == "jpeg" ? "image/jpeg" : "video/x-raw,format=" + mode.format;
        return "v4l2src device=/dev/video1 num-buffers=" + std::to_string(frames) + " ! " + caps
               + ",width=" + width + ",height=" + height + ",framerate=" + std::to_string(fps()) + "/1"
               + (mode.format == "jpeg" ? " ! jpegdec" : "")
               + " ! videoconvertscale ! video/x-raw,format=BGRx," + deviceSizeCaps() + " ! fakesink";
    }
    const std::string end = " ! identity eos-after=" + std::to_string(frames)
                            + " ! videoconvertscale ! video/x-raw," + deviceSizeCaps() + " ! fakesink";
    if (mode.format == "jpeg")
        return "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=RGB,width=" + width
               + ",height=" + height + ",framerate=30/1 ! jpegenc ! jpegdec" + end;
    return "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=" + mode.format
           + ",width=" + width + ",height=" + height + ",framerate=30/1" + end;
}

bool perSecond()
{
    return qEnvironmentVariableIntValue("BENCH_PER_SECOND") == 1;
}

// One gst-launch-1.0 run, started on construction and killed if it is still running when
// the object goes.
class LaunchRun {
public:
    explicit LaunchRun(const std::string &pipeline)
    {
        // One word an argument: gst-launch-1.0 would escape the spaces inside an argument.
        std::vector<std::string> words = {"gst-launch-1.0", "-q"};
        std::istringstream split(pipeline);
        for (std::string word; split >> word;)
            words.push_back(word);
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        if (pid_ > 0)
            descriptor_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~LaunchRun()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LaunchRun(const LaunchRun &) = delete;
    LaunchRun &operator=(const LaunchRun &) = delete;

    pid_t pid() const { return pid_; }
    // Readable once the run has ended; -1 where the kernel gives no process descriptors.
    int descriptor() const { return descriptor_; }

    // Whether the run has ended, without waiting for it.
    bool ended()
    {
        if (pid_ <= 0 || ended_)
            return true;
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, WNOHANG, &usage) != pid_)
            return false;
        ended_ = true;
        succeeded_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        cpu_ = cpuSeconds(usage);
        return true;
    }
    // The CPU seconds of a run that ended well; nothing for any other.
    std::optional<double> cpu() const
    {
        return ended_ && succeeded_ ? std::optional(cpu_) : std::nullopt;
    }

private:
    pid_t pid_ = 0;
    int descriptor_ = -1;
    bool ended_ = false;
    bool succeeded_ = false;
    double cpu_ = 0;
};

// Keeps the event loop, and with it the window's preview, running until the run ends. The
// end is told by a process descriptor, so the bench adds no wake-ups of its own to the
// figure; polling stands in where the kernel has none.
bool runUntilEnded(LaunchRun &run, int timeoutMs)
{
    QEventLoop loop;
    const auto check = [&] {
        if (run.ended())
            loop.quit();
    };
    const int descriptor = run.descriptor();
    std::optional<QSocketNotifier> notifier;
    QTimer poll;
    if (descriptor >= 0) {
        notifier.emplace(descriptor, QSocketNotifier::Read);
        QObject::connect(&*notifier, &QSocketNotifier::activated, &loop, check);
    } else {
        QObject::connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(20);
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!run.ended())
        loop.exec();
    return run.ended();
}

// Every thread of a process onto the CPUs of `cpus`; threads it makes later take its threads' set.
void pinProcess(pid_t pid, const cpu_set_t &cpus)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = ::opendir(tasks.c_str());
    if (!folder)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        const pid_t thread = std::atoi(entry->d_name);
        if (thread > 0)
            ::sched_setaffinity(thread, sizeof cpus, &cpus);
    }
    ::closedir(folder);
}

// The CPUs this bench may use, cut in two halves. On a virtual machine one CPU can run markedly
// slower than another for seconds at a time, and the scheduler keeps a thread where it ran: a
// pair that shared every CPU could measure ours on the slow ones and the bare pipeline on the
// fast. They take turns on the two halves, a second at a time, so any difference between CPUs
// weighs on both alike. With fewer than four CPUs nothing is pinned.
class CpuHalves {
public:
    CpuHalves()
    {
        CPU_ZERO(&all_);
        CPU_ZERO(&halves_[0]);
        CPU_ZERO(&halves_[1]);
        if (::sched_getaffinity(0, sizeof all_, &all_) != 0 || CPU_COUNT(&all_) < 4)
            return;
        const int count = CPU_COUNT(&all_);
        for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &all_))
                CPU_SET(cpu, &halves_[seen++ < count / 2 ? 0 : 1]);
        }
        usable_ = true;
    }

    // Ours on one half and the bare pipeline on the other; `swapped` gives each the other's.
    void split(pid_t reference, bool swapped) const
    {
        if (!usable_)
            return;
        pinProcess(::getpid(), halves_[swapped ? 1 : 0]);
        pinProcess(reference, halves_[swapped ? 0 : 1]);
    }
    // Ours on every CPU again, between rounds.
    void join() const
    {
        if (usable_)
            pinProcess(::getpid(), all_);
    }

private:
    cpu_set_t all_;
    cpu_set_t halves_[2];
    bool usable_ = false;
};

// Milliseconds of CPU per frame, ours and the bare pipeline's, over the same stretch of time.
struct Round {
    double ours = 0;
    double reference = 0;
    double ratio() const { return ours / reference; }
};

// CPU seconds of a run of the bare pipeline; nothing when it fails or does not end in time.
std::optional<double> launchCpu(const Mode &mode, long frames)
{
    LaunchRun run(referencePipeline(mode, frames));
    if (!runUntilEnded(run, static_cast<int>(frames) * 3000 / fps() + 20000))
        return std::nullopt;
    return run.cpu();
}

std::optional<Round> measureRound(const Mode &mode, int seconds)
{
    TFrm_Camera window;
    window.show();
    QAction *item = bench::benchCameraItem(window);
    if (!item) {
        QStringList names;
        for (const QAction *listed : window.Devices->actions())
            names << listed->text();
        std::fprintf(stderr, "  no camera named %s among: %s\n", qPrintable(bench::benchCamera),
                     qPrintable(names.join(", ")));
        return std::nullopt;
    }
    window.DeviceItemClick(item);
    const FrameCounter counter(window);
    if (!counter.attached()) {
        std::fprintf(stderr, "  the camera's chain has no video sink\n");
        return std::nullopt;
    }
    runFor(1000); // the first frames and the caches in
    // The bare pipeline's start-up, while the preview runs, to take off its figure.
    const std::optional<double> startup = launchCpu(mode, 1);
    const long frames = static_cast<long>(seconds) * fps();
    const double cpu0 = cpuSeconds();
    const long frames0 = counter.frames();
    const long rss0 = residentKiB();
    QElapsedTimer clock;
    clock.start();
    LaunchRun run(referencePipeline(mode, frames));
    const CpuHalves halves;
    bool swapped = false;
    halves.split(run.pid(), swapped);
    QTimer swap;
    QObject::connect(&swap, &QTimer::timeout, [&] {
        if (!run.ended())
            halves.split(run.pid(), swapped = !swapped);
    });
    swap.start(1000);
    const bool ended = runUntilEnded(run, seconds * 3000 + 20000);
    halves.join();
    const double cpu = cpuSeconds() - cpu0;
    const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
    const long delivered = counter.frames() - frames0;
    if (!ended || !startup || !run.cpu() || delivered <= 0) {
        std::fprintf(stderr, "  the round failed: no frames, or gst-launch-1.0 did not run\n");
        return std::nullopt;
    }
    const double referenceCpu = std::max(0.0, *run.cpu() - *startup);
    std::fprintf(stderr, "  ours %.3f s CPU, %ld frames, resident %ld -> %ld kB; reference %.3f s CPU"
                 " (start-up %.3f s), %ld frames\n", cpu, delivered, rss0, residentKiB(),
                 referenceCpu, *startup, frames);
    // The bare pipeline's cost at the camera's rate, which it may not keep on a loaded machine.
    if (perSecond())
        return Round{cpu / elapsed, referenceCpu * fps() / static_cast<double>(frames)};
    return Round{cpu * 1000.0 / static_cast<double>(delivered),
                 referenceCpu * 1000.0 / static_cast<double>(frames)};
}

// The round whose ratio is the median of the rounds'.
Round medianRound(std::vector<Round> rounds)
{
    return bench::medianBy(std::move(rounds), [](const Round &round) { return round.ratio(); });
}

int benchmark(const Mode &mode, int seconds, int rounds)
{
    std::vector<Round> measured;
    for (int i = 0; i < rounds; ++i) {
        const std::optional<Round> round = measureRound(mode, seconds);
        if (!round)
            return 1;
        const char *unit = perSecond() ? "core" : "ms";
        std::fprintf(stderr, "  round %d: ours %.3f %s, reference %.3f %s, ratio %.3f\n", i + 1,
                     round->ours, unit, round->reference, unit, round->ratio());
        measured.push_back(*round);
    }
    const Round median = medianRound(measured);
    const std::string format = mode.format == "jpeg" ? "MJPEG" : mode.format;
    const QByteArray target = qEnvironmentVariableIsSet("BENCH_TARGET") ? qgetenv("BENCH_TARGET")
                              : mode.webcam                           ? QByteArray("1.15")
                                                                      : QByteArray("1.10");
    const std::string scale = screenScale() == 1.0 ? std::string() : ", scale " + QByteArray::number(screenScale()).toStdString();
    const std::string rate = fps() == 30 ? "" : " at " + std::to_string(fps()) + " fps";
    std::printf("ROW\tpreview CPU per %s %dx%d %s%s%s%s\t%.3f\t%.3f\t%s\t%s\n", perSecond() ? "second" : "frame",
                mode.width, mode.height, format.c_str(), rate.c_str(), mode.webcam ? ", emulated webcam" : "",
                scale.c_str(), median.ours, median.reference, perSecond() ? "core" : "ms", target.constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s FORMAT WIDTH HEIGHT SECONDS ROUNDS [webcam]\n", argv[0]);
        return 2;
    }
    const Mode mode{argv[1], std::atoi(argv[2]), std::atoi(argv[3]), argc > 6 && std::string(argv[6]) == "webcam"};
    const int seconds = std::atoi(argv[4]);
    const int rounds = std::max(1, std::atoi(argv[5]));
    if (!mode.webcam) {
        const QByteArray media = mode.format == "jpeg" ? QByteArray("image/jpeg")
                                                       : QByteArray("video/x-raw, format=") + mode.format.c_str();
        bench::useBenchCamera("modes=(GstCaps)[" + media + ", width=" + QByteArray::number(mode.width)
                              + ", height=" + QByteArray::number(mode.height) + ", framerate=30/1]");
    }
    gst_init(nullptr, nullptr);
    QApplication app(argc, argv);
    try {
        return benchmark(mode, seconds, rounds);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
