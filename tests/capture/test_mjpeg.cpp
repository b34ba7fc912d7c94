// MJPEG frames decoded by the program: the preview's scale, and frames as webcams send them.
#include "capture/GstHandle.h"
#include "capture/MjpegDecoder.h"
#include "support/EighthScaleReference.h"
#include "support/JpegFrames.h"

#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using capture::Rows;
using capture::FrameSize;
using jpegframes::Encoding;
using jpegframes::withoutHuffmanTables;
using reference::Picture;

Q_DECLARE_METATYPE(FrameSize)
Q_DECLARE_METATYPE(Encoding)

namespace {

// One frame of a videotestsrc pattern, JPEG-encoded by GStreamer, as a camera would send it.
std::vector<std::uint8_t> encodedFrame(const char *pattern, FrameSize size)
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

bool hasHuffmanTables(const std::vector<std::uint8_t> &frame)
{
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0xff && frame[i + 1] == 0xc4)
            return true;
    }
    return false;
}

// The preview of the frame as 32-bit rows, or no picture when it did not decode.
std::optional<Picture> preview(const std::vector<std::uint8_t> &frame, FrameSize least)
{
    Picture picture;
    const bool decoded = capture::mjpeg::decodePreview(frame, least, [&](FrameSize size) {
        picture.allocate(size);
        return picture.rows();
    });
    return decoded ? std::optional(picture) : std::nullopt;
}

// The whole frame decoded into `rows`, which are for a picture of `expected` size only; every
// size the decoder asked for is noted in `asked`.
bool decodedWhole(std::span<const std::uint8_t> frame, FrameSize expected, Rows rows,
                  std::vector<FrameSize> *asked = nullptr)
{
    return capture::mjpeg::decodeWhole(frame, [&](FrameSize size) {
        if (asked)
            asked->push_back(size);
        return size == expected ? rows : Rows{};
    });
}

// A frame of `size` with fine detail (a pseudo-random texture over a gradient, so that its
// coefficients take codes of every length), encoded by libjpeg as `encoding` says.
std::vector<std::uint8_t> encodedFrame(FrameSize size, const Encoding &encoding)
{
    const int channels = encoding.grey ? 1 : 3;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * channels);
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        const auto x = static_cast<int>(i / channels % size.width);
        pixels[i] = static_cast<std::uint8_t>((x * 255 / size.width + static_cast<int>(i % channels) * 60) / 2
                                              + static_cast<int>(noise >> 25));
    }
    return jpegframes::encoded(pixels, size.width, size.height, encoding);
}

// The offset of the first marker `code` in the header, or 0.
std::size_t markerAfterHeaderStart(const std::vector<std::uint8_t> &frame, std::uint8_t code)
{
    for (std::size_t i = 2; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0xff && frame[i + 1] == code)
            return i;
    }
    return 0;
}

// The offset of the first marker `code` after the header, or 0.
std::size_t markerAfterScanStart(const std::vector<std::uint8_t> &frame, std::uint8_t code)
{
    std::size_t i = 2;
    while (i + 1 < frame.size() && !(frame[i] == 0xff && frame[i + 1] == 0xda))
        ++i;
    for (; i + 1 < frame.size(); ++i) {
        if (frame[i] == 0xff && frame[i + 1] == code)
            return i;
    }
    return 0;
}

