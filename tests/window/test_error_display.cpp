// The application's error display: one box per error, its text, and the window usable after it.
#include "support/Cameras.h"
#include "support/ModalCatcher.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/ErrorDisplay.h"
#include "window/U_Camera.h"

#include <stdexcept>

// The class is declared in a .cpp file with Q_OBJECT, so the generated .moc must be included at
// the end of the file.
class TestErrorDisplay : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so the camera set by
    // errorInCreationHandler() does not reach another test.
    void init() { setCameras(""); }
    void text_data();
    void text();
    void windowUsableAfterError();
    void errorInCreationHandler();
};

void TestErrorDisplay::text_data()
{
    QTest::addColumn<QString>("raised");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no period") << "Bitmap image is not valid" << "Bitmap image is not valid.";
    QTest::newRow("period") << "Device is busy ($4)." << "Device is busy ($4).";
    // Only a final period counts as an ending, so one is added even after an exclamation mark.
    QTest::newRow("other end") << "Falhou!" << "Falhou!.";
    // The text leaves as UTF-8 through toStdString() and displayText() reads it back as UTF-8, so
    // the accent must survive.
    QTest::newRow("non-ASCII") << "Câmera ocupada" << "Câmera ocupada.";
    QTest::newRow("empty") << "" << ".";
}

void TestErrorDisplay::text()
{
    QFETCH(QString, raised);
    QFETCH(QString, shown);

    // The box's exec() blocks until something closes it, so the catcher has to exist before
    // dispatch() runs.
    ModalCatcher catcher;
    const bool finished = errors::dispatch(nullptr, [&] {
        throw std::runtime_error(raised.toStdString());
    });

    QVERIFY(!finished);
    QVERIFY(catcher.message().seen);
    QCOMPARE(catcher.message().text, shown);
    QCOMPARE(catcher.message().title, errors::applicationTitle);
    QCOMPARE(catcher.message().icon, QMessageBox::Critical);
    QCOMPARE(catcher.message().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestErrorDisplay::windowUsableAfterError()
{
    ScratchWorkingDirectory cwd;
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    {
        // "ImagemCapturada.bmp" cannot be created where a directory has that name.
        QVERIFY(QDir(cwd.path()).mkdir("ImagemCapturada.bmp"));
        ModalCatcher catcher;
        // click() runs the handler synchronously: the box has come and gone when it returns.
        window.SnapShot->click();
        QVERIFY(catcher.message().seen);
        QVERIFY(catcher.message().text.startsWith("Cannot create file \""));
    }
    QVERIFY(window.isVisible());
    window.BitBtn8->click();
    QVERIFY(!window.isVisible());
}

void TestErrorDisplay::errorInCreationHandler()
{
    setCameras("camera, name=Ocupada, fail-start=true");
    ModalCatcher catcher;
    TFrm_Camera window;
    // Polls with the event loop running, so the error may be raised during construction or shortly
    // after it.
    QTRY_VERIFY(catcher.message().seen);
    QVERIFY2(catcher.message().text.endsWith(")."), qPrintable(catcher.message().text));
    // The camera that failed to start stays in the menu.
    QCOMPARE(window.Devices->actions().size(), 1);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.BitBtn8->click();
    QVERIFY(!window.isVisible());
}

CAPTURAR_TEST_MAIN(TestErrorDisplay)
#include "test_error_display.moc"
