// Mouse interaction with the push graph: readout, zoom box, reset, rulers,
// context menu 149, and the lock that silences all of it while sampling runs.

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "graph/graph_paint_util.h"
#include "graph/push_graph.h"
#include "graph/spectrum_graph.h"
#include "graph_test_util.h"

using namespace graph_test;

namespace {

// The fixture sets no background, so this must equal the graph's default colour. Blended(kBack) is
// then the mark of a readout block in the tests below.
const QColor kBack(64, 128, 128);
const QColor kRed(255, 0, 0);

// Plot 10..990 x 8..792; x 0..980 puts x = n at column 10 + n; y -392..392 puts
// value v at row 400 - v. Line 0 holds 1000 points of value -200 (row 600).
template <class Graph>
class GraphMouseBase : public ::testing::Test {
protected:
    // Both the home and the view ranges are set, because a double click puts the view back to
    // home. With 980 units on 980 columns and 784 on 784 rows, one pixel is one unit, and the
    // expected values can be read off the mouse positions.
    void SetUp() override {
        g.resize(1000, 800);
        g.homeXMin = g.viewXMin = 0;
        g.homeXMax = g.viewXMax = 980;
        g.AddLine(0, MakeColorRef(255, 0, 0));
        auto& l = *g.FindLine(0);
        l.homeMin = l.viewMin = -392;
        l.homeMax = l.viewMax = 392;
        // Point n lies at x = n, so points 0 to 980 fill the view and the last 19 lie beyond its
        // right edge.
        for (int i = 0; i < 1000; ++i) {
            g.PushPoint(0, -200.0);
        }
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    }
    // A double click ends with its release, as a mouse's does: QTest's own
    // leaves the button held for the tests that follow in this process.
    void DoubleClick(QPoint at) {
        QTest::mouseDClick(&g, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(&g, Qt::LeftButton, Qt::NoModifier, at);
    }
    // The right button is let go again after a press, for the same reason.
    void ReleaseRight(QPoint at) { QTest::mouseRelease(&g, Qt::RightButton, Qt::NoModifier, at); }
    // The move carries the held left button, which makes it a drag and not a hover. The end point
    // may lie outside the plot or even the widget; several tests rely on that to check the limits.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(&g, Qt::LeftButton, Qt::NoModifier, from);
        Move(&g, to, Qt::LeftButton);
        QTest::mouseRelease(&g, Qt::LeftButton, Qt::NoModifier, to);
    }
    // Measured from the font the readout uses, so the expected block heights follow the fonts of
    // the machine running the test.
    int TextHeight() const { return QFontMetrics(GraphFont(kTenPointPixels)).height(); }
    Graph g;
};

using PushGraphMouse = GraphMouseBase<PushGraph>;
using SpectrumGraphMouse = GraphMouseBase<SpectrumGraph>;

// The blended block: its corner pixels are blended, the pixels just outside not.
void ExpectBlock(const QImage& img, QRect block) {
    // QRect::right() and bottom() name the last pixel inside: a block at 460 that is 100 wide ends
    // at 559, and column 560 must already be unblended. White is accepted just outside as well,
    // since white lines of the graph can pass there.
    const QColor blended = Blended(kBack);
    EXPECT_TRUE(Is(img, block.right(), block.top() + 1, blended)) << block.right();
    EXPECT_TRUE(Is(img, block.right(), block.bottom(), blended)) << block.bottom();
    EXPECT_TRUE(Is(img, block.right() + 1, block.top() + 1, kBack) ||
                Is(img, block.right() + 1, block.top() + 1, Qt::white));
    EXPECT_TRUE(Is(img, block.right(), block.bottom() + 1, kBack) ||
                Is(img, block.right(), block.bottom() + 1, Qt::white));
    EXPECT_TRUE(Is(img, block.left(), block.bottom(), blended));
    EXPECT_TRUE(Is(img, block.left() - 1, block.bottom(), kBack));
}

}  // namespace

