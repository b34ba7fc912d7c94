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

// A four-component frame, as some encoders write CMYK: no conversion to BGR exists for it.
Bytes cmykJpeg(QSize size)
{
    Bytes pixels(static_cast<std::size_t>(size.width()) * size.height() * 4, 0x40);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *data = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &data, &length);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = pixels.data() + std::size_t(info.next_scanline) * size.width() * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes jpeg(data, data + length);
    jpeg_destroy_compress(&info);
    std::free(data);
    return jpeg;
}

std::size_t offsetOf(const Bytes &frame, std::uint8_t marker)
{
    for (std::size_t i = 2; i + 1 < frame.size(); ++i)
        if (frame[i] == 0xff && frame[i + 1] == marker)
            return i;
    return 0;
}

// One kind of frame a camera may send, of the mode's size; the damaged ones carry blue, so that
// a still of one would show.
Bytes frameOf(const QString &kind, QSize size)
{
    const QColor red(220, 30, 30), blue(20, 40, 230);
    if (kind == "red")
        return jpegOf(size, red);
    Bytes frame = jpegOf(size, blue);
    if (kind == "cut short") {
        frame.resize(frame.size() * 6 / 10);
    } else if (kind == "cut short, no tables") {
        frame = jpegframes::withoutHuffmanTables(frame);
        frame.resize(frame.size() * 6 / 10);
    } else if (kind == "12-bit") {
        frame[offsetOf(frame, 0xc0) + 4] = 12; // the frame header's sample precision
    } else if (kind == "CMYK") {
        frame = cmykJpeg(size);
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
    const QColor red(220, 30, 30);
    const QColor black(Qt::black);
    const auto afterRed = [](const QString &kind) { return QStringList{"red", kind}; };

    QTest::newRow("MJPEG, whole") << QByteArray("jpeg") << QStringList{"red"} << red;
    for (const char *kind : {"cut short", "cut short, no tables", "12-bit", "CMYK", "broken", "stray marker",
                             "empty flagged", "cut short flagged"}) {
        QTest::newRow(qPrintable(QString("MJPEG, then %1").arg(kind))) << QByteArray("jpeg") << afterRed(kind) << red;
    }
    QTest::newRow("MJPEG, only cut short") << QByteArray("jpeg") << QStringList{"cut short"} << black;
    QTest::newRow("MJPEG, only CMYK") << QByteArray("jpeg") << QStringList{"CMYK"} << black;
    QTest::newRow("MJPEG, only empty, flagged") << QByteArray("jpeg") << QStringList{"empty flagged"} << black;
    QTest::newRow("raw, whole") << QByteArray("BGR") << QStringList{"raw red"} << red;
    QTest::newRow("raw, then short") << QByteArray("BGR") << afterRed("raw short") << red;
    QTest::newRow("raw, then whole but flagged") << QByteArray("BGR") << afterRed("raw blue flagged") << red;
    QTest::newRow("raw, then empty, flagged") << QByteArray("BGR") << afterRed("empty flagged") << red;
    QTest::newRow("raw, only short") << QByteArray("BGR") << QStringList{"raw short"} << black;
}

void TestSnapshotFrames::stillIsThePictureShown()
{
    QFETCH(QByteArray, format);
    QFETCH(QStringList, frames);
    QFETCH(QColor, still);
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
    QCOMPARE(QSize(first.width(), first.height()), size);
    const QImage jpeg = decodeJpeg(live.cwd.file("ImagemCapturada.jpg"));
    QCOMPARE(jpeg.size(), size);
    QVERIFY2(near(jpeg.pixelColor(size.width() / 2, size.height() / 2), still, 8),
             qPrintable(jpeg.pixelColor(size.width() / 2, size.height() / 2).name()));
    // The still is the picture shown, all over.
    QCOMPARE(compareOnGrid(preview, jpeg, 8), 16 * 12);
    QCOMPARE(compareOnGrid(shownIn(live.window.Image), jpeg, 8), 16 * 12);

    // More of the same frames: the same still.
    QTRY_VERIFY(stream.frames() >= frames.size() + 8);
    QTest::qWait(100);
    QCOMPARE(snapshot(live.window), QString());
    QVERIFY(std::ranges::equal(live.window.Image->Bitmap().pixels(), first.pixels()));
    QCOMPARE(contents(live.cwd.file("ImagemCapturada.jpg")), firstJpeg);
}

CAPTURAR_TEST_MAIN(TestSnapshotFrames)
#include "test_snapshot_frames.moc"
