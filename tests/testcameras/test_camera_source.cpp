// Tests of a test camera's element: its caps, its frames, its colour and its faults.
#include "TestCameras.h"
#include "support/Cameras.h"

#include <QElapsedTimer>
#include <QTest>

#include <gst/video/video.h>

#include <cstdlib>

using namespace testcameras;

// Stands at global scope beside its Q_DECLARE_METATYPE, which has to be used outside any
// namespace. That declaration lets a QTest column hold an Rgb and QFETCH read it back.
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
    // Once the map has succeeded, the unmap at the end has to run, so the loops below stop through
    // `same` instead of returning from the middle.
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
        return false;
    bool same = true;
    for (int y = 0; same && y < info.height; ++y) {
        // Rows start a stride apart, not three bytes times the width: GStreamer rounds an RGB row
        // up to a multiple of four, so 306 pixels take 918 bytes in a row of 920.
        const auto *row = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0))
            + y * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int x = 0; same && x < info.width; ++x) {
            // Three bytes a pixel, so this fits packed RGB or BGR only. The first byte is compared
            // with `red` whatever the caps say, and a caller with BGR frames has to swap the
            // colour first.
            const guint8 *p = row + 3 * x;
            same = std::abs(p[0] - colour.red) <= tolerance && std::abs(p[1] - colour.green) <= tolerance
                && std::abs(p[2] - colour.blue) <= tolerance;
        }
    }
    gst_video_frame_unmap(&frame);
    return same;
}

// Goes through the sample's segment because a bare timestamp is a position in the stream, while
// running time counts from when the pipeline began to play and can be compared with a delay.
GstClockTime runningTimeOf(GstSample *sample)
{
    return gst_segment_to_running_time(gst_sample_get_segment(sample), GST_FORMAT_TIME,
        GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
}

// A table like a webcam's, with a range as some drivers and PipeWire report.
const QByteArray webcamModes = "modes=(GstCaps)["
                               "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1; "
                               "video/x-raw, format=YUY2, width=1280, height=720, framerate=10/1; "
                               "video/x-raw, format=YUY2, width=1920, height=1080, framerate=5/1; "
                               "image/jpeg, width=640, height=480, framerate=30/1; "
                               "image/jpeg, width=1280, height=720, framerate=30/1; "
                               "image/jpeg, width=1920, height=1080, framerate=30/1; "
                               "video/x-raw, format=NV12, width=[320, 1920], height=[240, 1080], framerate=15/1; "
                               "video/x-raw, format=I420, width=[1024, 2048], height=[768, 1536], framerate=5/1]";

// The caller owns the caps. A description that does not parse gives a null pointer, not empty
// caps.
CapsPtr capsOf(const char *description)
{
    return CapsPtr(gst_caps_from_string(description));
}

// What the camera says it could deliver, asked without a filter. It works before anything is
// negotiated, unlike deliveredCaps.
CapsPtr answeredCaps(GstElement *camera)
{
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(camera, "src"));
    return CapsPtr(gst_pad_query_caps(pad.get(), nullptr));
}

// What the pad has settled on. It is null until caps have been set on the pad, so ask only after a
// frame has come through.
CapsPtr deliveredCaps(GstElement *camera)
{
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(camera, "src"));
    return CapsPtr(gst_pad_get_current_caps(pad.get()));
}

// Counts GLib's warnings and criticals, GStreamer's included, while it lives.
class LogWatch {
public:
    // GLib keeps the address of `seen` until the destructor runs, so the object must stay where it
    // is; that is why copying is deleted.
    LogWatch() { previous = g_log_set_default_handler(count, &seen); }
    // GLib hands back the earlier handler but not its user data, so it is restored with null data.
    ~LogWatch() { g_log_set_default_handler(previous, nullptr); }
    LogWatch(const LogWatch &) = delete;
    LogWatch &operator=(const LogWatch &) = delete;
    int warnings() const { return seen; }

private:
    static void count(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer seen)
    {
        // The level is a set of flags that may also carry the fatal or recursion bit, so it is
        // tested by mask and not for equality.
        if (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING))
            ++*static_cast<int *>(seen);
        // Passed on after counting, so the message still shows in the test's output.
        g_log_default_handler(domain, level, message, nullptr);
    }
    GLogFunc previous = nullptr;
    int seen = 0;
};

