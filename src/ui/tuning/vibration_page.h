#pragma once
// VibrationPage: the vibration suppression page. Input shaping on or off and two
// vibration modes (frequency and damping ratio each), written as soon as the
// user leaves a field and read back as the drive holds them.

#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "drive/tuning/shaping_suggest.h"
#include "ui/tuning/residual_source.h"

#include "ui/widgets/focus_in_texts.h"
#include "ui/widgets/page_base.h"

struct TuningWrite;
class NumberEditF;
class NumberEditI;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class VibrationPage : public PageBase {
    Q_OBJECT
public:
    static constexpr int kReadDelayMs = 50;

    explicit VibrationPage(QWidget* parent = nullptr);

    void EnterPage() override;
    void LeavePage() override;
    void OnMenuConnect() override;

    bool readTimerRunning() const { return readTimer_.isActive(); }
    // The one-shot read of every setting (timer 1).
    void ReadAllSettings();

    // The assistant reads the residual vibration from here (the waveform
    // page's recording in the program).
    void SetRecordingSource(std::function<std::optional<RecordedRun>(int channel)> source) {
        recordingSource_ = std::move(source);
    }
    // "分析": reads the chosen channel's vibration and ranks the choices.
    void AnalyseResidualVibration();
    // "应用到第一振动": the proposal entered and written as the user would.
    void ApplyShapingProposal();
    const std::optional<ShapingProposal>& Proposal() const { return proposal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateAssistant();
    // `action` names the user's command in the change journal.
    void WriteFrequency(int mode, const char* action);
    void WriteRatio(int mode, float ratio, const char* action);
    // `count` words from `address` written and read back; the failures named
    // by the texts, the words the drive kept handed to `show`.
    void PostWrite(int address, std::array<std::uint16_t, 2> words, int count, const char* action,
                   const char16_t* writeFailed, const char16_t* readFailed,
                   std::function<void(const TuningWrite&)> show);
    void LeaveRatio(int mode);
    void LeaveOscillations(int mode, const char* action);
    void WriteShapingSwitch(int index);
    void StorePermanently();
    // A field left with a value the drive would refuse shows the drive's own.
    void ReadFrequencyInto(int mode);
    void ReadRatioInto(int mode);
    // `count` words from `address` read; a failure named by `failed`.
    void PostRead(int address, int count, const char16_t* failed,
                  std::function<void(const std::array<std::uint16_t, 2>&)> show);
    void ShowFrequency(int mode, std::uint16_t high, std::uint16_t low);
    void ShowRatio(int mode, std::uint16_t word);

    QComboBox* shaping_ = nullptr;
    std::array<NumberEditF*, 2> frequency_{};
    std::array<NumberEditI*, 2> oscillations_{};
    std::array<NumberEditF*, 2> ratio_{};
    QTimer readTimer_;
    FocusInTexts focusInTexts_;
    std::function<std::optional<RecordedRun>(int)> recordingSource_;
    std::optional<ShapingProposal> proposal_;
    QComboBox* assistantChannel_ = nullptr;
    QLabel* assistantResult_ = nullptr;
    QListWidget* assistantChoices_ = nullptr;
    QPushButton* assistantApply_ = nullptr;
    // A message box shown while a field is handled takes the focus away from
    // the field; that must not start a second write of the same field.
    bool handlingField_ = false;
    bool left_ = false;  // LeavePage came, and no EnterPage since
    // Says a failed transfer, unless the page was left meanwhile.
    void LinkFailure(const char16_t* text) const;
};
