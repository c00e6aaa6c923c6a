/*
 * Checks rendered pictures by exact colour and feeds widgets synthetic mouse events. The row,
 * column and rectangle scans all rest on one pixel test, so coordinates outside the image count as
 * no match. Ranges include both of their ends.
 */
#pragma once
// Helpers for the graph widget tests: pixel scans of rendered pictures and mouse
// events delivered straight to a widget.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <climits>
#include <functional>

namespace graph_test {

inline bool Is(const QImage& img, int x, int y, const QColor& c) {
    // The bounds come first because pixel() needs valid coordinates. The mask drops alpha, leaving
    // red, green and blue to match.
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() &&
           (img.pixel(x, y) & 0xFFFFFF) == (c.rgb() & 0xFFFFFF);
}

inline int CountInColumn(const QImage& img, int x, int y0, int y1, const QColor& c) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        n += Is(img, x, y, c) ? 1 : 0;
    }
    return n;
}

inline int CountInRow(const QImage& img, int y, int x0, int x1, const QColor& c) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) {
        n += Is(img, x, y, c) ? 1 : 0;
    }
    return n;
}

inline int CountInRect(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        n += CountInRow(img, y, r.left(), r.right(), c);
    }
    return n;
}

// What a white fill of opacity 64/255 makes of a pixel of colour `under`.
inline QColor Blended(const QColor& under) {
    // Painting one real pixel takes over QPainter's own rounding.
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(under);
    QPainter p(&one);
    p.fillRect(QRect(0, 0, 1, 1), QColor(255, 255, 255, 64));
    p.end();
    return QColor(one.pixel(0, 0));
}

// The extreme defaults let the first match set both ends.
struct Span {
    int lo = INT_MAX;
    int hi = INT_MIN;
    bool empty() const { return lo == INT_MAX; }
};

// Returns the outermost matches only; gaps between them go unnoticed.
inline Span ColumnSpan(const QImage& img, int x, const QColor& c) {
    Span s;
    for (int y = 0; y < img.height(); ++y) {
        if (Is(img, x, y, c)) {
            s.lo = std::min(s.lo, y);
            s.hi = std::max(s.hi, y);
        }
    }
    return s;
}

inline void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons,
                  Qt::NoModifier);
    // sendEvent delivers before it returns, so the event may live on the stack and its effects can
    // be checked at once.
    QApplication::sendEvent(w, &e);
}

inline void Move(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::NoButton) {
    Mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

}  // namespace graph_test
