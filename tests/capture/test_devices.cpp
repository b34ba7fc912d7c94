// The device list: names as the cameras report them, cut and de-duplicated; monikers by position.
#include "PreviewRig.h"

#include "capture/CaptureError.h"
#include "support/SilentProvider.h"
#include "support/StartedProvider.h"

#include <QTest>

#include <gst/gst.h>


using capture::TSysDevEnum;

namespace {
// The position of the entry of this name, or -1.
int indexOf(const capture::TSysDevEnum &devices, const std::string &name)
{
    for (int i = 0; i < devices.count(); ++i) {
        if (devices.friendlyName(i) == name)
            return i;
    }
    return -1;
}

QString displayName(const capture::Moniker &moniker)
{
    gchar *name = gst_device_get_display_name(moniker.device());
    const QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
}
QStringList namesOf(const TSysDevEnum &devices)
{
    QStringList names;
    for (int i = 0; i < devices.count(); ++i)
        names << QString::fromStdString(devices.friendlyName(i));
    names.sort();
    return names;
}

} // namespace

class DevicesTest : public QObject {
    Q_OBJECT
private slots:
    void listsFriendlyNames_data();
    void listsFriendlyNames();
    void cutsLongNamesAt255Characters_data();
    void cutsLongNamesAt255Characters();
    void cutsTextWithoutSplittingACharacter_data();
    void cutsTextWithoutSplittingACharacter();
    void listsOneEntryPerDevicePath();
    void oneItemPerCameraOfferedTwice_data();
    void oneItemPerCameraOfferedTwice();
    void monikerIsTheDeviceListedAtStart();
    void monikerBeyondTheListIsNone();
    void aListStartedEarlyIsTakenOnce();
    void aSilentProviderIsLeftOutOfTheList();
    void aCameraWhoseProviderAnswersLateIsTaken();
    void aCameraRemovedFromAStartedProviderIsRefusedAtOnce();
    void cleanup();
};

void DevicesTest::listsFriendlyNames_data()
{
    QTest::addColumn<QByteArray>("cameras");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("none") << QByteArray() << QStringList();
    QTest::newRow("one") << QByteArray("camera, name=\"Câmera A\"") << QStringList{"Câmera A"};
    QTest::newRow("two in order") << QByteArray("camera, name=\"Zeta Cam\"; camera, name=\"Alpha Cam\", modes=(GstCaps)[image/jpeg]")
                                  << QStringList{"Zeta Cam", "Alpha Cam"};
    QTest::newRow("ampersand kept") << QByteArray("camera, name=\"Logi & Tech\"") << QStringList{"Logi & Tech"};
}

void DevicesTest::listsFriendlyNames()
{
    QFETCH(QByteArray, cameras);
    QFETCH(QStringList, names);
    setCameras(cameras);
    const TSysDevEnum devices("Video/Source");
    QStringList listed;
    for (int i = 0; i < devices.count(); ++i)
        listed << QString::fromStdString(devices.friendlyName(i));
    QCOMPARE(listed, names);
}

void DevicesTest::cutsLongNamesAt255Characters_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ascii") << QString(300, QChar('x'));
    QTest::newRow("two-byte") << QString(300, QChar(0x00E2));
    QTest::newRow("three-byte") << QString(300, QChar(0x20AC));
    QTest::newRow("four-byte") << QString::fromUcs4(std::u32string(300, U'\U0001F4F7').c_str(), 300);
    QTest::newRow("exactly 255") << QString(255, QChar(0x00E7));
}

void DevicesTest::cutsLongNamesAt255Characters()
{
    QFETCH(QString, name);
    setCameras(camera(name));
    const TSysDevEnum devices("Video/Source");
    QCOMPARE(devices.count(), 1);
    const std::string &friendly = devices.friendlyName(0);
    const QString decoded = QString::fromUtf8(friendly.data(), static_cast<qsizetype>(friendly.size()));
    QCOMPARE(decoded.toUtf8(), QByteArray::fromStdString(friendly)); // still valid UTF-8
    QCOMPARE(decoded.toUcs4().size(), 255);
    QVERIFY(name.startsWith(decoded));
}

