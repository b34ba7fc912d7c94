// Cameras that fail: one that will not start (busy elsewhere), one unplugged during the preview.
#include "faults/JpegCheck.h"
#include "support/Cameras.h"
#include "support/LiveCamera.h"
#include "support/ModalCatcher.h"
#include "support/ProcessUsage.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/ErrorDisplay.h"
#include "window/U_Camera.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <functional>

using namespace faulttest;

using WayOut = std::function<void(TFrm_Camera &)>;
Q_DECLARE_METATYPE(WayOut)

namespace {

const capture::FrameSize unpluggedSize{320, 240};
const capture::FrameSize otherSize{160, 120};

// Camera 0 is unplugged after `frames` frames; camera 1 works.
QByteArray unpluggingCameras(int frames)
{
    return "camera, name=Desligada, modes=(GstCaps)[video/x-raw, width=320, height=240], unplug="
           + QByteArray::number(frames) + "; camera, name=Outra, modes=(GstCaps)[video/x-raw, width=160, height=120]";
}

// What the unplugged test camera reports: GStreamer's text for a failed read, and its code.
QString unplugError()
{
    return QString("Could not read from resource. ($%1).").arg(GST_RESOURCE_ERROR_READ, 0, 16);
}

void choose(TFrm_Camera &window, int camera)
{
    window.Devices->actions().at(camera)->trigger();
}

// Waits until the camera's stream has ended and no frame follows.
bool waitForUnplug(const CameraStream &stream)
{
    if (!QTest::qWaitFor([&] { return stream.ended(); }, 15000))
        return false;
    const int frames = stream.frames();
    QTest::qWait(300);
    return stream.frames() == frames;
}

// Shows the window and waits until it is active, as a user's window is.
bool shown(TFrm_Camera &window)
{
    window.show();
    return QTest::qWaitForWindowActive(&window);
}

// Chooses camera 0 and waits until it has been unplugged.
bool unplugCamera(TFrm_Camera &window)
{
    choose(window, 0);
    const CameraStream stream(window);
    return stream.attached() && waitForUnplug(stream);
}

// Share of one core that the whole process used over `ms` of an idle event loop.
double coreShareWhileIdle(int ms)
{
    QElapsedTimer wall;
    const double before = cpuSeconds();
    wall.start();
    QTest::qWait(ms);
    return (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}

// Takes a snapshot; the picture and the JPEG must be whole and of `size`, with no error shown.
void snapshotGivesFrameOfSize(TFrm_Camera &window, capture::FrameSize size)
{
    ScratchWorkingDirectory cwd;
    ModalCatcher catcher;
    window.SnapShot->click();
    QVERIFY2(!catcher.message().seen, qPrintable(catcher.message().text));
    QCOMPARE(window.Image->Bitmap().width(), size.width);
    QCOMPARE(window.Image->Bitmap().height(), size.height);
    const QString problem = jpegProblem(cwd.file("ImagemCapturada.jpg"), QSize(size.width, size.height));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

} // namespace

class TestCameraFaults : public QObject {
    Q_OBJECT
private slots:
    void busyCamera_data();
    void busyCamera();
    void unplugged_data();
    void unplugged();
    void choosingAfterUnplug_data();
    void choosingAfterUnplug();
    void waysOutAfterUnplug_data();
    void waysOutAfterUnplug();
    void closeRefusedByTheCamera();
    void cameraThatDoesNotAnswer();
    void cameraReportingItsCapsLate();
    void webcamTableGivesTheLargestSmoothMode();
    void mjpegNeedsNoDecoderPlugin();
};

void TestCameraFaults::busyCamera_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("raw camera") << QByteArray("YUY2");
    QTest::newRow("MJPEG camera") << QByteArray("jpeg");
}

// Refused twice (nothing of the first attempt lingers), then the working camera runs.
void TestCameraFaults::busyCamera()
{
    QFETCH(QByteArray, format);
    setCameras(camera("Ocupada", "fail-start=true, " + oneMode(format, 640, 480))
                               + "; camera, name=Livre, modes=(GstCaps)[video/x-raw, width=160, height=120]");
    TFrm_Camera window;
    QVERIFY(shown(window));

    for (int attempt = 0; attempt < 2; ++attempt) {
        ModalCatcher catcher;
        choose(window, 0);
        const CaughtMessage &message = catcher.message();
        QTRY_VERIFY(message.seen);
        QCOMPARE(message.title, errors::applicationTitle);
        QCOMPARE(message.icon, QMessageBox::Critical);
        QVERIFY2(QRegularExpression(R"(^\S.* \(\$[0-9a-f]+\)\.$)").match(message.text).hasMatch(),
                 qPrintable(message.text));
        QVERIFY(window.isVisible());
        QVERIFY(window.isEnabled());
    }

    ModalCatcher catcher;
    choose(window, 1);
    QVERIFY(waitForFrame(window, otherSize));
    snapshotGivesFrameOfSize(window, otherSize);
    QVERIFY(!catcher.message().seen);
}

void TestCameraFaults::unplugged_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("before the first frame") << 0;
    QTest::newRow("after 20 frames") << 20;
}

