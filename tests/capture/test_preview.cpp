// The live preview: the widget shows the camera's picture, goes black, and reports failures once.
#include "PreviewRig.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <gst/gst.h>

using capturetest::PreviewRig;

class PreviewTest : public QObject {
    Q_OBJECT
private slots:
    void blackBeforeAnyCamera();
    void showsTheCamerasColour_data();
    void showsTheCamerasColour();
    void showsThePictureWhereItIs_data();
    void showsThePictureWhereItIs();
    void cameraThatFailsToStartRaisesThePlatformText();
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
    for (const char *format : {"YUY2", "UYVY", "NV12", "I420", "RGB"}) {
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