void DevicesTest::cutsTextWithoutSplittingACharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("short") << QByteArray("abc") << 5 << QByteArray("abc");
    QTest::newRow("cut ascii") << QByteArray("abcdef") << 3 << QByteArray("abc");
    QTest::newRow("cut after two-byte") << QByteArray("a\xc3\xa7" "b") << 2 << QByteArray("a\xc3\xa7");
    QTest::newRow("cut before four-byte") << QByteArray("ab\xf0\x9f\x93\xb7") << 2 << QByteArray("ab");
    // Invalid bytes become U+FFFD first, and count as one character each.
    QTest::newRow("invalid byte") << QByteArray("a\xff" "b") << 3 << QByteArray("a\xef\xbf\xbd" "b");
    QTest::newRow("truncated sequence") << QByteArray("ab\xe2\x82") << 3 << QByteArray("ab\xef\xbf\xbd");
}

void DevicesTest::cutsTextWithoutSplittingACharacter()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxChars);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(capture::utf8Prefix(text.constData(), static_cast<std::size_t>(maxChars))),
             expected);
}

void DevicesTest::listsOneEntryPerDevicePath()
{
    setCameras("camera, name=\"Webcam (V4L2)\", path=/dev/video0; camera, name=\"Webcam (PipeWire)\", path=/dev/video0; camera, name=Other, path=/dev/video2");
    const TSysDevEnum devices("Video/Source");
    QCOMPARE(devices.count(), 2);
    QCOMPARE(devices.friendlyName(0), std::string("Webcam (V4L2)"));
    QCOMPARE(devices.friendlyName(1), std::string("Other"));
    // The moniker counts the same way, so entry 1 is "Other", not the hidden duplicate.
    const capture::Moniker second = devices.moniker(1);
    QVERIFY(second);
    QCOMPARE(displayName(second), QString("Other"));
}

void DevicesTest::oneItemPerCameraOfferedTwice_data()
{
    QTest::addColumn<QByteArray>("cameras");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("PipeWire listed first") << QByteArray("camera, name=\"Cam (PipeWire)\", api=pipewire, path=/dev/video0; camera, name=\"Cam (V4L2)\", api=v4l2, path=/dev/video0")
                                           << QStringList{"Cam (V4L2)"};
    QTest::newRow("V4L2 listed first") << QByteArray("camera, name=\"Cam (V4L2)\", api=v4l2, path=/dev/video0; camera, name=\"Cam (PipeWire)\", api=pipewire, path=/dev/video0")
                                       << QStringList{"Cam (V4L2)"};
    QTest::newRow("PipeWire-only camera stays")
        << QByteArray("camera, name=\"Laptop (libcamera)\", api=pipewire; camera, name=\"Cam (V4L2)\", api=v4l2, path=/dev/video0; camera, name=\"Cam (PipeWire)\", api=pipewire, path=/dev/video0")
        << QStringList{"Laptop (libcamera)", "Cam (V4L2)"};
    QTest::newRow("two cameras, each twice")
        << QByteArray("camera, name=\"A (PipeWire)\", api=pipewire, path=/dev/video0; "
                      "camera, name=\"B (PipeWire)\", api=pipewire, path=/dev/video2; "
                      "camera, name=\"B (V4L2)\", api=v4l2, path=/dev/video2; "
                      "camera, name=\"A (V4L2)\", api=v4l2, path=/dev/video0")
        << QStringList{"A (V4L2)", "B (V4L2)"};
}

void DevicesTest::oneItemPerCameraOfferedTwice()
{
    QFETCH(QByteArray, cameras);
    QFETCH(QStringList, names);
    setCameras(cameras);
    const TSysDevEnum devices("Video/Source");
    QStringList listed;
    for (int i = 0; i < devices.count(); ++i) {
        listed << QString::fromStdString(devices.friendlyName(i));
        QCOMPARE(displayName(devices.moniker(i)), listed.last()); // the item reaches that entry
    }
    QCOMPARE(listed, names);
}

void DevicesTest::monikerIsTheDeviceListedAtStart()
{
    setCameras("camera, name=First; camera, name=Second");
    const TSysDevEnum devices("Video/Source");
    QCOMPARE(devices.count(), 2);
    // A camera added since start-up takes no one's place.
    setCameras("camera, name=First; camera, name=Second; camera, name=Added");
    QCOMPARE(displayName(devices.moniker(0)), QString("First"));
    QCOMPARE(displayName(devices.moniker(1)), QString("Second"));
    // A camera gone since start-up gives none, never the camera now in its place.
    setCameras("camera, name=First");
    QVERIFY(devices.moniker(0));
    QVERIFY(!devices.moniker(1));
    QCOMPARE(devices.friendlyName(1), std::string("Second")); // the list itself never changes
}

