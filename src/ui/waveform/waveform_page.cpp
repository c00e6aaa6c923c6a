/*
 * Builds the sampling page and carries a recording from the set-up written to the drive to the
 * points on the graph. OnStart posts the set-up as a link job, and FinishStart takes its outcome,
 * clears the graph and starts the refresh timer. Samples then come from the sampling thread
 * through OnSamples, while the timer moves the window and repaints. shared_ holds what the page
 * and the link side both use: the run number that tells recordings apart, and the flags for an
 * active page and a running recording. OnStop and LeavePage drop a pending start through
 * AbandonStart before they queue a stop.
 */
#include "ui/waveform/waveform_page.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <climits>

#include "base/text_util.h"
#include "drive/app/kelvara_app.h"
#include "drive/waveform/recording_checks.h"
#include "drive/waveform/waveform_rules.h"
#include "graph/graph_color.h"
#include "graph/graph_paint_util.h"
#include "graph/push_graph.h"
#include "link/modbus_link.h"
#include "ui/waveform/scope_panel.h"
#include "ui/waveform/waveform_color_button.h"
#include "ui/widgets/hold_button.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

// Positions of the fields within one row of the configuration's waveform variables.
constexpr int kTypeColumn = 0;
constexpr int kAddressColumn = 1;
constexpr int kNameColumn = 2;
constexpr int kRefreshMs = 500;
// 10 x this many points make one window; the graph keeps 100 000 points.
constexpr int kMaxXPointsPerDivision = 10000;

}  // namespace

// The order of the calls matters: SetUpGraph needs the graph and colour buttons made by
// BuildControls, FillChannelLists needs its combo boxes, and the scope panel needs the finished
// graph.
WaveformPage::WaveformPage(QWidget* parent) : PageBase(parent) {
    SetDesignSize(424, 292);
    SetFullScreenStart(false);
    BuildControls();
    SetUpGraph();
    FillChannelLists();
    ShowFields();
    SetJogControlsEnabled(false);

    refreshTimer_ = new QTimer(this);
    // Each tick arms the timer again itself, so refreshing ends simply by not doing so.
    refreshTimer_->setSingleShot(true);
    connect(refreshTimer_, &QTimer::timeout, this, &WaveformPage::OnRefreshTick);

    CKelvaraApp& app = theApp();
    thread_ = std::make_unique<SamplingThread>(shared_, app.Link(), app.connected, app.commError);
    // Queued, so that OnSamples runs on the page's thread and the graph is never touched from the
    // sampling thread.
    connect(thread_.get(), &SamplingThread::SamplesReady, this, &WaveformPage::OnSamples,
            Qt::QueuedConnection);

    scope_ = new ScopePanel(this, graph_);
    connect(this, &WaveformPage::SamplesPushed, scope_, &ScopePanel::OnSamplesPushed);
    BuildScopeControls();
}

// LeavePage comes first because it may queue a stop, the wait for the page's link jobs follows,
// and the sampling thread is finished last.
WaveformPage::~WaveformPage() {
    LeavePage();
    // A start still queued works on this page's shared state.
    theApp().Link().WaitFor(this, std::chrono::seconds(10));
    thread_->Finish();
}

