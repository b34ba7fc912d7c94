// Many camera choices and snapshots in a row leave the process's threads and memory where
// they were: nothing piles up per choice or per snapshot.
#include "faults/JpegCheck.h"
#include "support/Cameras.h"
#include "support/LiveCamera.h"
#include "support/ModalCatcher.h"
#include "support/ProcessUsage.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace faulttest;

namespace {

constexpr int rounds = 200;
constexpr int warmUpRounds = 10;
// Tolerances: idle pool threads may come and go; the heap may settle a little higher.
constexpr int threadTolerance = 2;
constexpr long memoryToleranceKiB = 8 * 1024;

// Small frames keep 200 rounds quick, under AddressSanitizer too.
const capture::FrameSize frameSize{320, 240};

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the resident set also holds the freed blocks it keeps back (256 MiB)
// and its record of allocation stacks, which only grow; its count of the bytes allocated and
// not freed is what the program itself holds.
const char *const memoryName = "heap in use";
long memoryKiB()
{
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
}
#else
const char *const memoryName = "VmRSS";
long memoryKiB()
{
    return residentKiB();
}
#endif

QByteArray twoCameras()
{
    const QByteArray size = ", width=" + QByteArray::number(frameSize.width) +
                            ", height=" + QByteArray::number(frameSize.height) + ", framerate=60/1]";
    // One raw and one MJPEG camera, so the decoder is built and dropped on every other choice.
    return "camera, name=Crua, modes=(GstCaps)[video/x-raw" + size
           + "; camera, name=Comprimida, modes=(GstCaps)[image/jpeg" + size;
}

} // namespace


class TestStress : public QObject {
    Q_OBJECT
private slots:
    void choicesAndSnapshots();

private:
    // Chooses a camera, waits for its first frame and takes a snapshot; false on any failure.
    bool round(TFrm_Camera &window, const ScratchWorkingDirectory &cwd, int i);
};

bool TestStress::round(TFrm_Camera &window, const ScratchWorkingDirectory &cwd, int i)
{
    ModalCatcher catcher;
    window.Devices->actions().at(i % 2)->trigger();
    if (!waitForFrame(window, frameSize)) {
        qWarning("round %d: no frame from camera %d", i, i % 2);
        return false;
    }
    window.SnapShot->click();
    if (catcher.message().seen) {
        qWarning("round %d: %s", i, qPrintable(catcher.message().text));
        return false;
    }
    const QString problem = jpegProblem(cwd.file("ImagemCapturada.jpg"), QSize(frameSize.width, frameSize.height));
    if (!problem.isEmpty())
        qWarning("round %d: %s", i, qPrintable(problem));
    return problem.isEmpty();
}

void TestStress::choicesAndSnapshots()
{
    setCameras(twoCameras());
    ScratchWorkingDirectory cwd;
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (int i = 0; i < warmUpRounds; ++i)
        QVERIFY(round(window, cwd, i));
    const int threadsBefore = threadCount();
    const long memoryBefore = memoryKiB();
    QVERIFY(memoryBefore > 0);

    for (int i = 0; i < rounds; ++i)
        QVERIFY2(round(window, cwd, i), qPrintable(QString("round %1").arg(i)));
    const int threadsAfter = threadCount();
    const long memoryAfter = memoryKiB();

    qInfo("%d choices and snapshots of %dx%d: threads %d -> %d, %s %ld -> %ld KiB (%+ld KiB)", rounds,
          frameSize.width, frameSize.height, threadsBefore, threadsAfter, memoryName, memoryBefore,
          memoryAfter, memoryAfter - memoryBefore);
    QVERIFY2(qAbs(threadsAfter - threadsBefore) <= threadTolerance,
             qPrintable(QString("threads %1 -> %2").arg(threadsBefore).arg(threadsAfter)));
    QVERIFY2(memoryAfter - memoryBefore <= memoryToleranceKiB,
             qPrintable(QString("%1 grew by %2 KiB").arg(memoryName).arg(memoryAfter - memoryBefore)));
}

CAPTURAR_TEST_MAIN(TestStress)
#include "test_stress.moc"
