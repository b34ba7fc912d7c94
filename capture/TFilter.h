// The source component: stands for the chosen device in the graph.
#pragma once

#include "Moniker.h"

#include <memory>

namespace capture {

class TFilterGraph;
class SourceComponent;

class TFilter {
public:
    explicit TFilter(TFilterGraph &graph);
    ~TFilter();
    TFilter(const TFilter &) = delete;
    TFilter &operator=(const TFilter &) = delete;

    const Moniker &BaseFilter() const { return baseFilter_; }
    // With none, the component stands for nothing and offers no element.
    void setBaseFilter(Moniker moniker);

private:
    friend class TFilterGraph;
    // The device's element in the active graph, or null.
    GstElement *element() const;

    Moniker baseFilter_;
    std::unique_ptr<SourceComponent> component_;
};

} // namespace capture
