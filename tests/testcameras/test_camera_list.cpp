// Tests of the test camera provider: what a device monitor lists for each TESTCAMERAS value.
#include "TestCameras.h"

#include <QStringList>
#include <QTest>

using namespace testcameras;

namespace {

const char *const defaultCaps = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";

// A stand-in for a machine's webcam, under the name of a provider the plugin hides.
struct FakeRealCamera {
    GstDevice parent;
};
struct FakeRealCameraClass {
    GstDeviceClass parent;
};
struct FakeRealProvider {
    GstDeviceProvider parent;
};
struct FakeRealProviderClass {
    GstDeviceProviderClass parent;
};

GList *probeFakeRealProvider(GstDeviceProvider *)
{
    static const GType cameraType = g_type_register_static_simple(GST_TYPE_DEVICE, "FakeRealCamera",
        sizeof(FakeRealCameraClass), nullptr, sizeof(FakeRealCamera), nullptr, GTypeFlags(0));
    const CapsPtr caps(gst_caps_from_string(defaultCaps));
    gpointer camera = g_object_new(cameraType, "display-name", "Webcam de verdade",
        "device-class", "Video/Source", "caps", caps.get(), nullptr);
    return g_list_append(nullptr, gst_object_ref_sink(camera));
}

void initFakeRealProviderClass(gpointer klass, gpointer)
{
    auto *providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = probeFakeRealProvider;
    gst_device_provider_class_set_static_metadata(providerClass, "Fake real cameras",
        "Video/Source", "Lists one camera, as a machine with a webcam does", "tests");
}

// Registered as pipewiredeviceprovider: where the real one is present it is replaced in
// this process only, before anything has made it.
void registerFakeRealProvider()
{
    const GType type = g_type_register_static_simple(GST_TYPE_DEVICE_PROVIDER, "FakeRealProvider",
        sizeof(FakeRealProviderClass), initFakeRealProviderClass, sizeof(FakeRealProvider),
        nullptr, GTypeFlags(0));
    QVERIFY(gst_device_provider_register(nullptr, "pipewiredeviceprovider", GST_RANK_PRIMARY, type));
}

QStringList namesOf(const std::vector<ObjectPtr<GstDevice>> &devices)
{
    QStringList names;
    for (const auto &device : devices)
        names << displayName(device.get());
    return names;
}

void setOrUnsetCameras(bool set, const QByteArray &value)
{
    if (set)
        setCameras(value);
    else
        qunsetenv("TESTCAMERAS");
}

QString longName()
{
    return QStringLiteral("Câmera ") + QString(293, QLatin1Char('x'));
}

} // namespace

class TestCameraList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        gst_init(nullptr, nullptr);
        registerFakeRealProvider();
    }
    void cleanupTestCase() { gst_deinit(); }

    void listsTheCamerasDescribed_data();
    void listsTheCamerasDescribed();
    void devicesCarryIndexAndPath();
    void hidesTheRealCameras_data();
    void hidesTheRealCameras();
};

