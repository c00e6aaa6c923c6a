/*
 * Builds the graph widget and its menu, and turns mouse input and menu commands into changes of
 * the view, the rulers and the widget's own geometry. Mouse positions arrive in widget
 * coordinates; the frame test uses them as they are, while plot, rulers and zoom box work in
 * client coordinates with the frame taken off. A left press picks at most one drag (frame edge,
 * ruler or zoom box), moves feed it and the release ends it. Painting reads the resulting fields,
 * so the mouse handlers change state and then ask for an update.
 */
#include "graph/push_graph.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

#include "graph/graph_paint_util.h"

namespace {

constexpr int kSizingFrameWidth = 4;
// Distance on either side, so a ruler at 50 is caught from 48 to 52.
constexpr int kRulerGrabDistance = 2;

// Bits, so that a corner is the sum of two edges: top right is 2 + 4 = 6.
enum Edge { kLeftEdge = 1, kRightEdge = 2, kTopEdge = 4, kBottomEdge = 8 };

struct ShowCommand {
    int id;
    int lineId;
};
// The id of channel 4 does not follow the other three, so a table pairs ids with lines instead of
// arithmetic.
constexpr ShowCommand kShowCommands[] = {{graph_cmd::kShowChannel1, 0},
                                         {graph_cmd::kShowChannel2, 1},
                                         {graph_cmd::kShowChannel3, 2},
                                         {graph_cmd::kShowChannel4, 3}};

}  // namespace

PushGraph::PushGraph(QWidget* parent) : PushGraph(parent, true) {}

PushGraph::PushGraph(QWidget* parent, bool withMenu) : QWidget(parent) {
    // The paint covers every pixel, so there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves must arrive with no button held too, or the readout would not follow the pointer and
    // its shape would not change over rulers.
    setMouseTracking(true);
    if (withMenu) {
        BuildMenu();
    }
    UpdatePlotRect();
}

PushGraph::~PushGraph() = default;

bool PushGraph::AttachToPlaceholder(QWidget* parent, int controlId) {
    return ReplacePlaceholder(this, parent, controlId);
}

void PushGraph::SetSizingFrame(bool on) {
    frameWidth_ = on ? kSizingFrameWidth : 0;
    UpdatePlotRect();
    update();
}

QRect PushGraph::ClientRect() const {
    return rect().adjusted(frameWidth_, frameWidth_, -frameWidth_, -frameWidth_);
}

QPoint PushGraph::ToClient(QPoint widgetPos) const {
    return widgetPos - QPoint(frameWidth_, frameWidth_);
}

void PushGraph::UpdatePlotRect() {
    const QRect client = ClientRect();
    // A widget narrower than its two frame strips has a negative client width; 6 pixels with a
    // frame of 4 give -2, taken as 0.
    plot = ComputePlotRect(std::max(0, client.width()), std::max(0, client.height()), showAxes);
}

void PushGraph::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("149"));
    auto add = [this](QMenu* into, int id, const QString& text, bool checkable, bool checked) {
        QAction* a = into->addAction(text);
        // FindAction looks actions up by this name; findChild searches the submenus as well.
        a->setObjectName(QString::number(id));
        a->setCheckable(checkable);
        a->setChecked(checked);
        // Connected to triggered, which setChecked does not emit, so SetMenuCheck inside OnCommand
        // cannot run the command again.
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    QMenu* rulers = menu_->addMenu(QStringLiteral("标尺"));
    add(rulers, graph_cmd::kXRulers, QStringLiteral("X轴标尺"), true, false);
    rulers->addSeparator();
    const QString channelRulerTexts[] = {QStringLiteral("通道一标尺"), QStringLiteral("通道二标尺"),
                                         QStringLiteral("通道三标尺"),
                                         QStringLiteral("通道四标尺")};
    for (int k = 0; k < 4; ++k) {
        add(rulers, graph_cmd::kChannelRuler1 + k, channelRulerTexts[k], true, false);
    }
    menu_->addSeparator();
    QMenu* show = menu_->addMenu(QStringLiteral("显示"));
    for (const ShowCommand& c : kShowCommands) {
        add(show, c.id, QStringLiteral("通道%1").arg(c.lineId + 1), true, true);
    }
    add(menu_, graph_cmd::kFitChannels, QStringLiteral("适配所有通道\tF"), false, false);
    add(menu_, graph_cmd::kScopeTools, QStringLiteral("示波工具\tF4"), true, false);
    menu_->addSeparator();
    add(menu_, graph_cmd::kOpen, QStringLiteral("打开"), false, false);
    add(menu_, graph_cmd::kSaveAs, QStringLiteral("另存为"), false, false);
}