// The mouse at column 450 stands on point 440. The block starts 10 pixels right of it, at the
// cursor's row, and has two text rows: the time and the one line.
TEST_F(PushGraphMouse, ReadoutBesideTheCursor) {
    Move(&g, QPoint(450, 250));
    const QImage img = g.RenderToImage();
    const int h = TextHeight();
    ExpectBlock(img, QRect(460, 250, 100, 2 * h));
    // The dot in the line's colour on the line's row, under the cursor's dashed line.
    EXPECT_TRUE(Is(img, 448, 598, kRed));
    // The dot is centred on (450, 600), the row of value -200. Two pixels off the centre is still
    // inside it; six rows above is outside.
    EXPECT_TRUE(Is(img, 452, 602, kRed));
    EXPECT_FALSE(Is(img, 448, 594, kRed));
    // Of 785 rows, more than 100 but fewer than 700 white ones means a dashed line, neither
    // missing nor solid.
    EXPECT_GT(CountInColumn(img, 450, 8, 792, Qt::white), 100);
    EXPECT_LT(CountInColumn(img, 450, 8, 792, Qt::white), 700);
    // Texts under the blend: "Time:" in white, "Y1:" and its value in the line's colour.
    const QColor redUnderBlend = Blended(kRed);
    EXPECT_GT(CountInRect(img, QRect(465, 250, 50, h), Qt::white), 10);
    EXPECT_GT(CountInRect(img, QRect(465, 250 + h, 50, h), redUnderBlend), 5);
    EXPECT_GT(CountInRect(img, QRect(520, 250 + h, 40, h), redUnderBlend), 5);
    EXPECT_EQ(CountInRect(img, QRect(465, 250 + 2 * h, 95, h), redUnderBlend), 0);
}

TEST_F(PushGraphMouse, ReadoutPlacementNearTheRightAndBottomEdges) {
    const int h = TextHeight();
    g.AddLine(1, MakeColorRef(0, 255, 0));  // a second visible row, without points
    // With three rows the block is 3 * h high. Its left edge is the mouse column plus 10, but at
    // most 890, so that 100 pixels end at the plot's edge 990: 879 gives 889, while 900 gives 890.
    // Its top is the mouse row, but at most 792 - 3 * h, so it never passes the plot's bottom.
    const struct {
        QPoint mouse;
        QRect block;
    } cases[] = {
        {{880, 300}, {890, 300, 100, 3 * h}},  // 880 + 110 = 990 is not left of the edge
        {{879, 300}, {889, 300, 100, 3 * h}},
        {{900, 300}, {890, 300, 100, 3 * h}},
        {{450, 792 - 3 * h - 1}, {460, 792 - 3 * h - 1, 100, 3 * h}},
        {{450, 792 - 3 * h}, {460, 792 - 3 * h, 100, 3 * h}},
        {{450, 780}, {460, 792 - 3 * h, 100, 3 * h}},
        {{950, 790}, {890, 792 - 3 * h, 100, 3 * h}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mouse.x() << "," << c.mouse.y());
        Move(&g, c.mouse);
        ExpectBlock(g.RenderToImage(), c.block);
    }
}

TEST_F(PushGraphMouse, NoReadoutOutsideThePlotOrWithoutAHit) {
    const QColor blended = Blended(kBack);
    // Column 5 is left of the plot, which begins at 10.
    Move(&g, QPoint(5, 300));
    EXPECT_EQ(CountInRect(g.RenderToImage(), QRect(0, 0, 1000, 800), blended), 0);
    // The points end at x = 999, so a view from 5000 to 5980 leaves nothing to read although the
    // cursor is inside the plot.
    g.viewXMin = 5000;  // no point in view
    g.viewXMax = 5980;
    Move(&g, QPoint(450, 300));
    EXPECT_EQ(CountInRect(g.RenderToImage(), QRect(0, 0, 1000, 800), blended), 0);
}

TEST_F(PushGraphMouse, ZoomBoxThresholdsAndDoubleClickReset) {
    // Each axis decides for itself. In the first case rows 300 and 500 become 100 and -100, while
    // 5 steps in x are too few and x keeps 0 to 980. The second is dragged leftwards, and columns
    // 300 and 306 still give 290 to 296 in rising order. In the last, the release is drawn back to
    // (990, 792), which is x = 980 and y = -392.
    const struct {
        QPoint from, to;
        double xMin, xMax, yMin, yMax;
    } cases[] = {
        {{300, 300}, {305, 500}, 0, 980, -100, 100},      // 5 steps: x stays
        {{306, 300}, {300, 500}, 290, 296, -100, 100},    // 6 steps: x zooms
        {{300, 300}, {700, 301}, 290, 690, -392, 392},    // 1 unit: y stays
        {{300, 300}, {2000, 2000}, 290, 980, -392, 100},  // release clamped to the plot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
        Drag(c.from, c.to);
        const auto& l = *g.FindLine(0);
        EXPECT_DOUBLE_EQ(g.viewXMin, c.xMin);
        EXPECT_DOUBLE_EQ(g.viewXMax, c.xMax);
        EXPECT_DOUBLE_EQ(l.viewMin, c.yMin);
        EXPECT_DOUBLE_EQ(l.viewMax, c.yMax);
        // Besides testing the reset, this restores the one unit per pixel scale on which the next
        // case's numbers rest.
        DoubleClick(QPoint(500, 500));
        EXPECT_EQ(g.viewXMin, 0);
        EXPECT_EQ(g.viewXMax, 980);
        EXPECT_EQ(l.viewMin, -392);
        EXPECT_EQ(l.viewMax, 392);
    }
}