// True only if domain, code and text all match. The text is decoded from UTF-8, so accented device
// names compare correctly.
bool isErrorOf(GstMessage *message, GQuark domain, int code, const char *text)
{
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    // Takes over the parsed error, which is the caller's to free, and keeps it alive until the
    // comparison below is done.
    const ErrorPtr owned(error);
    return error && error->domain == domain && error->code == code && QString::fromUtf8(error->message) == text;
}

} // namespace

// The tests describe a camera in text, step a pipeline through its states and look at what comes
// out: caps on the camera's pad, samples at the sink, errors on the bus. Qt Test runs the private
// slots in the order declared here.
class TestCameraSource : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    // GStreamer cannot be used again in the process after this, so it belongs here, after the last
    // test, and not in a cleanup that runs after each one.
    void cleanupTestCase() { gst_deinit(); }

    void madeByItsPropertyAlone();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void deliversItsFormatAndSize_data();
    void deliversItsFormatAndSize();
    void deliversTheModeDownstreamTakes_data();
    void deliversTheModeDownstreamTakes();
    void eachStartChoosesTheModeAgain();
    void modeNobodyTakesFailsToNegotiate();
    void lateCapsAreAnyUntilPlaying_data();
    void lateCapsAreAnyUntilPlaying();
    void showsItsSolidColour_data();
    void showsItsSolidColour();
    void delayHoldsBackTheFirstFrame();
    void stoppingDuringTheDelayIsPrompt();
    void busyCameraRefusesToPlay();
    void stuckCameraRefusesTheFirstStop_data();
    void stuckCameraRefusesTheFirstStop();
    void stallBlocksTheThreadThatStarts();
    void unpluggedCameraStopsAfterItsFrames();
};

// Without a device, as gst-launch-1.0 makes it: its one property takes a camera's fields.
void TestCameraSource::madeByItsPropertyAlone()
{
    GError *error = nullptr;
    // The camera gives no name and no frame rate. The expected caps below ask for 30/1, so they
    // also check the rate that is filled in.
    GstElement *parsed = gst_parse_launch("testcamerasrc camera=\"camera, modes=(GstCaps)[image/jpeg, width=320, "
                                          "height=240]\" ! jpegdec ! appsink name=sink", &error);
    // gst_parse_launch may return a pipeline and set an error as well, so the error is owned
    // either way and success is judged by the pipeline.
    const ErrorPtr failed(error);
    QVERIFY2(parsed, error ? error->message : "");
    const ObjectPtr<GstElement> pipeline = sunk(parsed);
    const ObjectPtr<GstElement> sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink"));
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    // The wait is bounded, so a camera that sends nothing fails the test instead of hanging it.
    const SamplePtr sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 5 * GST_SECOND));
    QVERIFY(sample);
    const CapsPtr expected = capsOf("video/x-raw,width=320,height=240,framerate=30/1");
    // A subset and not equality, because decoded frames carry further fields, such as the pixel
    // format, that the expected caps leave open.
    QVERIFY(gst_caps_is_subset(gst_sample_get_caps(sample.get()), expected.get()));
    QCOMPARE(gst_element_set_state(pipeline.get(), GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

void TestCameraSource::deliversItsFormatAndSize_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("YUY2") << QByteArray("YUY2") << 320 << 240;
    QTest::newRow("NV12") << QByteArray("NV12") << 640 << 480;
    QTest::newRow("I420") << QByteArray("I420") << 176 << 144;
    // 306 pixels make 918 bytes, padded to 920, so a frame is 920 * 229 = 210680 bytes. Rows
    // packed without padding would give 210222 and fail the size check.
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
    // The leading :: is needed because the local variable `camera` hides the function of that
    // name.
    QVERIFY(camera.build(::camera("Cam", oneMode(format, width, height))));

    // What a preview builder asks before anything runs, to choose a decoder.
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(camera.camera, "src"));
    const CapsPtr answered(gst_pad_query_caps(pad.get(), nullptr));
    // Nothing is negotiated in READY, so the element must answer with exactly the caps its device
    // lists.
    QVERIFY(gst_caps_is_equal(answered.get(), camera.deviceCaps.get()));

    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample = camera.pull();
    QVERIFY(sample);
    GstCaps *caps = gst_sample_get_caps(sample.get());
    QVERIFY(gst_caps_is_subset(caps, camera.deviceCaps.get()));
    GstBuffer *buffer = gst_sample_get_buffer(sample.get());
    if (format == "jpeg") {
        guint8 marks[2] = {};
        // The count of bytes copied is checked first, so a buffer shorter than two bytes fails
        // here and not on the marks.
        QCOMPARE(gst_buffer_extract(buffer, 0, marks, 2), gsize(2));
        QCOMPARE(marks[0], guint8(0xff)); // start of image
        QCOMPARE(marks[1], guint8(0xd8));
    } else {
        GstVideoInfo info;
        QVERIFY(gst_video_info_from_caps(&info, caps));
        QCOMPARE(QByteArray(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info))), format);
        // The size GStreamer works out from the caps includes row padding and every plane: I420 at
        // 176x144 is 25344 bytes of luma and 12672 of chroma, 38016 in all.
        QCOMPARE(gst_buffer_get_size(buffer), GST_VIDEO_INFO_SIZE(&info));
    }
}

