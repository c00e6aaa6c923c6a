#pragma once
// LineHealthMark: the status bar's small mark for the line's health. It looks
// at the counters every second, colours itself by the last minute's failures,
// says once when they pass the threshold (Warning), and a click opens the
// figures with a reset button.

#include <QToolButton>
#include <chrono>
#include <cstdint>

#include "drive/app/line_health.h"

class QDialog;
class QLabel;

class LineHealthMark : public QToolButton {
    Q_OBJECT
public:
    explicit LineHealthMark(QWidget* parent = nullptr);

    // Takes the counters now (the timer calls it; tests call it with their own clock).
    void Refresh(std::chrono::steady_clock::time_point now);
    LineQuality Quality() const { return watch_.Quality(); }
    // The figures window ("lineHealthDialog"), created on the first click.
    QDialog* FiguresDialog() const { return dialog_; }
    void ShowFigures();
    // A link opened or closed: the mark judges only what follows (grey until
    // requests are counted).
    void StartOver();

signals:
    // The failures just passed the threshold: the text names the likely cause.
    void Warning(const QString& text);

private:
    void ResetCounters();
    void UpdateFigures();

    LineHealthWatch watch_;
    QDialog* dialog_ = nullptr;
    QLabel* figures_ = nullptr;
    std::uint64_t turnaroundAfter_ = 0;  // the traffic row of the last start over
};
