/*
 * Paints the cam curves into an off-screen image and tracks the mouse over the plot. A paint event
 * and RenderToImage both go through Render, which recomputes the layout and draws grid, labels and
 * curves before the marker, so the screen and an exported picture match. A mouse move only records
 * the angle, emits the signal and requests a repaint; the marker itself is drawn by the next
 * Render. Scales, curves, colours and the mapping to pixels come from the inherited CamCurveModel.
 */
#include "graph/cam_curve_graph.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include "graph/graph_paint_util.h"

CamCurveGraph::CamCurveGraph(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent has to cover every pixel; it
    // does so by copying a fully filled image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events would arrive only while a button is held and the marker would
    // not follow a plain hover.
    setMouseTracking(true);
    Layout(width(), height());
}

bool CamCurveGraph::AttachToPlaceholder(QWidget* parent, int controlId) {
    return ReplacePlaceholder(this, parent, controlId);
}

QImage CamCurveGraph::RenderToImage() {
    Render(buffer_);
    return buffer_;  // shared; the next render detaches if the caller still holds it
}

void CamCurveGraph::paintEvent(QPaintEvent* /*event*/) {
    Render(buffer_);
    QPainter screen(this);
    screen.drawImage(0, 0, buffer_);
}

void CamCurveGraph::resizeEvent(QResizeEvent* event) {
    Layout(width(), height());
    QWidget::resizeEvent(event);
}

void CamCurveGraph::Render(QImage& target) {
    // At least 1 x 1, because an empty QImage cannot be painted on.
    const QSize size(std::max(1, width()), std::max(1, height()));
    if (target.size() != size) {
        target = QImage(size, QImage::Format_RGB32);
    }
    // Repeated here although resizeEvent does it too, since RenderToImage may run before a hidden
    // widget has received its resize event.
    Layout(width(), height());
    QPainter p(&target);
    p.setBackgroundMode(Qt::TransparentMode);
    // Wipes the previous picture along with its marker, so the old marker need not be undone by a
    // second exclusive-or.
    p.fillRect(QRect(QPoint(0, 0), size), ToQColor(backgroundColor));
    DrawGrid(p);
    if (hasCurve) {
        DrawAngleLabels(p);
        if (showPosition) {
            DrawCurve(p, false);
        }
        if (showSpeed) {
            DrawCurve(p, true);
        }
    }
    // DrawMarkers opens its own painter on the same image, and a paint device allows only one
    // active painter at a time.
    p.end();
    // The marker sits on top of the finished picture, as it would on the screen.
    if (markerShown && hasCurve) {
        DrawMarkers(target);
    }
}

void CamCurveGraph::DrawGrid(QPainter& p) {
    const QColor grid = ToQColor(gridColor);
    QPen solid(grid, 1, Qt::SolidLine);
    solid.setCosmetic(true);
    p.setPen(solid);
    // Thirteen lines bound twelve columns. Each position is computed from the left edge and then
    // cut to a pixel, so rounding errors do not add up across the plot.
    for (int i = 0; i <= 12; ++i) {
        const int x = static_cast<int>(plot.left + i * columnStep);
        p.drawLine(x, plot.top, x, plot.bottom);
    }
    p.drawLine(plot.left, plot.top, plot.right, plot.top);
    p.drawLine(plot.left, plot.bottom, plot.right, plot.bottom);
    QPen dotted(grid, 1, Qt::DotLine);
    dotted.setCosmetic(true);
    p.setPen(dotted);
    for (int i = 1; i <= 3; ++i) {
        const int y = static_cast<int>(plot.top + i * rowStep);
        p.drawLine(plot.left, y, plot.right, y);
    }
}

void CamCurveGraph::DrawAngleLabels(QPainter& p) {
    p.setFont(GraphFont(kTenPointPixels));
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(ToQColor(axisTextColor));
    for (int i = 0; i <= 12; ++i) {
        // One label per vertical grid line, 30 degrees apart: 0, 30 and so on up to 360.
        const QString text = QString::asprintf("%.0f", i * 30.0);
        const int cx = fm.horizontalAdvance(text);
        const int cy = fm.height();
        DrawTextTopLeft(p, AngleLabelX(i, cx), plot.bottom + cy / 2, text);
    }
}

// Draws one curve with its five scale labels at the right edge. Position and speed each have their
// own range, so the same grid line carries a different value for each.
void CamCurveGraph::DrawCurve(QPainter& p, bool speed) {
    const double hi = speed ? speedMax : positionMax;
    const double lo = speed ? speedMin : positionMin;
    const QColor color = ToQColor(speed ? speedColor : positionColor);
    const char* suffix = speed ? " (PUU/s)" : " (PUU)";
    p.setFont(GraphFont(kNinePointPixels));
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(color);
    const double height = plot.bottom - plot.top;
    for (int j = 0; j <= 4; ++j) {
        // Row 0 is the top line. With a range of 0 to 1000 and rows a quarter of the height apart,
        // the labels read 1000, 750, 500, 250 and 0. A plot without height would divide by zero,
        // so each label then shows the lower limit.
        const double value = height == 0.0 ? lo : lo + (hi - lo) * (4 - j) * rowStep / height;
        const QString text = QString::asprintf("%.3f", value) + QLatin1String(suffix);
        const int cx = fm.horizontalAdvance(text);
        const int cy = fm.height();
        // Position labels sit just above their grid line, speed labels just below.
        const double y = plot.top + j * rowStep - (speed ? 0 : cy);
        DrawTextTopLeft(p, plot.right + cx / 10, static_cast<int>(y), text);
    }
    const std::vector<FunSamplePt>& curve = speed ? speedCurve : positionCurve;
    QPolygon poly;
    poly.reserve(static_cast<int>(curve.size()));
    for (const FunSamplePt& pt : curve) {
        const CamPixel px = speed ? MapSpeed(pt.x, pt.y) : MapPosition(pt.x, pt.y);
        poly.append(QPoint(px.x, px.y));
    }
    QPen pen(color, 1, Qt::SolidLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawPolyline(poly);
}

void CamCurveGraph::DrawMarkers(QImage& target) {
    QPainter p(&target);
    // Exclusive-or with the background colour: black on the background, and a
    // second drawing restores what was there.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(ToQColor(backgroundColor), 1, Qt::SolidLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    // Each visible curve gets its own cross at the same angle; a curve for which MarkerPoint finds
    // no point goes without.
    for (const bool speed : {false, true}) {
        if (speed ? !showSpeed : !showPosition) {
            continue;
        }
        CamPixel c;
        if (!MarkerPoint(speed, cursorAngle, c)) {
            continue;
        }
        // The end pixel is left out, as the first drawing of the marker did.
        p.drawLine(c.x - 3, c.y - 3, c.x + 3, c.y + 3);
        p.drawLine(c.x - 3, c.y + 3, c.x + 3, c.y - 3);
    }
}

void CamCurveGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPoint m = event->position().toPoint();
    // Outside the plot nothing is changed, so the marker stays at the last angle reported.
    if (hasCurve && plot.Contains(m.x(), m.y())) {
        cursorAngle = AngleAtColumn(m.x());
        const double next = AngleAtColumn(m.x() + 1);
        // The state is set before the signal goes out, so a slot that calls RenderToImage already
        // gets the marker at the new angle.
        markerShown = true;
        emit cursorAngleChanged(cursorAngle, next);
        update();
    }
    // The base class ignores the event, which lets it travel on to the parent widget.
    QWidget::mouseMoveEvent(event);
}
