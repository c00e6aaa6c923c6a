#include "ui/tuning/spectrum_page.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <chrono>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_rules.h"
#include "drive/tuning/notch_suggest.h"
#include "drive/tuning/tuning_values.h"
#include "drive/tuning/tuning_write.h"
#include "graph/spectrum_graph.h"
#include "link/line_stats.h"
#include "link/modbus_link.h"
#include "ui/tuning/spectrum_assistant.h"
#include "ui/widgets/gui_mailbox.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

namespace {

constexpr int kFetchButton = 1401;
constexpr int kGraphPlaceholder = 1553;
// The tuning assistant's controls, below the fetch button.
constexpr int kPeakList = 1601;
constexpr int kApplyProposal = 1602;
constexpr int kUndoApply = 1603;
constexpr int kLinkCheckAttempts = 3;
constexpr int kLinkCheckPauseMs = 75;
constexpr int kIdleNapMs = 20;

// Joins a register to its controls: the array index is the row, and the row added to
// kNotchRegisterFirst gives the address. Reordering the rows would send a field's value to another
// register.
struct NotchRow {
    int edit;
    int label;
    const char* labelText;
};

// Registers 155..160 in this order; their messages are kNotchTexts.
constexpr NotchRow kNotchRows[kNotchCount] = {
    {1451, 1555, "陷波1开启"}, {1452, 1554, "第一陷波滤波频率"}, {1453, 1556, "第一陷波滤波深度"},
    {1454, 1557, "陷波2开启"}, {1455, 1558, "第二陷波滤波频率"}, {1456, 1559, "第二陷波滤波深度"},
};

const QString kLinkCaption = QStringLiteral("通信异常");

bool Connected() {
    return theApp().connected != 0;
}

}  // namespace

SpectrumPage::SpectrumPage(QWidget* parent) : PageBase(parent) {
    SetDesignSize(438, 280);
    SetFullScreenStart(false);
    CreateControls();
    readTimer_.setSingleShot(true);
    connect(&readTimer_, &QTimer::timeout, this, &SpectrumPage::ReadAllNotches);
    // Started last, when the controls and the other members exist. pageActive_ is still false
    // here, so the loop only naps until EnterPage.
    worker_ = std::thread([this] { WorkerLoop(); });
}

