// Tests of the BMP file writer and reader: the exact bytes written, round trips, the file
// variants read, malformed files refused, and the error texts.
#include "BmpReader.h"
#include "ImagingTestSupport.h"

#include "imaging/ImagingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using imaging::Bitmap;

namespace {

// Overwrites four bytes in place, in the machine's byte order, which must be little-endian to
// match the format. The array must already reach at + 4. Calling data() detaches a shared
// QByteArray, so the one it was copied from keeps its bytes.
void put32(QByteArray &bytes, int at, quint32 value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

void put16(QByteArray &bytes, int at, quint16 value)
{
    std::memcpy(bytes.data() + at, &value, 2);
}

// The folder is deleted on return, so the bytes are read before that.
QByteArray fileOf(const Bitmap &bitmap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.bmp");
    imaging::writeBmpFile(path.toStdString(), bitmap);
    return imagingtest::readBytes(path);
}

// The bytes a valid 5 x 3 file starts from; each malformed case changes one thing.
QByteArray validFile()
{
    // Rows of 15 bytes are padded to 16, so the file has 54 + 3 * 16 = 102 bytes. The offsets and
    // limits in the cases below rest on this size.
    return fileOf(imagingtest::makePattern(5, 3));
}

// What the reader makes of a file holding these bytes.
Bitmap readFromBytes(const QByteArray &bytes)
{
    // The reader's exception passes through to the caller, and the folder is still removed on the
    // way out.
    QTemporaryDir dir;
    const QString path = dir.filePath("given.bmp");
    imagingtest::writeBytes(path, bytes);
    return imagingtest::readBmpFile(path.toStdString());
}

// Compares row by row through scanLine and only the width * 3 bytes of real pixels, so padding
// does not count.
bool samePicture(const Bitmap &a, const Bitmap &b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.scanLine(y), b.scanLine(y), std::size_t(a.width()) * 3) != 0)
            return false;
    }
    return true;
}

// The expected text comes from strerror itself, so the tests do not depend on how the C library
// words an error.
QString reason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace

class TestBmpFile : public QObject {
    Q_OBJECT
private slots:
    void writesHeadersAndPaddedRows();
    void roundTrip_data();
    void roundTrip();
    void readsVariants_data();
    void readsVariants();
    void emptyBitmapIsEmptyFile();
    void writeReplacesLongerFile();
    void refusesMalformed_data();
    void refusesMalformed();
    void openFailures_data();
    void openFailures();
    void writeFailures_data();
    void writeFailures();
    void writeLeavesWhatLinksLeadToAlone_data();
    void writeLeavesWhatLinksLeadToAlone();

private:
    // A member rather than a local, because writeFailures_data puts the folder and the pipe here
    // and writeFailures uses them after it has returned.
    QTemporaryDir scratch_;
};

void TestBmpFile::writesHeadersAndPaddedRows()
{
    Bitmap bitmap(3, 2);
    // Nine bytes are the three pixels of a row; the three padding bytes are left as the bitmap
    // made them, and the file must hold them as zeros.
    std::memset(bitmap.scanLine(0), 0x11, 9);
    std::memset(bitmap.scanLine(1), 0x22, 9);
    const QByteArray bytes = fileOf(bitmap);

    QByteArray expected;
    // Appends the lowest byte first, whatever the machine's own order, so the expected bytes do
    // not rest on the same assumption as a memcpy of integers.
    const auto le = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            expected.append(char((value >> (8 * i)) & 0xff));
    };
    expected.append("BM");
    // Each row takes 9 bytes padded to 12, so two rows make 24 and the whole file 78, with the
    // pixels starting at 54.
    le(54 + 24, 4); le(0, 4); le(54, 4);                  // file header
    le(40, 4); le(3, 4); le(2, 4); le(1, 2); le(24, 2);   // information header
    le(0, 4); le(24, 4); le(0, 4); le(0, 4); le(0, 4); le(0, 4);
    expected.append(QByteArray(9, 0x22)).append(QByteArray(3, 0)); // bottom row first
    expected.append(QByteArray(9, 0x11)).append(QByteArray(3, 0));
    // Compared as hex so that a mismatch prints as readable bytes.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
}

