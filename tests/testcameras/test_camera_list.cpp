// Tests of the test camera provider: what a device monitor lists for each TESTCAMERAS value.
#include "TestCameras.h"
#include "support/Cameras.h"

#include <QStringList>
#include <QTest>

using namespace testcameras;

namespace {

// Checks what videoSources returns for different values of TESTCAMERAS, from the names and caps
// listed to each device's properties and the settings its element is given. Two fake providers,
// registered in initTestCase before the first listing, stand for a machine's webcams, and are
// expected in a listing only when all devices are asked for. Each test sets or unsets the variable
// and then lists, because the variable belongs to the whole process and would otherwise keep the
// value of the row before. Tests with a _data slot take their input and expected results from its
// rows.
const char *const defaultCaps = "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";

// Stand-ins for a machine's webcams, under the names of providers the plugin hides.
struct FakeRealCamera {
    // GObject needs the parent as the first member, so that a pointer to the instance is also a
    // pointer to its GstDevice.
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
    // Kept in the class because GStreamer makes the provider object itself and passes it no name.
    // Each registered type has a class of its own, so the two fake providers can differ here while
    // sharing their code.
    const char *cameraName;
};

GList *probeFakeRealProvider(GstDeviceProvider *provider)
{
    // Registered on the first probe and kept in a static, since every later listing probes again
    // and a type name can be registered only once in a process. Both fake providers make cameras
    // of this one type.
    static const GType cameraType = g_type_register_static_simple(GST_TYPE_DEVICE, "FakeRealCamera",
        sizeof(FakeRealCameraClass), nullptr, sizeof(FakeRealCamera), nullptr, GTypeFlags(0));
    // Gives the class of the provider's actual type, which is how one probe function finds the
    // right camera name for either provider.
    const auto *providerClass = reinterpret_cast<FakeRealProviderClass *>(GST_DEVICE_PROVIDER_GET_CLASS(provider));
    const CapsPtr caps(gst_caps_from_string(defaultCaps));
    gpointer camera = g_object_new(cameraType, "display-name", providerClass->cameraName,
        "device-class", "Video/Source", "caps", caps.get(), nullptr);
    // A new device has a floating reference. Sinking it makes a full reference, which passes to
    // the caller along with the list.
    return g_list_append(nullptr, gst_object_ref_sink(camera));
}

// GObject calls this once for each type, when its class is first needed, and passes the class_data
// of its GTypeInfo as the second argument.
void initFakeRealProviderClass(gpointer klass, gpointer cameraName)
{
    auto *providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    reinterpret_cast<FakeRealProviderClass *>(klass)->cameraName = static_cast<const char *>(cameraName);
    providerClass->probe = probeFakeRealProvider;
    // The monitor chooses providers by the class given here, so it has to match the "Video/Source"
    // filter in videoSources. The static variant keeps the pointers, which suits string literals.
    gst_device_provider_class_set_static_metadata(providerClass, "Fake real cameras",
        "Video/Source", "Lists one camera, as a machine with a webcam does", "tests");
}

// Where a provider of that name is installed, it is replaced in this process only, before
// anything has made it, and keeps its rank.
void registerFakeRealProvider(const char *providerName, const char *typeName, const char *cameraName,
    guint rank)
{
    // Starts zeroed, so the callbacks not set below are null and GObject skips them.
    GTypeInfo info {};
    info.class_size = sizeof(FakeRealProviderClass);
    info.class_init = initFakeRealProviderClass;
    // Only the pointer is stored, and it is read later, when the class is initialised. The name
    // must therefore outlive this call, as the string literals passed by initTestCase do.
    info.class_data = cameraName;
    info.instance_size = sizeof(FakeRealProvider);
    const GType type = g_type_register_static(GST_TYPE_DEVICE_PROVIDER, typeName, &info, GTypeFlags(0));
    // A null plugin registers the provider for this process alone. A failing QVERIFY marks the
    // test as failed but returns from this helper only, so the caller carries on.
    QVERIFY(gst_device_provider_register(nullptr, providerName, rank, type));
}

const char *const pipewireWebcam = "Webcam de verdade";
// Behind a provider the plugin does not name, ranked above it.
const char *const otherWebcam = "Outra webcam";

// Keeps the order of the listing, so comparing the result with an expected list checks the order
// and the number of devices as well as the names.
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
        // Goes by the GObject type name, not the display name, so a machine's own webcam that
        // shares a name with a test camera is not counted.
        if (g_str_equal(G_OBJECT_TYPE_NAME(device.get()), "GstTestCameraDevice"))
            names << displayName(device.get());
    }
    return names;
}

