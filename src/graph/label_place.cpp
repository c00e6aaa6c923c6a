#include "graph/label_place.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Free(const LabelBox& box, const std::vector<LabelBox>& placed) {
    return std::none_of(placed.begin(), placed.end(),
                        [&box](const LabelBox& p) { return box.Intersects(p); });
}

}  // namespace

std::vector<LabelBox> PlaceLabels(const std::vector<LabelBox>& wanted, int top, int bottom) {
    std::vector<LabelBox> placed;
    placed.reserve(wanted.size());
    std::vector<int> heights;
    for (const LabelBox& w : wanted) {
        // The nearest free place is the wanted one or one touching a label
        // already placed, just above or just below it; below one at the
        // lowest is always free.
        heights.assign(1, w.y);
        for (const LabelBox& p : placed) {
            heights.push_back(p.y + p.height);
            heights.push_back(p.y - w.height);
        }
        std::stable_sort(heights.begin(), heights.end(), [&w](int a, int b) {
            const int da = std::abs(a - w.y);
            const int db = std::abs(b - w.y);
            return da != db ? da < db : a > b;  // downwards first on a tie
        });
        LabelBox chosen = w;
        bool found = false;
        for (const int y : heights) {
            LabelBox candidate = w;
            candidate.y = y;
            if (!Free(candidate, placed)) {
                continue;
            }
            if (y >= top && y + w.height <= bottom) {
                chosen = candidate;
                break;
            }
            if (!found) {
                chosen = candidate;
                found = true;
            }
        }
        placed.push_back(chosen);
    }
    return placed;
}
