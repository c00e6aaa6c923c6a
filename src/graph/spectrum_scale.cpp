/*
 * Gives each line a y range that covers its samples and zero with a margin at both ends, then
 * moves the graph to its newest window.
 */
#include "graph/spectrum_scale.h"

#include <algorithm>

void AutoScaleLines(PushGraphModel& graph) {
    auto& lines = graph.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        PushGraphLine& atPosition = *lines[i];
        // 0 always takes part so the baseline of the spectrum stays in view.
        double lo = 0.0;
        double hi = 0.0;
        const SampleRing& pts = atPosition.points;
        for (std::size_t j = 0; j < pts.size(); ++j) {
            lo = std::min(lo, pts[j]);
            hi = std::max(hi, pts[j]);
        }
        // Samples from 0 to 9 give a margin of 1 and a range of -1 to 10; an empty or all-zero
        // line gets ±0.001, so the range never collapses to zero height.
        const double d = (hi - lo) / 9.0;
        const double margin = d > 0.001 ? d : 0.001;
        if (PushGraphLine* byId = graph.FindLine(static_cast<std::int32_t>(i))) {
            byId->homeMax = hi + margin;
            byId->homeMin = lo - margin;
            byId->viewMax = byId->homeMax;
            byId->viewMin = byId->homeMin;
        }
        atPosition.viewMax = atPosition.homeMax;
        atPosition.viewMin = atPosition.homeMin;
    }
    graph.ShowNewestWindow();
}