void TestBmpFile::roundTrip_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Widths 1 to 4 cover each possible padding: 1, 2, 3 and 0 bytes.
    for (const auto &[w, h] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 7}, {641, 479}})
        QTest::addRow("%dx%d", w, h) << w << h;
}

void TestBmpFile::roundTrip()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    const std::string path = dir.filePath("round.bmp").toStdString();
    const Bitmap written = imagingtest::makePattern(width, height);
    imaging::writeBmpFile(path, written);
    const Bitmap read = imagingtest::readBmpFile(path);
    QVERIFY(samePicture(read, written));
    // Stricter than samePicture: the stored order of the rows and the padding bytes must match as
    // well.
    QVERIFY(std::equal(read.pixels().begin(), read.pixels().end(), written.pixels().begin(),
                       written.pixels().end()));
}

void TestBmpFile::readsVariants_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = validFile();
    QTest::newRow("bottom-up") << valid;
    QTest::newRow("top-down") << imagingtest::topDownBmpBytes(imagingtest::makePattern(5, 3));
    // Ten filler bytes move the pixels from 54 to 64. The filler is not zero, so a reader that
    // ignored the offset field would get a wrong picture.
    QByteArray gap = valid;
    gap.insert(54, QByteArray(10, '\x7f'));
    put32(gap, 10, 64);
    QTest::newRow("gap before pixels") << gap;
    QByteArray v5 = valid;
    // Grows the information header from 40 to 124 bytes by inserting 84 after it; the pixels then
    // start at 14 + 124 = 138. The header's own size field and the offset must both follow.
    v5.insert(54, QByteArray(124 - 40, 0));
    put32(v5, 14, 124);
    put32(v5, 10, 138);
    QTest::newRow("124-byte information header") << v5;
    QTest::newRow("bytes after pixels") << valid + QByteArray(100, 'x');
    QByteArray sloppy = valid;
    // The reader has to work out sizes from width and height, as these two fields may hold 0.
    put32(sloppy, 2, 0);  // file size
    put32(sloppy, 34, 0); // image size
    put32(sloppy, 38, 2835);
    put32(sloppy, 42, 2835);
    QTest::newRow("sizes 0, resolution set") << sloppy;
}

void TestBmpFile::readsVariants()
{
    QFETCH(QByteArray, bytes);
    // Every variant is the same picture in other clothes, so one expected bitmap serves them all.
    QVERIFY(samePicture(readFromBytes(bytes), imagingtest::makePattern(5, 3)));
}

void TestBmpFile::emptyBitmapIsEmptyFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.bmp");
    imaging::writeBmpFile(path.toStdString(), Bitmap());
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFile(path).size(), 0);
    // The empty file reads back as an empty bitmap instead of being refused, although one stray
    // byte is refused below.
    QVERIFY(imagingtest::readBmpFile(path.toStdString()).isEmpty());
}

void TestBmpFile::writeReplacesLongerFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("again.bmp");
    // Longer than what is written next, so any leftover of the old content would show in the size.
    imagingtest::writeBytes(path, QByteArray(10000, 'x'));
    imaging::writeBmpFile(path.toStdString(), imagingtest::makePattern(2, 2));
    // Rows of 6 bytes are padded to 8, so two rows take 16 after the 54 bytes of headers.
    QCOMPARE(QFile(path).size(), 54 + 16);
    imaging::writeBmpFile(path.toStdString(), Bitmap(0, 0));
    QCOMPARE(QFile(path).size(), 0);
}