QAction* PushGraph::FindAction(int commandId) const {
    if (menu_ == nullptr) {
        return nullptr;
    }
    return menu_->findChild<QAction*>(QString::number(commandId));
}

void PushGraph::SetMenuCheck(int commandId, bool checked) {
    if (QAction* a = FindAction(commandId)) {
        a->setChecked(checked);
    }
}

bool PushGraph::IsMenuChecked(int commandId) const {
    const QAction* a = FindAction(commandId);
    return a != nullptr && a->isChecked();
}

void PushGraph::OnCommand(int commandId) {
    // Commands change state only; the next repaint shows it.
    if (commandId == graph_cmd::kXRulers) {
        xRulersShown = !xRulersShown;
        // A menu click has flipped the mark already, a direct call has not; writing it from the
        // field makes both agree.
        SetMenuCheck(commandId, xRulersShown);
        return;
    }
    if (commandId >= graph_cmd::kChannelRuler1 && commandId < graph_cmd::kChannelRuler1 + 4) {
        const int k = commandId - graph_cmd::kChannelRuler1 + 1;
        // Choosing the shown channel again turns its rulers off. With channel 3 shown, id 32824
        // gives k = 3 and channelRuler goes back to 0.
        channelRuler = channelRuler == k ? 0 : k;
        for (int i = 1; i <= 4; ++i) {
            SetMenuCheck(graph_cmd::kChannelRuler1 + i - 1, channelRuler == i);
        }
        return;
    }
    for (const ShowCommand& c : kShowCommands) {
        if (c.id != commandId) {
            continue;
        }
        PushGraphLine* line = FindLine(c.lineId);
        // For a channel that has no line the mark is put back on, and the signal still goes out.
        if (line != nullptr && line->visible) {
            line->visible = false;
            SetMenuCheck(commandId, false);
        } else {
            if (line != nullptr) {
                line->visible = true;
            }
            SetMenuCheck(commandId, true);
        }
        emit visibilityChanged();
        return;
    }
    if (commandId == graph_cmd::kOpen) {
        emit openRequested();
    } else if (commandId == graph_cmd::kSaveAs) {
        emit saveAsRequested();
    } else if (commandId == graph_cmd::kFitChannels) {
        emit fitRequested();
    } else if (commandId == graph_cmd::kScopeTools) {
        emit scopeToolsRequested();
    }
}

int PushGraph::FrameEdgesAt(QPoint widgetPos) const {
    if (frameWidth_ == 0 || ClientRect().contains(widgetPos)) {
        return 0;
    }
    int edges = 0;
    if (widgetPos.x() < frameWidth_) {
        edges |= kLeftEdge;
    } else if (widgetPos.x() >= width() - frameWidth_) {
        edges |= kRightEdge;
    }
    if (widgetPos.y() < frameWidth_) {
        edges |= kTopEdge;
    } else if (widgetPos.y() >= height() - frameWidth_) {
        edges |= kBottomEdge;
    }
    return edges;
}

void PushGraph::resizeEvent(QResizeEvent* event) {
    UpdatePlotRect();
    QWidget::resizeEvent(event);
}