// The camera's failure is reported once, in the program's format; then no busy loop, and a
// snapshot still gives a picture of the frame size (the last frame, or black when none came).
void TestCameraFaults::unplugged()
{
    QFETCH(int, frames);
    setCameras(unpluggingCameras(frames));
    TFrm_Camera window;
    QVERIFY(shown(window));

    ModalCatcher catcher;
    QVERIFY(unplugCamera(window));
    QTRY_VERIFY(catcher.message().seen);
    QCOMPARE(catcher.message().text, unplugError());
    QVERIFY(window.isVisible());

    // A bound on a spinning thread, not a speed figure: idle means well under a tenth of a core.
    const double share = coreShareWhileIdle(2000);
    qInfo("CPU after the unplug: %.1f%% of one core", share * 100);
    QVERIFY2(share < 0.10, qPrintable(QString("%1% of one core").arg(share * 100)));

    snapshotGivesFrameOfSize(window, unpluggedSize);
    QCOMPARE(catcher.message().count, 1);
}

void TestCameraFaults::choosingAfterUnplug_data()
{
    QTest::addColumn<int>("camera");
    QTest::newRow("the same camera again") << 0;
    QTest::newRow("the other camera") << 1;
}

void TestCameraFaults::choosingAfterUnplug()
{
    QFETCH(int, camera);
    setCameras(unpluggingCameras(20));
    TFrm_Camera window;
    QVERIFY(shown(window));
    ModalCatcher catcher;
    QVERIFY(unplugCamera(window));

    choose(window, camera);
    const CameraStream stream(window);
    QVERIFY(stream.attached());
    QVERIFY(waitForFrame(window, camera == 0 ? unpluggedSize : otherSize));
    QTRY_VERIFY_WITH_TIMEOUT(stream.frames() > 0, 15000);
    if (camera == 0)
        QVERIFY(waitForUnplug(stream)); // counted afresh from the new start
    // Each start of the loose camera fails once, and is reported once.
    QTRY_COMPARE(catcher.message().count, camera == 0 ? 2 : 1);
    QTest::qWait(300);
    QCOMPARE(catcher.message().count, camera == 0 ? 2 : 1);
}

void TestCameraFaults::waysOutAfterUnplug_data()
{
    QTest::addColumn<WayOut>("wayOut");
    QTest::addColumn<bool>("jpegStays");
    QTest::newRow("Confirmar") << WayOut([](TFrm_Camera &w) { w.BitBtn8->click(); }) << true;
    QTest::newRow("Cancelar") << WayOut([](TFrm_Camera &w) { w.BitBtn9->click(); }) << false;
    QTest::newRow("Esc") << WayOut([](TFrm_Camera &w) { QTest::keyClick(&w, Qt::Key_Escape); }) << false;
    QTest::newRow("window close") << WayOut([](TFrm_Camera &w) { w.close(); }) << true;
}

void TestCameraFaults::waysOutAfterUnplug()
{
    QFETCH(WayOut, wayOut);
    QFETCH(bool, jpegStays);
    setCameras(unpluggingCameras(20));
    ScratchWorkingDirectory cwd;
    TFrm_Camera window;
    QVERIFY(shown(window));
    ModalCatcher catcher;
    QVERIFY(unplugCamera(window));
    QTRY_COMPARE(catcher.message().count, 1);
    // Back to the window once the box is closed, as a user is.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.SnapShot->click();
    QVERIFY(QFile::exists(cwd.file("ImagemCapturada.jpg")));
    wayOut(window);
    QVERIFY(!window.isVisible());
    QVERIFY(!window.FilterGraph.Active());
    QCOMPARE(catcher.message().count, 1);
    QCOMPARE(QFile::exists(cwd.file("ImagemCapturada.jpg")), jpegStays);
}

