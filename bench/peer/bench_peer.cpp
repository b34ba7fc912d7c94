// The program against its peer, the Qt Multimedia window a Qt developer would write instead
// (bench_peer_camera), on emulated USB webcams of one model (tests/v4l2, run by with-webcams):
//   bench_peer preview FORMAT WIDTH HEIGHT SECONDS ROUNDS
//       CPU per frame shown, the program's window on the webcam "Bench" and the peer on "Peer" at
//       the same time, over the same seconds, in paired rounds; then the snapshot, click to file,
//       of each, one after the other, on the same live previews.
//   bench_peer startup ROUNDS
//       start-up to the first frame shown, on the one webcam "Bench", each a fresh process, the
//       program and the peer taking turns.
//   bench_peer first-frame
//       the program as its entry starts it; says "shown MS" at its first frame shown, and ends.
// Both figures of a round come from the same stretch of time; the medians are of paired rounds.
// Prints "ROW" lines for scripts/bench.
#include "app/Application.h"
#include "bench/common/CameraWindow.h"
#include "bench/common/EventLoop.h"
#include "bench/common/FrameCounter.h"
#include "bench/common/Measure.h"
#include "tests/support/ProcessUsage.h"
#include "window/U_Camera.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <gst/gst.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace {

using bench::medianBy;
using bench::FrameCounter;
using bench::runFor;

// The peer's camera, and where the peer program is.
const char *const peerCamera = "Peer";

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::string peerProgram()
{
    return QCoreApplication::applicationDirPath().toStdString() + "/bench_peer_camera";
}

// The peer's own settings, which bench/peer/run gives as BENCH_PEER_NAME=value for NAME=value:
// its jifmux where the system has none, kept out of this process.
std::vector<std::string> peerEnvironment()
{
    const std::string_view prefix = "BENCH_PEER_";
    std::vector<std::string> settings;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view setting(*entry);
        if (setting.starts_with(prefix))
            settings.emplace_back(setting.substr(prefix.size()));
    }
    return settings;
}

// A child process whose stdin and stdout are pipes; its lines are read from the event loop.
// Started with BENCH_SPAWNED_AT set to the moment of its start, for its own "shown" figure, and
// with the settings of `environment` ("NAME=value") in place of this process's own.
class Child {
public:
    explicit Child(std::vector<std::string> args, const std::vector<std::string> &environment = {})
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> settings = mergedEnvironment(environment);
        std::vector<char *> envp;
        for (std::string &setting : settings)
            envp.push_back(setting.data());
        std::string spawnedAt = "BENCH_SPAWNED_AT=" + QByteArray::number(monotonicMs(), 'f', 3).toStdString();
        envp.push_back(spawnedAt.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Child()
    {
        if (input_ >= 0)
            ::close(input_); // the peer ends at the end of its input
        if (pid_ > 0) {
            const double deadline = monotonicMs() + 3000;
            while (::waitpid(pid_, nullptr, WNOHANG) != pid_) {
                if (monotonicMs() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                ::usleep(5000);
            }
        }
        if (output_ >= 0)
            ::close(output_);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return pid_ > 0; }

    void send(const std::string &line)
    {
        const std::string text = line + "\n";
        if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::fprintf(stderr, "  the peer took no input\n");
    }

    // The next line that starts with `word`, the event loop running meanwhile; none when the
    // child ends or says nothing of the kind in time.
    std::optional<std::string> waitFor(const std::string &word, int timeoutMs)
    {
        QEventLoop loop;
        QSocketNotifier readable(output_, QSocketNotifier::Read);
        std::optional<std::string> found;
        const auto take = [&] {
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (line.starts_with(word + " ") || line == word) {
                    found = line;
                    loop.quit();
                    return;
                }
            }
        };
        QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got <= 0) {
                loop.quit();
                return;
            }
            pending_.append(buffer, static_cast<std::size_t>(got));
            take();
        });
        take();
        if (!found) {
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return found;
    }

private:
    // This process's environment, each setting of `overrides` replacing the one of its name.
    static std::vector<std::string> mergedEnvironment(const std::vector<std::string> &overrides)
    {
        const auto nameOf = [](std::string_view setting) { return setting.substr(0, setting.find('=')); };
        std::vector<std::string> settings;
        for (char **entry = environ; *entry; ++entry) {
            const std::string_view setting(*entry);
            const auto sameName = [&](const std::string &other) { return nameOf(other) == nameOf(setting); };
            if (!std::ranges::any_of(overrides, sameName))
                settings.emplace_back(setting);
        }
        settings.insert(settings.end(), overrides.begin(), overrides.end());
        return settings;
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// The peer on these arguments, with its own settings.
Child startPeer(std::vector<std::string> args)
{
    args.insert(args.begin(), peerProgram());
    return Child(std::move(args), peerEnvironment());
}

// The numbers after a line's word: "frames 120 cpu 0.53" gives {120, 0.53}.
std::vector<double> numbersOf(const std::string &line)
{
    std::vector<double> numbers;
    const QStringList words = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            numbers.push_back(value);
    }
    return numbers;
}

