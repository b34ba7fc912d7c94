// The frame grab: the latest frame as 24-bit BGR rows, bottom first, at the camera's size.
#include "PreviewRig.h"

#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <vector>

using capture::FrameSize;
using capturetest::PreviewRig;

namespace {

// The caller's bitmap: black, rows padded to 4 bytes.
struct Bitmap {
    // The stride is the row's bytes rounded up to a multiple of 4: 322 pixels take 966 bytes and
    // get 968, while 320 take 960 and stay there. The vector starts zeroed, and the checks for
    // black and for untouched padding rely on that.
    explicit Bitmap(FrameSize f)
        : format(f), stride((static_cast<std::size_t>(f.width) * 3 + 3) & ~std::size_t(3)),
          pixels(stride * static_cast<std::size_t>(f.height))
    {
    }
    // Row 0 is the bottom of the picture and comes first in memory. The three bytes at the
    // returned pointer are blue, green and red.
    const std::uint8_t *pixel(int x, int rowFromBottom) const
    {
        return pixels.data() + stride * static_cast<std::size_t>(rowFromBottom) + 3 * static_cast<std::size_t>(x);
    }
    FrameSize format;
    std::size_t stride;
    std::vector<std::uint8_t> pixels;
};

// Copies the latest frame into the bitmap, when it is of the bitmap's size.
bool copyInto(capture::TSampleGrabber &grabber, Bitmap &bitmap)
{
    return grabber.copyLatestFrame([&](FrameSize size) {
        // Empty rows decline the frame, so the copy reports false and the bitmap keeps what it
        // had.
        if (size != bitmap.format)
            return capture::Rows{};
        // Rows are handed over top first, so this starts at the last row in memory and steps back
        // with a negative stride. For 320x240 the top row goes to offset 960 * 239, and the bottom
        // row ends up at offset 0.
        return capture::Rows{bitmap.pixels.data() + bitmap.stride * static_cast<std::size_t>(size.height - 1),
                             -static_cast<std::ptrdiff_t>(bitmap.stride)};
    });
}

// Grabs once the camera has delivered a frame.
bool grabWhenReady(PreviewRig &rig, Bitmap &bitmap)
{
    bool copied = false;
    // Up to 100 tries, 50 ms apart, give the camera about five seconds. The wait runs the event
    // loop, which the graph needs in order to start; running out of tries returns false and leaves
    // the failure to the caller.
    for (int i = 0; i < 100 && !copied; ++i) {
        copied = copyInto(rig.SampleGrabber, bitmap);
        if (!copied)
            QTest::qWait(50);
    }
    return copied;
}

// A camera of 320x240.
const QByteArray smallCamera = "camera, name=Cam, modes=(GstCaps)[video/x-raw, width=320, height=240]";

// One frame of the videotestsrc pattern as top-down BGR rows, made without the capture layer.
std::vector<std::uint8_t> referenceFrame(const char *pattern, int width, int height, std::size_t stride)
{
    const QByteArray description = QByteArray("videotestsrc num-buffers=1 pattern=") + pattern
                                   + " ! video/x-raw,format=BGR,width=" + QByteArray::number(width)
                                   + ",height=" + QByteArray::number(height) + " ! appsink name=out";
    GstElement *pipeline = gst_parse_launch(description.constData(), nullptr);
    // This returns a reference of its own, released separately from the pipeline's below.
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Blocks until the single frame arrives, so no wait for the playing state is needed.
    GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(height));
    GstVideoInfo info;
    GstVideoFrame frame;
    gst_video_info_from_caps(&info, gst_sample_get_caps(sample));
    // Mapping as a video frame gives the plane's real stride, which need not equal the caller's.
    // Only width * 3 bytes of each row are copied, so the padding in the result stays zero.
    gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + stride * static_cast<std::size_t>(y),
                    static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))
                        + GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0) * y,
                    static_cast<std::size_t>(width) * 3);
    gst_video_frame_unmap(&frame);
    gst_sample_unref(sample);
    // GStreamer requires an element to be in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return rows;
}

} // namespace

