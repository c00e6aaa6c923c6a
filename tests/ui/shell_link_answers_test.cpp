// The main window and the communication page while jobs wait on the line: a
// dropped link check still ends its tick, a disconnect asked for during a
// connect is carried out, the link counts as connected only once the drive
// was asked, and the menu marks, the scan button and the line-health mark
// follow the link.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "drive/app/status_bar_text.h"
#include "link/line_stats.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "ui/app/line_health_mark.h"
#include "ui/comm/comm_page.h"

namespace {

using Dlg = MainWindow;
using namespace std::chrono_literals;

constexpr int kTimeoutMs = 20000;

// A drive answering as station 5 on COM3 at 19200 bps, the lists set to it.
class LinkAnswersTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        sim::SimOptions options;
        options.cfgPath = theApp().ConfigPath();
        options.station = 5;
        drive = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
        SetPortDevice(3, drive->SlavePath());
        OpenWindow();
        List("1102")->setCurrentIndex(2);
        List("1104")->setCurrentIndex(2);
        List("1106")->setCurrentIndex(4);
    }

    void TearDown() override {
        ShellTest::TearDown();
        drive.reset();
    }

    void ClickButton() const { QTest::mouseClick(ConnectButton(), Qt::LeftButton); }
    void Connect() const {
        ClickButton();
        SettleLink();
        ASSERT_EQ(theApp().connected, 1);
    }

    bool WaitTicks(int ticks) const {
        auto* timer = window->findChild<QTimer*>(QStringLiteral("1003"));
        if (timer == nullptr) {
            return false;
        }
        QSignalSpy spy(timer, &QTimer::timeout);
        return QTest::qWaitFor([&] { return spy.count() >= ticks; }, kTimeoutMs);
    }

    bool StatusBecomes(int icon) const {
        return QTest::qWaitFor([&] { return window->StatusIcon() == icon; }, kTimeoutMs);
    }

    QStringList Said() const {
        QStringList t;
        for (const auto& m : prompts.messages) {
            t << m.text;
        }
        return t;
    }

    void ExpectMarks(bool connected) const {
        EXPECT_EQ(Checked(Dlg::kCmdConnect), connected);
        EXPECT_EQ(Checked(Dlg::kCmdDisconnect), !connected);
    }

    std::unique_ptr<sim::SimDrive> drive;
};

// The tick's link check queued behind a user's job and dropped there: the
// tick still ends, the timer goes on, and a later link is watched again.
TEST_F(LinkAnswersTest, ALinkCheckDroppedWhileQueuedStillEndsItsTick) {
    struct Case {
        const char* name;
        std::function<void()> drop;
    };
    const Case cases[] = {
        {"menu disconnect", [this] { window->Action(Dlg::kCmdDisconnect)->trigger(); }},
        {"button disconnect", [this] { ClickButton(); }},
        {"the window cancels its own", [this] { theApp().Link().CancelBackground(window.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (theApp().connected == 0) {
            Connect();
        }
        auto hold = std::make_unique<LinkHold>();
        ASSERT_TRUE(WaitTicks(1));
        // The tick's check waits behind the hold.
        ASSERT_FALSE(theApp().Link().WaitFor(window.get(), 0ms));
        c.drop();
        hold.reset();
        SettleLink();
        EXPECT_TRUE(WaitTicks(2));
    }
    // A drive that stops answering on a new link is shown.
    if (theApp().connected == 0) {
        Connect();
    }
    drive->DropReplies(1000000);
    EXPECT_TRUE(StatusBecomes(statusbar::kIconCommError));
    drive->ClearFaults();
}

TEST_F(LinkAnswersTest, MenuDisconnectDuringAConnectIsCarriedOutOnceItAnswers) {
    auto hold = std::make_unique<LinkHold>();
    ClickButton();
    ASSERT_TRUE(window->Comm()->Busy());
    window->Action(Dlg::kCmdDisconnect)->trigger();
    hold.reset();
    SettleLink();
    EXPECT_EQ(Said(), QStringList{QStringLiteral("伺服已断开!")});
    EXPECT_EQ(theApp().connected, 0);
    EXPECT_EQ(theApp().modbusCtx, nullptr);
    EXPECT_EQ(ConnectButton()->text(), ScreenText(8));
    ExpectMarks(false);
}

// A silent drive: until the probe's answer is taken, nothing sees a link and
// a second connect from the menu neither claims success nor starts again.
TEST_F(LinkAnswersTest, TheLinkCountsAsConnectedOnlyOnceTheDriveWasAsked) {
    List("1106")->setCurrentIndex(5);  // station 6: nobody answers
    ClickButton();
    // The attempt has run on the link; its answer is not taken yet.
    ASSERT_TRUE(theApp().Link().WaitFor(window->Comm(), std::chrono::milliseconds(kTimeoutMs)));
    EXPECT_EQ(theApp().connected, 0);
    window->Action(Dlg::kCmdConnect)->trigger();
    EXPECT_TRUE(prompts.messages.empty());
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("通讯异常"));
    EXPECT_EQ(theApp().connected, 1);
    ExpectMarks(true);
}

TEST_F(LinkAnswersTest, MenuMarksShowTheRealStateAfterCommandsGivenTwice) {
    Connect();
    ExpectMarks(true);
    // A button disconnect waiting for the line, then a menu connect meanwhile.
    auto hold = std::make_unique<LinkHold>();
    ClickButton();
    window->Action(Dlg::kCmdConnect)->trigger();
    hold.reset();
    SettleLink();
    EXPECT_EQ(theApp().connected, 0);
    ExpectMarks(false);
    // Two menu connects in a row end connected, marked so.
    window->Action(Dlg::kCmdConnect)->trigger();
    window->Action(Dlg::kCmdConnect)->trigger();
    SettleLink();
    EXPECT_EQ(theApp().connected, 1);
    ExpectMarks(true);
}

TEST_F(LinkAnswersTest, ScanButtonAndHealthMarkFollowADisconnect) {
    LineHealthMark* mark = window->HealthMark();
    ASSERT_NE(mark, nullptr);
    auto* scan = window->Comm()->ControlAs<QPushButton>(CommPage::kScanId);
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->isEnabled());
    Connect();
    EXPECT_FALSE(scan->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            mark->Refresh(std::chrono::steady_clock::now());
            return mark->Quality() == LineQuality::Good;
        },
        kTimeoutMs));

    ClickButton();
    SettleLink();
    ASSERT_EQ(theApp().connected, 0);
    EXPECT_TRUE(scan->isEnabled());
    mark->Refresh(std::chrono::steady_clock::now());
    EXPECT_EQ(mark->Quality(), LineQuality::Idle);
    EXPECT_TRUE(mark->toolTip().startsWith(QStringLiteral("灰色：无通讯")))
        << mark->toolTip().toStdString();
    for (const char* colour : {"绿色", "黄色", "红色"}) {
        EXPECT_TRUE(mark->toolTip().contains(QString::fromUtf8(colour))) << colour;
    }

    // Failures counted before a connect (a scan's probes) say nothing about
    // the link then opened.
    for (int i = 0; i < 40; ++i) {
        CountRequest();
        CountOutcome(LineOutcome::Timeout, 0, std::chrono::microseconds(0));
    }
    mark->Refresh(std::chrono::steady_clock::now());
    Connect();
    mark->Refresh(std::chrono::steady_clock::now());
    EXPECT_NE(mark->Quality(), LineQuality::Poor);
}

}  // namespace
