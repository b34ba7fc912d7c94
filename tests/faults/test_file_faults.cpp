// The file system under the snapshot and "Cancelar": links and folders in the files' places,
// read-only, full or gone. Each fault gives an error in the program's style and the window
// stays usable, no snapshot passes for written unless its JPEG is whole, an earlier photo
// survives a failed snapshot byte for byte, and nothing outside the folder ever changes.
#include "faults/JpegCheck.h"
#include "support/Cameras.h"
#include "support/LiveCamera.h"
#include "support/ModalCatcher.h"
#include "support/TestMain.h"
#include "support/WorkingDirectory.h"
#include "window/U_Camera.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace faulttest;

// Makes a case in the working directory (first) with the help of a folder outside it (second).
using DirectoryChange = std::function<void(const QString &dir, const QString &outside)>;
Q_DECLARE_METATYPE(DirectoryChange)

namespace {

const capture::FrameSize frameSize{320, 240};
// A 320 x 240 BMP file: 54 bytes of headers and 240 rows of 960 bytes.
constexpr long bitmapBytes = 54 + 240 * 960;
const long page = sysconf(_SC_PAGESIZE);
const QString jpegName = "ImagemCapturada.jpg";
const QString bmpName = "ImagemCapturada.bmp";
// What an earlier run left; any bytes do, they must stay exactly these.
const QByteArray earlierPhoto("\xff\xd8 the photo of an earlier run \xff\xd9");

// The folder the snapshot works in: a plain one, or a tmpfs of its own (root only) that is
// small, or read-only; or one the user may not write (not as root, who passes that check);
// or a plain one where no file may grow past a size (RLIMIT_FSIZE), a full disk for anyone.
enum class Folder { plain, smallDisk, readOnly, noWriteRight, fileSizeLimit };
// What ImagemCapturada.jpg is after the case: none, the earlier photo byte for byte, a complete
// JPEG of the frame, or what the case itself put there (a folder).
enum class Photo { absent, earlier, fresh, asMade };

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
    bool resize(long bytes) { return remount(MS_NOSUID | MS_NODEV, sizeOption(bytes)); }
    bool setReadOnly(bool readOnly)
    {
        return remount(MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0), {});
    }

private:
    bool remount(unsigned long flags, const QByteArray &options)
    {
        return ::mount("tmpfs", qPrintable(dir_.path()), "tmpfs", MS_REMOUNT | flags,
                       options.isEmpty() ? nullptr : options.constData()) == 0;
    }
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
    const QString problem = jpegProblem(dir + "/" + jpegName, QSize(frameSize.width, frameSize.height));
    if (!problem.isEmpty())
        QTest::qFail(qPrintable("no error shown, yet " + problem), __FILE__, __LINE__);
    return {};
}

// The expected text with the directory filled in where it has a place for it.
QString withDirectory(const QString &shown, const QString &dir)
{
    return shown.contains("%1") ? shown.arg(dir) : shown;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every entry of a folder: its name, and its kind with its bytes, a link's target or "folder".
QMap<QString, QByteArray> everythingIn(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    const QDir folder(dir);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink())
            entries[entry.fileName()] = "link to " + QFile::encodeName(entry.symLinkTarget());
        else if (entry.isDir())
            entries[entry.fileName()] = "folder";
        else
            entries[entry.fileName()] = "file " + contents(entry.filePath());
    }
    return entries;
}

QStringList namesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// What ImagemCapturada.jpg in dir is not, of what it should be; empty when it is.
QString photoProblem(const QString &dir, Photo photo)
{
    const QString path = dir + "/" + jpegName;
    const QFileInfo info(path);
    switch (photo) {
    case Photo::absent:
        return info.exists() || info.isSymLink() ? "the photo is there" : QString();
    case Photo::earlier:
        return info.isSymLink() || contents(path) != earlierPhoto ? "the earlier photo changed" : QString();
    case Photo::fresh:
        if (info.isSymLink())
            return "the photo is a link";
        return jpegProblem(path, QSize(frameSize.width, frameSize.height));
    case Photo::asMade:
        break;
    }
    return {};
}

