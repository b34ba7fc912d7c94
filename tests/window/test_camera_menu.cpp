// The camera menu: one item per camera found at start, and what choosing one does.
#include "capture/GstHandle.h"
#include "support/Cameras.h"
#include "support/Colours.h"
#include "support/ModalCatcher.h"
#include "support/SilentProvider.h"
#include "support/TestMain.h"
#include "window/U_Camera.h"

#include <QMenu>

// Runs the camera window against emulated cameras and checks its menu, its capture graph and the
// picture it paints. A test describes the cameras with setCameras before it makes the window,
// because the window asks for the list while it is constructed. It then triggers menu actions and
// looks at the result through captions, centreOfVideo and cameraElement. Frames and late lists
// arrive through the event loop, so those checks retry, while plain checks demand that the effect
// is there when the call returns. The silent provider is state shared by the tests, which cleanup
// resets.
class TestCameraMenu : public QObject {
    Q_OBJECT
private slots:
    void items_data();
    void items();
    void singleCameraLiveBeforeShown();
    void severalCamerasWaitForAChoice();
    void choosingShowsThatCamera();
    void choosingTheLiveCameraAgainRebuilds();
    void itemReachesItsCameraAfterTheListChanged();
    void failingCameraLeavesWindowUsable();
    void closingDismantlesTheGraph();
    void aSilentProviderDoesNotHoldTheWindowForTheList();
    void aSingleCameraGoesLiveWhenTheListComesLate();
    void aListThatComesAfterTheCloseStartsNoCamera();
    void cleanup();
};

static QStringList captions(const TFrm_Camera &window)
{
    QStringList result;
    for (const QAction *item : window.Devices->actions())
        result << item->text();
    return result;
}

// Reads the middle pixel of what the video widget paints, taken from the image's own rectangle so
// that it also fits a scaled display.
static QColor centreOfVideo(TFrm_Camera &window)
{
    const QImage shown = window.VideoWindow->grab().toImage();
    return shown.pixelColor(shown.rect().center());
}

// The camera's element in the window's live graph.
static capture::GstElementHandle cameraElement(const TFrm_Camera &window)
{
    // gst_bin_get_by_name returns a new reference, which the handle must release. The handle is
    // empty if there is no pipeline or no element of that name.
    GstElement *pipeline = window.FilterGraph.pipeline();
    return capture::GstElementHandle(pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), "Filter") : nullptr);
}

// A pad keeps its stream-start event once data flow has begun, so this can be polled at any later
// time. The event comes with a reference of its own, given back here; after that the pointer is
// only compared with null.
static bool streamStarted(GstPad *pad)
{
    GstEvent *start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0);
    if (start)
        gst_event_unref(start);
    return start != nullptr;
}

// The preview's scaling and conversion move a solid colour by a few steps.
static bool shows(const QColor &seen, const QColor &expected)
{
    return near(seen, expected, 12);
}

// A row pairs the camera description with the captions expected in the menu, in the same order.
void TestCameraMenu::items_data()
{
    QTest::addColumn<QByteArray>("cameras");
    QTest::addColumn<QStringList>("shown");
    // Names are cut to 255 characters, not bytes. "ç" takes two bytes in UTF-8, so a cut at 255
    // bytes would leave only 127 of them and fail the non-ASCII row.
    const QString longName(300, u'x');
    const QString longAccented = QString(300, u'ç');

    QTest::newRow("none") << QByteArray() << QStringList();
    QTest::newRow("one") << QByteArray("camera, name=\"Câmera A\"") << QStringList{"Câmera A"};
    QTest::newRow("two") << QByteArray("camera, name=\"Câmera A\"; camera, name=\"Câmera B\"") << QStringList{"Câmera A", "Câmera B"};
    // An "&" is shown as it is: it is doubled so that it is no access key.
    QTest::newRow("ampersand") << QByteArray("camera, name=\"Tom & Jerry\"; camera, name=B") << QStringList{"Tom && Jerry", "B"};
    QTest::newRow("long") << camera(longName) + "; camera, name=B" << QStringList{longName.left(255), "B"};
    QTest::newRow("long non-ASCII") << camera(longAccented) + "; camera, name=B"
                                    << QStringList{longAccented.left(255), "B"};
}

void TestCameraMenu::items()
{
    QFETCH(QByteArray, cameras);
    QFETCH(QStringList, shown);
    setCameras(cameras);

    TFrm_Camera window;
    // Compared without a retry: with providers that answer, the menu must be full when the
    // constructor returns.
    QCOMPARE(captions(window), shown);
    for (int i = 0; i < shown.size(); ++i) {
        // The item carries its camera's position in the list found at start.
        QCOMPARE(window.Devices->actions()[i]->data().toInt(), i);
        QVERIFY(!window.Devices->actions()[i]->isCheckable());
    }
}

