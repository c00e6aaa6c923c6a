/*
 * Holds the state behind the scope tools and looks up samples for them; nothing here draws.
 * Positions on the x axis become sample indexes through x = (i + 1) * xStep, so cursors and
 * measurements land on recorded points. A reference recording is copied into a graph model of its
 * own, and ReferenceView fits that copy to the live graph's plot, window and ranges on each call.
 * KeepReference sets the shift back to 0, so AlignReference has to come after it.
 */
#include "graph/scope_overlay.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples go through push_back, so `to` keeps its own ring limit and its pushed() count restarts;
// assigning the ring would take both from `from`.
void CopyLine(const PushGraphLine& from, PushGraphLine& to) {
    to.color = from.color;
    to.homeMax = from.homeMax;
    to.homeMin = from.homeMin;
    to.viewMax = from.viewMax;
    to.viewMin = from.viewMin;
    to.visible = from.visible;
    to.points.clear();
    for (std::size_t i = 0; i < from.points.size(); ++i) {
        to.points.push_back(from.points[i]);
    }
}

}  // namespace

double ScopeOverlay::SnapToSample(const PushGraphModel& graph, double x) {
    const std::size_t count = graph.LargestPointCount();
    if (count == 0 || graph.xStep <= 0) {
        return x;
    }
    // With xStep 2, x = 7.3 gives 2.65, rounded to index 3, which lies at x = 8. The clamp puts an
    // x outside the recording on its first or last point.
    const double idx =
        std::clamp(std::round(x / graph.xStep - 1.0), 0.0, static_cast<double>(count - 1));
    return (idx + 1.0) * graph.xStep;
}

void ScopeOverlay::PlaceCursor(int which, const PushGraphModel& graph, double x) {
    auto& c = cursors[static_cast<std::size_t>(which & 1)];
    c.set = true;
    c.t = SnapToSample(graph, x);
    activeCursor = which & 1;
}

void ScopeOverlay::MoveCursor(int which, const PushGraphModel& graph, int samples) {
    auto& c = cursors[static_cast<std::size_t>(which & 1)];
    if (!c.set) {
        // An unset cursor first appears in the middle of the visible window; `samples` is not
        // applied to that call.
        const double mid = (graph.viewXMin + graph.viewXMax) / 2.0;
        PlaceCursor(which, graph, mid);
        return;
    }
    c.t = SnapToSample(graph, c.t + static_cast<double>(samples) * graph.xStep);
}

void ScopeOverlay::ClearCursors() {
    cursors = {};
}

std::pair<double, double> ScopeOverlay::MeasureRange(const PushGraphModel& graph) const {
    if (BothCursorsSet()) {
        return {std::min(cursors[0].t, cursors[1].t), std::max(cursors[0].t, cursors[1].t)};
    }
    return {graph.viewXMin, graph.viewXMax};
}

std::optional<double> ScopeOverlay::ValueAt(const PushGraphModel& graph, const PushGraphLine& line,
                                            double x) {
    if (line.points.empty() || graph.xStep <= 0) {
        return std::nullopt;
    }
    const double idx = std::clamp(std::round(x / graph.xStep - 1.0), 0.0,
                                  static_cast<double>(line.points.size() - 1));
    return line.points[static_cast<std::size_t>(idx)];
}

std::vector<double> ScopeOverlay::ValuesBetween(const PushGraphModel& graph,
                                                const PushGraphLine& line, double from, double to,
                                                double& firstX) {
    std::vector<double> out;
    firstX = 0.0;
    if (line.points.empty() || graph.xStep <= 0 || std::isnan(from) || std::isnan(to)) {
        return out;
    }
    // The 1e-9 absorbs rounding in the division, which would otherwise lose a sample lying exactly
    // on a bound: 0.3 / 0.1 comes out just below 3, so as an upper bound it would floor to index 1
    // instead of 2.
    const double lo = std::ceil(std::min(from, to) / graph.xStep - 1.0 - 1e-9);
    const double hi = std::floor(std::max(from, to) / graph.xStep - 1.0 + 1e-9);
    const double last = static_cast<double>(line.points.size() - 1);
    // lo > hi means the range falls between two samples: with xStep 2, 4.5 to 5.5 gives lo 2 and
    // hi 1. Past this check a <= b holds, so the unsigned b - a + 1 cannot wrap.
    if (hi < 0.0 || lo > last || lo > hi) {
        return out;
    }
    const auto a = static_cast<std::size_t>(std::max(0.0, lo));
    const auto b = static_cast<std::size_t>(std::min(last, hi));
    out.reserve(b - a + 1);
    for (std::size_t i = a; i <= b; ++i) {
        out.push_back(line.points[i]);
    }
    firstX = graph.PointX(a);
    return out;
}

