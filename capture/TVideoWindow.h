// The widget that shows the live picture of the graph, stretched over its whole area;
// black while nothing runs.
#pragma once

#include <QWidget>

namespace capture {

class TFilterGraph;

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget *parent = nullptr);
    ~TVideoWindow() override;

    // Joins the graph; its video sink is added whenever the graph becomes active.
    void setFilterGraph(TFilterGraph *graph);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace capture
