// The demo's own menu: raising and clearing an alarm on the simulated drive.

#include <QAction>
#include <QMenuBar>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "support/sim_fixture.h"
#include "ui/app/demo_drive.h"
#include "ui/app/demo_menu.h"
#include "ui/comm/comm_page.h"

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

// The demo drive keeps the rate it was started at, as a drive does: a scan
// finds it once; and the demo window connects to it at the start.
TEST_F(ShellTest, TheDemoDriveHasOneRateAndTheDemoStartsConnected) {
    StartApp(true);
    theApp().baudIndex = 5;  // 115200
    const std::unique_ptr<DemoDrive> demo = DemoDrive::Start(theApp());
    ASSERT_NE(demo, nullptr);
    MainWindow& w = OpenWindow();
    ConnectWhenShown(&w);
    ASSERT_TRUE(QTest::qWaitFor([] { return theApp().connected == 1; }, 30000));
    w.Comm()->ToggleConnection();  // the scan wants the port
    SettleLink();
    ASSERT_TRUE(QTest::qWaitFor([] { return theApp().connected == 0; }, 30000));

    CommPage& comm = *w.Comm();
    comm.SetScanStations({1});
    comm.ControlAs<QPushButton>(CommPage::kScanId)->click();
    auto* status = comm.ControlAs<QLabel>(CommPage::kScanStatusId);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !comm.Scanning() && status->text().contains(u"找到"); }, 120000))
        << status->text().toStdString();
    EXPECT_EQ(status->text(), QStringLiteral("扫描完成，找到 1 台驱动器。"));
    auto* results = comm.ControlAs<QListWidget>(CommPage::kScanResultsId);
    ASSERT_EQ(results->count(), 1);
    EXPECT_TRUE(results->item(0)->text().contains(u"115200 bps"))
        << results->item(0)->text().toStdString();
}

}  // namespace