void ScopeOverlay::KeepReference(const PushGraphModel& live) {
    ClearReference();
    reference_.xStep = live.xStep;
    for (const auto& l : live.lines) {
        reference_.AddLine(l->lineId, l->color);
        CopyLine(*l, *reference_.FindLine(l->lineId));
    }
}

void ScopeOverlay::KeepReference(const WaveformFile& file) {
    ClearReference();
    reference_.xStep = file.xStep;
    for (const auto& rec : file.lines) {
        reference_.AddLine(rec.lineId, static_cast<std::uint32_t>(rec.color));
        PushGraphLine& l = *reference_.FindLine(rec.lineId);
        l.visible = rec.visible;
        // Only the newest kMaxLinePoints samples are taken, so index 0 of the kept line is sample
        // `skip` of the file, which matters when choosing an anchor.
        const std::size_t skip =
            rec.points.size() > kMaxLinePoints ? rec.points.size() - kMaxLinePoints : 0;
        for (std::size_t i = skip; i < rec.points.size(); ++i) {
            l.points.push_back(rec.points[i]);
        }
    }
}

void ScopeOverlay::ClearReference() {
    reference_.lines.clear();
    shift_ = 0;
}

void ScopeOverlay::AlignReference(std::uint64_t referenceAnchor, std::uint64_t liveAnchor) {
    // Anchors 200 (reference) and 500 (live) give a shift of 300; a negative shift means the
    // reference has samples from before the live recording.
    shift_ = static_cast<std::int64_t>(liveAnchor) - static_cast<std::int64_t>(referenceAnchor);
}

void ScopeOverlay::RebuildDifference(const PushGraphModel& live) {
    // Dropped and rebuilt at each view: the live line grows while recording.
    std::erase_if(reference_.lines, [](const auto& l) { return l->lineId == kDifferenceLineId; });
    const PushGraphLine* a = live.FindLine(differenceLineId_);
    const PushGraphLine* b = reference_.FindLine(differenceLineId_);
    if (a == nullptr || b == nullptr) {
        return;
    }
    reference_.AddLine(kDifferenceLineId, 0xFFFFFF);
    PushGraphLine& d = *reference_.FindLine(kDifferenceLineId);
    // In reference numbering: live sample i + shift against reference sample i.
    for (std::size_t i = 0; i < b->points.size(); ++i) {
        const std::int64_t j = static_cast<std::int64_t>(i) + shift_;
        // The filler keeps d's index equal to the reference index: with shift -3, samples 0 to 2
        // are filled and sample 3 is live 0 minus reference 3.
        if (j < 0) {
            d.points.push_back(0.0);  // before the live recording: no difference shown
            continue;
        }
        if (static_cast<std::size_t>(j) >= a->points.size()) {
            break;
        }
        d.points.push_back(a->points[static_cast<std::size_t>(j)] - b->points[i]);
    }
}

PushGraphModel& ScopeOverlay::ReferenceView(const PushGraphModel& live) {
    reference_.plot = live.plot;
    reference_.xStep = live.xStep;
    // The window moves instead of the samples: with xStep 0.5 and shift 300, a live window of 200
    // to 300 becomes 50 to 150.
    const double dx = static_cast<double>(shift_) * live.xStep;
    reference_.viewXMin = live.viewXMin - dx;
    reference_.viewXMax = live.viewXMax - dx;
    if (differenceLineId_ >= 0) {
        RebuildDifference(live);
    } else {
        std::erase_if(reference_.lines,
                      [](const auto& l) { return l->lineId == kDifferenceLineId; });
    }
    for (auto& l : reference_.lines) {
        // The difference trace has no live line of its own id, so it borrows the y range of the
        // channel it was made from.
        const std::int32_t id = l->lineId == kDifferenceLineId ? differenceLineId_ : l->lineId;
        if (const PushGraphLine* own = live.FindLine(id)) {
            l->viewMax = own->viewMax;
            l->viewMin = own->viewMin;
            if (l->lineId != kDifferenceLineId) {
                l->visible = own->visible;
            }
        }
    }
    return reference_;
}
