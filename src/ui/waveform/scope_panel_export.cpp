// The scope panel's legend and its exports: the values as CSV and the
// graph as a picture with its legend and the recording's time and period.
#include <QBuffer>
#include <QCheckBox>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file.h"
#include "graph/graph_paint_util.h"
#include "graph/push_graph.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

// Name and unit come from Describe(k), so they follow the channel's current description. The scale
// per division is added only when page_ really is a WaveformPage; otherwise the text ends after
// the unit. The page's figure is in raw units, so it is multiplied by the channel's scale: 100 raw
// units at a scale of 0.1 are shown as 10 per division.
QString ScopePanel::LegendText(int k) const {
    const ScopeChannel ch = Describe(k);
    const QString unit = QString::fromStdString(ch.unit);
    QString text = QString::fromStdString(ch.name);
    if (!unit.isEmpty()) {
        text += QStringLiteral(" [%1]").arg(unit);
    }
    if (const auto* page = qobject_cast<const WaveformPage*>(page_)) {
        text += QStringLiteral("  %1%2/格")
                    .arg(AxisNumberText(page->UnitsPerDivision(k) * ch.scale, 1e-6),
                         unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    }
    return text;
}

// Brings the four boxes in line with the graph: text, colour and check mark are all read from the
// graph line and never the other way round. A channel without a box or a line is skipped.
void ScopePanel::FillLegend() {
    for (int k = 0; k < 4; ++k) {
        QCheckBox* box = legend_[static_cast<std::size_t>(k)];
        const PushGraphLine* line = graph_->FindLine(k);
        if (box == nullptr || line == nullptr) {
            continue;
        }
        const QColor color = ToQColor(line->color);
        box->setText(LegendText(k));
        box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: bold; }")
                               .arg(color.darker(130).name()));
        // setChecked would emit toggled when the state changes, and slots would take that for a
        // click by the user. The blocker lasts until the end of this pass of the loop.
        const QSignalBlocker quiet(box);
        box->setChecked(line->visible);
    }
}

// Infinite bounds let every x value through, so one call to ScopeCsv serves both the whole
// recording and the visible window. On failure the user has already seen the message when false is
// returned.
bool ScopePanel::ExportCsv(const QString& path, bool visibleOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double from = visibleOnly ? graph_->viewXMin : -inf;
    const double to = visibleOnly ? graph_->viewXMax : inf;
    std::string error;
    if (!WriteFileAtomically(ToFsPath(path), ScopeCsv(CurrentRecording(), from, to), &error)) {
        ThePrompter().Message(QString::fromStdString(error), QStringLiteral("导出 CSV"),
                              PromptIcon::Error);
        return false;
    }
    return true;
}

// Returns a list of its own: the painter's label rectangles first, then the graph's marker labels
// if there is a graph.
std::vector<QRect> ScopePanel::LabelRects() const {
    std::vector<QRect> rects = painter_.LabelRects();
    if (graph_ != nullptr) {
        const auto& markers = graph_->MarkerLabelRects();
        rects.insert(rects.end(), markers.begin(), markers.end());
    }
    return rects;
}

