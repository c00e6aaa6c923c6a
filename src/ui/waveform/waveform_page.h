#pragma once
// WaveformPage: the waveform page. The user picks up to four recordable variables and
// a period, starts drive-side sampling and watches the values scroll on the
// push graph; per-channel scale, shift and colour, scrolling, recordings
// ("另存为"/"打开" of the graph's menu) and the JOG group live here too.
//
// Threads: a SamplingThread fetches samples while the page is shown and the
// link is up; every register request of the page and of the worker is a job of
// the link's thread. Values reach the page only as queued batches.

#include <QColor>
#include <array>
#include <memory>

#include "drive/app/failure_cause.h"
#include "drive/waveform/jog_rules.h"
#include "drive/waveform/sampling_loop.h"
#include "ui/waveform/sampling_thread.h"
#include "ui/widgets/page_base.h"

class PushGraph;
class ScopePanel;
class HoldButton;
class NumberEditI;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class WaveColorButton;
struct WaveformFile;

class WaveformPage : public PageBase {
    Q_OBJECT
public:
    // Control ids (each control's objectName).
    static constexpr int kComboIds[4] = {1306, 1309, 1311, 1315};
    static constexpr int kColorIds[4] = {1516, 1517, 1518, 1519};
    static constexpr int kUnitsIds[4] = {1534, 1535, 1536, 1537};
    static constexpr int kShiftIds[4] = {1542, 1543, 1544, 1545};
    static constexpr int kUpIds[4] = {1538, 1539, 1540, 1541};
    static constexpr int kDownIds[4] = {1546, 1547, 1548, 1549};
    enum Id {
        kStartId = 1329,
        kStopId = 1322,
        kClearId = 1323,
        kPeriodId = 1515,
        kScrollStepId = 1524,
        kScrollBackId = 1522,
        kScrollForwardId = 1523,
        kXPointsId = 1551,
        kGraphId = 1326,
        kJogSpeedId = 1458,
        kJogAccelId = 1459,
        kJogDecelId = 1457,
        kJogOkId = 1324,
        kJogLoadId = 1325,
        kJogMinusId = 1327,
        kJogPlusId = 1328,
    };

    explicit WaveformPage(QWidget* parent = nullptr);
    // Leaves the page (stopping sampling on the drive) and waits until the
    // sampling thread has left its loop before anything of the page goes away.
    ~WaveformPage() override;

    void EnterPage() override;
    void LeavePage() override;
    void OnMenuConnect() override;
    void FinishLinkUse() override;

    PushGraph* Graph() const { return graph_; }
    // Cursors, measurements, trigger, reference and export (F4 on the page),
    // docked at the page's right edge while shown.
    ScopePanel* Scope() const { return scope_; }
    // The panel's width while docked at the page's current width.
    int ScopeDockWidth() const;
    const ChannelSetup& Channels() const { return channels_; }
    bool SamplingRunning() const { return shared_.samplingRunning; }
    bool PageActive() const { return shared_.pageActive; }
    bool RefreshTimerActive() const;
    int SamplePeriod() const { return samplePeriod_; }
    int ScrollStep() const { return scrollStep_; }
    int UnitsPerDivision(int k) const { return unitsPerDivision_[k]; }
    int ShiftAmount(int k) const { return shiftAmount_[k]; }
    int XPointsPerDivision() const { return xPointsPerDivision_; }
    QColor ChannelColor(int k) const { return channelColor_[k]; }
    JogValues Jog() const { return jog_; }
    // The worker whose batches the page takes (for tests of late batches).
    SamplingThread* Sampler() const { return thread_.get(); }

    // The graph's menu commands.
    void SaveAs();
    void Open();
    // Each visible channel with data: 格子 and shift a round value that shows
    // its data whole, the channel's window on whole divisions (F, the graph's
    // menu, the page's and the scope panel's "适配" buttons).
    void FitChannels();
    // The offer to fit, shown once after the program's first recording.
    bool FitOffered() const;
    // As at the program's start: the next recording brings the offer again.
    static void ForgetFitOffer();
    // The 格子 field's hint: units per division raw and in the channel's unit.
    QString UnitsHint(int k) const;

protected:
    // The room the layout table fills: the page less the docked panel.
    QRect ClientArea() const override;
    bool StaysEnabledWhenBusy(const QWidget* control) const override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // After a batch of samples went into the graph (for measurements).
    void SamplesPushed(int count);

private:
    void BuildControls();
    void BuildScopeControls();
    // Lays the page out around the panel as it is shown or hidden.
    void DockScope();
    void UpdateUnitsHint(int k);
    void SetUpGraph();
    void FillChannelLists();

