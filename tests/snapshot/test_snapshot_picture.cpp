// The snapshot's picture: the JPEG holds the camera's frame at its own size and colours,
// black before the first frame, and the picture area shows it stretched.
#include "SnapshotSupport.h"
#include "support/ModalCatcher.h"
#include "imaging/BmpFile.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <algorithm>

using namespace snapshottest;

// Drives the camera window through a choice from the menu and a snapshot, then checks the result
// in two places: the bitmap held by the window's picture area and the JPEG written to the scratch
// working directory. Expected colours come from a reference frame made with the same pattern,
// colour, size and format as the test camera. The table-driven tests cover live frames and the
// black picture that stands in before any arrive; the rest cover a change of camera, the stretched
// display and the caption. A test takes its snapshot before reading the picture or the file, since
// both are filled by it.
class TestSnapshotPicture : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its table by the _data suffix, so the two slots must be renamed
    // together or QFETCH finds no columns.
    void frameSizeAndColours_data();
    void frameSizeAndColours();
    void bgrFrameEncodedAsTheReferenceEncoderDoes_data();
    void bgrFrameEncodedAsTheReferenceEncoderDoes();
    void blackBeforeTheFirstFrame_data();
    void blackBeforeTheFirstFrame();
    void noPictureOfTheCameraBefore();
    void pictureAreaShowsTheFrameStretched();
    void captionHiddenOncePictureShown();
};

namespace {

QByteArray camera(const char *format, int width, int height, const QByteArray &pattern, quint32 argb)
{
    // The call goes to the global two-argument builder, which quotes the name. The colour is
    // written in hexadecimal with its alpha first, so red ends the entry as color=0xffff0000.
    return ::camera("Câmera", oneMode(format, width, height) + ", pattern=" + pattern + ", color=0x"
           + QByteArray::number(argb, 16));
}

// The camera's frame as the bitmap it should become: BGR, bottom row first.
imaging::Bitmap asBitmap(const QImage &rgb)
{
    imaging::Bitmap bitmap(rgb.width(), rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *from = rgb.constScanLine(y);
        // Both scanLine calls count rows from the top, so the same y serves both and the bitmap's
        // own addressing does the flip. The source must have three bytes a pixel: a red pixel ff
        // 00 00 is stored as 00 00 ff.
        std::uint8_t *to = bitmap.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return bitmap;
}

constexpr quint32 red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;

} // namespace

void TestSnapshotPicture::frameSizeAndColours_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<quint32>("colour");

    QTest::newRow("YUY2 640x480 red") << QByteArray("YUY2") << 640 << 480 << QByteArray("solid-color") << red;
    QTest::newRow("NV12 1280x720 blue") << QByteArray("NV12") << 1280 << 720 << QByteArray("solid-color") << blue;
    QTest::newRow("jpeg 640x480 red") << QByteArray("jpeg") << 640 << 480 << QByteArray("solid-color") << red;
    QTest::newRow("BGR 320x240 blue") << QByteArray("BGR") << 320 << 240 << QByteArray("solid-color") << blue;
    // An odd width and height: 161 pixels of 3 bytes make 483, not a multiple of four, so a copy
    // that ignored row padding would skew the picture.
    QTest::newRow("RGB 161x121 green") << QByteArray("RGB") << 161 << 121 << QByteArray("solid-color") << green;
    QTest::newRow("YUY2 640x480 bars") << QByteArray("YUY2") << 640 << 480 << QByteArray("smpte") << red;
    QTest::newRow("I420 1920x1080 bars") << QByteArray("I420") << 1920 << 1080 << QByteArray("smpte") << red;
    QTest::newRow("jpeg 800x600 bars") << QByteArray("jpeg") << 800 << 600 << QByteArray("smpte") << red;
    QTest::newRow("BGR 322x242 bars") << QByteArray("BGR") << 322 << 242 << QByteArray("smpte") << red;
}

