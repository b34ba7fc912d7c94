// The program's window with a camera chosen as a user chooses it, through the window's own
// menu handler, for the benchmarks.
#pragma once

#include "window/U_Camera.h"

#include <QAction>
#include <QByteArray>
#include <QString>

namespace bench {

// The name of the camera the benchmarks choose.
inline const QString benchCamera = QStringLiteral("Bench");

// Lists the bench camera with these fields of a TESTCAMERAS camera, and a second camera so
// that the window starts none by itself: the choice the benchmark makes is the only one.
inline void useBenchCamera(const QByteArray &fields)
{
    qputenv("TESTCAMERAS", "camera, name=" + benchCamera.toUtf8() + ", " + fields + "; camera, name=\"Outra câmera\"");
}

// The item of the bench camera in the window's camera menu; null when the menu has none.
inline QAction *benchCameraItem(const TFrm_Camera &window)
{
    for (QAction *item : window.Devices->actions()) {
        if (item->text() == benchCamera)
            return item;
    }
    return nullptr;
}

} // namespace bench
