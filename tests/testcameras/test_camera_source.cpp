// Tests of a test camera's element: its caps, its frames, its colour and its faults.
#include "TestCameras.h"

#include <QElapsedTimer>
#include <QTest>

#include <gst/video/video.h>

#include <cstdlib>

using namespace testcameras;

struct Rgb {
    int red = 0, green = 0, blue = 0;
};
Q_DECLARE_METATYPE(Rgb)

namespace {

// Every pixel of an RGB frame within `tolerance` of the colour.
bool allPixelsAre(GstSample *sample, Rgb colour, int tolerance)
{
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)))
        return false;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    bool same = true;
    for (int y = 0; same && y < info.height; ++y) {
        const auto *row = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))
            + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int x = 0; same && x < info.width; ++x) {
            const guint8 *p = row + 3 * x;
            same = std::abs(p[0] - colour.red) <= tolerance && std::abs(p[1] - colour.green) <= tolerance
                && std::abs(p[2] - colour.blue) <= tolerance;
        }
    }
    gst_video_frame_unmap(&frame);
    return same;
}

GstClockTime runningTimeOf(GstSample *sample)
{
    return gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME,
        GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
}

bool isErrorOf(GstMessage *message, GQuark domain, int code, const char *text)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const ErrorPtr owned(error);
    return error && error->domain == domain && error->code == code && QString::fromUtf8(error->message) == text;
}

} // namespace

class TestCameraSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void cleanupTestCase() { gst_deinit(); }

    void deliversItsFormatAndSize_data();
    void deliversItsFormatAndSize();
    void showsItsSolidColour_data();
    void showsItsSolidColour();
    void delayHoldsBackTheFirstFrame();
    void stoppingDuringTheDelayIsPrompt();
    void busyCameraRefusesToPlay();
    void unpluggedCameraStopsAfterItsFrames();
};

void TestCameraSource::deliversItsFormatAndSize_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("YUY2") << QByteArray("YUY2") << 320 << 240;
    QTest::newRow("NV12") << QByteArray("NV12") << 640 << 480;
    QTest::newRow("I420") << QByteArray("I420") << 176 << 144;
    QTest::newRow("RGB, odd row length") << QByteArray("RGB") << 306 << 229;
    QTest::newRow("BGR") << QByteArray("BGR") << 320 << 240;
    QTest::newRow("jpeg") << QByteArray("jpeg") << 1280 << 720;
}

void TestCameraSource::deliversItsFormatAndSize()
{
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(int, height);

    CameraPipeline camera;
    QVERIFY(camera.build("Cam,format=" + format + ",width=" + QByteArray::number(width) + ",height="
        + QByteArray::number(height)));

    // What a preview builder asks before anything runs, to choose a decoder.
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(camera.camera, "src"));
    const CapsPtr answered(gst_pad_query_caps(pad.get(), nullptr));
    QVERIFY(gst_caps_is_equal(answered.get(), camera.deviceCaps.get()));

    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample = camera.pull();
    QVERIFY(sample);
    GstCaps *caps = gst_sample_get_caps(sample.get());
    QVERIFY(gst_caps_is_subset(caps, camera.deviceCaps.get()));
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    if (format == "jpeg") {
        guint8 marks[2] = {};
        QCOMPARE(gst_buffer_extract(buffer, 0, marks, 2), gsize(2));
        QCOMPARE(marks[0], guint8(0xff)); // start of image
        QCOMPARE(marks[1], guint8(0xd8));
    } else {
        GstVideoInfo info;
        QVERIFY(gst_video_info_from_caps(&info, caps));
        QCOMPARE(QByteArray(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info))), format);
        QCOMPARE(gst_buffer_get_size(buffer), GST_VIDEO_INFO_SIZE(&info));
    }
}

