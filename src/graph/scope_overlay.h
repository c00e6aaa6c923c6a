#pragma once
// What the scope tools add to the push graph, free of any drawing: two time
// cursors, the marked points of a step response, and a reference recording
// kept as a faded overlay (with the difference of one channel on request).
// The graph's own readout, rulers and menu are not touched by any of it.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "drive/waveform/waveform_file.h"
#include "graph/push_graph_model.h"
#include "math/step_response.h"

struct ScopeCursor {
    bool set = false;
    double t = 0.0;  // x of a sample, ms on the waveform page
};

struct StepMarks {
    bool shown = false;
    std::int32_t lineId = 0;
    StepResponse response;  // times on the graph's x axis
};

class ScopeOverlay {
public:
    std::array<ScopeCursor, 2> cursors{};
    int activeCursor = 0;
    StepMarks step;

    // x of the sample nearest to x (points lie at (i + 1) x xStep); x itself
    // when the graph holds no points.
    static double SnapToSample(const PushGraphModel& graph, double x);
    void PlaceCursor(int which, const PushGraphModel& graph, double x);
    // Moves a cursor by whole samples, kept within the recorded points.
    void MoveCursor(int which, const PushGraphModel& graph, int samples);
    void ClearCursors();
    bool BothCursorsSet() const { return cursors[0].set && cursors[1].set; }
    // [from, to] for measurements: between the cursors when both are set,
    // otherwise the visible x window.
    std::pair<double, double> MeasureRange(const PushGraphModel& graph) const;
    // The value of the sample nearest to x; nothing when the line has no points.
    static std::optional<double> ValueAt(const PushGraphModel& graph, const PushGraphLine& line,
                                         double x);
    // The samples of a line whose x lies in [from, to], oldest first; `firstX`
    // receives the x of the first of them.
    static std::vector<double> ValuesBetween(const PushGraphModel& graph, const PushGraphLine& line,
                                             double from, double to, double& firstX);

    // Reference trace. Its sample i is drawn where the live sample
    // i + referenceShift lies.
    void KeepReference(const PushGraphModel& live);
    void KeepReference(const WaveformFile& file);
    void ClearReference();
    bool HasReference() const { return !reference_.lines.empty(); }
    // Aligns the reference's sample `referenceAnchor` with the live sample
    // `liveAnchor` (both 0: aligned at their starts).
    void AlignReference(std::uint64_t referenceAnchor, std::uint64_t liveAnchor);
    std::int64_t referenceShift() const { return shift_; }
    // Live minus reference of one channel, on the live line's range; -1 for none.
    void SetDifferenceLine(std::int32_t lineId) { differenceLineId_ = lineId; }
    std::int32_t differenceLineId() const { return differenceLineId_; }

    // The reference as a graph on the live graph's plot, x window (moved by the
    // shift) and per-line y ranges, ready for the line-segment builder. The
    // difference trace, when requested, is its line with id kDifferenceLineId.
    static constexpr std::int32_t kDifferenceLineId = 100;
    PushGraphModel& ReferenceView(const PushGraphModel& live);

private:
    void RebuildDifference(const PushGraphModel& live);

    PushGraphModel reference_;
    std::int64_t shift_ = 0;
    std::int32_t differenceLineId_ = -1;
};