void TestCameraMenu::singleCameraLiveBeforeShown()
{
    setCameras("camera, name=Vermelha, pattern=solid-color, color=0xffff0000");
    TFrm_Camera window;
    // A sole camera needs no choice, so its graph must be active straight after construction and
    // before the window is shown.
    QVERIFY(window.FilterGraph.Active());
    QVERIFY(!window.isVisible());
    window.show();
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::red));
}

void TestCameraMenu::severalCamerasWaitForAChoice()
{
    setCameras("camera, name=A; camera, name=B");
    TFrm_Camera window;
    // With two cameras nothing starts by itself, and the video area stays black once the window is
    // exposed.
    QVERIFY(!window.FilterGraph.Active());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(centreOfVideo(window), QColor(Qt::black));
}

void TestCameraMenu::choosingShowsThatCamera()
{
    // The second camera is described with image/jpeg caps and the first without any, so going to
    // blue and back to red rebuilds the graph for a different kind of source both times.
    setCameras("camera, name=Vermelha, pattern=solid-color, color=0xffff0000; "
                           "camera, name=Azul, modes=(GstCaps)[image/jpeg], pattern=solid-color, color=0xff0000ff");
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Made before the first choice, so a message from either switch is caught.
    ModalCatcher catcher;
    window.Devices->actions()[1]->trigger();
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::blue));
    window.Devices->actions()[0]->trigger();
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::red));
    QVERIFY(!catcher.message().seen);
}

void TestCameraMenu::choosingTheLiveCameraAgainRebuilds()
{
    setCameras("camera, name=Verde, pattern=solid-color, color=0xff00ff00");
    TFrm_Camera window;
    window.show();
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::green));
    // A weak reference watches the element without keeping it alive. The handle from cameraElement
    // is a temporary that goes at the end of the next statement; if it were kept, the old element
    // would survive and the check below would fail.
    GWeakRef firstSource;
    g_weak_ref_init(&firstSource, cameraElement(window).get());

    ModalCatcher catcher;
    window.Devices->actions()[0]->trigger();
    QVERIFY(!catcher.message().seen);
    QVERIFY(window.FilterGraph.Active());
    // The first camera element went with its graph; a new one has started its own stream.
    GObject *survivor = static_cast<GObject *>(g_weak_ref_get(&firstSource));
    // There is no retry, so the old graph must be gone by the time trigger returns.
    QVERIFY(!survivor);
    g_weak_ref_clear(&firstSource);
    const capture::GstElementHandle source = cameraElement(window);
    QVERIFY(source);
    const capture::GstPadHandle pad(gst_element_get_static_pad(source.get(), "src"));
    // The picture was green before the rebuild too, so colour alone would prove nothing; the new
    // element's pad must show a stream of its own.
    QTRY_VERIFY(streamStarted(pad.get()));
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::green));
}

void TestCameraMenu::itemReachesItsCameraAfterTheListChanged()
{
    setCameras("camera, name=A, pattern=solid-color, color=0xffff0000; camera, name=B, pattern=solid-color, color=0xff0000ff");
    TFrm_Camera window;
    window.show();
    // A went away and C came since start-up: B's item still opens B, never C.
    setCameras("camera, name=C, pattern=solid-color, color=0xff00ff00; camera, name=B, pattern=solid-color, color=0xff0000ff");

    {
        // The block ends this catcher before the second is made, so the two choices' messages are
        // not mixed.
        ModalCatcher catcher;
        window.Devices->actions()[1]->trigger();
        QTRY_VERIFY(shows(centreOfVideo(window), Qt::blue));
        QVERIFY(!catcher.message().seen);
        // Choosing a camera does not refill the menu: it keeps the two items from start, though
        // the cameras have changed.
        QCOMPARE(window.Devices->actions().size(), 2);
    }
    // B went away too: its item is no camera at all, said so, and the picture goes black.
    setCameras("camera, name=C, pattern=solid-color, color=0xff00ff00");
    ModalCatcher catcher;
    window.Devices->actions()[1]->trigger();
    // Unlike a failure while streaming, a camera that is not found is reported before trigger
    // returns, so neither the message nor the black picture is waited for.
    QVERIFY(catcher.message().seen);
    QCOMPARE(catcher.message().text, QString("Interface not supported."));
    QCOMPARE(centreOfVideo(window), QColor(Qt::black));
}

