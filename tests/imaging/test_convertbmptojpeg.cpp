// Tests of ConvertBmpToJpeg: byte for byte against cjpeg, colours and orientation after
// decoding, the output name, empty and bad input, and output that cannot be written.
#include "ImagingTestSupport.h"

#include "imaging/BmpFile.h"
#include "imaging/ConvertBmpToJpeg.h"
#include "imaging/ImagingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <jpeglib.h>
#include <jerror.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using imagingtest::readBytes;

// A macro because QSKIP returns from the function it stands in: inside a helper function it would
// leave the helper and the test would go on without the tools. It belongs at the start of a test,
// before there is anything to undo.
#define REQUIRE_TOOLS()                                                                  \
    if (imagingtest::findTool("cjpeg").isEmpty() || imagingtest::findTool("djpeg").isEmpty()) \
        QSKIP("cjpeg and djpeg (libjpeg-turbo-progs) are not installed")

namespace {

// The message of the ImagingError the conversion raises; empty when it raises none.
QString conversionError(const QString &path)
{
    // Exceptions of other types are not caught here, so they surface as a test failure instead of
    // passing for a message.
    try {
        ConvertBmpToJpeg(path.toStdString());
    } catch (const imaging::ImagingError &error) {
        return error.what();
    }
    return {};
}

// What cjpeg makes of the bitmap, written to a file of its own.
QByteArray oracleFor(const imaging::Bitmap &bitmap, const QTemporaryDir &dir)
{
    // The name differs from those the tests convert, so the oracle can share their folder without
    // touching input or output. The file stays behind: a test that lists the folder afterwards has
    // to remove it first.
    const QString path = dir.filePath("oracle.bmp");
    imaging::writeBmpFile(path.toStdString(), bitmap);
    return imagingtest::cjpegOf(path);
}

// Expected messages are built from the error number at run time, as the wording of strerror
// depends on the system and the locale.
QString reason(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

bool near(const char *rgb, int red, int green, int blue)
{
    // JPEG is lossy, so a channel may be off by 10: for 250, values from 240 up pass. The cast
    // matters where char is signed: a byte of 255 would read as -1 and lie 256 away from the 255
    // wanted.
    const auto close = [](char got, int want) { return std::abs(std::uint8_t(got) - want) <= 10; };
    return close(rgb[0], red) && close(rgb[1], green) && close(rgb[2], blue);
}

// Paths as raw bytes: a name that is not UTF-8 would not survive a QString.
void addPathColumns()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
}

// The QByteArray constructor stops at the first zero byte, so a row cannot hold a path with one
// inside.
void addPathRow(const char *name, const char *input, const char *output)
{
    QTest::newRow(name) << QByteArray(input) << QByteArray(output);
}

// The names of the files in the folder, as the file system spells them.
QByteArrayList fileNamesIn(const std::string &folder)
{
    QByteArrayList names;
    // The iteration order is unspecified, so comparing the result with a list is sound for one
    // name at most. Hidden files are listed too, which lets a forgotten temporary file show up;
    // folders are left out.
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file())
            names.append(QByteArray::fromStdString(entry.path().filename().string()));
    }
    return names;
}

// Up to count bytes from the start of the file; fewer when it is shorter or missing.
QByteArray firstBytes(const std::string &path, int count)
{
    std::ifstream file(path, std::ios::binary);
    std::string bytes(std::size_t(count), '\0');
    file.read(bytes.data(), count);
    // After a short read gcount() is the number of bytes that did arrive, and 0 when the file
    // could not be opened, so the padding zeros are cut off.
    bytes.resize(std::size_t(file.gcount()));
    return QByteArray::fromStdString(bytes);
}

} // namespace

// Qt Test runs the private slots in the order declared, and repeats a test for each row set up by
// the slot of the same name plus _data. Apart from formsOutputPath, the tests work in a fresh
// temporary folder per row, so no row sees another's files.
class TestConvertBmpToJpeg : public QObject {
    Q_OBJECT
private slots:
    void matchesCjpeg_data();
    void matchesCjpeg();
    void readsTopDownBitmap();
    void keepsColours_data();
    void keepsColours();
    void keepsOrientation();
    void replacesExistingJpeg();
    void emptyBitmapGivesEmptyJpeg_data();
    void emptyBitmapGivesEmptyJpeg();
    void refusesUnreadableInput_data();
    void refusesUnreadableInput();
    void reportsUnwritableOutput_data();
    void reportsUnwritableOutput();
    void compressorErrorKeepsEarlierJpeg();
    void writeCutShortKeepsEarlierJpeg_data();
    void writeCutShortKeepsEarlierJpeg();
    void replacesLinksNotWhatTheyLeadTo_data();
    void replacesLinksNotWhatTheyLeadTo();
    void namesOutputFile_data();
    void namesOutputFile();
    void formsOutputPath_data();
    void formsOutputPath();
};

