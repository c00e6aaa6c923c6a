/*
 * Shows the drive's input shaping switch and two vibration modes, and writes a changed setting
 * when the user picks it or leaves its field. Register traffic is posted as a job that gets the
 * link port; a second callback then updates the widgets, the shared commError flag and any
 * message. Entering the page starts a delayed read of the five settings, and leaving it stops that
 * read and sets left_, which silences late link failures. Typed frequencies and ratios pass a
 * check, get encoded into register words and are shown again from the read-back, so a field ends
 * up with the drive's value. An oscillation count is turned into a damping ratio and travels
 * through the ratio register.
 */
#include "ui/tuning/vibration_page.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/failure_cause.h"
#include "drive/app/kelvara_app.h"
#include "drive/tuning/tuning_values.h"
#include "drive/tuning/tuning_write.h"
#include "link/modbus_link.h"
#include "ui/widgets/closed_list_wheel.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/prompter.h"

namespace {

// These numbers become the widgets' object names. In the two-element arrays the index is the
// vibration mode, 0 for the first and 1 for the second, the same index the register and text
// tables use.
constexpr int kShapingList = 1521;
constexpr int kStoreButton = 1401;
constexpr int kFrequencyEdit[2] = {1452, 1455};
constexpr int kOscillationEdit[2] = {1453, 1456};
constexpr int kRatioEdit[2] = {1454, 1457};

const QString kLinkCaption = QStringLiteral("通信异常");
// The change journal's name for a field the user typed and left.
constexpr char kFieldAction[] = "vibration page field";

// The flag is shared by the whole application and holds the latest outcome, so a later success
// clears an earlier failure.
void SetCommError(bool failed) {
    theApp().commError = failed ? 1 : 0;
}

bool Connected() {
    return theApp().connected != 0;
}

}  // namespace

// The timer is single-shot, so one entry leads to one read of the settings. The controls must
// exist before that, because the read's answer writes into them.
VibrationPage::VibrationPage(QWidget* parent) : PageBase(parent) {
    // This page keeps its controls where they are; it has no layout table.
    CreateControls();
    readTimer_.setSingleShot(true);
    connect(&readTimer_, &QTimer::timeout, this, &VibrationPage::ReadAllSettings);
}

void VibrationPage::CreateControls() {
    // An id of 0 means the widget gets no object name; the plain labels use this.
    auto place = [](QWidget* w, int id, int x, int y, int width, int height) {
        if (id != 0) {
            w->setObjectName(QString::number(id));
        }
        w->setGeometry(x, y, width, height);
    };
    auto label = [&](const char* text, int x, int y) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        place(l, 0, x, y, 110, 24);
    };
    constexpr int kLabelX = 20;
    constexpr int kFieldX = 136;
    constexpr int kRow = 34;

    label("输入整形", kLabelX, 20);
    shaping_ = new QComboBox(this);
    shaping_->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
    // No entry is selected until the drive's switch has been read, so the page doesn't claim OFF
    // or ON beforehand.
    shaping_->setCurrentIndex(-1);
    IgnoreWheelWhileClosed(shaping_);
    place(shaping_, kShapingList, kFieldX, 20, 120, 24);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so showing the
    // switch value read from the drive doesn't write it back.
    connect(shaping_, &QComboBox::activated, this, &VibrationPage::WriteShapingSwitch);

    const char* frequencyLabels[2] = {"第一振动频率", "第二振动频率"};
    const char* countLabels[2] = {"第一震荡次数", "第二震荡次数"};
    const char* ratioLabels[2] = {"第一阻尼比", "第二阻尼比"};
    for (int mode = 0; mode < 2; ++mode) {
        // Row 0 holds the switch and each mode takes the next three rows. With a row height of 34,
        // mode 0 starts at 20 + 34 * 1 = 54 and mode 1 at 20 + 34 * 4 = 156; the store button
        // follows at 20 + 34 * 7 + 6 = 264.
        const int top = 20 + kRow * (1 + 3 * mode);
        label(frequencyLabels[mode], kLabelX, top);
        label(countLabels[mode], kLabelX, top + kRow);
        label(ratioLabels[mode], kLabelX, top + 2 * kRow);

        frequency_[mode] = new NumberEditF(this);
        frequency_[mode]->setText(QStringLiteral("0"));
        place(frequency_[mode], kFrequencyEdit[mode], kFieldX, top, 120, 24);

        oscillations_[mode] = new NumberEditI(this);
        oscillations_[mode]->SetRange(0, 512);
        oscillations_[mode]->setText(QStringLiteral("5"));
        place(oscillations_[mode], kOscillationEdit[mode], kFieldX, top + kRow, 120, 24);

        ratio_[mode] = new NumberEditF(this);
        ratio_[mode]->setText(QStringLiteral("0"));
        place(ratio_[mode], kRatioEdit[mode], kFieldX, top + 2 * kRow, 120, 24);

        for (QWidget* w :
             {static_cast<QWidget*>(frequency_[mode]), static_cast<QWidget*>(oscillations_[mode]),
              static_cast<QWidget*>(ratio_[mode])}) {
            // The filter is how the page learns that a field was left; a field without it would
            // never be written on leaving.
            w->installEventFilter(this);
        }
    }
    auto* store = new QPushButton(QStringLiteral("参数固化"), this);
    place(store, kStoreButton, kFieldX, 20 + kRow * 7 + 6, 120, 30);
    connect(store, &QPushButton::clicked, this, &VibrationPage::StorePermanently);
    CreateAssistant();
}