void TestCameraSource::deliversTheModeDownstreamTakes_data()
{
    QTest::addColumn<QByteArray>("accepted");
    QTest::addColumn<QByteArray>("delivered");

    QTest::newRow("raw 720p") << QByteArray("video/x-raw,format=YUY2,width=1280,height=720")
                              << QByteArray("video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1");
    QTest::newRow("MJPEG 1080p") << QByteArray("image/jpeg,width=1920,height=1080")
                                 << QByteArray("image/jpeg,width=1920,height=1080,framerate=30/1");
    // Three JPEG modes fit, and the first in the table wins, not the largest.
    QTest::newRow("MJPEG, the first size") << QByteArray("image/jpeg")
                                           << QByteArray("image/jpeg,width=640,height=480,framerate=30/1");
    QTest::newRow("anything raw, the first mode") << QByteArray("video/x-raw")
                                                  << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");
    // Two entries run at 5/1, the YUY2 1080p mode and the I420 range. The YUY2 one comes first in
    // the table, so it is delivered.
    QTest::newRow("a rate picks the mode") << QByteArray("video/x-raw,framerate=5/1")
                                           << QByteArray("video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1");
    QTest::newRow("range, the size asked") << QByteArray("video/x-raw,format=NV12,width=800,height=600")
                                           << QByteArray("video/x-raw,format=NV12,width=800,height=600,framerate=15/1");
    // Both ranges contain 640x480, so with no size asked for the default is taken as it is.
    QTest::newRow("range, the size nearest the default")
        << QByteArray("video/x-raw,format=NV12") << QByteArray("video/x-raw,format=NV12,width=640,height=480,framerate=15/1");
    // 640x480 lies below both ranges, so each side goes to its nearest end: 1024 and 768.
    QTest::newRow("range above the default, its smallest")
        << QByteArray("video/x-raw,format=I420") << QByteArray("video/x-raw,format=I420,width=1024,height=768,framerate=5/1");
    // The overlap with the table is 1000 to 1200 wide and 700 to 1080 high. The values nearest 640
    // and 480 in it are 1000 and 700.
    QTest::newRow("range, sizes narrowed downstream")
        << QByteArray("video/x-raw,format=NV12,width=[1000,1200],height=[700,2000]")
        << QByteArray("video/x-raw,format=NV12,width=1000,height=700,framerate=15/1");
}

// Downstream narrows the table with a capsfilter, as a program that picks a mode does.
void TestCameraSource::deliversTheModeDownstreamTakes()
{
    QFETCH(QByteArray, accepted);
    QFETCH(QByteArray, delivered);

    // jpegdec takes only JPEG, so putting it into a raw row's pipeline would stop that row from
    // negotiating.
    const QByteArray decoder = accepted.startsWith("image/jpeg") ? " ! jpegdec" : "";
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Webcam, " + webcamModes, "capsfilter caps=\"" + accepted + "\"" + decoder));
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    // The capsfilter must not narrow this answer: a program choosing a mode still has to see the
    // whole table.
    QVERIFY(sameTable(answeredCaps(camera.camera).get(), camera.deviceCaps.get()));

    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample = camera.pull();
    QVERIFY(sample);
    // Read at the camera's own pad, because in the JPEG rows the sample at the sink has already
    // been decoded and no longer shows the camera's mode.
    const CapsPtr caps = deliveredCaps(camera.camera);
    QVERIFY(caps);
    const CapsPtr expected = capsOf(delivered.constData());
    const TextPtr text(gst_caps_to_string(caps.get()));
    QVERIFY2(gst_caps_is_subset(caps.get(), expected.get()), text.get());
}

