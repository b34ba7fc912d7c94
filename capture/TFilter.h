// The source component: stands for the chosen device in the graph.
#pragma once

#include "Moniker.h"

namespace capture {

class TFilterGraph;

class TFilter {
public:
    explicit TFilter(TFilterGraph &graph);
    ~TFilter();

    const Moniker &BaseFilter() const { return baseFilter_; }
    // With none, the component stands for nothing and offers no element.
    void setBaseFilter(Moniker moniker);

private:
    TFilterGraph &graph_;
    Moniker baseFilter_;
};

} // namespace capture
