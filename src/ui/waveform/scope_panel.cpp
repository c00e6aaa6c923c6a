/*
 * Keeps the scope tools in step with one PushGraph: overlay_ holds cursors, step marks and
 * reference, and the paint hooks draw them, while tables and status texts are refilled from the
 * graph's lines. Lines hold raw samples; Describe gives the scale that turns them into the
 * channel's unit. Samples reach trigger_ through OnSamplesPushed, and a resulting frame becomes
 * the visible time window in ShowFrame. Sample numbers count everything pushed, so subtracting the
 * dropped count gives an index into the points still held. NewRecording has to follow a change of
 * data, or cursors and frames would refer to old samples.
 */
#include "ui/waveform/scope_panel.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "base/atomic_file.h"
#include "drive/app/kelvara_app.h"
#include "graph/graph_paint_util.h"
#include "graph/push_graph.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

QString FigureText(double v) {
    return QString::fromStdString(FormatPlain(v));
}

// Also serves as a state: OnSamplesPushed compares the status label with this very text to see
// whether the notice has to be replaced.
const QString kNotSamplingText = QStringLiteral("未在采样：请先点击“开始”采样，触发才会判断");

// Leaving out ItemIsEditable makes the cell read-only, yet it can still be selected. The table
// takes ownership once setItem receives it.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The step response as the window shows it: one figure a line, each with its
// unit ("上升时间 12.3 ms"); "-" for a figure the run never reached.
QString StepResultText(const StepResponse& r, const QString& unit) {
    // The space belongs to the suffix, so a channel without a unit gets no trailing blank.
    const QString u = unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
    const auto figure = [](bool known, double v, const QString& suffix) {
        return known ? FigureText(v) + suffix : QStringLiteral("-");
    };
    const QString ms = QStringLiteral(" ms");
    QStringList lines;
    // Peak time is printed as a position on the graph's time axis. Settling time arrives as such a
    // position too, so the start is taken off to give a duration: 135 ms with a start of 100 ms
    // prints 35 ms.
    lines << QStringLiteral("初值 %1").arg(figure(true, r.initial, u))
          << QStringLiteral("终值 %1").arg(figure(true, r.final, u))
          << QStringLiteral("上升时间 %1").arg(figure(r.risen, r.riseTime, ms))
          << QStringLiteral("超调 %1").arg(figure(true, r.overshootPercent, QStringLiteral(" %")))
          << QStringLiteral("峰值 %1（于 %2）")
                 .arg(figure(true, r.peakValue, u), figure(true, r.peakTime, ms))
          << QStringLiteral("调节时间 %1").arg(figure(r.settled, r.settlingTime - r.start, ms));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ScopePanel::ScopePanel(QWidget* page, PushGraph* graph)
    : QFrame(page), page_(page), graph_(graph), graphEvents_(graph) {
    setObjectName(QStringLiteral("scopePanel"));
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("示波工具"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("scopeClose"));
    close->setText(QStringLiteral("隐藏 (F4)"));
    close->setToolTip(QStringLiteral("隐藏示波工具，波形图恢复原宽度"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    header->addWidget(close);
    outer->addLayout(header);
    // The tools scroll when the page is lower or narrower than they are.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scopeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* tools = new QWidget(scroll);
    auto* layout = new QVBoxLayout(tools);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildLegendBox());
    layout->addWidget(BuildCursorBox());
    layout->addWidget(BuildStepBox());
    layout->addWidget(BuildTriggerBox());
    layout->addWidget(BuildReferenceBox());
    layout->addWidget(BuildExportBox());
    layout->addStretch(1);
    // The layout has to be set on the tools widget before this call, as QScrollArea requires; the
    // scroll area then owns the widget.
    scroll->setWidget(tools);
    outer->addWidget(scroll, 1);
    // An explicit hide keeps the panel closed when the page is shown, and makes Docked() false
    // until ShowDocked runs.
    hide();

    // The graph is hooked up last because Refresh writes into readout_, measure_ and rangeLabel_,
    // which start as null. Both hooks capture this panel, so the destructor has to take them off
    // again.
    graph_->underlay = [this](QPainter& p) { painter_.PaintUnder(p, *graph_, overlay_); };
    graph_->overlay = [this](QPainter& p) { painter_.PaintOver(p, *graph_, overlay_); };
    graph_->installEventFilter(this);
    // Without a focus policy the graph would not get the key presses that eventFilter passes to
    // HandleKey.
    graph_->setFocusPolicy(Qt::ClickFocus);
    connect(graph_, &PushGraph::visibilityChanged, this, &ScopePanel::Refresh);
}

ScopePanel::~ScopePanel() {
    // graph_ turns null by itself if the graph was destroyed first. A graph that lives on must
    // lose its hooks, or its next paint would call into a destroyed panel.
    if (graph_ != nullptr) {
        graph_->removeEventFilter(this);
        graph_->underlay = nullptr;
        graph_->overlay = nullptr;
    }
}

// Finds the channel's list by its object name, which is the control id written as a number. The
// row is -1 both when there is no such list and when nothing is chosen in it. Channels count from
// 0 here but from 1 in DescribeChannel, hence k + 1.
ScopeChannel ScopePanel::Describe(int k) const {
    int row = -1;
    if (const auto* combo =
            page_->findChild<QComboBox*>(QString::number(WaveformPage::kComboIds[k]))) {
        row = combo->currentIndex();
    }
    return DescribeChannel(&theApp().cfg, row, k + 1);
}

// Hidden lines are left out, so a position in rec.channels is not the channel number: with
// channels 0 and 2 shown, rec.channels[1] is channel 2. A shown line without points still yields
// an entry, with no values.
ScopeRecording ScopePanel::CurrentRecording() const {
    ScopeRecording rec;
    rec.period = graph_->xStep;
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible) {
            continue;
        }
        ScopeChannel c = Describe(k);
        c.values.reserve(line->points.size());
        for (std::size_t i = 0; i < line->points.size(); ++i) {
            c.values.push_back(line->points[i] * c.scale);
        }
        rec.channels.push_back(std::move(c));
    }
    return rec;
}

