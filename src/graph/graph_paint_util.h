#pragma once
// Small drawing helpers shared by the graph widgets.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QString>
#include <cstdint>

#include "graph/graph_color.h"

inline QColor ToQColor(std::uint32_t colorRef) {
    return QColor(ColorRed(colorRef), ColorGreen(colorRef), ColorBlue(colorRef));
}
inline std::uint32_t ToColorRef(const QColor& c) {
    return MakeColorRef(c.red(), c.green(), c.blue());
}

// The graphs' texts use the face "宋体"; fontconfig substitutes the installed CJK
// face. Sizes are in pixels so a picture is the same on screen and in an image
// (10 points at 96 dpi are 13 pixels, 9 points 12). Glyphs are not smoothed, so
// every text pixel carries exactly the colour it was drawn in.
QFont GraphFont(int pixelSize, bool bold = false);
inline constexpr int kTenPointPixels = 13;
inline constexpr int kNinePointPixels = 12;

// The readout's "%d" of a remembered value: its whole part, which for the
// unsigned 32-bit channels can lie beyond int (a UINT32S of 3 000 000 000
// must not read 2147483647); NaN reads 0.
QString ReadoutValueText(double value);

// Draws text with its top-left corner at (x, y), background untouched.
void DrawTextTopLeft(QPainter& p, int x, int y, const QString& text);

class QWidget;
// Puts `graph` in place of the child of `parent` whose objectName is the decimal
// control id: same parent, rectangle, layout slot, size policy and name; the
// placeholder is destroyed. False when there is no such child.
bool ReplacePlaceholder(QWidget* graph, QWidget* parent, int controlId);
