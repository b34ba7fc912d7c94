// The capture components wired as the window wires them, for the capture tests.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QWidget>

#include <gst/gst.h>

#include <exception>
#include <memory>

namespace capturetest {

// Describes the test cameras for the device lists made after it.
inline void setCameras(const QByteArray &description)
{
    qputenv("TESTCAMERAS", description);
}

// A test case with GStreamer up for its whole run, leaving no test cameras described after it.
class CameraTestCase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void cleanupTestCase()
    {
        qunsetenv("TESTCAMERAS");
        gst_deinit();
    }
};

// A camera of one colour; `settings` adds ",key=value" pairs.
inline QByteArray solidCamera(const QColor &colour, const QByteArray &settings = {})
{
    return "Solid,pattern=solid-color,color=" + QByteArray::number(colour.rgb() | 0xff000000u, 16) + settings;
}

// The text of the error that the call raises, or empty.
template <typename Call>
QString errorOf(Call call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

struct PreviewRig {
    std::unique_ptr<capture::TSysDevEnum> DeviceEnum;
    capture::TFilterGraph FilterGraph;
    capture::TFilter Filter{FilterGraph};
    capture::TSampleGrabber SampleGrabber{FilterGraph};
    std::unique_ptr<capture::TVideoWindow> VideoWindow = std::make_unique<capture::TVideoWindow>();

    PreviewRig()
    {
        FilterGraph.setMode(capture::TGraphMode::gmCapture);
        FilterGraph.setGraphEdit(true);
        VideoWindow->resize(306, 229);
        VideoWindow->show();
        VideoWindow->setFilterGraph(&FilterGraph);
    }

    // Describes the test cameras and lists them, as the window does at start-up.
    void listCameras(const QByteArray &description)
    {
        setCameras(description);
        DeviceEnum = std::make_unique<capture::TSysDevEnum>("Video/Source");
    }

    // What a click on camera i does in the window.
    void choose(int i)
    {
        FilterGraph.clearGraph();
        FilterGraph.setActive(false);
        Filter.setBaseFilter(DeviceEnum->moniker(i));
        FilterGraph.setActive(true);
        FilterGraph.RenderStream(Filter, SampleGrabber, *VideoWindow);
        FilterGraph.play();
    }

    void close()
    {
        FilterGraph.clearGraph();
        FilterGraph.setActive(false);
    }

    QColor widgetCentre() const
    {
        const QImage image = VideoWindow->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

inline bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Threads of this process now.
inline int threadCount()
{
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace capturetest