// Positions and sizes are in the design units set by SetDesignSize, 424 by 292, not in pixels. The
// ids tie each control to the layout table.
void WaveformPage::BuildControls() {
    static const char16_t* kChannelTitles[4] = {u"通道一", u"通道二", u"通道三", u"通道四"};
    graph_ = new PushGraph(this);
    AddControl(graph_, kGraphId, 2, 2, 302, 218);

    auto intEdit = [this](int id, int x, int y, int w, int lower, int upper) {
        auto* e = new NumberEditI(this);
        e->SetRange(lower, upper);
        AddControl(e, id, x, y, w, 12);
        return e;
    };
    auto button = [this](const QString& text, int id, int x, int y, int w, int h) {
        auto* b = new QPushButton(text, this);
        AddControl(b, id, x, y, w, h);
        return b;
    };
    auto label = [this](const QString& text, int id, int x, int y, int w) {
        auto* l = new QLabel(text, this);
        AddControl(l, id, x, y, w, 10);
        return l;
    };

    for (int k = 0; k < 4; ++k) {
        // Each channel block takes 36 units and its box 34, so the boxes start at 2, 38, 74 and
        // 110, and the last ends at 144, just above the JOG group at 148.
        const int y = 2 + k * 36;
        // The channel group boxes carry no id of their own; 1601.. keeps them in
        // the layout table.
        auto* group = new QGroupBox(QString::fromStdU16String(kChannelTitles[k]), this);
        AddControl(group, 1601 + k, 308, y, 114, 34);
        // The controls inside the frame are children of the page, not of the group box, so the box
        // has to lie beneath them or it would cover them and take their clicks.
        group->lower();
        combos_[k] = new QComboBox(this);
        AddControl(combos_[k], kComboIds[k], 312, y + 8, 70, 12);
        // activated fires only for a choice by the user, so filling the lists in code does not
        // call OnChannelSelected.
        connect(combos_[k], &QComboBox::activated, this, [this, k] { OnChannelSelected(k); });
        colorButtons_[k] = new WaveColorButton(this);
        AddControl(colorButtons_[k], kColorIds[k], 386, y + 8, 32, 11);
        connect(colorButtons_[k], &QPushButton::clicked, this, [this, k] { OnColor(k); });
        label(QStringLiteral("格子:"), 1611 + k, 312, y + 22, 18);
        unitsEdits_[k] = intEdit(kUnitsIds[k], 330, y + 21, 28, 1, INT_MAX);
        // textEdited is not emitted by setText, so values written back by ShowFields do not
        // rescale the graph.
        connect(unitsEdits_[k], &QLineEdit::textEdited, this, [this, k] { OnUnitsEdited(k); });
        connect(button(QStringLiteral("上移"), kUpIds[k], 359, y + 21, 19, 12),
                &QPushButton::clicked, this, [this, k] { OnShift(k, true); });
        shiftEdits_[k] = intEdit(kShiftIds[k], 379, y + 21, 22, 0, INT_MAX);
        connect(shiftEdits_[k], &QLineEdit::textEdited, this, [this] { ReadEdits(); });
        connect(button(QStringLiteral("下移"), kDownIds[k], 402, y + 21, 18, 12),
                &QPushButton::clicked, this, [this, k] { OnShift(k, false); });
    }

    auto* jogGroup = new QGroupBox(QStringLiteral("JOG参数"), this);
    AddControl(jogGroup, 1453, 308, 148, 114, 72);
    jogGroup->lower();
    jogLabels_[0] = label(QStringLiteral("JOG速度"), 1454, 312, 159, 40);
    jogSpeedEdit_ = intEdit(kJogSpeedId, 354, 157, 62, INT_MIN, INT_MAX);
    jogLabels_[1] = label(QStringLiteral("加速时间"), 1455, 312, 172, 40);
    jogAccelEdit_ = intEdit(kJogAccelId, 354, 170, 62, INT_MIN, INT_MAX);
    jogLabels_[2] = label(QStringLiteral("减速时间"), 1456, 312, 185, 40);
    jogDecelEdit_ = intEdit(kJogDecelId, 354, 183, 62, INT_MIN, INT_MAX);
    for (NumberEditI* e : {jogSpeedEdit_, jogAccelEdit_, jogDecelEdit_}) {
        // The speed runs from -3000; the page's checks judge every value.
        e->SetSigned(true);
        connect(e, &QLineEdit::textEdited, this, [this] { ReadEdits(); });
    }
    jogOkButton_ = button(QStringLiteral("确定"), kJogOkId, 312, 200, 30, 14);
    jogLoadButton_ = button(QStringLiteral("JOG调试"), kJogLoadId, 344, 200, 40, 14);
    jogMinus_ = new HoldButton(QStringLiteral("-"), this);
    AddControl(jogMinus_, kJogMinusId, 386, 200, 15, 14);
    jogPlus_ = new HoldButton(QStringLiteral("+"), this);
    AddControl(jogPlus_, kJogPlusId, 403, 200, 15, 14);
    connect(jogOkButton_, &QPushButton::clicked, this, &WaveformPage::OnJogOk);
    connect(jogLoadButton_, &QPushButton::clicked, this, &WaveformPage::OnJogLoad);
    for (HoldButton* b : {jogMinus_, jogPlus_}) {
        // Direct: the jog command goes out before the button's own handling.
        connect(b, &HoldButton::ButtonPressed, this, &WaveformPage::OnJogPress,
                Qt::DirectConnection);
        connect(b, &HoldButton::ButtonReleased, this, &WaveformPage::OnJogRelease,
                Qt::DirectConnection);
    }

    auto* sampleGroup = new QGroupBox(QStringLiteral("采样"), this);
    AddControl(sampleGroup, 1556, 2, 224, 420, 64);
    sampleGroup->lower();
    label(QStringLiteral("采样周期"), 1313, 8, 237, 36);
    periodEdit_ = intEdit(kPeriodId, 46, 235, 30, kMinSamplePeriod, kMaxSamplePeriod);
    connect(periodEdit_, &QLineEdit::textEdited, this, [this] { ReadEdits(); });
    connect(button(QStringLiteral("开始"), kStartId, 82, 233, 40, 16), &QPushButton::clicked, this,
            &WaveformPage::OnStart);
    connect(button(QStringLiteral("停止"), kStopId, 126, 233, 40, 16), &QPushButton::clicked, this,
            &WaveformPage::OnStop);
    connect(button(QStringLiteral("清屏"), kClearId, 170, 233, 40, 16), &QPushButton::clicked, this,
            [this] {
                // Removes only the drawn points: a running recording goes on and new samples
                // appear on the empty graph.
                graph_->ClearPoints();
                graph_->update();
            });
    connect(button(QStringLiteral("<<"), kScrollBackId, 8, 256, 24, 14), &QPushButton::clicked,
            this, [this] {
                graph_->ScrollBack(scrollStep_);
                graph_->update();
            });
    scrollStepEdit_ = intEdit(kScrollStepId, 34, 257, 30, 1, 1000);
    connect(scrollStepEdit_, &QLineEdit::textEdited, this, [this] { ReadEdits(); });
    connect(button(QStringLiteral(">>"), kScrollForwardId, 66, 256, 24, 14), &QPushButton::clicked,
            this, [this] {
                graph_->ScrollForward(scrollStep_);
                graph_->update();
            });
    label(QStringLiteral("X轴格子:"), 1550, 100, 258, 36);
    xPointsEdit_ = intEdit(kXPointsId, 138, 257, 30, 1, kMaxXPointsPerDivision);
    connect(xPointsEdit_, &QLineEdit::textEdited, this, [this] { OnXPointsEdited(); });
}

