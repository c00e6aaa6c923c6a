#include "ui/waveform/scope_panel.h"

#include <QBuffer>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <limits>

#include "base/atomic_file.h"
#include "drive/app/kelvara_app.h"
#include "graph/push_graph.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

std::filesystem::path PathOf(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString Plain(double v) {
    return QString::fromStdString(FormatPlain(v));
}

QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

}  // namespace

ScopePanel::ScopePanel(QWidget* page, PushGraph* graph)
    : QDialog(page, Qt::Tool), page_(page), graph_(graph), graphEvents_(graph) {
    setObjectName(QStringLiteral("scopePanel"));
    setWindowTitle(QStringLiteral("Scope"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildCursorBox());
    layout->addWidget(BuildStepBox());
    layout->addWidget(BuildTriggerBox());
    layout->addWidget(BuildReferenceBox());
    layout->addWidget(BuildExportBox());

    graph_->underlay = [this](QPainter& p) { painter_.PaintUnder(p, *graph_, overlay_); };
    graph_->overlay = [this](QPainter& p) { painter_.PaintOver(p, *graph_, overlay_); };
    graph_->installEventFilter(this);
    graph_->setFocusPolicy(Qt::ClickFocus);
}

ScopePanel::~ScopePanel() {
    if (graph_ != nullptr) {
        graph_->removeEventFilter(this);
        graph_->underlay = nullptr;
        graph_->overlay = nullptr;
    }
}

ScopeChannel ScopePanel::Describe(int k) const {
    int row = -1;
    if (const auto* combo =
            page_->findChild<QComboBox*>(QString::number(WaveformPage::kComboIds[k]))) {
        row = combo->currentIndex();
    }
    return DescribeChannel(&theApp().cfg, row, k + 1);
}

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

void ScopePanel::ShowOnce() {
    if (!shownOnce_) {
        shownOnce_ = true;
        show();
    }
}

void ScopePanel::PlaceCursor(int which, double x) {
    overlay_.PlaceCursor(which, *graph_, x);
    Refresh();
}

void ScopePanel::MoveActiveCursor(int samples) {
    overlay_.MoveCursor(overlay_.activeCursor, *graph_, samples);
    Refresh();
}

void ScopePanel::Refresh() {
    FillReadout();
    FillMeasurements();
    graph_->update();
}

void ScopePanel::FillReadout() {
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
    const double dt = c[1].t - c[0].t;
    const bool both = overlay_.BothCursorsSet();
    addRow(QStringLiteral("t (ms)"), c[0].set ? Plain(c[0].t) : QString(),
           c[1].set ? Plain(c[1].t) : QString(), both ? Plain(dt) : QString());
    addRow(QStringLiteral("1/Δt (Hz)"), QString(), QString(),
           both && dt != 0.0 ? Plain(1000.0 / dt) : QString());
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible || line->points.empty()) {
            continue;
        }
        const ScopeChannel ch = Describe(k);
        std::optional<double> v[2];
        for (int i = 0; i < 2; ++i) {
            if (c[static_cast<std::size_t>(i)].set) {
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
        addRow(name, v[0] ? Plain(*v[0]) : QString(), v[1] ? Plain(*v[1]) : QString(),
               v[0] && v[1] ? Plain(*v[1] - *v[0]) : QString());
    }
}

void ScopePanel::FillMeasurements() {
    const auto [from, to] = overlay_.MeasureRange(*graph_);
    rangeLabel_->setText(QStringLiteral("%1: %2 to %3 ms")
                             .arg(overlay_.BothCursorsSet() ? QStringLiteral("Between cursors")
                                                            : QStringLiteral("Visible window"),
                                  Plain(from), Plain(to)));
    measure_->setRowCount(0);
    for (int k = 0; k < 4; ++k) {
        const PushGraphLine* line = graph_->FindLine(k);
        if (line == nullptr || !line->visible || line->points.empty()) {
            continue;
        }
        const ScopeChannel ch = Describe(k);
        double firstX = 0.0;
        std::vector<double> values = ScopeOverlay::ValuesBetween(*graph_, *line, from, to, firstX);
        for (double& v : values) {
            v *= ch.scale;
        }
        const SignalStats s = ComputeSignalStats(values);
        const DominantTone tone = FindDominantTone(values, graph_->xStep / 1000.0);
        const int r = measure_->rowCount();
        measure_->insertRow(r);
        measure_->setItem(r, 0, Cell(QString::fromStdString(ch.name)));
        if (s.count == 0) {
            continue;
        }
        const double cells[] = {s.min, s.max, s.peakToPeak, s.mean, s.rms};
        for (int i = 0; i < 5; ++i) {
            measure_->setItem(r, i + 1, Cell(Plain(cells[i])));
        }
        measure_->setItem(r, 6, Cell(tone.found ? Plain(tone.hz) : QStringLiteral("-")));
        measure_->setItem(r, 7, Cell(tone.found ? Plain(tone.amplitude) : QStringLiteral("-")));
    }
}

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
    r.t10 += firstX;
    r.t90 += firstX;
    r.peakTime += firstX;
    r.settlingTime += firstX;
    overlay_.step = StepMarks{r.valid, k, r};
    if (!r.valid) {
        stepLabel_->setText(QStringLiteral("No step in the range: start and end are equal."));
    } else {
        StepResponse scaled = r;
        scaled.initial *= ch.scale;
        scaled.final *= ch.scale;
        scaled.peakValue *= ch.scale;
        stepLabel_->setText(QString::fromStdString(StepResponseText(scaled, ch.unit))
                                .replace(QLatin1Char('\t'), QStringLiteral(": "))
                                .trimmed());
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
    if (!ok) {
        level = 0.0;
        trigLevel_->setText(QStringLiteral("0"));
    }
    SetTrigger(static_cast<TriggerMode>(trigMode_->currentIndex()), k,
               static_cast<TriggerEdge>(trigEdge_->currentIndex()), level, trigPre_->value());
}

void ScopePanel::SetTrigger(TriggerMode mode, int channel, TriggerEdge edge, double level,
                            int prePercent) {
    triggerChannel_ = std::clamp(channel, 0, 3);
    TriggerSettings s;
    s.mode = mode;
    s.edge = edge;
    // The trigger compares raw samples: the level goes back through the scale.
    s.level = level / Describe(triggerChannel_).scale;
    s.prePercent = prePercent;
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
    lastFrame_.reset();
    trigStatus_->setText(mode == TriggerMode::Off ? QString() : QStringLiteral("Waiting"));
}

void ScopePanel::Arm() {
    if (trigger_.holding()) {
        trigger_.Rearm();
        trigStatus_->setText(QStringLiteral("Waiting"));
        return;
    }
    SetTrigger(trigger_.settings().mode, triggerChannel_, trigger_.settings().edge,
               trigger_.settings().level * Describe(triggerChannel_).scale,
               trigger_.settings().prePercent);
}

QString ScopePanel::TriggerStatus() const {
    return trigStatus_->text();
}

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
    const std::uint64_t dropped = pushed - line->points.size();
    std::optional<TriggerFrame> frame;
    for (std::uint64_t n = consumed_; n < pushed; ++n) {
        // Samples already dropped by the graph still count, as gaps.
        const double v = n < dropped ? std::nan("") : line->points[n - dropped];
        if (auto f = trigger_.Push(v)) {
            frame = f;
        }
    }
    consumed_ = pushed;
    if (frame) {
        lastFrame_ = frame;
        trigStatus_->setText(
            frame->triggered
                ? QStringLiteral("Triggered at %1 ms%2")
                      .arg(Plain(static_cast<double>(triggerBase_ + frame->trigger - dropped + 1) *
                                 graph_->xStep),
                           trigger_.holding() ? QStringLiteral(" (holding; Arm for the next)")
                                              : QString())
                : QStringLiteral("Auto: no trigger"));
    }
    if (lastFrame_) {
        // Shown again after every batch: once the graph drops old samples, the
        // frame's samples move to smaller x.
        ShowFrame(*lastFrame_);
    }
}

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
    graph_->homeXMin = graph_->viewXMin = x0;
    graph_->homeXMax = graph_->viewXMax =
        x0 + static_cast<double>(trigger_.settings().windowPoints) * graph_->xStep;
    UpdateReferenceAlignment();
    graph_->update();
}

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
    switch (ReadWaveformFile(PathOf(path), 4, file, error)) {
        case WaveformReadResult::Ok:
            break;
        case WaveformReadResult::CannotOpen:
            ThePrompter().Message(QStringLiteral("Cannot open %1").arg(path),
                                  QStringLiteral("Reference"), PromptIcon::Error);
            return false;
        case WaveformReadResult::Damaged:
            ThePrompter().Message(ToQString(error), QStringLiteral("Reference"), PromptIcon::Error);
            return false;
    }
    overlay_.KeepReference(file);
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
    overlay_.AlignReference(0, 0);
}