// Opens the panel for the first cursor placed. Once it has been shown, a user who hides it can go
// on placing cursors without it opening again.
void ScopePanel::ShowOnce() {
    if (!shownOnce_) {
        ShowDocked();
    }
}

void ScopePanel::ShowDocked() {
    shownOnce_ = true;
    // The legend names the channels chosen now, also before a first recording.
    Refresh();
    show();
}

void ScopePanel::ToggleDocked() {
    if (Docked()) {
        hide();
    } else {
        ShowDocked();
    }
}

void ScopePanel::SetActiveCursor(int which) {
    // Anything other than 1 selects the first cursor, so the index stays within the two cursors.
    overlay_.activeCursor = which == 1 ? 1 : 0;
    Refresh();
}

void ScopePanel::ClearCursors() {
    overlay_.ClearCursors();
    Refresh();
}

void ScopePanel::PlaceCursor(int which, double x) {
    overlay_.PlaceCursor(which, *graph_, x);
    Refresh();
}

void ScopePanel::MoveActiveCursor(int samples) {
    overlay_.MoveCursor(overlay_.activeCursor, *graph_, samples);
    Refresh();
}

// Rebuilds legend and tables at once, whereas update() merely queues a repaint, in which the hooks
// draw the overlay. Call it after changing cursors or line visibility.
void ScopePanel::Refresh() {
    FillLegend();
    FillReadout();
    FillMeasurements();
    graph_->update();
}

// Drops whatever refers to the previous samples but keeps the trigger's settings. The kept
// reference trace stays too; it just loses its trigger point.
void ScopePanel::NewRecording(const QDateTime& when) {
    recordedAt_ = when;
    overlay_.ClearCursors();
    overlay_.step = StepMarks{};
    stepLabel_->clear();
    if (trigger_.settings().mode != TriggerMode::Off) {
        // Armed again on the new data, with the same settings.
        trigger_.Restart(trigger_.settings());
        const PushGraphLine* line = graph_->FindLine(triggerChannel_);
        // Counting starts at the number already pushed, so samples present at this moment, such as
        // those of a loaded file, are not evaluated.
        consumed_ = triggerBase_ = line != nullptr ? line->points.pushed() : 0;
        trigStatus_->setText(WaitingText());
    }
    // Both are cleared before the alignment is worked out, so that it falls back to start against
    // start.
    lastFrame_.reset();
    referenceTrigger_.reset();
    UpdateReferenceAlignment();
    Refresh();
}

