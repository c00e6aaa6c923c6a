#pragma once
// VibrationPage: the vibration suppression page. Input shaping on or off and two
// vibration modes (frequency and damping ratio each), written as soon as the
// user leaves a field and read back as the drive holds them.

#include <QTimer>
#include <array>

#include "ui/widgets/focus_in_texts.h"
#include "ui/widgets/page_base.h"

class NumberEditF;
class NumberEditI;
class QComboBox;
class QLineEdit;

class VibrationPage : public PageBase {
    Q_OBJECT
public:
    static constexpr int kReadDelayMs = 50;

    explicit VibrationPage(QWidget* parent = nullptr);

    void EnterPage() override;
    void OnMenuConnect() override;

    bool readTimerRunning() const { return readTimer_.isActive(); }
    // The one-shot read of every setting (timer 1).
    void ReadAllSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void WriteFrequency(int mode);
    void WriteRatio(int mode, float ratio);
    void LeaveRatio(int mode);
    void LeaveOscillations(int mode);
    void WriteShapingSwitch(int index);
    void StorePermanently();
    bool ReadFrequencyInto(int mode);
    bool ReadRatioInto(int mode);

    QComboBox* shaping_ = nullptr;
    std::array<NumberEditF*, 2> frequency_{};
    std::array<NumberEditI*, 2> oscillations_{};
    std::array<NumberEditF*, 2> ratio_{};
    QTimer readTimer_;
    FocusInTexts focusInTexts_;
    // A message box shown while a field is handled takes the focus away from
    // the field; that must not start a second write of the same field.
    bool handlingField_ = false;
};
