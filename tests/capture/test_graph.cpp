// The graph's life: its name, the published DOT graph, its bus, and what a closed graph leaves.
#include "PreviewRig.h"

#include "capture/BusWatch.h"
#include "capture/CaptureError.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <unistd.h>

using capture::CaptureError;
using capture::TSysDevEnum;
using capturetest::PreviewRig;

namespace {

// Weak references to the pipeline and everything in it, to see that all of it is freed.
struct Survivors {
    // The recursive iterator gives the elements inside the pipeline, nested bins included, but not
    // the pipeline itself, which is therefore watched first.
    explicit Survivors(GstElement *pipeline)
    {
        watch(G_OBJECT(pipeline));
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            watch(G_OBJECT(g_value_get_object(&item)));
            // The iterator's value holds a strong reference to the element; resetting it lets go,
            // so that watching does not keep anything alive.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    ~Survivors()
    {
        for (GWeakRef *ref : refs) {
            // The object remembers the address of each weak reference, so it must be cleared
            // before its memory is freed.
            g_weak_ref_clear(ref);
            delete ref;
        }
    }
    void watch(GObject *object)
    {
        // Each weak reference is allocated on its own because GLib keeps its address. Stored
        // directly in the vector, it would move when the vector grows.
        refs.push_back(new GWeakRef);
        g_weak_ref_init(refs.back(), object);
    }
    int alive() const
    {
        int count = 0;
        for (GWeakRef *ref : refs) {
            // A successful get returns a new strong reference. It has to be dropped again, or
            // counting would itself keep the object alive.
            if (GObject *object = static_cast<GObject *>(g_weak_ref_get(ref))) {
                ++count;
                g_object_unref(object);
            }
        }
        return count;
    }
    std::vector<GWeakRef *> refs;
};

} // namespace

// The tests share one GStreamer initialisation and one DOT folder. Qt Test runs them in the order
// declared here, which matters to the tests that count the files in that folder.
class GraphTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void inactiveGraphIgnoresClearAndDeactivate();
    void renderStreamWithoutAGraphIsInterfaceNotSupported();
    void pipelineIsNamedAfterTheGraphAndProcess();
    void liveGraphIsPublishedAsDot();
    void nothingPublishedWithoutGraphEdit();
    void busDoesNotPileUp();
    void errorsOnTheBusAreReported();
    void closedGraphLeavesNoPipelineOrThread();
    void failedPlayCanBeCleared();
    void aStopBeforeTheEventLoopCancelsThePlay();
    void longErrorTextIsCutAt255Characters();
    void anyDestructionOrderIsSafe_data();
    void anyDestructionOrderIsSafe();

private:
    QTemporaryDir dotDir_;
};

void GraphTest::initTestCase()
{
    // GStreamer reads the DOT folder once, at initialisation.
    QVERIFY(dotDir_.isValid());
    qputenv("GST_DEBUG_DUMP_DOT_DIR", dotDir_.path().toUtf8());
    gst_init(nullptr, nullptr);
}

void GraphTest::cleanupTestCase()
{
    qunsetenv("TESTCAMERAS");
    // Work still running in the background may use GStreamer, which cannot be used after
    // gst_deinit, so it gets up to 60 seconds to finish first.
    capture::waitForBackgroundWork(std::chrono::seconds(60));
    gst_deinit();
}

void GraphTest::inactiveGraphIgnoresClearAndDeactivate()
{
    PreviewRig rig;
    QVERIFY(!rig.FilterGraph.Active());
    // Neither closing nor playing may create a pipeline or activate a graph that was never active.
    rig.close();
    rig.FilterGraph.play();
    QVERIFY(!rig.FilterGraph.Active());
    QVERIFY(!rig.FilterGraph.pipeline());
    rig.FilterGraph.setActive(true);
    GstElement *pipeline = rig.FilterGraph.pipeline();
    // Activating twice must keep the existing pipeline; a replacement would drop whatever had been
    // built in it.
    rig.FilterGraph.setActive(true);
    QCOMPARE(rig.FilterGraph.pipeline(), pipeline);
}