void TestConvertBmpToJpeg::matchesCjpeg_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Bitmap rows are padded to a multiple of four bytes. At three bytes a pixel, widths 1, 2, 3
    // and 4 need 1, 2, 3 and 0 bytes of padding, which covers the possible cases. Sizes such as
    // 7x13 and 15x17 also leave JPEG blocks partly filled at the right and bottom edges.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 4}, {2, 2},
        {3, 3}, {5, 3}, {7, 13}, {15, 17}, {31, 33}, {101, 67}, {640, 480}, {1280, 720},
        {1920, 1080}};
    for (const auto &[w, h] : sizes)
        QTest::addRow("%dx%d", w, h) << w << h;
}

void TestConvertBmpToJpeg::matchesCjpeg()
{
    REQUIRE_TOOLS();
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir dir;
    const imaging::Bitmap bitmap = imagingtest::makePattern(width, height);
    const QByteArray expected = oracleFor(bitmap, dir);
    // Without this check, a cjpeg run that produced nothing would agree with a conversion that
    // wrote nothing.
    QVERIFY(!expected.isEmpty());
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    imaging::writeBmpFile(bmp.toStdString(), bitmap);
    ConvertBmpToJpeg(bmp.toStdString());
    // A successful conversion consumes its input: the bitmap is gone once the JPEG is there.
    QVERIFY(!QFile::exists(bmp));
    const QByteArray actual = readBytes(dir.filePath("ImagemCapturada.jpg"));
    // Reports the two sizes instead of dumping image bytes; equal sizes in the message mean that
    // the contents differ.
    QVERIFY2(actual == expected, qPrintable(QString("%1 bytes, cjpeg wrote %2")
                                                .arg(actual.size()).arg(expected.size())));
}

void TestConvertBmpToJpeg::readsTopDownBitmap()
{
    REQUIRE_TOOLS();
    QTemporaryDir dir;
    // The oracle comes from the same picture stored by writeBmpFile, so a reader that ignored the
    // row order would yield an upside-down image and differ. A width of 37 gives rows of 111
    // bytes, which also brings one byte of padding into play.
    const imaging::Bitmap bitmap = imagingtest::makePattern(37, 23);
    const QString bmp = dir.filePath("top-down.bmp");
    imagingtest::writeBytes(bmp, imagingtest::topDownBmpBytes(bitmap));
    ConvertBmpToJpeg(bmp.toStdString());
    QVERIFY(readBytes(dir.filePath("top-down.jpg")) == oracleFor(bitmap, dir));
}

void TestConvertBmpToJpeg::keepsColours_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("red") << 255 << 0 << 0;
    QTest::newRow("green") << 0 << 255 << 0;
    QTest::newRow("blue") << 0 << 0 << 255;
    QTest::newRow("white") << 255 << 255 << 255;
    QTest::newRow("black") << 0 << 0 << 0;
    // Three different channel values catch swaps in which a grey or white would look the same:
    // with red and blue exchanged this reads 20, 140, 250.
    QTest::newRow("orange") << 250 << 140 << 20;
}

void TestConvertBmpToJpeg::keepsColours()
{
    REQUIRE_TOOLS();
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QTemporaryDir dir;
    const QString bmp = dir.filePath("solid.bmp");
    imaging::writeBmpFile(bmp.toStdString(), imagingtest::makeSolid(33, 21, red, green, blue));
    ConvertBmpToJpeg(bmp.toStdString());
    const auto decoded = imagingtest::decodeJpeg(dir.filePath("solid.jpg"));
    QCOMPARE(decoded.width, 33);
    QCOMPARE(decoded.height, 21);
    // The loop below relies on tightly packed pixels, 33 * 21 * 3 = 2079 bytes with no padding
    // between rows.
    QCOMPARE(decoded.rgb.size(), 33 * 21 * 3);
    // The message on failure is the pixel's index, counted row by row: 70 is row 2, column 4, as
    // 70 = 2 * 33 + 4.
    for (int i = 0; i < decoded.rgb.size(); i += 3)
        QVERIFY2(near(decoded.rgb.constData() + i, red, green, blue), qPrintable(QString::number(i / 3)));
}