// A field that is missing or not a string gives a null QString, which compares equal to an empty
// one.
QString stringField(const GstStructure *structure, const char *field)
{
    return QString::fromUtf8(gst_structure_get_string(structure, field));
}

// Looks at the type each field holds, not at its text: a number stored as an integer makes this
// false. A structure with no fields passes.
bool allFieldsAreStrings(const GstStructure *structure)
{
    for (int i = 0; i < gst_structure_n_fields(structure); ++i) {
        if (gst_structure_get_field_type(structure, gst_structure_nth_field_name(structure, i)) != G_TYPE_STRING)
            return false;
    }
    return true;
}

// Unset and set to an empty value are separate cases for the tests, hence the flag beside the
// value. The value is ignored when the flag is false.
void setOrUnsetCameras(bool set, const QByteArray &value)
{
    if (set)
        setCameras(value);
    else
        qunsetenv("TESTCAMERAS");
}

QString longName()
{
    // "Câmera " has 7 characters, and 293 more make 300. In UTF-8 that is 301 bytes, since â takes
    // two.
    return QStringLiteral("Câmera ") + QString(293, QLatin1Char('x'));
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase before them all and
// cleanupTestCase after. A slot whose name ends in _data fills the rows for the slot named without
// that ending.
class TestCameraList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // GStreamer must be initialised before the providers are registered: their parent types
        // and the registry come from it.
        gst_init(nullptr, nullptr);
        registerFakeRealProvider("pipewiredeviceprovider", "FakePipeWireProvider", pipewireWebcam,
            GST_RANK_PRIMARY);
        registerFakeRealProvider("fakeothervideoprovider", "FakeOtherProvider", otherWebcam,
            GST_RANK_PRIMARY + 10);
    }
    // The tests keep their GStreamer handles in local variables, so none is left to be released
    // after this call.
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