void GraphTest::renderStreamWithoutAGraphIsInterfaceNotSupported()
{
    PreviewRig rig("camera, name=Cam; camera, name=Other");
    const TSysDevEnum devices("Video/Source");
    rig.Filter.setBaseFilter(devices.moniker(0));
    // The source has a device here, but the graph was not activated, so there is no pipeline to
    // build in.
    QVERIFY_THROWS_EXCEPTION(CaptureError, rig.FilterGraph.RenderStream(rig.Filter, rig.SampleGrabber, *rig.VideoWindow));
    // Active, but the source stands for no device.
    rig.Filter.setBaseFilter({});
    rig.FilterGraph.setActive(true);
    QCOMPARE(capturetest::errorOf([&] { rig.FilterGraph.RenderStream(rig.Filter, rig.SampleGrabber, *rig.VideoWindow); }),
             QString("Interface not supported"));
}

void GraphTest::pipelineIsNamedAfterTheGraphAndProcess()
{
    PreviewRig rig;
    rig.FilterGraph.setActive(true);
    const QString name = QString::fromStdString(rig.FilterGraph.name());
    // Both numbers are hexadecimal: the address of the graph object and the process id. A process
    // id of 4660 appears as "1234".
    const QRegularExpressionMatch match = QRegularExpression("^FilterGraph 0x([0-9a-f]+) pid ([0-9a-f]+)$").match(name);
    QVERIFY2(match.hasMatch(), qPrintable(name));
    QCOMPARE(match.captured(1).toULongLong(nullptr, 16), quintptr(&rig.FilterGraph));
    QCOMPARE(match.captured(2).toLongLong(nullptr, 16), qint64(getpid()));
    rig.FilterGraph.setActive(false);
    QVERIFY(rig.FilterGraph.name().empty());
}

void GraphTest::liveGraphIsPublishedAsDot()
{
    PreviewRig rig("camera, name=Cam, modes=(GstCaps)[image/jpeg]");
    rig.choose(0);
    const QStringList files = QDir(dotDir_.path()).entryList({"*.dot"});
    // Exactly one file is expected, so the tests before this one must leave none behind. The
    // spaces of the graph's name become underscores in the file name.
    QCOMPARE(files.size(), 1);
    QVERIFY2(files[0].contains(QRegularExpression("FilterGraph_0x[0-9a-f]+_pid_[0-9a-f]+")), qPrintable(files[0]));
    QFile dot(dotDir_.filePath(files[0]));
    QVERIFY(dot.open(QIODevice::ReadOnly));
    const QByteArray graph = dot.readAll();
    // The chain of an MJPEG camera: its frames as the camera sent them, in the mode chosen.
    for (const char *element : {"Filter", "SampleGrabber", "VideoWindow", "image/jpeg"})
        QVERIFY2(graph.contains(element), element);
    rig.close();
    // The file outlives the graph and is removed by hand, since the next test expects an empty
    // folder.
    QVERIFY(QFile::remove(dot.fileName()));
}

void GraphTest::nothingPublishedWithoutGraphEdit()
{
    PreviewRig rig("camera, name=Cam; camera, name=Other");
    // Publishing is switched off before the choice, because the choice is what builds and
    // publishes the graph.
    rig.FilterGraph.setGraphEdit(false);
    rig.choose(0);
    QVERIFY(QDir(dotDir_.path()).entryList({"*.dot"}).isEmpty());
    rig.close();
}

void GraphTest::busDoesNotPileUp()
{
    PreviewRig rig("camera, name=Cam, unplug=10");
    rig.choose(0);
    QTest::qWait(600); // state changes, stream start, the unplug error: all posted by now
    GstBus *bus = gst_element_get_bus(rig.FilterGraph.pipeline());
    // An empty bus shows that messages are taken off as they come, including those that report
    // nothing to the user.
    QVERIFY(!gst_bus_have_pending(bus));
    gst_object_unref(bus);
    rig.close();
}