bool VibrationPage::eventFilter(QObject* watched, QEvent* event) {
    // Note has to see events before any test below, because the comparison on leaving needs the
    // text the field had when focus came in.
    focusInTexts_.Note(watched, event);
    if (event->type() == QEvent::FocusOut && !handlingField_) {
        // Focus moving to another window (a message box among them) is not the
        // user leaving the field; a field left as it was is not written.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const auto* edit = qobject_cast<const QLineEdit*>(watched);
        const bool left = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
                          edit != nullptr;
        const bool changed = left && focusInTexts_.ChangedSinceFocusIn(edit);
        if (changed) {
            // The new text becomes the baseline before the write is posted, so leaving the field
            // again without typing doesn't send it twice.
            focusInTexts_.Rebase(edit);
            // While one field is handled, a further FocusOut, such as one caused by a message box
            // opening, is ignored and can't start a second write.
            handlingField_ = true;
            for (int mode = 0; mode < 2; ++mode) {
                if (watched == frequency_[mode]) {
                    WriteFrequency(mode, kFieldAction);
                } else if (watched == ratio_[mode]) {
                    LeaveRatio(mode);
                } else if (watched == oscillations_[mode]) {
                    LeaveOscillations(mode, kFieldAction);
                }
            }
            handlingField_ = false;
        }
        if (left) {
            // Reported for an unchanged field too, with the flag telling the two cases apart.
            focusInTexts_.Left(edit, changed);
        }
    }
    // The event is passed on in all cases, so the edits still get their normal focus handling.
    return PageBase::eventFilter(watched, event);
}

// Clearing left_ lets link failures be reported again, even when there is no connection and no
// read is started. Entering again before the timer fires restarts the delay and doesn't add a
// second read.
void VibrationPage::EnterPage() {
    left_ = false;
    if (theApp().connected != 0) {
        readTimer_.start(kReadDelayMs);
    }
}

void VibrationPage::LeavePage() {
    // A hidden page reads nothing, not even the pending read of its settings.
    readTimer_.stop();
    left_ = true;
}

void VibrationPage::LinkFailure(const char16_t* text) const {
    // A job that ends after the page was left says nothing over another page.
    if (!left_) {
        ThePrompter().Message(QString::fromUtf16(text), kLinkCaption, PromptIcon::Error);
    }
}

