/*
 * Takes the old preview down before building the next, so when dismantle() throws, choose() stops
 * before it touches the source or asks the device list.
 */
#include "window/PreviewSteps.h"

namespace preview {

void choose(const Components &components, const capture::TSysDevEnum &devices, int index)
{
    dismantle(components.graph);
    components.source.setBaseFilter(devices.moniker(index));
    components.graph.setActive(true);
    components.graph.RenderStream(components.source, components.grabber, components.view);
    components.graph.play();
}

void dismantle(capture::TFilterGraph &graph)
{
    graph.clearGraph();
    graph.setActive(false);
}

} // namespace preview
