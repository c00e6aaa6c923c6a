#pragma once
// The spectrum graph's window and scaling, apart from its painting.

#include "graph/push_graph_model.h"

// One measurement fills the window: the drive sends 256 values.
inline constexpr int kSpectrumWindowPoints = 256;

// Fits every line's y range around its data and 0, then shows the newest x window.
void AutoScaleLines(PushGraphModel& graph);