// Each test builds its own rig, so no graph or frame carries over from one test to the next.
class GrabTest : public QObject {
    Q_OBJECT
private slots:
    void noFormatWithoutALiveGraph();
    void connectedFormatIsTheCamerasSize();
    void copiesTheCamerasColoursAtFullSize_data();
    void copiesTheCamerasColoursAtFullSize();
    void rowsAreBottomFirstAndPaddingIsLeftAlone();
    void blackBeforeTheFirstFrame();
    void asksForRowsOfTheFramesSize();
    void closedGraphKeepsNoFrame();
};

void GrabTest::noFormatWithoutALiveGraph()
{
    PreviewRig rig;
    QVERIFY(!rig.SampleGrabber.connectedFormat());
    Bitmap bitmap({640, 480});
    QVERIFY(!copyInto(rig.SampleGrabber, bitmap));
}

void GrabTest::connectedFormatIsTheCamerasSize()
{
    PreviewRig rig("camera, name=Wide, modes=(GstCaps)[video/x-raw, width=1280, height=720]");
    rig.choose(0);
    // The size is settled while the graph starts, some time after the choice returns, so it is
    // polled for.
    QTRY_VERIFY(rig.SampleGrabber.connectedFormat().has_value());
    QCOMPARE(*rig.SampleGrabber.connectedFormat(), (FrameSize{1280, 720}));
    rig.close();
    // Closing must also forget the size, or a caller would prepare a bitmap for a camera that is
    // gone.
    QVERIFY(!rig.SampleGrabber.connectedFormat());
}

void GrabTest::copiesTheCamerasColoursAtFullSize_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("tolerance");
    const struct {
        const char *format;
        // The largest difference allowed in a colour channel. The YUV formats and JPEG lose a
        // little in conversion and get 4; the RGB layouts must come through exactly.
        int tolerance;
    } formats[] = {
        {"YUY2", 4}, {"NV12", 4}, {"I420", 4}, {"RGB", 0}, {"BGR", 0}, {"BGRx", 0}, {"jpeg", 4},
    };
    for (const auto &f : formats) {
        for (const QColor &colour : {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0)}) {
            // Seven formats by three colours make 21 rows, with names such as "YUY2 #ff0000".
            const QByteArray row = QByteArray(f.format) + " " + colour.name().toLatin1();
            QTest::newRow(row.constData()) << QByteArray(f.format) << colour << f.tolerance;
        }
    }
}

void GrabTest::copiesTheCamerasColoursAtFullSize()
{
    QFETCH(QByteArray, format);
    QFETCH(QColor, colour);
    QFETCH(int, tolerance);
    PreviewRig rig(capturetest::solidCamera(colour, ", " + oneMode(format, 1280, 720)));
    rig.choose(0);
    QTRY_VERIFY(rig.SampleGrabber.connectedFormat().has_value());
    Bitmap bitmap(*rig.SampleGrabber.connectedFormat());
    QCOMPARE(bitmap.format, (FrameSize{1280, 720}));
    QVERIFY(grabWhenReady(rig, bitmap));
    // The largest error over all 921,600 pixels is gathered first and checked once, so a failure
    // reports how far off the picture was instead of stopping at the first bad pixel.
    int worst = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const std::uint8_t *bgr = bitmap.pixel(x, y);
            worst = std::max({worst, std::abs(bgr[0] - colour.blue()), std::abs(bgr[1] - colour.green()),
                              std::abs(bgr[2] - colour.red())});
        }
    }
    QVERIFY2(worst <= tolerance, qPrintable(QString("off by %1").arg(worst)));
    rig.close();
}

