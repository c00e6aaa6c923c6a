#pragma once
// The waveform page's oscilloscope: up to four lines pushed in at a fixed x step,
// with zoom box, cursor readout, measuring rulers and the context menu 149.

#include <QImage>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "graph/line_segments.h"
#include "graph/push_graph_model.h"

class QMenu;
class QAction;
class QPainter;

// A number for an axis label or readout: the decimals the step between
// neighbouring labels needs, no ".00" on whole numbers.
QString AxisNumberText(double value, double step);

// Command ids of menu 149; each action's objectName is its id.
namespace graph_cmd {
inline constexpr int kShowChannel1 = 32811;
inline constexpr int kShowChannel2 = 32812;
inline constexpr int kShowChannel3 = 32813;
inline constexpr int kOpen = 32814;
inline constexpr int kSaveAs = 32815;
inline constexpr int kChannelRuler1 = 32822;  // .. 32825 for channel 4
inline constexpr int kXRulers = 32826;
inline constexpr int kShowChannel4 = 32828;
// Added command: each visible channel's scale fitted to its data.
inline constexpr int kFitChannels = 32900;
// Added command: the scope tools shown beside the graph, or hidden.
inline constexpr int kScopeTools = 32901;
}  // namespace graph_cmd

class PushGraph : public QWidget, public PushGraphModel {
    Q_OBJECT

public:
    explicit PushGraph(QWidget* parent = nullptr);
    ~PushGraph() override;

    // Takes the place of the parent's placeholder child named after controlId.
    bool AttachToPlaceholder(QWidget* parent, int controlId);

    // A thick frame the user drags to resize the graph inside its page; the
    // plot follows the client area inside it.
    void SetSizingFrame(bool on);
    bool HasSizingFrame() const { return frameWidth_ > 0; }
    QRect ClientRect() const;

    // Renders one frame of the client area exactly as a paint would.
    QImage RenderToImage();

    // Menu 149 (null for graphs without a menu), its commands and check marks.
    QMenu* ContextMenu() const { return menu_; }
    void OnCommand(int commandId);
    void SetMenuCheck(int commandId, bool checked);
    bool IsMenuChecked(int commandId) const;

    // Draws every sample pair as its own segment, one call each, as the plain
    // description of the graph does; kept as the reference for measurements.
    void SetLiteralDrawing(bool on) { literalDrawing_ = on; }

    bool xRulersShown = false;
    int xRuler1 = 50;
    int xRuler2 = 150;
    int channelRuler = 0;  // 0 = none, 1..4 = rulers of channel 1..4
    int yRuler1 = 50;
    int yRuler2 = 150;
    // Drawing added by tools on top of the graph: `underlay` after the grid and
    // before the lines, `overlay` right after the lines. Empty by default.
    std::function<void(QPainter&)> underlay;
    std::function<void(QPainter&)> overlay;
    // What a line shows in engineering terms: its name, unit and the factor
    // from a raw sample to that unit. When set (and it answers for a line),
    // the readout says "name: value unit" and the value axis is labelled in
    // the unit of the first visible line; unset, the plain readout stays.
    struct LineLabel {
        QString name;
        QString unit;
        double scale = 1.0;
    };
    std::function<std::optional<LineLabel>(int id)> lineLabel;
    // The line whose values the value axis gives: the one whose rulers are
    // shown, else the first visible one; -1 when there is none.
    int ValueAxisLineId() const;
    // Where the last render put the channel markers and the time labels, in
    // client coordinates: none of them covers another.
    const std::vector<QRect>& MarkerLabelRects() const { return markerRects_; }
    const std::vector<QRect>& TimeLabelRects() const { return timeLabelRects_; }
    // The next paint copies its picture into capturedBitmap and clears the flag.
    bool captureRequested = false;
    QImage capturedBitmap;

signals:
    void openRequested();
    void saveAsRequested();
    void fitRequested();
    void scopeToolsRequested();
    // A channel was shown or hidden from the menu.
    void visibilityChanged();

protected:
    PushGraph(QWidget* parent, bool withMenu);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Differences of the spectrum graph.
    virtual void DrawReadout(QPainter& p);
    virtual bool DrawsChannelMarkers() const { return true; }
    virtual QString UnitText() const { return QStringLiteral("ms"); }
    // Labels of the value axis, drawn with the axes: the first visible
    // line's values in its unit when lineLabel says them, else none.
    virtual void DrawValueAxis(QPainter& p);

    // Hit of one line under the cursor column.
    struct ReadoutHit {
        const PushGraphLine* line = nullptr;
        double x = 0.0;
        double value = 0.0;
    };
    // Finds each visible line's point under the cursor (within `tolerance`
    // columns), draws its dot, the cursor's vertical line when anything was hit,
    // and returns the hits in line order.
    std::vector<ReadoutHit> DrawReadoutDots(QPainter& p, int tolerance);
    QPoint CursorPos() const { return cursor_; }

private:
    void DrawLabelledReadout(QPainter& p, const std::vector<ReadoutHit>& hits);
    void Render(QImage& target);
    void DrawFrameAndGrid(QPainter& p);
    void DrawZoomBox(QPainter& p);
    void DrawLines(QPainter& p);
    void DrawAxisLabels(QPainter& p);
    void DrawRulers(QPainter& p);
    void DrawXRulers(QPainter& p);
    void DrawChannelRulers(QPainter& p);
    void DrawSizingFrame(QPainter& p);
    void BuildMenu();
    QAction* FindAction(int commandId) const;
    bool AnyRulerGrabbed() const { return grabX1_ || grabX2_ || grabY1_ || grabY2_; }
    void UpdatePlotRect();
    QPoint ToClient(QPoint widgetPos) const;
    int FrameEdgesAt(QPoint widgetPos) const;
    void UpdatePointerShape(QPoint client);

    QMenu* menu_ = nullptr;
    bool literalDrawing_ = false;
    bool zooming_ = false;
    QPoint zoomStart_;
    QPoint zoomEnd_;
    QPoint cursor_;
    bool grabX1_ = false;
    bool grabX2_ = false;
    bool grabY1_ = false;
    bool grabY2_ = false;
    int frameWidth_ = 0;
    int resizeEdges_ = 0;
    QPoint resizeStartGlobal_;
    QRect resizeStartGeometry_;
    QImage buffer_;
    std::vector<Segment> segments_;
    std::vector<QLine> qlines_;
    std::vector<QRect> markerRects_;
    std::vector<QRect> timeLabelRects_;
};