// The case's changes. Links lead into the outside folder, which holds a photo and a bitmap
// of its own; nothing there may change.
DirectoryChange linkTo(const QString &name, const QString &target)
{
    return [=](const QString &dir, const QString &outside) {
        const QString to = target.startsWith('/') ? target : outside + "/" + target;
        QVERIFY(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(dir + "/" + name).constData()) == 0);
    };
}

DirectoryChange hardLinkTo(const QString &name, const QString &target)
{
    return [=](const QString &dir, const QString &outside) {
        QVERIFY(::link(QFile::encodeName(outside + "/" + target).constData(),
                       QFile::encodeName(dir + "/" + name).constData()) == 0);
    };
}

DirectoryChange folderAt(const QString &name)
{
    return [=](const QString &dir, const QString &) { QVERIFY(QDir(dir).mkdir(name)); };
}

const DirectoryChange nothing = [](const QString &, const QString &) {};

// The earlier photo, written before the case is made.
void putEarlierPhoto(const QString &dir)
{
    QFile file(dir + "/" + jpegName);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlierPhoto) == earlierPhoto.size());
}

// The folder the case needs, made the working directory while it lives; skip() is why it
// cannot be had here.
class CaseFolder {
public:
    CaseFolder(Folder kind, long bytes) : kind_(kind), bytes_(bytes)
    {
        if (kind == Folder::noWriteRight && ::geteuid() == 0)
            skip_ = "root passes permission checks; test_file_faults_unprivileged runs this as a user without rights";
        if (kind == Folder::smallDisk || kind == Folder::readOnly) {
            disk_.emplace(kind == Folder::smallDisk ? bytes : 64 * bitmapBytes);
            if (!disk_->error().isEmpty())
                skip_ = "cannot mount a small tmpfs here (" + disk_->error() + "); needs CAP_SYS_ADMIN";
        }
        if (!skip_.isEmpty())
            return;
        path_ = QFileInfo(disk_ ? disk_->path() : scratch_.path()).canonicalFilePath();
        cwd_.emplace(path_);
    }
    ~CaseFolder() { allowWrites(); }

    QString skip() const { return skip_; }
    QString path() const { return path_; }

    // After the case is made in it: the folder takes no more writes.
    bool forbidWrites()
    {
        if (kind_ == Folder::readOnly)
            return disk_->setReadOnly(true);
        if (kind_ == Folder::noWriteRight)
            return ::chmod(QFile::encodeName(path_).constData(), 0555) == 0;
        if (kind_ == Folder::fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
            if (::getrlimit(RLIMIT_FSIZE, &savedLimit_) != 0)
                return false;
            const rlimit limit{rlim_t(bytes_), savedLimit_.rlim_max};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        return true;
    }
    // Room and rights again, as a user would make them.
    bool allowWrites()
    {
        if (!skip_.isEmpty())
            return true;
        if (kind_ == Folder::smallDisk)
            return disk_->resize(64 * bitmapBytes);
        if (kind_ == Folder::readOnly)
            return disk_->setReadOnly(false);
        if (kind_ == Folder::noWriteRight)
            return ::chmod(QFile::encodeName(path_).constData(), 0700) == 0;
        if (kind_ == Folder::fileSizeLimit && savedLimit_.rlim_max != 0)
            return ::setrlimit(RLIMIT_FSIZE, &savedLimit_) == 0;
        return true;
    }

private:
    Folder kind_;
    long bytes_;
    rlimit savedLimit_{};
    QTemporaryDir scratch_;
    std::optional<SmallFileSystem> disk_;
    std::optional<WorkingIn> cwd_;
    QString path_;
    QString skip_;
};

} // namespace

Q_DECLARE_METATYPE(Folder)
Q_DECLARE_METATYPE(Photo)

class TestFileFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setCameras("camera, name=A, modes=(GstCaps)[video/x-raw, width=320, height=240]"); }
    void snapshot_data();
    void snapshot();
    void cancel_data();
    void cancel();
    void removedDirectoryStillLetsTheWindowClose();
    void workingDirectoryOfAnyLength();
};

