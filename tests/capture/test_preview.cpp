// The live preview: the widget shows the camera's picture, rebuilds, and reports failures.
#include "PreviewRig.h"

#include <QTest>

#include <gst/gst.h>

using capturetest::PreviewRig;

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void blackBeforeAnyCamera();
    void showsTheCamerasColour_data();
    void showsTheCamerasColour();
    void choosingTheLiveCameraAgainRebuilds();
    void itemReachesItsCameraAfterTheListChanged();
    void cameraThatFailsToStartRaisesThePlatformText();
    void unpluggedCameraLeavesTheWindowUsable();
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

void PreviewTest::choosingTheLiveCameraAgainRebuilds()
{
    PreviewRig rig("camera, name=Red, pattern=solid-color, color=0xffff0000; camera, name=Blue, pattern=solid-color, color=0xff0000ff");
    rig.choose(0);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::red, 8));
    rig.choose(0);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::red, 8));
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    rig.close();
}

void PreviewTest::itemReachesItsCameraAfterTheListChanged()
{
    const QByteArray red = "camera, name=Red, pattern=solid-color, color=0xffff0000";
    const QByteArray blue = "camera, name=Blue, pattern=solid-color, color=0xff0000ff";
    PreviewRig rig(red + "; " + blue);
    setCameras(red + "; " + blue + "; camera, name=Green, pattern=solid-color, color=0xff00ff00");
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    rig.choose(0);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::red, 8));
    // Blue went away: its item is no camera at all, and the picture goes black.
    setCameras(red);
    QCOMPARE(capturetest::errorOf([&] { rig.choose(1); }), QString("Interface not supported"));
    QCOMPARE(rig.widgetCentre(), QColor(Qt::black));
    rig.close();
}

void PreviewTest::cameraThatFailsToStartRaisesThePlatformText()
{
    PreviewRig rig("camera, name=Busy, fail-start=true; camera, name=Fine, pattern=solid-color, color=0xff0000ff");
    const QString text = rig.errorOfChoice(0);
    QVERIFY2(QRegularExpression("^.+ \\(\\$[0-9a-f]+\\)\\.$").match(text).hasMatch(), qPrintable(text));
    QVERIFY2(text.endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_BUSY, 0, 16)), qPrintable(text));
    // The window stays usable: the next choice starts over.
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    rig.close();
}

void PreviewTest::unpluggedCameraLeavesTheWindowUsable()
{
    PreviewRig rig("camera, name=Loose, unplug=5, pattern=solid-color, color=0xffff0000; camera, name=Fine, pattern=solid-color, color=0xff0000ff");
    rig.choose(0);
    // Past the fifth frame the camera fails, and says so once.
    QTRY_COMPARE(rig.messageBoxes.message().texts.size(), 1);
    QVERIFY2(rig.messageBoxes.message().texts.constFirst().endsWith(QString(" ($%1).").arg(GST_RESOURCE_ERROR_READ, 0, 16)),
             qPrintable(rig.messageBoxes.message().texts.constFirst()));
    rig.choose(1);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::blue, 8));
    QCOMPARE(rig.messageBoxes.message().texts.size(), 1);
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
