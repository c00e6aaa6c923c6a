/*
 * Paints the scope tools in two passes over the live graph's plot. PaintUnder draws the reference
 * traces and the difference, keeping the built line segments between paints so an unchanged
 * reference trace need not be built again. PaintOver draws the cursors and step marks, but only
 * queues their labels; once both have added theirs, PlaceLabels settles the positions, the texts
 * are drawn and their rectangles are stored in labelRects_.
 */
#include "graph/scope_overlay_paint.h"

#include <QFontMetrics>
#include <QPen>
#include <algorithm>

#include "graph/graph_paint_util.h"
#include "graph/label_place.h"

namespace {

// The weights add up to 5, so a channel stays within 0 to 255: 255 over 0 gives 102, and 0 over
// 255 gives 153.
QColor Faded(std::uint32_t color, std::uint32_t back) {
    // Two fifths of the line's colour over the background: visible, yet
    // clearly behind the live traces.
    auto mix = [](int a, int b) { return (2 * a + 3 * b) / 5; };
    return QColor(mix(ColorRed(color), ColorRed(back)), mix(ColorGreen(color), ColorGreen(back)),
                  mix(ColorBlue(color), ColorBlue(back)));
}

const QColor kCursorColor(255, 255, 0);
const QColor kMarkColor(255, 255, 255);

}  // namespace

void ScopeOverlayPainter::PaintUnder(QPainter& p, const PushGraphModel& live,
                                     ScopeOverlay& overlay) {
    if (!overlay.HasReference() || !live.XRangeUsable()) {
        return;
    }
    // This call also rebuilds the difference and refreshes the ranges and visibility, so it has to
    // precede any reading of the reference's lines.
    PushGraphModel& ref = overlay.ReferenceView(live);
    std::vector<CachedLine> next;
    for (const auto& owned : ref.lines) {
        const PushGraphLine& line = *owned;
        if (!line.visible || line.points.empty() || !PushGraphModel::YRangeUsable(line)) {
            continue;
        }
        const bool diff = line.lineId == ScopeOverlay::kDifferenceLineId;
        // Holds what the segment coordinates depend on; colour is left out because it is applied
        // only when drawing. pushed() is needed beside size(), which stops changing once a ring is
        // full.
        const CacheKey key{live.plot,    ref.viewXMin,       ref.viewXMax,
                           line.viewMin, line.viewMax,       overlay.referenceShift(),
                           live.xStep,   line.points.size(), line.points.pushed()};
        CachedLine entry;
        auto hit = std::find_if(cache_.begin(), cache_.end(), [&](const CachedLine& c) {
            // The difference is built anew each time: live values can change under it while its
            // point count, and so its key, stays the same.
            return c.lineId == line.lineId && c.key == key && !diff;
        });
        if (hit != cache_.end()) {
            entry = std::move(*hit);
        } else {
            entry.lineId = line.lineId;
            entry.key = key;
            BuildLineSegments(ref, line, segments_);
            entry.lines.reserve(segments_.size());
            for (const Segment& s : segments_) {
                entry.lines.emplace_back(s.x0, s.y0, s.x1, s.y1);
            }
        }
        QPen pen(diff ? QColor(Qt::white) : Faded(line.color, live.backColor), 1,
                 diff ? Qt::DashLine : Qt::SolidLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLines(entry.lines.data(), static_cast<int>(entry.lines.size()));
        next.push_back(std::move(entry));
    }
    // Only the lines drawn in this pass keep their segments, so a hidden or removed line does not
    // linger in the cache.
    cache_ = std::move(next);
}

void ScopeOverlayPainter::PaintOver(QPainter& p, const PushGraphModel& live,
                                    const ScopeOverlay& overlay) {
    labelRects_.clear();
    if (!live.XRangeUsable()) {
        return;
    }
    const PlotRect& plot = live.plot;
    // The font is set before anything is measured, since label widths here and the ascent in
    // PaintStepMarks are both taken from the painter's font.
    p.setFont(GraphFont(12, false));
    const QFontMetrics fm(p.font());
    // Labels are drawn last, each where no other one is (two cursors a few
    // samples apart, a peak next to the 90 % point).
    std::vector<LabelBox> wanted;
    std::vector<QString> texts;
    std::vector<QColor> colors;
    // Fills three lists in step, so index i means the same label in each; the drawing loop below
    // pairs the placed boxes with texts and colours by that index.
    const auto label = [&](int x, int top, const QString& text, const QColor& color) {
        wanted.push_back({x, top, fm.horizontalAdvance(text), fm.height()});
        texts.push_back(text);
        colors.push_back(color);
    };
    for (int k = 0; k < 2; ++k) {
        const ScopeCursor& c = overlay.cursors[static_cast<std::size_t>(k)];
        if (!c.set) {
            continue;
        }
        const int x = live.XToPixel(c.t);
        if (x < plot.left || x > plot.right) {
            continue;
        }
        QPen pen(kCursorColor, k == overlay.activeCursor ? 2 : 1, Qt::DashDotLine);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLine(x, plot.top, x, plot.bottom);
        label(x + 3, plot.top + 2, k == 0 ? QStringLiteral("C1") : QStringLiteral("C2"),
              kCursorColor);
    }
    PaintStepMarks(p, live, overlay.step, label);
    const std::vector<LabelBox> placed = PlaceLabels(wanted, plot.top, plot.bottom);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        p.setPen(colors[i]);
        DrawTextTopLeft(p, placed[i].x, placed[i].y, texts[i]);
        labelRects_.emplace_back(placed[i].x, placed[i].y, placed[i].width, placed[i].height);
    }
}