// Takes the same path as entering, so the settings are fetched after the delay once a connection
// exists.
void VibrationPage::OnMenuConnect() {
    EnterPage();
}

void VibrationPage::ReadFrequencyInto(int mode) {
    PostRead(
        kFrequencyRegister[mode], 2, ShapingTexts(mode).frequencyReadFailed,
        [this, mode](const std::array<std::uint16_t, 2>& w) { ShowFrequency(mode, w[0], w[1]); });
}

// The frequency spans two registers, high word first. Rebase follows SetValue so that the drive's
// value counts as the unchanged text; without it, the next time the user left the field this value
// would look like an edit and be written back. The words are captured by value, so the callback
// doesn't depend on this call's arguments staying alive.
void VibrationPage::ShowFrequency(int mode, std::uint16_t high, std::uint16_t low) {
    focusInTexts_.ShowOrHold(frequency_[mode], [this, mode, high, low] {
        frequency_[mode]->SetValue(DecodeFrequency(high, low));
        focusInTexts_.Rebase(frequency_[mode]);
    });
}

void VibrationPage::ReadRatioInto(int mode) {
    PostRead(kRatioRegister[mode], 1, ShapingTexts(mode).ratioReadOnlyFailed,
             [this, mode](const std::array<std::uint16_t, 2>& w) { ShowRatio(mode, w[0]); });
}

// Reads one or two registers and hands the words to `show` if all of them arrived. The count must
// not exceed 2, the size of the buffer; with a count of 1 the second word stays 0 and the ratio
// callback ignores it. On failure the field keeps its text. The job captures plain values, while
// the answer callback does all the work on the page.
void VibrationPage::PostRead(int address, int count, const char16_t* failed,
                             std::function<void(const std::array<std::uint16_t, 2>&)> show) {
    struct Read {
        bool ok = false;
        std::array<std::uint16_t, 2> words{};
    };
    PostFieldCommand(
        this,
        [address, count](LinkPort*& port) {
            Read r;
            r.ok = ReadRegisters(port, address, count, r.words.data()) == count;
            return r;
        },
        [this, failed, show = std::move(show)](const Read& r) {
            SetCommError(!r.ok);
            if (!r.ok) {
                LinkFailure(failed);
                return;
            }
            show(r.words);
        });
}

void VibrationPage::ShowRatio(int mode, std::uint16_t word) {
    focusInTexts_.ShowOrHold(ratio_[mode], [this, mode, word] {
        ratio_[mode]->SetValue(DecodeRatio(word));
        focusInTexts_.Rebase(ratio_[mode]);
    });
}

void VibrationPage::WriteFrequency(int mode, const char* action) {
    if (!Connected()) {
        return;
    }
    // A text that is not a number is never sent as the 0 it reads as.
    const float v = frequency_[mode]->GetValue();
    // A rejected entry is replaced by reading the register again, so the field returns to what the
    // drive holds and nothing is written.
    if (frequency_[mode]->Verify() != 0 || !FrequencyAccepted(v)) {
        ReadFrequencyInto(mode);
        return;
    }
    const FrequencyWords f = EncodeFrequency(v);
    const ShapingModeTexts& texts = ShapingTexts(mode);
    PostWrite(kFrequencyRegister[mode], {f.high, f.low}, 2, action, texts.frequencyWriteFailed,
              texts.frequencyReadFailed,
              [this, mode](const TuningWrite& w) { ShowFrequency(mode, w.back[0], w.back[1]); });
}

void VibrationPage::WriteRatio(int mode, float ratio, const char* action) {
    const ShapingModeTexts& texts = ShapingTexts(mode);
    // The ratio fills one register. The 0 merely pads the two-word array, and the count of 1 keeps
    // it from being sent.
    PostWrite(kRatioRegister[mode], {EncodeRatio(ratio), 0}, 1, action, texts.ratioWriteFailed,
              texts.ratioReadAfterWriteFailed,
              [this, mode](const TuningWrite& w) { ShowRatio(mode, w.back[0]); });
}

