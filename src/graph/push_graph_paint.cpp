// Drawing of PushGraph: one frame into an off-screen image, then one copy.

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/rounding.h"
#include "graph/graph_paint_util.h"
#include "graph/label_place.h"
#include "graph/push_graph.h"

namespace {

constexpr int kAxisFontPixels = 15;
constexpr QRgb kReadoutBlend = qRgba(255, 255, 255, 64);

// Cosmetic pens keep their width in pixels whatever transform the painter carries.
QPen SolidPen(const QColor& c, int width = 1) {
    QPen pen(c, width, Qt::SolidLine);
    pen.setCosmetic(true);
    return pen;
}

QPen DashedWhitePen() {
    QPen pen(Qt::white, 1, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

QString AxisNumberText(double value, double step) {
    // As many decimals as the step between labels needs, none on whole
    // numbers, trailing zeros dropped.
    int decimals = 0;
    const double s = std::abs(step);
    if (s > 0.0 && std::isfinite(s) && s < 1.0) {
        // A step of 0.25 gives ceil(0.602) + 1 = 2 decimals, 0.001 gives 4. The 1e-9 stops an
        // exact power of ten from being rounded up by floating point noise.
        decimals = std::min(6, static_cast<int>(std::ceil(-std::log10(s) - 1e-9)) + 1);
    }
    // Subtraction can leave remnants such as 1e-17 where a label should be zero; they count as 0.
    if (std::abs(value) < 1e-9 * std::max(1.0, s)) {
        value = 0.0;
    }
    QString text = QString::number(value, 'f', decimals);
    // Zeros are dropped only behind a point, or 100 would shrink to 1. 1.50 becomes 1.5, and 2.00
    // becomes 2 once the point goes too.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    // A small negative value such as -0.3 with no decimals prints as -0.
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QImage PushGraph::RenderToImage() {
    // Uses the widget's own buffer, so it also fulfils a pending captureRequested, just as a paint
    // does.
    Render(buffer_);
    return buffer_;  // shared; the next render detaches if the caller still holds it
}

void PushGraph::paintEvent(QPaintEvent* /*event*/) {
    Render(buffer_);
    QPainter screen(this);
    if (frameWidth_ > 0) {
        DrawSizingFrame(screen);
    }
    // Client pixel (0, 0) lands just inside the frame, the same offset ToClient takes off mouse
    // positions.
    screen.drawImage(ClientRect().topLeft(), buffer_);
}

void PushGraph::DrawSizingFrame(QPainter& p) {
    const QRect r = rect();
    const QPalette& pal = palette();
    p.fillRect(QRect(0, 0, r.width(), frameWidth_), pal.button());
    p.fillRect(QRect(0, r.height() - frameWidth_, r.width(), frameWidth_), pal.button());
    p.fillRect(QRect(0, 0, frameWidth_, r.height()), pal.button());
    p.fillRect(QRect(r.width() - frameWidth_, 0, frameWidth_, r.height()), pal.button());
    // Light on the top and left, dark on the bottom and right makes the frame look raised. Dark
    // comes second and so takes the corners where both meet.
    p.setPen(pal.light().color());
    p.drawLine(0, 0, r.width() - 1, 0);
    p.drawLine(0, 0, 0, r.height() - 1);
    p.setPen(pal.dark().color());
    p.drawLine(0, r.height() - 1, r.width() - 1, r.height() - 1);
    p.drawLine(r.width() - 1, 0, r.width() - 1, r.height() - 1);
}

// Paints in layers from back to front: grid, zoom box or readout, underlay, lines, overlay, axis
// labels, rulers. One painter goes through all of them and is not saved or restored in between, so
// a clip or transform a tool leaves set would affect the later layers.
void PushGraph::Render(QImage& target) {
    const QRect client = ClientRect();
    // At least one pixel each way, since a painter cannot open on an empty image.
    const QSize size(std::max(1, client.width()), std::max(1, client.height()));
    if (target.size() != size) {
        target = QImage(size, QImage::Format_RGB32);
    }
    // showAxes is a public field that can change without a resize, so the rectangle is worked out
    // again for each frame.
    UpdatePlotRect();
    QPainter p(&target);
    p.setClipRect(QRect(QPoint(0, 0), size));
    p.setBackgroundMode(Qt::TransparentMode);
    p.fillRect(QRect(QPoint(0, 0), size), ToQColor(backColor));
    DrawFrameAndGrid(p);
    if (!interactionLocked) {
        if (zooming_) {
            DrawZoomBox(p);
        } else if (!AnyRulerGrabbed()) {
            DrawReadout(p);
        }
    }
    if (underlay) {
        underlay(p);
    }
    DrawLines(p);
    if (overlay) {
        overlay(p);
    }
    if (showAxes) {
        DrawAxisLabels(p);
        DrawValueAxis(p);
    }
    DrawRulers(p);
    p.end();
    if (captureRequested) {
        // copy() is deep, so the capture keeps this frame while the buffer is drawn over by later
        // ones.
        capturedBitmap = target.copy();
        captureRequested = false;
    }
}

void PushGraph::DrawFrameAndGrid(QPainter& p) {
    const QColor grid = ToQColor(gridColor);
    p.setPen(SolidPen(grid));
    p.setBrush(Qt::NoBrush);
    // drawRect with a one pixel pen reaches one past the rectangle, so the - 1 puts the outline on
    // plot.right and plot.bottom themselves.
    p.drawRect(QRect(QPoint(plot.left, plot.top), QPoint(plot.right - 1, plot.bottom - 1)));
    QPen dotted(grid, 1, Qt::DotLine);
    dotted.setCosmetic(true);
    p.setPen(dotted);
    if (xDivisions > 0) {
        const double dx = double(plot.right - plot.left) / xDivisions;
        // Runs from 1 to xDivisions - 1, the outer lines being the frame. A plot of 10..990 in 10
        // parts has dx 98 and lines at 108 to 892.
        for (int a = 1; a < xDivisions; ++a) {
            const int x = RoundHalfToZero(plot.left + dx * a);
            p.drawLine(x, plot.top, x, plot.bottom);
        }
    }
    if (yDivisions > 0) {
        const double dy = double(plot.bottom - plot.top) / yDivisions;
        for (int b = 1; b < yDivisions; ++b) {
            const int y = RoundHalfToZero(plot.top + dy * b);
            p.drawLine(plot.left, y, plot.right, y);
        }
    }
}

void PushGraph::DrawZoomBox(QPainter& p) {
    p.setPen(DashedWhitePen());
    p.setBrush(Qt::NoBrush);
    // A drag up or to the left gives negative sides, which normalized() swaps.
    p.drawRect(QRect(zoomStart_, zoomEnd_).normalized());
}

std::vector<PushGraph::ReadoutHit> PushGraph::DrawReadoutDots(QPainter& p, int tolerance) {
    std::vector<ReadoutHit> hits;
    if (!plot.Contains(cursor_.x(), cursor_.y())) {
        return hits;
    }
    p.setPen(DashedWhitePen());
    for (const auto& owned : lines) {
        const PushGraphLine& line = *owned;
        if (!line.visible || line.points.empty()) {
            continue;
        }
        const long j = FindPointAtColumn(line, cursor_.x(), tolerance);
        if (j < 0) {
            continue;
        }
        const double value = line.points[static_cast<std::size_t>(j)];
        const double x = PointX(static_cast<std::size_t>(j));
        // Recorded before the range test: a line whose y range is unusable gets no dot but still
        // shows its value.
        hits.push_back({&line, x, value});
        if (!YRangeUsable(line)) {
            continue;
        }
        const int px = XToPixel(x);
        const int py = YToPixel(line, value);
        if (py >= plot.top && py <= plot.bottom) {
            p.setBrush(ToQColor(line.color));
            // With its outline the circle covers px - 4 to px + 4, centred on the point.
            p.drawEllipse(QRect(QPoint(px - 4, py - 4), QPoint(px + 3, py + 3)));
        }
    }
    p.setBrush(Qt::NoBrush);
    if (!hits.empty()) {
        p.drawLine(cursor_.x(), plot.top, cursor_.x(), plot.bottom);
    }
    return hits;
}

void PushGraph::DrawReadout(QPainter& p) {
    const std::vector<ReadoutHit> hits = DrawReadoutDots(p, 0);
    if (hits.empty()) {
        return;
    }
    if (lineLabel) {
        DrawLabelledReadout(p, hits);
        return;
    }
    struct Row {
        QString label;
        QString value;
        QColor color;
    };
    std::vector<Row> rows;
    for (int id = 0; id < 4; ++id) {
        const PushGraphLine* line = FindLine(id);
        if (line == nullptr || !line->visible) {
            continue;
        }
        // A visible line without a point under the cursor keeps its row, empty.
        QString value;
        for (const ReadoutHit& h : hits) {
            if (h.line == line) {
                value = ReadoutValueText(h.value);
            }
        }
        rows.push_back({QStringLiteral("Y%1:").arg(id + 1), value, ToQColor(line->color)});
    }
    p.setFont(GraphFont(kTenPointPixels));
    const int h = p.fontMetrics().height();
    const int blockHeight = (1 + static_cast<int>(rows.size())) * h;
    const int mx = cursor_.x();
    const int my = cursor_.y();
    // The block is 100 wide and sits 10 right of the pointer. With plot.right at 950, a pointer at
    // 800 puts it at 810, one at 900 pins it to 850.
    const int x0 = mx + 110 < plot.right ? mx + 10 : plot.right - 100;
    const int y0 = my + blockHeight < plot.bottom ? my : plot.bottom - blockHeight;
    p.setPen(Qt::white);
    DrawTextTopLeft(p, x0 + 5, y0, QStringLiteral("Time:"));
    // The first match depends on the view and not on the line, so every hit has the same x and the
    // last one serves.
    DrawTextTopLeft(p, x0 + 60, y0, QString::asprintf("%3.f", hits.back().x));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int y = y0 + h * static_cast<int>(r + 1);
        p.setPen(rows[r].color);
        DrawTextTopLeft(p, x0 + 5, y, rows[r].label);
        DrawTextTopLeft(p, x0 + 60, y, rows[r].value);
    }
    // Laid over the text rather than under it; the fill is translucent, so the rows show through.
    p.fillRect(QRect(x0, y0, 100, blockHeight), QColor::fromRgba(kReadoutBlend));
}

void PushGraph::DrawLabelledReadout(QPainter& p, const std::vector<ReadoutHit>& hits) {
    struct Row {
        QString text;
        QColor color;
    };
    std::vector<Row> rows;
    rows.push_back(
        {QStringLiteral("时间: %1 ms").arg(AxisNumberText(hits.back().x, 0.001)), Qt::white});
    for (int id = 0; id < 4; ++id) {
        const PushGraphLine* line = FindLine(id);
        if (line == nullptr || !line->visible) {
            continue;
        }
        const LineLabel label =
            lineLabel(id).value_or(LineLabel{QStringLiteral("Y%1").arg(id + 1), QString(), 1.0});
        QString text = label.name + QStringLiteral(": ");
        for (const ReadoutHit& h : hits) {
            if (h.line == line) {
                // The step of 1e-6 asks for up to 6 decimals, and trailing zeros go, so 0.125
                // stays 0.125.
                text += AxisNumberText(h.value * label.scale, 1e-6);
                if (!label.unit.isEmpty()) {
                    text += QLatin1Char(' ') + label.unit;
                }
            }
        }
        rows.push_back({text, ToQColor(line->color)});
    }
    p.setFont(GraphFont(kTenPointPixels));
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    int w = 0;
    for (const Row& r : rows) {
        w = std::max(w, fm.horizontalAdvance(r.text) + 10);
    }
    const int blockHeight = static_cast<int>(rows.size()) * h;
    // Flips to the pointer's left if the right side is too narrow: with w 150 and plot.right 950,
    // a pointer at 700 gives 710 and one at 850 gives 690.
    const int x0 = cursor_.x() + 10 + w < plot.right ? cursor_.x() + 10
                                                     : std::max(plot.left, cursor_.x() - 10 - w);
    const int y0 =
        cursor_.y() + blockHeight < plot.bottom ? cursor_.y() : plot.bottom - blockHeight;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        p.setPen(rows[r].color);
        DrawTextTopLeft(p, x0 + 5, y0 + h * static_cast<int>(r), rows[r].text);
    }
    p.fillRect(QRect(x0, y0, w, blockHeight), QColor::fromRgba(kReadoutBlend));
}

int PushGraph::ValueAxisLineId() const {
    for (int n = 0; n < 5; ++n) {
        // The ruler's channel is tried first, then ids 0 to 3. channelRuler 3 gives 2, 0, 1, 2, 3;
        // with no rulers the first id is -1 and finds nothing.
        const int id = n == 0 ? channelRuler - 1 : n - 1;
        const PushGraphLine* line = id >= 0 ? FindLine(id) : nullptr;
        // Hidden, flat and reversed lines are passed over, so DrawValueAxis can count on a
        // positive step.
        if (line != nullptr && line->visible && line->viewMax > line->viewMin) {
            return id;
        }
    }
    return -1;
}

void PushGraph::DrawValueAxis(QPainter& p) {
    if (!lineLabel || yDivisions <= 0) {
        return;
    }
    // The channel whose rulers are shown is the one being measured; else the
    // first visible one.
    const int id = ValueAxisLineId();
    const PushGraphLine* line = id >= 0 ? FindLine(id) : nullptr;
    const auto label = line != nullptr ? lineLabel(id) : std::nullopt;
    if (!label) {
        return;
    }
    p.save();
    p.setFont(GraphFont(kNinePointPixels));
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(ToQColor(line->color));
    const double step = (line->viewMax - line->viewMin) / yDivisions;
    // Labels go on every second grid line when a row is less than two text heights. 43 pixel rows
    // with 24 pixel text give every = 2.
    const int every = (plot.bottom - plot.top) / yDivisions >= 2 * fm.height() ? 1 : 2;
    for (int b = 0; b <= yDivisions; b += every) {
        // Counts down from the top: a range of -10..10 in 10 parts has step 2, so b = 3 reads 4,
        // before scaling.
        const double value = (line->viewMax - b * step) * label->scale;
        const int y = RoundHalfToZero(plot.top + b * double(plot.bottom - plot.top) / yDivisions);
        const QString text = AxisNumberText(value, std::abs(step * label->scale));
        const int top = std::clamp(y - fm.height() / 2, plot.top, plot.bottom - fm.height());
        DrawTextTopLeft(p, plot.left + 3, top, text);
    }
    // The channel's name and unit above the plot's top left corner.
    const QString title = label->unit.isEmpty()
                              ? label->name
                              : label->name + QStringLiteral(" [") + label->unit + QLatin1Char(']');
    DrawTextTopLeft(p, plot.left, std::max(0, plot.top - fm.height() - 1), title);
    p.restore();
}

void PushGraph::DrawLines(QPainter& p) {
    for (const auto& owned : lines) {
        const PushGraphLine& line = *owned;
        if (!line.visible || line.points.empty()) {
            continue;
        }
        p.setPen(SolidPen(ToQColor(line.color)));
        if (literalDrawing_) {
            BuildLiteralSegments(*this, line, segments_);
            for (const Segment& s : segments_) {
                p.drawLine(s.x0, s.y0, s.x1, s.y1);
            }
            continue;
        }
        BuildLineSegments(*this, line, segments_);
        // The segments go to the painter in one call, and qlines_ keeps its memory between frames,
        // since clear() does not release it.
        qlines_.clear();
        qlines_.reserve(segments_.size());
        for (const Segment& s : segments_) {
            qlines_.emplace_back(s.x0, s.y0, s.x1, s.y1);
        }
        p.drawLines(qlines_.data(), static_cast<int>(qlines_.size()));
    }
}

void PushGraph::DrawAxisLabels(QPainter& p) {
    p.setFont(GraphFont(kAxisFontPixels, true));
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    markerRects_.clear();
    if (DrawsChannelMarkers()) {
        // Lines at the same level would print their markers one over another:
        // each keeps its height unless one before it is there, then moves
        // the least it must.
        std::vector<LabelBox> wanted;
        std::vector<std::size_t> marked;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const PushGraphLine& line = *lines[i];
            const double span = line.viewMax - line.homeMin;
            if (span == 0.0 || !std::isfinite(span)) {
                continue;
            }
            const QString text = QStringLiteral("L%1->").arg(i + 1);
            const int w = fm.horizontalAdvance(text);
            // Height of the value 0 on a scale with viewMax at the top and homeMin at the bottom:
            // 30 and -10 put it 30 / 40, three quarters, down the plot.
            const int y0 =
                RoundHalfToZero(plot.top + (plot.bottom - plot.top) * line.viewMax / span);
            // Never cut off at the widget's left edge, where the margin is narrow.
            wanted.push_back({std::max(0, plot.left - w - 5), y0 - h / 2, w, h});
            // Skipped lines make the positions in wanted and lines differ; marked leads back from
            // one to the other.
            marked.push_back(i);
        }
        const std::vector<LabelBox> placed = PlaceLabels(wanted, 0, ClientRect().height());
        for (std::size_t m = 0; m < placed.size(); ++m) {
            p.setPen(ToQColor(lines[marked[m]]->color));
            DrawTextTopLeft(p, placed[m].x, placed[m].y,
                            QStringLiteral("L%1->").arg(marked[m] + 1));
            markerRects_.emplace_back(placed[m].x, placed[m].y, placed[m].width, placed[m].height);
        }
    }
    p.setPen(Qt::black);
    // A long time axis reads in seconds.
    QString unit = UnitText();
    double xScale = 1.0;
    // Only milliseconds are converted; another unit from a derived class stays. A view 20000 wide
    // is labelled in s, with the values divided by 1000.
    if (unit == QStringLiteral("ms") && std::abs(viewXMax - viewXMin) >= 10000.0) {
        unit = QStringLiteral("s");
        xScale = 1000.0;
    }
    timeLabelRects_.clear();
    if (xDivisions > 0) {
        // The step passed on is the distance between printed labels, so skipping grid lines can
        // also shorten the numbers.
        const auto textAt = [&](int g, int step) {
            const double value = viewXMin + g * (viewXMax - viewXMin) / xDivisions;
            return AxisNumberText(value / xScale,
                                  step * (viewXMax - viewXMin) / xDivisions / xScale);
        };
        const double dx = double(plot.right - plot.left) / xDivisions;
        // Every label where they all fit side by side; where long times on a
        // narrow graph would run into each other, every second (or fifth...)
        // grid line, still one that divides the axis evenly.
        int step = xDivisions > 10 ? 2 : 1;
        // With 10 divisions the tries are 1, 2 and 5; with a dx of 30 and texts of 40, 46 fails
        // against 30 and fits in 60. If none fits, step ends at xDivisions and only the two end
        // labels are left.
        for (; step < xDivisions; ++step) {
            if (xDivisions % step != 0) {
                continue;
            }
            int widest = 0;
            for (int g = 0; g <= xDivisions; g += step) {
                widest = std::max(widest, fm.horizontalAdvance(textAt(g, step)));
            }
            if (widest + 6 <= step * dx) {
                break;
            }
        }
        for (int g = 0; g <= xDivisions; g += step) {
            const QString text = textAt(g, step);
            const int x = RoundHalfToZero(plot.left + g * dx);
            const int w = fm.horizontalAdvance(text);
            DrawTextTopLeft(p, x - w / 2, plot.bottom + 5, text);
            timeLabelRects_.emplace_back(x - w / 2, plot.bottom + 5, w, h);
        }
    }
    const TextPlace at = XUnitPlace(plot, fm.horizontalAdvance(unit), h, width(), height());
    DrawTextTopLeft(p, at.x, at.y, unit);
}

void PushGraph::DrawRulers(QPainter& p) {
    p.setFont(GraphFont(kTenPointPixels));
    if (xRulersShown) {
        DrawXRulers(p);
    }
    if (channelRuler >= 1 && channelRuler <= 4) {
        DrawChannelRulers(p);
    }
}

void PushGraph::DrawXRulers(QPainter& p) {
    // Written back to the field, so that mousePressEvent tests the place where the ruler is drawn,
    // also after a drag beyond the plot or a resize that shrank it.
    xRuler1 = plot.ClampX(xRuler1);
    xRuler2 = plot.ClampX(xRuler2);
    const QColor red(255, 0, 0);
    p.setPen(SolidPen(red, 2));
    p.drawLine(xRuler1, plot.top, xRuler1, plot.bottom);
    p.drawLine(xRuler2, plot.top, xRuler2, plot.bottom);
    // PixelToX divides by the plot width.
    if (plot.right == plot.left) {
        return;
    }
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    const double t1 = PixelToX(xRuler1);
    const double t2 = PixelToX(xRuler2);
    // Ignores which ruler is on the left, while the difference t2 - t1 below keeps its sign.
    const int n = CountStepsBetween(t1, t2);
    p.setPen(red);
    const QString text1 = QString::asprintf("%.4f", t1);
    // The first ruler's text prefers the left side and the second's the right, each changing sides
    // at the plot edge.
    int x = xRuler1 - fm.horizontalAdvance(text1) - 2;
    if (x < plot.left) {
        x = xRuler1 + 2;
    }
    DrawTextTopLeft(p, x, plot.bottom - h, text1);
    const QString text2 = QString::asprintf("%.4f", t2);
    const QString delta = QStringLiteral("增幅:") + QString::asprintf("%.4f", t2 - t1);
    const QString count = QStringLiteral("点个数") + QString::asprintf("%d", n);
    const int w = std::max(fm.horizontalAdvance(delta), fm.horizontalAdvance(count));
    const int x2 = xRuler2 + w + 2 < plot.right ? xRuler2 + 2 : xRuler2 - w - 2;
    DrawTextTopLeft(p, x2, plot.bottom - h, text2);
    DrawTextTopLeft(p, x2, plot.bottom - 2 * h, delta);
    DrawTextTopLeft(p, x2, plot.bottom - 3 * h, count);
}

void PushGraph::DrawChannelRulers(QPainter& p) {
    // channelRuler counts from 1, line ids from 0.
    const PushGraphLine* line = FindLine(channelRuler - 1);
    if (line == nullptr) {
        return;
    }
    yRuler1 = plot.ClampY(yRuler1);
    yRuler2 = plot.ClampY(yRuler2);
    const QColor color = ToQColor(line->color);
    p.setPen(SolidPen(color, 2));
    p.drawLine(plot.left, yRuler1, plot.right, yRuler1);
    p.drawLine(plot.left, yRuler2, plot.right, yRuler2);
    if (plot.bottom == plot.top) {
        return;
    }
    const int h = p.fontMetrics().height();
    const double ya = PixelToY(*line, yRuler1);
    const double yb = PixelToY(*line, yRuler2);
    p.setPen(color);
    const QString textA = QString::asprintf("%.2f", ya);
    // With viewMax above viewMin this is positive while ruler 1 is the upper one.
    const QString delta = QStringLiteral("增幅:") + QString::asprintf("%.2f", ya - yb);
    // Two rows fit above the ruler or both go below: with h 16 and plot.top 25, a ruler at 50
    // gives 18, so they start at 50 and 66.
    if (yRuler1 - 2 * h < plot.top) {
        DrawTextTopLeft(p, plot.left, yRuler1, textA);
        DrawTextTopLeft(p, plot.left, yRuler1 + h, delta);
    } else {
        DrawTextTopLeft(p, plot.left, yRuler1 - h, textA);
        DrawTextTopLeft(p, plot.left, yRuler1 - 2 * h, delta);
    }
    const int yb0 = yRuler2 + h < plot.bottom ? yRuler2 : yRuler2 - h;
    DrawTextTopLeft(p, plot.left, yb0, QString::asprintf("%.2f", yb));
}