// Every way the working directory can stand in the snapshot's way, with and without an
// earlier photo: what the snapshot shows, what it leaves in the folder, and that nothing
// outside the folder changes. After an error, the user puts things right and the next
// snapshot works.
void TestFileFaults::snapshot_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<long>("bytes"); // the small disk's size
    QTest::addColumn<DirectoryChange>("makeCase");
    QTest::addColumn<DirectoryChange>("undo");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QString>("shown"); // %1: the working directory
    QTest::addColumn<Photo>("photo");
    QTest::addColumn<QStringList>("left"); // every name left in the folder

    const long bitmapPages = (bitmapBytes + page - 1) / page;
    const QStringList onlyPhoto{jpegName};
    const auto removeEntry = [](const QString &name) {
        return DirectoryChange([name](const QString &dir, const QString &) {
            QVERIFY(QDir(dir).rmdir(name) || QFile::remove(dir + "/" + name));
        });
    };

    for (const bool earlier : {false, true}) {
        const char *with = earlier ? ", earlier photo" : "";
        const Photo kept = earlier ? Photo::earlier : Photo::absent;
        const QStringList keptNames = earlier ? onlyPhoto : QStringList();
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s%s", name, with); };

        row("plain folder") << Folder::plain << 0L << nothing << DirectoryChange() << earlier << QString()
                             << Photo::fresh << onlyPhoto;
        // Links and second hard links at the bitmap's name are replaced, never written through.
        row("bitmap links to a file outside") << Folder::plain << 0L << linkTo(bmpName, "picture.bmp")
                                               << DirectoryChange() << earlier << QString() << Photo::fresh << onlyPhoto;
        row("bitmap is a dangling link") << Folder::plain << 0L << linkTo(bmpName, "new.bmp") << DirectoryChange()
                                          << earlier << QString() << Photo::fresh << onlyPhoto;
        row("bitmap links into a missing folder") << Folder::plain << 0L << linkTo(bmpName, "missing/x.bmp")
                                                   << DirectoryChange() << earlier << QString() << Photo::fresh
                                                   << onlyPhoto;
        row("bitmap links to a full device") << Folder::plain << 0L << linkTo(bmpName, "/dev/full")
                                              << DirectoryChange() << earlier << QString() << Photo::fresh
                                              << onlyPhoto;
        row("bitmap is a hard link to a file outside") << Folder::plain << 0L << hardLinkTo(bmpName, "picture.bmp")
                                                        << DirectoryChange() << earlier << QString() << Photo::fresh
                                                        << onlyPhoto;
        row("bitmap is a folder") << Folder::plain << 0L << folderAt(bmpName) << removeEntry(bmpName) << earlier
                                   << "Cannot create file \"%1/ImagemCapturada.bmp\". Is a directory." << kept
                                   << (QStringList{bmpName} + keptNames);
        row("read-only folder") << Folder::readOnly << 0L << nothing << DirectoryChange() << earlier
                                 << "Cannot create file \"%1/ImagemCapturada.bmp\". Read-only file system." << kept
                                 << keptNames;
        row("folder without the right to write") << Folder::noWriteRight << 0L << nothing << DirectoryChange()
                                                  << earlier
                                                  << "Cannot create file \"%1/ImagemCapturada.bmp\". Permission denied."
                                                  << kept << keptNames;
        row("file size limit at the bitmap")
            << Folder::fileSizeLimit << 16 * page << nothing << DirectoryChange() << earlier
            << "Cannot write file \"%1/ImagemCapturada.bmp\". File too large." << kept << keptNames;
        row("full disk at the bitmap") << Folder::smallDisk << 16 * page << nothing << DirectoryChange() << earlier
                                        << "Cannot write file \"%1/ImagemCapturada.bmp\". No space left on device."
                                        << kept << keptNames;
        // The bitmap's blocks stay taken until the conversion has read it; one page is too
        // little for the JPEG of a 320 x 240 test pattern.
        row("full disk at the JPEG") << Folder::smallDisk << (bitmapPages + 1 + (earlier ? 1 : 0)) * page << nothing
                                      << DirectoryChange() << earlier
                                      << "Cannot write file \"%1/ImagemCapturada.jpg\". No space left on device."
                                      << kept << keptNames;
        row("room on the small disk") << Folder::smallDisk << 4 * bitmapPages * page << nothing << DirectoryChange()
                                       << earlier << QString() << Photo::fresh << onlyPhoto;
    }
    // A link or a folder in the JPEG's place takes the earlier photo's.
    QTest::newRow("JPEG links to a file outside") << Folder::plain << 0L << linkTo(jpegName, "photo.jpg")
                                         << DirectoryChange() << false << QString() << Photo::fresh << onlyPhoto;
    QTest::newRow("JPEG is a dangling link") << Folder::plain << 0L << linkTo(jpegName, "new.jpg") << DirectoryChange()
                                    << false << QString() << Photo::fresh << onlyPhoto;
    QTest::newRow("JPEG links to a full device") << Folder::plain << 0L << linkTo(jpegName, "/dev/full")
                                        << DirectoryChange() << false << QString() << Photo::fresh << onlyPhoto;
    QTest::newRow("JPEG is a hard link to a file outside") << Folder::plain << 0L << hardLinkTo(jpegName, "photo.jpg")
                                                  << DirectoryChange() << false << QString() << Photo::fresh
                                                  << onlyPhoto;
    // A folder there stays.
    QTest::newRow("JPEG is a folder") << Folder::plain << 0L << folderAt(jpegName) << removeEntry(jpegName) << false
                                      << "Cannot create file \"%1/ImagemCapturada.jpg\". Is a directory."
                                      << Photo::asMade << onlyPhoto;
    // With the directory gone there is no absolute path to show.
    QTest::newRow("working directory removed")
        << Folder::plain << 0L
        << DirectoryChange([](const QString &dir, const QString &) { QVERIFY(::rmdir(qPrintable(dir)) == 0); })
        << DirectoryChange([](const QString &dir, const QString &) {
               QVERIFY(QDir().mkpath(dir));
               QVERIFY(QDir::setCurrent(dir));
           })
        << false << "Cannot create file \"ImagemCapturada.bmp\". No such file or directory." << Photo::absent
        << QStringList();
}