void TestCameraList::listsTheCamerasDescribed_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("caps");

    const QString d = QString::fromLatin1(defaultCaps);
    QTest::newRow("unset") << false << QByteArray() << QStringList() << QStringList();
    QTest::newRow("empty") << true << QByteArray("") << QStringList() << QStringList();
    QTest::newRow("one, defaults") << true << QByteArray("Câmera A") << QStringList{"Câmera A"} << QStringList{d};
    QTest::newRow("in the order given")
        << true << QByteArray("Zeta,width=1280,height=720,format=NV12,fps=15;Alfa,format=jpeg,width=320,height=240")
        << QStringList{"Zeta", "Alfa"}
        << QStringList{"video/x-raw,format=NV12,width=1280,height=720,framerate=15/1",
                       "image/jpeg,width=320,height=240,framerate=30/1"};
    QTest::newRow("raw formats")
        << true << QByteArray("a,format=I420;b,format=RGB;c,format=BGR;d,format=yuy2")
        << QStringList{"a", "b", "c", "d"}
        << QStringList{"video/x-raw,format=I420,width=640,height=480,framerate=30/1",
                       "video/x-raw,format=RGB,width=640,height=480,framerate=30/1",
                       "video/x-raw,format=BGR,width=640,height=480,framerate=30/1", d};
    QTest::newRow("ampersand and equals sign") << true << QByteArray("Cam & Co = 1") << QStringList{"Cam & Co = 1"}
                                               << QStringList{d};
    QTest::newRow("300-character name") << true << longName().toUtf8() << QStringList{longName()} << QStringList{d};
    QTest::newRow("spaces, empty entries and names")
        << true << QByteArray(" A , fps = 30000/1001 ;; ,width=320; B ;") << QStringList{"A", "B"}
        << QStringList{"video/x-raw,format=YUY2,width=640,height=480,framerate=30000/1001", d};
    QTest::newRow("malformed pairs keep defaults")
        << true << QByteArray("M,width=abc,height=,bogus,foo=bar,fps=0,format=XYZ,width=800,height=99999")
        << QStringList{"M"} << QStringList{"video/x-raw,format=YUY2,width=800,height=480,framerate=30/1"};
    QTest::newRow("faults leave the caps alone")
        << true << QByteArray("F,fail=start,unplug=3,delay=500,pattern=ball,color=0xffff0000,path=/dev/video9")
        << QStringList{"F"} << QStringList{d};
}

// The provider is made once per process; each row also shows that every probe reads
// the variable afresh.
void TestCameraList::listsTheCamerasDescribed()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, names);
    QFETCH(QStringList, caps);

    setOrUnsetCameras(set, value);
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();

    QCOMPARE(namesOf(devices), names);
    for (qsizetype i = 0; i < caps.size(); ++i) {
        GstDevice *device = devices[size_t(i)].get();
        const CapsPtr listed(gst_device_get_caps(device));
        const CapsPtr expected(gst_caps_from_string(caps[i].toUtf8().constData()));
        const TextPtr text(gst_caps_to_string(listed.get()));
        QVERIFY2(gst_caps_is_equal(listed.get(), expected.get()), text.get());
        QVERIFY(gst_device_has_classes(device, "Video/Source"));
    }
}

void TestCameraList::devicesCarryIndexAndPath()
{
    setCameras("Uma;Duas,path=/dev/video4;Outra vez,path=/dev/video4");
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(3));

    for (guint i = 0; i < 3; ++i) {
        const StructurePtr properties(gst_device_get_properties(devices[i].get()));
        QVERIFY(properties);
        guint index = 99;
        QVERIFY(gst_structure_get_uint(properties.get(), "testcameras.index", &index));
        QCOMPARE(index, i);
        const char *path = gst_structure_get_string(properties.get(), "device.path");
        QCOMPARE(QString::fromUtf8(path), i == 0 ? QString() : QStringLiteral("/dev/video4"));
    }
}

void TestCameraList::hidesTheRealCameras_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("cameras") << true << QByteArray("Câmera A;Câmera B") << QStringList{"Câmera A", "Câmera B"};
    QTest::newRow("set, none") << true << QByteArray("") << QStringList();
    QTest::newRow("unset") << false << QByteArray() << QStringList();
}

void TestCameraList::hidesTheRealCameras()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, names);

    setOrUnsetCameras(set, value);
    QCOMPARE(namesOf(videoSources()), names);
    // The real camera is there all along: hiding, not its absence, kept it out. (A
    // machine's own webcams may follow it.)
    const QStringList all = namesOf(videoSources(true));
    QCOMPARE(all.mid(0, names.size() + 1), names + QStringList{"Webcam de verdade"});
}

QTEST_GUILESS_MAIN(TestCameraList)
#include "test_camera_list.moc"
