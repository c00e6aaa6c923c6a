#include "graph/spectrum_graph.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/graph_paint_util.h"
#include "graph/spectrum_scale.h"

SpectrumGraph::SpectrumGraph(QWidget* parent) : PushGraph(parent, false) {
    windowPoints = kSpectrumWindowPoints;
}

void SpectrumGraph::AutoScale() {
    AutoScaleLines(*this);
}

void SpectrumGraph::DrawReadout(QPainter& p) {
    // Spectrum bins lie several pixels apart, so a bin within one column counts.
    const std::vector<ReadoutHit> hits = DrawReadoutDots(p, 1);
    // Also keeps hits.back() below valid, since it needs at least one hit.
    if (hits.empty()) {
        return;
    }
    p.setFont(GraphFont(kTenPointPixels));
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    const QString frequency =
        QStringLiteral("Frequency:   ") + QString::asprintf("%3.f", hits.back().x);
    QString value;
    const PushGraphLine* line0 = FindLine(0);
    const bool valueRow = line0 != nullptr && line0->visible;
    if (valueRow) {
        value = QStringLiteral("Y1       :   ");
        for (const ReadoutHit& hit : hits) {
            if (hit.line == line0) {
                value += QString::asprintf("%.3f", hit.value);
            }
        }
    }
    const int w =
        std::max(fm.horizontalAdvance(frequency), valueRow ? fm.horizontalAdvance(value) : 0);
    const int blockHeight = (valueRow ? 2 : 1) * h;
    const QPoint c = CursorPos();
    // The box sits 10 pixels right of the cursor unless it would reach the plot's right edge; with
    // plot.right 500, w 120 and the cursor at 400, 530 is too far, so x0 becomes 380.
    const int x0 = c.x() + 10 + w < plot.right ? c.x() + 10 : plot.right - w;
    const int y0 = c.y() + blockHeight < plot.bottom ? c.y() : plot.bottom - blockHeight;
    p.setPen(Qt::white);
    DrawTextTopLeft(p, x0 + 5, y0, frequency);
    if (valueRow) {
        p.setPen(ToQColor(line0->color));
        DrawTextTopLeft(p, x0 + 5, y0 + h, value);
    }
    p.fillRect(QRect(x0, y0, w, blockHeight), QColor(255, 255, 255, 64));
}

void SpectrumGraph::DrawValueAxis(QPainter& p) {
    const PushGraphLine* line = FindLine(0);
    // Written as a negated comparison so that a NaN limit is refused too; yDivisions is a divisor
    // below.
    if (line == nullptr || !(line->viewMax > line->viewMin) || yDivisions <= 0) {
        return;
    }
    p.save();
    p.setFont(GraphFont(kNinePointPixels));
    const QFontMetrics fm = p.fontMetrics();
    p.setPen(Qt::white);
    for (int b = 0; b <= yDivisions; b += 2) {
        // Row 0 is the top and carries viewMax: for a range of 0 to 10 in 10 divisions, b = 2
        // gives 8.
        const double value = line->viewMax - b * (line->viewMax - line->viewMin) / yDivisions;
        const int y = plot.top + b * (plot.bottom - plot.top) / yDivisions;
        const QString text =
            AxisNumberText(value, std::abs(line->viewMax - line->viewMin) / yDivisions / 100.0);
        // Centred on its grid line, but the first and last labels are pushed inside the plot.
        const int top = std::clamp(y - fm.height() / 2, plot.top, plot.bottom - fm.height());
        DrawTextTopLeft(p, plot.left + 3, top, text);
    }
    // Upwards along the left margin, centred on the plot.
    p.setPen(Qt::black);
    const QString title = ValueAxisTitle();
    // The origin moves before the turn; after it, text x runs up the screen, so starting at minus
    // half the width centres the title.
    p.translate(std::max(0, plot.left - 3), (plot.top + plot.bottom) / 2);
    p.rotate(-90);
    p.drawText(-fm.horizontalAdvance(title) / 2, 0, title);
    p.restore();
}
