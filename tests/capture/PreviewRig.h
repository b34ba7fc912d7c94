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
#include <QWidget>

#include <memory>

namespace capturetest {

// Describes the test cameras for the device lists made after it.
inline void setCameras(const QByteArray &description)
{
    qputenv("TESTCAMERAS", description);
}

struct PreviewRig {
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

    // What a click on camera i does in the window.
    void choose(const capture::TSysDevEnum &devices, int i)
    {
        FilterGraph.clearGraph();
        FilterGraph.setActive(false);
        Filter.setBaseFilter(devices.moniker(i));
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
