// The demo's own menu: raising and clearing an alarm on the simulated drive;
// the demo's drive, which keeps one rate, and the connection at the start.

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTest>

#include "drive/app/gui_options.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "support/sim_fixture.h"
#include "ui/app/connect_when_shown.h"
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

// The demo drive started as the program starts it, on COM1. It outlives the
// window, whose link may still talk to it while the window goes.
class DemoDriveTest : public ShellTest {
protected:
    static constexpr int kTimeoutMs = 120000;

    void TearDown() override {
        ShellTest::TearDown();
        demo.reset();
    }
    // The demo's selections are those of a first start unless `baudIndex`.
    void StartDemo(int baudIndex = -1) {
        StartApp(true);
        ChooseDemoSelections(theApp());
        if (baudIndex >= 0) {
            theApp().baudIndex = baudIndex;
        }
        demo = DemoDrive::Start(theApp());
        ASSERT_NE(demo, nullptr);
    }
    CommPage& comm() const { return *window->Comm(); }
    QString ScanStatus() const { return comm().ControlAs<QLabel>(CommPage::kScanStatusId)->text(); }

    std::unique_ptr<DemoDrive> demo;
};

TEST_F(DemoDriveTest, TheDemoConnectsAtTheStart) {
    StartDemo();
    MainWindow& w = OpenWindow();
    ConnectWhenShown(&w);
    EXPECT_EQ(theApp().connected, 0) << "once the window runs, not before";
    ASSERT_TRUE(QTest::qWaitFor([] { return theApp().connected == 1; }, kTimeoutMs))
        << prompts.LastText().toStdString();
    SettleLink();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastText().toStdString();
    EXPECT_EQ(theApp().comPort, 1);
    EXPECT_EQ(theApp().baudRate, 115200);
    EXPECT_EQ(theApp().station, 1);
    EXPECT_EQ(List("1102")->currentText(), QStringLiteral("115200 bps"));
    EXPECT_FALSE(comm().ControlAs<QPushButton>(CommPage::kScanId)->isEnabled())
        << "connected, the port is the link's";
}

// Started at 38400 bit/s, the demo drive answers at that rate only: a scan
// over every rate finds it once, at 38400, and connects to it.
TEST_F(DemoDriveTest, AScanFindsTheDemoDriveOnceAtItsOwnRate) {
    StartDemo(3);
    OpenWindow();
    List("1102")->setCurrentIndex(5);  // the window asks at 115200 first
    comm().SetScanStations({1, 2});
    comm().ControlAs<QPushButton>(CommPage::kScanId)->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !comm().Scanning() && ScanStatus().contains(u"找到"); }, kTimeoutMs))
        << ScanStatus().toStdString();
    EXPECT_EQ(ScanStatus(), QStringLiteral("扫描完成，找到 1 台驱动器。"));
    auto* results = comm().ControlAs<QListWidget>(CommPage::kScanResultsId);
    ASSERT_EQ(results->count(), 1);
    EXPECT_TRUE(results->item(0)->text().startsWith(QStringLiteral("站号 1，38400 bps，")))
        << results->item(0)->text().toStdString();
    EXPECT_TRUE(prompts.messages.empty()) << prompts.LastText().toStdString();

    results->setCurrentRow(0);
    comm().ControlAs<QPushButton>(CommPage::kScanConnectId)->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return theApp().connected == 1; }, kTimeoutMs))
        << prompts.LastText().toStdString();
    EXPECT_EQ(theApp().baudRate, 38400);
}

}  // namespace
