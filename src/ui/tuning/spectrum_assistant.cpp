/*
 * Turns a measured spectrum into peaks, a notch plan and an estimate of the spectrum under that
 * plan, then shows them as list rows and as drawing on the graph. Measured replaces the whole
 * state and refreshes the list, the button and the graph. Painting only reads that state, through
 * two callbacks that the graph runs around its own drawing. The plan leaves through applyRequested
 * when the button is clicked; nothing is written to the drive here.
 */
#include "ui/tuning/spectrum_assistant.h"

#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "graph/graph_paint_util.h"
#include "graph/spectrum_graph.h"

SpectrumAssistant::SpectrumAssistant(SpectrumGraph* graph, QListWidget* list, QPushButton* apply,
                                     QObject* parent)
    : QObject(parent), graph_(graph), list_(list), apply_(apply) {
    apply_->setEnabled(false);
    graph_->underlay = [this](QPainter& p) { Paint(p, false); };
    graph_->overlay = [this](QPainter& p) { Paint(p, true); };
    connect(apply_, &QPushButton::clicked, this, [this] {
        if (!plan_.Empty()) {
            emit applyRequested(plan_);
        }
    });
}

void SpectrumAssistant::Measured(const std::optional<std::vector<double>>& values,
                                 const std::optional<std::array<std::uint16_t, 6>>& notchWords,
                                 const std::array<NotchLimits, 2>& limits) {
    // Only a measurement that gave values becomes the previous one. After run A, a failed run and
    // run B, the failure moves A to previous_ and leaves current_ empty, so B is still compared
    // with A. The peaks move along with their spectrum to stay matched to it.
    if (!current_.empty()) {
        previous_ = std::move(current_);
        previousPeaks_ = std::move(peaks_);
    }
    current_.clear();
    peaks_.clear();
    plan_ = {};
    estimate_.clear();
    notchesKnown_ = notchWords.has_value();
    if (values) {
        current_ = *values;
        peaks_ = FindSpectrumPeaks(current_, kDriveSpectrumAxis);
        // Without the notches in place nothing can be proposed safely: a
        // proposal from a blind start could undo them.
        if (notchWords) {
            // The plan and its estimate both start from current_, the spectrum measured with these
            // notch words in place.
            plan_ = PlanNotches(current_, *notchWords, limits);
            estimate_ = SpectrumAfterPlan(current_, plan_);
        }
    }
    apply_->setEnabled(!plan_.Empty());
    Refill();
    graph_->update();
}

// Rebuilds every row from the stored results. After a failed measurement the list ends up empty,
// since each kind of row needs a current spectrum.
void SpectrumAssistant::Refill() {
    list_->clear();
    for (const SpectrumPeak& p : peaks_) {
        list_->addItem(QStringLiteral("%1 Hz  %2").arg(p.hz, 0, 'f', 1).arg(p.height, 0, 'g', 4));
    }
    for (std::size_t r = 0; r < plan_.resonances.size(); ++r) {
        // A notch number, where 0 means that none covers this resonance. With 2 here and no
        // proposal for notch 2, the row says notch 2 already covers it; if the plan changes notch
        // 2, that row is left out and the proposal row below speaks for it.
        const int by = plan_.coveredBy[r];
        const bool changed = std::any_of(plan_.proposals.begin(), plan_.proposals.end(),
                                         [&](const NotchProposal& n) { return n.notch == by; });
        if (by != 0 && !changed) {
            list_->addItem(QStringLiteral("%1 Hz: 已由陷波%2覆盖")
                               .arg(plan_.resonances[r].hz, 0, 'f', 1)
                               .arg(by));
        } else if (plan_.proposedFor[r] == 0) {
            list_->addItem(
                QStringLiteral("%1 Hz: 无空闲陷波").arg(plan_.resonances[r].hz, 0, 'f', 1));
        }
    }
    for (const NotchProposal& n : plan_.proposals) {
        list_->addItem(QStringLiteral("陷波%1: %2 Hz, 深度 %3%")
                           .arg(n.notch)
                           .arg(n.frequencyHz)
                           .arg(n.depthPercent));
    }
    // An empty plan has two meanings: the notch words could not be read, or they were read and
    // nothing needs changing. notchesKnown_ tells them apart.
    if (!current_.empty() && !notchesKnown_) {
        list_->addItem(QStringLiteral("陷波设置读取失败，无法建议"));
    } else if (!current_.empty() && plan_.Empty()) {
        list_->addItem(plan_.resonances.empty() ? QStringLiteral("未发现共振，无需陷波")
                                                : QStringLiteral("现有陷波已足够，无需更改"));
    }
    if (!previous_.empty() && !current_.empty()) {
        for (const SpectrumPeak& p : previousPeaks_) {
            // The comparison is made at the bins of the old peaks, so a peak that has vanished
            // still gets a row. The sign is flipped to show a change in level: an attenuation of 6
            // reads as -6.0 dB.
            list_->addItem(QStringLiteral("%1 Hz: %2 dB")
                               .arg(p.hz, 0, 'f', 1)
                               .arg(-AttenuationDb(previous_, current_, p.bin), 0, 'f', 1));
        }
    }
}

QStringList SpectrumAssistant::Rows() const {
    QStringList rows;
    for (int i = 0; i < list_->count(); ++i) {
        rows << list_->item(i)->text();
    }
    return rows;
}

void SpectrumAssistant::DrawTrace(QPainter& p, const std::vector<double>& values) const {
    const PushGraphLine* line = graph_->FindLine(0);
    // An empty or reversed view range gives no scale to map values with.
    if (line == nullptr || values.empty() || line->viewMax <= line->viewMin ||
        graph_->viewXMax <= graph_->viewXMin) {
        return;
    }
    QPainterPath path;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The index is the bin number, converted with the same axis the peaks were searched on, so
        // curves and marks line up.
        const QPointF at(graph_->XToPixelF(kDriveSpectrumAxis.Hz(static_cast<double>(k))),
                         graph_->YToPixelF(*line, values[k]));
        if (k == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    p.drawPath(path);
}

void SpectrumAssistant::Paint(QPainter& p, bool over) {
    const PlotRect& r = graph_->plot;
    p.save();
    // The plot's right and bottom edges are inclusive, hence the + 1: left 10 and right 109 give a
    // width of 100.
    p.setClipRect(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1));
    p.setRenderHint(QPainter::Antialiasing, true);
    if (!over) {
        // Before: the previous measurement, faded behind the live line.
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        DrawTrace(p, previous_);
        p.restore();
        return;
    }
    // After: what the proposed notches should leave, then the peak marks.
    p.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
    DrawTrace(p, estimate_);
    const PushGraphLine* line = graph_->FindLine(0);
    if (line != nullptr && line->viewMax > line->viewMin) {
        p.setFont(GraphFont(kTenPointPixels));
        for (const SpectrumPeak& peak : peaks_) {
            const QPointF at(graph_->XToPixelF(peak.hz), graph_->YToPixelF(*line, peak.height));
            p.setPen(QPen(Qt::yellow, 1));
            p.drawLine(at + QPointF(-4, -4), at + QPointF(4, 4));
            p.drawLine(at + QPointF(-4, 4), at + QPointF(4, -4));
            p.setPen(Qt::white);
            p.drawText(
                at + QPointF(6, -4),
                QStringLiteral("%1 Hz  %2").arg(peak.hz, 0, 'f', 0).arg(peak.height, 0, 'g', 4));
        }
    }
    p.restore();
}