// Common path for frequency and ratio writes. The words are written and read back in one job, and
// `show` receives the read-back, not the typed value, so any rounding by the encoding becomes
// visible. The action name is set by a scope object inside the job, because that is where the
// write takes place.
void VibrationPage::PostWrite(int address, std::array<std::uint16_t, 2> words, int count,
                              const char* action, const char16_t* writeFailed,
                              const char16_t* readFailed,
                              std::function<void(const TuningWrite&)> show) {
    CKelvaraApp& app = theApp();
    PostFieldCommand(
        this,
        [&app, address, words, count, action](LinkPort*& port) {
            const JournalActionScope scope(app, action);
            return WriteTuningWords(app, port, address, words.data(), count);
        },
        [this, writeFailed, readFailed, show = std::move(show)](const TuningWrite& w) {
            // A failed write doesn't end the callback: if the read-back worked, the field still
            // changes to the value the drive holds. If both failed, both messages are raised,
            // write first.
            if (!w.written) {
                SetCommError(true);
                LinkFailure(writeFailed);
            }
            SetCommError(!w.read);
            if (!w.read) {
                LinkFailure(readFailed);
                return;
            }
            show(w);
        });
}

void VibrationPage::LeaveRatio(int mode) {
    if (!Connected()) {
        return;
    }
    const float r = ratio_[mode]->GetValue();
    if (ratio_[mode]->Verify() == 0 && RatioAccepted(r)) {
        WriteRatio(mode, r, kFieldAction);
        return;
    }
    ReadRatioInto(mode);
}

// The count has no register of its own on this page, so it is converted to a damping ratio and
// written there; the ratio field then shows the read-back, while the count stays as typed. A count
// with no matching ratio is reset to 0 and nothing is sent, connected or not.
void VibrationPage::LeaveOscillations(int mode, const char* action) {
    const auto ratio = RatioForOscillations(oscillations_[mode]->GetValue());
    if (!ratio) {
        oscillations_[mode]->SetValue(0);
        return;
    }
    if (Connected()) {
        WriteRatio(mode, *ratio, action);
    }
}

void VibrationPage::WriteShapingSwitch(int index) {
    // The list index doubles as the register value, 0 for OFF and 1 for ON. An index of -1,
    // meaning no selection, must not reach the cast to an unsigned word.
    if (!Connected() || (index != 0 && index != 1)) {
        return;
    }
    CKelvaraApp& app = theApp();
    PostFieldCommand(
        this,
        [&app, index](LinkPort*& port) {
            const JournalActionScope scope(app, "vibration page shaping switch");
            // The journal entry is prepared before the write and appended after it with the
            // outcome, so a refused write is recorded as well.
            const JournalEntry entry = JournalEntryFor(app, kShapingSwitchRegister, index, port);
            const bool accepted =
                WriteRegister(port, kShapingSwitchRegister, static_cast<std::uint16_t>(index)) == 1;
            AppendJournal(app, entry, accepted);
            return accepted;
        },
        [this](bool ok) {
            SetCommError(!ok);
            if (!ok) {
                LinkFailure(kShapingSwitchWriteFailed);
            }
        });
}

