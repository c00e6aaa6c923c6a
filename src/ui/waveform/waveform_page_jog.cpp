// The JOG group of the waveform page: load the three JOG parameters, check and
// write them, and run the motor while "-" or "+" is held.
#include <climits>

#include "base/text_util.h"
#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/waveform/jog_write.h"
#include "link/modbus_link.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/hold_button.h"
#include "ui/widgets/link_jobs.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/prompter.h"
#include "ui/widgets/qt_text.h"

void WaveformPage::SetJogControlsEnabled(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(jogSpeedEdit_), static_cast<QWidget*>(jogAccelEdit_),
                       static_cast<QWidget*>(jogDecelEdit_), static_cast<QWidget*>(jogOkButton_),
                       static_cast<QWidget*>(jogMinus_), static_cast<QWidget*>(jogPlus_)}) {
        w->setEnabled(on);
    }
    for (QWidget* l : jogLabels_) {
        l->setEnabled(on);
    }
}

bool WaveformPage::RequireConnected() {
    if (theApp().connected != 0) {
        return true;
    }
    ThePrompter().Message(ToQString(theApp().cfg.GetShowScreenText(68)), QStringLiteral("通讯异常"),
                          PromptIcon::Error);
    return false;
}

std::optional<std::array<int, 3>> WaveformPage::JogAddressesOrRefuse() {
    const CReadCfgFile& cfg = theApp().cfg;
    if (!HasJogSection(cfg)) {
        SetJogControlsEnabled(false);
        ThePrompter().Message(QStringLiteral("配置文件中没有JOG模式参数，JOG功能不可用!"),
                              QStringLiteral("Error"), PromptIcon::Error);
        return std::nullopt;
    }
    const auto addresses = JogAddresses(cfg);
    if (!addresses) {
        ThePrompter().Message(
            QStringLiteral("配置文件中JOG模式存在参数的地址不在有效驱动参数地址范围内!"),
            QStringLiteral("Error"), PromptIcon::Error);
    }
    return addresses;
}

void WaveformPage::OnJogLoad() {
    if (!RequireConnected()) {
        return;
    }
    CKelvaraApp& app = theApp();
    const auto addresses = JogAddressesOrRefuse();
    if (!addresses) {
        return;
    }
    // After a stop the drive did not confirm, the motor may still run: the
    // buttons come back only once a stop has gone through. The stop and the
    // read of P0 go as one job.
    struct Loaded {
        bool sentStop = false;
        bool stopped = true;
        FailureCause stopCause;
        bool read = false;
        std::u16string readError;
    };
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [&app, stopFirst = jogStopUnconfirmed_](LinkPort*& port) {
            Loaded l;
            if (stopFirst) {
                l.sentStop = true;
                int code = 0;
                l.stopped = WriteJogWord(port, kJogRunRegister, 0, code);
                if (!l.stopped) {
                    l.stopCause = LastFailureCause(code);
                    return l;
                }
            }
            l.read = app.ReadParameterGroup(0, l.readError);
            return l;
        },
        [this, addresses = *addresses](const Loaded& l) {
            CKelvaraApp& a = theApp();
            if (!l.stopped) {
                RefuseJogWrite(kJogRunRegister, l.stopCause);
                return;
            }
            if (l.sentStop) {
                jogStopUnconfirmed_ = false;
            }
            if (jogStopUnconfirmed_) {
                return;  // a stop queued before this load failed meanwhile
            }
            if (!l.read) {
                // Old or zero words in the fields would go back to the drive
                // with "确定": nothing is offered until a read works.
                a.commError = 1;
                SetJogControlsEnabled(false);
                ThePrompter().Message(ToQString(l.readError), QStringLiteral("通讯异常"),
                                      PromptIcon::Error);
                return;
            }
            a.commError = 0;
            jog_ = JogValuesFromWords(static_cast<std::uint16_t>(a.paramImage[addresses[0]]),
                                      static_cast<std::uint16_t>(a.paramImage[addresses[1]]),
                                      static_cast<std::uint16_t>(a.paramImage[addresses[2]]));
            ShowFields();
            SetJogControlsEnabled(true);
        });
}

void WaveformPage::WriteJogRegister(int address, int value, bool isStop) {
    // Queued in the order pressed and released: a stop always follows the run
    // it ends on the line.
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [address, value](LinkPort*& port) {
            int code = 0;
            const bool written = WriteJogWord(port, address, value, code);
            return std::make_pair(written, LastFailureCause(code));
        },
        [this, address, isStop](const std::pair<bool, FailureCause>& written) {
            if (written.first) {
                theApp().commError = 0;
                return;
            }
            if (isStop) {
                jogStopUnconfirmed_ = true;
            }
            RefuseJogWrite(address, written.second);
        });
}

void WaveformPage::RefuseJogWrite(int address, const FailureCause& cause) {
    SetJogControlsEnabled(false);
    ThePrompter().Message(ToQString(WriteFailureText(address, cause)), QStringLiteral("通讯异常"),
                          PromptIcon::Error);
    theApp().commError = 1;
}

void WaveformPage::OnJogOk() {
    if (!RequireConnected()) {
        return;
    }
    ReadEdits();
    CKelvaraApp& app = theApp();
    // A lone sign reads as 0, a value nobody typed: refused as out of range.
    JogValues typed = jog_;
    if (!jogSpeedEdit_->HasDigits()) {
        typed.speed = INT_MIN;
    }
    if (!jogAccelEdit_->HasDigits()) {
        typed.accelTime = INT_MIN;
    }
    if (!jogDecelEdit_->HasDigits()) {
        typed.decelTime = INT_MIN;
    }
    auto refusal = JogPageRangeRefusal(typed);
    if (!refusal) {
        refusal = JogRangeRefusal(app.cfg, jog_);
    }
    if (refusal) {
        ThePrompter().Message(ToQString(*refusal), QStringLiteral("数据超出范围"),
                              PromptIcon::Error);
        return;
    }
    // The configured addresses index the parameter image: refuse them here too.
    const auto addresses = JogAddressesOrRefuse();
    if (!addresses) {
        return;
    }
    PostLinkJob(
        this, LinkOwner::Priority::User,
        [&app, addresses = *addresses, values = jog_](LinkPort*& port) {
            const JournalActionScope action(app, "waveform page JOG settings");
            return WriteJogSettings(app, port, addresses, values);
        },
        [this](const JogWriteOutcome& out) {
            if (out.failedAddress >= 0) {
                RefuseJogWrite(out.failedAddress, out.cause);
                return;
            }
            ThePrompter().Message(QStringLiteral("JOG参数设置成功!"), QStringLiteral("Success"));
        });
}

void WaveformPage::OnJogPress(HoldButton* button) {
    int value = 0;
    if (button == jogMinus_) {
        value = 0xFFFF;
    } else if (button == jogPlus_) {
        value = 1;
    } else {
        return;
    }
    if (RequireConnected()) {
        WriteJogRegister(kJogRunRegister, value, false);
    }
}

void WaveformPage::OnJogRelease(HoldButton*) {
    if (!RequireConnected()) {
        return;
    }
    WriteJogRegister(kJogRunRegister, 0, true);
}

void WaveformPage::StopHeldJog() {
    jogMinus_->ReleaseIfHeld();
    jogPlus_->ReleaseIfHeld();
}
