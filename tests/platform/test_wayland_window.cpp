// The window on a Wayland compositor with no X server, under Qt's own title bar: asked to
// maximise, as that title bar's maximise button asks, it keeps its fixed size and the program
// lives on (the compositor ends a client whose surface does not fill a maximised state).
// Run by wayland_window.sh beside a private Weston.
#include "support/Cameras.h"
#include "support/TestMain.h"
#include "window/U_Camera.h"

#include <QGuiApplication>
#include <QWindow>

class TestWaylandWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void maximiseKeepsTheFixedSize();
};

void TestWaylandWindow::initTestCase()
{
    // A live picture, so that the window keeps handing the compositor new frames.
    setCameras(camera("Câmera", "pattern=ball"));
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
}

// Counts the window states the compositor puts the window in.
class StateWatch : public QObject {
public:
    int maximised = 0;
    int normal = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
            const Qt::WindowStates states = static_cast<QWidget *>(watched)->windowState();
            ++(states & Qt::WindowMaximized ? maximised : normal);
        }
        return false;
    }
};

void TestWaylandWindow::maximiseKeepsTheFixedSize()
{
    TFrm_Camera window;
    StateWatch watch;
    window.installEventFilter(&watch);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize size = window.size();
    for (int click = 1; click <= 2; ++click) {
        // What the title bar's maximise button does.
        window.windowHandle()->setWindowState(Qt::WindowMaximized);
        QTRY_COMPARE_WITH_TIMEOUT(watch.maximised, click, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(watch.normal, click, 10000);
        // A few frames more: a window that does not fit its state is ended at its next frame.
        QTest::qWait(500);
        QCOMPARE(window.windowState(), Qt::WindowNoState);
        QCOMPARE(window.size(), size);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.isVisible());
    }
    QVERIFY(window.close());
}

CAPTURAR_TEST_MAIN(TestWaylandWindow)
#include "test_wayland_window.moc"