// The first component of the frame as libjpeg decodes it whole (Y of YCbCr, or grey) with the
// fast transform, one byte a pixel; nothing when libjpeg cannot.
std::optional<std::vector<std::uint8_t>> libjpegFirstComponent(const std::vector<std::uint8_t> &frame)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, frame.data(), static_cast<unsigned long>(frame.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    info.dct_method = JDCT_IFAST;
    jpeg_start_decompress(&info);
    const auto channels = static_cast<std::size_t>(info.output_components);
    std::vector<std::uint8_t> row(info.output_width * channels);
    std::vector<std::uint8_t> first;
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows = row.data();
        jpeg_read_scanlines(&info, &rows, 1);
        for (std::size_t x = 0; x < info.output_width; ++x)
            first.push_back(row[x * channels]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return first;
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
    void eighthScaleIsLibjpegsOwn_data();
    void eighthScaleIsLibjpegsOwn();
    void quarterScaleIsLibjpegsPicture_data();
    void quarterScaleIsLibjpegsPicture();
    void eighthScaleLeavesMendingToLibjpeg_data();
    void eighthScaleLeavesMendingToLibjpeg();
    void planesAreTheFramesComponents_data();
    void planesAreTheFramesComponents();
};

void MjpegTest::previewScaleIsTheSmallestThatCovers_data()
{
    QTest::addColumn<FrameSize>("full");
    QTest::addColumn<FrameSize>("expected");
    QTest::newRow("3840x2160: 1/8") << FrameSize{3840, 2160} << FrameSize{480, 270};
    QTest::newRow("1920x1080: 1/4") << FrameSize{1920, 1080} << FrameSize{480, 270};
    QTest::newRow("1280x720: 1/2") << FrameSize{1280, 720} << FrameSize{640, 360};
    QTest::newRow("640x480: 1/2") << FrameSize{640, 480} << FrameSize{320, 240};
    QTest::newRow("612x458: exactly 1/2") << FrameSize{612, 458} << FrameSize{306, 229};
    QTest::newRow("610x480: 1/2 too narrow") << FrameSize{610, 480} << FrameSize{610, 480};
    QTest::newRow("2448x1832: exactly 1/8") << FrameSize{2448, 1832} << FrameSize{306, 229};
    QTest::newRow("2441x1825: 1/8 rounded up") << FrameSize{2441, 1825} << FrameSize{306, 229};
    QTest::newRow("320x240: whole") << FrameSize{320, 240} << FrameSize{320, 240};
}

void MjpegTest::previewScaleIsTheSmallestThatCovers()
{
    QFETCH(FrameSize, full);
    QFETCH(FrameSize, expected);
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
    QTest::newRow("without its end marker: every pixel there") << false << 0.0;
}

// A whole frame decodes to the frame's picture, with its tables or without, and without the end
// marker after its data; a frame cut short (libjpeg would show its missing part grey) is
// refused, for the preview and for a snapshot.
void MjpegTest::webcamFramesDecode()
{
    QFETCH(bool, stripTables);
    QFETCH(double, keptShare);
    const std::vector<std::uint8_t> frame = encodedFrame("smpte", {1280, 720});
    QVERIFY(hasHuffmanTables(frame));
    const std::optional<Picture> reference = preview(frame, {306, 229});
    QVERIFY(reference);
    QCOMPARE(reference->size, (FrameSize{640, 360}));

    std::vector<std::uint8_t> sent = stripTables ? withoutHuffmanTables(frame) : frame;
    QCOMPARE(hasHuffmanTables(sent), !stripTables);
    const bool whole = keptShare == 1.0 || keptShare == 0.0;
    sent.resize(keptShare > 0 ? static_cast<std::size_t>(static_cast<double>(sent.size()) * keptShare) : sent.size() - 2);
    const std::optional<Picture> shown = preview(sent, {306, 229});
    QCOMPARE(shown.has_value(), whole);
    QVERIFY(!shown || shown->bytes == reference->bytes);
    std::vector<std::uint8_t> pixels(1280 * 720 * 3);
    QCOMPARE(decodedWhole(sent, {1280, 720}, {pixels.data(), 1280 * 3}), whole);
}

void MjpegTest::wholeFrameIsBottomUpBgrOfItsSize()
{
    const FrameSize size{64, 48};
    const std::vector<std::uint8_t> frame = encodedFrame("solid-color foreground-color=0xff2080c0", size);
    const std::size_t stride = 64 * 3 + 4; // padding left alone
    std::vector<std::uint8_t> pixels(stride * 48, 0xab);
    std::vector<FrameSize> asked;
    QVERIFY(!decodedWhole(frame, {48, 64}, {pixels.data(), static_cast<std::ptrdiff_t>(stride)}, &asked));
    QCOMPARE(asked, std::vector<FrameSize>{size}); // its own size, whatever the caller expected
    QVERIFY(decodedWhole(frame, size, {pixels.data() + stride * 47, -static_cast<std::ptrdiff_t>(stride)}));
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
    // A few hundred bytes whose header claims far more than any camera's frame: refused from the
    // header, before a row is asked for or decoded.
    for (const auto &[name, size] : {std::pair{"header claiming 65500x65500", FrameSize{65500, 65500}},
                                     std::pair{"header claiming 8K and one pixel", FrameSize{7681, 4320}},
                                     std::pair{"header claiming 1x30000", FrameSize{1, 30000}}}) {
        std::vector<std::uint8_t> frame = encodedFrame(FrameSize{64, 48}, Encoding{});
        const std::size_t sof = markerAfterHeaderStart(frame, 0xc0);
        frame[sof + 5] = static_cast<std::uint8_t>(size.height >> 8);
        frame[sof + 6] = static_cast<std::uint8_t>(size.height);
        frame[sof + 7] = static_cast<std::uint8_t>(size.width >> 8);
        frame[sof + 8] = static_cast<std::uint8_t>(size.width);
        QTest::newRow(name) << QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    }
}

void MjpegTest::notAFrameIsRefused()
{
    QFETCH(QByteArray, data);
    const std::vector<std::uint8_t> bytes(data.begin(), data.end());
    QVERIFY(!preview(bytes, {306, 229}));
    std::vector<std::uint8_t> pixels(64 * 48 * 3);
    std::vector<FrameSize> asked;
    QVERIFY(!decodedWhole(bytes, {64, 48}, {pixels.data(), 64 * 3}, &asked));
    QVERIFY(asked.empty());
}

void MjpegTest::eighthScaleIsLibjpegsOwn_data()
{
    QTest::addColumn<FrameSize>("size");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<bool>("stripTables");
    QTest::addColumn<bool>("taken");
    const FrameSize even{256, 192};
    const FrameSize odd{251, 197}; // edges that cut blocks and MCUs
    const Encoding sampled422{};
    const Encoding sampled444{.h = 1, .v = 1};
    const Encoding grey{.grey = true};
    const auto restarting = [](Encoding encoding, unsigned mcus) {
        encoding.restartInterval = mcus;
        return encoding;
    };
    const auto ownTables = [](Encoding encoding) {
        encoding.optimisedTables = true;
        return encoding;
    };
    QTest::newRow("4:2:2") << even << sampled422 << false << true;
    QTest::newRow("4:2:2, odd size") << odd << sampled422 << false << true;
    QTest::newRow("4:2:2 without Huffman tables") << even << sampled422 << true << true;
    QTest::newRow("4:2:2, own tables") << odd << ownTables(sampled422) << false << true;
    QTest::newRow("4:2:2, restart every MCU") << odd << restarting(sampled422, 1) << false << true;
    QTest::newRow("4:2:2, restart every 7 MCUs") << odd << ownTables(restarting(sampled422, 7)) << false << true;
    QTest::newRow("4:4:4") << odd << sampled444 << false << true;
    QTest::newRow("4:4:4, restart every 5 MCUs") << even << ownTables(restarting(sampled444, 5)) << false << true;
    QTest::newRow("grey") << odd << grey << false << true;
    QTest::newRow("grey, restart every 3 MCUs") << odd << ownTables(restarting(grey, 3)) << false << true;
    QTest::newRow("4:2:0: libjpeg's") << odd << Encoding{.h = 2, .v = 2} << false << false;
    QTest::newRow("4:4:0: libjpeg's") << even << Encoding{.h = 1, .v = 2} << false << false;
}

// The preview at 1/8 is libjpeg's picture at that scale, byte for byte, whichever decodes it.
void MjpegTest::eighthScaleIsLibjpegsOwn()
{
    QFETCH(FrameSize, size);
    QFETCH(Encoding, encoding);
    QFETCH(bool, stripTables);
    QFETCH(bool, taken);
    std::vector<std::uint8_t> frame = encodedFrame(size, encoding);
    if (stripTables)
        frame = withoutHuffmanTables(frame);
    QCOMPARE(hasHuffmanTables(frame), !stripTables);
    const std::optional<Picture> expected = reference::libjpegEighth(frame);
    QVERIFY(expected);
    QCOMPARE(reference::ownEighth(frame).has_value(), taken);
    // A 1/8 scale still covers a `least` of an eighth of the frame.
    const std::optional<Picture> shown = preview(frame, {size.width / 8, size.height / 8});
    QVERIFY(shown);
    QCOMPARE(shown->size, expected->size);
    QVERIFY(shown->bytes == expected->bytes);
}

void MjpegTest::quarterScaleIsLibjpegsPicture_data()
{
    eighthScaleIsLibjpegsOwn_data();
}

// The preview at 1/4 is libjpeg's picture at that scale, to within what the coefficients the
// program's own decoder leaves out add to a quarter's mean: on these frames of noise at every
// frequency, the worst case, 34 to 36 dB (on an emulated webcam's 1080p picture, 49.8 dB); a
// sample misplaced or miscoloured would be far below. Frames it leaves to libjpeg are libjpeg's,
// byte for byte.
void MjpegTest::quarterScaleIsLibjpegsPicture()
{
    QFETCH(FrameSize, size);
    QFETCH(Encoding, encoding);
    QFETCH(bool, stripTables);
    QFETCH(bool, taken);
    std::vector<std::uint8_t> frame = encodedFrame(size, encoding);
    if (stripTables)
        frame = withoutHuffmanTables(frame);
    const std::optional<Picture> expected = reference::libjpegQuarter(frame);
    QVERIFY(expected);
    QCOMPARE(reference::ownQuarter(frame).has_value(), taken);
    // A 1/4 scale covers a `least` of a quarter of the frame, which 1/8 does not.
    const std::optional<Picture> shown = preview(frame, {size.width / 4, size.height / 4});
    QVERIFY(shown);
    QCOMPARE(shown->size, expected->size);
    if (!taken) {
        QVERIFY(shown->bytes == expected->bytes);
        return;
    }
    const double psnr = reference::psnr(*shown, *expected);
    QVERIFY2(psnr >= 32.0, qPrintable(QString("%1 dB against libjpeg's").arg(psnr)));
}

void MjpegTest::eighthScaleLeavesMendingToLibjpeg_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("declined"); // by the 1/8 decoder, for certain
    QTest::newRow("cut short") << "cut" << true;
    QTest::newRow("a restart marker missing") << "no restart" << true;
    QTest::newRow("a restart marker out of turn") << "restart out of turn" << true;
    QTest::newRow("a code no table has") << "bad code" << true;
    QTest::newRow("a marker libjpeg does not know after the scan") << "unknown marker" << true;
    QTest::newRow("an AC code of 11 value bits, more than 8-bit samples have") << "wide AC" << true;
    QTest::newRow("bytes changed mid-scan") << "changed" << false;
}