// Read whichever event loop Qt runs: GLib's, or Qt's own (this test runs again under
// QT_NO_GLIB=1, where no GLib source is ever run).
void GraphTest::errorsOnTheBusAreReported()
{
    QCOMPARE(capture::BusWatch::loopRunsGlibSources(), qEnvironmentVariableIsEmpty("QT_NO_GLIB"));
    PreviewRig rig("camera, name=Cam");
    rig.choose(0);
    GstBus *bus = gst_element_get_bus(rig.FilterGraph.pipeline());
    GError *error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "Câmera desligada");
    // The bus takes ownership of the message, and the message holds its own copy of the error, so
    // the error is still freed here.
    gst_bus_post(bus, gst_message_new_error(GST_OBJECT(rig.FilterGraph.pipeline()), error, "posted by the test"));
    g_error_free(error);
    gst_object_unref(bus);
    // The code follows the text in hexadecimal: a read error is 9, giving "Câmera desligada ($9)."
    // Comparing the whole list also shows that the error is reported just once.
    QTRY_COMPARE(rig.failures, QStringList{QString("Câmera desligada ($%1).").arg(GST_RESOURCE_ERROR_READ, 0, 16)});
    rig.close();
}

void GraphTest::closedGraphLeavesNoPipelineOrThread()
{
    PreviewRig rig("camera, name=Red, modes=(GstCaps)[image/jpeg], pattern=solid-color, color=0xffff0000; camera, name=Blue, pattern=solid-color, color=0xff0000ff");
    // One run first, so that GLib's own threads (pools, the main context's) exist already.
    rig.choose(0);
    QTRY_VERIFY(near(rig.widgetCentre(), Qt::red, 8));
    rig.close();
    const int before = threadCount();

    std::vector<std::unique_ptr<Survivors>> graphs;
    for (int round = 0; round < 6; ++round) {
        // Alternating between the two cameras replaces the graph each round, and exercises both
        // the JPEG chain and the raw one.
        rig.choose(round % 2);
        // Taken while this round's pipeline is still the current one; the next choice replaces it.
        graphs.push_back(std::make_unique<Survivors>(rig.FilterGraph.pipeline()));
        QTRY_VERIFY(rig.SampleGrabber.connectedFormat().has_value());
    }
    rig.close();
    QVERIFY(!rig.FilterGraph.pipeline());
    // Covers the five graphs replaced along the way as well as the last one, which was closed. A
    // count above 0 means that something still holds a reference to one of its elements.
    for (const auto &graph : graphs)
        QCOMPARE(graph->alive(), 0);
    // GLib keeps a couple of idle pool threads for reuse; six graphs' worth would show.
    QTRY_VERIFY2(threadCount() <= before + 2, qPrintable(QString("%1 -> %2").arg(before).arg(threadCount())));
}

void GraphTest::aStopBeforeTheEventLoopCancelsThePlay()
{
    PreviewRig rig("camera, name=Cam");
    const auto state = [&] {
        GstState current = GST_STATE_VOID_PENDING;
        // A timeout of 0 returns the state as it is now, without waiting for a change in progress.
        gst_element_get_state(rig.FilterGraph.pipeline(), &current, nullptr, 0);
        return current;
    };
    // The play is handed over from the event loop; the stop asked first wins.
    rig.choose(0);
    rig.FilterGraph.clearGraph();
    // Runs the event loop long enough for a play that was not cancelled to show itself.
    QTest::qWait(300);
    QCOMPARE(state(), GST_STATE_NULL);
    // The stop leaves the pipeline in place, so the same graph can be played again without another
    // choice.
    rig.FilterGraph.play();
    QTRY_COMPARE(state(), GST_STATE_PLAYING);
    QVERIFY(rig.failures.isEmpty());
    rig.close();
}

