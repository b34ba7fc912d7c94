// The mode a camera is previewed in, chosen from the table of modes its device offers.
#include "capture/TFilter.h"

#include <QTest>

#include <gst/gst.h>

using capture::CameraMode;

// QTest moves column values through QMetaType, so the optional mode is declared to it here, at
// global scope, before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(std::optional<CameraMode>)

namespace {

// GStreamer's caps notation for a table of modes.
const char *webcam = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                     "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                     "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1;"
                     "image/jpeg,width=640,height=480,framerate=30/1;"
                     "image/jpeg,width=1280,height=720,framerate=30/1;"
                     "image/jpeg,width=1920,height=1080,framerate=30/1";

// Returns the optional, not the bare CameraMode, because a value streamed into a row must have
// exactly its column's type. Rows that expect no mode stream an empty optional for the same
// reason.
std::optional<CameraMode> mode(const char *format, int width, int height, int fpsN, int fpsD = 1)
{
    return CameraMode{format, width, height, fpsN, fpsD};
}

// One structure with lists of `count` widths, heights and rates, as a device that spells out
// every size it takes: the largest widths and heights below 1920x1080, rates from 1/1 up.
QByteArray longLists(int count)
{
    // With a count of 300 the widths run from 1918 down to 1320, the heights from 1078 down to 480
    // and the rates from 1/1 up to 300/1. A count above 539 would bring the heights to zero and
    // below.
    QByteArray widths, heights, rates;
    for (int i = 0; i < count; ++i) {
        const QByteArray separator = i ? ", " : "";
        widths += separator + "(int)" + QByteArray::number(1918 - 2 * i);
        heights += separator + "(int)" + QByteArray::number(1078 - 2 * i);
        rates += separator + "(fraction)" + QByteArray::number(i + 1) + "/1";
    }
    return "video/x-raw,format=YUY2,width={ " + widths + " },height={ " + heights + " },framerate={ " + rates + " }";
}

// Modes are compared as text, so a failing row prints both in full, such as "YUY2 640x480 @30/1".
// The rate is compared as written: 60/2 would not equal 30/1.
QString describe(const std::optional<CameraMode> &m)
{
    if (!m)
        return "none";
    return QString("%1 %2x%3 @%4/%5").arg(QString::fromStdString(m->format)).arg(m->width).arg(m->height).arg(m->fpsN).arg(m->fpsD);
}

} // namespace

class ModesTest : public QObject {
    Q_OBJECT
private slots:
    // GStreamer must be initialised before any caps are parsed, and QTest runs this slot ahead of
    // all the tests.
    void initTestCase() { gst_init(nullptr, nullptr); }
    // Runs after the last row, since GStreamer cannot be used again in the process once it is
    // deinitialised.
    void cleanupTestCase() { gst_deinit(); }
    void choosesTheMode_data();
    void choosesTheMode();
    void capsAdmitExactlyTheMode();
};

