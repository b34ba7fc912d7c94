// The file system misbehaving under the snapshot: full, gone, or a directory in the file's place.
// Each fault gives an error in the program's style, the window stays usable, and no snapshot
// passes for written unless its JPEG is whole.
#include "faults/JpegCheck.h"
#include "support/Cameras.h"
#include "support/LiveCamera.h"
#include "support/ModalCatcher.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace faulttest;

using DirectoryChange = std::function<void(const QString &dir)>;
Q_DECLARE_METATYPE(DirectoryChange)

namespace {

const capture::FrameFormat frameSize{320, 240};
// A 320 x 240 BMP file: 54 bytes of headers and 240 rows of 960 bytes.
constexpr long bitmapBytes = 54 + 240 * 960;
const long page = sysconf(_SC_PAGESIZE);

// A tmpfs of a given size, mounted for the test's life.
class SmallFileSystem {
public:
    explicit SmallFileSystem(long bytes)
    {
        if (::mount("tmpfs", qPrintable(dir_.path()), "tmpfs", MS_NOSUID | MS_NODEV, sizeOption(bytes).constData()) != 0)
            error_ = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (error_.isEmpty())
            ::umount2(qPrintable(dir_.path()), MNT_DETACH);
    }
    // Empty when mounted, else why not.
    QString error() const { return error_; }
    QString path() const { return dir_.path(); }
    bool resize(long bytes)
    {
        return ::mount("tmpfs", qPrintable(dir_.path()), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                       sizeOption(bytes).constData()) == 0;
    }

private:
    static QByteArray sizeOption(long bytes) { return "size=" + QByteArray::number(qlonglong(bytes)); }
    QTemporaryDir dir_;
    QString error_;
};

// Makes dir the working directory while it lives; the previous one comes back after.
class WorkingIn {
public:
    explicit WorkingIn(const QString &dir) : previous_(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~WorkingIn() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

// A window whose only camera is live with a frame in the grabber.
struct LiveWindow {
    TFrm_Camera window;
    LiveWindow() { window.show(); }
};

// Presses "Capturar Imagem": the error text shown, or empty when no box came. With no box,
// the JPEG in `dir` must be whole and of the frame's size.
QString snapshotIn(TFrm_Camera &window, const QString &dir)
{
    ModalCatcher catcher;
    window.SnapShot->click();
    if (catcher.message().seen)
        return catcher.message().text;
    const QString problem = jpegProblem(dir + "/ImagemCapturada.jpg", QSize(frameSize.width, frameSize.height));
    if (!problem.isEmpty())
        QTest::qFail(qPrintable("no error shown, yet " + problem), __FILE__, __LINE__);
    return {};
}

// The expected text with the directory filled in where it has a place for it.
QString withDirectory(const QString &shown, const QString &dir)
{
    return shown.contains("%1") ? shown.arg(dir) : shown;
}

void symlinkTo(const QString &dir, const char *name, const char *target)
{
    QVERIFY(::symlink(target, qPrintable(dir + "/" + name)) == 0);
}

} // namespace

class TestFileFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setCameras("camera, name=A, modes=(GstCaps)[video/x-raw, width=320, height=240]"); }
    void fault_data();
    void fault();
    void diskFull_data();
    void diskFull();
    void removedDirectoryStillLetsTheWindowClose();
    void workingDirectoryOfAnyLength();
};

void TestFileFaults::fault_data()
{
    QTest::addColumn<DirectoryChange>("makeFault");
    QTest::addColumn<DirectoryChange>("undo");
    QTest::addColumn<QString>("shown"); // %1: the working directory

    const auto removeEntry = [](const char *name) {
        return DirectoryChange([name](const QString &dir) { QVERIFY(QDir(dir).rmdir(name) || QFile::remove(dir + "/" + name)); });
    };
    const auto makeDirectory = [](const char *name) {
        return DirectoryChange([name](const QString &dir) { QVERIFY(QDir(dir).mkdir(name)); });
    };
    const auto onDevFull = [](const char *name) {
        return DirectoryChange([name](const QString &dir) { symlinkTo(dir, name, "/dev/full"); });
    };

    QTest::newRow("JPEG is a directory")
        << makeDirectory("ImagemCapturada.jpg") << removeEntry("ImagemCapturada.jpg")
        << "Cannot create file \"%1/ImagemCapturada.jpg\". Is a directory.";
    QTest::newRow("bitmap is a directory")
        << makeDirectory("ImagemCapturada.bmp") << removeEntry("ImagemCapturada.bmp")
        << "Cannot create file \"%1/ImagemCapturada.bmp\". Is a directory.";
    QTest::newRow("JPEG on a full device")
        << onDevFull("ImagemCapturada.jpg") << removeEntry("ImagemCapturada.jpg")
        << "Cannot write file \"%1/ImagemCapturada.jpg\". No space left on device.";
    QTest::newRow("bitmap on a full device")
        << onDevFull("ImagemCapturada.bmp") << removeEntry("ImagemCapturada.bmp")
        << "Cannot write file \"%1/ImagemCapturada.bmp\". No space left on device.";
    // With the directory gone there is no absolute path to show.
    QTest::newRow("working directory removed")
        << DirectoryChange([](const QString &dir) { QVERIFY(::rmdir(qPrintable(dir)) == 0); })
        << DirectoryChange([](const QString &dir) {
               QVERIFY(QDir().mkpath(dir));
               QVERIFY(QDir::setCurrent(dir));
           })
        << "Cannot create file \"ImagemCapturada.bmp\". No such file or directory.";
}