// Each row gives one caps string for each name, in the same order. The test relies on this when it
// uses the position of a caps string as the index of a device.
void TestCameraList::listsTheCamerasDescribed_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("caps");

    const QString d = QString::fromLatin1(defaultCaps);
    QTest::newRow("unset") << false << QByteArray() << QStringList() << QStringList();
    QTest::newRow("empty") << true << QByteArray("") << QStringList() << QStringList();
    QTest::newRow("one, defaults") << true << QByteArray("camera, name=\"Câmera A\"") << QStringList{"Câmera A"}
                                   << QStringList{d};
    // Zeta comes before Alfa, so a listing sorted by name would fail. Alfa's mode gives no frame
    // rate and is expected with the default of 30/1.
    QTest::newRow("in the order given")
        << true
        << QByteArray("camera, name=Zeta, modes=(GstCaps)[video/x-raw, format=NV12, width=1280, height=720, "
                      "framerate=15/1]; camera, name=Alfa, modes=(GstCaps)[image/jpeg, width=320, height=240]")
        << QStringList{"Zeta", "Alfa"}
        << QStringList{"video/x-raw,format=NV12,width=1280,height=720,framerate=15/1",
                       "image/jpeg,width=320,height=240,framerate=30/1"};
    // The last camera names no format and is expected with the default, YUY2.
    QTest::newRow("raw formats")
        << true
        << QByteArray("camera, name=a, modes=(GstCaps)[video/x-raw, format=I420]; "
                      "camera, name=b, modes=(GstCaps)[video/x-raw, format=RGB]; "
                      "camera, name=c, modes=(GstCaps)[video/x-raw, format=BGR]; "
                      "camera, name=d, modes=(GstCaps)[video/x-raw]")
        << QStringList{"a", "b", "c", "d"}
        << QStringList{"video/x-raw,format=I420,width=640,height=480,framerate=30/1",
                       "video/x-raw,format=RGB,width=640,height=480,framerate=30/1",
                       "video/x-raw,format=BGR,width=640,height=480,framerate=30/1", d};
    QTest::newRow("ampersand and equals sign") << true << QByteArray("camera, name=\"Cam & Co = 1\"")
                                               << QStringList{"Cam & Co = 1"} << QStringList{d};
    // The name reads A, "B"; C. Outside quotes the comma would end the field and the semicolon the
    // camera.
    QTest::newRow("separators and quotes in a name")
        << true << QByteArray(R"(camera, name="A, \"B\"; C")") << QStringList{R"(A, "B"; C)"} << QStringList{d};
    QTest::newRow("300-character name") << true << camera(longName()) << QStringList{longName()} << QStringList{d};
    // GStreamer's parser takes no string that is not UTF-8.
    QTest::newRow("bytes that are not UTF-8") << true << camera(QByteArray("C\xe2mera")) << QStringList()
                                              << QStringList();
    // Of the seven entries only A and B stay. The others are a structure not called camera, one
    // without a name, one with an empty name, and two whose names are not strings: 5 is parsed as
    // an integer, and "no" as a boolean.
    QTest::newRow("not cameras, or without a name, are skipped")
        << true
        << QByteArray("camera, name=A; video/x-raw, name=V; camera; camera, name=(string)\"\"; camera, name=5; "
                      "camera, name=\"no\"; camera, name=B")
        << QStringList{"A", "B"} << QStringList{d, d};
    // This parses, but as two structures called A and B, neither of them a camera.
    QTest::newRow("names alone are not cameras") << true << QByteArray("A;B") << QStringList() << QStringList();
    // The value is parsed as a whole, so the unclosed quote in the second entry loses the first
    // camera too.
    QTest::newRow("what does not parse lists none")
        << true << QByteArray("camera, name=A; camera, name=\"B") << QStringList() << QStringList();
    // The camera is still listed, and a width given outside modes does not alter its caps. What
    // its element is told about fields like these is checked in devicesPassTheirSettingsOn.
    QTest::newRow("malformed fields keep defaults")
        << true
        << QByteArray("camera, name=M, width=800, modes=abc, delay=-1, stall=60001, unplug=x, color=red, "
                      "late-caps=1, fail-start=yes, api=dshow, bogus=1")
        << QStringList{"M"} << QStringList{d};
    // The name needs its (string) type, because the parser would read a bare F as the boolean
    // false.
    QTest::newRow("faults leave the caps alone")
        << true
        << QByteArray("camera, name=(string)F, fail-start=true, fail-stop=true, stall=100, late-caps=true, unplug=3, "
                      "delay=500, pattern=ball, color=0xffff0000, path=/dev/video9, api=v4l2")
        << QStringList{"F"} << QStringList{d};
    QTest::newRow("a webcam's table of modes")
        << true
        << QByteArray("camera, name=Webcam, modes=(GstCaps)["
                      "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1; "
                      "video/x-raw, format=YUY2, width=1280, height=720, framerate=10/1; "
                      "video/x-raw, format=YUY2, width=1920, height=1080, framerate=5/1; "
                      "image/jpeg, width=640, height=480, framerate=30/1; "
                      "image/jpeg, width=1280, height=720, framerate=30/1; "
                      "image/jpeg, width=1920, height=1080, framerate=30/1]")
        << QStringList{"Webcam"}
        << QStringList{"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                       "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                       "video/x-raw,format=YUY2,width=1920,height=1080,framerate=5/1;"
                       "image/jpeg,width=640,height=480,framerate=30/1;"
                       "image/jpeg,width=1280,height=720,framerate=30/1;"
                       "image/jpeg,width=1920,height=1080,framerate=30/1"};
    // Ranges must come through as ranges, not be narrowed to one size, and 30000/1001 must stay an
    // exact fraction.
    QTest::newRow("sizes as ranges, fractional rates")
        << true
        << QByteArray("camera, name=Faixas, modes=(GstCaps)[video/x-raw, format=NV12, width=[320, 1920], "
                      "height=[240, 1080], framerate=15/1; image/jpeg, width=640, height=[480, 720], "
                      "framerate=30000/1001]")
        << QStringList{"Faixas"}
        << QStringList{"video/x-raw,format=NV12,width=[320,1920],height=[240,1080],framerate=15/1;"
                       "image/jpeg,width=640,height=[480,720],framerate=30000/1001"};
    // The empty raw mode takes every default. The JPEG mode keeps its width and rate and gains
    // only a height of 480; it gets no format, which belongs to raw video.
    QTest::newRow("what a mode leaves out takes the defaults")
        << true << QByteArray("camera, name=P, modes=(GstCaps)[video/x-raw; image/jpeg, width=1280, framerate=15/1]")
        << QStringList{"P"}
        << QStringList{"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                       "image/jpeg,width=1280,height=480,framerate=15/1"};
    // With the defaults filled in, both entries are the same 640x480 mode at 30/1, and still two
    // are expected.
    QTest::newRow("overlapping modes stay apart")
        << true << QByteArray("camera, name=O, modes=(GstCaps)[image/jpeg, width=640; image/jpeg, width=640]")
        << QStringList{"O"}
        << QStringList{"image/jpeg,width=640,height=480,framerate=30/1;image/jpeg,width=640,height=480,framerate=30/1"};
    QTest::newRow("a later modes field overrides")
        << true
        << QByteArray("camera, name=L, modes=(GstCaps)[video/x-raw], "
                      "modes=(GstCaps)[video/x-raw, format=NV12, width=320, height=240, framerate=15/1]")
        << QStringList{"L"} << QStringList{"video/x-raw,format=NV12,width=320,height=240,framerate=15/1"};
    QTest::newRow("modes of other media are dropped")
        << true << QByteArray("camera, name=B, modes=(GstCaps)[video/x-h264, width=1920; image/jpeg; video/x-bayer]")
        << QStringList{"B"} << QStringList{"image/jpeg,width=640,height=480,framerate=30/1"};
    // The only mode is dropped for its media type, and the camera falls back to the default mode
    // where it might have had empty caps.
    QTest::newRow("no mode left keeps the default")
        << true << QByteArray("camera, name=N, modes=(GstCaps)[video/x-bayer, format=bggr]") << QStringList{"N"}
        << QStringList{d};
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

    // Stops the test on any mismatch, so the loop below can index the devices without a check of
    // its own.
    QCOMPARE(namesOf(devices), names);
    for (qsizetype i = 0; i < caps.size(); ++i) {
        GstDevice *device = devices[size_t(i)].get();
        const CapsPtr listed(gst_device_get_caps(device));
        const CapsPtr expected(gst_caps_from_string(caps[i].toUtf8().constData()));
        // Used only as the failure message, to show the caps that were really listed.
        const TextPtr text(gst_caps_to_string(listed.get()));
        QVERIFY2(sameTable(listed.get(), expected.get()), text.get());
        QVERIFY(gst_device_has_classes(device, "Video/Source"));
    }
}