void TestConvertBmpToJpeg::keepsOrientation()
{
    REQUIRE_TOOLS();
    // Top left red, top right green, bottom left blue, bottom right white.
    imaging::Bitmap bitmap(64, 48);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The colours are stored blue first, so {0, 0, 255} is red. The index counts quarters
            // row by row: x = 40, y = 30 gives 1 * 2 + 1 = 3, white.
            static const std::uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
            std::memcpy(bitmap.scanLine(y) + 3 * x, bgr[(y >= 24) * 2 + (x >= 32)], 3);
        }
    }
    QTemporaryDir dir;
    const QString bmp = dir.filePath("quarters.bmp");
    imaging::writeBmpFile(bmp.toStdString(), bitmap);
    ConvertBmpToJpeg(bmp.toStdString());
    const auto decoded = imagingtest::decodeJpeg(dir.filePath("quarters.jpg"));
    QCOMPARE(decoded.width, 64);
    QCOMPARE(decoded.height, 48);
    const auto at = [&](int x, int y) { return decoded.rgb.constData() + 3 * (y * 64 + x); };
    // The samples are the centres of the 32x24 quarters, far from the borders where compression
    // blurs neighbouring colours. A picture flipped top to bottom would show blue here, a mirrored
    // one green.
    QVERIFY(near(at(16, 12), 255, 0, 0));
    QVERIFY(near(at(48, 12), 0, 255, 0));
    QVERIFY(near(at(16, 36), 0, 0, 255));
    QVERIFY(near(at(48, 36), 255, 255, 255));
}

void TestConvertBmpToJpeg::replacesExistingJpeg()
{
    REQUIRE_TOOLS();
    QTemporaryDir dir;
    const QString jpg = dir.filePath("ImagemCapturada.jpg");
    // One mebibyte is far more than a 40x30 JPEG takes, so if the old file were overwritten
    // without being cut, its tail would remain and the comparison fail.
    imagingtest::writeBytes(jpg, QByteArray(1 << 20, 'x'));
    const imaging::Bitmap bitmap = imagingtest::makePattern(40, 30);
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    imaging::writeBmpFile(bmp.toStdString(), bitmap);
    ConvertBmpToJpeg(bmp.toStdString());
    QVERIFY(readBytes(jpg) == oracleFor(bitmap, dir));
}

void TestConvertBmpToJpeg::emptyBitmapGivesEmptyJpeg_data()
{
    QTest::addColumn<bool>("earlierJpeg");
    QTest::newRow("no earlier JPEG") << false;
    QTest::newRow("earlier JPEG") << true;
}

// A bitmap file of zero bytes is no error: it is deleted like a converted one and leaves a JPEG
// file of zero bytes, which also takes the place of an earlier JPEG. No cjpeg is involved, so the
// test runs without the tools.
void TestConvertBmpToJpeg::emptyBitmapGivesEmptyJpeg()
{
    QFETCH(bool, earlierJpeg);
    QTemporaryDir dir;
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    const QString jpg = dir.filePath("ImagemCapturada.jpg");
    imagingtest::writeBytes(bmp, {});
    if (earlierJpeg)
        imagingtest::writeBytes(jpg, QByteArray(5000, 'x'));
    ConvertBmpToJpeg(bmp.toStdString());
    QVERIFY(!QFile::exists(bmp));
    QVERIFY(QFile::exists(jpg));
    QCOMPARE(QFile(jpg).size(), 0);
}

void TestConvertBmpToJpeg::refusesUnreadableInput_data()
{
    // Null and empty differ here: an empty but non-null array would create a file of zero bytes,
    // which the conversion accepts.
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<QString>("expected");   // %1: the bitmap file's path
    QTest::newRow("missing") << QByteArray()
        << QString("Cannot open file \"%1\". ") + reason(ENOENT);
    QTest::newRow("not a bitmap") << QByteArray("GIF89a, a picture of another kind")
        << QString("Bitmap image is not valid");
    // The first two letters are those of a real bitmap, so checking them alone would let this
    // content through.
    QTest::newRow("8-bit bitmap") << QByteArray("BM").append(52, '\0').append(8, '\1')
        << QString("Bitmap image is not valid");
}

