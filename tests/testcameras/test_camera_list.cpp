// Tests of the test camera provider: what a device monitor lists for each TESTCAMERAS value.
#include "TestCameras.h"

#include <QStringList>
#include <QTest>

using namespace testcameras;

namespace {

const char *const defaultCaps = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";

// Stand-ins for a machine's webcams, under the names of providers the plugin hides.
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
    const char *cameraName;
};

GList *probeFakeRealProvider(GstDeviceProvider *provider)
{
    static const GType cameraType = g_type_register_static_simple(GST_TYPE_DEVICE, "FakeRealCamera",
        sizeof(FakeRealCameraClass), nullptr, sizeof(FakeRealCamera), nullptr, GTypeFlags(0));
    const auto *providerClass = reinterpret_cast<FakeRealProviderClass *>(GST_DEVICE_PROVIDER_GET_CLASS(provider));
    const CapsPtr caps(gst_caps_from_string(defaultCaps));
    gpointer camera = g_object_new(cameraType, "display-name", providerClass->cameraName,
        "device-class", "Video/Source", "caps", caps.get(), nullptr);
    return g_list_append(nullptr, gst_object_ref_sink(camera));
}

void initFakeRealProviderClass(gpointer klass, gpointer cameraName)
{
    auto *providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    reinterpret_cast<FakeRealProviderClass *>(klass)->cameraName = static_cast<const char *>(cameraName);
    providerClass->probe = probeFakeRealProvider;
    gst_device_provider_class_set_static_metadata(providerClass, "Fake real cameras",
        "Video/Source", "Lists one camera, as a machine with a webcam does", "tests");
}

// Where a provider of that name is installed, it is replaced in this process only, before
// anything has made it, and keeps its rank.
void registerFakeRealProvider(const char *providerName, const char *typeName, const char *cameraName,
    guint rank)
{
    GTypeInfo info {};
    info.class_size = sizeof(FakeRealProviderClass);
    info.class_init = initFakeRealProviderClass;
    info.class_data = cameraName;
    info.instance_size = sizeof(FakeRealProvider);
    const GType type = g_type_register_static(GST_TYPE_DEVICE_PROVIDER, typeName, &info, GTypeFlags(0));
    QVERIFY(gst_device_provider_register(nullptr, providerName, rank, type));
}

const char *const pipewireWebcam = "Webcam de verdade";
// Behind a provider the plugin does not name, ranked above it.
const char *const otherWebcam = "Outra webcam";

QStringList namesOf(const std::vector<ObjectPtr<GstDevice>> &devices)
{
    QStringList names;
    for (const auto &device : devices)
        names << displayName(device.get());
    return names;
}

// The test cameras among a listing, whatever the other providers list and in whatever order.
QStringList testCameraNamesOf(const std::vector<ObjectPtr<GstDevice>> &devices)
{
    QStringList names;
    for (const auto &device : devices) {
        if (g_str_equal(G_OBJECT_TYPE_NAME(device.get()), "GstTestCameraDevice"))
            names << displayName(device.get());
    }
    return names;
}

QString stringField(const GstStructure *structure, const char *field)
{
    return QString::fromUtf8(gst_structure_get_string(structure, field));
}