// QTest calls this before choosesTheMode, which then runs once for each row. The column names must
// match those fetched there.
void ModesTest::choosesTheMode_data()
{
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<std::optional<CameraMode>>("expected");
    // The raw modes that reach 15 fps end at 640x480, the larger two giving only 10 and 5, so the
    // 1920x1080 MJPEG wins on size.
    QTest::newRow("webcam table: the largest MJPEG at 30 beats slow raw") << QByteArray(webcam) << mode("jpeg", 1920, 1080, 30);
    QTest::newRow("raw only: the largest reaching 15 fps")
        << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                      "video/x-raw,format=YUY2,width=1280,height=720,framerate=15/1;"
                      "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1")
        << mode("YUY2", 1280, 720, 15);
    // Size goes before rate once 15 fps is reached: 800x600 at 25 beats 320x240 at 30.
    QTest::newRow("MJPEG only") << QByteArray("image/jpeg,width=320,height=240,framerate=30/1;image/jpeg,width=800,height=600,framerate=25/1")
                                << mode("jpeg", 800, 600, 25);
    // MJPEG is listed first, so a choice by mere order in the caps would fail here.
    QTest::newRow("equal size and rate: raw before MJPEG")
        << QByteArray("image/jpeg,width=1280,height=720,framerate=30/1;video/x-raw,format=NV12,width=1280,height=720,framerate=30/1")
        << mode("NV12", 1280, 720, 30);
    QTest::newRow("equal size: the higher rate")
        << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate=20/1;image/jpeg,width=640,height=480,framerate=30/1")
        << mode("jpeg", 640, 480, 30);
    // Were 60 ranked above 30, the MJPEG would win on rate before the raw preference was looked
    // at.
    QTest::newRow("60 fps counts as 30: raw wins the tie")
        << QByteArray("image/jpeg,width=1280,height=720,framerate=60/1;video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1")
        << mode("YUY2", 1280, 720, 30);
    QTest::newRow("a 60 fps mode alone is taken as it is")
        << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate=60/1") << mode("YUY2", 640, 480, 60);
    // The fixed 2592x1944 is taken although it exceeds 1920x1080: that limit guides the pick from
    // a range, not a size the device states outright.
    QTest::newRow("nothing reaches 15 fps: the largest at its highest rate")
        << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate={ (fraction)10/1, (fraction)5/1 };"
                      "video/x-raw,format=YUY2,width=2592,height=1944,framerate={ (fraction)2/1, (fraction)1/1 }")
        << mode("YUY2", 2592, 1944, 2);
    QTest::newRow("size ranges: the largest not above 1920x1080")
        << QByteArray("video/x-raw,format=YUY2,width=[ 16, 4096 ],height=[ 16, 4096 ],framerate=[ 1/1, 60/1 ]")
        << mode("YUY2", 1920, 1080, 30);
    QTest::newRow("a range below the limit gives its largest")
        << QByteArray("image/jpeg,width=[ 160, 800 ],height=[ 120, 600 ],framerate=30/1") << mode("jpeg", 800, 600, 30);
    QTest::newRow("a rate range below 30 gives its highest")
        << QByteArray("video/x-raw,format=I420,width=640,height=480,framerate=[ 1/1, 24/1 ]") << mode("I420", 640, 480, 24);
    QTest::newRow("a list of formats: the first")
        << QByteArray("video/x-raw,format={ (string)YUY2, (string)NV12 },width=640,height=480,framerate=30/1")
        << mode("YUY2", 640, 480, 30);
    // The height's multiples of 16 pass from 1072 to 1088, so 1072 is the last within 1080, while
    // 1920 is itself 120 steps of 16.
    QTest::newRow("a stepped range: the largest on its step within 1920x1080")
        << QByteArray("video/x-raw,format=NV12,width=(int)[ 16, 3840, 16 ],height=(int)[ 16, 2160, 16 ],framerate=30/1")
        << mode("NV12", 1920, 1072, 30);
    QTest::newRow("a stepped range below the limit gives its largest")
        << QByteArray("image/jpeg,width=(int)[ 64, 1280, 64 ],height=(int)[ 48, 720, 48 ],framerate=30/1")
        << mode("jpeg", 1280, 720, 30);
    // No step fits under 1920x1080, so the limit gives way and the range still yields a mode.
    QTest::newRow("a stepped range wholly above the limit gives its smallest")
        << QByteArray("video/x-raw,format=YUY2,width=(int)[ 2048, 4096, 1024 ],height=(int)[ 1536, 3072, 512 ],framerate=30/1")
        << mode("YUY2", 2048, 1536, 30);
    QTest::newRow("a stepped range beats a smaller fixed mode")
        << QByteArray("video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1;"
                      "video/x-raw,format=YUY2,width=(int)[ 8, 1920, 8 ],height=(int)[ 8, 1080, 8 ],framerate=30/1")
        << mode("YUY2", 1920, 1080, 30);
    // ENCODED is a format name GStreamer itself knows, so recognising the name is not enough to
    // accept it.
    QTest::newRow("a list of formats: the first that can be shown")
        << QByteArray("video/x-raw,format={ (string)ENCODED, (string)YUY2 },width=640,height=480,framerate=30/1")
        << mode("YUY2", 640, 480, 30);
    QTest::newRow("a list of formats: names unknown are passed over")
        << QByteArray("video/x-raw,format={ (string)NOT-A-FORMAT, (string)NV12, (string)YUY2 },width=640,height=480,framerate=30/1")
        << mode("NV12", 640, 480, 30);
    QTest::newRow("a list of formats none of which can be shown")
        << QByteArray("video/x-raw,format={ (string)ENCODED, (string)NOT-A-FORMAT },width=640,height=480,framerate=30/1")
        << std::optional<CameraMode>();
    // Width and height are settled separately: the widths offer 640, 1920 (the range cut at the
    // limit) and 1280, the heights 480 and 720, giving 1920x720.
    QTest::newRow("a list of sizes and ranges: the largest each offers")
        << QByteArray("video/x-raw,format=YUY2,width={ (int)640, (int)[ 16, 4096 ], (int)1280 },height={ (int)480, (int)720 },framerate=30/1")
        << mode("YUY2", 1920, 720, 30);
    // Both rates count as 30, so order decides and 60/1 is returned unchanged. The range of rates
    // above, by contrast, gives 30.
    QTest::newRow("rates that count alike in one list: the first listed")
        << QByteArray("video/x-raw,format=YUY2,width=640,height=480,framerate={ (fraction)60/1, (fraction)30/1 }")
        << mode("YUY2", 640, 480, 60);
    QTest::newRow("one list of rates: the smooth ones first")
        << QByteArray("video/x-raw,format=YUY2,width=1280,height=720,framerate={ (fraction)5/1, (fraction)15/1, (fraction)10/1 }")
        << mode("YUY2", 1280, 720, 15);
    // Trying each combination would mean 300 x 300 x 300, or 27 million. Rates from 30/1 up count
    // alike, and 30/1 is the first of them listed.
    QTest::newRow("long lists of sizes and rates: the largest at the highest rate that counts")
        << longLists(300) << mode("YUY2", 1918, 1078, 30);
    QTest::newRow("H.264 and Bayer cannot be shown")
        << QByteArray("video/x-h264,width=1920,height=1080,framerate=30/1;video/x-bayer,format=bggr,width=1920,height=1080,framerate=30/1")
        << std::optional<CameraMode>();
    QTest::newRow("H.264 is passed over for what can be shown")
        << QByteArray("video/x-h264,width=1920,height=1080,framerate=30/1;video/x-raw,format=YUY2,width=640,height=480,framerate=30/1")
        << mode("YUY2", 640, 480, 30);
    QTest::newRow("memory other than the system's is passed over")
        << QByteArray("video/x-raw(memory:DMABuf),format=NV12,width=1920,height=1080,framerate=30/1;"
                      "video/x-raw,format=NV12,width=1280,height=720,framerate=30/1")
        << mode("NV12", 1280, 720, 30);
    QTest::newRow("8K, the largest a camera has, is taken")
        << QByteArray("image/jpeg,width=7680,height=4320,framerate=30/1;image/jpeg,width=3840,height=2160,framerate=30/1")
        << mode("jpeg", 7680, 4320, 30);
    // The 7681 and the 4321 each pass 7680x4320 by one pixel on one side, so both bounds are
    // tested on their own.
    QTest::newRow("fixed sizes no camera has are passed over")
        << QByteArray("image/jpeg,width=16384,height=16384,framerate=30/1;image/jpeg,width=7681,height=4320,framerate=30/1;"
                      "video/x-raw,format=YUY2,width=7680,height=4321,framerate=30/1;"
                      "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1")
        << mode("YUY2", 640, 480, 30);
    QTest::newRow("a camera with only sizes no camera has: none")
        << QByteArray("image/jpeg,width=16384,height=16384,framerate=30/1;image/jpeg,width=30000,height=30000,framerate=5/1")
        << std::optional<CameraMode>();
    // Only the oversized values are dropped; the rest of the structure still counts.
    QTest::newRow("a list of sizes: none above 8K")
        << QByteArray("video/x-raw,format=YUY2,width={ (int)640, (int)65535 },height={ (int)480, (int)65535 },framerate=30/1")
        << mode("YUY2", 640, 480, 30);
    // Unlike the range above 1920x1080, the smallest value here, 8192, is already past 7680, so
    // there is nothing to fall back on.
    QTest::newRow("a range wholly above 8K: none")
        << QByteArray("video/x-raw,format=YUY2,width=(int)[ 8192, 16384 ],height=(int)[ 8192, 16384 ],framerate=30/1")
        << std::optional<CameraMode>();
    // A numerator of 0 stands for a rate the device did not state.
    QTest::newRow("no rate given") << QByteArray("video/x-raw,format=YUY2,width=640,height=480") << mode("YUY2", 640, 480, 0);
    QTest::newRow("ANY says nothing") << QByteArray("ANY") << std::optional<CameraMode>();
    QTest::newRow("empty") << QByteArray("EMPTY") << std::optional<CameraMode>();
}

