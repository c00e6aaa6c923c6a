#include "ui/tuning/spectrum_assistant.h"

#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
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
        if (!proposals_.empty()) {
            emit applyRequested(proposals_);
        }
    });
}

void SpectrumAssistant::Measured(const std::optional<std::vector<double>>& values,
                                 const std::array<NotchLimits, 2>& limits) {
    if (!current_.empty()) {
        previous_ = std::move(current_);
        previousPeaks_ = std::move(peaks_);
    }
    current_.clear();
    peaks_.clear();
    proposals_.clear();
    estimate_.clear();
    if (values) {
        current_ = *values;
        peaks_ = FindSpectrumPeaks(current_, kDriveSpectrumAxis);
        proposals_ = ProposeNotches(current_, limits);
        estimate_ = SpectrumAfterNotches(current_, proposals_);
    }
    apply_->setEnabled(!proposals_.empty());
    Refill();
    graph_->update();
}

void SpectrumAssistant::Refill() {
    list_->clear();
    for (const SpectrumPeak& p : peaks_) {
        list_->addItem(QStringLiteral("%1 Hz  %2").arg(p.hz, 0, 'f', 1).arg(p.height, 0, 'g', 4));
    }
    for (const NotchProposal& n : proposals_) {
        list_->addItem(QStringLiteral("陷波%1: %2 Hz, 深度 %3%")
                           .arg(n.notch)
                           .arg(n.frequencyHz)
                           .arg(n.depthPercent));
    }
    if (!previous_.empty() && !current_.empty()) {
        for (const SpectrumPeak& p : previousPeaks_) {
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
    if (line == nullptr || values.empty() || line->viewMax <= line->viewMin ||
        graph_->viewXMax <= graph_->viewXMin) {
        return;
    }
    QPainterPath path;
    for (std::size_t k = 0; k < values.size(); ++k) {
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