void DevicesTest::aListStartedEarlyIsTakenOnce()
{
    setCameras("camera, name=Early");
    TSysDevEnum::startListing("Video/Source");
    QCOMPARE(namesOf(TSysDevEnum("Video/Source")), QStringList{"Early"});
    // The early answers went to that list; the next one asks afresh.
    setCameras("camera, name=Later");
    QCOMPARE(namesOf(TSysDevEnum("Video/Source")), QStringList{"Later"});
}

void DevicesTest::monikerBeyondTheListIsNone()
{
    setCameras("camera, name=Only");
    const TSysDevEnum devices("Video/Source");
    QVERIFY(devices.moniker(0));
    QVERIFY(!devices.moniker(1));
    QVERIFY(!devices.moniker(-1));
    // A device added since start-up is never reached.
    setCameras("camera, name=Only; camera, name=Added");
    QVERIFY(!devices.moniker(1));
}

void DevicesTest::aSilentProviderIsLeftOutOfTheList()
{
    registerSilentProvider();
    setCameras("camera, name=\"Cam A\"");
    QCOMPARE(namesOf(TSysDevEnum("Video/Source")), (QStringList{"Cam A", "Silent Cam"})); // it is asked

    silence().set(true);
    const int before = silence().probed();
    const TSysDevEnum devices("Video/Source"); // made while the provider stays silent
    QCOMPARE(silence().probed(), before + 1);
    QCOMPARE(namesOf(devices), QStringList{"Cam A"});
    QVERIFY(!capture::waitForBackgroundWork(std::chrono::milliseconds(0)));
    // Its answer, once it comes, changes nothing.
    silence().set(false);
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));
    QCOMPARE(namesOf(devices), QStringList{"Cam A"});
}

// A provider that answers after the patience (as on a loaded machine) does not get its camera
// refused: it is not known to be gone. The choice waits no longer than the patience for it.
void DevicesTest::aCameraWhoseProviderAnswersLateIsTaken()
{
    registerSilentProvider();
    setCameras("camera, name=\"Cam A\"");
    const TSysDevEnum devices("Video/Source");
    const int silentCam = indexOf(devices, "Silent Cam");
    QVERIFY(silentCam >= 0);
    QCOMPARE(displayName(devices.moniker(silentCam)), QString("Silent Cam"));

    silence().set(true);
    const int before = silence().probed();
    QCOMPARE(displayName(devices.moniker(silentCam)), QString("Silent Cam")); // while it stays silent
    QCOMPARE(displayName(devices.moniker(silentCam)), QString("Silent Cam")); // not asked again meanwhile
    QCOMPARE(silence().probed(), before + 1);
    // Other providers' cameras are not held up.
    QCOMPARE(displayName(devices.moniker(indexOf(devices, "Cam A"))), QString("Cam A"));

    silence().set(false);
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));
    QCOMPARE(displayName(devices.moniker(silentCam)), QString("Silent Cam"));
}

// A provider that can be kept started tells a removal as it happens: its camera is refused at
// once, and taken again once it is back, nothing asked at the choice.
void DevicesTest::aCameraRemovedFromAStartedProviderIsRefusedAtOnce()
{
    registerStartedProvider();
    setCameras("camera, name=\"Cam A\"");
    const TSysDevEnum devices("Video/Source");
    const int startedCam = indexOf(devices, "Started Cam");
    QVERIFY(startedCam >= 0);
    QCOMPARE(displayName(devices.moniker(startedCam)), QString("Started Cam"));
    // Started off the thread that listed: the view is live once it has.
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));

    removeStartedCam();
    QVERIFY(!devices.moniker(startedCam));
    QCOMPARE(displayName(devices.moniker(indexOf(devices, "Cam A"))), QString("Cam A"));
    addStartedCam();
    QCOMPARE(displayName(devices.moniker(startedCam)), QString("Started Cam"));
}

// No thread is left waiting on the silent provider after a test: GStreamer ends after them.
void DevicesTest::cleanup()
{
    silence().set(false);
    QVERIFY(capture::waitForBackgroundWork(std::chrono::seconds(5)));
}

CAPTURAR_TEST_MAIN(DevicesTest)
#include "test_devices.moc"