void ScopeOverlayPainter::PaintStepMarks(
    QPainter& p, const PushGraphModel& live, const StepMarks& m,
    const std::function<void(int, int, const QString&, const QColor&)>& label) {
    if (!m.shown || !m.response.valid) {
        return;
    }
    const PlotRect& plot = live.plot;
    const PushGraphLine* line = live.FindLine(m.lineId);
    if (line == nullptr || !PushGraphModel::YRangeUsable(*line)) {
        return;
    }
    const StepResponse& r = m.response;
    // Signed, so falling steps work too: from 10 to 4 it is -6, which puts the 10% mark at 9.4 and
    // the 90% mark at 4.6.
    const double delta = r.final - r.initial;
    struct Mark {
        bool on;
        double t;
        double v;
        const char* text;
    };
    // The flag in front keeps out a point the response never reached, whose time would mean
    // nothing.
    const Mark marks[] = {
        {r.risen, r.t10, r.initial + 0.1 * delta, "10%"},
        {r.risen, r.t90, r.initial + 0.9 * delta, "90%"},
        {r.overshootPercent > 0.0, r.peakTime, r.peakValue, "Mp"},
        {r.settled, r.settlingTime, r.final, "Ts"},
    };
    QPen pen(kMarkColor, 1, Qt::SolidLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const int ascent = QFontMetrics(p.font()).ascent();
    for (const Mark& mk : marks) {
        if (!mk.on) {
            continue;
        }
        const int x = live.XToPixel(mk.t);
        const int y = live.YToPixel(*line, mk.v);
        if (!plot.Contains(x, y)) {
            continue;
        }
        p.drawRect(x - 3, y - 3, 6, 6);
        // The top is set one ascent higher, so the text's baseline ends up 5 pixels above the
        // centre of the square.
        label(x + 5, y - 5 - ascent, QString::fromLatin1(mk.text), kMarkColor);
    }
    // The settling band around the final value.
    QPen band(kMarkColor, 1, Qt::DotLine);
    band.setCosmetic(true);
    p.setPen(band);
    // The band is 2 % of the step's height, not of the final value: from 10 to 4 its edges are
    // 3.88 and 4.12. Each edge is checked against the plot by itself, so one can show without the
    // other.
    for (const double f : {1.02, 0.98}) {
        const int y = live.YToPixel(*line, r.initial + f * delta);
        if (y >= plot.top && y <= plot.bottom) {
            // A step that began left of the visible window has its band start at the plot's edge.
            const int x0 = std::max(plot.left, live.XToPixel(r.start));
            p.drawLine(x0, y, plot.right, y);
        }
    }
}