void WaveformPage::SetUpGraph() {
    graph_->SetSizingFrame(true);
    graph_->xDivisions = 10;
    graph_->yDivisions = 10;
    graph_->backColor = MakeColorRef(64, 128, 128);
    graph_->gridColor = MakeColorRef(255, 255, 255);
    // Ten divisions make one window: 100 points per division give 1000 points, and with an xStep
    // of 2 the home range runs from 0 to 2000.
    graph_->windowPoints = 10 * xPointsPerDivision_;
    graph_->homeXMin = 0;
    graph_->homeXMax = graph_->homeXMin + graph_->xStep * graph_->windowPoints;
    graph_->viewXMin = graph_->homeXMin;
    graph_->viewXMax = graph_->homeXMax;
    for (int k = 0; k < 4; ++k) {
        // The channel index is also the line's id; later FindLine(k) calls for 0 to 3 rely on
        // these lines existing.
        graph_->AddLine(k, ToColorRef(channelColor_[k]));
        PushGraphLine* line = graph_->FindLine(k);
        // Five divisions lie on each side of zero, so 100 units per division give a range from
        // -500 to 500.
        line->homeMax = line->viewMax = 5.0 * unitsPerDivision_[k];
        line->homeMin = line->viewMin = -5.0 * unitsPerDivision_[k];
        colorButtons_[k]->SetColor(channelColor_[k]);
    }
    graph_->showAxes = true;
    connect(graph_, &PushGraph::openRequested, this, &WaveformPage::Open);
    connect(graph_, &PushGraph::saveAsRequested, this, &WaveformPage::SaveAs);
}

