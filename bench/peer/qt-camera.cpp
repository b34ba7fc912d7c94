// The program a Qt developer would write instead: one window with Qt Multimedia's camera, its
// capture session, a video widget and an image capture, as Qt's own camera example has them,
// here on the backend Qt 6.4 uses on Linux (GStreamer). The peer of the benchmarks in this folder.
//   bench_peer_camera CAMERA-DESCRIPTION [MEASURE-SECONDS]
// Starts the camera of that description in its first format, and reports on stdout:
//   "shown MS" at its first frame, MS after the bench started the process (BENCH_SPAWNED_AT);
//   with MEASURE-SECONDS, after two seconds of warm-up "measuring", then "frames N cpu S": the
//   frames handed to the video widget and the process's CPU seconds over that many seconds;
//   "saved MS" for each picture taken, MS from the request to the file closed.
// A line "capture FILE" on stdin takes a picture to FILE; the end of stdin ends the program.
#include "tests/support/ProcessUsage.h"

#include <QApplication>
#include <QCamera>
#include <QElapsedTimer>
#include <QImageCapture>
#include <QMainWindow>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include <unistd.h>

namespace {

// Milliseconds since the bench started this process (BENCH_SPAWNED_AT, on the monotonic clock).
double sinceSpawned()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6 - qEnvironmentVariable("BENCH_SPAWNED_AT").toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CAMERA-DESCRIPTION [MEASURE-SECONDS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const QString wanted = QString::fromUtf8(argv[1]);
    const int measureSeconds = argc > 2 ? std::atoi(argv[2]) : 0;

    QCameraDevice device;
    for (const QCameraDevice &listed : QMediaDevices::videoInputs()) {
        if (listed.description() == wanted)
            device = listed;
    }
    if (device.isNull()) {
        std::fprintf(stderr, "no camera called %s\n", argv[1]);
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Qt Multimedia camera"));
    auto *view = new QVideoWidget;
    view->setMinimumSize(306, 229);
    window.setCentralWidget(view);

    QCamera camera(device);
    QMediaCaptureSession session;
    session.setCamera(&camera);
    session.setVideoOutput(view);
    QImageCapture capture;
    session.setImageCapture(&capture);

    long frames = 0;
    bool first = true;
    QObject::connect(view->videoSink(), &QVideoSink::videoFrameChanged, [&] {
        ++frames;
        if (std::exchange(first, false)) {
            std::printf("shown %.2f\n", sinceSpawned());
            std::fflush(stdout);
            if (measureSeconds > 0) {
                QTimer::singleShot(2000, [&] {
                    const long frames0 = frames;
                    const double cpu0 = cpuSeconds();
                    std::printf("measuring\n");
                    std::fflush(stdout);
                    QTimer::singleShot(measureSeconds * 1000, [&, frames0, cpu0] {
                        std::printf("frames %ld cpu %.4f\n", frames - frames0, cpuSeconds() - cpu0);
                        std::fflush(stdout);
                    });
                });
            }
        }
    });
    QObject::connect(&camera, &QCamera::errorOccurred, [&] {
        std::fprintf(stderr, "camera error: %s\n", qPrintable(camera.errorString()));
        app.exit(1);
    });

    QElapsedTimer captureClock;
    QObject::connect(&capture, &QImageCapture::imageSaved, [&](int, const QString &) {
        std::printf("saved %.2f\n", double(captureClock.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
    });
    QObject::connect(&capture, &QImageCapture::errorOccurred, [&](int, QImageCapture::Error, const QString &text) {
        std::fprintf(stderr, "capture error: %s\n", qPrintable(text));
        app.exit(1);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[4096];
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            app.quit();
            return;
        }
        line[got] = 0;
        std::string text(line);
        if (text.starts_with("capture ")) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            captureClock.start();
            capture.captureToFile(QString::fromStdString(text.substr(8)));
        }
    });

    window.show();
    camera.start();
    return app.exec();
}
