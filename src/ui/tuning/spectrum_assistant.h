#pragma once
// The spectrum page's tuning assistant: after each measurement it marks the
// resonance peaks on the graph and lists them, proposes notch settings, starting
// from the notches the drive held while it measured, with the spectrum they
// should leave drawn as a dashed trace, keeps the previous measurement as a
// faded trace, and tells how far each of its peaks came down. "应用建议" hands
// the plan to the page, which asks, writes the registers that change and
// measures again.

#include <QObject>
#include <optional>
#include <vector>

#include "drive/tuning/notch_suggest.h"

class SpectrumGraph;
class QListWidget;
class QPainter;
class QPushButton;

class SpectrumAssistant : public QObject {
    Q_OBJECT
public:
    SpectrumAssistant(SpectrumGraph* graph, QListWidget* list, QPushButton* apply,
                      QObject* parent = nullptr);

    // A measurement has been shown (nothing: it failed), with registers
    // 155..160 as read with it (nothing: they could not be read) and the notch
    // limits the configuration gives.
    void Measured(const std::optional<std::vector<double>>& values,
                  const std::optional<std::array<std::uint16_t, 6>>& notchWords,
                  const std::array<NotchLimits, 2>& limits);

    const std::vector<SpectrumPeak>& Peaks() const { return peaks_; }
    const std::vector<NotchProposal>& Proposals() const { return plan_.proposals; }
    const NotchPlan& Plan() const { return plan_; }
    const std::vector<double>& Previous() const { return previous_; }
    // The list's rows as shown.
    QStringList Rows() const;

signals:
    void applyRequested(const NotchPlan& plan);

private:
    void Paint(QPainter& p, bool over);
    void DrawTrace(QPainter& p, const std::vector<double>& values) const;
    void Refill();

    SpectrumGraph* graph_;
    QListWidget* list_;
    QPushButton* apply_;
    std::vector<double> current_;
    std::vector<double> previous_;
    std::vector<SpectrumPeak> peaks_;
    std::vector<SpectrumPeak> previousPeaks_;
    NotchPlan plan_;
    bool notchesKnown_ = false;
    std::vector<double> estimate_;
};