// Every list gets all rows in configuration order, so a list index is also the row number.
// OnChannelSelected depends on that; sorting or filtering a list would pick wrong addresses.
void WaveformPage::FillChannelLists() {
    const CReadCfgFile& cfg = theApp().cfg;
    const int rows = static_cast<int>(cfg.waveformVariables.size());
    for (QComboBox* combo : combos_) {
        for (int r = 0; r < rows; ++r) {
            combo->addItem(ToQString(cfg.GetWaveformField(r, kNameColumn)));
        }
        // An index of -1 leaves the list without a choice when the configuration has no rows.
        combo->setCurrentIndex(rows > 0 ? 0 : -1);
    }
    const int address = CfgToInt(cfg.GetWaveformField(0, kAddressColumn));
    const auto type = ChannelTypeFromText(cfg.GetWaveformField(0, kTypeColumn));
    for (int k = 0; k < 4; ++k) {
        // All four channels start on row 0, the same row the lists show as selected.
        channels_.address[k] = address;
        if (type) {
            channels_.type[k] = *type;
        }
    }
}

// Reads every field after an edit to any one of them, then lets ShowFields write the accepted
// values back, so the edits and the members agree.
void WaveformPage::ReadEdits() {
    // While ShowFields is writing, some edits still hold old text; reading them at that point
    // would put the old values back into the members.
    if (showingFields_) {
        return;
    }
    samplePeriod_ =
        KeepInRange(periodEdit_->GetValue(), samplePeriod_, kMinSamplePeriod, kMaxSamplePeriod);
    scrollStep_ = KeepInRange(scrollStepEdit_->GetValue(), scrollStep_, 1, 1000);
    for (int k = 0; k < 4; ++k) {
        // A zero scale would give the graph an empty range.
        unitsPerDivision_[k] =
            KeepInRange(unitsEdits_[k]->GetValue(), unitsPerDivision_[k], 1, INT_MAX);
        shiftAmount_[k] = KeepInRange(shiftEdits_[k]->GetValue(), shiftAmount_[k], 0, INT_MAX);
    }
    xPointsPerDivision_ =
        KeepInRange(xPointsEdit_->GetValue(), xPointsPerDivision_, 1, kMaxXPointsPerDivision);
    // The JOG values are taken as typed: the configuration's limits, checked by
    // "确定" with their own messages, decide what may be written.
    jog_.speed = jogSpeedEdit_->GetValue();
    jog_.accelTime = jogAccelEdit_->GetValue();
    jog_.decelTime = jogDecelEdit_->GetValue();
    ShowFields();
}

void WaveformPage::ShowFields() {
    showingFields_ = true;
    auto show = [](NumberEditI* e, int v) {
        const QString text = QString::number(v);
        // A sign just typed is the start of a negative number, not a 0.
        if (e->text() != text && !(v == 0 && e->text() == QStringLiteral("-"))) {
            e->setText(text);
        }
    };
    show(periodEdit_, samplePeriod_);
    show(scrollStepEdit_, scrollStep_);
    for (int k = 0; k < 4; ++k) {
        show(unitsEdits_[k], unitsPerDivision_[k]);
        show(shiftEdits_[k], shiftAmount_[k]);
    }
    show(xPointsEdit_, xPointsPerDivision_);
    show(jogSpeedEdit_, jog_.speed);
    show(jogAccelEdit_, jog_.accelTime);
    show(jogDecelEdit_, jog_.decelTime);
    showingFields_ = false;
}

// The chosen index is used directly as the configuration row. Only the page's channel set changes
// here; the drive learns of it with the next start.
void WaveformPage::OnChannelSelected(int k) {
    const int row = combos_[k]->currentIndex();
    if (row < 0) {
        ThePrompter().Message(QStringLiteral("请选择合适的参数!"));
        return;
    }
    const CReadCfgFile& cfg = theApp().cfg;
    channels_.address[k] = CfgToInt(cfg.GetWaveformField(row, kAddressColumn));
    if (const auto type = ChannelTypeFromText(cfg.GetWaveformField(row, kTypeColumn))) {
        channels_.type[k] = *type;
    } else {
        ThePrompter().Message(QStringLiteral("该参数的数据类型不为'INT16S'或'INT32S'"));
    }
}