struct Pair {
    double ours = 0;
    double peer = 0;
    double ratio() const { return ours / peer; }
};

Pair medianPair(std::vector<Pair> pairs)
{
    return medianBy(std::move(pairs), [](const Pair &pair) { return pair.ratio(); });
}

void printRow(const char *figure, const Pair &pair, const char *unit, const char *target)
{
    std::printf("ROW\t%s\t%.3f\t%.3f\t%s\t%s\n", figure, pair.ours, pair.peer, unit, target);
    std::fflush(stdout);
}

// The window on the webcam "Bench", chosen through its menu, as bench_preview has it.
bool chooseBenchCamera(TFrm_Camera &window)
{
    QAction *item = bench::benchCameraItem(window);
    if (!item) {
        std::fprintf(stderr, "  no camera named %s\n", qPrintable(bench::benchCamera));
        return false;
    }
    window.DeviceItemClick(item);
    return true;
}

// One round: the window and the peer previewing at once; the CPU per frame of each over the
// peer's measured seconds.
std::optional<Pair> previewRound(int seconds)
{
    TFrm_Camera window;
    window.show();
    if (!chooseBenchCamera(window))
        return std::nullopt;
    const FrameCounter counter(window);
    Child peer = startPeer({peerCamera, std::to_string(seconds)});
    if (!peer.started() || !peer.waitFor("shown", 20000) || !peer.waitFor("measuring", 10000)) {
        std::fprintf(stderr, "  the peer showed no frame\n");
        return std::nullopt;
    }
    const double cpu0 = cpuSeconds();
    const long frames0 = counter.frames();
    const std::optional<std::string> result = peer.waitFor("frames", seconds * 3000 + 10000);
    const double cpu = cpuSeconds() - cpu0;
    const long frames = counter.frames() - frames0;
    const std::vector<double> figures = result ? numbersOf(*result) : std::vector<double>{};
    if (figures.size() < 2 || figures[0] <= 0 || frames <= 0) {
        std::fprintf(stderr, "  the round failed: no frames counted\n");
        return std::nullopt;
    }
    std::fprintf(stderr, "  ours %.3f s CPU, %ld frames; peer %.3f s CPU, %.0f frames\n", cpu, frames,
                 figures[1], figures[0]);
    return Pair{cpu * 1000.0 / double(frames), figures[1] * 1000.0 / figures[0]};
}

// Snapshots of each, click to file closed, taking turns on the same live previews.
std::optional<Pair> snapshots(int repetitions)
{
    const QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    TFrm_Camera window;
    window.show();
    std::optional<Pair> median;
    if (chooseBenchCamera(window)) {
        Child peer = startPeer({peerCamera});
        if (peer.started() && peer.waitFor("shown", 20000)) {
            runFor(1000);
            std::vector<Pair> pairs;
            for (int i = 0; i < repetitions; ++i) {
                QElapsedTimer clock;
                clock.start();
                window.SnapShotClick();
                const double ours = double(clock.nsecsElapsed()) / 1e6;
                peer.send("capture " + folder.filePath("peer.jpg").toStdString());
                const std::optional<std::string> saved = peer.waitFor("saved", 10000);
                if (!saved || numbersOf(*saved).empty())
                    break;
                pairs.push_back({ours, numbersOf(*saved)[0]});
                runFor(100);
            }
            if (static_cast<int>(pairs.size()) == repetitions)
                median = medianPair(pairs);
        }
    }
    QDir::setCurrent(previous);
    if (!median)
        std::fprintf(stderr, "  the snapshots failed\n");
    return median;
}

// Qt 6.4's GStreamer image capture muxes its JPEG with jifmux, from the bad plugins; without it
// the peer has no image capture. Where the system has none, bench/peer/run gives the peer alone a
// plugin folder holding it.
bool peerCanCapture()
{
    if (!qEnvironmentVariableIsEmpty("BENCH_PEER_GST_PLUGIN_PATH"))
        return true;
    GstElementFactory *muxer = gst_element_factory_find("jifmux");
    if (muxer)
        gst_object_unref(muxer);
    return muxer != nullptr;
}