// From MJPEG, with its encoder in the bin, to raw and back, by changing only what downstream takes.
void TestCameraSource::eachStartChoosesTheModeAgain()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Webcam, modes=(GstCaps)[image/jpeg, width=320, height=240; "
                         "video/x-raw, width=160, height=120]", "capsfilter name=choice caps=image/jpeg"));
    const ObjectPtr<GstElement> choice(gst_bin_get_by_name(GST_BIN(camera.pipeline.get()), "choice"));
    QVERIFY(choice);

    // JPEG comes twice, so the switch is tried in both directions on the same elements.
    for (const char *accepted : {"image/jpeg", "video/x-raw", "image/jpeg"}) {
        const CapsPtr caps = capsOf(accepted);
        // Changed while the pipeline is stopped, before each start, so the new choice counts from
        // the first negotiation of that run.
        g_object_set(choice.get(), "caps", caps.get(), nullptr);
        QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        const SamplePtr sample = camera.pull();
        QVERIFY(sample);
        // There is no decoder here, so the caps at the sink can be compared directly with the
        // accepted type.
        QVERIFY(gst_caps_is_subset(gst_sample_get_caps(sample.get()), caps.get()));
        QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    }
}

// With late caps nothing stops the link, so a mode nobody takes shows only once playing.
void TestCameraSource::modeNobodyTakesFailsToNegotiate()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Webcam, late-caps=true, modes=(GstCaps)[video/x-raw; image/jpeg]",
        "capsfilter caps=video/x-raw,format=GRAY8"));
    // Starting does not fail by itself. Negotiation goes wrong later, while streaming, and is
    // reported on the bus, so the test waits for the message there.
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const MessagePtr error = camera.popError();
    QVERIFY(error);
    GError *failure = nullptr;
    gst_message_parse_error(error.get(), &failure, nullptr);
    const ErrorPtr owned(failure);
    QCOMPARE(failure->domain, GST_STREAM_ERROR);
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

void TestCameraSource::lateCapsAreAnyUntilPlaying_data()
{
    QTest::addColumn<QByteArray>("caps");
    QTest::addColumn<bool>("late");

    QTest::newRow("known early") << QByteArray() << false;
    QTest::newRow("late-caps") << QByteArray(", late-caps=true") << true;
}