void ScopePanel::SetDifferenceChannel(int k) {
    overlay_.SetDifferenceLine(k >= 0 && k < 4 ? k : -1);
    refDiff_->setCurrentIndex(k >= 0 && k < 4 ? k + 1 : 0);
    graph_->update();
}

bool ScopePanel::ExportCsv(const QString& path, bool visibleOnly) {
    const double inf = std::numeric_limits<double>::infinity();
    const double from = visibleOnly ? graph_->viewXMin : -inf;
    const double to = visibleOnly ? graph_->viewXMax : inf;
    std::string error;
    if (!WriteFileAtomically(PathOf(path), ScopeCsv(CurrentRecording(), from, to), &error)) {
        ThePrompter().Message(QString::fromStdString(error), QStringLiteral("CSV"),
                              PromptIcon::Error);
        return false;
    }
    return true;
}

bool ScopePanel::ExportPng(const QString& path) {
    const QImage image = graph_->RenderToImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!image.save(&buffer, "PNG")) {
        error = "the picture could not be encoded";
    } else if (WriteFileAtomically(
                   PathOf(path),
                   std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                   &error)) {
        return true;
    }
    ThePrompter().Message(QString::fromStdString(error), QStringLiteral("PNG"), PromptIcon::Error);
    return false;
}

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
            show();
            raise();
            return true;
        default:
            return false;
    }
}

void ScopePanel::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) {
        QDialog::keyPressEvent(event);
    }
}

bool ScopePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != graphEvents_ || event->type() == QEvent::Destroy) {
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        return HandleKey(static_cast<QKeyEvent*>(event));
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::MiddleButton) {
            return false;  // the graph's own buttons stay the graph's
        }
        const QPoint client = me->position().toPoint() - graph_->ClientRect().topLeft();
        if (!graph_->plot.Contains(client.x(), client.y()) || !graph_->XRangeUsable()) {
            return true;
        }
        const int which = (me->modifiers() & Qt::ShiftModifier) ? 1 : 0;
        PlaceCursor(which, graph_->PixelToX(client.x()));
        ShowOnce();
        return true;
    }
    return false;
}