std::optional<std::u16string> WaveformPage::RecordingRefusal(const WaveformFile& f) const {
    // The second limit is one full window, ten divisions of 10 000 points, or 100 000.
    const RecordingPageRanges ranges{kMaxXPointsPerDivision, 10 * kMaxXPointsPerDivision};
    return RecordingValuesRefusal(f, ranges);
}

// Locks what must not change while the drive samples: the channels, the period and loading the JOG
// parameters. Scale, shift and colour stay usable because they affect only the drawing.
void WaveformPage::SetChannelControlsEnabled(bool on) {
    for (QComboBox* c : combos_) {
        c->setEnabled(on);
    }
    periodEdit_->setEnabled(on);
    jogLoadButton_->setEnabled(on);
}

// A refused data rate ends the start, while a shortfall warning is shown and the start goes on.
// Without a connection, or with a start already pending, nothing is sent.
void WaveformPage::OnStart() {
    CKelvaraApp& app = theApp();
    if (const auto refusal = DataRateRefusal(app.baudRate, samplePeriod_, channels_)) {
        ThePrompter().Message(ToQString(*refusal), QStringLiteral("采样"), PromptIcon::Error);
        return;
    }
    if (const auto warning = FetchShortfallWarning(app.baudRate, samplePeriod_, channels_)) {
        ThePrompter().Message(ToQString(*warning), QStringLiteral("采样"), PromptIcon::Warning);
    }
    if (app.connected == 0) {
        return;
    }
    if (starting_) {
        return;  // the set-up already on its way decides
    }
    starting_ = true;
    // The number ties the outcome to this click. If this is attempt 3 and the user stops,
    // AbandonStart raises the counter to 4 and the outcome carrying 3 is ignored.
    const int attempt = ++startAttempt_;
    // What is written is what was on the page at the click: the set-up stays
    // locked until the drive has answered.
    SetChannelControlsEnabled(false);
    // Written on the link after the fetch under way; the page goes on
    // drawing meanwhile and takes the outcome when it comes.
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [this, words = BuildSampleSetup(samplePeriod_, channels_), channels = channels_,
         period = samplePeriod_](LinkPort*& port) {
            StartOutcome o;
            if (theApp().connected == 0) {
                o.dropped = true;  // disconnected while it waited: nothing is started
                return o;
            }
            // The values that were written travel with the outcome, so FinishStart takes over what
            // the drive was told and not what the members hold by then.
            o.period = period;
            o.channels = channels;
            int code = 0;
            o.written = WriteSampleSetup(port, words.data(), code);
            // The set-up is 8 registers long; any other count is treated as a failed start, here
            // and in FinishStart.
            if (o.written == 8) {
                // On the link thread: any fetch from now on belongs to the new run.
                shared_.SetChannels(channels);
                // Raised after the channels are set. OnSamples compares this number and drops
                // batches from an earlier run.
                ++shared_.run;
            } else {
                // Only the reply may have been lost while the drive took the
                // set-up: a failed start must never leave the drive sampling.
                o.cause = LastFailureCause(code);
                int stopCode = 0;
                o.stopped = StopDriveSampling(port, stopCode);
                o.stopCause = LastFailureCause(stopCode);
            }
            return o;
        },
        [this, attempt](const StartOutcome& o) {
            // For an abandoned attempt starting_ is left alone too, since it may by now belong to
            // a newer start.
            if (attempt == startAttempt_) {
                starting_ = false;
                FinishStart(o);
            }
        });
}

