// Helpers shared by the imaging tests: test pictures, raw files, and the libjpeg-turbo tools.
#include "ImagingTestSupport.h"

#include "imaging/BmpFile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace imagingtest {

// The noise is a linear congruential sequence from a fixed seed, with unsigned wraparound, so a
// size gives the same bytes on each run.
imaging::Bitmap makePattern(int width, int height)
{
    imaging::Bitmap bitmap(width, height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int jitter = static_cast<int>(noise >> 27); // 0..31
            // Cells 7 pixels wide and 5 high alternate like a chessboard, giving the sharp edges.
            const bool edge = ((x / 7) + (y / 5)) % 2 == 0;
            // Pixels are stored blue, green, red. The divisor is at least 1, so a picture one
            // pixel wide does not divide by zero. The sum may pass 255 and wraps: 255 + 31 = 286
            // becomes 30.
            row[3 * x] = static_cast<std::uint8_t>((x * 255 / std::max(1, width - 1) + jitter) & 0xff);
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / std::max(1, height - 1)) ^ jitter);
            // Stays in range without a mask: 199 to 230 in one kind of cell, 20 to 51 in the
            // other.
            row[3 * x + 2] = static_cast<std::uint8_t>(edge ? 230 - jitter : 20 + jitter);
        }
    }
    return bitmap;
}

imaging::Bitmap makeSolid(int width, int height, std::uint8_t red, std::uint8_t green,
                          std::uint8_t blue)
{
    imaging::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *row = bitmap.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    }
    return bitmap;
}

// Writes an ordinary file, then negates the height at byte 22 and lays the rows over the pixel
// area again in reverse order. The bitmap must not be empty, as an empty one is written as a file
// without headers.
QByteArray topDownBmpBytes(const imaging::Bitmap &bitmap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bottom-up.bmp");
    imaging::writeBmpFile(path.toStdString(), bitmap);
    QByteArray bytes = readBytes(path);
    const qint32 height = -bitmap.height();
    std::memcpy(bytes.data() + 22, &height, 4); // little-endian, as BMP stores it
    char *pixels = bytes.data() + 54;
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(pixels + y * bitmap.stride(), bitmap.scanLine(y), bitmap.stride());
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed check returns from this helper only; the calling test goes on, already marked as
    // failed.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString findTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QByteArray runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // qFail records the failure without returning, unlike the QFAIL macro, whose bare return
        // would not compile in a function with a result.
        QTest::qFail(qPrintable(tool + " failed: " + process.readAllStandardError()), __FILE__,
                     __LINE__);
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray cjpegOf(const QString &bmpPath)
{
    return runTool(findTool("cjpeg"), {"-quality", "90", "-baseline", "-dct", "float", bmpPath});
}

Decoded decodeJpeg(const QString &jpegPath)
{
    const QByteArray ppm = runTool(findTool("djpeg"), {"-pnm", jpegPath});
    // "P6\n<width> <height>\n255\n" then the pixels.
    const QList<QByteArray> head = ppm.left(32).split('\n');
    // Pixel bytes may hold newlines too, so more than four pieces are fine.
    if (head.size() < 4 || head[0] != "P6" || head[2] != "255")
        return {};
    const QList<QByteArray> size = head[1].split(' ');
    Decoded decoded;
    decoded.width = size.value(0).toInt();
    decoded.height = size.value(1).toInt();
    // The 3 counts the newlines dropped by split: for a 5 x 3 picture, 2 + 3 + 3 + 3 = 11 bytes
    // precede the pixels.
    decoded.rgb = ppm.mid(head[0].size() + head[1].size() + head[2].size() + 3);
    return decoded;
}

} // namespace imagingtest
