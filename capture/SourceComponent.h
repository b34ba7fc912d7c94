// The camera's element in the graph, made from the device that the source component holds.
#pragma once

#include "capture/GraphComponent.h"
#include "capture/Moniker.h"

namespace capture {

class SourceComponent final : public GraphComponent {
public:
    explicit SourceComponent(const Moniker &device) : device_(device) {}
    ~SourceComponent() override { joinGraph(nullptr); }

    void addTo(GstBin *pipeline) override;
    void removeFrom(GstBin *pipeline) override;
    GstElement *element() const override { return element_.get(); }

private:
    const Moniker &device_;
    GstElementHandle element_;
};

} // namespace capture
