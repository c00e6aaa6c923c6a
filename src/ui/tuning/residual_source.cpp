/*
 * Picks the samples to analyse from one line of the waveform page's graph. The span between both
 * cursors is tried first, and the tail of the recording is used when that gives fewer than 8
 * samples.
 */
#include "ui/tuning/residual_source.h"

#include <algorithm>

#include "graph/push_graph.h"
#include "graph/scope_overlay.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"

std::optional<RecordedRun> RecordedRunOf(WaveformPage& page, int channel) {
    PushGraph* graph = page.Graph();
    const PushGraphLine* line = graph != nullptr ? graph->FindLine(channel) : nullptr;
    // A null graph also ends here, because line is then null and is tested before graph is used.
    if (line == nullptr || line->points.size() < 8 || graph->xStep <= 0) {
        return std::nullopt;
    }
    const ScopeOverlay& overlay = page.Scope()->Overlay();
    RecordedRun run;
    run.periodSeconds = graph->xStep / 1000.0;
    double firstX = 0.0;
    // Cursors count only where they hold enough of this recording's samples:
    // ones left outside it would measure nothing of what is shown.
    if (overlay.BothCursorsSet()) {
        // The cursors may have been set in either order.
        const double from = std::min(overlay.cursors[0].t, overlay.cursors[1].t);
        const double to = std::max(overlay.cursors[0].t, overlay.cursors[1].t);
        run.values = ScopeOverlay::ValuesBetween(*graph, *line, from, to, firstX);
        if (run.values.size() >= 8) {
            return run;
        }
    }
    const double to = graph->PointX(line->points.size() - 1);
    run.values = ScopeOverlay::ValuesBetween(*graph, *line, to - 1000.0, to, firstX);
    // Eight points on the line do not ensure eight in the window: with an xStep of 200, a span of
    // 1000 covers about six.
    if (run.values.size() < 8) {
        return std::nullopt;
    }
    return run;
}