void TestSnapshotPicture::frameSizeAndColours()
{
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, pattern);
    QFETCH(quint32, colour);

    CameraWindow live(camera(format, width, height, pattern, colour));
    QCOMPARE(snapshotWhenLive(live, capture::FrameSize{width, height}), QString());

    // The bitmap's size is checked apart from the JPEG's, so a failure tells whether the capture
    // or the file is wrong.
    QCOMPARE(live.window.Image->Bitmap().width(), width);
    QCOMPARE(live.window.Image->Bitmap().height(), height);
    const QImage jpeg = decodeJpeg(live.cwd.file("ImagemCapturada.jpg"));
    QCOMPARE(jpeg.size(), QSize(width, height));
    // MJPEG cameras paint in RGB before encoding.
    const QImage frame = referenceFrame(pattern, colour, width, height, format == "jpeg" ? "RGB" : format);
    QVERIFY(!frame.isNull());
    // The returned count matters as well as the colours: at least 192 points for a solid colour
    // and 40 for bars, so a comparison that left out nearly everything cannot pass.
    const int compared = compareOnGrid(jpeg, frame, 16);
    QVERIFY2(compared >= (pattern == "solid-color" ? 16 * 12 : 40), "the JPEG's colours are not the frame's");
    if (pattern == "solid-color") // red stays red, blue stays blue
        QVERIFY(near(jpeg.pixelColor(width / 2, height / 2), QColor::fromRgb(colour), 8));
    // The snapshot must leave exactly one file behind; a temporary or second file fails here.
    QCOMPARE(QDir(live.cwd.path()).entryList(QDir::Files), QStringList{"ImagemCapturada.jpg"});
}

void TestSnapshotPicture::bgrFrameEncodedAsTheReferenceEncoderDoes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<quint32>("colour");
    // Bars without smpte's corner of snow, which changes every frame: the comparison is exact,
    // and a slow run snapshots a later frame than the reference's first.
    QTest::newRow("320x240 bars") << 320 << 240 << QByteArray("smpte100") << red;
    QTest::newRow("161x121 checkers, padded rows") << 161 << 121 << QByteArray("checkers-2") << red;
    QTest::newRow("640x480 blue") << 640 << 480 << QByteArray("solid-color") << blue;
}

// A BGR frame is taken over unchanged, so the JPEG is the reference encoder's output on the
// frame itself, made here without the capture layer.
void TestSnapshotPicture::bgrFrameEncodedAsTheReferenceEncoderDoes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, pattern);
    QFETCH(quint32, colour);

    // The reference files go in a directory of their own, apart from the one the snapshot is
    // written to, and are removed when the test returns.
    const QTemporaryDir elsewhere;
    const imaging::Bitmap frame = asBitmap(referenceFrame(pattern, colour, width, height));
    imaging::writeBmpFile(elsewhere.filePath("frame.bmp").toStdString(), frame);
    const QByteArray expected = cjpeg(elsewhere.filePath("frame.bmp"));
    // Without this check, an encoder that produced nothing would match an empty snapshot file.
    QVERIFY(!expected.isEmpty());

    CameraWindow live(camera("BGR", width, height, pattern, colour));
    QCOMPARE(snapshotWhenLive(live, capture::FrameSize{width, height}), QString());

    const imaging::Bitmap &picture = live.window.Image->Bitmap();
    // Compares every byte and the length, so the later JPEG comparison starts from identical
    // pixels and can differ only through the encoding.
    QVERIFY(std::ranges::equal(picture.pixels(), frame.pixels()));
    QCOMPARE(contents(live.cwd.file("ImagemCapturada.jpg")), expected);
}

// The picture and the JPEG are black and of this size.
static void verifyBlack(CameraWindow &live, QSize size)
{
    // A failed check returns from this helper alone, though Qt still marks the test as failed.
    // Both callers therefore make it their last step.
    const imaging::Bitmap &picture = live.window.Image->Bitmap();
    QCOMPARE(QSize(picture.width(), picture.height()), size);
    QVERIFY(std::ranges::all_of(picture.pixels(), [](std::uint8_t b) { return b == 0; }));
    const QImage jpeg = decodeJpeg(live.cwd.file("ImagemCapturada.jpg"));
    QCOMPARE(jpeg.size(), size);
    // QCOMPARE on images also compares their format, so this one has to match what decodeJpeg
    // returns. No tolerance is given: a single pixel off black fails.
    QImage black(jpeg.size(), QImage::Format_RGB888);
    black.fill(Qt::black);
    QCOMPARE(jpeg, black);
}

void TestSnapshotPicture::blackBeforeTheFirstFrame_data()
{
    QTest::addColumn<QByteArray>("camera");
    QTest::addColumn<QSize>("size");
    // This text hides the colour constant of the same name. Painting red makes a frame that
    // slipped through visible, as it could not pass for black.
    const QByteArray red = ", pattern=solid-color, color=0xffff0000";
    QTest::newRow("raw") << "camera, name=Lenta, modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], delay=20000" + red << QSize(320, 240);
    QTest::newRow("MJPEG") << "camera, name=Lenta, modes=(GstCaps)[image/jpeg, width=640, height=480], delay=20000" + red << QSize(640, 480);
    QTest::newRow("failed to start") << "camera, name=Ocupada, modes=(GstCaps)[image/jpeg, width=640, height=480], fail-start=true" + red << QSize(640, 480);
}

