// MJPEG frames decoded by the program: the preview's scale, and frames as webcams send them.
#include "capture/GstHandle.h"
#include "capture/MjpegDecoder.h"

#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

using capture::mjpeg::Rows;
using capture::mjpeg::Size;

Q_DECLARE_METATYPE(Size)

namespace {

// One frame of a videotestsrc pattern, JPEG-encoded by GStreamer, as a camera would send it.
std::vector<std::uint8_t> encodedFrame(const char *pattern, Size size)
{
    const QByteArray description = QByteArray("videotestsrc num-buffers=1 pattern=") + pattern
                                   + " ! video/x-raw,format=RGB,width=" + QByteArray::number(size.width)
                                   + ",height=" + QByteArray::number(size.height)
                                   + " ! jpegenc quality=90 ! appsink name=out";
    const capture::GstElementHandle pipeline(gst_parse_launch(description.constData(), nullptr));
    const capture::GstElementHandle sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "out"));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    const capture::GstSampleHandle sample(gst_app_sink_pull_sample(GST_APP_SINK(sink.get())));
    std::vector<std::uint8_t> bytes;
    GstMapInfo map;
    if (sample && gst_buffer_map(gst_sample_get_buffer(sample.get()), &map, GST_MAP_READ)) {
        bytes.assign(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample.get()), &map);
    }
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return bytes;
}

// The frame without its Huffman table segments (DHT), as many webcams send MJPEG.
std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t> &frame)
{
    std::vector<std::uint8_t> out(frame.begin(), frame.begin() + 2); // SOI
    std::size_t at = 2;
    while (at + 4 <= frame.size() && frame[at] == 0xff) {
        const std::uint8_t marker = frame[at + 1];
        const std::size_t length = (std::size_t(frame[at + 2]) << 8) | frame[at + 3];
        if (marker == 0xda) // start of scan: the entropy-coded data follows to the end
            break;
        if (marker != 0xc4)
            out.insert(out.end(), frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), frame.begin() + static_cast<long>(at), frame.end());
    return out;
}

bool hasHuffmanTables(const std::vector<std::uint8_t> &frame)
{
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0xff && frame[i + 1] == 0xc4)
            return true;
    }
    return false;
}

struct Picture {
    Size size;
    std::vector<std::uint8_t> bytes;
};

// The preview of the frame as 32-bit rows, or no picture when it did not decode.
std::optional<Picture> preview(const std::vector<std::uint8_t> &frame, Size least)
{
    Picture picture;
    const bool decoded = capture::mjpeg::decodePreview(frame, least, [&](Size size) {
        picture.size = size;
        picture.bytes.assign(static_cast<std::size_t>(size.width) * size.height * 4, 0);
        return Rows{picture.bytes.data(), size.width * 4};
    });
    return decoded ? std::optional(picture) : std::nullopt;
}

} // namespace

class MjpegTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void previewScaleIsTheSmallestThatCovers_data();
    void previewScaleIsTheSmallestThatCovers();
    void webcamFramesDecode_data();
    void webcamFramesDecode();
    void wholeFrameIsBottomUpBgrOfItsSize();
    void notAFrameIsRefused_data();
    void notAFrameIsRefused();
};

void MjpegTest::previewScaleIsTheSmallestThatCovers_data()
{
    QTest::addColumn<Size>("full");
    QTest::addColumn<Size>("expected");
    QTest::newRow("3840x2160: 1/8") << Size{3840, 2160} << Size{480, 270};
    QTest::newRow("1920x1080: 1/4") << Size{1920, 1080} << Size{480, 270};
    QTest::newRow("1280x720: 1/2") << Size{1280, 720} << Size{640, 360};
    QTest::newRow("640x480: 1/2") << Size{640, 480} << Size{320, 240};
    QTest::newRow("612x458: exactly 1/2") << Size{612, 458} << Size{306, 229};
    QTest::newRow("610x480: 1/2 too narrow") << Size{610, 480} << Size{610, 480};
    QTest::newRow("2448x1832: exactly 1/8") << Size{2448, 1832} << Size{306, 229};
    QTest::newRow("2441x1825: 1/8 rounded up") << Size{2441, 1825} << Size{306, 229};
    QTest::newRow("320x240: whole") << Size{320, 240} << Size{320, 240};
}

