#pragma once
// Drawing of the scope tools on the push graph: the reference trace under the
// live lines, the cursors and step-response marks over them.

#include <QPainter>
#include <QRect>
#include <cstdint>
#include <functional>
#include <vector>

#include "graph/line_segments.h"
#include "graph/scope_overlay.h"

class ScopeOverlayPainter {
public:
    // Reference (faded) and difference traces, before the live lines.
    void PaintUnder(QPainter& p, const PushGraphModel& live, ScopeOverlay& overlay);
    // Cursors and step marks, after the live lines.
    void PaintOver(QPainter& p, const PushGraphModel& live, const ScopeOverlay& overlay);
    // Where the last PaintOver put the cursors' names and the step marks'
    // labels: none covers another, however close their marks lie.
    const std::vector<QRect>& LabelRects() const { return labelRects_; }

private:
    // The step marks and the settling band; each mark's label goes to `label`.
    void PaintStepMarks(QPainter& p, const PushGraphModel& live, const StepMarks& marks,
                        const std::function<void(int, int, const QString&, const QColor&)>& label);
    // The reference does not change while it is shown; its segments are built
    // again only when what they depend on changes.
    struct CacheKey {
        PlotRect plot;
        double viewXMin = 0, viewXMax = 0, viewMin = 0, viewMax = 0;
        std::int64_t shift = 0;
        int xStep = 0;
        std::size_t points = 0;
        std::uint64_t pushed = 0;
        bool operator==(const CacheKey&) const = default;
    };
    struct CachedLine {
        std::int32_t lineId = -1;
        CacheKey key;
        std::vector<QLine> lines;
    };
    std::vector<CachedLine> cache_;
    std::vector<Segment> segments_;
    std::vector<QRect> labelRects_;
};