void TestCameraSource::lateCapsAreAnyUntilPlaying()
{
    QFETCH(QByteArray, caps);
    QFETCH(bool, late);

    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Tardia, modes=(GstCaps)[video/x-raw; image/jpeg, width=1280, height=720]" + caps, "capsfilter caps=image/jpeg ! jpegdec"));
    // The device lists its modes all the same.
    QVERIFY(sameTable(camera.deviceCaps.get(),
        capsOf("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
               "image/jpeg,width=1280,height=720,framerate=30/1").get()));

    // Both states before PLAYING are tried. The late camera must answer ANY in each, and the other
    // must already give something narrower.
    for (GstState state : {GST_STATE_READY, GST_STATE_PAUSED}) {
        QVERIFY(camera.setState(state) != GST_STATE_CHANGE_FAILURE);
        const CapsPtr answered = answeredCaps(camera.camera);
        QCOMPARE(bool(gst_caps_is_any(answered.get())), late);
    }
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(camera.pull());
    // A frame at the sink does not prove that the camera's own state change is complete, so wait
    // for it, at most five seconds, before asking for its caps again.
    QCOMPARE(gst_element_get_state(camera.camera, nullptr, nullptr, 5 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    QVERIFY(sameTable(answeredCaps(camera.camera).get(), camera.deviceCaps.get()));
    // The raw mode comes first in the table, yet the JPEG one must be delivered, since the
    // capsfilter takes nothing else.
    QVERIFY(gst_caps_is_subset(deliveredCaps(camera.camera).get(),
        capsOf("image/jpeg,width=1280,height=720,framerate=30/1").get()));
}

void TestCameraSource::showsItsSolidColour_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("color");
    QTest::addColumn<Rgb>("rgb");
    QTest::addColumn<int>("tolerance");

    // The colour is alpha, red, green, blue from the top byte down. RGB and BGR store it without a
    // change of colour space, so no deviation is allowed.
    QTest::newRow("RGB red, exact") << QByteArray("RGB") << QByteArray("0xffff0000") << Rgb{255, 0, 0} << 0;
    QTest::newRow("BGR red, exact") << QByteArray("BGR") << QByteArray("0xffff0000") << Rgb{255, 0, 0} << 0;
    // Going to YUV and back rounds the values, so these rows allow each channel to be off by up to
    // 8.
    QTest::newRow("YUY2 red") << QByteArray("YUY2") << QByteArray("0xffff0000") << Rgb{255, 0, 0} << 8;
    QTest::newRow("NV12 green") << QByteArray("NV12") << QByteArray("0xff00ff00") << Rgb{0, 255, 0} << 8;
    // 4278190335 is 0xff0000ff, opaque blue, so this row checks that a typed decimal number works
    // as well as a hexadecimal one.
    QTest::newRow("jpeg blue, as uint") << QByteArray("jpeg") << QByteArray("(uint)4278190335") << Rgb{0, 0, 255} << 4;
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
    QVERIFY(camera.build(::camera("Sólida", oneMode(format, 160, 120) + ", pattern=solid-color, color=" + color),
        format == "jpeg" ? "jpegdec ! " + toRgb : toRgb));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    const SamplePtr sample = camera.pull();
    QVERIFY(sample);

    // The size is checked separately because allPixelsAre walks whatever size the frame has, and
    // would accept a wrong one of the right colour.
    GstStructure *frame = gst_caps_get_structure(gst_sample_get_caps(sample.get()), 0);
    int width = 0, height = 0;
    QVERIFY(gst_structure_get_int(frame, "width", &width) && gst_structure_get_int(frame, "height", &height));
    QCOMPARE(width, 160);
    QCOMPARE(height, 120);
    // Red, {255, 0, 0}, lies in memory as 0, 0, 255 in a BGR frame, so red and blue change places
    // for the comparison.
    const Rgb stored = format == "BGR" ? Rgb{rgb.blue, rgb.green, rgb.red} : rgb;
    QVERIFY(allPixelsAre(sample.get(), stored, tolerance));
}

void TestCameraSource::delayHoldsBackTheFirstFrame()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Lenta, modes=(GstCaps)[video/x-raw, width=160, height=120], delay=1500"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    // Half a second is well inside the 1500 ms delay, so no frame may arrive yet; the next pull
    // waits for the first one.
    QVERIFY(!camera.pull(500 * GST_MSECOND));
    const SamplePtr first = camera.pull();
    QVERIFY(first);
    // Checks the timestamp as well as the arrival: a frame sent late but stamped as if it were on
    // time would fail.
    QVERIFY(runningTimeOf(first.get()) >= 1500 * GST_MSECOND);
}

void TestCameraSource::stoppingDuringTheDelayIsPrompt()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=\"Muito lenta\", modes=(GstCaps)[video/x-raw, width=160, height=120], delay=60000"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    // Waits a little so that the stop falls in the middle of the delay, and confirms that no frame
    // has come.
    QVERIFY(!camera.pull(200 * GST_MSECOND));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    // The limit of two seconds leaves room for a slow machine, yet is far below the 60 seconds
    // that waiting out the delay would take.
    QVERIFY2(timer.elapsed() < 2000, "stopping waited for the delay");
}