// Chosen from the menu, before the camera's first frame: a black picture of the camera's size.
void TestSnapshotPicture::blackBeforeTheFirstFrame()
{
    // The local variable hides the camera() builders for the rest of this method.
    QFETCH(QByteArray, camera);
    QFETCH(QSize, size);
    CameraWindow live(camera + "; camera, name=Outra");
    {
        ModalCatcher catcher; // a camera that fails to start says so
        live.window.Devices->actions().at(0)->trigger();
    }
    // The size is known from the connected format although no frame has come, even for the camera
    // that failed to start.
    QCOMPARE(live.window.SampleGrabber.connectedFormat(), (capture::FrameSize{size.width(), size.height()}));
    // Guards the premise: if a frame had already arrived, the checks for black would fail for a
    // misleading reason.
    QVERIFY2(!copiesFrame(live.window.SampleGrabber), "a frame came before the camera's delay");

    QCOMPARE(snapshot(live.window), QString());
    verifyBlack(live, size);
}

// The picture of one camera is never written as the next one's.
void TestSnapshotPicture::noPictureOfTheCameraBefore()
{
    CameraWindow live("camera, name=Vermelha, modes=(GstCaps)[video/x-raw, format=BGR, width=320, height=240], "
                      "pattern=solid-color, color=0xffff0000; "
                      "camera, name=Lenta, modes=(GstCaps)[image/jpeg, width=640, height=480], delay=20000");
    live.window.Devices->actions().at(0)->trigger();
    // The red frame must really have been captured first, otherwise there would be nothing to
    // carry over. The second camera differs in size too, so a stale picture shows by its
    // dimensions as well as its colour.
    QCOMPARE(snapshotWhenLive(live, capture::FrameSize{320, 240}), QString());
    live.window.Devices->actions().at(1)->trigger();
    QCOMPARE(snapshot(live.window), QString());
    verifyBlack(live, QSize(640, 480));
}

void TestSnapshotPicture::pictureAreaShowsTheFrameStretched()
{
    CameraWindow live(camera("BGR", 640, 480, "smpte", red));
    QVERIFY(QTest::qWaitForWindowExposed(&live.window));
    QCOMPARE(snapshotWhenLive(live, capture::FrameSize{640, 480}), QString());

    // The scales are 306/640 = 0.478 across and 229/480 = 0.477 down, so the frame fills the area
    // without keeping its exact proportions.
    QCOMPARE(live.window.Image->size(), QSize(306, 229));
    const QImage frame = referenceFrame("smpte", red, 640, 480);
    // The whole frame over the whole area, upright and unmirrored, also as the panel shows it.
    QVERIFY(compareOnGrid(live.window.Image->grab().toImage(), frame, 12) >= 40);
    // The area's geometry is in its parent's coordinates, which lets it cut the same rectangle out
    // of the panel's image. Anything drawn over the picture would show here.
    const QImage panel = live.window.Panel1->grab().toImage().copy(live.window.Image->geometry());
    QVERIFY(compareOnGrid(panel, frame, 12) >= 40);
}

void TestSnapshotPicture::captionHiddenOncePictureShown()
{
    CameraWindow live(camera("BGR", 320, 240, "solid-color", red));
    QVERIFY(QTest::qWaitForWindowExposed(&live.window));
    // A live frame alone must not count as a picture: hasPicture() is still expected to be false
    // after this wait.
    QVERIFY(waitForFrame(live.window));
    const auto pictureArea = [&] {
        return live.window.Panel1->grab().toImage().copy(live.window.Image->geometry());
    };
    // Pixels that are not the given colour, give or take 2.
    const auto unlike = [](const QImage &image, const QColor &colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += !near(image.pixelColor(x, y), colour, 2);
        return count;
    };
    QVERIFY(!live.window.Image->hasPicture());
    const QImage before = pictureArea();
    // The corner pixel stands for the background, so more than 100 pixels unlike it mean that
    // something is drawn there.
    QVERIFY2(unlike(before, before.pixelColor(0, 0)) > 100, "the caption should show before the first snapshot");

    QCOMPARE(snapshot(live.window), QString());

    QVERIFY(live.window.Image->hasPicture());
    // No pixel may differ, so even a fragment of the caption left over the red picture fails.
    QCOMPARE(unlike(pictureArea(), Qt::red), 0);
}

CAPTURAR_TEST_MAIN(TestSnapshotPicture)
#include "test_snapshot_picture.moc"
