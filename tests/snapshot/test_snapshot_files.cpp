// The snapshot's files: what each snapshot leaves in the working directory, with and without
// a camera, the error when the bitmap file cannot be made, and the preview running on.
#include "SnapshotSupport.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>

using namespace snapshottest;

// Makes "ImagemCapturada.bmp" impossible to create in the working directory; false to skip.
using Obstacle = std::function<bool(const QString &dir)>;
// Lets a QTest data column hold the std::function, since column values travel as QVariants. It
// stays at global scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Obstacle)

class TestSnapshotFiles : public QObject {
    Q_OBJECT
private slots:
    void noCameraNoPicture();
    void noCameraWritesTheEarlierPictureAgain();
    void eachSnapshotReplacesTheLast_data();
    void eachSnapshotReplacesTheLast();
    void staleBitmapFileDoesNotSurvive();
    void bitmapFileCannotBeCreated_data();
    void bitmapFileCannotBeCreated();
    void previewRunsOnAfterSnapshot();
};

namespace {

const QString jpegName = "ImagemCapturada.jpg";
const QString bmpName = "ImagemCapturada.bmp";

QStringList filesIn(const ScratchWorkingDirectory &cwd)
{
    // Directories and system entries are listed along with plain files, so an exact comparison
    // with one name also catches a leftover directory or dangling link. Hidden entries are not
    // listed.
    return QDir(cwd.path()).entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

// The centre colour of the JPEG left in the working directory; invalid when it decodes to nothing.
QColor jpegCentre(const ScratchWorkingDirectory &cwd, QSize *size = nullptr)
{
    const QImage image = decodeJpeg(cwd.file(jpegName));
    // Set even when decoding fails: a null image gives 0x0, so a size comparison fails as clearly
    // as the colour does.
    if (size)
        *size = image.size();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The form's own teardown, as every close runs it: no graph is left.
void closeGraph(TFrm_Camera &window)
{
    // Calling the handler directly, without a close event, leaves the window shown and usable, so
    // a test can still take a snapshot afterwards. The answer in canClose is not looked at.
    bool canClose = true;
    window.FormCloseQuery(canClose);
}

// The working directory bound over itself read-only, for as long as the object lives.
struct ReadOnlyBind {
    QString path;
    bool mounted = false;
    // Takes two mounts, because Linux ignores MS_RDONLY on the call that makes a bind mount; only
    // the remount applies it. If the remount fails, `mounted` stays true, so the destructor still
    // undoes the bind.
    explicit ReadOnlyBind(const QString &dir) : path(dir)
    {
        const QByteArray p = QFile::encodeName(dir);
        mounted = ::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted && ::mount(nullptr, p.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            qWarning("remount read-only: %s", std::strerror(errno));
        QDir::setCurrent(dir); // step onto the mount: the old working directory is beneath it
    }
    ~ReadOnlyBind()
    {
        // The process's own working directory is on this mount, so a plain unmount would fail as
        // busy; MNT_DETACH takes it out of the tree at once. Only after that does the same path
        // lead to the writable directory again, hence setCurrent comes last.
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
        QDir::setCurrent(path);
    }
};

} // namespace

// With no camera and no earlier picture the snapshot still succeeds without an error, and leaves a
// JPEG file of zero bytes rather than no file.
void TestSnapshotFiles::noCameraNoPicture()
{
    CameraWindow live("");
    QCOMPARE(snapshot(live.window), QString());

    QVERIFY(live.window.Image->Bitmap().isEmpty());
    QVERIFY(!live.window.Image->hasPicture());
    QCOMPARE(filesIn(live.cwd), QStringList{jpegName});
    QCOMPARE(QFileInfo(live.cwd.file(jpegName)).size(), 0);
}

void TestSnapshotFiles::noCameraWritesTheEarlierPictureAgain()
{
    CameraWindow live("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], pattern=smpte");
    QCOMPARE(snapshotWhenLive(live), QString());
    const QByteArray first = contents(live.cwd.file(jpegName));
    QVERIFY(!first.isEmpty());

    closeGraph(live.window);
    QVERIFY(!live.window.SampleGrabber.connectedFormat());
    // With the first file gone, a JPEG found later can only come from the second snapshot. Its
    // bytes must equal the first's, which shows that the picture kept in Image was encoded again.
    QVERIFY(QFile::remove(live.cwd.file(jpegName)));
    QCOMPARE(snapshot(live.window), QString());

    QCOMPARE(live.window.Image->Bitmap().width(), 320);
    QCOMPARE(contents(live.cwd.file(jpegName)), first);
    QCOMPARE(filesIn(live.cwd), QStringList{jpegName});
}

void TestSnapshotFiles::eachSnapshotReplacesTheLast_data()
{
    QTest::addColumn<QByteArray>("cameras");
    QTest::addColumn<QSize>("secondSize");
    // The two cameras differ in colour, so a picture left over from the first shows even where
    // both sizes are 320x240. The other row also changes size and pixel format, which would expose
    // dimensions kept from the first.
    QTest::newRow("same size") << QByteArray("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=BGR, width=320, "
                                             "height=240], pattern=solid-color, color=0xffff0000; camera, name=Azul, "
                                             "modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], "
                                             "pattern=solid-color, color=0xff0000ff")
                               << QSize(320, 240);
    QTest::newRow("larger, other format")
        << QByteArray("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], "
                      "pattern=solid-color, color=0xffff0000; "
                      "camera, name=Azul, modes=(GstCaps)[video/x-raw, format=YUY2, width=640, height=480], "
                      "pattern=solid-color, color=0xff0000ff")
        << QSize(640, 480);
}

void TestSnapshotFiles::eachSnapshotReplacesTheLast()
{
    QFETCH(QByteArray, cameras);
    QFETCH(QSize, secondSize);

    CameraWindow live(cameras);
    const QList<QAction *> items = live.window.Devices->actions();
    QCOMPARE(items.size(), 2);

    items[0]->trigger();
    QCOMPARE(snapshotWhenLive(live), QString());
    QSize size;
    // The tolerance of 8 per channel allows for JPEG loss.
    QVERIFY(near(jpegCentre(live.cwd, &size), Qt::red, 8));
    QCOMPARE(size, QSize(320, 240));

    items[1]->trigger();
    // Naming the size matters in the larger row: a late 320x240 frame of the first camera does not
    // end the wait for 640x480.
    QCOMPARE(snapshotWhenLive(live, capture::FrameSize{secondSize.width(), secondSize.height()}), QString());
    QVERIFY(near(jpegCentre(live.cwd, &size), Qt::blue, 8));
    QCOMPARE(size, secondSize);
    QCOMPARE(live.window.Image->Bitmap().width(), secondSize.width());
    QCOMPARE(live.window.Image->Bitmap().height(), secondSize.height());
    QCOMPARE(filesIn(live.cwd), QStringList{jpegName});
}

void TestSnapshotFiles::staleBitmapFileDoesNotSurvive()
{
    CameraWindow live("camera, name=Verde, modes=(GstCaps)[video/x-raw, format=YUY2, width=320, height=240], pattern=solid-color, color=0xff00ff00");
    QFile stale(live.cwd.file(bmpName));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(100000, 'x')); // longer than the snapshot's bitmap: it must be emptied
    stale.close();

    QCOMPARE(snapshotWhenLive(live), QString());

    QVERIFY(near(jpegCentre(live.cwd), Qt::green, 8));
    QCOMPARE(filesIn(live.cwd), QStringList{jpegName});
}

void TestSnapshotFiles::bitmapFileCannotBeCreated_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("reason");
    // The reasons are the system's texts for EISDIR and EROFS, which the error message must end
    // with.
    QTest::newRow("a directory of that name")
        << Obstacle([](const QString &dir) { return QDir(dir).mkdir(bmpName); }) << "Is a directory";
    // An empty Obstacle selects the read-only mount in the test body. Such a mount refuses writes
    // even from root, which permission bits would not.
    QTest::newRow("read-only working directory") << Obstacle() << "Read-only file system";
}

void TestSnapshotFiles::bitmapFileCannotBeCreated()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, reason);

    CameraWindow live("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], pattern=solid-color, color=0xffff0000");
    // A good snapshot comes before the obstacle, so that there is an earlier JPEG to compare with
    // after the failure.
    QCOMPARE(snapshotWhenLive(live), QString());
    const QByteArray earlier = contents(live.cwd.file(jpegName));
    QVERIFY(!earlier.isEmpty());

    std::optional<ReadOnlyBind> readOnly; // unbound before the directory goes
    if (obstacle) {
        QVERIFY(obstacle(live.cwd.path()));
    } else {
        readOnly.emplace(live.cwd.path());
        if (!readOnly->mounted)
            QSKIP("binding a directory read-only needs the right to mount");
    }
    // The two-argument arg() fills both places in one pass, so a path that happens to contain "%2"
    // is not altered.
    const QString expected = QString("Cannot create file \"%1\". %2.").arg(QDir::current().absoluteFilePath(bmpName), reason);
    QCOMPARE(snapshot(live.window), expected);

    // The failed snapshot must leave the earlier JPEG byte for byte as it was, neither emptied nor
    // rewritten.
    QCOMPARE(contents(live.cwd.file(jpegName)), earlier);
    QVERIFY(live.window.isVisible());
}

