// The scope panel docked beside the graph: the page gives it room, so it never
// covers the graph, at any size; F4, the graph's menu and the panel's own
// button show and hide it, and the graph grows back when it goes.
#include <QAction>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "graph/push_graph.h"
#include "shell_fixture.h"
#include "ui/waveform/scope_panel.h"
#include "waveform_test_util.h"

using namespace Qt::StringLiterals;

namespace waveform_test {
namespace {

// Both rectangles in the coordinates of `window`.
QRect InWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

TEST_F(WaveformPageTest, TheDockedPanelTakesRoomBesideTheGraphAndGivesItBack) {
    QAction* menuEntry =
        graph().ContextMenu()->findChild<QAction*>(QString::number(graph_cmd::kScopeTools));
    ASSERT_NE(menuEntry, nullptr);
    ScopePanel& scope = *page().Scope();
    // The test window's size, and one smaller than any real window.
    for (const QSize size : {QSize(848, 584), QSize(560, 400)}) {
        SCOPED_TRACE(size.width());
        page().resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page().size() == size; }));
        ASSERT_FALSE(scope.isVisible());
        const QRect alone = graph().geometry();
        const QRect plotAlone(graph().plot.left, graph().plot.top,
                              graph().plot.right - graph().plot.left,
                              graph().plot.bottom - graph().plot.top);

        QTest::keyClick(page().Control(WaveformPage::kStopId), Qt::Key_F4);
        ASSERT_TRUE(scope.isVisible()) << "F4 shows it";
        EXPECT_TRUE(menuEntry->isChecked()) << "the graph's menu says it is shown";
        const QRect panel = scope.geometry();
        EXPECT_FALSE(panel.intersects(graph().geometry()));
        EXPECT_TRUE(page().rect().contains(panel)) << "inside the page, not a window of its own";
        EXPECT_FALSE(scope.isWindow());
        EXPECT_LT(graph().width(), alone.width()) << "the graph gave it room";
        graph().RenderToImage();
        EXPECT_LT(graph().plot.right - graph().plot.left, plotAlone.width());
        // No control of the page lies under the panel either.
        for (const auto& e : page().LayoutTable()) {
            if (const QWidget* c = page().Control(e.id); c != nullptr && c->isVisible()) {
                EXPECT_FALSE(c->geometry().intersects(panel)) << e.id;
            }
        }

        menuEntry->trigger();
        EXPECT_FALSE(scope.isVisible()) << "the graph's menu hides it";
        EXPECT_FALSE(menuEntry->isChecked());
        EXPECT_EQ(graph().geometry(), alone) << "the graph grows back";
        graph().RenderToImage();
        EXPECT_EQ(graph().plot.right - graph().plot.left, plotAlone.width());

        menuEntry->trigger();
        ASSERT_TRUE(scope.isVisible()) << "and shows it again";
        auto* close = scope.findChild<QToolButton*>(u"scopeClose"_s);
        ASSERT_NE(close, nullptr);
        close->click();
        EXPECT_FALSE(scope.isVisible()) << "its own button hides it";
        EXPECT_EQ(graph().geometry(), alone);
    }
}

TEST_F(WaveformPageTest, ThePanelFollowsTheWindowsResizeBesideTheGraph) {
    ScopePanel& scope = *page().Scope();
    scope.ShowDocked();
    for (const QSize size : {QSize(1400, 900), QSize(600, 420), QSize(848, 584)}) {
        page().resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page().size() == size; }));
        EXPECT_FALSE(scope.geometry().intersects(graph().geometry())) << size.width();
        EXPECT_EQ(scope.geometry().right(), page().rect().right()) << "docked at the right edge";
        EXPECT_EQ(scope.height(), page().height());
    }
    // While a command of the page holds the link, the panel's tools still work.
    page().SetBusy(true);
    EXPECT_TRUE(scope.isEnabled());
    page().SetBusy(false);
}

class ScopeDockShellTest : public ShellTest {};

TEST_F(ScopeDockShellTest, F4ShowsThePanelWhereverTheFocusIsOnTheWaveformPage) {
    StartApp(true);
    MainWindow& w = OpenWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Tabs()->setCurrentIndex(MainWindow::kWaveTab);
    auto* page = static_cast<WaveformPage*>(w.Page(MainWindow::kWaveTab));
    ScopePanel& scope = *page->Scope();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The window's default size, then a large one.
    for (const QSize size : {QSize(1100, 700), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.size() == size; }));
        const int alone = page->Graph()->width();
        // The focus on the tab bar, outside the page.
        w.Tabs()->tabBar()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.Tabs()->tabBar()->hasFocus(); }));
        QTest::keyClick(w.Tabs()->tabBar(), Qt::Key_F4);
        ASSERT_TRUE(scope.isVisible());
        const QRect panel = InWindow(&scope, &w);
        EXPECT_FALSE(panel.intersects(InWindow(page->Graph(), &w)));
        EXPECT_TRUE(w.rect().contains(panel));
        EXPECT_LT(page->Graph()->width(), alone);
        // F4 again, from inside the panel: hidden, the graph as wide as before.
        scope.findChild<QToolButton*>(u"scopeClose"_s)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        EXPECT_FALSE(scope.isVisible());
        EXPECT_EQ(page->Graph()->width(), alone);
    }
    // Another page shown: F4 is not the scope's there.
    w.Tabs()->setCurrentIndex(MainWindow::kStatusTab);
    QTest::keyClick(&w, Qt::Key_F4);
    EXPECT_FALSE(scope.Docked());
}

}  // namespace
}  // namespace waveform_test
