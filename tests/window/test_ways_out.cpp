// The ways out: what each leaves of "ImagemCapturada.jpg", and that the window then closes.
#include "support/Cameras.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <QFile>

#include <functional>

using WayOut = std::function<void(TFrm_Camera &)>;
// Lets Qt Test keep a WayOut in a data column and QFETCH take it out again.
Q_DECLARE_METATYPE(WayOut)

class TestWaysOut : public QObject {
    Q_OBJECT
private slots:
    void init() { setCameras(""); }
    void wayOut_data();
    void wayOut();
    void escapeOnlyWhileCancelCanBeClicked();
    void closeLeavesNoLiveGraph();
};

static void pressEscape(TFrm_Camera &window, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the window itself, not to whichever button has the focus.
    QTest::keyClick(&window, Qt::Key_Escape, modifiers);
}

void TestWaysOut::wayOut_data()
{
    QTest::addColumn<WayOut>("wayOut");
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("fileAfter");

    const WayOut confirm = [](TFrm_Camera &w) { w.BitBtn8->click(); };
    const WayOut cancel = [](TFrm_Camera &w) { w.BitBtn9->click(); };
    const WayOut esc = [](TFrm_Camera &w) { pressEscape(w, Qt::NoModifier); };
    const WayOut shiftEsc = [](TFrm_Camera &w) { pressEscape(w, Qt::ShiftModifier); };
    const WayOut ctrlEsc = [](TFrm_Camera &w) { pressEscape(w, Qt::ControlModifier); };
    const WayOut altEsc = [](TFrm_Camera &w) { pressEscape(w, Qt::AltModifier); };
    const WayOut closeWindow = [](TFrm_Camera &w) { w.close(); };

    // Seven ways out, each with and without an earlier file, make 14 rows.
    for (bool before : {true, false}) {
        const char *with = before ? " with file" : " without file";
        // Where the last column repeats `before`, the way out must neither create nor delete the
        // file.
        QTest::addRow("Confirmar%s", with) << confirm << before << true << before;
        // Cancelling ends with no file in both rows, so finding nothing to delete must not stop
        // the window from closing.
        QTest::addRow("Cancelar%s", with) << cancel << before << true << false;
        QTest::addRow("Esc%s", with) << esc << before << true << false;
        // Escape counts only without modifiers: with Shift, Ctrl or Alt the window stays open and
        // the file stays as it was.
        QTest::addRow("Shift+Esc%s", with) << shiftEsc << before << false << before;
        QTest::addRow("Ctrl+Esc%s", with) << ctrlEsc << before << false << before;
        QTest::addRow("Alt+Esc%s", with) << altEsc << before << false << before;
        QTest::addRow("window close%s", with) << closeWindow << before << true << before;
    }
}

void TestWaysOut::wayOut()
{
    QFETCH(WayOut, wayOut);
    QFETCH(bool, fileBefore);
    QFETCH(bool, closes);
    QFETCH(bool, fileAfter);

    ScratchWorkingDirectory cwd;
    if (fileBefore) {
        // The QFile closes at the end of this block, so the window never meets a file still held
        // open by the test.
        QFile file(cwd.file("ImagemCapturada.jpg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left by an earlier run");
    }

    TFrm_Camera window;
    window.show();
    // Waits for an active window, not just an exposed one, because Qt matches shortcuts only in
    // the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    wayOut(window);

    QCOMPARE(!window.isVisible(), closes);
    QCOMPARE(QFile::exists(cwd.file("ImagemCapturada.jpg")), fileAfter);
}

void TestWaysOut::escapeOnlyWhileCancelCanBeClicked()
{
    ScratchWorkingDirectory cwd;
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Disabled and hidden are tried one at a time; the button is enabled again before it is
    // hidden, so that each state alone must block Escape.
    window.BitBtn9->setEnabled(false);
    pressEscape(window, Qt::NoModifier);
    QVERIFY(window.isVisible());

    window.BitBtn9->setEnabled(true);
    window.BitBtn9->hide();
    pressEscape(window, Qt::NoModifier);
    QVERIFY(window.isVisible());

    // With the button back, the same key closes the window, which shows that the two earlier
    // presses were refused and not lost.
    window.BitBtn9->show();
    pressEscape(window, Qt::NoModifier);
    QVERIFY(!window.isVisible());
}

void TestWaysOut::closeLeavesNoLiveGraph()
{
    setCameras("camera, name=\"Câmera A\"");
    TFrm_Camera window;
    // The graph is already running when the constructor returns, before the window is shown.
    QVERIFY(window.FilterGraph.Active());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.close();
    // Checked while the window object still exists, so it is the closing, not the destructor, that
    // has to release the pipeline.
    QVERIFY(!window.FilterGraph.Active());
    QVERIFY(!window.FilterGraph.pipeline());
}

CAPTURAR_TEST_MAIN(TestWaysOut)
#include "test_ways_out.moc"