void TestFileFaults::fault()
{
    QFETCH(DirectoryChange, makeFault);
    QFETCH(DirectoryChange, undo);
    QFETCH(QString, shown);

    LiveWindow live;
    QVERIFY(waitForFrame(live.window, frameSize));
    ScratchWorkingDirectory cwd;
    const QString dir = QFileInfo(cwd.path()).canonicalFilePath();
    QVERIFY(!dir.isEmpty() && QDir::current().canonicalPath() == dir);

    makeFault(dir);
    QCOMPARE(snapshotIn(live.window, dir), withDirectory(shown, dir));
    QVERIFY(live.window.isVisible());

    undo(dir);
    QCOMPARE(snapshotIn(live.window, dir), QString());
}

void TestFileFaults::diskFull_data()
{
    QTest::addColumn<long>("bytes");
    QTest::addColumn<QString>("shown"); // %1: the working directory
    const long bitmapPages = (bitmapBytes + page - 1) / page;

    QTest::newRow("no room for the bitmap")
        << 16 * page << "Cannot write file \"%1/ImagemCapturada.bmp\". No space left on device.";
    // The bitmap's blocks stay taken until the conversion has read it; one page is too
    // little for the JPEG of a 320 x 240 test pattern.
    QTest::newRow("room for the bitmap, not the JPEG")
        << (bitmapPages + 1) * page << "Cannot write file \"%1/ImagemCapturada.jpg\". No space left on device.";
    QTest::newRow("room for both") << 4 * bitmapPages * page << QString();
}

void TestFileFaults::diskFull()
{
    QFETCH(long, bytes);
    QFETCH(QString, shown);

    SmallFileSystem disk(bytes);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable("cannot mount a small tmpfs here (" + disk.error() + "); needs CAP_SYS_ADMIN"));
    LiveWindow live;
    QVERIFY(waitForFrame(live.window, frameSize));
    const WorkingIn cwd(disk.path());
    const QString dir = QFileInfo(disk.path()).canonicalFilePath();
    QVERIFY(!dir.isEmpty() && QDir::current().canonicalPath() == dir);

    QCOMPARE(snapshotIn(live.window, dir), withDirectory(shown, dir));
    QVERIFY(live.window.isVisible());

    QVERIFY(disk.resize(64 * bitmapBytes));
    QCOMPARE(snapshotIn(live.window, dir), QString());
}

// Cancelar with the working directory gone: nothing to delete, and the window still closes.
void TestFileFaults::removedDirectoryStillLetsTheWindowClose()
{
    LiveWindow live;
    QTemporaryDir gone;
    QVERIFY(gone.isValid());
    const WorkingIn cwd(gone.path());
    QVERIFY(::rmdir(qPrintable(gone.path())) == 0);

    ModalCatcher catcher;
    live.window.BitBtn9->click();
    QVERIFY(!live.window.isVisible());
    QVERIFY(!catcher.message().seen);
}

// Folders nested in the scratch folder until the working directory's path is longer than the
// system takes in one piece (4096 bytes); the scratch folder is the working directory again after.
class DeepWorkingDirectory {
public:
    DeepWorkingDirectory()
    {
        for (int i = 0; i < levels; ++i) {
            if (::mkdir(name().c_str(), 0700) != 0 || ::chdir(name().c_str()) != 0)
                return;
            ++made_;
        }
    }
    ~DeepWorkingDirectory()
    {
        // Relative steps: the whole path is too long for the removal calls.
        for (; made_ > 0; --made_) {
            for (const char *file : {"ImagemCapturada.bmp", "ImagemCapturada.jpg"})
                ::unlink(file);
            if (::chdir("..") != 0)
                return;
            ::rmdir(name().c_str());
        }
    }
    bool made() const { return made_ == levels; }

private:
    static constexpr int levels = 25;
    static std::string name() { return std::string(200, 'p'); }
    int made_ = 0;
};

// The snapshot's files in a working directory whose path no fixed buffer of the system's size
// holds: both are written, and the bitmap does not outlive the snapshot.
void TestFileFaults::workingDirectoryOfAnyLength()
{
    LiveWindow live;
    QVERIFY(waitForFrame(live.window, frameSize));
    ScratchWorkingDirectory cwd;
    {
        const DeepWorkingDirectory deep;
        QVERIFY(deep.made());
        ModalCatcher catcher;
        live.window.SnapShot->click();
        QVERIFY2(!catcher.message().seen, qPrintable(catcher.message().text));
        struct stat jpeg {};
        QVERIFY(::stat("ImagemCapturada.jpg", &jpeg) == 0 && jpeg.st_size > 0);
        QVERIFY(::access("ImagemCapturada.bmp", F_OK) != 0);
    }
    QVERIFY(QDir(cwd.path()).isEmpty());
}

CAPTURAR_TEST_MAIN(TestFileFaults)
#include "test_file_faults.moc"