TEST_F(PushGraphMouse, ZoomBoxIsDrawnWhileDragging) {
    // The button stays down until the picture is taken, because the release turns the box into a
    // zoom. The top edge on row 100 and the left edge on column 200 are then counted.
    QTest::mousePress(&g, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    Move(&g, QPoint(400, 300), Qt::LeftButton);
    const QImage img = g.RenderToImage();
    EXPECT_GT(CountInRow(img, 100, 201, 399, Qt::white), 40);
    EXPECT_GT(CountInColumn(img, 200, 101, 299, Qt::white), 40);
    EXPECT_LT(CountInRow(img, 100, 201, 399, Qt::white), 199) << "dashed";
    QTest::mouseRelease(&g, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
}

TEST_F(PushGraphMouse, RulersAreGrabbedAndDragged) {
    // Rulers are held as pixel positions in the widget, not as axis values: 100 is column 100,
    // which stands for x = 90. channelRuler picks the channel whose pair of horizontal rulers is
    // shown.
    g.xRulersShown = true;
    g.xRuler1 = 100;
    g.xRuler2 = 400;
    g.channelRuler = 1;
    g.yRuler1 = 200;
    g.yRuler2 = 600;

    Move(&g, QPoint(102, 500));
    EXPECT_EQ(g.cursor().shape(), Qt::SizeHorCursor);
    // A ruler is caught from two pixels away: row 598 reaches the one at 600, row 597 does not.
    Move(&g, QPoint(700, 598));
    EXPECT_EQ(g.cursor().shape(), Qt::SizeVerCursor);
    Move(&g, QPoint(700, 597));
    EXPECT_EQ(g.cursor().shape(), Qt::ArrowCursor);

    Drag(QPoint(102, 500), QPoint(250, 500));
    // The ruler jumps to the cursor and keeps no grab offset: pressed at 102 and moved to 250 it
    // stands at 250, not 248.
    EXPECT_EQ(g.xRuler1, 250);
    Move(&g, QPoint(300, 500));
    EXPECT_EQ(g.xRuler1, 250) << "released";
    // X rulers win over a channel ruler under the same press.
    Drag(QPoint(398, 201), QPoint(1500, 20));
    // While dragging, the raw mouse position is stored, even outside the plot; the limit is
    // applied by the next paint. Code reading a ruler between the two sees 1500 here.
    EXPECT_EQ(g.xRuler2, 1500);
    EXPECT_EQ(g.yRuler1, 200);
    g.RenderToImage();
    EXPECT_EQ(g.xRuler2, 990) << "snaps to the plot edge at the next paint";
    // Column 700 is well away from the X rulers, now at 250 and 990, so these presses reach the
    // channel rulers.
    Drag(QPoint(700, 198), QPoint(700, 300));
    EXPECT_EQ(g.yRuler1, 300);
    Drag(QPoint(700, 602), QPoint(700, -50));
    EXPECT_EQ(g.yRuler2, -50);
    g.RenderToImage();
    EXPECT_EQ(g.yRuler2, 8);
    EXPECT_EQ(g.viewXMin, 0) << "no zoom box while dragging rulers";
    EXPECT_EQ(g.viewXMax, 980);
}

TEST_F(PushGraphMouse, ContextMenuCommandsAndCheckMarks) {
    QMenu* menu = g.ContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "149");
    for (int id : {32811, 32812, 32813, 32828}) {
        EXPECT_TRUE(g.IsMenuChecked(id)) << id;
    }
    for (int id : {32826, 32822, 32823, 32824, 32825}) {
        EXPECT_FALSE(g.IsMenuChecked(id)) << id;
    }
    // The press returns with the menu already open, so it is shown without blocking. It is hidden
    // again before the release so that no popup stays in the way of later mouse events.
    QTest::mousePress(&g, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    ReleaseRight(QPoint(500, 500));

    // Actions are found by their number as object name. A failed ASSERT in here leaves only the
    // lambda; the test itself goes on.
    auto trigger = [&](int id) {
        QAction* a = menu->findChild<QAction*>(QString::number(id));
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    };
    trigger(32826);
    EXPECT_TRUE(g.xRulersShown);
    EXPECT_TRUE(g.IsMenuChecked(32826));
    trigger(32826);
    EXPECT_FALSE(g.xRulersShown);
    EXPECT_FALSE(g.IsMenuChecked(32826));

    // Choosing a channel's ruler replaces the one shown, and choosing the same again switches it
    // off: 2, then 4, then 0, then 1. The ids run on from 32822, so id minus 32821 is the channel,
    // and at most one of the four is checked.
    const struct {
        int id;
        int want;
    } rulerSteps[] = {{32823, 2}, {32825, 4}, {32825, 0}, {32822, 1}};
    for (const auto& s : rulerSteps) {
        trigger(s.id);
        EXPECT_EQ(g.channelRuler, s.want);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(g.IsMenuChecked(32821 + k), k == s.want) << s.id << " " << k;
        }
    }

    trigger(32811);
    EXPECT_FALSE(g.FindLine(0)->visible);
    EXPECT_FALSE(g.IsMenuChecked(32811));
    trigger(32811);
    EXPECT_TRUE(g.FindLine(0)->visible);
    EXPECT_TRUE(g.IsMenuChecked(32811));
    // The mark is cleared by hand first, so the command has something to switch back on although
    // there is no line behind it.
    g.SetMenuCheck(32828, false);
    trigger(32828);  // no line 3: only the check mark
    EXPECT_TRUE(g.IsMenuChecked(32828));
    EXPECT_EQ(g.FindLine(3), nullptr);

    // For these two entries the graph only emits a signal; acting on it is left to whoever is
    // connected.
    QSignalSpy open(&g, &PushGraph::openRequested);
    QSignalSpy save(&g, &PushGraph::saveAsRequested);
    trigger(32814);
    trigger(32815);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(save.count(), 1);

    const QStringList texts{"X轴标尺",    "通道一标尺", "通道二标尺", "通道三标尺",
                            "通道四标尺", "通道1",      "通道2",      "通道3",
                            "通道4",      "打开",       "另存为"};
    // Matched with the texts by position, so an entry added to one list needs its partner at the
    // same place in the other.
    const int ids[] = {32826, 32822, 32823, 32824, 32825, 32811, 32812, 32813, 32828, 32814, 32815};
    for (int i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(menu->findChild<QAction*>(QString::number(ids[i]))->text(), texts[i]);
    }
}

TEST_F(PushGraphMouse, EverythingIsIgnoredWhileLocked) {
    g.interactionLocked = true;
    g.xRulersShown = true;
    g.xRuler1 = 100;
    // Moved away from its home value 392, as a reset would otherwise change nothing and go
    // unnoticed.
    g.FindLine(0)->viewMax = 100;
    Drag(QPoint(300, 300), QPoint(700, 600));
    EXPECT_EQ(g.viewXMin, 0);
    EXPECT_EQ(g.viewXMax, 980);
    // The press lies exactly on the ruler, so only the lock can keep it from being dragged.
    Drag(QPoint(100, 300), QPoint(200, 300));
    EXPECT_EQ(g.xRuler1, 100);
    DoubleClick(QPoint(500, 500));
    EXPECT_EQ(g.FindLine(0)->viewMax, 100) << "double-click does not reset";
    QTest::mousePress(&g, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
    EXPECT_FALSE(g.ContextMenu()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ReleaseRight(QPoint(500, 500));
    // No readout either, while rulers and lines are still drawn.
    Move(&g, QPoint(450, 250));
    // The lock is lifted for one move outside the plot, then set again before the cursor returns.
    // A readout in the picture could then only come from the locked move.
    g.interactionLocked = false;
    Move(&g, QPoint(3, 3));  // outside: the readout would not show anyway
    g.interactionLocked = true;
    Move(&g, QPoint(450, 250));
    const QImage img = g.RenderToImage();
    EXPECT_EQ(CountInRect(img, img.rect(), Blended(kBack)), 0);
    // More than 500 red pixels in column 100 are the X ruler: the lock stops the mouse, not the
    // drawing.
    EXPECT_GT(CountInColumn(img, 100, 8, 792, kRed), 500);
}

TEST_F(SpectrumGraphMouse, NoMenuAndReadoutWithinOnePixel) {
    EXPECT_EQ(g.ContextMenu(), nullptr);
    EXPECT_EQ(g.windowPoints, 256);
    QTest::mousePress(&g, Qt::RightButton, Qt::NoModifier, QPoint(500, 500));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    ReleaseRight(QPoint(500, 500));

    // x 0..245 over 980 columns: bins 4 pixels apart at columns 14, 18, 22, ...
    g.viewXMin = 0;
    g.viewXMax = 245;
    const QColor blended = Blended(kBack);
    Move(&g, QPoint(496, 300));  // bins at 494 and 498: none within one pixel
    EXPECT_EQ(CountInRect(g.RenderToImage(), QRect(0, 0, 1000, 800), blended), 0);
    Move(&g, QPoint(497, 300));
    QImage img = g.RenderToImage();
    EXPECT_GT(CountInRect(img, QRect(507, 300, 50, 10), blended), 20);
    EXPECT_TRUE(Is(img, 497, 600, kRed) || Is(img, 498, 596, kRed)) << "dot on the bin at 498";

    // The block is as wide as its longer text and is pushed left at the edge.
    const QFontMetrics fm(GraphFont(kTenPointPixels));
    // The string must match the readout's own formatting, spaces included, because its width is
    // the expected width of the block. At column 985 there is no room to the right, so the block
    // starts at 990 - w.
    const int w = fm.horizontalAdvance(QStringLiteral("Y1       :   -200.000"));
    const int h = fm.height();
    Move(&g, QPoint(985, 300));
    img = g.RenderToImage();
    ExpectBlock(img, QRect(990 - w, 300, w, 2 * h));
}

TEST(GraphPlaceholder, AttachTakesThePlaceholdersPlace) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* placeholder = new QLabel(QStringLiteral("graph here"));
    placeholder->setObjectName(QStringLiteral("1326"));
    layout->addWidget(placeholder);
    page.resize(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Taken before the exchange, because the placeholder is gone afterwards.
    const QRect where = placeholder->geometry();

    // Created without a parent; a successful attach makes the page its parent, which then destroys
    // it. The failed attempt with an unknown id leaves the graph usable for the next one.
    auto* graph = new PushGraph;
    EXPECT_FALSE(graph->AttachToPlaceholder(&page, 9999));
    ASSERT_TRUE(graph->AttachToPlaceholder(&page, 1326));
    EXPECT_EQ(graph->parentWidget(), &page);
    EXPECT_EQ(graph->objectName(), "1326");
    EXPECT_EQ(graph->geometry(), where);
    EXPECT_TRUE(graph->isVisible());
    // No event loop runs since the attach, so the label must be gone at once and not at some later
    // turn.
    EXPECT_EQ(page.findChildren<QLabel*>().size(), 0) << "placeholder destroyed";
    // The graph has taken over the label's slot in the layout, so it will be resized with the page
    // as the label was.
    EXPECT_EQ(layout->indexOf(graph), 0);
}

TEST(GraphSizingFrame, DraggingTheFrameResizesAndThePlotFollows) {
    QWidget page;
    page.resize(800, 600);
    auto* graph = new PushGraph(&page);
    graph->setGeometry(10, 10, 400, 300);
    graph->SetSizingFrame(true);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The frame takes 4 pixels on each side: 400 x 300 leaves 392 x 292 for the graph.
    EXPECT_EQ(graph->ClientRect(), QRect(4, 4, 392, 292));
    // Column 398 lies in the right frame, which covers 396 to 399. Dragging it by 100 widens the
    // graph from 400 to 500, while the left edge stays and the mouse coordinates keep their
    // origin.
    QTest::mousePress(graph, Qt::LeftButton, Qt::NoModifier, QPoint(398, 150));
    Move(graph, QPoint(498, 150), Qt::LeftButton);
    QTest::mouseRelease(graph, Qt::LeftButton, Qt::NoModifier, QPoint(498, 150));
    EXPECT_EQ(graph->width(), 500);
    const QImage img = graph->RenderToImage();
    // The picture covers only the area inside the frame, 500 - 8 = 492 wide, and the plot is
    // computed from that size, not from the widget's.
    EXPECT_EQ(img.width(), 492);
    EXPECT_EQ(graph->plot, ComputePlotRect(492, 292, false));
}
