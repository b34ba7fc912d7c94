// The still of frames as cameras send them, whole or not: always the picture the preview shows,
// the newest frame that decodes whole, black only while none has; the same frames, the same still.
#include "SnapshotSupport.h"
#include "support/JpegFrames.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace snapshottest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A solid picture as RGB rows.
Bytes solidRgb(QSize size, QColor colour)
{
    Bytes pixels(static_cast<std::size_t>(size.width()) * size.height() * 3);
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = static_cast<std::uint8_t>(colour.red());
        pixels[i + 1] = static_cast<std::uint8_t>(colour.green());
        pixels[i + 2] = static_cast<std::uint8_t>(colour.blue());
    }
    return pixels;
}

Bytes jpegOf(QSize size, QColor colour)
{
    return jpegframes::encoded(solidRgb(size, colour), size.width(), size.height(), {});
}

std::size_t offsetOf(const Bytes &frame, std::uint8_t marker)
{
    for (std::size_t i = 2; i + 1 < frame.size(); ++i)
        if (frame[i] == 0xff && frame[i + 1] == marker)
            return i;
    return 0;
}

// The size a kind names at its end ("red 640x480"), else the mode's.
QSize sizeNamedIn(QString &kind, QSize mode)
{
    const QRegularExpressionMatch named = QRegularExpression(" (\\d+)x(\\d+)$").match(kind);
    if (!named.hasMatch())
        return mode;
    kind.chop(named.capturedLength());
    return {named.captured(1).toInt(), named.captured(2).toInt()};
}

// One kind of frame a camera may send, of the mode's size unless it names its own; the damaged
// ones carry blue, so that a still of one would show.
Bytes frameOf(QString kind, QSize mode)
{
    const QSize size = sizeNamedIn(kind, mode);
    const QColor red(220, 30, 30), blue(20, 40, 230);
    if (kind == "red")
        return jpegOf(size, red);
    if (kind == "header bomb") {
        // 65500x65500 claimed by a frame of a few hundred bytes.
        Bytes frame = jpegOf({16, 16}, blue);
        const std::size_t sof = offsetOf(frame, 0xc0);
        for (const std::size_t at : {sof + 5, sof + 7}) {
            frame[at] = 0xff;
            frame[at + 1] = 0xdc;
        }
        return frame;
    }
    Bytes frame = jpegOf(size, blue);
    if (kind == "cut short") {
        frame.resize(frame.size() * 6 / 10);
    } else if (kind == "cut short, no tables") {
        frame = jpegframes::withoutHuffmanTables(frame);
        frame.resize(frame.size() * 6 / 10);
    } else if (kind == "12-bit") {
        frame[offsetOf(frame, 0xc0) + 4] = 12; // the frame header's sample precision
    } else if (kind == "CMYK") {
        frame = jpegframes::encoded(Bytes(std::size_t(size.width()) * size.height() * 4, 0x40), size.width(),
                                     size.height(), {.cmyk = true});
    } else if (kind == "broken") {
        frame.resize(frame.size() / 2);
        std::fill(frame.begin() + 2, frame.end(), std::uint8_t{0x5a});
    } else if (kind == "stray marker") {
        // An end of image in the middle of the scan.
        const std::size_t middle = offsetOf(frame, 0xda) + (frame.size() - offsetOf(frame, 0xda)) / 2;
        frame.insert(frame.begin() + static_cast<long>(middle), {0xff, 0xd9});
    } else if (kind == "empty") {
        frame.clear();
    } else if (kind == "raw red" || kind == "raw blue" || kind == "raw short") {
        Bytes rgb = solidRgb(size, kind == "raw red" ? red : blue);
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            std::swap(rgb[i], rgb[i + 2]); // BGR
        if (kind == "raw short")
            rgb.resize(rgb.size() / 2);
        return rgb;
    }
    return frame;
}

// The camera's entry: the mode, then the frames in turn, the last one again and again; a kind
// ending in " flagged" is sent flagged corrupted, as a driver flags a buffer it could not fill.
QByteArray cameraSending(const QTemporaryDir &dir, const QByteArray &format, QSize size, const QStringList &kinds)
{
    QByteArray frames;
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        QString kind = kinds[i];
        const bool flagged = kind.endsWith(" flagged");
        if (flagged)
            kind.chop(8);
        const QString path = dir.filePath(QString::number(i));
        QFile file(path);
        const Bytes bytes = frameOf(kind, size);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
            return {};
        frames += (i ? "; " : "") + QByteArray("frame, file=") + quotedForCaps(path.toUtf8())
                  + (flagged ? ", corrupted=true" : "");
    }
    return camera("Câmera", oneMode(format, size.width(), size.height()) + ", frames=(GstCaps)[" + frames + "]");
}

QImage shownIn(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

} // namespace

class TestSnapshotFrames : public QObject {
    Q_OBJECT
private slots:
    void stillIsThePictureShown_data();
    void stillIsThePictureShown();
};

