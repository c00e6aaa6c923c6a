// The vibration page's tuning assistant: the residual vibration of a recorded
// move read off the waveform page, and the input shaping it calls for, entered
// through the page's own fields and writes.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "drive/app/kelvara_app.h"
#include "ui/tuning/vibration_page.h"
#include "ui/widgets/number_edit.h"
#include "ui/widgets/prompter.h"

namespace {

constexpr int kAssistantGroup = 1620;
constexpr int kAssistantChannel = 1621;
constexpr int kAssistantAnalyse = 1622;
constexpr int kAssistantResult = 1623;
constexpr int kAssistantChoices = 1624;
constexpr int kAssistantApply = 1625;
// Limits the list only. ApplyShapingProposal takes the first entry of the ranking, which is also
// the first row shown.
constexpr int kShownChoices = 3;
constexpr char kApplyAction[] = "vibration page assistant apply";

}  // namespace

void VibrationPage::CreateAssistant() {
    // The controls are the page's own children (the page finds its controls
    // among those), laid over the group box frame drawn behind them.
    constexpr int kLeft = 290;
    constexpr int kTop = 14;
    // Coordinates are relative to the group's corner, so the channel box at 12, 26 lands at 302,
    // 40 on the page. The id becomes the object name, by which the page finds its controls.
    auto place = [&](QWidget* w, int id, int x, int y, int width, int height) {
        w->setObjectName(QString::number(id));
        w->setGeometry(kLeft + x, kTop + y, width, height);
    };
    // Created before the controls inside it: Qt stacks later siblings on top, so the frame does
    // not cover them.
    auto* group = new QGroupBox(QStringLiteral("残余振动分析"), this);
    place(group, kAssistantGroup, 0, 0, 300, 252);
    assistantChannel_ = new QComboBox(this);
    for (int k = 1; k <= 4; ++k) {
        assistantChannel_->addItem(QStringLiteral("通道%1").arg(k));
    }
    place(assistantChannel_, kAssistantChannel, 12, 26, 100, 24);
    auto* analyse = new QPushButton(QStringLiteral("分析"), this);
    place(analyse, kAssistantAnalyse, 120, 26, 80, 24);
    connect(analyse, &QPushButton::clicked, this, &VibrationPage::AnalyseResidualVibration);
    assistantResult_ = new QLabel(this);
    assistantResult_->setWordWrap(true);
    place(assistantResult_, kAssistantResult, 12, 56, 276, 40);
    assistantChoices_ = new QListWidget(this);
    place(assistantChoices_, kAssistantChoices, 12, 100, 276, 100);
    assistantApply_ = new QPushButton(QStringLiteral("应用到第一振动"), this);
    assistantApply_->setEnabled(false);
    place(assistantApply_, kAssistantApply, 12, 208, 140, 28);
    connect(assistantApply_, &QPushButton::clicked, this, &VibrationPage::ApplyShapingProposal);
}

void VibrationPage::AnalyseResidualVibration() {
    // The old proposal goes first, so each early return below leaves nothing to apply and the
    // button disabled.
    proposal_.reset();
    assistantChoices_->clear();
    assistantApply_->setEnabled(false);
    // The index runs from 0 to 3 for the channels labelled 1 to 4. With no source set, the result
    // is the same as for a channel without a recording.
    const std::optional<RecordedRun> run =
        recordingSource_ ? recordingSource_(assistantChannel_->currentIndex()) : std::nullopt;
    if (!run) {
        assistantResult_->setText(QStringLiteral("该通道没有记录的波形"));
        return;
    }
    ShapingProposal p = ProposeShaping(run->values, run->periodSeconds);
    if (!p.vibration.found) {
        assistantResult_->setText(
            QStringLiteral("没有找到衰减的振动：请在波形页用光标选定运动停止后的时段"));
        return;
    }
    assistantResult_->setText(QStringLiteral("振动频率 %1 Hz，阻尼比 %2")
                                  .arg(p.frequencyHz, 0, 'f', 2)
                                  .arg(p.vibration.damping, 0, 'f', 3));
    // Ends at three rows or at the end of a shorter ranking. A residual of 0.05 is shown as 5.0 %
    // and a delay of 0.0125 s as 12.5 ms.
    for (int i = 0; i < kShownChoices && i < static_cast<int>(p.ranked.size()); ++i) {
        const ShapingChoice& c = p.ranked[static_cast<std::size_t>(i)];
        assistantChoices_->addItem(QStringLiteral("震荡次数 %1（阻尼比 %2）：残余 %3%，延时 %4 ms")
                                       .arg(c.oscillations)
                                       .arg(c.ratio, 0, 'g', 3)
                                       .arg(c.residual * 100.0, 0, 'f', 1)
                                       .arg(c.delaySeconds * 1000.0, 0, 'f', 1));
    }
    // Moved only now, since the texts above still read from p; from here on proposal_ is the one
    // to use. A vibration may be found with no choice ranked, and then the button stays disabled.
    proposal_ = std::move(p);
    assistantApply_->setEnabled(!proposal_->ranked.empty());
}

void VibrationPage::ApplyShapingProposal() {
    if (!proposal_ || proposal_->ranked.empty()) {
        return;
    }
    if (theApp().connected == 0) {
        // As the spectrum page's 应用建议: nothing is entered that cannot be sent.
        ThePrompter().Message(QString::fromStdU16String(theApp().cfg.GetShowScreenText(68)),
                              QStringLiteral("通讯异常"), PromptIcon::Error);
        return;
    }
    // Entered with three decimals although the result text shows two: 12.3456 Hz reads 12.35 there
    // and goes into the field as 12.346.
    frequency_[0]->setText(QString::number(proposal_->frequencyHz, 'f', 3));
    // Rebased before the write, so that the field does not count as edited by the user and is not
    // written again when the focus leaves it.
    focusInTexts_.Rebase(frequency_[0]);
    WriteFrequency(0, kApplyAction);
    // Follows the frequency, and comes from the front of the ranking whichever row is selected in
    // the list.
    oscillations_[0]->setText(QString::number(proposal_->ranked.front().oscillations));
    focusInTexts_.Rebase(oscillations_[0]);
    LeaveOscillations(0, kApplyAction);
}
