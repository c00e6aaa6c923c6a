/*
 * A one-second timer feeds the line counters to the watch, whose quality sets the mark's colour
 * and tooltip and whose occasional warning goes out as a signal. The same pass rewrites the
 * figures window while it is visible. StartOver and ResetCounters both drop the watch's past and
 * move the traffic row after which the turnaround is measured, then refresh at once.
 */
#include "ui/app/line_health_mark.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "link/modbus_link.h"
#include "link/traffic_log.h"
#include "link/turnaround.h"

namespace {

constexpr int kRefreshMs = 1000;
// The turnaround is judged on the newest exchanges: enough for a median, few
// enough to copy every second.
constexpr std::size_t kTurnaroundRows = 400;

QString MarkColour(LineQuality quality) {
    switch (quality) {
        case LineQuality::Good:
            return QStringLiteral("#2e9d32");
        case LineQuality::Fair:
            return QStringLiteral("#e0a000");
        case LineQuality::Poor:
            return QStringLiteral("#d32f2f");
        case LineQuality::Idle:
            break;
    }
    // Idle leaves the switch by its break and gets this grey, as would a value outside the enum.
    return QStringLiteral("#9e9e9e");
}

}  // namespace

LineHealthMark::LineHealthMark(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("lineHealthMark"));
    setAutoRaise(true);
    setText(QStringLiteral("●"));
    setFixedWidth(22);
    connect(this, &QToolButton::clicked, this, &LineHealthMark::ShowFigures);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { Refresh(std::chrono::steady_clock::now()); });
    timer->start(kRefreshMs);
    Refresh(std::chrono::steady_clock::now());
}

void LineHealthMark::Refresh(std::chrono::steady_clock::time_point now) {
    const auto warning = watch_.Update(now, CurrentLineStats());
    const LineQuality quality = watch_.Quality();
    // A style sheet costs a re-polish: set it only when the colour changes.
    if (styleSheet().isEmpty() || property("quality").toInt() != static_cast<int>(quality)) {
        // An unset property reads as 0, so the test for an empty style sheet makes the
        // constructor's first Refresh colour the mark even for a quality whose value is 0.
        setStyleSheet(
            QStringLiteral("QToolButton { color: %1; border: none; }").arg(MarkColour(quality)));
        setProperty("quality", static_cast<int>(quality));
        setToolTip(QString::fromStdU16String(LineMarkToolTip(quality)));
    }
    UpdateFigures();
    if (warning) {
        emit Warning(QString::fromStdU16String(*warning));
    }
}

void LineHealthMark::ShowFigures() {
    if (dialog_ == nullptr) {
        dialog_ = new QDialog(this);
        dialog_->setObjectName(QStringLiteral("lineHealthDialog"));
        dialog_->setWindowTitle(QStringLiteral("通讯统计"));
        figures_ = new QLabel(dialog_);
        figures_->setObjectName(QStringLiteral("lineFigures"));
        figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* reset = new QPushButton(QStringLiteral("重置"), dialog_);
        reset->setObjectName(QStringLiteral("lineReset"));
        auto* close = new QPushButton(QStringLiteral("关闭"), dialog_);
        connect(reset, &QPushButton::clicked, this, &LineHealthMark::ResetCounters);
        // Closing only hides the window, so the next click shows the same one again.
        connect(close, &QPushButton::clicked, dialog_, &QDialog::hide);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(reset);
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(dialog_);
        layout->addWidget(figures_);
        layout->addLayout(buttons);
    }
    dialog_->show();
    // Must follow show(), because UpdateFigures returns early while the dialog is hidden.
    UpdateFigures();
    dialog_->raise();
}

void LineHealthMark::StartOver() {
    watch_.Forget();
    turnaroundAfter_ = traffic::LastSeq();
    Refresh(std::chrono::steady_clock::now());
}

void LineHealthMark::ResetCounters() {
    // Unlike StartOver, this resets the counters too, and does so before Refresh reads them again.
    ResetLineStats();
    watch_.Forget();
    turnaroundAfter_ = traffic::LastSeq();
    Refresh(std::chrono::steady_clock::now());
}

void LineHealthMark::UpdateFigures() {
    // Both pointers are set together in ShowFigures, so testing figures_ also covers dialog_; a
    // hidden window costs no copying of traffic rows.
    if (figures_ == nullptr || !dialog_->isVisible()) {
        return;
    }
    // The turnaround and the adapter's advice as kelvaractl --stats gives them.
    const std::string turnaround = TurnaroundText(
        MeasureRecentTurnaround(turnaroundAfter_, kTurnaroundRows, lastBaudRate.load()));
    QString text = QString::fromStdU16String(LineFiguresText(CurrentLineStats()));
    if (!turnaround.empty()) {
        // Trimming keeps line breaks at either end of the turnaround text from showing as blank
        // lines in the label.
        text += QLatin1Char('\n') +
                QString::fromUtf8(turnaround.data(), static_cast<qsizetype>(turnaround.size()))
                    .trimmed();
    }
    figures_->setText(text);
}
