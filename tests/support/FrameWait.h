// Waiting for a window's live camera to deliver a frame, for the tests that drive the window.
#pragma once

#include "imaging/Bitmap.h"
#include "window/U_Camera.h"

#include <QTest>

#include <optional>

// Whether the grabber has a frame for a snapshot, copied into a bitmap of its size.
inline bool copiesFrame(capture::TSampleGrabber &grabber)
{
    imaging::Bitmap probe;
    return grabber.copyLatestFrame([&](capture::FrameSize size) {
        probe = imaging::Bitmap(size.width, size.height);
        return capture::Rows{probe.scanLine(0), -static_cast<std::ptrdiff_t>(probe.stride())};
    });
}

// True once the grabber has a connected format (of this size, if given) and a frame of it.
// The grabber forgets its frames whenever the graph stops, so after a choice this means a
// new frame has arrived.
inline bool waitForFrame(TFrm_Camera &window, std::optional<capture::FrameSize> expected = {})
{
    return QTest::qWaitFor(
        [&] {
            const auto format = window.SampleGrabber.connectedFormat();
            if (!format || (expected && *format != *expected))
                return false;
            return copiesFrame(window.SampleGrabber);
        },
        15000);
}