void TestSnapshotFiles::previewRunsOnAfterSnapshot()
{
    CameraWindow live("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=YUY2, width=320, height=240], pattern=solid-color, color=0xffff0000");
    QVERIFY(waitForFrame(live.window));
    // Kept for comparison after the snapshot: the same pointer then means the graph was not torn
    // down and built anew.
    GstElement *pipeline = live.window.FilterGraph.pipeline();
    const CameraStream shown(live.window, "VideoWindow", "sink");
    QVERIFY(shown.attached());

    QCOMPARE(snapshot(live.window), QString());
    const int atSnapshot = shown.frames();

    // Counted from the snapshot on, so earlier frames do not help: with 7 frames at the snapshot,
    // the preview must reach 17.
    QTRY_VERIFY_WITH_TIMEOUT(shown.frames() >= atSnapshot + 10, 10000);
    QCOMPARE(live.window.FilterGraph.pipeline(), pipeline);
    GstState state = GST_STATE_VOID_PENDING;
    // With a timeout of 0 the call does not wait: it returns SUCCESS only if no state change is
    // pending, so a pipeline still on its way back to PLAYING fails here.
    QCOMPARE(gst_element_get_state(pipeline, &state, nullptr, 0), GST_STATE_CHANGE_SUCCESS);
    QCOMPARE(state, GST_STATE_PLAYING);
    // Retried, because a frame counted at the sink may not be painted in the widget yet.
    QTRY_VERIFY(near(live.window.VideoWindow->grab().toImage().pixelColor(153, 114), Qt::red, 8));
    QCOMPARE(snapshot(live.window), QString());
    QVERIFY(near(jpegCentre(live.cwd), Qt::red, 8));
}

CAPTURAR_TEST_MAIN(TestSnapshotFiles)
#include "test_snapshot_files.moc"
