#pragma once
// SpectrumPage: the spectrum and notch filter page. The six notch settings are written
// as soon as the user leaves a field; "FFT采集" asks the page's worker to fetch
// the spectrum the drive measured, which is shown on the spectrum graph. While
// the page is shown and connected, the worker also keeps checking the link.

#include <QTimer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "drive/tuning/notch_suggest.h"
#include "ui/widgets/focus_in_texts.h"
#include "ui/widgets/page_base.h"

class SpectrumAssistant;
class SpectrumGraph;
class QLineEdit;
class QPushButton;
struct TuningWrite;

class SpectrumPage : public PageBase {
    Q_OBJECT
public:
    static constexpr int kReadDelayMs = 50;

    explicit SpectrumPage(QWidget* parent = nullptr);
    ~SpectrumPage() override;

    void EnterPage() override;
    void LeavePage() override;
    void FinishLinkUse() override;

    // "FFT采集": the worker fetches the spectrum once the page is shown and connected.
    void RequestSpectrum();
    bool spectrumRequested() const { return spectrumRequested_; }
    bool pageActive() const { return pageActive_; }
    bool readTimerRunning() const { return readTimer_.isActive(); }
    // The one-shot read of the six notch settings (timer 1).
    void ReadAllNotches();
    SpectrumGraph* graph() const { return graph_; }
    SpectrumAssistant* assistant() const { return assistant_; }

signals:
    // A spectrum request has been answered and shown (nothing: it failed).
    void spectrumShown(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // True when the drive took the value and answered the read-back. `action`
    // names the user's command in the change journal.
    void WriteNotch(int row, const char* action);
    // Says what failed; true when the write and its read-back both went through.
    bool ReportNotchWrite(int row, const TuningWrite& w);
    // The assistant's plan: the registers it changes, old -> new, asked
    // first; then written as the user would, switch last, and measured again.
    void ApplyNotches(const NotchPlan& plan);
    // Writes `changes` in order (each journaled under `action`); the fields
    // follow; `after` runs once every write went through.
    void WriteChanges(const std::vector<NotchRegisterChange>& changes, const char* action,
                      std::function<void()> after);
    // "撤销应用": the values the last apply replaced, written back.
    void UndoApply();
    void ShowSpectrum(const std::optional<std::vector<double>>& values,
                      const std::optional<std::array<std::uint16_t, 6>>& notchWords);
    void WorkerLoop();
    void FetchSpectrum();
    void CheckLink();
    // Sleeps up to `ms`, waking early when the page's flags change.
    void Nap(int ms);
    void Wake();

    std::array<QLineEdit*, 6> notch_{};
    SpectrumGraph* graph_ = nullptr;
    SpectrumAssistant* assistant_ = nullptr;
    QPushButton* undo_ = nullptr;
    // What the last apply replaced, in the order to write it back.
    std::vector<NotchRegisterChange> undoChanges_;
    QTimer readTimer_;
    bool handlingField_ = false;
    // LeavePage came, and no EnterPage since: late results say nothing.
    bool left_ = false;
    FocusInTexts focusInTexts_;

    std::atomic<bool> pageActive_{false};
    std::atomic<bool> spectrumRequested_{false};
    std::atomic<bool> threadExit_{false};
    std::mutex napMutex_;
    std::condition_variable napWake_;
    std::thread worker_;
};
