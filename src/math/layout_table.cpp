/*
 * Turns one control's design rectangle into its rectangle after a size change, with the entry's
 * mode choosing which fields move or grow; no state is kept between calls.
 */
#include "math/layout_table.h"

namespace layout {

std::optional<Rect> Place(const LayoutEntry& e, int dx, int dy, int designWidth, int designHeight) {
    if (static_cast<unsigned>(e.percent) > 100U) {
        return std::nullopt;
    }
    Rect r{e.x, e.y, e.width, e.height};
    // Multiplying before dividing keeps the share: dx = 5 at 50 percent gives 250 / 100 = 2, where
    // 50 / 100 first would give 0.
    const int sx = dx * e.percent / 100;
    const int sy = dy * e.percent / 100;
    switch (e.mode) {
        case 0:
            r.x += sx;
            break;
        case 1:
            r.y += sy;
            break;
        case 2:
            r.x += sx;
            r.y += sy;
            break;
        case 3:
            r.width += sx;
            break;
        case 4:
            r.height += sy;
            break;
        case 5:
            r.width += sx;
            r.height += sy;
            break;
        case 6:
            // A page without a design size has nothing to scale against.
            if (designWidth != 0) {
                // The percent does not scale this mode: x = 50 in a design 200 wide with dx = 100
                // moves by 25 to 75.
                r.x += dx * e.x / designWidth;
                r.width += dx * e.width / designWidth;
            }
            // Tested apart from the width, so one zero dimension leaves the other axis scaling.
            if (designHeight != 0) {
                r.y += dy * e.y / designHeight;
                r.height += dy * e.height / designHeight;
            }
            break;
        default:
            break;  // unknown modes keep the design rectangle
    }
    return r;
}

}  // namespace layout