void TestConvertBmpToJpeg::refusesUnreadableInput()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    if (!content.isNull())
        imagingtest::writeBytes(bmp, content);
    // QString::arg warns when the string has no place marker, so the path is filled in just for
    // messages that name it.
    QCOMPARE(conversionError(bmp), expected.contains("%1") ? expected.arg(bmp) : expected);
    QCOMPARE(QFile::exists(bmp), !content.isNull()); // the bitmap file stays
    QVERIFY(!QFile::exists(dir.filePath("ImagemCapturada.jpg")));
}

void TestConvertBmpToJpeg::reportsUnwritableOutput_data()
{
    // Permission bits do not stop root, so the output is made unwritable by what it is.
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("output"); // what stands in the JPEG's place
    QTest::addColumn<QString>("expected");
    QTest::newRow("output is a folder") << "/" << "folder"
        << QString("Cannot create file \"%1\". ") + reason(EISDIR);
    // The message has to repeat the path as it was given, with both separators.
    QTest::newRow("doubled separator, output is a folder") << "//" << "folder"
        << QString("Cannot create file \"%1\". ") + reason(EISDIR);
}

void TestConvertBmpToJpeg::reportsUnwritableOutput()
{
    QFETCH(QString, separator);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Joined by hand so that the separator under test reaches the conversion unchanged.
    const QString jpg = dir.path() + separator + "ImagemCapturada.jpg";
    QVERIFY(QDir().mkdir(jpg));
    const QString bmp = dir.path() + separator + "ImagemCapturada.bmp";
    imaging::writeBmpFile(bmp.toStdString(), imagingtest::makePattern(16, 16));
    QCOMPARE(conversionError(bmp), expected.arg(jpg));
    // Unlike unreadable input, a failure on the output side comes too late to keep the bitmap.
    QVERIFY(!QFile::exists(bmp)); // deleted before the output was tried
}

void TestConvertBmpToJpeg::compressorErrorKeepsEarlierJpeg()
{
    QTemporaryDir dir;
    const QString jpg = dir.filePath("ImagemCapturada.jpg");
    // The space after \xd8 is needed: a hex escape swallows the hex digits that follow it, and the
    // "a" of "an" is one.
    const QByteArray earlier("\xff\xd8 an earlier snapshot \xff\xd9");
    imagingtest::writeBytes(jpg, earlier);
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    // Wider than a JPEG may be: libjpeg refuses it.
    imaging::writeBmpFile(bmp.toStdString(), imaging::Bitmap(JPEG_MAX_DIMENSION + 1, 1));
    // The number is taken from jerror.h, as the position of a message in libjpeg's list may differ
    // between builds.
    QCOMPARE(conversionError(bmp), QString("JPEG error #%1").arg(int(JERR_IMAGE_TOO_BIG)));
    QCOMPARE(readBytes(jpg), earlier);
    QVERIFY(!QFile::exists(bmp));
}

// A JPEG that cannot be written whole leaves the earlier one exactly as it was, and no
// temporary file beside it.
void TestConvertBmpToJpeg::writeCutShortKeepsEarlierJpeg_data()
{
    QTest::addColumn<bool>("earlierJpeg");
    QTest::newRow("earlier JPEG") << true;
    QTest::newRow("no earlier JPEG") << false;
}