void TestCameraSource::busyCameraRefusesToPlay()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=\"Câmera ocupada\", fail-start=true"));

    // Opening works, as it does for a real camera that another program holds.
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
    QCOMPARE(camera.setState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const MessagePtr error = camera.popError(0); // posted before set_state returned
    QVERIFY(error);
    QVERIFY(isErrorOf(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY, "Device 'Câmera ocupada' is busy"));
    // A failed start must not leave the camera stuck: going back to NULL still has to work.
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

void TestCameraSource::stuckCameraRefusesTheFirstStop_data()
{
    QTest::addColumn<int>("reached");

    // The column holds int, so the state is converted here and cast back to GstState in the test.
    QTest::newRow("from PLAYING") << int(GST_STATE_PLAYING);
    QTest::newRow("from PAUSED") << int(GST_STATE_PAUSED);
}

void TestCameraSource::stuckCameraRefusesTheFirstStop()
{
    QFETCH(int, reached);

    // Declared outside the block so that it still counts while the pipeline is destroyed at the
    // block's end.
    const LogWatch log;
    {
        CameraPipeline camera;
        QVERIFY(camera.build("camera, name=Presa, modes=(GstCaps)[video/x-raw, width=160, height=120], fail-stop=true"));
        QVERIFY(camera.setState(GstState(reached)) != GST_STATE_CHANGE_FAILURE);
        // A live source delivers nothing in PAUSED, so only the PLAYING row can wait for a frame.
        if (reached == GST_STATE_PLAYING)
            QVERIFY(camera.pull());

        QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_FAILURE);
        const MessagePtr error = camera.popError(0); // posted before set_state returned
        QVERIFY(error);
        QVERIFY(isErrorOf(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_CLOSE,
            "Device 'Presa' could not be closed"));

        // A second close goes through, and the pipeline is freed after it.
        QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
        // Starts from a value that is not the expected one, so a query that wrote nothing could
        // not pass.
        GstState state = GST_STATE_VOID_PENDING;
        QCOMPARE(gst_element_get_state(camera.pipeline.get(), &state, nullptr, 0), GST_STATE_CHANGE_SUCCESS);
        QCOMPARE(state, GST_STATE_NULL);
        // The camera is asked as well as the pipeline, since a child of a bin can be left in
        // another state than its parent.
        QCOMPARE(gst_element_get_state(camera.camera, &state, nullptr, 0), GST_STATE_CHANGE_SUCCESS);
        QCOMPARE(state, GST_STATE_NULL);
    }
    // GStreamer logs a critical when an element is freed outside NULL, so a count of zero shows
    // that the second stop really reached it.
    QCOMPARE(log.warnings(), 0);
}

// A lower bound only: the state change must not return before the stall is over.
void TestCameraSource::stallBlocksTheThreadThatStarts()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=\"Sem resposta\", modes=(GstCaps)[video/x-raw, width=160, height=120], stall=400"));
    // Done before the timer starts, so the stall is measured in the step from READY to PAUSED
    // alone.
    QCOMPARE(camera.setState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);

    QElapsedTimer timer;
    timer.start();
    // NO_PREROLL is the normal answer of a live source in PAUSED, as it has no frame to offer
    // until it plays.
    QCOMPARE(camera.setState(GST_STATE_PAUSED), GST_STATE_CHANGE_NO_PREROLL);
    QVERIFY(timer.elapsed() >= 400);
    GstState state = GST_STATE_VOID_PENDING;
    // The return value is left unchecked because a live element may answer NO_PREROLL here again;
    // the state it writes is what counts.
    gst_element_get_state(camera.camera, &state, nullptr, 0);
    QCOMPARE(state, GST_STATE_PAUSED);

    // Then it goes on as any camera does.
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(camera.pull());
}

void TestCameraSource::unpluggedCameraStopsAfterItsFrames()
{
    CameraPipeline camera;
    QVERIFY(camera.build("camera, name=Desligada, modes=(GstCaps)[video/x-raw, width=160, height=120], unplug=3"));
    QVERIFY(camera.setState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    int frames = 0;
    // An empty pull ends the loop, whether it comes from the end of the stream or from a timeout.
    // The check for EOS after the loop tells the two apart.
    while (camera.pull())
        ++frames;
    QVERIFY(gst_app_sink_is_eos(GST_APP_SINK(camera.sink.get())));
    QCOMPARE(frames, 3);

    const MessagePtr error = camera.popError();
    QVERIFY(error);
    // The error has to come from the camera element itself, not from an element inside its bin, so
    // that a program can tell which device failed.
    QCOMPARE(GST_MESSAGE_SRC(error.get()), GST_OBJECT(camera.camera));
    QVERIFY(isErrorOf(error.get(), GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Could not read from resource."));

    // Nothing runs on: the source's streaming task has paused.
    const ObjectPtr<GstElement> source(gst_bin_get_by_name(GST_BIN(camera.camera), "source"));
    // The inner element is found by the name "source", so renaming it inside the camera's bin
    // breaks this check.
    const ObjectPtr<GstPad> pad(gst_element_get_static_pad(source.get(), "src"));
    QCOMPARE(gst_pad_get_task_state(pad.get()), GST_TASK_PAUSED);
    QCOMPARE(camera.setState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCameraSource)
#include "test_camera_source.moc"