void TestSnapshotFrames::stillIsThePictureShown_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QColor>("still");
    QTest::addColumn<QSize>("stillSize");
    const QColor red(220, 30, 30);
    const QColor black(Qt::black);
    // A second of good frames first, so that the preview has shown one before the others come,
    // however loaded the machine.
    const auto afterRed = [](const QString &kind) {
        QStringList frames(30, "red");
        frames.append(kind);
        return frames;
    };

    const QSize mode(320, 240);
    QTest::newRow("MJPEG, whole") << QByteArray("jpeg") << QStringList{"red"} << red << mode;
    for (const char *kind : {"cut short", "cut short, no tables", "12-bit", "CMYK", "broken", "stray marker",
                             "empty flagged", "cut short flagged", "header bomb"}) {
        QTest::newRow(qPrintable(QString("MJPEG, then %1").arg(kind))) << QByteArray("jpeg") << afterRed(kind) << red << mode;
    }
    QTest::newRow("MJPEG, only cut short") << QByteArray("jpeg") << QStringList{"cut short"} << black << mode;
    QTest::newRow("MJPEG, only CMYK") << QByteArray("jpeg") << QStringList{"CMYK"} << black << mode;
    QTest::newRow("MJPEG, only empty, flagged") << QByteArray("jpeg") << QStringList{"empty flagged"} << black << mode;
    QTest::newRow("MJPEG, only a header bomb") << QByteArray("jpeg") << QStringList{"header bomb"} << black << mode;
    // Frames of another size than the mode, as some webcams and virtual cameras send them, or a
    // producer that changes size under the caps it was given: the still is the frame as it is.
    QTest::newRow("MJPEG, larger than the mode") << QByteArray("jpeg") << QStringList{"red 640x480"} << red << QSize(640, 480);
    QTest::newRow("MJPEG, smaller than the mode") << QByteArray("jpeg") << QStringList{"red 160x90"} << red << QSize(160, 90);
    QTest::newRow("MJPEG, 1x1") << QByteArray("jpeg") << QStringList{"red 1x1"} << red << QSize(1, 1);
    QTest::newRow("MJPEG, 8K") << QByteArray("jpeg") << QStringList{"red 7680x4320"} << red << QSize(7680, 4320);
    QTest::newRow("MJPEG, changing size mid-stream") << QByteArray("jpeg") << QStringList{"red", "red 480x360"} << red
                                                     << QSize(480, 360);
    QTest::newRow("MJPEG, another size, then cut short")
        << QByteArray("jpeg") << (QStringList(30, "red 480x360") << "cut short") << red << QSize(480, 360);
    QTest::newRow("raw, whole") << QByteArray("BGR") << QStringList{"raw red"} << red << mode;
    QTest::newRow("raw, then short") << QByteArray("BGR") << afterRed("raw short") << red << mode;
    QTest::newRow("raw, then whole but flagged") << QByteArray("BGR") << afterRed("raw blue flagged") << red << mode;
    QTest::newRow("raw, then empty, flagged") << QByteArray("BGR") << afterRed("empty flagged") << red << mode;
    QTest::newRow("raw, only short") << QByteArray("BGR") << QStringList{"raw short"} << black << mode;
}

void TestSnapshotFrames::stillIsThePictureShown()
{
    QFETCH(QByteArray, format);
    QFETCH(QStringList, frames);
    QFETCH(QColor, still);
    QFETCH(QSize, stillSize);
    if (format == "BGR")
        frames.replaceInStrings(QRegularExpression("^red$"), "raw red");
    const QSize size(320, 240);
    const QTemporaryDir dir;
    CameraWindow live(cameraSending(dir, format, size, frames));
    QVERIFY(QTest::qWaitForWindowExposed(&live.window));
    QTRY_VERIFY(live.window.FilterGraph.pipeline());
    const CameraStream stream(live.window);
    QVERIFY(stream.attached());
    // Every kind of frame has come, and the last few times over.
    QTRY_VERIFY_WITH_TIMEOUT(stream.frames() >= frames.size() + 4, 10000);
    QTest::qWait(100);

    const QImage preview = shownIn(live.window.VideoWindow);
    QCOMPARE(snapshot(live.window), QString());
    const imaging::Bitmap first = live.window.Image->Bitmap();
    const QByteArray firstJpeg = contents(live.cwd.file("ImagemCapturada.jpg"));
    QCOMPARE(QSize(first.width(), first.height()), stillSize);
    const QImage jpeg = decodeJpeg(live.cwd.file("ImagemCapturada.jpg"));
    QCOMPARE(jpeg.size(), stillSize);
    const QColor centre = jpeg.pixelColor(stillSize.width() / 2, stillSize.height() / 2);
    QVERIFY2(near(centre, still, 8), qPrintable(centre.name()));
    // The still is the picture shown, all over (stretched to the area's size first, so that a
    // still of a few pixels compares too).
    const QImage stretched = jpeg.scaled(preview.size());
    QCOMPARE(compareOnGrid(preview, stretched, 8), 16 * 12);
    QCOMPARE(compareOnGrid(shownIn(live.window.Image), stretched, 8), 16 * 12);

    // More of the same frames: the same still.
    QTRY_VERIFY(stream.frames() >= frames.size() + 8);
    QTest::qWait(100);
    QCOMPARE(snapshot(live.window), QString());
    QVERIFY(std::ranges::equal(live.window.Image->Bitmap().pixels(), first.pixels()));
    QCOMPARE(contents(live.cwd.file("ImagemCapturada.jpg")), firstJpeg);
}

CAPTURAR_TEST_MAIN(TestSnapshotFrames)
#include "test_snapshot_frames.moc"