// Handles three outcomes: dropped because the link was gone, failed with its cause, or started.
// The page enters its recording state only in the last case.
void WaveformPage::FinishStart(const StartOutcome& o) {
    CKelvaraApp& app = theApp();
    if (o.dropped) {
        ThePrompter().Message(
            ToQString(app.cfg.GetShowScreenText(68) + u"已断开伺服，采样设置未写入。"),
            QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    if (o.written != 8) {
        std::u16string text =
            app.cfg.GetShowScreenText(68) +
            FormatU16("起始地址%d写入8个数据失败，失败代码:%d, 代码解析:", kSampleSetupRegister,
                      o.cause.code) +
            o.cause.text;
        // A second line appears only when the stop sent after the failed write failed as well, so
        // the user learns that the drive may still be sampling.
        if (!o.stopped) {
            text += u"\n" + WriteFailureText(kSampleSetupRegister, o.stopCause);
        }
        SetChannelControlsEnabled(true);
        ThePrompter().Message(ToQString(text), QStringLiteral("通讯异常"), PromptIcon::Error);
        app.commError = 1;
        return;
    }
    app.commError = 0;
    samplePeriod_ = o.period;
    channels_ = o.channels;
    // The old points go only now that the drive has accepted the set-up; a failed start leaves the
    // previous recording on the graph.
    graph_->ClearPoints();
    scope_->NewRecording(QDateTime::currentDateTime());
    graph_->xStep = samplePeriod_;
    // Holds until OnStop or LeavePage releases it.
    graph_->interactionLocked = true;
    for (int k = 0; k < 4; ++k) {
        // An address of 0 marks an unused channel, whose line is hidden.
        graph_->FindLine(k)->visible = channels_.address[k] != 0;
    }
    SetChannelControlsEnabled(false);
    SetJogControlsEnabled(false);
    shared_.samplingRunning = true;
    trailingRefresh_ = true;
    refreshTimer_->start(kRefreshMs);
}

// Tells the caller whether a start was pending. LeavePage needs to know, because such a start may
// already have reached the drive while samplingRunning is still false.
bool WaveformPage::AbandonStart() {
    if (!starting_) {
        return false;
    }
    // Its outcome is not taken; the stop queued now follows it on the line.
    starting_ = false;
    ++startAttempt_;
    return true;
}

// Writes 0 to the register where the sample set-up begins, and DriveStopped gets the result later.
// Callers must not assume that the drive has stopped when this returns.
void WaveformPage::StopOnDrive() {
    // Not waited for: the fetch under way may be long at a slow rate, and the
    // stop follows it on the line anyway.
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [](LinkPort*& port) {
            int code = 0;
            const bool ok = WriteRegisterEx(port, kSampleSetupRegister, 0, code) == 1;
            return std::make_pair(ok, LastFailureCause(code));
        },
        [this](const std::pair<bool, FailureCause>& result) {
            DriveStopped(result.first, result.second);
        });
}

// The set-up controls are unlocked only once the drive has confirmed the stop. After a failure
// they stay locked, and commError is set.
void WaveformPage::DriveStopped(bool ok, const FailureCause& cause) {
    CKelvaraApp& app = theApp();
    if (ok) {
        app.commError = 0;
        // A recording started meanwhile keeps its set-up locked.
        if (!shared_.samplingRunning) {
            for (QComboBox* c : combos_) {
                c->setEnabled(true);
            }
            periodEdit_->setEnabled(true);
            jogLoadButton_->setEnabled(true);
        }
        return;
    }
    ThePrompter().Message(ToQString(WriteFailureText(kSampleSetupRegister, cause)),
                          QStringLiteral("通讯异常"), PromptIcon::Error);
    app.commError = 1;
}

void WaveformPage::OnStop() {
    AbandonStart();
    // The page stops at once, whatever the drive answers; only the unlocking of the set-up
    // controls waits for DriveStopped.
    shared_.samplingRunning = false;
    graph_->interactionLocked = false;
    if (theApp().connected != 0) {
        StopOnDrive();
    }
}

void WaveformPage::EnterPage() {
    shared_.pageActive = true;
    SetJogControlsEnabled(false);
    if (QWidget* stop = Control(kStopId)) {
        // With the focus here, the space bar presses Stop.
        stop->setFocus();
    }
}

// LeavePage clears pageActive when the link closes, so a new connection made while the page is
// open has to set it again.
void WaveformPage::OnMenuConnect() {
    shared_.pageActive = true;
}

void WaveformPage::LeavePage() {
    // Also before the link closes and when the program ends (FinishLinkUse).
    StopHeldJog();
    if (!shared_.pageActive) {
        return;
    }
    // Cleared first, so a second call, for instance from the destructor after FinishLinkUse,
    // queues no second stop.
    shared_.pageActive = false;
    const bool wasStarting = AbandonStart();
    // A stop is needed if a recording runs or a start was pending, but it can be sent only over an
    // open link.
    if (theApp().connected == 0 || (!shared_.samplingRunning && !wasStarting)) {
        return;
    }
    graph_->interactionLocked = false;
    StopOnDrive();
    // Must be false by the time the drive's answer arrives, or DriveStopped would take the
    // recording for a new one and leave the controls locked.
    shared_.samplingRunning = false;
}

void WaveformPage::FinishLinkUse() {
    // The worker checks pageActive in each of its jobs, and the link closes
    // in a job queued after the stop: none of its requests can follow.
    LeavePage();
}

bool WaveformPage::RefreshTimerActive() const {
    return refreshTimer_->isActive();
}

void WaveformPage::OnRefreshTick() {
    refreshTimer_->stop();
    // A trigger chooses the window itself.
    if (!scope_->HoldsView()) {
        graph_->FollowLatest();
    }
    graph_->update();
    // After a stop the first tick still arms the timer because trailingRefresh_ is set, then
    // clears the flag; the second tick draws once more and ends the chain. Samples that were still
    // queued at the stop are thus shown.
    if (shared_.samplingRunning || trailingRefresh_) {
        refreshTimer_->start(kRefreshMs);
    }
    if (!shared_.samplingRunning) {
        trailingRefresh_ = false;
    }
}

// Sets the range symmetrically around zero again, so an earlier shift or zoom of this channel is
// lost: 200 units per division give -1000 to 1000.
void WaveformPage::OnUnitsEdited(int k) {
    ReadEdits();
    PushGraphLine* line = graph_->FindLine(k);
    line->homeMax = line->viewMax = 5.0 * unitsPerDivision_[k];
    line->homeMin = line->viewMin = -5.0 * unitsPerDivision_[k];
    graph_->update();
}

void WaveformPage::OnXPointsEdited() {
    ReadEdits();
    graph_->windowPoints = 10 * xPointsPerDivision_;
    // Multiplied as double, so a long period times up to 100 000 points cannot overflow an
    // integer. The view then returns to this home range.
    graph_->homeXMax = graph_->homeXMin + static_cast<double>(graph_->xStep) * graph_->windowPoints;
    graph_->viewXMin = graph_->homeXMin;
    graph_->viewXMax = graph_->homeXMax;
    graph_->update();
}

void WaveformPage::OnShift(int k, bool up) {
    PushGraphLine* line = graph_->FindLine(k);
    const double a = shiftAmount_[k];
    // Starts from the home range, not the view, so a zoom is dropped. The result becomes the new
    // home range, and repeated clicks add up.
    const auto [lo, hi] = up ? ShiftRangeUp(line->homeMin, line->homeMax, a)
                             : ShiftRangeDown(line->homeMin, line->homeMax, a);
    line->homeMin = line->viewMin = lo;
    line->homeMax = line->viewMax = hi;
    graph_->update();
}

void WaveformPage::OnColor(int k) {
    // A cancelled dialog gives no value and leaves the colour as it was.
    const auto chosen = ThePrompter().ChooseColor(channelColor_[k]);
    if (chosen) {
        ApplyColor(k, *chosen);
    }
}

// Keeps the three places that hold the colour in step: the member, the button's face and the graph
// line.
void WaveformPage::ApplyColor(int k, const QColor& color) {
    channelColor_[k] = color;
    colorButtons_[k]->SetColor(color);
    if (PushGraphLine* line = graph_->FindLine(k)) {
        line->color = ToColorRef(color);
    }
    graph_->update();
}

void WaveformPage::OnSamples(quint64 run, const SampleBatch& batch) {
    // Batches wait in the event queue, so one from run 4 can arrive after run 5 has begun; its
    // points would otherwise land in the new recording.
    if (run != shared_.run) {
        return;  // fetched before the current recording started
    }
    for (const DecodedSample& s : batch) {
        // The bounds are tested before the channel number is used as an index. Samples of a
        // channel without a valid type are dropped.
        if (s.channel >= 0 && s.channel < 4 && IsChannelType(channels_.type[s.channel])) {
            graph_->PushPoint(s.channel, static_cast<double>(s.value));
        }
    }
    // Sent after the points are in the graph, so the scope panel finds them there. The count is
    // that of the whole batch, including samples skipped above. Repainting is left to the refresh
    // timer.
    emit SamplesPushed(static_cast<int>(batch.size()));
}