void ScopePanel::FillReadout() {
    // Rows are rebuilt from nothing each time, because the set of visible lines may have changed.
    readout_->setRowCount(0);
    const auto& c = overlay_.cursors;
    auto addRow = [this](const QString& label, const QString& a, const QString& b,
                         const QString& d) {
        const int r = readout_->rowCount();
        readout_->insertRow(r);
        readout_->setItem(r, 0, Cell(label));
        readout_->setItem(r, 1, Cell(a));
        readout_->setItem(r, 2, Cell(b));
        readout_->setItem(r, 3, Cell(d));
    };
    // Meaningful just when both cursors are set, which is why its uses below are guarded by
    // `both`. It is negative when the second cursor lies left of the first.
    const double dt = c[1].t - c[0].t;
    const bool both = overlay_.BothCursorsSet();
    addRow(QStringLiteral("时间 (ms)"), c[0].set ? FigureText(c[0].t) : QString(),
           c[1].set ? FigureText(c[1].t) : QString(), both ? FigureText(dt) : QString());
    // Times are in ms, so 1000 / dt gives Hz: 20 ms apart reads 50 Hz. Two cursors at the same
    // time leave the cell blank instead of dividing by zero.
    addRow(QStringLiteral("1/Δt (Hz)"), QString(), QString(),
           both && dt != 0.0 ? FigureText(1000.0 / dt) : QString());
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible || line->points.empty()) {
            continue;
        }
        const ScopeChannel ch = Describe(k);
        std::optional<double> v[2];
        for (int i = 0; i < 2; ++i) {
            if (c[static_cast<std::size_t>(i)].set) {
                // There may be no value at the cursor's time; the cell then stays empty, and so
                // does the difference.
                v[i] = ScopeOverlay::ValueAt(*graph_, *line, c[static_cast<std::size_t>(i)].t);
                if (v[i]) {
                    *v[i] *= ch.scale;
                }
            }
        }
        const QString name =
            QString::fromStdString(ch.name) +
            (ch.unit.empty() ? QString()
                             : QStringLiteral(" [%1]").arg(QString::fromStdString(ch.unit)));
        addRow(name, v[0] ? FigureText(*v[0]) : QString(), v[1] ? FigureText(*v[1]) : QString(),
               v[0] && v[1] ? FigureText(*v[1] - *v[0]) : QString());
    }
}

// Measures between the cursors when both are set, otherwise over the visible window; the label
// above the table says which. Hidden and empty lines get no row.
void ScopePanel::FillMeasurements() {
    const auto [from, to] = overlay_.MeasureRange(*graph_);
    rangeLabel_->setText(QStringLiteral("%1: %2 至 %3 ms")
                             .arg(overlay_.BothCursorsSet() ? QStringLiteral("光标之间")
                                                            : QStringLiteral("可见窗口"),
                                  FigureText(from), FigureText(to)));
    measure_->setRowCount(0);
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible || line->points.empty()) {
            continue;
        }
        const ScopeChannel ch = Describe(k);
        double firstX = 0.0;
        std::vector<double> values = ScopeOverlay::ValuesBetween(*graph_, *line, from, to, firstX);
        // Scaled before the statistics, so that the figures and the tone's amplitude come out in
        // the channel's unit.
        for (double& v : values) {
            v *= ch.scale;
        }
        const SignalStats s = ComputeSignalStats(values);
        // The sample period goes in as seconds so that the tone comes out in Hz: an xStep of 0.5
        // ms becomes 0.0005 s.
        const DominantTone tone = FindDominantTone(values, graph_->xStep / 1000.0);
        const int r = measure_->rowCount();
        measure_->insertRow(r);
        measure_->setItem(r, 0, Cell(QString::fromStdString(ch.name)));
        // With no samples in the range the row keeps its name and the figures stay blank, rather
        // than showing zeros that look measured.
        if (s.count == 0) {
            continue;
        }
        const double cells[] = {s.min, s.max, s.peakToPeak, s.mean, s.rms};
        for (int i = 0; i < 5; ++i) {
            measure_->setItem(r, i + 1, Cell(FigureText(cells[i])));
        }
        measure_->setItem(r, 6, Cell(tone.found ? FigureText(tone.hz) : QStringLiteral("-")));
        measure_->setItem(r, 7,
                          Cell(tone.found ? FigureText(tone.amplitude) : QStringLiteral("-")));
    }
}