void TestCameraSource::showsItsSolidColour_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("color");
    QTest::addColumn<Rgb>("rgb");
    QTest::addColumn<int>("tolerance");

    QTest::newRow("RGB red, exact") << QByteArray("RGB") << QByteArray("0xffff0000") << Rgb{255, 0, 0} << 0;
    QTest::newRow("BGR red, exact") << QByteArray("BGR") << QByteArray("ffff0000") << Rgb{255, 0, 0} << 0;
    QTest::newRow("YUY2 red") << QByteArray("YUY2") << QByteArray("0xffff0000") << Rgb{255, 0, 0} << 8;
    QTest::newRow("NV12 green") << QByteArray("NV12") << QByteArray("0xff00ff00") << Rgb{0, 255, 0} << 8;
    QTest::newRow("jpeg blue") << QByteArray("jpeg") << QByteArray("#ff0000ff") << Rgb{0, 0, 255} << 4;
}

void TestCameraSource::showsItsSolidColour()
{
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, color);
    QFETCH(Rgb, rgb);
    QFETCH(int, tolerance);

    // BGR is read as it comes, so its bytes are compared in its own order.
    const QByteArray toRgb = format == "BGR" ? "identity" : "videoconvert ! video/x-raw,format=RGB";
    CameraPipeline camera;
    QVERIFY(camera.build("Sólida,width=160,height=120,pattern=solid-color,format=" + format + ",color=" + color,
        format == "jpeg" ? "jpegdec ! " + toRgb : toRgb));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample = camera.pull();
    QVERIFY(sample);

    GstStructure *frame = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
    int width = 0, height = 0;
    QVERIFY(gst_structure_get_int(frame, "width", &width) && gst_structure_get_int(frame, "height", &height));
    QCOMPARE(width, 160);
    QCOMPARE(height, 120);
    const Rgb stored = format == "BGR" ? Rgb{rgb.blue, rgb.green, rgb.red} : rgb;
    QVERIFY(allPixelsAre(sample.get(), stored, tolerance));
}

void TestCameraSource::delayHoldsBackTheFirstFrame()
{
    CameraPipeline camera;
    QVERIFY(camera.build("Lenta,width=160,height=120,delay=1500"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    QVERIFY(!camera.pull(500 * GST_MSECOND));
    const SamplePtr first = camera.pull();
    QVERIFY(first);
    QVERIFY(runningTimeOf(first.get()) >= 1500 * GST_MSECOND);
}

void TestCameraSource::stoppingDuringTheDelayIsPrompt()
{
    CameraPipeline camera;
    QVERIFY(camera.build("Muito lenta,width=160,height=120,delay=60000"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(!camera.pull(200 * GST_MSECOND));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    QVERIFY2(timer.elapsed() < 2000, "stopping waited for the delay");
}

void TestCameraSource::busyCameraRefusesToPlay()
{
    CameraPipeline camera;
    QVERIFY(camera.build("Câmera ocupada,fail=start"));

    // Opening works, as it does for a real camera that another program holds.
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    QCOMPARE(camera.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const MessagePtr error = camera.popError(0); // posted before set_state returned
    QVERIFY(error);
    QVERIFY(isErrorOf(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, "Device 'Câmera ocupada' is busy"));
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

void TestCameraSource::unpluggedCameraStopsAfterItsFrames()
{
    CameraPipeline camera;
    QVERIFY(camera.build("Desligada,width=160,height=120,unplug=3"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    int frames = 0;
    while (camera.pull())
        ++frames;
    QVERIFY(gst_app_sink_is_eos(GST_APP_SINK(camera.sink.get())));
    QCOMPARE(frames, 3);

    const MessagePtr error = camera.popError();
    QVERIFY(error);
    QCOMPARE(GST_MESSAGE_SRC(error.get()), GST_OBJECT(camera.camera));
    QVERIFY(isErrorOf(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Could not read from resource."));

    // Nothing runs on: the source's streaming task has paused.
    const ObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(camera.camera), "source"));
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(source.get(), "src"));
    QCOMPARE(gst_pad_get_task_state(pad.get()), GST_TASK_PAUSED);
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

QTEST_GUILESS_MAIN(TestCameraSource)
#include "test_camera_source.moc"