void ModesTest::choosesTheMode()
{
    QFETCH(QByteArray, offered);
    QFETCH(std::optional<CameraMode>, expected);
    GstCaps *caps = gst_caps_from_string(offered.constData());
    // A row whose caps do not parse stops here, before the null pointer reaches chooseMode.
    QVERIFY(caps);
    const std::optional<CameraMode> chosen = capture::chooseMode(caps);
    // Released before the comparison, because a failing QCOMPARE returns from the function at
    // once.
    gst_caps_unref(caps);
    QCOMPARE(describe(chosen), describe(expected));
}

void ModesTest::capsAdmitExactlyTheMode()
{
    const capture::GstCapsHandle jpeg = CameraMode{"jpeg", 1280, 720, 30, 1}.caps();
    GstCaps *expected = gst_caps_from_string("image/jpeg,width=1280,height=720,framerate=30/1");
    // Equality holds only if each caps is a subset of the other, so a missing or an extra field
    // fails. MJPEG caps therefore carry no format field.
    QVERIFY(gst_caps_is_equal(jpeg.get(), expected));
    gst_caps_unref(expected);
    // A rate of 0 must leave the framerate field out altogether; writing framerate=0/1 would make
    // different caps.
    const capture::GstCapsHandle raw = CameraMode{"YUY2", 640, 480, 0, 1}.caps();
    expected = gst_caps_from_string("video/x-raw,format=YUY2,width=640,height=480");
    QVERIFY(gst_caps_is_equal(raw.get(), expected));
    gst_caps_unref(expected);
}

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(ModesTest)
#include "test_modes.moc"