// Works on a hidden line as well, since it checks just that the line exists. The analysis runs on
// raw values with times counted from the range's first sample.
void ScopePanel::AnalyseStepOf(int k) {
    const PushGraphLine* line = graph_->FindLine(k);
    if (line == nullptr) {
        return;
    }
    const ScopeChannel ch = Describe(k);
    const auto [from, to] = overlay_.MeasureRange(*graph_);
    double firstX = 0.0;
    const std::vector<double> values =
        ScopeOverlay::ValuesBetween(*graph_, *line, from, to, firstX);
    StepResponse r = AnalyseStep(values, graph_->xStep);
    // Marks are drawn on the raw line; the texts are in the channel's unit.
    r.start = firstX;
    // Moves the times onto the graph's axis: with firstX at 100 ms, a peak found at 12 ms is
    // marked at 112 ms. riseTime is a duration and is not moved.
    r.t10 += firstX;
    r.t90 += firstX;
    r.peakTime += firstX;
    r.settlingTime += firstX;
    // Stored for an invalid result too, so that the marks of an earlier analysis do not stay on
    // the graph.
    overlay_.step = StepMarks{r.valid, k, r};
    if (!r.valid) {
        stepLabel_->setText(QStringLiteral("范围内没有阶跃：起点与终点相同。"));
    } else {
        // A copy is scaled because the stored marks need raw values. Overshoot is a percentage and
        // the same in either unit.
        StepResponse scaled = r;
        scaled.initial *= ch.scale;
        scaled.final *= ch.scale;
        scaled.peakValue *= ch.scale;
        stepLabel_->setText(StepResultText(scaled, QString::fromStdString(ch.unit)));
    }
    graph_->update();
}

QString ScopePanel::StepText() const {
    return stepLabel_->text();
}

void ScopePanel::ReadTriggerControls() {
    const int k = trigChannel_->currentIndex();
    bool ok = false;
    double level = trigLevel_->text().toDouble(&ok);
    // An empty or unreadable field counts as 0 and is rewritten, so that the user sees the level
    // in force.
    if (!ok) {
        level = 0.0;
        trigLevel_->setText(QStringLiteral("0"));
    }
    // The row numbers of the mode and edge lists are cast straight to the enums, so the lists'
    // order must match the enum values.
    SetTrigger(static_cast<TriggerMode>(trigMode_->currentIndex()), k,
               static_cast<TriggerEdge>(trigEdge_->currentIndex()), level, trigPre_->value());
}

// Stores the settings and starts the trigger afresh, dropping an earlier frame. The controls are
// set as well, so a call from code shows in the panel.
void ScopePanel::SetTrigger(TriggerMode mode, int channel, TriggerEdge edge, double level,
                            int prePercent) {
    // A list with nothing chosen gives -1, which becomes channel 0.
    triggerChannel_ = std::clamp(channel, 0, 3);
    TriggerSettings s;
    s.mode = mode;
    s.edge = edge;
    // The trigger compares raw samples: the level goes back through the scale.
    s.level = level / Describe(triggerChannel_).scale;
    s.prePercent = prePercent;
    // The lower bound of 1 keeps a zero or negative point count from becoming an empty window or,
    // after the cast, a huge one.
    s.windowPoints = static_cast<std::size_t>(std::max(1, graph_->windowPoints));
    trigMode_->setCurrentIndex(static_cast<int>(mode));
    trigChannel_->setCurrentIndex(triggerChannel_);
    trigEdge_->setCurrentIndex(static_cast<int>(edge));
    trigPre_->setValue(s.prePercent);
    trigger_.Restart(s);
    const PushGraphLine* line = graph_->FindLine(triggerChannel_);
    // Only samples arriving from now on are evaluated.
    consumed_ = line != nullptr ? line->points.pushed() : 0;
    triggerBase_ = consumed_;
    // Without this, the next batch would show the old frame again, counted from the wrong base.
    lastFrame_.reset();
    trigStatus_->setText(mode == TriggerMode::Off ? QString() : WaitingText());
}

void ScopePanel::Arm() {
    // A held trigger goes on in the same numbering, so triggerBase_ and consumed_ stay. The
    // captured window remains on view until the next frame arrives.
    if (trigger_.holding()) {
        trigger_.Rearm();
        trigStatus_->setText(WaitingText());
        return;
    }
    // The stored level is raw, so it is multiplied by the scale that SetTrigger divides by again.
    SetTrigger(trigger_.settings().mode, triggerChannel_, trigger_.settings().edge,
               trigger_.settings().level * Describe(triggerChannel_).scale,
               trigger_.settings().prePercent);
}

QString ScopePanel::WaitingText() const {
    // The trigger sees only samples as they arrive: with sampling stopped
    // (or a file shown) it would wait for ever without saying why.
    const auto* page = qobject_cast<const WaveformPage*>(page_);
    // A host that is not a WaveformPage cannot be asked whether it is sampling and gets the plain
    // waiting text.
    if (page != nullptr && !page->SamplingRunning()) {
        return kNotSamplingText;
    }
    return QStringLiteral("等待触发");
}

