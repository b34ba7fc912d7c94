// The live preview: the widget shows the camera's picture, goes black, and reports failures once.
#include "PreviewRig.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cmath>
#include <vector>

using capturetest::PreviewRig;

// One frame of a GStreamer source, as the camera's chain would hand it over.
static capture::GstSampleHandle sampleOf(const QByteArray &source)
{
    GstElement *pipeline = gst_parse_launch((source + " ! appsink name=sink").constData(), nullptr);
    if (!pipeline)
        return {};
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return capture::GstSampleHandle(sample);
}

// The frame's exact box-filtered reduction to width x height, RGB, from its full-size RGB.
static std::vector<double> boxReduction(const GstSample *rgb, int width, int height)
{
    GstVideoInfo info;
    gst_video_info_from_caps(&info, gst_sample_get_caps(const_cast<GstSample *>(rgb)));
    GstVideoFrame frame;
    gst_video_frame_map(&frame, &info, gst_sample_get_buffer(const_cast<GstSample *>(rgb)), GST_MAP_READ);
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const double sx = double(w) / width, sy = double(h) / height;
    // Along the rows, then down the columns; each source pixel weighs what its box covers.
    std::vector<double> rows(std::size_t(width) * h * 3), reduced(std::size_t(width) * height * 3);
    for (int y = 0; y < h; ++y) {
        const auto *line = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))
                           + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int o = 0; o < width; ++o) {
            const double a = o * sx, b = (o + 1) * sx;
            for (int x = int(a); x < std::min<double>(w, std::ceil(b)); ++x) {
                const double weight = (std::min(b, x + 1.0) - std::max(a, double(x))) / sx;
                for (int c = 0; c < 3; ++c)
                    rows[(std::size_t(y) * width + o) * 3 + c] += weight * line[x * 3 + c];
            }
        }
    }
    gst_video_frame_unmap(&frame);
    for (int o = 0; o < height; ++o) {
        const double a = o * sy, b = (o + 1) * sy;
        for (int y = int(a); y < std::min<double>(h, std::ceil(b)); ++y) {
            const double weight = (std::min(b, y + 1.0) - std::max(a, double(y))) / sy;
            for (int i = 0; i < width * 3; ++i)
                reduced[std::size_t(o) * width * 3 + i] += weight * rows[std::size_t(y) * width * 3 + i];
        }
    }
    return reduced;
}

static double psnr(const QImage &image, const std::vector<double> &reference)
{
    double squares = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double *r = &reference[(std::size_t(y) * image.width() + x) * 3];
            squares += std::pow(qRed(p) - r[0], 2) + std::pow(qGreen(p) - r[1], 2) + std::pow(qBlue(p) - r[2], 2);
        }
    }
    return 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * image.width() * image.height())));
}

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void blackBeforeAnyCamera();
    void showsTheCamerasColour_data();
    void showsTheCamerasColour();
    void showsThePictureWhereItIs_data();
    void showsThePictureWhereItIs();
    void previewIsAtDevicePixels_data();
    void previewIsAtDevicePixels();
    void fourKMjpegAtDevicePixels();
    void fineDetailIsNotAliased_data();
    void fineDetailIsNotAliased();
    void cameraThatFailsToStartRaisesThePlatformText();
    void busyCameraIsTriedAgainWherePipeWireMayHoldIt_data();
    void busyCameraIsTriedAgainWherePipeWireMayHoldIt();
    void cameraPipeWireHoldsTooLongIsReportedOnce();
    void unpluggedCameraIsReportedOnce();
    void cameraSendingNothingIsReportedOnce_data();
    void cameraSendingNothingIsReportedOnce();
    void closingTurnsTheWidgetBlack();
};

void PreviewTest::blackBeforeAnyCamera()
{
    PreviewRig rig;
    QCOMPARE(rig.widgetCentre(), QColor(Qt::black));
}

void PreviewTest::showsTheCamerasColour_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QColor>("colour");
    for (const char *format : {"YUY2", "NV12", "I420", "RGB", "BGR", "jpeg"}) {
        for (const QColor &colour : {QColor(255, 0, 0), QColor(0, 0, 255)}) {
            const QByteArray row = QByteArray(format) + " " + colour.name().toLatin1();
            QTest::newRow(row.constData()) << QByteArray(format) << colour;
        }
    }
}