void TestCameraList::devicesCarryIndexAndPath()
{
    // The last two cameras share a path, so their index is what tells them apart.
    setCameras("camera, name=Uma; camera, name=Duas, path=/dev/video4; camera, name=\"Outra vez\", path=/dev/video4");
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(3));

    for (guint i = 0; i < 3; ++i) {
        const StructurePtr properties(gst_device_get_properties(devices[i].get()));
        QVERIFY(properties);
        // Starts at a value that none of the three cameras has, so an index left unwritten cannot
        // pass for a real one.
        guint index = 99;
        QVERIFY(gst_structure_get_uint(properties.get(), "testcameras.index", &index));
        QCOMPARE(index, i);
        const char *path = gst_structure_get_string(properties.get(), "device.path");
        // The first camera was given no path: the lookup returns null, which becomes the null
        // QString expected.
        QCOMPARE(QString::fromUtf8(path), i == 0 ? QString() : QStringLiteral("/dev/video4"));
    }
}

// What the element a device makes is told: the camera's fields that hold what they should.
void TestCameraList::devicesPassTheirSettingsOn_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QByteArray>("settings");

    const QByteArray defaultModes = "modes=(GstCaps)[video/x-raw, format=YUY2, width=640, height=480, framerate=30/1]";
    QTest::newRow("defaults") << QByteArray("camera, name=D") << "camera, name=D, " + defaultModes;
    // The first mode shows defaults filled in for the element too. The colour 0xffff0000 is 65535
    // * 65536 = 4294901760, expected as an unsigned integer. The stall of 60000 is accepted here,
    // while the malformed row below goes one past it.
    QTest::newRow("every field")
        << QByteArray("camera, name=A, modes=(GstCaps)[video/x-raw, width=320; image/jpeg, width=[320, 640], "
                      "height=[240, 480], framerate=30000/1001], pattern=ball, color=0xffff0000, delay=500, "
                      "late-caps=true, fail-start=false, fail-stop=true, stall=60000, unplug=0, api=pipewire, "
                      "path=/dev/video2")
        << QByteArray("camera, name=A, modes=(GstCaps)[video/x-raw, format=YUY2, width=320, height=480, "
                      "framerate=30/1; image/jpeg, width=[320, 640], height=[240, 480], framerate=30000/1001], "
                      "pattern=ball, color=(uint)4294901760, delay=500, late-caps=true, fail-start=false, "
                      "fail-stop=true, stall=60000, unplug=0, api=pipewire, path=/dev/video2");
    QTest::newRow("a colour given as uint") << QByteArray("camera, name=C, color=(uint)255")
                                            << "camera, name=C, color=(uint)255, " + defaultModes;
    // Some values have the wrong type, such as the string "true" for fail-stop or the number 5 for
    // path. Others are out of range, such as a stall of 60001, and fps is not a known field. Only
    // the name and the default modes are left.
    QTest::newRow("malformed are left out")
        << QByteArray("camera, name=M, stall=60001, delay=3600001, unplug=-1, late-caps=early, fail-start=1, "
                      "fail-stop=(string)true, modes=jpeg, api=dshow, pattern=(string)\"\", path=5, fps=30")
        << "camera, name=M, " + defaultModes;
}