void VibrationPage::ReadAllSettings() {
    // Drops a read still waiting on the timer, so a direct call isn't followed by a second one.
    readTimer_.stop();
    if (!Connected()) {
        return;
    }
    // The five reads go as one job; the fields change when its answer comes.
    struct Settings {
        bool switchOk = false;
        std::uint16_t switchWord = 0;
        bool frequencyOk[2] = {};
        std::uint16_t frequency[2][2] = {};
        bool ratioOk[2] = {};
        std::uint16_t ratio[2] = {};
    };
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [](LinkPort*& port) {
            Settings s;
            // A failed read doesn't stop the others; each result carries its own flag, so the
            // fields that could be read are still updated.
            s.switchOk = ReadRegisters(port, kShapingSwitchRegister, 1, &s.switchWord) == 1;
            for (int mode = 0; mode < 2; ++mode) {
                s.frequencyOk[mode] =
                    ReadRegisters(port, kFrequencyRegister[mode], 2, s.frequency[mode]) == 2;
                s.ratioOk[mode] = ReadRegisters(port, kRatioRegister[mode], 1, &s.ratio[mode]) == 1;
            }
            return s;
        },
        [this](const Settings& s) {
            // A word other than 0 or 1 has no list entry, so the selection stays as it was.
            if (s.switchOk && (s.switchWord == 0 || s.switchWord == 1)) {
                shaping_->setCurrentIndex(s.switchWord);
            }
            for (int mode = 0; mode < 2; ++mode) {
                if (s.frequencyOk[mode]) {
                    ShowFrequency(mode, s.frequency[mode][0], s.frequency[mode][1]);
                }
                if (s.ratioOk[mode]) {
                    ShowRatio(mode, s.ratio[mode]);
                }
            }
            // The last read decides, as when each was read on its own.
            SetCommError(!s.ratioOk[1]);
            // In the order of kShapingReadFailedTexts.
            const bool failed[kShapingReads] = {!s.switchOk, !s.frequencyOk[0], !s.ratioOk[0],
                                                !s.frequencyOk[1], !s.ratioOk[1]};
            // Failures are gathered into one message instead of up to five boxes. If the switch
            // and the first ratio fail, the flags are {true, false, true, false, false}: the
            // message covers those two, yet commError ends at 0 because the second ratio, read
            // last, succeeded.
            const std::u16string collected =
                CollectReadFailures(failed, kShapingReadFailedTexts, kShapingReads);
            if (!collected.empty() && !left_) {
                ThePrompter().Message(QString::fromStdU16String(collected), kLinkCaption,
                                      PromptIcon::Error);
            }
        });
}

void VibrationPage::StorePermanently() {
    CKelvaraApp& app = theApp();
    if (!Connected()) {
        ThePrompter().Message(QString::fromStdU16String(app.cfg.GetShowScreenText(68)),
                              QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    // Storing takes the drive up to three seconds before it answers: the
    // page waits, busy, and the window goes on.
    PostPageCommand(
        this,
        [&app](LinkPort*& port) {
            const JournalActionScope scope(app, "vibration page store");
            int code = 0;
            // Both timeouts are raised to 3000 for this one write, since the usual values would
            // give up before the drive answers.
            SetLinkTimeouts(port, 3000, 3000);
            const bool accepted = WriteRegisterEx(port, kStorePermanentlyRegister, 1, code) == 1;
            // The cause is taken from this write's code before the port is used for anything else.
            const FailureCause cause = LastFailureCause(code);
            // No return lies between raising and restoring the timeouts, so later jobs get the
            // short ones back whether the store worked or not.
            SetLinkTimeouts(port, 100, 500);
            JournalRegisterWrite(app, kStorePermanentlyRegister, 1, accepted);
            return std::make_pair(accepted, cause);
        },
        [&app](const std::pair<bool, FailureCause>& stored) {
            SetCommError(!stored.first);
            if (stored.first) {
                ThePrompter().Message(QString::fromStdU16String(app.cfg.GetShowScreenText(108)),
                                      QStringLiteral("Success"));
                return;
            }
            // The failure text joins the general message with the reason worked out in the job;
            // the cause is looked at in this branch alone.
            const std::u16string text = app.cfg.GetShowScreenText(106) +
                                        WriteFailureText(kStorePermanentlyRegister, stored.second);
            ThePrompter().Message(QString::fromStdU16String(text), QStringLiteral("Fail"),
                                  PromptIcon::Error);
        });
}