void PreviewTest::showsTheCamerasColour()
{
    QFETCH(QByteArray, format);
    QFETCH(QColor, colour);
    const int tolerance = 8;
    PreviewRig rig(capturetest::solidCamera(colour, ", " + oneMode(format, 1280, 720)));
    rig.choose(0);
    QTRY_VERIFY2(near(rig.widgetCentre(), colour, tolerance), qPrintable(rig.widgetCentre().name()));
    // The whole widget, corners included: the picture is stretched, never letterboxed.
    const QImage image = rig.VideoWindow->grab().toImage();
    QVERIFY(near(image.pixelColor(0, 0), colour, tolerance));
    QVERIFY(near(image.pixelColor(image.width() - 1, image.height() - 1), colour, tolerance));
    rig.close();
}

// The colour bars at their places: colour planes read at the wrong place or size shift or
// smear them, whether the camera's colour planes cover the widget (1280x720) or are smaller.
void PreviewTest::showsThePictureWhereItIs_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    for (const char *format : {"YUY2", "UYVY", "YVYU", "VYUY", "NV12", "I420", "RGB"}) {
        for (const QSize size : {QSize(1280, 720), QSize(320, 240)}) {
            const QByteArray row = QByteArray(format) + " " + QByteArray::number(size.width()) + "x"
                                   + QByteArray::number(size.height());
            QTest::newRow(row.constData()) << QByteArray(format) << size;
        }
    }
}

void PreviewTest::showsThePictureWhereItIs()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    // The top two thirds of the test picture: seven bars.
    const QList<QColor> bars = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    PreviewRig rig("camera, name=Barras, pattern=smpte, " + oneMode(format, size.width(), size.height()));
    rig.choose(0);
    const auto barAt = [&](const QImage &image, int bar) {
        return image.pixelColor((2 * bar + 1) * image.width() / 14, image.height() / 3);
    };
    QTRY_VERIFY(near(barAt(rig.VideoWindow->grab().toImage(), 6), bars[6], 12));
    const QImage image = rig.VideoWindow->grab().toImage();
    for (int bar = 0; bar < bars.size(); ++bar)
        QVERIFY2(near(barAt(image, bar), bars[bar], 12),
                 qPrintable(QString("bar %1: %2").arg(bar).arg(barAt(image, bar).name())));
    rig.close();
}

void PreviewTest::previewIsAtDevicePixels_data()
{
    QTest::addColumn<QByteArray>("format");
    for (const char *format : {"YUY2", "NV12", "jpeg"})
        QTest::newRow(format) << QByteArray(format);
}

// The live picture is made at the screen's own pixels: at a scale of 2, a camera of noise shows
// noise in every screen pixel, not in squares of four.
void PreviewTest::previewIsAtDevicePixels()
{
    QFETCH(QByteArray, format);
    PreviewRig rig(camera("Neve", "pattern=snow, " + oneMode(format, 1280, 720)));
    rig.choose(0);
    const qreal ratio = rig.VideoWindow->devicePixelRatio();
    QTRY_VERIFY(rig.widgetCentre() != QColor(Qt::black));
    const QPixmap shown = rig.VideoWindow->grab();
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(shown.size(), QSize(306, 229) * ratio);
    const double doubled = shareOfDoubledPixels(shown.toImage());
    QVERIFY2(doubled < 0.1, qPrintable(QString("%1 of the 2 x 2 squares are one colour").arg(doubled)));
    rig.close();
}