// A camera whose driver will not let go: the close is refused with its error shown, the window
// stays open, and the next close goes through.
void TestCameraFaults::closeRefusedByTheCamera()
{
    setCameras("camera, name=Teimosa, modes=(GstCaps)[video/x-raw, width=160, height=120], fail-stop=true");
    TFrm_Camera window;
    QVERIFY(shown(window));
    QVERIFY(waitForFrame(window, otherSize));
    {
        ModalCatcher catcher;
        window.close();
        QVERIFY(catcher.message().seen);
        QVERIFY2(QRegularExpression(R"(^.*Teimosa.* \(\$[0-9a-f]+\)\.$)").match(catcher.message().text).hasMatch(),
                 qPrintable(catcher.message().text));
    }
    QVERIFY(window.isVisible());
    QVERIFY(window.FilterGraph.Active());
    ModalCatcher catcher;
    window.close();
    QVERIFY(!window.isVisible());
    QVERIFY(!window.FilterGraph.Active());
    QVERIFY(!catcher.message().seen);
}

// A camera whose state change blocks for seconds, as a stalled PipeWire stream does: the window
// shows at once and answers; another camera can be chosen; Esc ends it. The bound is loose for a
// loaded machine; the blocking camera would take five seconds.
void TestCameraFaults::cameraThatDoesNotAnswer()
{
    const qint64 answers = 1500;
    setCameras("camera, name=Parada, stall=5000; camera, name=Livre, modes=(GstCaps)[video/x-raw, width=160, height=120]");
    TFrm_Camera window;
    QVERIFY(shown(window));
    QElapsedTimer clock;
    clock.start();
    choose(window, 0);
    QVERIFY2(clock.elapsed() < answers, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    choose(window, 1);
    QVERIFY2(clock.elapsed() < answers, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitForFrame(window, otherSize));

    choose(window, 0);
    clock.restart();
    ScratchWorkingDirectory cwd;
    ModalCatcher catcher;
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY2(clock.elapsed() < answers, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!window.isVisible());
    QVERIFY(!catcher.message().seen);
}

void TestCameraFaults::cameraReportingItsCapsLate()
{
    setCameras("camera, name=Tardia, modes=(GstCaps)[image/jpeg, width=320, height=240], late-caps=true; camera, name=Outra");
    TFrm_Camera window;
    QVERIFY(shown(window));
    ModalCatcher catcher;
    choose(window, 0);
    QVERIFY(waitForFrame(window, unpluggedSize));
    snapshotGivesFrameOfSize(window, unpluggedSize);
    QVERIFY(!catcher.message().seen);
}

void TestCameraFaults::webcamTableGivesTheLargestSmoothMode()
{
    setCameras("camera, name=Webcam, modes=(GstCaps)["
                           "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1; "
                           "video/x-raw, format=YUY2, width=1280, height=720, framerate=10/1; "
                           "video/x-raw, format=YUY2, width=1920, height=1080, framerate=5/1; "
                           "image/jpeg, width=640, height=480, framerate=30/1; "
                           "image/jpeg, width=1280, height=720, framerate=30/1; "
                           "image/jpeg, width=1920, height=1080, framerate=30/1]");
    TFrm_Camera window;
    QVERIFY(shown(window));
    QVERIFY(waitForFrame(window, capture::FrameSize{1920, 1080}));
    snapshotGivesFrameOfSize(window, {1920, 1080});
}

// MJPEG frames are decoded by the program itself, so an MJPEG camera is shown and its
// snapshot taken without GStreamer's JPEG decoder. Last of the tests: the decoder stays out of
// this process's registry.
void TestCameraFaults::mjpegNeedsNoDecoderPlugin()
{
    if (GstPluginFeature *decoder = gst_registry_lookup_feature(gst_registry_get(), "jpegdec")) {
        gst_registry_remove_feature(gst_registry_get(), decoder);
        gst_object_unref(decoder);
    }
    setCameras("camera, name=Mjpeg, modes=(GstCaps)[image/jpeg, width=320, height=240]; camera, name=Outra");
    TFrm_Camera window;
    QVERIFY(shown(window));
    ModalCatcher catcher;
    choose(window, 0);
    QVERIFY(waitForFrame(window, unpluggedSize));
    snapshotGivesFrameOfSize(window, unpluggedSize);
    QVERIFY(!catcher.message().seen);
}

CAPTURAR_TEST_MAIN(TestCameraFaults)
#include "test_camera_faults.moc"