// Damaged frames do not show, whichever decoder meets them: the 1/8 and 1/4 decoder gives them
// up to libjpeg, which then refuses them or has to mend them. Only damage libjpeg cannot see shows.
void MjpegTest::eighthScaleLeavesMendingToLibjpeg()
{
    QFETCH(QString, damage);
    QFETCH(bool, declined);
    std::vector<std::uint8_t> frame = encodedFrame({256, 192}, {.restartInterval = 4});
    const std::size_t firstRestart = markerAfterScanStart(frame, 0xd0);
    QVERIFY(firstRestart);
    if (damage == "cut") {
        frame.resize(frame.size() * 2 / 3);
    } else if (damage == "no restart") {
        frame.erase(frame.begin() + static_cast<long>(firstRestart), frame.begin() + static_cast<long>(firstRestart) + 2);
    } else if (damage == "restart out of turn") {
        frame[firstRestart + 1] = 0xd3;
    } else if (damage == "bad code") {
        // No table has a code of sixteen ones; stuffed, 64 of them make no marker.
        for (std::size_t i = firstRestart + 2; i < firstRestart + 18; i += 2) {
            frame[i] = 0xff;
            frame[i + 1] = 0x00;
        }
    } else if (damage == "unknown marker") {
        frame[frame.size() - 1] = 0x12; // in place of the end of the image
    } else if (damage == "wide AC") {
        // The first AC table's last symbol (its longest code) made a coefficient of 11 bits.
        std::size_t at = 2;
        while (at + 4 < frame.size() && !(frame[at] == 0xff && frame[at + 1] == 0xc4 && frame[at + 4] >> 4 == 1))
            at += 2 + (frame[at + 2] << 8 | frame[at + 3]);
        QVERIFY(at + 4 < frame.size());
        int symbols = 0;
        for (std::size_t length = 0; length < 16; ++length)
            symbols += frame[at + 5 + length];
        frame[at + 5 + 16 + static_cast<std::size_t>(symbols) - 1] = 0x0b;
    } else {
        for (std::size_t i = frame.size() / 2; i < frame.size() / 2 + 16; ++i)
            frame[i] = frame[i] == 0xff ? 0xff : static_cast<std::uint8_t>(frame[i] ^ 0x5a);
    }
    if (declined) {
        QVERIFY(!reference::ownEighth(frame));
        QVERIFY(!reference::ownQuarter(frame));
    }
    // The preview then keeps the picture it had.
    const std::optional<Picture> expected = reference::libjpegEighth(frame);
    const std::optional<Picture> shown = preview(frame, {32, 24});
    QCOMPARE(shown.has_value(), expected.has_value());
    QVERIFY(!shown || shown->bytes == expected->bytes);
    // At 1/4 too, where only damage that leaves every code readable shows.
    const std::optional<Picture> quarter = preview(frame, {64, 48});
    QCOMPARE(quarter.has_value(), reference::libjpegQuarter(frame).has_value());
}