// A 4K MJPEG frame stays at 1/8 (480x270, from its DC coefficients) while that covers the
// widget's own pixels; at a scale of 2 it is enlarged smoothly to the screen's, never doubled.
void PreviewTest::fourKMjpegAtDevicePixels()
{
    const capture::GstSampleHandle frame = sampleOf(
        "videotestsrc pattern=snow num-buffers=1 ! video/x-raw, width=3840, height=2160, framerate=30/1 ! jpegenc");
    QVERIFY(frame);
    capture::TVideoWindow window;
    window.resize(306, 229);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showFrame(capture::GstSampleHandle::refOf(frame.get()));
    const QPixmap shown = window.grab();
    QCOMPARE(shown.size(), QSize(306, 229) * window.devicePixelRatio());
    QVERIFY(shown.toImage().pixelColor(153, 114) != QColor(Qt::black));
    const double doubled = shareOfDoubledPixels(shown.toImage());
    QVERIFY2(doubled < 0.1, qPrintable(QString("%1 of the 2 x 2 squares are one colour").arg(doubled)));
}

void PreviewTest::fineDetailIsNotAliased_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("leastPsnr");
    // Before the box filter, two taps gave 13 to 14 dB on every row.
    QTest::newRow("YUY2 1280x720") << QByteArray("YUY2") << QSize(1280, 720) << 1.0 << 25.0;
    QTest::newRow("YUY2 1920x1080") << QByteArray("YUY2") << QSize(1920, 1080) << 1.0 << 25.0;
    QTest::newRow("NV12 1280x720") << QByteArray("NV12") << QSize(1280, 720) << 1.0 << 25.0;
    QTest::newRow("I420 1920x1080") << QByteArray("I420") << QSize(1920, 1080) << 1.0 << 25.0;
    QTest::newRow("RGB 1280x720") << QByteArray("RGB") << QSize(1280, 720) << 1.0 << 25.0;
    // Less than three times the picture's size: two taps alone gave 15.9 and 16.9 dB.
    QTest::newRow("YUY2 640x480") << QByteArray("YUY2") << QSize(640, 480) << 1.0 << 22.0;
    QTest::newRow("NV12 640x480") << QByteArray("NV12") << QSize(640, 480) << 1.0 << 22.0;
    QTest::newRow("YUY2 1280x720 at a scale of 2") << QByteArray("YUY2") << QSize(1280, 720) << 2.0 << 22.0;
    // 1.5 to 2 times the picture's size: two taps alone gave 23.2 dB.
    QTest::newRow("YUY2 480x360") << QByteArray("YUY2") << QSize(480, 360) << 1.0 << 28.0;
    QTest::newRow("YUY2 1920x1080 at a scale of 2") << QByteArray("YUY2") << QSize(1920, 1080) << 2.0 << 22.0;
    // MJPEG decoded larger than the picture (1280x720 at 1/2: 640x360), then painted on it:
    // nearest neighbour gave 12 dB.
    QTest::newRow("MJPEG 1280x720") << QByteArray("jpeg") << QSize(1280, 720) << 1.0 << 22.0;
    // At a scale of 2 (612x458) 1/2 has too few rows: decoded whole into the frame's own planes
    // and reduced in them, sampled 4:2:0, 4:2:2 (webcams) or RGB (the test cameras).
    QTest::newRow("MJPEG 1280x720 at a scale of 2") << QByteArray("jpeg") << QSize(1280, 720) << 2.0 << 22.0;
    QTest::newRow("MJPEG 4:2:2 1280x720 at a scale of 2") << QByteArray("jpeg Y42B") << QSize(1280, 720) << 2.0 << 22.0;
    QTest::newRow("MJPEG RGB 1280x720 at a scale of 2") << QByteArray("jpeg RGB") << QSize(1280, 720) << 2.0 << 22.0;
    // At 1/4 (480x270): sampled 4:2:2, as webcams send it, by the program's own decoder from each
    // block's lowest coefficients (32.3 dB); 4:2:0 by libjpeg's 2x2 transform (31.4 dB).
    QTest::newRow("MJPEG 4:2:2 1920x1080") << QByteArray("jpeg Y42B") << QSize(1920, 1080) << 1.0 << 28.0;
    QTest::newRow("MJPEG 1920x1080") << QByteArray("jpeg") << QSize(1920, 1080) << 1.0 << 28.0;
}