void PushGraph::mousePressEvent(QMouseEvent* event) {
    const QPoint wp = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Tested before the lock and before the other uses of the left button, so a locked graph
        // can still be resized.
        if (const int edges = FrameEdgesAt(wp)) {
            resizeEdges_ = edges;
            // Global position, because dragging the left or top edge moves the widget and with it
            // the local coordinates.
            resizeStartGlobal_ = event->globalPosition().toPoint();
            resizeStartGeometry_ = geometry();
            return;
        }
    }
    if (interactionLocked) {
        return;
    }
    const QPoint p = ToClient(wp);
    if (event->button() == Qt::RightButton) {
        if (menu_ != nullptr) {
            menu_->popup(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // First match wins: X rulers, then channel rulers, then the zoom box.
    if (xRulersShown && std::abs(p.x() - xRuler1) <= kRulerGrabDistance) {
        grabX1_ = true;
    } else if (xRulersShown && std::abs(p.x() - xRuler2) <= kRulerGrabDistance) {
        grabX2_ = true;
    } else if (channelRuler != 0 && std::abs(p.y() - yRuler1) <= kRulerGrabDistance) {
        grabY1_ = true;
    } else if (channelRuler != 0 && std::abs(p.y() - yRuler2) <= kRulerGrabDistance) {
        grabY2_ = true;
    } else if (plot.Contains(p.x(), p.y())) {
        zooming_ = true;
        zoomStart_ = p;
        // A click without a move gives a box of no size, which ApplyZoomBox ignores.
        zoomEnd_ = p;
    }
}

void PushGraph::UpdatePointerShape(QPoint p) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (xRulersShown && (std::abs(p.x() - xRuler1) <= kRulerGrabDistance ||
                         std::abs(p.x() - xRuler2) <= kRulerGrabDistance)) {
        shape = Qt::SizeHorCursor;
    } else if (channelRuler != 0 && (std::abs(p.y() - yRuler1) <= kRulerGrabDistance ||
                                     std::abs(p.y() - yRuler2) <= kRulerGrabDistance)) {
        shape = Qt::SizeVerCursor;
    }
    setCursor(shape);
}

void PushGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPoint wp = event->position().toPoint();
    if (resizeEdges_ != 0) {
        const QPoint d = event->globalPosition().toPoint() - resizeStartGlobal_;
        // Each move starts again from the geometry at the press, so steps cut short by the size
        // limit do not add up.
        QRect g = resizeStartGeometry_;
        // QRect's right edge is left + width - 1, so with a frame of 4 the limit of 16 leaves at
        // least 17 pixels of width.
        const int minSide = 2 * frameWidth_ + 8;
        if (resizeEdges_ & kLeftEdge) {
            // The dragged side gives way, not the opposite one: with right at 399, left stops at
            // 383 however far the pointer goes.
            g.setLeft(std::min(g.left() + d.x(), g.right() - minSide));
        }
        if (resizeEdges_ & kRightEdge) {
            g.setRight(std::max(g.right() + d.x(), g.left() + minSide));
        }
        if (resizeEdges_ & kTopEdge) {
            g.setTop(std::min(g.top() + d.y(), g.bottom() - minSide));
        }
        if (resizeEdges_ & kBottomEdge) {
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + minSide));
        }
        setGeometry(g);
        return;
    }
    if (const int edges = FrameEdgesAt(wp)) {
        const bool horizontal = edges & (kLeftEdge | kRightEdge);
        const bool vertical = edges & (kTopEdge | kBottomEdge);
        if (horizontal && vertical) {
            const bool mainDiagonal =
                (edges == (kLeftEdge | kTopEdge)) || (edges == (kRightEdge | kBottomEdge));
            setCursor(mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
        return;
    }
    if (interactionLocked) {
        return;
    }
    const QPoint p = ToClient(wp);
    if (grabX1_) {
        // Not clamped here; DrawXRulers pulls the position back into the plot when it paints.
        xRuler1 = p.x();
    } else if (grabX2_) {
        xRuler2 = p.x();
    } else if (grabY1_) {
        yRuler1 = p.y();
    } else if (grabY2_) {
        yRuler2 = p.y();
    } else if (zooming_) {
        // ApplyZoomBox expects both corners inside the plot, and the pointer may leave it during
        // the drag.
        zoomEnd_ = QPoint(plot.ClampX(p.x()), plot.ClampY(p.y()));
    } else {
        UpdatePointerShape(p);
        // Updated only while nothing is dragged, so the readout position stays where it was before
        // the drag.
        cursor_ = p;
    }
    update();
}

void PushGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Ended before the lock is checked, so a graph locked in mid-resize still lets go of the edge.
    if (resizeEdges_ != 0) {
        resizeEdges_ = 0;
        return;
    }
    if (interactionLocked) {
        return;
    }
    if (zooming_) {
        zooming_ = false;
        const QPoint p = ToClient(event->position().toPoint());
        zoomEnd_ = QPoint(plot.ClampX(p.x()), plot.ClampY(p.y()));
        ApplyZoomBox(zoomStart_.x(), zoomStart_.y(), zoomEnd_.x(), zoomEnd_.y());
    }
    grabX1_ = grabX2_ = grabY1_ = grabY2_ = false;
    update();
}

// The base handler would treat the second click as a press; it is not called, so no zoom box or
// ruler grab begins.
void PushGraph::mouseDoubleClickEvent(QMouseEvent* event) {
    if (interactionLocked || event->button() != Qt::LeftButton) {
        return;
    }
    if (FrameEdgesAt(event->position().toPoint()) != 0) {
        return;
    }
    ResetView();
    update();
}
