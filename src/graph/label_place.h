#pragma once
// Where the graph's small labels go (channel markers, cursor names, step
// marks) so that none covers another: each label keeps the place it asks for
// unless a label placed before it is there already; then it moves straight
// up or down to the nearest free place, just above or below another label.

#include <vector>

struct LabelBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Intersects(const LabelBox& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    bool operator==(const LabelBox&) const = default;
};

// The labels in the order given, each moved as little as it must; a place
// inside [top, bottom) is preferred, one outside taken only when no place
// inside is free (a label wider or taller than the room never fits).
std::vector<LabelBox> PlaceLabels(const std::vector<LabelBox>& wanted, int top, int bottom);