// A zone plate, rings ever finer out to the frame's own pixels, shown as a box filter would
// reduce it: what lies beyond the picture's pixels is averaged away, not folded back into
// coarse false rings (moiré). Each row at its screen scale (capture_preview_scale2 runs those
// at 2).
void PreviewTest::fineDetailIsNotAliased()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(double, scale);
    QFETCH(double, leastPsnr);
    capture::TVideoWindow window;
    if (window.devicePixelRatio() != scale)
        QSKIP("another screen scale");
    const QByteArray zonePlate = "videotestsrc pattern=zone-plate kx2=200 ky2=200 num-buffers=1 ! video/x-raw, width="
                                 + QByteArray::number(size.width()) + ", height=" + QByteArray::number(size.height())
                                 + ", framerate=30/1, format=";
    const bool jpeg = format.startsWith("jpeg");
    // The MJPEG frame is the zone plate encoded (from I420, or the format named after "jpeg"), and
    // the reference its own decoded picture.
    const QByteArray source = jpeg ? zonePlate + (format == "jpeg" ? QByteArray("I420") : format.mid(5))
                                         + " ! jpegenc quality=95"
                                   : zonePlate + format;
    const capture::GstSampleHandle frame = sampleOf(source);
    const capture::GstSampleHandle rgb =
        sampleOf(source + (jpeg ? " ! jpegdec" : "") + " ! videoconvert ! video/x-raw, format=RGB");
    QVERIFY(frame && rgb);
    window.resize(306, 229);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showFrame(capture::GstSampleHandle::refOf(frame.get()));
    const QImage shown = window.grab().toImage();
    QCOMPARE(shown.size(), QSize(306, 229) * scale);
    const double measured = psnr(shown, boxReduction(rgb.get(), shown.width(), shown.height()));
    qInfo("PSNR against a box-filtered reduction: %.2f dB", measured);
    QVERIFY2(measured >= leastPsnr, qPrintable(QString::number(measured)));
}

void PreviewTest::cameraThatFailsToStartRaisesThePlatformText()
{
    PreviewRig rig("camera, name=Busy, fail-start=true; camera, name=Fine, pattern=solid-color, color=0xff0000ff");
    const QString text = rig.errorOfChoice(0);
    QTest::qWait(300);
    QCOMPARE(rig.failures.size(), 1); // once, though the pipeline says it twice
    QVERIFY2(QRegularExpression("^.+ \\(\\$[0-9a-f]+\\)\\.$").match(text).hasMatch(), qPrintable(text));
    QVERIFY2(text.endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_BUSY, 0, 16)), qPrintable(text));
    // The window stays usable: the next choice starts over.
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    rig.close();
}

namespace {

// A webcam listed by V4L2 whose first starts are refused as busy, with PipeWire's entry for the
// same node or without one.
QByteArray busyWebcam(const QByteArray &busy, bool withPipeWireEntry)
{
    QByteArray cameras = "camera, name=Cam, api=v4l2, path=/dev/video0, pattern=solid-color, color=0xff0000ff, " + busy;
    if (withPipeWireEntry)
        cameras += "; camera, name=\"Cam (PipeWire)\", api=pipewire, path=/dev/video0";
    return cameras;
}

} // namespace

void PreviewTest::busyCameraIsTriedAgainWherePipeWireMayHoldIt_data()
{
    QTest::addColumn<bool>("withPipeWireEntry");
    QTest::addColumn<bool>("previewed");
    // PipeWire keeps the device a moment after its own clients have gone: worth waiting for.
    QTest::newRow("PipeWire's too") << true << true;
    // Another program's hold does not end in a moment: said at once, as before.
    QTest::newRow("V4L2's alone") << false << false;
}

void PreviewTest::busyCameraIsTriedAgainWherePipeWireMayHoldIt()
{
    QFETCH(bool, withPipeWireEntry);
    QFETCH(bool, previewed);
    PreviewRig rig(busyWebcam("busy-starts=3", withPipeWireEntry));
    QCOMPARE(rig.devices->count(), 1);
    rig.choose(0);
    if (previewed) {
        QTRY_VERIFY_WITH_TIMEOUT(near(rig.widgetCentre(), Qt::blue, 8), 5000);
        QVERIFY(rig.failures.isEmpty());
    } else {
        QTRY_COMPARE(rig.failures.size(), 1);
        QVERIFY2(rig.failures.constFirst().endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_BUSY, 0, 16)),
                 qPrintable(rig.failures.constFirst()));
    }
    rig.close();
}

