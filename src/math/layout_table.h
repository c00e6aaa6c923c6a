#pragma once
// Proportional re-layout of a page's controls. Every re-layout starts from the
// table's design rectangles, never from where a control is now, so repeated
// resizes (and minimise/restore) cannot accumulate rounding.

#include <optional>

namespace layout {

// One control of a page: its design rectangle (in the page's design figures)
// and how it follows a size change.
struct LayoutEntry {
    int id = 0;  // control id, the control's objectName
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int mode = 6;  // 0..6, see Place()
    int percent = 100;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Where an entry goes for the size change dx, dy from the design size.
// Modes: 0 x follows dx; 1 y follows dy; 2 both; 3 width follows dx; 4 height
// follows dy; 5 both; 6 position and size scale with the client size. Integer
// division truncates toward zero. An entry whose percent is above 100 (compared
// unsigned, so negative ones too) is skipped: nullopt.
std::optional<Rect> Place(const LayoutEntry& e, int dx, int dy, int designWidth, int designHeight);

}  // namespace layout