void TestBmpFile::refusesMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = validFile();
    // Works on a copy of the valid file, so a case differs from it in one field only and the
    // refusal can be put down to that field.
    const auto with32 = [&](int at, quint32 value) { QByteArray b = valid; put32(b, at, value); return b; };
    const auto with16 = [&](int at, quint16 value) { QByteArray b = valid; put16(b, at, value); return b; };
    QTest::newRow("one byte") << QByteArray("B");
    QTest::newRow("text") << QByteArray("hello, this is not a picture at all, just some text\n");
    QTest::newRow("not BM") << QByteArray("MB" + valid.mid(2));
    // The file header takes 14 bytes and the information header 40, so 13 and 53 each stop one
    // byte short.
    QTest::newRow("file header cut") << valid.left(13);
    QTest::newRow("information header cut") << valid.left(53);
    QTest::newRow("headers only") << valid.left(54);
    // The byte cut off is padding of the top row, which is stored last: the reader wants even the
    // final row's padding to be present.
    QTest::newRow("last pixel byte missing") << valid.left(valid.size() - 1);
    QTest::newRow("offset past end") << with32(10, quint32(valid.size() + 1));
    QTest::newRow("offset 4 GiB") << with32(10, 0xffffffffu);
    QTest::newRow("offset inside headers") << with32(10, 20);
    QTest::newRow("12-byte core header") << with32(14, 12);
    QTest::newRow("information header 4 GiB") << with32(14, 0xfffffff0u);
    QTest::newRow("planes 0") << with16(26, 0);
    QTest::newRow("1 bit") << with16(28, 1);
    QTest::newRow("8 bits") << with16(28, 8);
    QTest::newRow("16 bits") << with16(28, 16);
    QTest::newRow("32 bits") << with16(28, 32);
    QTest::newRow("RLE8") << with32(30, 1);
    QTest::newRow("bit fields") << with32(30, 3);
    QTest::newRow("embedded JPEG") << with32(30, 4);
    QTest::newRow("width 0") << with32(18, 0);
    QTest::newRow("width negative") << with32(18, quint32(-5));
    QTest::newRow("height 0") << with32(22, 0);
    // This value has no positive counterpart in 32 bits, so it must be refused before the sign is
    // dropped.
    QTest::newRow("height most negative") << with32(22, 0x80000000u);
    // Six pixels need 18 bytes, padded to 20, so three rows take 60 where the file holds 48.
    QTest::newRow("width too big for file") << with32(18, 6);
    // Four rows of 16 bytes need 64, again more than 48. The top-down case asks for the same four
    // rows through a negative height.
    QTest::newRow("height too big for file") << with32(22, 4);
    QTest::newRow("top-down too tall") << with32(22, quint32(-4));
    QTest::newRow("width huge") << with32(18, 0x7fffffffu);
    QTest::newRow("height huge") << with32(22, 0x7fffffffu);
    // A padded row takes 6442450944 bytes, and times 2147483647 rows that passes the largest
    // signed 64-bit number, so the size check must not overflow.
    QByteArray both = with32(18, 0x7fffffffu);
    put32(both, 22, 0x7fffffffu);
    QTest::newRow("both huge") << both;
}

void TestBmpFile::refusesMalformed()
{
    QFETCH(QByteArray, bytes);
    try {
        readFromBytes(bytes);
        QFAIL("a malformed file was read");
    } catch (const imaging::ImagingError &error) {
        // The same text is expected for each malformed file, whichever field is at fault.
        QCOMPARE(QString(error.what()), QString("Bitmap image is not valid"));
    }
}

void TestBmpFile::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errorNumber");
    QTest::newRow("missing") << "missing.bmp" << ENOENT;
    QTest::newRow("in a missing folder") << "nowhere/missing.bmp" << ENOENT;
    QTest::newRow("a folder") << "folder.bmp" << EISDIR;
    // A link at the name is not followed, even to a valid bitmap.
    QTest::newRow("a link") << "link.bmp" << ELOOP;
}

void TestBmpFile::openFailures()
{
    QFETCH(QString, name);
    QFETCH(int, errorNumber);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder.bmp"));
    // All the names are set up for every row, so a row differs only in the name it opens.
    imaging::writeBmpFile(dir.filePath("valid.bmp").toStdString(), imagingtest::makePattern(2, 2));
    // The link's target is relative and resolves from the link's own folder, so it leads to the
    // valid file.
    QVERIFY(QFile::link("valid.bmp", dir.filePath("link.bmp")));
    // A relative name: the text shows it made absolute.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Stays empty if nothing is thrown, which then fails the comparison at the end.
    QString message;
    try {
        imagingtest::readBmpFile(name.toStdString());
    } catch (const imaging::ImagingError &error) {
        message = error.what();
    }
    // Restored before the comparison, which returns on failure and would otherwise leave the
    // process in a folder about to be deleted.
    QDir::setCurrent(previous);
    QCOMPARE(message, QString("Cannot open file \"%1\". %2").arg(dir.filePath(name), reason(errorNumber)));
}