SpectrumPage::~SpectrumPage() {
    // The flags go first, so the worker leaves its loop on its next test; Wake cuts short a nap it
    // may be in.
    threadExit_ = true;
    pageActive_ = false;
    spectrumRequested_ = false;
    Wake();
    // The worker uses this object; it must be gone before the members are.
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SpectrumPage::CreateControls() {
    static constexpr int kRowY[kNotchCount] = {13, 39, 65, 91, 117, 143};
    for (int row = 0; row < kNotchCount; ++row) {
        const NotchRow& r = kNotchRows[row];
        auto* label = new QLabel(QString::fromUtf8(r.labelText), this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AddControl(label, r.label, 5, kRowY[row] + 2, 60, 15);
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        AddControl(edit, r.edit, 66, kRowY[row], 50, 15);
        edit->installEventFilter(this);
        notch_[static_cast<std::size_t>(row)] = edit;
    }
    auto* fetch = new QPushButton(QStringLiteral("FFT采集"), this);
    AddControl(fetch, kFetchButton, 66, 167, 50, 24);
    connect(fetch, &QPushButton::clicked, this, &SpectrumPage::RequestSpectrum);

    // The graph takes its place from this widget by its id, so the placeholder has to be added
    // before AttachToPlaceholder is called.
    auto* placeholder = new QWidget(this);
    AddControl(placeholder, kGraphPlaceholder, 118, 3, 318, 275);
    graph_ = new SpectrumGraph(this);
    graph_->AttachToPlaceholder(this, kGraphPlaceholder);
    graph_->SetSizingFrame(true);
    graph_->backColor = MakeColorRef(64, 128, 128);
    graph_->gridColor = MakeColorRef(255, 255, 255);
    graph_->xDivisions = 10;
    graph_->yDivisions = 10;
    // The horizontal range follows from these two: 256 points, 4 apart, span 1024, the value given
    // to homeXMax and viewXMax below. Change them together.
    graph_->windowPoints = 256;
    graph_->xStep = 4;
    graph_->homeXMin = graph_->viewXMin = 0;
    graph_->homeXMax = graph_->viewXMax = 1024;
    graph_->AddLine(0, MakeColorRef(255, 0, 0));
    if (PushGraphLine* line = graph_->FindLine(0)) {
        line->visible = true;
        line->homeMin = line->viewMin = -10000;
        line->homeMax = line->viewMax = 10000;
    }
    graph_->showAxes = true;

    auto* peaks = new QListWidget(this);
    AddControl(peaks, kPeakList, 5, 195, 111, 38);
    auto* apply = new QPushButton(QStringLiteral("应用建议"), this);
    AddControl(apply, kApplyProposal, 5, 235, 111, 20);
    undo_ = new QPushButton(QStringLiteral("撤销应用"), this);
    AddControl(undo_, kUndoApply, 5, 257, 111, 20);
    // Stays disabled until an apply has gone through completely, because only then does
    // undoChanges_ hold something to write back.
    undo_->setEnabled(false);
    connect(undo_, &QPushButton::clicked, this, &SpectrumPage::UndoApply);
    assistant_ = new SpectrumAssistant(graph_, peaks, apply, this);
    connect(assistant_, &SpectrumAssistant::applyRequested, this, &SpectrumPage::ApplyNotches);
    Relayout();
}

bool SpectrumPage::eventFilter(QObject* watched, QEvent* event) {
    focusInTexts_.Note(watched, event);
    // WriteNotch may open a message box, which moves the focus and sends further events through
    // this filter before it returns; handlingField_ keeps those from starting a second write.
    if (event->type() == QEvent::FocusOut && !handlingField_) {
        // Focus moving to another window (a message box among them) is not the
        // user leaving the field; a field left as it was is not written.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (int row = 0; row < kNotchCount; ++row) {
                QLineEdit* edit = notch_[static_cast<std::size_t>(row)];
                if (watched != edit) {
                    continue;
                }
                const bool changed = focusInTexts_.ChangedSinceFocusIn(edit);
                if (changed) {
                    // Made the new baseline before the write, so leaving the field again without
                    // another edit does not send the same value twice.
                    focusInTexts_.Rebase(edit);
                    handlingField_ = true;
                    WriteNotch(row, "spectrum page notch field");
                    handlingField_ = false;
                }
                focusInTexts_.Left(edit, changed);
            }
        }
    }
    return PageBase::eventFilter(watched, event);
}

void SpectrumPage::EnterPage() {
    pageActive_ = true;
    left_ = false;
    Wake();
    if (theApp().connected != 0) {
        // A one-shot delay of kReadDelayMs; ReadAllNotches tests the connection again when it
        // fires, and LeavePage cancels it if the page is left sooner.
        readTimer_.start(kReadDelayMs);
    }
}

void SpectrumPage::LeavePage() {
    // A hidden page reads nothing, not even the pending read of its settings.
    readTimer_.stop();
    left_ = true;
    if (pageActive_) {
        pageActive_ = false;
        spectrumRequested_ = false;
    }
    // The worker's jobs check pageActive_ when they run, and whatever the
    // next page sends queues behind the one under way: nothing to wait for.
}

void SpectrumPage::FinishLinkUse() {
    // Nothing may start on a link that is about to close; EnterPage resumes.
    pageActive_ = false;
    // Unlike LeavePage this does not set left_, so jobs already queued may still show their
    // messages.
    spectrumRequested_ = false;
}

void SpectrumPage::RequestSpectrum() {
    // A flag and not a queue: clicks made while a fetch is waiting or running merge into that one
    // fetch, which clears the flag when it ends.
    spectrumRequested_ = true;
    Wake();
}