// Busy for longer than PipeWire would hold it: reported once, as busy, not before the patience.
void PreviewTest::cameraPipeWireHoldsTooLongIsReportedOnce()
{
    PreviewRig rig(busyWebcam("fail-start=true", true));
    QElapsedTimer clock;
    clock.start();
    rig.choose(0);
    const auto patience = capture::TFilter::pipeWireHoldPatience.count();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.failures.isEmpty(), patience + 5000);
    QVERIFY2(clock.elapsed() >= patience, qPrintable(QString("reported after %1 ms").arg(clock.elapsed())));
    QVERIFY2(rig.failures.constFirst().endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_BUSY, 0, 16)),
             qPrintable(rig.failures.constFirst()));
    QTest::qWait(500);
    QCOMPARE(rig.failures.size(), 1);
    rig.close();
}

void PreviewTest::unpluggedCameraIsReportedOnce()
{
    PreviewRig rig("camera, name=Loose, unplug=5, pattern=solid-color, color=0xffff0000; camera, name=Fine, pattern=solid-color, color=0xff0000ff");
    rig.choose(0);
    // Past the fifth frame the camera fails, and says so once.
    QTRY_COMPARE(rig.failures.size(), 1);
    QVERIFY2(rig.failures.constFirst().endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_READ, 0, 16)),
             qPrintable(rig.failures.constFirst()));
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    QCOMPARE(rig.failures.size(), 1);
    rig.close();
}

void PreviewTest::cameraSendingNothingIsReportedOnce_data()
{
    QTest::addColumn<int>("firstFrameMs");
    QTest::addColumn<bool>("reported");
    QTest::newRow("first frame after 3 s") << 3000 << false;
    QTest::newRow("no frame for 30 s") << 30000 << true;
}

// A chosen camera that sends nothing for 10 s is reported once, as one that cannot be read;
// a slow first frame is no failure.
void PreviewTest::cameraSendingNothingIsReportedOnce()
{
    QFETCH(int, firstFrameMs);
    QFETCH(bool, reported);
    PreviewRig rig("camera, name=Slow, pattern=solid-color, color=0xffff0000, delay=" + QByteArray::number(firstFrameMs));
    QElapsedTimer clock;
    clock.start();
    rig.choose(0);
    if (reported) {
        QTRY_COMPARE_WITH_TIMEOUT(rig.failures.size(), 1, 15000);
        QVERIFY2(clock.elapsed() >= 10000, qPrintable(QString::number(clock.elapsed())));
        const capture::GCharPtr unreadable(gst_error_get_message(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ));
        QCOMPARE(rig.failures.constFirst(), QString("%1 ($%2).").arg(unreadable.get()).arg(GST_RESOURCE_ERROR_READ, 0, 16));
        QTest::qWait(2500); // the watch looks each second
        QCOMPARE(rig.failures.size(), 1);
        QCOMPARE(rig.widgetCentre(), QColor(Qt::black));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(near(rig.widgetCentre(), Qt::red, 8), 8000);
        // Past the 10 s a camera is given for its first frame, counted from the choice.
        QTest::qWait(qMax<qint64>(0, 11500 - clock.elapsed()));
        QVERIFY2(rig.failures.isEmpty(), qPrintable(rig.failures.join('\n')));
    }
    rig.close();
}

void PreviewTest::closingTurnsTheWidgetBlack()
{
    PreviewRig rig("camera, name=Red, pattern=solid-color, color=0xffff0000");
    rig.choose(0);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::red, 8));
    rig.close();
    QCOMPARE(rig.widgetCentre(), QColor(Qt::black));
    QTest::qWait(100); // a frame still queued for the widget must not bring the picture back
    QCOMPARE(rig.widgetCentre(), QColor(Qt::black));
}

CAPTURAR_TEST_MAIN(PreviewTest)
#include "test_preview.moc"
