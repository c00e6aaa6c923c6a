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
    // The values at every other grid line, inside the plot, and the axis's
    // name and unit along the left edge: the drive's own spectrum units.
    void DrawValueAxis(QPainter& p) override;

public:
    static QString ValueAxisTitle() { return QStringLiteral("幅值 (驱动器频谱单位)"); }
};
