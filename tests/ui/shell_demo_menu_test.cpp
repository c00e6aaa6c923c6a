// The demo's own menu: raising and clearing an alarm on the simulated drive.

#include <QAction>
#include <QMenuBar>

#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "support/sim_fixture.h"
#include "ui/app/demo_menu.h"

namespace {

TEST_F(ShellTest, DemoMenuRaisesAndClearsTheAlarm) {
    StartApp(true);
    SimFixture drive(sim::DemoOptions(SimFixture::DemoConfig()));
    ASSERT_TRUE(drive.started());
    MainWindow& w = OpenWindow();
    AddDemoMenu(&w, &drive.sim());

    auto* raise = w.findChild<QAction*>(QStringLiteral("demoRaiseAlarm"));
    auto* clear = w.findChild<QAction*>(QStringLiteral("demoClearAlarm"));
    ASSERT_NE(raise, nullptr);
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(raise->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(clear->shortcut(), QKeySequence(Qt::Key_F9));
    EXPECT_TRUE(w.actions().contains(raise)) << "the key works with the menu closed";

    raise->trigger();
    EXPECT_EQ(drive.sim().Holding(2058), kDemoAlarmCode);
    clear->trigger();
    EXPECT_EQ(drive.sim().Holding(2058), 0);
}

}  // namespace