void TestCameraList::devicesPassTheirSettingsOn()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArray, settings);

    setCameras(entry);
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(1));
    const ObjectPtr<GstElement> camera = sunk(gst_device_create_element(devices.front().get(), nullptr));
    QVERIFY(camera);

    GstStructure *made = nullptr;
    // Reading the property returns a copy of the structure, which the caller has to free; the
    // handle below takes it.
    g_object_get(camera.get(), "camera", &made, nullptr);
    const StructurePtr owned(made);
    const StructurePtr expected(gst_structure_from_string(settings.constData(), nullptr));
    QVERIFY(expected);
    const TextPtr text(gst_structure_to_string(made));
    // The order of fields does not matter to this comparison, so the expected text can put modes
    // last. An extra or a missing field does make it fail.
    QVERIFY2(gst_structure_is_equal(made, expected.get()), text.get());
}

void TestCameraList::posesAsAnotherProvider_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QString>("structure");
    // "key=value" pairs that must be there, and keys that must not.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<bool>("onlyStrings");

    // Keys of the plugin's own properties. A camera that poses as another provider's must not
    // carry them, as they would give it away.
    const QStringList ownKeys{"testcameras.index", "testcameras.format"};
    QTest::newRow("own")
        << QByteArray("camera, name=\"Própria\", path=/dev/video3") << "testcameras-device"
        << QStringList{"device.api=testcameras", "device.path=/dev/video3"}
        << QStringList{"api.v4l2.path", "object.path", "media.class"} << false;
    QTest::newRow("unknown api stays own")
        << QByteArray("camera, name=\"Própria\", api=dshow") << "testcameras-device" << QStringList{"device.api=testcameras"}
        << QStringList{"device.path"} << false;
    QTest::newRow("V4L2, with its node")
        << QByteArray("camera, name=Webcam, api=v4l2, path=/dev/video2") << "v4l2deviceprovider"
        << QStringList{"device.api=v4l2", "device.path=/dev/video2", "v4l2.device.card=Webcam"}
        << ownKeys + QStringList{"api.v4l2.path", "object.path"} << false;
    // With no path given, the node is numbered by the camera's place in the list: the first entry
    // gets /dev/video0.
    QTest::newRow("V4L2, numbered after the entry")
        << QByteArray("camera, name=Webcam, api=v4l2") << "v4l2deviceprovider"
        << QStringList{"device.api=v4l2", "device.path=/dev/video0"} << ownKeys << false;
    // A path makes this a V4L2 camera seen through PipeWire: device.api is v4l2, and the node
    // appears under api.v4l2.path and, with the prefix "v4l2:", under object.path. The plain
    // device.path must be absent.
    QTest::newRow("PipeWire, a V4L2 camera")
        << QByteArray("camera, name=Webcam, api=pipewire, path=/dev/video2") << "pipewire-proplist"
        << QStringList{"device.api=v4l2", "api.v4l2.path=/dev/video2", "object.path=v4l2:/dev/video2",
                       "media.class=Video/Source", "node.description=Webcam"}
        << ownKeys + QStringList{"device.path"} << true;
    // Without a path the camera is expected to appear as a libcamera one, with no V4L2 node.
    QTest::newRow("PipeWire, no V4L2 node")
        << QByteArray("camera, name=Webcam, api=pipewire") << "pipewire-proplist"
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
    // The entry is parsed again here to get the expected name, so the rows need no column for it.
    const StructurePtr given(gst_structure_from_string(entry.constData(), nullptr));
    QCOMPARE(displayName(device), QString::fromUtf8(gst_structure_get_string(given.get(), "name")));
    QVERIFY(gst_device_has_classes(device, "Video/Source"));

    const StructurePtr properties(gst_device_get_properties(device));
    QVERIFY(properties);
    QCOMPARE(QString::fromUtf8(gst_structure_get_name(properties.get())), structure);
    for (const QString &pair : present) {
        // Splits at every equals sign and uses the first two parts, so a value in the rows must
        // not contain one.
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
    // The factory's name identifies the element whatever the device's properties claim.
    QCOMPARE(QByteArray(GST_OBJECT_NAME(gst_element_get_factory(camera.get()))), QByteArray("testcamerasrc"));
}