QString ScopePanel::TriggerStatus() const {
    return trigStatus_->text();
}

// Feeds the trigger the samples pushed since the last call, one by one and in order, then moves
// the view to the latest frame. It must also run while the trigger holds, to keep sample numbers
// in step with the graph.
void ScopePanel::OnSamplesPushed() {
    const PushGraphLine* line = graph_->FindLine(triggerChannel_);
    if (line == nullptr || trigger_.settings().mode == TriggerMode::Off) {
        return;
    }
    const std::uint64_t pushed = line->points.pushed();
    if (pushed < consumed_) {
        // The graph was cleared (a new recording): numbering starts again.
        trigger_.Restart(trigger_.settings());
        consumed_ = triggerBase_ = 0;
        lastFrame_.reset();
    }
    // Number of the oldest sample still held. With 1200 pushed and 1000 held it is 200, so sample
    // 250 is points[50], while samples 150 to 199 go in as NaN.
    const std::uint64_t dropped = pushed - line->points.size();
    std::optional<TriggerFrame> frame;
    for (std::uint64_t n = consumed_; n < pushed; ++n) {
        // Samples already dropped by the graph still count, as gaps.
        const double v = n < dropped ? std::nan("") : line->points[n - dropped];
        if (auto f = trigger_.Push(v)) {
            // If one batch completes several frames, the last one is shown.
            frame = f;
        }
    }
    consumed_ = pushed;
    // Samples have arrived, so the notice that sampling is stopped is worked out anew. Other
    // status texts are left alone.
    if (!frame && !lastFrame_ && trigStatus_->text() == kNotSamplingText) {
        trigStatus_->setText(WaitingText());
    }
    // The trigger counts from triggerBase_, and the graph's first held sample lies at one xStep,
    // hence the + 1. Base 500, trigger 40 and 200 dropped give position 341, or 170.5 ms at 0.5 ms
    // a sample.
    if (frame) {
        lastFrame_ = frame;
        trigStatus_->setText(
            frame->triggered
                ? QStringLiteral("已触发于 %1 ms%2")
                      .arg(FigureText(
                               static_cast<double>(triggerBase_ + frame->trigger - dropped + 1) *
                               graph_->xStep),
                           trigger_.holding() ? QStringLiteral("（保持中，按“准备”等待下一次）")
                                              : QString())
                : QStringLiteral("自动：未触发"));
    }
    if (lastFrame_) {
        // Shown again after every batch: once the graph drops old samples, the
        // frame's samples move to smaller x.
        ShowFrame(*lastFrame_);
    }
}

// Turns the frame's sample numbers into a time window. Sample 800 with 200 dropped starts the view
// at 300 ms for an xStep of 0.5 ms; 1000 window points end it at 800 ms.
void ScopePanel::ShowFrame(const TriggerFrame& frame) {
    const PushGraphLine* line = graph_->FindLine(triggerChannel_);
    if (line == nullptr) {
        return;
    }
    const std::uint64_t dropped = line->points.pushed() - line->points.size();
    const std::uint64_t first = triggerBase_ + frame.first;
    if (first < dropped) {
        return;  // the frame has left the graph
    }
    const double x0 = static_cast<double>(first - dropped) * graph_->xStep;
    // The home range moves along with the view, so both describe the captured window. The width
    // comes from the settings stored at arming, not from the graph's present windowPoints.
    graph_->homeXMin = graph_->viewXMin = x0;
    graph_->homeXMax = graph_->viewXMax =
        x0 + static_cast<double>(trigger_.settings().windowPoints) * graph_->xStep;
    UpdateReferenceAlignment();
    graph_->update();
}

// Notes where the trigger lies in the kept trace, as an index from the oldest sample held now.
// Later drops in the graph do not change it. An automatic frame has no trigger point, so none is
// noted.
void ScopePanel::KeepCurrentAsReference() {
    overlay_.KeepReference(*graph_);
    referenceTrigger_.reset();
    if (lastFrame_ && lastFrame_->triggered) {
        const PushGraphLine* line = graph_->FindLine(triggerChannel_);
        const std::uint64_t dropped = line->points.pushed() - line->points.size();
        const std::uint64_t t = triggerBase_ + lastFrame_->trigger;
        if (t >= dropped) {
            referenceTrigger_ = t - dropped;
        }
    }
    UpdateReferenceAlignment();
    graph_->update();
}