void GrabTest::rowsAreBottomFirstAndPaddingIsLeftAlone()
{
    // 322 pixels of 3 bytes leave 2 bytes of padding per row.
    PreviewRig rig("camera, name=Rainbow, modes=(GstCaps)[video/x-raw, format=BGR, width=322, height=240], pattern=colors");
    rig.choose(0);
    QTRY_VERIFY(rig.SampleGrabber.connectedFormat().has_value());
    Bitmap bitmap(*rig.SampleGrabber.connectedFormat());
    QCOMPARE(bitmap.stride, std::size_t(968));
    QVERIFY(grabWhenReady(rig, bitmap));
    // A pattern without noise whose top differs from its bottom.
    const std::vector<std::uint8_t> topDown = referenceFrame("colors", 322, 240, bitmap.stride);
    // If the top and bottom rows were equal, the comparison below could say less about a picture
    // stored upside down.
    QVERIFY(std::memcmp(topDown.data(), topDown.data() + bitmap.stride * 239, 322 * 3) != 0);
    for (int y = 0; y < 240; ++y) {
        // Row y from the bottom is row 239 - y from the top: the bitmap's row 0 is compared with
        // reference row 239.
        const std::uint8_t *expected = topDown.data() + bitmap.stride * static_cast<std::size_t>(239 - y);
        QVERIFY2(std::memcmp(bitmap.pixel(0, y), expected, 322 * 3) == 0, qPrintable(QString("row %1").arg(y)));
        // Bytes 966 and 967 follow the last pixel. They must still hold the zeros the bitmap was
        // built with, which shows that the grabber writes pixels only.
        QCOMPARE(bitmap.pixel(0, y)[966], std::uint8_t(0));
        QCOMPARE(bitmap.pixel(0, y)[967], std::uint8_t(0));
    }
    rig.close();
}

void GrabTest::blackBeforeTheFirstFrame()
{
    // The picture is white, so even one copied pixel would break the check for black below.
    PreviewRig rig("camera, name=Slow, delay=3000, pattern=solid-color, color=0xffffffff");
    rig.choose(0);
    // The format is known before the first frame, so a snapshot then gives a black picture.
    QTRY_VERIFY_WITH_TIMEOUT(rig.SampleGrabber.connectedFormat().has_value(), 2000);
    Bitmap bitmap(*rig.SampleGrabber.connectedFormat());
    QCOMPARE(bitmap.format, (FrameSize{640, 480}));
    // The size matches the bitmap, so the refusal here comes from having no frame yet and not from
    // the size check in copyInto.
    QVERIFY(!copyInto(rig.SampleGrabber, bitmap));
    QVERIFY(std::ranges::all_of(bitmap.pixels, [](std::uint8_t b) { return b == 0; }));
    rig.close();
}

// The rows are asked for at the frame's size; a caller that gives none gets nothing, and the
// frame is still there for the next.
void GrabTest::asksForRowsOfTheFramesSize()
{
    PreviewRig rig(smallCamera);
    rig.choose(0);
    Bitmap right({320, 240});
    QVERIFY(grabWhenReady(rig, right));
    std::vector<FrameSize> asked;
    // The callback notes the size and gives no rows, so the copy must report false even though a
    // frame is there.
    QVERIFY(!rig.SampleGrabber.copyLatestFrame([&](FrameSize size) {
        asked.push_back(size);
        return capture::Rows{};
    }));
    // Without this the next check would pass on an empty list. The number of calls is left open;
    // only the size asked for matters.
    QVERIFY(!asked.empty());
    QVERIFY(std::ranges::all_of(asked, [](FrameSize size) { return size == FrameSize{320, 240}; }));
    QVERIFY(copyInto(rig.SampleGrabber, right));
    rig.close();
}

void GrabTest::closedGraphKeepsNoFrame()
{
    PreviewRig rig(smallCamera);
    rig.choose(0);
    Bitmap bitmap({320, 240});
    // The successful grab proves that a frame of this size was held, so the refusal after closing
    // can only come from the close.
    QVERIFY(grabWhenReady(rig, bitmap));
    rig.close();
    QVERIFY(!copyInto(rig.SampleGrabber, bitmap));
}

CAPTURAR_TEST_MAIN(GrabTest)
#include "test_grab.moc"