void TestConvertBmpToJpeg::writeCutShortKeepsEarlierJpeg()
{
    QFETCH(bool, earlierJpeg);
    QTemporaryDir dir;
    const QString jpg = dir.filePath("ImagemCapturada.jpg");
    const QByteArray earlier("\xff\xd8 an earlier snapshot \xff\xd9");
    if (earlierJpeg)
        imagingtest::writeBytes(jpg, earlier);
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    // The bitmap must be written before the limit is set: its pixels alone take 64 * 48 * 3 = 9216
    // bytes.
    imaging::writeBmpFile(bmp.toStdString(), imagingtest::makePattern(64, 48));

    // No file may grow past 100 bytes: the JPEG's headers alone are longer.
    rlimit saved {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write fail with EFBIG, the error expected below.
    std::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered. The hard one stays, because an unprivileged process could
    // not raise it again to restore the old state.
    const rlimit limit{100, saved.rlim_max};
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    // The result is kept and checked after the limit is restored: a failing check returns at once
    // and would leave the limit on for the tests that follow.
    const QString error = conversionError(bmp);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    // Passing both values in one arg() call replaces them in a single pass, so a percent sign in
    // the path is not taken for a marker.
    QCOMPARE(error, QString("Cannot write file \"%1\". %2").arg(jpg, reason(EFBIG)));
    QCOMPARE(fileNamesIn(dir.path().toStdString()), earlierJpeg ? QByteArrayList{"ImagemCapturada.jpg"} : QByteArrayList{});
    if (earlierJpeg)
        QCOMPARE(readBytes(jpg), earlier);
}

// A link at the JPEG's name is replaced by the JPEG itself; what it led to is never written,
// created nor emptied. So is a second hard link to a file elsewhere.
void TestConvertBmpToJpeg::replacesLinksNotWhatTheyLeadTo_data()
{
    // The values steer the branches of the test as well as describing the rows, so a new kind
    // needs handling there.
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file elsewhere") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("link into a missing folder") << "missing folder";
    QTest::newRow("hard link to a file elsewhere") << "hard";
    QTest::newRow("link to a full device") << "device";
}

void TestConvertBmpToJpeg::replacesLinksNotWhatTheyLeadTo()
{
    REQUIRE_TOOLS();
    QFETCH(QString, kind);
    // Both folders are created in the same default place, hence on one file system, which a hard
    // link requires.
    QTemporaryDir dir, elsewhere;
    const QString jpg = dir.filePath("ImagemCapturada.jpg");
    const QByteArray kept("\xff\xd8 not to be touched \xff\xd9");
    // For "dangling" and "missing folder" the target is not created, so a conversion that followed
    // the link would either make a new file there or fail for want of the folder.
    QString target = elsewhere.filePath(kind == "missing folder" ? "nowhere/x.jpg" : "target.jpg");
    if (kind == "device")
        target = "/dev/full";
    if (kind == "link" || kind == "hard")
        imagingtest::writeBytes(target, kept);
    if (kind == "hard")
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(jpg).constData()) == 0);
    else
        QVERIFY(QFile::link(target, jpg));
    const QStringList elsewhereBefore = QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const imaging::Bitmap bitmap = imagingtest::makePattern(16, 16);
    const QString bmp = dir.filePath("ImagemCapturada.bmp");
    imaging::writeBmpFile(bmp.toStdString(), bitmap);

    // This catches the device row: writes to /dev/full fail for lack of space, so following the
    // link would give a message here.
    QCOMPARE(conversionError(bmp), QString());

    QVERIFY(!QFileInfo(jpg).isSymLink());
    // The oracle goes into the other folder and is removed again before that folder's listing is
    // compared with the earlier one.
    QVERIFY(readBytes(jpg) == oracleFor(bitmap, elsewhere));
    QFile::remove(elsewhere.filePath("oracle.bmp"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), elsewhereBefore);
    if (kind == "link" || kind == "hard")
        QCOMPARE(readBytes(target), kept);
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(jpg).constData(), &status) == 0);
    // In the hard link row the count was 2 before the conversion. A count of 1 shows that the name
    // now belongs to a new file, not to the shared one rewritten.
    QCOMPARE(status.st_nlink, nlink_t(1));
}