namespace {

// One notch register written and read back, as the page's link job runs it.
TuningWrite WriteNotchWord(CKelvaraApp& app, LinkPort* port, int row, std::uint16_t value,
                           const char* action) {
    // Lives until the function returns, so the write below happens inside the scope and is
    // journaled under this action.
    const JournalActionScope scope(app, action);
    return WriteTuningWords(app, port, kNotchRegisterFirst + row, &value, 1);
}

}  // namespace

bool SpectrumPage::ReportNotchWrite(int row, const TuningWrite& w) {
    CKelvaraApp& app = theApp();
    // A write that ends after the page was left says nothing over another page.
    if (!w.written) {
        app.commError = 1;
        if (!left_) {
            ThePrompter().Message(QString::fromUtf16(kNotchTexts[row].writeFailed), kLinkCaption,
                                  PromptIcon::Error);
        }
    }
    app.commError = w.read ? 0 : 1;
    if (!w.read && !left_) {
        ThePrompter().Message(QString::fromUtf16(kNotchTexts[row].readFailed), kLinkCaption,
                              PromptIcon::Error);
    }
    return w.written && w.read;
}

void SpectrumPage::WriteNotch(int row, const char* action) {
    if (!Connected()) {
        return;
    }
    // Empty when the text gives no register value. The conversion happens here, before any job is
    // posted, so the job never has to touch the field.
    const std::optional<std::uint16_t> word =
        NotchWordOf(notch_[static_cast<std::size_t>(row)]->text().toStdU16String());
    if (!word) {
        // Read as 0 it would switch a notch off that nobody chose to: refused,
        // and the field shows again what the drive holds.
        ThePrompter().Message(ToQString(kNotANumberText), ToQString(kRangeErrorCaption),
                              PromptIcon::Error);
        ReadAllNotches();
        return;
    }
    const std::uint16_t value = *word;
    // The job runs after this function may have returned, so it holds copies. Of action only the
    // pointer is copied, which is why callers pass string literals.
    PostFieldCommand(
        this,
        [row, value, action](LinkPort*& port) {
            return WriteNotchWord(theApp(), port, row, value, action);
        },
        [this, row](const TuningWrite& w) { ReportNotchWrite(row, w); });
}

namespace {

// "第一陷波滤波频率 (P1-56): 0 -> 600 Hz"
QString ChangeLine(const NotchRegisterChange& c) {
    // Address 159 gives row 4 and 4 % 3 = 1, a frequency, so the unit is Hz; 160 gives row 5 and
    // remainder 2, a depth in percent; 158 gives row 3 and remainder 0, a switch without a unit.
    const int row = c.address - kNotchRegisterFirst;
    const int inNotch = row % 3;
    const QString unit = inNotch == 1   ? QStringLiteral(" Hz")
                         : inNotch == 2 ? QStringLiteral(" %")
                                        : QString();
    // %6 stands twice, so the unit follows both the old and the new value. It is filled in last,
    // so the percent sign it may contain is not taken for a marker.
    return QStringLiteral("%1 (P%2-%3): %4%6 -> %5%6")
        .arg(QString::fromUtf8(kNotchRows[row].labelText))
        .arg(c.address / 100)
        .arg(c.address % 100, 2, 10, QLatin1Char('0'))
        .arg(c.from)
        .arg(c.to)
        .arg(unit);
}

const QString kApplyCaption = QStringLiteral("应用建议");

}  // namespace

