// Shared by the snapshot tests: waiting for frames, decoding the JPEG, reference frames, cjpeg.
#pragma once

#include "capture/GstHandle.h"
#include "support/Cameras.h"
#include "support/Colours.h"
#include "support/FrameWait.h"
#include "support/LiveCamera.h"
#include "support/ModalCatcher.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gst/app/gstappsink.h>

#include <vector>

namespace snapshottest {

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clicks "Capturar Imagem"; the error it showed, if any.
inline QString snapshot(TFrm_Camera &window)
{
    ModalCatcher catcher;
    window.SnapShot->click();
    return catcher.message().seen ? catcher.message().text : QString();
}

// Sets the test cameras before the window that lists them is made.
struct CamerasSet {
    explicit CamerasSet(const QByteArray &description) { setCameras(description); }
};

// A fresh working directory and a shown window listing these cameras; with one, it is live.
struct CameraWindow : CamerasSet {
    explicit CameraWindow(const QByteArray &cameras) : CamerasSet(cameras) { window.show(); }
    ScratchWorkingDirectory cwd;
    TFrm_Camera window;
};

// The first snapshot once the camera's first frame (of this size, if given) is in; the error
// it showed, if any.
inline QString snapshotWhenLive(CameraWindow &live, std::optional<capture::FrameSize> expected = {})
{
    return waitForFrame(live.window, expected) ? snapshot(live.window) : QString("no frame came");
}

// A program's standard output, or an empty array when it fails.
inline QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The JPEG file decoded by djpeg; a null image when it is no JPEG.
inline QImage decodeJpeg(const QString &path)
{
    QImage image;
    image.loadFromData(run("djpeg", {"-pnm", path}), "PPM");
    return image.convertToFormat(QImage::Format_RGB888);
}

// The reference encoder on a bitmap file.
inline QByteArray cjpeg(const QString &bmpPath)
{
    return run("cjpeg", {"-quality", "90", "-baseline", "-dct", "float", bmpPath});
}

// One frame of the pattern as a camera of that raw format paints it, in RGB. A few of the
// pattern's colours are painted differently in YUV and in RGB, so the format matters.
inline QImage referenceFrame(const QByteArray &pattern, quint32 argb, int width, int height,
                             const QByteArray &paintedIn = "RGB")
{
    const QByteArray size = ",width=" + QByteArray::number(width) + ",height=" + QByteArray::number(height);
    const QByteArray description = "videotestsrc num-buffers=1 pattern=" + pattern + " foreground-color="
                                   + QByteArray::number(argb) + " ! video/x-raw,format=" + paintedIn + size
                                   + " ! videoconvert ! video/x-raw,format=RGB" + size + " ! appsink name=out";
    const capture::GstElementHandle pipeline(gst_parse_launch(description.constData(), nullptr));
    if (!pipeline)
        return {};
    const capture::GstElementHandle sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const capture::GstSampleHandle sample(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
    QImage image;
    GstVideoInfo info;
    GstVideoFrame frame;
    if (sample && gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get()))
        && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ)) {
        image = QImage(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), width, height,
                       GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB888)
                    .copy();
        gst_video_frame_unmap(&frame);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return image;
}

// Whether the square of the given radius around (x, y) is one colour, give or take 2.
inline bool flatAround(const QImage &image, int x, int y, int radius)
{
    const QColor centre = image.pixelColor(x, y);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height()
                || !near(image.pixelColor(px, py), centre, 2))
                return false;
        }
    return true;
}

// Compares `shown` with `reference` on a grid of points, each taken at the same fraction of
// both sizes, where the reference is flat enough for a scaled or compressed copy to agree.
// Returns how many points were compared, or -1 (with a warning) at the first that differs.
inline int compareOnGrid(const QImage &shown, const QImage &reference, int tolerance)
{
    int compared = 0;
    for (int gy = 0; gy < 12; ++gy)
        for (int gx = 0; gx < 16; ++gx) {
            const double fx = (gx + 0.5) / 16, fy = (gy + 0.5) / 12;
            const int rx = int(fx * reference.width()), ry = int(fy * reference.height());
            if (!flatAround(reference, rx, ry, std::max(2, std::min(reference.width(), reference.height()) / 48)))
                continue;
            const QColor want = reference.pixelColor(rx, ry);
            const QColor got = shown.pixelColor(int(fx * shown.width()), int(fy * shown.height()));
            if (!near(got, want, tolerance)) {
                qWarning("at (%.3f, %.3f): shown %s, frame %s", fx, fy, qPrintable(got.name()),
                         qPrintable(want.name()));
                return -1;
            }
            ++compared;
        }
    return compared;
}

} // namespace snapshottest