    // Every edit into its field (out-of-range values bring back the field's
    // previous value), then every field back into its edit.
    void ReadEdits();
    void ShowFields();
    void OnChannelSelected(int k);
    void OnStart();
    void OnStop();
    // Writes 0 to the start register; on success re-enables the channel
    // controls, on failure says so. True on success.
    void StopOnDrive();
    struct StartOutcome {
        int written = 0;
        FailureCause cause;  // of a set-up not written
        bool stopped = true;
        FailureCause stopCause;
        bool dropped = false;  // not written: a disconnect was asked for first
        // The set-up written: the page's values when the start was clicked.
        int period = 1;
        ChannelSetup channels;
    };
    void FinishStart(const StartOutcome& o);
    // Drops the outcome of a start still on its way; true when there was one.
    bool AbandonStart();
    void DriveStopped(bool ok, const FailureCause& cause);
    void OnRefreshTick();
    void OnUnitsEdited(int k);
    void OnXPointsEdited();
    void OnShift(int k, bool up);
    void OnColor(int k);
    void ApplyColor(int k, const QColor& color);
    void OnSamples(quint64 run, const SampleBatch& batch);
    void SetChannelControlsEnabled(bool on);

    // JOG group.
    void SetJogControlsEnabled(bool on);
    void OnJogLoad();
    void OnJogOk();
    void OnJogPress(HoldButton* button);
    void OnJogRelease(HoldButton* button);
    // Up to four attempts. On the last failure: JOG controls off, the
    // message, commError. True on success.
    // Posts the write; a failure disables JOG and says so. A failed stop
    // leaves the motor possibly running (jogStopUnconfirmed_).
    void WriteJogRegister(int address, int value, bool isStop);
    void RefuseJogWrite(int address, const FailureCause& cause);
    // The configured JOG addresses, or nothing after saying why not.
    std::optional<std::array<int, 3>> JogAddressesOrRefuse();
    // Stops a jog that is running because a button is held.
    void StopHeldJog();
    bool RequireConnected();

    // Recordings.
    WaveformFile CollectRecording() const;
    // Why the page values of a recording may not be applied, if they may not.
    std::optional<std::u16string> RecordingRefusal(const WaveformFile& f) const;
    void ApplyRecording(const WaveformFile& file);
    void SaveBitmap(const QString& path);

    PushGraph* graph_ = nullptr;
    ScopePanel* scope_ = nullptr;
    QLabel* fitOffer_ = nullptr;
    std::array<QComboBox*, 4> combos_{};
    std::array<WaveColorButton*, 4> colorButtons_{};
    std::array<NumberEditI*, 4> unitsEdits_{};
    std::array<NumberEditI*, 4> shiftEdits_{};
    NumberEditI* periodEdit_ = nullptr;
    NumberEditI* scrollStepEdit_ = nullptr;
    NumberEditI* xPointsEdit_ = nullptr;
    NumberEditI* jogSpeedEdit_ = nullptr;
    NumberEditI* jogAccelEdit_ = nullptr;
    NumberEditI* jogDecelEdit_ = nullptr;
    QPushButton* jogLoadButton_ = nullptr;
    QPushButton* jogOkButton_ = nullptr;
    HoldButton* jogMinus_ = nullptr;
    HoldButton* jogPlus_ = nullptr;
    std::array<QWidget*, 3> jogLabels_{};
    QTimer* refreshTimer_ = nullptr;

    ChannelSetup channels_;
    int samplePeriod_ = 1;
    int scrollStep_ = 50;
    std::array<int, 4> unitsPerDivision_{20000, 20000, 20000, 20000};
    std::array<int, 4> shiftAmount_{20000, 20000, 20000, 20000};
    int xPointsPerDivision_ = 100;
    std::array<QColor, 4> channelColor_{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                                        QColor(255, 128, 255)};
    bool trailingRefresh_ = true;
    JogValues jog_;
    // A stop of the motor that the drive has not confirmed: the JOG buttons
    // stay disabled until a stop write succeeds.
    bool jogStopUnconfirmed_ = false;
    bool showingFields_ = false;

    SamplingShared shared_;
    // A start whose set-up is on its way to the drive; its outcome is taken
    // only while startAttempt_ is still the one it was posted with.
    bool starting_ = false;
    int startAttempt_ = 0;
    // Declared last: destroyed first, so the worker is gone before the flags
    // it uses.
    std::unique_ptr<SamplingThread> thread_;
};