void TestFileFaults::snapshot()
{
    QFETCH(Folder, folder);
    QFETCH(long, bytes);
    QFETCH(DirectoryChange, makeCase);
    QFETCH(DirectoryChange, undo);
    QFETCH(bool, earlier);
    QFETCH(QString, shown);
    QFETCH(Photo, photo);
    QFETCH(QStringList, left);

    LiveWindow live;
    QVERIFY(waitForFrame(live.window, frameSize));
    CaseFolder cwd(folder, bytes);
    if (!cwd.skip().isEmpty())
        QSKIP(qPrintable(cwd.skip()));
    const QString dir = cwd.path();
    QVERIFY(!dir.isEmpty() && QDir::current().canonicalPath() == dir);
    QTemporaryDir outsideFolder;
    const QString outside = outsideFolder.path();
    {
        QFile photoOutside(outside + "/photo.jpg"), bitmapOutside(outside + "/picture.bmp");
        QVERIFY(photoOutside.open(QIODevice::WriteOnly) && photoOutside.write("\xff\xd8 a photo outside \xff\xd9") > 0);
        QVERIFY(bitmapOutside.open(QIODevice::WriteOnly) && bitmapOutside.write("BM a bitmap outside") > 0);
    }
    const auto outsideBefore = everythingIn(outside);
    const QByteArray deviceBefore = "/dev/full is " + QByteArray::number(QFileInfo("/dev/full").exists());

    if (earlier)
        putEarlierPhoto(dir);
    makeCase(dir, outside);
    QVERIFY(cwd.forbidWrites());

    QCOMPARE(snapshotIn(live.window, dir), withDirectory(shown, dir));
    QVERIFY(live.window.isVisible());
    QCOMPARE(namesIn(dir), left);
    const QString problem = photoProblem(dir, photo);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(everythingIn(outside), outsideBefore);
    QCOMPARE("/dev/full is " + QByteArray::number(QFileInfo("/dev/full").exists()), deviceBefore);

    if (shown.isEmpty())
        return;
    QVERIFY(cwd.allowWrites());
    if (undo)
        undo(dir, outside);
    QCOMPARE(snapshotIn(live.window, dir), QString());
    QCOMPARE(namesIn(dir), QStringList{jpegName});
}

