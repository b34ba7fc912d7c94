// The capture components on their own, over the test cameras, for the capture tests.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"
#include "support/Cameras.h"
#include "support/Colours.h"
#include "support/ProcessUsage.h"
#include "support/TestMain.h"
#include "window/PreviewSteps.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QTest>
#include <QWidget>

#include <gst/gst.h>

#include <exception>
#include <memory>

namespace capturetest {

// A camera of one colour; `settings` adds ", key=value" pairs.
inline QByteArray solidCamera(const QColor &colour, const QByteArray &settings = {})
{
    return "camera, name=Solid, pattern=solid-color, color=0x" + QByteArray::number(colour.rgb() | 0xff000000u, 16)
           + settings;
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

// The capture components as the window holds them, over the given test cameras, with the
// video area on screen at the window's size; no window around them. A choice and a close run
// the window's own steps, so the tests see what the capture layer does for it.
struct PreviewRig {
    explicit PreviewRig(const QByteArray &cameras = {})
    {
        setCameras(cameras);
        devices = std::make_unique<capture::TSysDevEnum>("Video/Source");
        FilterGraph.setGraphEdit(true); // as the window sets it
        VideoWindow->resize(306, 229);
        VideoWindow->show();
        QObject::connect(&FilterGraph, &capture::TFilterGraph::failed,
                         [this](const QString &text) { failures << text; });
    }

    // Rebuilds the chain for camera i and plays it; an error it raises comes out here.
    void choose(int i) { preview::choose({FilterGraph, Filter, SampleGrabber, *VideoWindow}, *devices, i); }
    // The error a choice of camera i raised, or reported once its start had been tried.
    QString errorOfChoice(int i)
    {
        const qsizetype reported = failures.size();
        try {
            choose(i);
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        if (!QTest::qWaitFor([&] { return failures.size() > reported; }, 10000))
            return {};
        return failures.at(reported);
    }

    // What closing the window does to the preview.
    void close() { preview::dismantle(FilterGraph); }

    QColor widgetCentre() const
    {
        const QImage image = VideoWindow->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    std::unique_ptr<capture::TSysDevEnum> devices;
    QStringList failures; // the graph's reports, in order
    capture::TFilterGraph FilterGraph;
    capture::TFilter Filter;
    capture::TSampleGrabber SampleGrabber;
    std::unique_ptr<capture::TVideoWindow> VideoWindow = std::make_unique<capture::TVideoWindow>();
};

} // namespace capturetest
