// Waiting for a window's live camera to deliver a frame, for the tests that drive the window.
#pragma once

#include "imaging/Bitmap.h"
#include "window/U_Camera.h"

#include <QTest>

#include <optional>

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
            imaging::Bitmap probe(format->width, format->height);
            return window.SampleGrabber.copyLatestFrame(*format, probe.pixels(), probe.stride());
        },
        15000);
}