// "Cancelar" removes the photo, and only the name in the working directory: a link goes, what
// it leads to stays. A photo that cannot be removed is an error and the window stays open; a
// missing one is none.
void TestFileFaults::cancel_data()
{
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<DirectoryChange>("makeCase");
    QTest::addColumn<bool>("earlier");
    QTest::addColumn<QString>("shown"); // %1: the working directory; empty: no box, the window closes
    QTest::addColumn<QStringList>("left");

    const QStringList nothingLeft;
    QTest::newRow("no photo") << Folder::plain << nothing << false << QString() << nothingLeft;
    QTest::newRow("earlier photo") << Folder::plain << nothing << true << QString() << nothingLeft;
    QTest::newRow("photo links to a file outside") << Folder::plain << linkTo(jpegName, "photo.jpg") << false
                                                   << QString() << nothingLeft;
    QTest::newRow("photo is a dangling link") << Folder::plain << linkTo(jpegName, "new.jpg") << false << QString()
                                              << nothingLeft;
    QTest::newRow("photo is a folder") << Folder::plain << folderAt(jpegName) << false
                                       << "Cannot delete file \"%1/ImagemCapturada.jpg\". Is a directory."
                                       << QStringList{jpegName};
    QTest::newRow("read-only folder, earlier photo")
        << Folder::readOnly << nothing << true
        << "Cannot delete file \"%1/ImagemCapturada.jpg\". Read-only file system." << QStringList{jpegName};
    // A read-only file system refuses to remove even a name that is not there.
    QTest::newRow("read-only folder, no photo") << Folder::readOnly << nothing << false << QString() << nothingLeft;
    QTest::newRow("folder without the right to write, earlier photo")
        << Folder::noWriteRight << nothing << true
        << "Cannot delete file \"%1/ImagemCapturada.jpg\". Permission denied." << QStringList{jpegName};
    QTest::newRow("folder without the right to write, no photo")
        << Folder::noWriteRight << nothing << false << QString() << nothingLeft;
}

void TestFileFaults::cancel()
{
    QFETCH(Folder, folder);
    QFETCH(DirectoryChange, makeCase);
    QFETCH(bool, earlier);
    QFETCH(QString, shown);
    QFETCH(QStringList, left);

    CaseFolder cwd(folder, 0);
    if (!cwd.skip().isEmpty())
        QSKIP(qPrintable(cwd.skip()));
    const QString dir = cwd.path();
    QTemporaryDir outsideFolder;
    const QString outside = outsideFolder.path();
    {
        QFile photoOutside(outside + "/photo.jpg");
        QVERIFY(photoOutside.open(QIODevice::WriteOnly) && photoOutside.write("\xff\xd8 a photo outside \xff\xd9") > 0);
    }
    const auto outsideBefore = everythingIn(outside);
    if (earlier)
        putEarlierPhoto(dir);
    makeCase(dir, outside);
    QVERIFY(cwd.forbidWrites());

    LiveWindow live;
    ModalCatcher catcher;
    live.window.BitBtn9->click();

    QCOMPARE(catcher.message().seen ? catcher.message().text : QString(), withDirectory(shown, dir));
    QCOMPARE(live.window.isVisible(), !shown.isEmpty());
    QCOMPARE(namesIn(dir), left);
    if (earlier && !left.isEmpty())
        QCOMPARE(contents(dir + "/" + jpegName), earlierPhoto);
    QCOMPARE(everythingIn(outside), outsideBefore);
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