void MjpegTest::planesAreTheFramesComponents_data()
{
    QTest::addColumn<FrameSize>("size");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<int>("sampling"); // -1: refused
    QTest::addColumn<FrameSize>("padded");
    const FrameSize odd{251, 197};
    using capture::mjpeg::Sampling;
    QTest::newRow("4:2:2") << odd << Encoding{} << int(Sampling::yuv422) << FrameSize{256, 200};
    QTest::newRow("4:2:0") << odd << Encoding{.h = 2, .v = 2} << int(Sampling::yuv420) << FrameSize{256, 208};
    QTest::newRow("4:4:4") << FrameSize{256, 192} << Encoding{.h = 1, .v = 1} << int(Sampling::yuv444) << FrameSize{256, 192};
    QTest::newRow("grey") << odd << Encoding{.grey = true} << int(Sampling::grey) << FrameSize{256, 200};
    QTest::newRow("4:4:0: refused") << odd << Encoding{.h = 1, .v = 2} << -1 << FrameSize{};
    QTest::newRow("CMYK: refused") << odd << Encoding{.cmyk = true} << -1 << FrameSize{};
}

// The planar decoder writes each component at its own sampling, in planes of whole MCUs: the
// first is libjpeg's own, byte for byte. Frames of another sampling it leaves, asking for
// nothing; a frame cut short it refuses.
void MjpegTest::planesAreTheFramesComponents()
{
    QFETCH(FrameSize, size);
    QFETCH(Encoding, encoding);
    QFETCH(int, sampling);
    QFETCH(FrameSize, padded);
    std::vector<std::uint8_t> frame = encodedFrame(size, encoding);
    std::vector<capture::mjpeg::PlanesWanted> asked;
    std::array<std::vector<std::uint8_t>, 3> planes;
    const auto planesFor = [&](const capture::mjpeg::PlanesWanted &wanted) {
        asked.push_back(wanted);
        std::array<Rows, 3> rows{};
        for (std::size_t c = 0; c < planes.size(); ++c) {
            planes[c].assign(static_cast<std::size_t>(wanted.padded.width) * wanted.padded.height, 0);
            rows[c] = {planes[c].data(), wanted.padded.width};
        }
        return rows;
    };
    const bool decoded = capture::mjpeg::decodePlanes(frame, planesFor);
    QCOMPARE(decoded, sampling >= 0);
    if (sampling < 0) {
        QVERIFY(asked.empty());
        return;
    }
    QCOMPARE(asked.size(), std::size_t(1));
    QCOMPARE(asked[0].size, size);
    QCOMPARE(asked[0].padded, padded);
    QCOMPARE(int(asked[0].sampling), sampling);
    const std::optional<std::vector<std::uint8_t>> expected = libjpegFirstComponent(frame);
    QVERIFY(expected);
    for (int y = 0; y < size.height; ++y) {
        const auto *shown = planes[0].data() + static_cast<std::ptrdiff_t>(y) * padded.width;
        QVERIFY2(std::equal(shown, shown + size.width, expected->begin() + static_cast<std::ptrdiff_t>(y) * size.width),
                 qPrintable(QString("row %1").arg(y)));
    }
    frame.resize(frame.size() * 2 / 3);
    QVERIFY(!capture::mjpeg::decodePlanes(frame, planesFor));
}

QTEST_MAIN(MjpegTest)
#include "test_mjpeg.moc"