bool ScopePanel::LoadReference(const QString& path) {
    WaveformFile file;
    std::u16string error;
    // A failed read returns before overlay_ is touched, so the earlier reference stays in place.
    switch (ReadWaveformFile(ToFsPath(path), 4, file, error)) {
        case WaveformReadResult::Ok:
            break;
        case WaveformReadResult::CannotOpen:
            ThePrompter().Message(QStringLiteral("无法打开 %1").arg(path),
                                  QStringLiteral("参考波形"), PromptIcon::Error);
            return false;
        case WaveformReadResult::Damaged:
            ThePrompter().Message(ToQString(error), QStringLiteral("参考波形"), PromptIcon::Error);
            return false;
    }
    overlay_.KeepReference(file);
    // A file brings no trigger point, so its trace is aligned at the start even when alignment at
    // the trigger is chosen.
    referenceTrigger_.reset();
    UpdateReferenceAlignment();
    graph_->update();
    return true;
}

void ScopePanel::SetReferenceAlignedAtTrigger(bool onTrigger) {
    alignAtTrigger_ = onTrigger;
    refAlign_->setCurrentIndex(onTrigger ? 1 : 0);
    UpdateReferenceAlignment();
    graph_->update();
}

// Alignment at the trigger needs a trigger point in both traces, with the current one still held
// by the graph. It is worked out again with every frame shown, because the current index shrinks
// as old samples are dropped.
void ScopePanel::UpdateReferenceAlignment() {
    if (alignAtTrigger_ && referenceTrigger_ && lastFrame_ && lastFrame_->triggered) {
        const PushGraphLine* line = graph_->FindLine(triggerChannel_);
        const std::uint64_t dropped = line->points.pushed() - line->points.size();
        const std::uint64_t t = triggerBase_ + lastFrame_->trigger;
        if (t >= dropped) {
            overlay_.AlignReference(*referenceTrigger_, t - dropped);
            return;
        }
    }
    // The fallback pairs the first sample of the reference with the first sample held.
    overlay_.AlignReference(0, 0);
}

void ScopePanel::SetDifferenceChannel(int k) {
    // Numbers outside 0 to 3 mean no difference line. Row 0 of the list stands for none, so
    // channel 2 is row 3.
    overlay_.SetDifferenceLine(k >= 0 && k < 4 ? k : -1);
    refDiff_->setCurrentIndex(k >= 0 && k < 4 ? k + 1 : 0);
    graph_->update();
}

// Returns true for a key it has used, which as the filter's result keeps the event from the graph;
// other keys go on to it.
bool ScopePanel::HandleKey(QKeyEvent* event) {
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
    switch (event->key()) {
        case Qt::Key_Left:
            MoveActiveCursor(-step);
            return true;
        case Qt::Key_Right:
            MoveActiveCursor(step);
            return true;
        case Qt::Key_1:
        case Qt::Key_2:
            overlay_.activeCursor = event->key() == Qt::Key_1 ? 0 : 1;
            Refresh();
            return true;
        case Qt::Key_Delete:
            overlay_.ClearCursors();
            Refresh();
            return true;
        case Qt::Key_F4:
            ToggleDocked();
            return true;
        case Qt::Key_F:
            if (auto* page = qobject_cast<WaveformPage*>(page_)) {
                page->FitChannels();
            }
            // The key counts as used even when the host is not a WaveformPage and nothing was
            // fitted.
            return true;
        default:
            return false;
    }
}

bool ScopePanel::eventFilter(QObject* watched, QEvent* event) {
    // This test comes before any use of graph_, since an event may arrive while the graph is being
    // destroyed.
    if (watched != graphEvents_ || event->type() == QEvent::Destroy) {
        return QFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        return HandleKey(static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::MiddleButton) {
            return false;  // the graph's own buttons stay the graph's
        }
        // The plot area is in the graph's client coordinates, so the client rectangle's origin is
        // taken off the mouse position first.
        const QPoint client = me->position().toPoint() - graph_->ClientRect().topLeft();
        if (!graph_->plot.Contains(client.x(), client.y()) || !graph_->XRangeUsable()) {
            // The press is swallowed without placing a cursor: outside the plot, or without a
            // usable x range, the pixel has no time to convert to.
            return true;
        }
        const int which = (me->modifiers() & Qt::ShiftModifier) ? 1 : 0;
        PlaceCursor(which, graph_->PixelToX(client.x()));
        ShowOnce();
        return true;
    }
    return false;
}