// One webcam as a machine with both providers lists it: twice, under one V4L2 node.
void TestCameraList::twoPosesOfOneCameraShareItsPath()
{
    setCameras("camera, name=Webcam, api=v4l2, path=/dev/video0; camera, name=Webcam, api=pipewire, path=/dev/video0; "
               "camera, name=Outra, api=pipewire");
    const std::vector<ObjectPtr<GstDevice>> devices = videoSources();
    QCOMPARE(devices.size(), size_t(3));

    const StructurePtr v4l2(gst_device_get_properties(devices[0].get()));
    const StructurePtr pipewire(gst_device_get_properties(devices[1].get()));
    const StructurePtr other(gst_device_get_properties(devices[2].get()));
    // The two poses keep the node under different keys: /dev/video0 is device.path for V4L2 and
    // api.v4l2.path for PipeWire. Equal values are what lets a reader of both listings see one
    // camera.
    QCOMPARE(stringField(pipewire.get(), "api.v4l2.path"), stringField(v4l2.get(), "device.path"));
    QCOMPARE(stringField(pipewire.get(), "object.path"), "v4l2:" + stringField(v4l2.get(), "device.path"));
    // The third camera has no path, and its object.path must not make it look like the same
    // webcam.
    QVERIFY(stringField(other.get(), "object.path") != stringField(pipewire.get(), "object.path"));
}

// All three rows expect the fake webcams to stay hidden, including the two that list no test
// camera at all.
void TestCameraList::hidesTheRealCameras_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("cameras") << true << QByteArray("camera, name=\"Câmera A\"; camera, name=\"Câmera B\"")
                             << QStringList{"Câmera A", "Câmera B"};
    QTest::newRow("set, none") << true << QByteArray("") << QStringList();
    QTest::newRow("unset") << false << QByteArray() << QStringList();
}

void TestCameraList::hidesTheRealCameras()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QStringList, names);

    setOrUnsetCameras(set, value);
    // An exact comparison: a single webcam that got through would make the lists differ.
    QCOMPARE(namesOf(videoSources()), names);
    // The real cameras are there all along: hiding, not their absence, kept them out. A
    // machine's own webcams may come too, before, between or after.
    const std::vector<ObjectPtr<GstDevice>> all = videoSources(true);
    QCOMPARE(testCameraNamesOf(all), names);
    // A count of exactly one shows that the fake webcam is present and is not listed twice.
    QCOMPARE(namesOf(all).count(pipewireWebcam), 1);
    QCOMPARE(namesOf(all).count(otherWebcam), 1);
}

// Makes a main with a QCoreApplication, so the tests need no display. GStreamer is set up by
// initTestCase, not by this main.
QTEST_GUILESS_MAIN(TestCameraList)
#include "test_camera_list.moc"