// Works in a fixed order: render the plot, measure the axis labels, place the legend entries, and
// only then create the image, because its size depends on all of these. exportAxis_ and
// exportTitle_ keep their contents after the call.
QImage ScopePanel::ExportImage() {
    // The mouse's readout belongs to the screen, not to the picture; the
    // value axis goes beside the plot, black on white, not over the data.
    const bool locked = graph_->interactionLocked;
    graph_->interactionLocked = true;
    // Taken out for the render only and moved back right after it, so the screen keeps its
    // readout.
    auto lineLabel = std::exchange(graph_->lineLabel, nullptr);
    // copy() gives the picture pixels of its own, independent of what RenderToImage returned.
    const QImage plot = graph_->RenderToImage().copy();
    graph_->lineLabel = std::move(lineLabel);
    graph_->interactionLocked = locked;

    const QFont font = GraphFont(kTenPointPixels);
    const QFontMetrics fm(font);
    const int line = fm.height() + 4;

    // The value axis of the active channel, in its unit.
    exportAxis_.clear();
    exportTitle_.clear();
    QColor titleColor = Qt::black;
    const PlotRect& area = graph_->plot;
    const int axisId = graph_->ValueAxisLineId();
    const int divisions = graph_->yDivisions;
    // A negative id means there is no value axis to draw. The test on divisions also protects the
    // two divisions below from a zero.
    if (const PushGraphLine* l = axisId >= 0 ? graph_->FindLine(axisId) : nullptr;
        l != nullptr && divisions > 0) {
        const ScopeChannel ch = Describe(axisId);
        const QString unit = QString::fromStdString(ch.unit);
        exportTitle_ = QString::fromStdString(ch.name) +
                       (unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(unit));
        titleColor = ToQColor(l->color).darker(130);
        // step is in raw values and pitch in pixels. A view from -500 to 500 over 10 divisions
        // gives a step of 100; a plot 200 pixels high gives a pitch of 20.
        const double step = (l->viewMax - l->viewMin) / divisions;
        const double pitch = double(area.bottom - area.top) / divisions;
        // Labels are thinned out until they fit. With a font 16 pixels high, 18 are needed: a
        // pitch of 20 labels every line, a pitch of 10 every second, and a pitch of 5 every fifth.
        const int every = pitch >= fm.height() + 2 ? 1 : pitch * 2 >= fm.height() + 2 ? 2 : 5;
        for (int b = 0; b <= divisions; b += every) {
            const QString text =
                AxisNumberText((l->viewMax - b * step) * ch.scale, std::abs(step * ch.scale));
            const int y = static_cast<int>(std::lround(area.top + b * pitch));
            // Only the height is final here; x stays 0 until the widest label has fixed the left
            // margin.
            exportAxis_.push_back(
                {QRect(0, y - fm.height() / 2, fm.horizontalAdvance(text), fm.height()), text});
        }
    }
    // The title is centred on the plot area's left edge, so part of it may lie over the plot
    // image. With a title 80 wide and area.left 10 this gives 70, a margin of 80, and a title
    // starting at 80 + 10 - 40 = 50.
    int labelsWidth = fm.horizontalAdvance(exportTitle_) - area.left;
    for (const AxisLabel& a : exportAxis_) {
        labelsWidth = std::max(labelsWidth, a.rect.width());
    }
    const int left = exportAxis_.empty() ? 0 : labelsWidth + 10;
    const int top = exportTitle_.isEmpty() ? 0 : line;
    for (AxisLabel& a : exportAxis_) {
        // Right-aligns the labels 6 pixels before the plot image, which leaves room for the tick
        // marks, and moves them down by the title row.
        a.rect.moveTo(left - 6 - a.rect.width(), top + a.rect.top());
    }

    struct Entry {
        QString text;
        QColor color;
    };
    std::vector<Entry> entries;
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* l = graph_->FindLine(k);
        if (l != nullptr && l->visible) {
            entries.push_back({LegendText(k), ToQColor(l->color)});
        }
    }
    // Entries flow left to right and wrap, so none overlaps another.
    const int width = left + plot.width();
    const int swatch = fm.height() - 4;
    std::vector<QPoint> at;
    int x = 6;
    int y = top + plot.height() + 4;
    for (const Entry& e : entries) {
        const int w = swatch + 6 + fm.horizontalAdvance(e.text) + 16;
        // The test x > 6 keeps an entry wider than the picture on its own row instead of leaving
        // an empty row before it.
        if (x > 6 && x + w > width) {
            x = 6;
            y += line;
        }
        at.emplace_back(x, y);
        x += w;
    }
    const int infoY = (entries.empty() ? top + plot.height() + 4 : y + line);
    QImage image(width, infoY + line, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so the margins must be filled before anything is drawn.
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(left, top, plot);
    p.setFont(font);
    if (!exportTitle_.isEmpty()) {
        p.setPen(titleColor);
        DrawTextTopLeft(p, std::max(2, left + area.left - fm.horizontalAdvance(exportTitle_) / 2),
                        2, exportTitle_);
    }
    p.setPen(Qt::black);
    for (const AxisLabel& a : exportAxis_) {
        DrawTextTopLeft(p, a.rect.left(), a.rect.top(), a.text);
        // For an even height this returns to the grid line: at y 100 and height 16 the rectangle
        // covers 92 to 107, its centre rounds down to 99, and adding 1 gives 100.
        const int tick = a.rect.center().y() + 1;
        p.drawLine(left - 4, tick, left - 1, tick);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        p.fillRect(QRect(at[i].x(), at[i].y() + 2, swatch, swatch), entries[i].color);
        p.setPen(Qt::black);
        DrawTextTopLeft(p, at[i].x() + swatch + 6, at[i].y(), entries[i].text);
    }
    const QString when = recordedAt_.isValid()
                             ? recordedAt_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QStringLiteral("-");
    DrawTextTopLeft(p, 6, infoY,
                    QStringLiteral("录制时间 %1    采样周期 %2 ms")
                        .arg(when, AxisNumberText(graph_->xStep, 0.001)));
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

// The picture is encoded in memory first, so a failed encoding never touches the file at path.
// Both kinds of failure end in the same message.
bool ScopePanel::ExportPng(const QString& path) {
    const QImage image = ExportImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!image.save(&buffer, "PNG")) {
        error = "图片无法编码";
    } else if (WriteFileAtomically(
                   ToFsPath(path),
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   &error)) {
        return true;
    }
    ThePrompter().Message(QString::fromStdString(error), QStringLiteral("导出 PNG"),
                          PromptIcon::Error);
    return false;
}