bool allFieldsAreStrings(const GstStructure *structure)
{
    for (int i = 0; i < gst_structure_n_fields(structure); ++i) {
        if (gst_structure_get_field_type(structure, gst_structure_nth_field_name(structure, i)) != G_TYPE_STRING)
            return false;
    }
    return true;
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
        registerFakeRealProvider("pipewiredeviceprovider", "FakePipeWireProvider", pipewireWebcam,
            GST_RANK_PRIMARY);
        registerFakeRealProvider("fakeothervideoprovider", "FakeOtherProvider", otherWebcam,
            GST_RANK_PRIMARY + 10);
    }
    void cleanupTestCase() { gst_deinit(); }

    void listsTheCamerasDescribed_data();
    void listsTheCamerasDescribed();
    void devicesCarryIndexAndPath();
    void devicesPassTheirSettingsOn_data();
    void devicesPassTheirSettingsOn();
    void posesAsAnotherProvider_data();
    void posesAsAnotherProvider();
    void twoPosesOfOneCameraShareItsPath();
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
        << true
        << QByteArray("F,fail=start,fail=stop,stall=100,caps=late,unplug=3,delay=500,pattern=ball,"
                      "color=0xffff0000,path=/dev/video9,api=v4l2")
        << QStringList{"F"} << QStringList{d};
    QTest::newRow("a webcam's table of modes")
        << true
        << QByteArray("Webcam,modes=YUY2:640x480@30+YUY2:1280x720@10+YUY2:1920x1080@5"
                      "+jpeg:640x480@30+jpeg:1280x720@30+jpeg:1920x1080@30")
        << QStringList{"Webcam"}
        << QStringList{"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                       "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                       "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1;"
                       "image/jpeg,width=640,height=480,framerate=30/1;"
                       "image/jpeg,width=1280,height=720,framerate=30/1;"
                       "image/jpeg,width=1920,height=1080,framerate=30/1"};
    QTest::newRow("sizes as ranges, fractional rates")
        << true << QByteArray("Faixas,modes=NV12:320-1920x240-1080@15+jpeg:640x480-720@30000/1001")
        << QStringList{"Faixas"}
        << QStringList{"video/x-raw,format=NV12,width=[320,1920],height=[240,1080],framerate=15/1;"
                       "image/jpeg,width=640,height=[480,720],framerate=30000/1001"};
    QTest::newRow("modes override the one mode")
        << true << QByteArray("O,format=NV12,width=320,fps=5,modes=jpeg:1280x720@30") << QStringList{"O"}
        << QStringList{"image/jpeg,width=1280,height=720,framerate=30/1"};
    QTest::newRow("a later modes pair overrides")
        << true << QByteArray("L,modes=YUY2:640x480@30,modes=NV12:320x240@15") << QStringList{"L"}
        << QStringList{"video/x-raw,format=NV12,width=320,height=240,framerate=15/1"};
    QTest::newRow("malformed modes are dropped")
        << true
        << QByteArray("B,modes=YUY2:640x480@30+XYZ:1x1@1+YUY2:640x480+jpeg:0x480@30+YUY2:800-600x480@30"
                      "+YUY2:640x480x2@30+YUY2:640-x480@30+YUY2@640x480:30+NV12:320x240@0++ jpeg : 320x240 @ 5 ")
        << QStringList{"B"}
        << QStringList{"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                       "image/jpeg,width=320,height=240,framerate=5/1"};
    QTest::newRow("no valid mode keeps the one mode")
        << true << QByteArray("N,format=NV12,width=320,height=240,modes=bogus+,modes=") << QStringList{"N"}
        << QStringList{"video/x-raw,format=NV12,width=320,height=240,framerate=30/1"};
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
        QVERIFY2(sameTable(listed.get(), expected.get()), text.get());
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

// What the element a device makes is told, read back through its properties.
void TestCameraList::devicesPassTheirSettingsOn_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("modes");
    QTest::addColumn<bool>("lateCaps");
    QTest::addColumn<bool>("failStart");
    QTest::addColumn<bool>("failStop");
    QTest::addColumn<uint>("stall");

    QTest::newRow("defaults") << QByteArray("D") << QByteArray() << false << false << false << 0u;
    QTest::newRow("every new key")
        << QByteArray("A,modes= yuy2 : 640x480 @ 30 +jpeg:320-640x240-480@30000/1001,caps=late,fail=stop,stall=60000")
        << QByteArray("YUY2:640x480@30+jpeg:320-640x240-480@30000/1001") << true << false << true << 60000u;
    QTest::newRow("both failures") << QByteArray("F,fail=start,fail=stop") << QByteArray() << false << true << true
                                   << 0u;
    QTest::newRow("a later stall overrides") << QByteArray("S,stall=100,stall=200") << QByteArray() << false << false
                                             << false << 200u;
    QTest::newRow("malformed")
        << QByteArray("M,stall=60001,stall=-1,stall=,caps=early,caps=,fail=later,fail=,modes=jpeg")
        << QByteArray() << false << false << false << 0u;
}

void TestCameraList::devicesPassTheirSettingsOn()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, modes);
    QFETCH(bool, lateCaps);
    QFETCH(bool, failStart);
    QFETCH(bool, failStop);
    QFETCH(uint, stall);

    setCameras(entry);
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(1));
    const ObjectPtr<GstElement> camera = sunk(gst_device_create_element(devices.front().get(), nullptr));
    QVERIFY(camera);

    gchar *madeModes = nullptr;
    gboolean madeLateCaps = FALSE, madeFailStart = FALSE, madeFailStop = FALSE;
    guint madeStall = 99;
    g_object_get(camera.get(), "modes", &madeModes, "late-caps", &madeLateCaps, "fail-start", &madeFailStart,
        "fail-stop", &madeFailStop, "stall", &madeStall, nullptr);
    const TextPtr ownedModes(madeModes);
    QCOMPARE(QByteArray(madeModes), modes);
    QCOMPARE(bool(madeLateCaps), lateCaps);
    QCOMPARE(bool(madeFailStart), failStart);
    QCOMPARE(bool(madeFailStop), failStop);
    QCOMPARE(madeStall, stall);
}

