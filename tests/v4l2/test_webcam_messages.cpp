// What the program says about webcams that fail on the real V4L2 path, word for word, and
// that it says it once: a webcam another program streams from, one pulled out, one that stops
// sending. Runs inside with-webcams with the webcams its CTest entry describes.
#include "support/ModalCatcher.h"
#include "support/TestMain.h"
#include "window/U_Camera.h"

#include <QAction>
#include <QTest>

class TestWebcamMessages : public QObject {
    Q_OBJECT
private slots:
    void failureIsSaidOnce_data();
    void failureIsSaidOnce();
};

void TestWebcamMessages::failureIsSaidOnce_data()
{
    QTest::addColumn<QString>("camera");
    QTest::addColumn<QString>("text");
    QTest::newRow("busy") << "Ocupada" << "Device '/dev/video0' is busy ($4).";
    QTest::newRow("unplugged") << "Desligada" << "Could not read from resource. ($9).";
    QTest::newRow("stalled") << "Parada" << "Could not read from resource. ($9).";
}

void TestWebcamMessages::failureIsSaidOnce()
{
    QFETCH(QString, camera);
    QFETCH(QString, text);
    TFrm_Camera window;
    window.show();
    // The menu is filled once the list is final, which on a loaded machine may be after the
    // window shows.
    const auto itemNamed = [&]() -> QAction * {
        for (QAction *action : window.Devices->actions())
            if (action->text() == camera)
                return action;
        return nullptr;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(itemNamed(), qPrintable("no menu item " + camera), 10000);
    QAction *item = itemNamed();
    ModalCatcher catcher;
    window.DeviceItemClick(item);
    QTRY_VERIFY_WITH_TIMEOUT(catcher.message().seen, 15000);
    QCOMPARE(catcher.message().text, text);
    QTest::qWait(2500);
    QCOMPARE(catcher.message().count, 1);
}

CAPTURAR_TEST_MAIN(TestWebcamMessages)
#include "test_webcam_messages.moc"
