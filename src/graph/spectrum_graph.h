#pragma once
// The spectrum page's graph: the push graph with one line against frequency,
// no context menu and no rulers, scaled to each new measurement.

#include "graph/push_graph.h"

class SpectrumGraph : public PushGraph {
    Q_OBJECT

public:
    explicit SpectrumGraph(QWidget* parent = nullptr);

    using PushGraphModel::PushPoint;
    // Appends to the line with id 0.
    bool PushPoint(double value) { return PushGraphModel::PushPoint(0, value); }
    void AutoScale();

protected:
    void DrawReadout(QPainter& p) override;
    bool DrawsChannelMarkers() const override { return false; }
    QString UnitText() const override { return QStringLiteral("Hz"); }
};