void TestCameraList::posesAsAnotherProvider_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("structure");
    // "key=value" pairs that must be there, and keys that must not.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<bool>("onlyStrings");

    const QStringList ownKeys{"testcameras.index", "testcameras.format"};
    QTest::newRow("own")
        << QByteArray("Própria,path=/dev/video3") << "testcameras-device"
        << QStringList{"device.api=testcameras", "device.path=/dev/video3"}
        << QStringList{"api.v4l2.path", "object.path", "media.class"} << false;
    QTest::newRow("unknown api stays own")
        << QByteArray("Própria,api=dshow") << "testcameras-device" << QStringList{"device.api=testcameras"}
        << QStringList{"device.path"} << false;
    QTest::newRow("V4L2, with its node")
        << QByteArray("Webcam,api=v4l2,path=/dev/video2") << "v4l2deviceprovider"
        << QStringList{"device.api=v4l2", "device.path=/dev/video2", "v4l2.device.card=Webcam"}
        << ownKeys + QStringList{"api.v4l2.path", "object.path"} << false;
    QTest::newRow("V4L2, numbered after the entry")
        << QByteArray("Webcam,api=v4l2") << "v4l2deviceprovider"
        << QStringList{"device.api=v4l2", "device.path=/dev/video0"} << ownKeys << false;
    QTest::newRow("PipeWire, a V4L2 camera")
        << QByteArray("Webcam,api=pipewire,path=/dev/video2") << "pipewire-proplist"
        << QStringList{"device.api=v4l2", "api.v4l2.path=/dev/video2", "object.path=v4l2:/dev/video2",
                       "media.class=Video/Source", "node.description=Webcam"}
        << ownKeys + QStringList{"device.path"} << true;
    QTest::newRow("PipeWire, no V4L2 node")
        << QByteArray("Webcam,api=pipewire") << "pipewire-proplist"
        << QStringList{"device.api=libcamera", "media.class=Video/Source", "node.description=Webcam"}
        << ownKeys + QStringList{"device.path", "api.v4l2.path"} << true;
}

void TestCameraList::posesAsAnotherProvider()
{
    QFETCH(QByteArray, entry);
    QFETCH(QString, structure);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(bool, onlyStrings);

    setCameras(entry);
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(1));
    GstDevice *device = devices.front().get();
    QCOMPARE(displayName(device), QString::fromUtf8(entry.left(entry.indexOf(','))));
    QVERIFY(gst_device_has_classes(device, "Video/Source"));

    const StructurePtr properties(gst_device_get_properties(device));
    QVERIFY(properties);
    QCOMPARE(QString::fromUtf8(gst_structure_get_name(properties.get())), structure);
    for (const QString &pair : present) {
        const QStringList keyValue = pair.split(u'=');
        QCOMPARE(stringField(properties.get(), keyValue[0].toUtf8().constData()), keyValue[1]);
    }
    for (const QString &key : absent)
        QVERIFY2(!gst_structure_has_field(properties.get(), key.toUtf8().constData()), qPrintable(key));
    if (onlyStrings)
        QVERIFY(allFieldsAreStrings(properties.get()));

    // Whatever it poses as, it plays as a test camera.
    const ObjectPtr<GstElement> camera = sunk(gst_device_create_element(device, nullptr));
    QVERIFY(camera);
    QCOMPARE(QByteArray(GST_OBJECT_NAME(gst_element_get_factory(camera.get()))), QByteArray("testcamerasrc"));
}

// One webcam as a machine with both providers lists it: twice, under one V4L2 node.
void TestCameraList::twoPosesOfOneCameraShareItsPath()
{
    setCameras("Webcam,api=v4l2,path=/dev/video0;Webcam,api=pipewire,path=/dev/video0;Outra,api=pipewire");
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(3));

    const StructurePtr v4l2(gst_device_get_properties(devices[0].get()));
    const StructurePtr pipewire(gst_device_get_properties(devices[1].get()));
    const StructurePtr other(gst_device_get_properties(devices[2].get()));
    QCOMPARE(stringField(pipewire.get(), "api.v4l2.path"), stringField(v4l2.get(), "device.path"));
    QCOMPARE(stringField(pipewire.get(), "object.path"), "v4l2:" + stringField(v4l2.get(), "device.path"));
    QVERIFY(stringField(other.get(), "object.path") != stringField(pipewire.get(), "object.path"));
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
    // The real cameras are there all along: hiding, not their absence, kept them out. A
    // machine's own webcams may come too, before, between or after.
    const std::vector<ObjectPtr<GstDevice>> all = videoSources(true);
    QCOMPARE(testCameraNamesOf(all), names);
    QCOMPARE(namesOf(all).count(pipewireWebcam), 1);
    QCOMPARE(namesOf(all).count(otherWebcam), 1);
}

QTEST_GUILESS_MAIN(TestCameraList)
#include "test_camera_list.moc"