void SpectrumPage::ApplyNotches(const NotchPlan& plan) {
    if (!Connected()) {
        ThePrompter().Message(QString::fromStdU16String(theApp().cfg.GetShowScreenText(68)),
                              QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    // No changes means the drive already holds what the plan proposes, so nothing is asked and
    // nothing is written.
    const std::vector<NotchRegisterChange> changes = plan.Changes();
    if (changes.empty()) {
        return;
    }
    // Without the configuration's rows the limits are guesses: the drive
    // could be handed a value its maker never allowed.
    const CReadCfgFile& cfg = theApp().cfg;
    for (const NotchProposal& p : plan.proposals) {
        // One notch without configured limits stops the whole plan, so a plan is never applied in
        // part for this reason.
        if (!NotchLimitsFromConfig(cfg, p.notch).configured) {
            // With a first register of 158 the text names P1-59 and P1-60, the two that follow the
            // switch.
            const int first = p.FirstRegister();
            ThePrompter().Message(
                QStringLiteral(
                    "配置文件中没有 P%1-%2 和 P%1-%3 的参数行，陷波%4的频率和深度范围未知，"
                    "建议未写入。")
                    .arg(first / 100)
                    .arg((first + 1) % 100, 2, 10, QLatin1Char('0'))
                    .arg((first + 2) % 100, 2, 10, QLatin1Char('0'))
                    .arg(p.notch),
                kApplyCaption, PromptIcon::Warning);
            return;
        }
    }
    QString text = QStringLiteral("将写入以下参数：\n");
    for (const NotchRegisterChange& c : changes) {
        text += ChangeLine(c) + QLatin1Char('\n');
    }
    text += QStringLiteral("是否写入？");
    // Only an explicit Yes goes on; closing the question any other way leaves the drive as it is.
    if (ThePrompter().Message(text, kApplyCaption, PromptIcon::Question, PromptButtons::YesNo) !=
        PromptResult::Yes) {
        return;
    }
    // The closure runs only after the last write succeeded, so undoChanges_ is replaced by
    // complete applies alone. It keeps its own copy of changes, as the local one is gone by then.
    WriteChanges(changes, "spectrum page assistant apply", [this, changes] {
        // Back in the reverse order: the switch first, so the filter never
        // runs on a half-restored setting.
        undoChanges_.clear();
        // Each entry also swaps its values. Applied as 156: 0 -> 600, then 155: 0 -> 1, the undo
        // list is 155: 1 -> 0, then 156: 600 -> 0.
        for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
            undoChanges_.push_back({c->address, c->to, c->from});
        }
        undo_->setEnabled(true);
        RequestSpectrum();
    });
}

void SpectrumPage::UndoApply() {
    if (undoChanges_.empty()) {
        return;
    }
    if (!Connected()) {
        ThePrompter().Message(QString::fromStdU16String(theApp().cfg.GetShowScreenText(68)),
                              QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    // WriteChanges copies the list into its steps before the closure clears it. If a write fails
    // the closure does not run, so the list and the button stay and the undo can be tried again.
    WriteChanges(undoChanges_, "spectrum page assistant undo", [this] {
        undoChanges_.clear();
        undo_->setEnabled(false);
        RequestSpectrum();
    });
}

void SpectrumPage::WriteChanges(const std::vector<NotchRegisterChange>& changes, const char* action,
                                std::function<void()> after) {
    struct Step {
        int row = 0;
        std::uint16_t value = 0;
        TuningWrite outcome;
    };
    // The job below copies steps where it could have moved them: the reply callback takes
    // steps.size() in the same call, and the order in which the two arguments are evaluated is not
    // fixed.
    std::vector<Step> steps;
    for (const NotchRegisterChange& c : changes) {
        steps.push_back({c.address - kNotchRegisterFirst, c.to, {}});
    }
    // The writes go as one command, each as if the user had entered it; the
    // first that fails ends it, and its own message says what failed.
    PostPageCommand(
        this,
        [steps, action](LinkPort*& port) mutable {
            // Holds just the steps that were tried, a failed one included as the last, so the
            // callback can report it and leaves the fields of later steps alone.
            std::vector<Step> done;
            for (Step& step : steps) {
                step.outcome = WriteNotchWord(theApp(), port, step.row, step.value, action);
                done.push_back(step);
                if (!step.outcome.written || !step.outcome.read) {
                    break;
                }
            }
            return done;
        },
        [this, all = steps.size(), after = std::move(after)](const std::vector<Step>& done) {
            // Runs in write order and stops at the first failure, before after() is reached. A
            // field shows the value read back, or the value sent if the read-back gave none.
            for (const Step& step : done) {
                QLineEdit* edit = notch_[static_cast<std::size_t>(step.row)];
                edit->setText(
                    QString::number(step.outcome.read ? step.outcome.back[0] : step.value));
                // Text set by the program must not count as an edit, or leaving the field would
                // write the register once more.
                focusInTexts_.Rebase(edit);
                if (!ReportNotchWrite(step.row, step.outcome)) {
                    return;
                }
            }
            if (done.size() == all) {
                after();
            }
        });
}

void SpectrumPage::ReadAllNotches() {
    // WriteNotch calls this directly too; a delayed read still pending would only repeat the work.
    readTimer_.stop();
    if (!Connected()) {
        return;
    }
    struct Notches {
        bool ok[kNotchCount] = {};
        std::uint16_t value[kNotchCount] = {};
    };
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [](LinkPort*& port) {
            Notches n;
            // Read one at a time, so a register that does not answer costs only its own row and
            // the others still reach their fields.
            for (int row = 0; row < kNotchCount; ++row) {
                n.ok[row] = ReadRegisters(port, kNotchRegisterFirst + row, 1, &n.value[row]) == 1;
            }
            return n;
        },
        [this](const Notches& n) {
            QString collected;
            for (int row = 0; row < kNotchCount; ++row) {
                if (n.ok[row]) {
                    QLineEdit* edit = notch_[static_cast<std::size_t>(row)];
                    // The closure carries its own copy of the value, so it still holds if it is
                    // run after this callback has returned.
                    focusInTexts_.ShowOrHold(edit, [this, edit, v = n.value[row]] {
                        edit->setText(QString::number(v));
                        focusInTexts_.Rebase(edit);
                    });
                } else {
                    // Failures are gathered into one text, so six unanswered registers give one
                    // message box and not six.
                    collected += QString::fromUtf16(kNotchTexts[row].collectedReadFailed);
                }
            }
            // The last read decides, as when each was read on its own.
            theApp().commError = n.ok[kNotchCount - 1] ? 0 : 1;
            if (!collected.isEmpty() && !left_) {
                ThePrompter().Message(collected, kLinkCaption, PromptIcon::Error);
            }
        });
}

void SpectrumPage::ShowSpectrum(const std::optional<std::vector<double>>& values,
                                const std::optional<std::array<std::uint16_t, 6>>& notchWords) {
    // A measurement compared with the one before keeps its scale (widened
    // only to hold both), so a peak that came down is seen lower.
    const PushGraphLine* line = graph_->FindLine(0);
    // Taken before ClearPoints and AutoScale alter the line. A failed measurement leaves the graph
    // empty, so the one after it gets a scale of its own.
    const bool compared = line != nullptr && !line->points.empty() && values;
    const double oldMin = compared ? line->homeMin : 0.0;
    const double oldMax = compared ? line->homeMax : 0.0;
    graph_->ClearPoints();
    if (values) {
        for (const double v : *values) {
            graph_->PushPoint(v);
        }
        graph_->AutoScale();
        if (PushGraphLine* l = graph_->FindLine(0); l != nullptr && compared) {
            // With an old range of 0 to 80 and a new one of 0 to 50 the scale stays 0 to 80; a new
            // top of 95 widens it to 95.
            l->homeMin = l->viewMin = std::min(oldMin, l->homeMin);
            l->homeMax = l->viewMax = std::max(oldMax, l->homeMax);
        }
    }
    graph_->update();
    const CReadCfgFile& cfg = theApp().cfg;
    // Called for a failed measurement as well, with values empty, so the assistant hears of every
    // answer.
    assistant_->Measured(values, notchWords,
                         {NotchLimitsFromConfig(cfg, 1), NotchLimitsFromConfig(cfg, 2)});
    emit spectrumShown(values.has_value());
}

// Waits without a condition, so it may end early, and a wake that comes before the wait begins is
// not remembered. Callers therefore test the flags again afterwards, and the timeout bounds any
// delay.
void SpectrumPage::Nap(int ms) {
    std::unique_lock lock(napMutex_);
    napWake_.wait_for(lock, std::chrono::milliseconds(ms));
}

// Taking the mutex for a moment keeps the notification from falling between Nap's lock and its
// wait.
void SpectrumPage::Wake() {
    { std::lock_guard lock(napMutex_); }
    napWake_.notify_all();
}

void SpectrumPage::WorkerLoop() {
    while (!threadExit_) {
        // The order sets the precedence: an inactive or unconnected page does nothing, and a
        // waiting request goes before another link check.
        if (theApp().connected == 0 || !pageActive_) {
            Nap(kIdleNapMs);
        } else if (spectrumRequested_) {
            FetchSpectrum();
        } else {
            CheckLink();
        }
    }
}

void SpectrumPage::FetchSpectrum() {
    CKelvaraApp& app = theApp();
    std::vector<std::uint16_t> words(kSpectrumWords);
    std::array<std::uint16_t, kNotchCount> notchWords{};
    bool notchesRead = false;
    bool skipped = false;
    const int n = app.Link().Call(&worker_, LinkOwner::Priority::Background, [&](LinkPort*& port) {
        // Checked again in the job: LeavePage may have run meanwhile.
        if (!pageActive_ || !spectrumRequested_ || app.connected == 0) {
            skipped = true;
            return -1;
        }
        SetLinkTimeouts(port, 500, 500);
        const int got = ReadSpectrumBlock(port, words.data(), kSpectrumWords);
        SetLinkTimeouts(port, 100, 500);
        // The notches the drive measured through: the assistant starts from them.
        notchesRead = got == kSpectrumWords && ReadRegisters(port, kNotchRegisterFirst, kNotchCount,
                                                             notchWords.data()) == kNotchCount;
        return got;
    });
    if (skipped) {
        return;
    }
    std::optional<std::vector<double>> values = DecodeSpectrum(words.data(), n);
    app.commError = values ? 0 : 1;
    // Cleared before the result is posted: a click made once the result shows
    // is a new request and must not be lost.
    spectrumRequested_ = false;
    // Painting happens on the GUI thread; the finished line crosses in one move.
    std::optional<std::array<std::uint16_t, kNotchCount>> notches;
    if (notchesRead) {
        notches = notchWords;
    }
    // This worker is joined before the page goes, so the guard may be taken here.
    SendToGui(this, [this, v = std::move(values), notches] { ShowSpectrum(v, notches); });
}

void SpectrumPage::CheckLink() {
    CKelvaraApp& app = theApp();
    for (int attempt = 0; attempt < kLinkCheckAttempts; ++attempt) {
        if (attempt > 0) {
            CountRetry();
        }
        bool skipped = false;
        const bool ok =
            app.Link().Call(&worker_, LinkOwner::Priority::Background, [&](LinkPort*& port) {
                // Gives way to a spectrum request that came in while this job was queued; a
                // skipped check counts neither as success nor as failure.
                if (!pageActive_ || app.connected == 0 || spectrumRequested_) {
                    skipped = true;
                    return false;
                }
                // The word itself is thrown away; that register 0 answers is all that counts.
                std::uint16_t word = 0;
                return ReadRegisters(port, 0, 1, &word) == 1;
            });
        if (skipped) {
            return;
        }
        if (ok) {
            app.commError = 0;
            return;
        }
        Nap(kLinkCheckPauseMs);
        if (threadExit_) {
            return;
        }
    }
    // Reached after three failed reads, two of them counted as retries, so a single lost reply
    // does not raise the error.
    app.commError = 1;
}