void MjpegTest::previewScaleIsTheSmallestThatCovers()
{
    QFETCH(Size, full);
    QFETCH(Size, expected);
    QCOMPARE(capture::mjpeg::previewSize(full, {306, 229}), expected);
}

void MjpegTest::webcamFramesDecode_data()
{
    QTest::addColumn<bool>("stripTables");
    QTest::addColumn<double>("keptShare");
    QTest::newRow("whole frame") << false << 1.0;
    QTest::newRow("without Huffman tables") << true << 1.0;
    QTest::newRow("cut short") << false << 0.6;
    QTest::newRow("without tables, cut short") << true << 0.6;
}

// Each decodes to the frame's picture at the preview's scale; a frame cut short keeps the rows
// it carries, the rest grey.
void MjpegTest::webcamFramesDecode()
{
    QFETCH(bool, stripTables);
    QFETCH(double, keptShare);
    const std::vector<std::uint8_t> frame = encodedFrame("smpte", {1280, 720});
    QVERIFY(hasHuffmanTables(frame));
    const std::optional<Picture> reference = preview(frame, {306, 229});
    QVERIFY(reference);
    QCOMPARE(reference->size, (Size{640, 360}));

    std::vector<std::uint8_t> sent = stripTables ? withoutHuffmanTables(frame) : frame;
    QCOMPARE(hasHuffmanTables(sent), !stripTables);
    sent.resize(static_cast<std::size_t>(static_cast<double>(sent.size()) * keptShare));
    const std::optional<Picture> shown = preview(sent, {306, 229});
    QVERIFY(shown);
    QCOMPARE(shown->size, reference->size);
    // The top quarter is in every frame's data.
    const std::size_t quarter = reference->bytes.size() / 4;
    QVERIFY(std::equal(shown->bytes.begin(), shown->bytes.begin() + static_cast<long>(quarter), reference->bytes.begin()));
    QCOMPARE(shown->bytes == reference->bytes, keptShare == 1.0);
}

void MjpegTest::wholeFrameIsBottomUpBgrOfItsSize()
{
    const Size size{64, 48};
    const std::vector<std::uint8_t> frame = encodedFrame("solid-color foreground-color=0xff2080c0", size);
    const std::size_t stride = 64 * 3 + 4; // padding left alone
    std::vector<std::uint8_t> pixels(stride * 48, 0xab);
    QVERIFY(!capture::mjpeg::decodeWhole(frame, {48, 64}, {pixels.data(), static_cast<std::ptrdiff_t>(stride)}));
    QVERIFY(capture::mjpeg::decodeWhole(frame, size,
                                        {pixels.data() + stride * 47, -static_cast<std::ptrdiff_t>(stride)}));
    for (std::size_t y = 0; y < 48; ++y) {
        const std::uint8_t *row = pixels.data() + stride * y;
        for (int x = 0; x < 64; ++x) {
            QVERIFY2(std::abs(row[3 * x] - 0xc0) <= 4 && std::abs(row[3 * x + 1] - 0x80) <= 4
                         && std::abs(row[3 * x + 2] - 0x20) <= 4,
                     qPrintable(QString("pixel %1,%2: %3 %4 %5").arg(x).arg(y).arg(row[3 * x]).arg(row[3 * x + 1]).arg(row[3 * x + 2])));
        }
        QCOMPARE(row[64 * 3], std::uint8_t(0xab));
    }
}

void MjpegTest::notAFrameIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not JPEG") << QByteArray("\x89PNG\r\n\x1a\n0000000000000000", 24);
    QTest::newRow("start of image only") << QByteArray("\xff\xd8", 2);
}

void MjpegTest::notAFrameIsRefused()
{
    QFETCH(QByteArray, data);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    QVERIFY(!preview(bytes, {306, 229}));
    std::vector<std::uint8_t> pixels(64 * 48 * 3);
    QVERIFY(!capture::mjpeg::decodeWhole(bytes, {64, 48}, {pixels.data(), 64 * 3}));
}

QTEST_MAIN(MjpegTest)
#include "test_mjpeg.moc"