void GraphTest::failedPlayCanBeCleared()
{
    PreviewRig rig("camera, name=Busy, fail-start=true; camera, name=Spare");
    QVERIFY(!rig.errorOfChoice(0).isEmpty());
    // A failed start leaves the graph active with its pipeline, so it still has to be closed, and
    // the close must free everything in it.
    QVERIFY(rig.FilterGraph.Active());
    const Survivors graph(rig.FilterGraph.pipeline());
    rig.close();
    QCOMPARE(graph.alive(), 0);
    QVERIFY(!rig.SampleGrabber.connectedFormat());
}

void GraphTest::longErrorTextIsCutAt255Characters()
{
    // Each of these 300 letters is one QChar but two bytes in UTF-8, so a cut counted in bytes
    // would give a different length from one counted in characters.
    const QString name(300, QChar(0x00E9));
    PreviewRig rig(camera(name, "fail-start=true") + "; camera, name=Spare");
    const QString text = rig.errorOfChoice(0);
    const QString suffix = QString(" ($%1).").arg(GST_RESOURCE_ERROR_BUSY, 0, 16);
    QVERIFY2(text.endsWith(suffix), qPrintable(text));
    // Only the message is cut; the code is added after it. A busy error is 4, so the suffix "
    // ($4)." adds 6 characters to the 255.
    QCOMPARE(text.size() - suffix.size(), 255);
    rig.close();
}

void GraphTest::anyDestructionOrderIsSafe_data()
{
    QTest::addColumn<QStringList>("order");
    // The window's order: its members in reverse, then Qt deletes the widget.
    QTest::newRow("window") << QStringList{"grabber", "filter", "graph", "widget"};
    QTest::newRow("widget first") << QStringList{"widget", "grabber", "filter", "graph"};
    QTest::newRow("graph first") << QStringList{"graph", "widget", "filter", "grabber"};
    QTest::newRow("filter first") << QStringList{"filter", "widget", "graph", "grabber"};
}

void GraphTest::anyDestructionOrderIsSafe()
{
    QFETCH(QStringList, order);
    setCameras("camera, name=Cam, pattern=solid-color, color=0xffff0000");
    const TSysDevEnum devices("Video/Source");
    auto graph = std::make_unique<capture::TFilterGraph>();
    auto filter = std::make_unique<capture::TFilter>();
    auto grabber = std::make_unique<capture::TSampleGrabber>();
    auto widget = std::make_unique<capture::TVideoWindow>();
    widget->resize(306, 229);
    widget->show();
    filter->setBaseFilter(devices.moniker(0));
    // The graph has to be active before RenderStream, which otherwise throws, and the chain has to
    // be built before it is played.
    graph->setActive(true);
    graph->RenderStream(*filter, *grabber, *widget);
    graph->play();
    QTRY_VERIFY(grabber->connectedFormat().has_value());
    const capture::FrameSize format = *grabber->connectedFormat();
    // The rows here are top first and without padding. The pixels are not checked; the copy only
    // shows that frames are flowing.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(format.width) * 3 * format.height);
    const auto rows = [&](capture::FrameSize size) {
        return size == format ? capture::Rows{pixels.data(), format.width * 3} : capture::Rows{};
    };
    // Frames flow, and more are on their way to the parts while they go.
    QTRY_VERIFY(grabber->copyLatestFrame(rows));
    for (const QString &part : order) {
        if (part == "graph")
            graph.reset();
        else if (part == "filter")
            filter.reset();
        else if (part == "grabber")
            grabber.reset();
        else
            widget.reset();
        // Running the event loop between removals lets queued calls and new frames reach the
        // remaining parts while their neighbours are already gone. The test has no check after
        // this: it passes by getting through every order without a crash.
        QTest::qWait(20);
    }
}

QTEST_MAIN(GraphTest)
#include "test_graph.moc"
