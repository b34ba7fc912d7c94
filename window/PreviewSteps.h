// The window's two sequences on its capture components: the preview of a chosen camera built and
// run, and the preview dismantled. Apart from the window, so that the capture tests run the very
// steps the window runs on components of their own.
#pragma once

#include "capture/TFilter.h"
#include "capture/TFilterGraph.h"
#include "capture/TSampleGrabber.h"
#include "capture/TSysDevEnum.h"
#include "capture/TVideoWindow.h"

namespace preview {

struct Components {
    capture::TFilterGraph &graph;
    capture::TFilter &source;
    capture::TSampleGrabber &grabber;
    capture::TVideoWindow &view;
};

// Always the full sequence, also for the camera already live: the graph cleared and made
// inactive, the source set to the list's camera `index` (asked of the list only then), the graph
// made active, the chain built and played. Throws CaptureError.
void choose(const Components &components, const capture::TSysDevEnum &devices, int index);

// The graph cleared and made inactive. Throws CaptureError when the pipeline refuses to stop.
void dismantle(capture::TFilterGraph &graph);

} // namespace preview