void TestBmpFile::writeFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("sizeLimit"); // RLIMIT_FSIZE while writing; 0 for none
    QTest::addColumn<QString>("expected");
    QVERIFY(QDir(scratch_.path()).mkpath("folder.bmp"));
    const QString folder = scratch_.filePath("folder.bmp");
    const QString nowhere = scratch_.filePath("nowhere/file.bmp");
    const QString pipe = scratch_.filePath("pipe.bmp");
    // A pipe stands for whatever is neither a file nor a link. Nobody has it open for reading, so
    // it must be refused without waiting on it.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString limited = scratch_.filePath("limited.bmp");
    QTest::newRow("a folder") << folder << qint64(0)
        << QString("Cannot create file \"%1\". %2").arg(folder, reason(EISDIR));
    QTest::newRow("in a missing folder") << nowhere << qint64(0)
        << QString("Cannot create file \"%1\". %2").arg(nowhere, reason(ENOENT));
    // Only an earlier file or a link is replaced; anything else keeps the name.
    QTest::newRow("a pipe") << pipe << qint64(0)
        << QString("Cannot create file \"%1\". %2").arg(pipe, reason(EEXIST));
    // The 20 x 10 picture needs 54 + 10 * 60 = 654 bytes, so a limit of 100 stops the write
    // partway.
    QTest::newRow("cut short by the file size limit") << limited << qint64(100)
        << QString("Cannot write file \"%1\". %2").arg(limited, reason(EFBIG));
}

void TestBmpFile::writeFailures()
{
    QFETCH(QString, path);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, expected);
    const QFileInfo before(path);
    rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // The limit holds for the whole process. The guard lifts it on every way out, including the
    // early returns of failed checks, so later tests can write again.
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &saved); });
    if (sizeLimit > 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        // Only the soft limit is lowered. The hard one is kept, as an ordinary process could not
        // raise it again afterwards.
        const rlimit limit{rlim_t(sizeLimit), saved.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    try {
        imaging::writeBmpFile(path.toStdString(), imagingtest::makePattern(20, 10));
        QFAIL("the write was reported as done");
    } catch (const imaging::ImagingError &error) {
        QCOMPARE(QString(error.what()), expected);
    }
    // What was at the name is still there; a file cut short is not.
    const QFileInfo after(path);
    QCOMPARE(after.exists(), before.exists());
    if (before.exists())
        QCOMPARE(after.isDir(), before.isDir());
}

// A link or a second hard link at the name is replaced by a file of its own; what it led to
// is never written, created nor emptied.
void TestBmpFile::writeLeavesWhatLinksLeadToAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file elsewhere") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("hard link to a file elsewhere") << "hard";
}

void TestBmpFile::writeLeavesWhatLinksLeadToAlone()
{
    QFETCH(QString, kind);
    // Two folders, so that what the link leads to lies outside the folder being written to.
    QTemporaryDir here, elsewhere;
    const QString target = elsewhere.filePath("target");
    const QByteArray kept("not to be touched");
    // For the dangling case the target is left missing, so its appearance later would show that
    // the write followed the link.
    if (kind != "dangling")
        imagingtest::writeBytes(target, kept);
    const QString path = here.filePath("picture.bmp");
    // A hard link is a second name for the same content, so emptying or writing the file in place
    // would change the target too.
    if (kind == "hard")
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0);
    else
        QVERIFY(QFile::link(target, path));

    const Bitmap bitmap = imagingtest::makePattern(5, 3);
    imaging::writeBmpFile(path.toStdString(), bitmap);

    // isSymLink looks at the name itself and not at what it leads to, so this proves that the link
    // was replaced.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(samePicture(imagingtest::readBmpFile(path.toStdString()), bitmap));
    if (kind == "dangling")
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(imagingtest::readBytes(target), kept);
}

// Runs the tests without creating an application object, as none of them needs an event loop.
QTEST_APPLESS_MAIN(TestBmpFile)
#include "test_bmpfile.moc"
