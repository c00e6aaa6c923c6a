#include "ui/tuning/residual_source.h"

#include "graph/push_graph.h"
#include "graph/scope_overlay.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"

std::optional<RecordedRun> RecordedRunOf(WaveformPage& page, int channel) {
    PushGraph* graph = page.Graph();
    const PushGraphLine* line = graph != nullptr ? graph->FindLine(channel) : nullptr;
    if (line == nullptr || line->points.size() < 8 || graph->xStep <= 0) {
        return std::nullopt;
    }
    const ScopeOverlay& overlay = page.Scope()->Overlay();
    double from = 0.0;
    double to = 0.0;
    if (overlay.BothCursorsSet()) {
        from = std::min(overlay.cursors[0].t, overlay.cursors[1].t);
        to = std::max(overlay.cursors[0].t, overlay.cursors[1].t);
    } else {
        to = graph->PointX(line->points.size() - 1);
        from = to - 1000.0;
    }
    double firstX = 0.0;
    RecordedRun run;
    run.values = ScopeOverlay::ValuesBetween(*graph, *line, from, to, firstX);
    run.periodSeconds = graph->xStep / 1000.0;
    if (run.values.size() < 8) {
        return std::nullopt;
    }
    return run;
}