int preview(const std::string &format, int width, int height, int seconds, int rounds)
{
    const std::string mode = std::to_string(width) + "x" + std::to_string(height) + " "
                             + (format == "jpeg" ? "MJPEG" : format);
    std::vector<Pair> pairs;
    for (int i = 0; i < rounds; ++i) {
        const std::optional<Pair> pair = previewRound(seconds);
        if (!pair)
            return 1;
        std::fprintf(stderr, "  round %d: ours %.3f ms, peer %.3f ms, ratio %.3f\n", i + 1, pair->ours,
                     pair->peer, pair->ratio());
        pairs.push_back(*pair);
    }
    printRow(("preview CPU per frame " + mode + ", against Qt Multimedia").c_str(), medianPair(pairs), "ms", "0.7");
    if (!peerCanCapture()) {
        std::fprintf(stderr, "  snapshot left out: Qt Multimedia's image capture needs jifmux"
                             " (gstreamer1.0-plugins-bad), neither installed nor fetched\n");
        return 0;
    }
    const std::optional<Pair> snapshot = snapshots(11);
    if (!snapshot)
        return 1;
    // No target for MJPEG: the program decodes the whole frame and passes it through the bitmap
    // file before the JPEG, where the peer encodes the frame its pipeline decoded already.
    printRow(("snapshot click to file " + mode + ", against Qt Multimedia").c_str(), *snapshot, "ms",
             format == "jpeg" ? "" : "1.0");
    return 0;
}

// The program's own "shown" figure comes from a child running its entry (first-frame).
int startup(int rounds)
{
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const auto shownAfter = [](Child &child) -> std::optional<double> {
        const std::optional<std::string> shown = child.started() ? child.waitFor("shown", 30000) : std::nullopt;
        const std::vector<double> figures = shown ? numbersOf(*shown) : std::vector<double>{};
        return figures.empty() ? std::nullopt : std::optional(figures[0]);
    };
    std::vector<Pair> pairs;
    for (int i = 0; i <= rounds; ++i) {
        std::optional<double> ours;
        std::optional<double> peer;
        {
            Child child({self, "first-frame"});
            ours = shownAfter(child);
        }
        {
            Child child = startPeer({"Bench"});
            peer = shownAfter(child);
        }
        if (!ours || !peer) {
            std::fprintf(stderr, "  a start showed no frame\n");
            return 1;
        }
        std::fprintf(stderr, "  start %d: ours %.1f ms, peer %.1f ms%s\n", i, *ours, *peer,
                     i == 0 ? " (caches filled, not counted)" : "");
        if (i > 0)
            pairs.push_back({*ours, *peer});
    }
    // No target: both take a camera's start, whose time the webcam and the load decide more than
    // either program.
    printRow("start-up to first frame shown, against Qt Multimedia", medianPair(pairs), "ms", "");
    return 0;
}

// Milliseconds since the bench started this process.
double sinceSpawned()
{
    return monotonicMs() - qEnvironmentVariable("BENCH_SPAWNED_AT").toDouble();
}

// Tells of the video area's first paint once a frame has reached its chain, after that paint.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(TFrm_Camera &window) : window_(window), counter_(window)
    {
        window.VideoWindow->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || done_ || !counter_.attach(window_) || counter_.frames() == 0)
            return false;
        done_ = true;
        static_cast<QObject *>(watched)->event(event); // the frame painted first, then told
        std::printf("shown %.2f\n", sinceSpawned());
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return true;
    }

private:
    TFrm_Camera &window_;
    FrameCounter counter_;
    bool done_ = false;
};

// As app/main.cpp: the application object, the window, shown, its event loop.
int firstFrame(char *programName)
{
    Application application(programName);
    TFrm_Camera Frm_Camera;
    const FirstFrameWatch watch(Frm_Camera);
    Frm_Camera.show();
    application.exec();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "first-frame")
        return firstFrame(argv[0]);
    if (!(what == "preview" && argc == 7) && !(what == "startup" && argc == 3)) {
        std::fprintf(stderr, "usage: %s preview FORMAT WIDTH HEIGHT SECONDS ROUNDS | startup ROUNDS\n", argv[0]);
        return 2;
    }
    gst_init(nullptr, nullptr);
    QApplication app(argc, argv);
    try {
        if (what == "startup")
            return startup(std::max(1, std::atoi(argv[2])));
        return preview(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                       std::max(1, std::atoi(argv[6])));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