void TestCameraMenu::failingCameraLeavesWindowUsable()
{
    setCameras("camera, name=Ocupada, fail-start=true; camera, name=Livre, pattern=solid-color, color=0xffff0000");
    TFrm_Camera window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    {
        ModalCatcher catcher;
        window.Devices->actions()[0]->trigger();
        // The failure may be reported after trigger has returned, hence the retry.
        QTRY_VERIFY(catcher.message().seen);
        // The text must end in a code in lower-case hexadecimal, in the form "... ($4).", and must
        // name the camera.
        QVERIFY2(QRegularExpression(R"(^.+ \(\$[0-9a-f]+\)\.$)").match(catcher.message().text).hasMatch(),
                 qPrintable(catcher.message().text));
        QVERIFY(catcher.message().text.contains("Ocupada"));
    }
    // The same window must still take a choice after the failure and show the other camera.
    window.Devices->actions()[1]->trigger();
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::red));
}

void TestCameraMenu::closingDismantlesTheGraph()
{
    setCameras("camera, name=A");
    TFrm_Camera window;
    window.show();
    // Waits until the grabber has a format, so that close has a fully connected graph to take
    // down.
    QTRY_VERIFY(window.SampleGrabber.connectedFormat().has_value());
    window.close();
    // Graph and grabber must be released when close returns; only the repainting to black may come
    // later.
    QVERIFY(!window.FilterGraph.Active());
    QVERIFY(!window.SampleGrabber.connectedFormat());
    QTRY_COMPARE(centreOfVideo(window), QColor(Qt::black));
}

// A provider that does not answer: the window is made without waiting for the whole list, and
// the menu holds the cameras of the providers that answered once the list is final.
void TestCameraMenu::aSilentProviderDoesNotHoldTheWindowForTheList()
{
    // Registering and silencing both come before the window, whose constructor starts the listing.
    registerSilentProvider();
    setCameras("camera, name=\"Cam A\"; camera, name=\"Cam B\"");
    silence().set(true);
    TFrm_Camera window;
    QVERIFY(window.Devices->actions().isEmpty()); // the list is not final yet
    window.show();
    QTRY_COMPARE(captions(window), (QStringList{"Cam A", "Cam B"}));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(window.Devices->actions()[i]->data().toInt(), i);
    // Two cameras still wait for a choice when their list comes late.
    QVERIFY(!window.FilterGraph.Active());
    // Its answer, once it comes, changes nothing.
    silence().set(false);
    // Lets the late answer finish first; otherwise the comparison below could pass before there
    // was anything to ignore.
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));
    QCOMPARE(captions(window), (QStringList{"Cam A", "Cam B"}));
}

void TestCameraMenu::aSingleCameraGoesLiveWhenTheListComesLate()
{
    registerSilentProvider();
    setCameras("camera, name=Vermelha, pattern=solid-color, color=0xffff0000");
    silence().set(true);
    // Made before the window, because this camera starts without a click and an error could come
    // at any time from then on.
    ModalCatcher catcher;
    TFrm_Camera window;
    // The opposite of singleCameraLiveBeforeShown: the list is not final yet, so the camera may
    // start only later, from the event loop.
    QVERIFY(!window.FilterGraph.Active());
    window.show();
    QTRY_VERIFY(window.FilterGraph.Active());
    QCOMPARE(captions(window), QStringList{"Vermelha"});
    QTRY_VERIFY(shows(centreOfVideo(window), Qt::red));
    QVERIFY(!catcher.message().seen);
}

void TestCameraMenu::aListThatComesAfterTheCloseStartsNoCamera()
{
    registerSilentProvider();
    setCameras("camera, name=Vermelha, pattern=solid-color, color=0xffff0000");
    silence().set(true);
    TFrm_Camera window;
    window.show();
    // A closed window still exists until the end of the test, so a late list could reach it. qWait
    // runs the event loop, which gives such a delivery its chance before the checks.
    window.close();
    // Well past the list's deadline, half a second after it was asked for.
    QTest::qWait(static_cast<int>(capture::TSysDevEnum::leastListingPatience.count()) * 3);
    QVERIFY(window.Devices->actions().isEmpty());
    QVERIFY(!window.FilterGraph.Active());
}

// A provider left silent would keep its thread, and the next test's lists, waiting.
void TestCameraMenu::cleanup()
{
    // Qt Test calls this after each test function and data row, also after a failed one. The
    // silence has to end before the wait, or the blocked provider would use up the five seconds
    // and fail the check.
    silence().set(false);
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));
}

CAPTURAR_TEST_MAIN(TestCameraMenu)
#include "test_camera_menu.moc"
