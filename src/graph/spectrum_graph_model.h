#pragma once
// The spectrum graph's state: the push graph with one line, a 256-point window
// and a range that fits itself to the measured data.

#include "graph/push_graph_model.h"

class SpectrumGraphModel : public PushGraphModel {
public:
    SpectrumGraphModel() { windowPoints = 256; }

    using PushGraphModel::PushPoint;
    // Appends to the line with id 0.
    bool PushPoint(double value) { return PushGraphModel::PushPoint(0, value); }

    // Fits every line's y range around its data and 0, and shows the newest window.
    void AutoScale();
};

// The spectrum graph's scaling, for any push graph: each line's y range around
// its data and 0, then the newest x window.
void AutoScaleLines(PushGraphModel& graph);
