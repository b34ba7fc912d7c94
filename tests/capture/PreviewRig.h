// The capture components in a real capture window, for the capture tests.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"
#include "support/Cameras.h"
#include "support/Colours.h"
#include "support/ModalCatcher.h"
#include "support/ProcessUsage.h"
#include "support/TestMain.h"
#include "window/U_Camera.h"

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

// The capture window over the given test cameras, its components under their own names.
// Choosing a camera is the window's own handler, so the tests see what a click does.
struct PreviewRig {
    explicit PreviewRig(const QByteArray &cameras = {}) : window(makeWindow(cameras)) { window->show(); }

    static std::unique_ptr<TFrm_Camera> makeWindow(const QByteArray &cameras)
    {
        setCameras(cameras);
        return std::make_unique<TFrm_Camera>();
    }

    // What a click on camera i does in the window; an error it raises comes out here.
    void choose(int i) { window->DeviceItemClick(window->Devices->actions().at(i)); }
    // The error a choice of camera i raised at once, or reported soon after: a camera's start
    // is waited for only briefly, so a loaded machine may report its failure a little later.
    QString errorOfChoice(int i)
    {
        const qsizetype shown = messageBoxes.message().texts.size();
        try {
            choose(i);
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        if (!QTest::qWaitFor([&] { return messageBoxes.message().texts.size() > shown; }, 10000))
            return {};
        return messageBoxes.message().texts.at(shown);
    }

    // What closing the window does to the preview.
    void close()
    {
        bool canClose = true;
        window->FormCloseQuery(canClose);
    }

    QColor widgetCentre() const
    {
        const QImage image = VideoWindow->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Every message box the window shows while it lives is closed, its text kept: a camera
    // that fails once it runs is reported in one, and a test must not wait on it.
    ModalCatcher messageBoxes;
    std::unique_ptr<TFrm_Camera> window;
    capture::TFilterGraph &FilterGraph = window->FilterGraph;
    capture::TFilter &Filter = window->Filter;
    capture::TSampleGrabber &SampleGrabber = window->SampleGrabber;
    capture::TVideoWindow *VideoWindow = window->VideoWindow;
};

} // namespace capturetest
