#pragma once
// ScopePanel: the scope tools of the waveform page, docked at the page's right
// edge; while it is shown the page lays its graph and controls out in the room
// left of it, so the panel never covers the graph. The tools:
// two time cursors with their readout, measurements between the cursors (or
// over the visible window), the step response of one channel with its points
// marked on the graph, a level trigger evaluated on the samples as they arrive,
// a reference trace, and CSV/PNG export. The graph's own readout, rulers and
// context menu stay as they are; the tools draw through the graph's overlay
// hooks and take only the middle mouse button and keys of their own.
//
// Shown and hidden by F4 anywhere on the page, by the graph's menu and by its
// own close button; opened by placing a cursor (middle button: cursor 1,
// Shift + middle button: cursor 2). Keys anywhere on the page: Left/Right
// move the active cursor by one sample (with Shift by ten), 1 and 2 choose the
// active cursor, Delete removes both.

#include <QDateTime>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "drive/waveform/scope_recording.h"
#include "graph/scope_overlay.h"
#include "graph/scope_overlay_paint.h"
#include "math/sample_trigger.h"

class PushGraph;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QWidget;

class ScopePanel : public QFrame {
    Q_OBJECT
public:
    // `page` owns the panel; its channel lists name the channels. Emits nothing
    // the page has to handle: the page calls OnSamplesPushed after each batch
    // and asks HoldsView before following the newest data.
    ScopePanel(QWidget* page, PushGraph* graph);
    ~ScopePanel() override;

    ScopeOverlay& Overlay() { return overlay_; }
    // While a trigger mode is on, the trigger decides which window is shown.
    bool HoldsView() const { return trigger_.settings().mode != TriggerMode::Off; }

    void PlaceCursor(int which, double x);
    void MoveActiveCursor(int samples);
    void SetActiveCursor(int which);
    void ClearCursors();
    // Shown docked (the page makes room for it), or hidden again.
    void ShowDocked();
    void ToggleDocked();
    // Whether the user has the panel shown, whether or not the page is.
    bool Docked() const { return !isHidden(); }
    // Readout and measurements again from the graph's current state.
    void Refresh();
    // A new recording started or a file was loaded: cursors, step marks, the
    // trigger's captured frame and the measurements of the old data go.
    // `when`: the time the recording was made, said in its exported picture.
    void NewRecording(const QDateTime& when);
    // Step response of channel k (0..3) over the measuring range, marked on the graph.
    void AnalyseStepOf(int k);
    // Trigger set-up; `level` in the channel's unit.
    void SetTrigger(TriggerMode mode, int channel, TriggerEdge edge, double level, int prePercent);
    void Arm();
    void OnSamplesPushed();
    std::optional<TriggerFrame> LastFrame() const { return lastFrame_; }
    // Reference trace.
    void KeepCurrentAsReference();
    bool LoadReference(const QString& path);
    void SetReferenceAlignedAtTrigger(bool onTrigger);
    void SetDifferenceChannel(int k);  // -1: none
    // Exports; false after telling the user why.
    bool ExportCsv(const QString& path, bool visibleOnly);
    bool ExportPng(const QString& path);
    // The picture ExportPng writes: the graph without the mouse's readout,
    // its value axis beside the plot in the active channel's unit, a legend
    // (colour, name, unit, scale) and the recording's time and period.
    QImage ExportImage();
    // The value axis of the last ExportImage: each label's text and place in
    // the picture, top to bottom, and the axis title ("速度 [rpm]").
    struct AxisLabel {
        QRect rect;
        QString text;
    };
    const std::vector<AxisLabel>& ExportAxisLabels() const { return exportAxis_; }
    QString ExportAxisTitle() const { return exportTitle_; }
    // Where the graph's markers and the tools' labels were last drawn (graph
    // client coordinates): the channel markers, cursor names and step marks.
    std::vector<QRect> LabelRects() const;

    // What the panel shows, for tests.
    QTableWidget* ReadoutTable() const { return readout_; }
    QTableWidget* MeasureTable() const { return measure_; }
    QString StepText() const;
    QString TriggerStatus() const;
    // The shown channels with names, units and scale, values in their unit.
    ScopeRecording CurrentRecording() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildCursorBox();
    QWidget* BuildStepBox();
    QWidget* BuildTriggerBox();
    QWidget* BuildReferenceBox();
    QWidget* BuildExportBox();
    QWidget* BuildLegendBox();
    void FillLegend();
    // "速度 [rpm]  200 rpm/格" for channel k.
    QString LegendText(int k) const;
    bool HandleKey(QKeyEvent* event);

public:
    // Name, unit and scale of channel k (0..3) as the page's lists choose it.
    ScopeChannel Describe(int k) const;

private:
    void FillReadout();
    void FillMeasurements();
    void ReadTriggerControls();
    void ShowFrame(const TriggerFrame& frame);
    void UpdateReferenceAlignment();
    void ShowOnce();
    // The trigger's status while it waits for its edge.
    QString WaitingText() const;

    QWidget* page_;
    // The page may destroy its graph before this panel.
    QPointer<PushGraph> graph_;
    // The graph as the object its events come from: compared, never used. An
    // event sent while the graph is being destroyed is no longer a PushGraph's,
    // and reading graph_ then would cast a half-destroyed object.
    const QObject* graphEvents_;
    ScopeOverlay overlay_;
    ScopeOverlayPainter painter_;

    SampleTrigger trigger_;
    int triggerChannel_ = 0;
    std::uint64_t triggerBase_ = 0;  // graph sample number of the trigger's sample 0
    std::uint64_t consumed_ = 0;     // graph samples of the trigger line already fed
    std::optional<TriggerFrame> lastFrame_;
    std::optional<std::uint64_t> referenceTrigger_;  // graph sample number at keeping
    bool alignAtTrigger_ = false;
    bool shownOnce_ = false;

    QTableWidget* readout_ = nullptr;
    QTableWidget* measure_ = nullptr;
    QLabel* rangeLabel_ = nullptr;
    QComboBox* stepChannel_ = nullptr;
    QLabel* stepLabel_ = nullptr;
    QComboBox* trigMode_ = nullptr;
    QComboBox* trigChannel_ = nullptr;
    QComboBox* trigEdge_ = nullptr;
    QLineEdit* trigLevel_ = nullptr;
    QSpinBox* trigPre_ = nullptr;
    QLabel* trigStatus_ = nullptr;
    QComboBox* refAlign_ = nullptr;
    QComboBox* refDiff_ = nullptr;
    std::array<QCheckBox*, 4> legend_{};
    QDateTime recordedAt_;
    std::vector<AxisLabel> exportAxis_;
    QString exportTitle_;
};