void TestConvertBmpToJpeg::namesOutputFile_data()
{
    addPathColumns(); // output: where the JPEG is, relative to the folder
    addPathRow("usual", "ImagemCapturada.bmp", "ImagemCapturada.jpg");
    addPathRow("doubled separator", "sub//ImagemCapturada.bmp", "sub/ImagemCapturada.jpg");
    // The rule is to drop the last four characters of the name, whatever they are, and append
    // ".jpg": "photo.jpeg" becomes "photo." and then "photo..jpg".
    addPathRow("four characters go, not the extension", "photo.jpeg", "photo..jpg");
    addPathRow("no extension", "snapshot", "snap.jpg");
    addPathRow("name of four", "abcd", ".jpg");
    addPathRow("short name", "ab", ".jpg");
    // In a UTF-8 name a character is a code point, however many bytes it takes.
    addPathRow("two-byte characters", "fotoçã", "fo.jpg");
    // Seven characters in nine bytes. Dropping "oção" leaves "fot", while dropping four bytes
    // would leave "foto" and the first half of "ç".
    addPathRow("two-byte character that bytes would cut", "fotoção", "fot.jpg");
    addPathRow("three-byte characters", "imagem写真", "imag.jpg");
    addPathRow("three-byte characters, ASCII extension", "写真.bmp", "写真.jpg");
    addPathRow("four-byte characters", "foto😀😀", "fo.jpg");
    addPathRow("four-byte character that bytes would cut", "ab😀c", ".jpg");
    addPathRow("three characters in nine bytes", "日本語", ".jpg");
    addPathRow("doubled separator, two-byte characters", "sub//fotoçã", "sub/fo.jpg");
    // A name that is not valid UTF-8 loses four bytes.
    addPathRow("Latin-1", "foto\xe7\xe3o", "fot.jpg");
    // Seven bytes less four is "fot". Counting the broken sequence as one character would give
    // "fo".
    addPathRow("sequence cut at the end", "fotos\xe5\x86", "fot.jpg");
    addPathRow("stray continuation bytes", "foto\xa0\xa0\xa0\xa0", "foto.jpg");
    // Taken as two characters, these sequences would leave "fo"; as invalid UTF-8 they are four
    // bytes, and "foto" stays.
    addPathRow("overlong forms", "foto\xc0\xaf\xc0\xaf", "foto.jpg");
    addPathRow("surrogates", "ab\xed\xa0\x80\xed\xb0\x80", "ab\xed\xa0.jpg");
    // Taken as one character, the sequence would leave nothing of the name; as four bytes it goes
    // alone and "ab" stays.
    addPathRow("past U+10FFFF", "ab\xf4\x90\x80\x80", "ab.jpg");
}

void TestConvertBmpToJpeg::namesOutputFile()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString() + '/';
    // QTemporaryDir cannot remove a name that does not convert to a QString and back.
    const auto removeFolder = qScopeGuard([&] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    QVERIFY(std::filesystem::create_directory(folder + "sub"));
    const std::string bmp = folder + input.toStdString();
    imaging::writeBmpFile(bmp, imagingtest::makePattern(8, 8));
    ConvertBmpToJpeg(bmp);
    QVERIFY(!std::filesystem::exists(bmp));
    // These bytes open a JPEG: the start-of-image marker and the first byte of the next marker.
    // They are enough here, as matchesCjpeg compares the contents.
    QCOMPARE(firstBytes(folder + output.toStdString(), 3), QByteArray("\xff\xd8\xff"));
    // Without a separator this is -1, so left(0) names the folder itself and mid(0) the whole
    // name. For "sub/fo.jpg" it is 3, which gives "sub/" and "fo.jpg".
    const qsizetype slash = output.lastIndexOf('/');
    QCOMPARE(fileNamesIn(folder + output.left(slash + 1).toStdString()),
             QByteArrayList{output.mid(slash + 1)});
}

void TestConvertBmpToJpeg::formsOutputPath_data()
{
    addPathColumns();
    addPathRow("absolute", "/home/u/ImagemCapturada.bmp", "/home/u/ImagemCapturada.jpg");
    addPathRow("doubled separator", "/home/u//ImagemCapturada.bmp", "/home/u//ImagemCapturada.jpg");
    addPathRow("root, doubled", "//ImagemCapturada.bmp", "//ImagemCapturada.jpg");
    addPathRow("relative", "ImagemCapturada.bmp", "ImagemCapturada.jpg");
    addPathRow("dot in folder only", "/a.b/name", "/a.b/.jpg");
    addPathRow("short name", "/tmp/abc", "/tmp/.jpg");
    addPathRow("no name", "/tmp/", "/tmp/.jpg");
    addPathRow("nothing", "", ".jpg");
    addPathRow("doubled separator, two-byte characters", "/home/u//fotoçã", "/home/u//fo.jpg");
    // Only the name is counted, so a folder's bytes change nothing.
    addPathRow("two-byte characters in the folder", "/fotos/çãõ/x.bmp", "/fotos/çãõ/x.jpg");
    // The stray byte in the folder must not switch the name to counting bytes, which would give
    // "foto.jpg".
    addPathRow("folder not UTF-8, name UTF-8", "/tmp/\xff/fotoçã", "/tmp/\xff/fo.jpg");
}

// Calls the naming function directly and touches no files, so rows can use absolute paths that
// need not exist.
void TestConvertBmpToJpeg::formsOutputPath()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(QByteArray::fromStdString(imaging::detail::jpegPathFor(input.toStdString())), output);
}

// Creates no application object, as the tests need no event loop.
QTEST_APPLESS_MAIN(TestConvertBmpToJpeg)
#include "test_convertbmptojpeg.moc"
