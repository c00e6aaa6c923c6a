// The main window connected to a simulated drive: connecting and
// disconnecting by button and menu, the periodic link check, and exit with
// the link open.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "drive/app/settings_file.h"
#include "drive/app/status_bar_text.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "ui/comm/comm_page.h"

namespace {

using Dlg = MainWindow;

constexpr int kTimeoutMs = 20000;

// The drive answers as station 5 on the port mapped to COM3; the lists are
// set to 19200 bps, COM3 and station 5 before anything is clicked.
class ShellLinkTest : public ShellTest {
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
        ShellTest::TearDown();  // closes the link before the drive goes
        drive.reset();
    }

    static QString ConnectedText(int prefix) {
        return ScreenText(prefix) + QStringLiteral(" 波特率:19200 端口:COM3 站号:5");
    }

    QLabel* Pane(int id) const { return Find<QLabel>(std::to_string(id).c_str()); }

    // Waits until the timer has refreshed the status bar to `icon` and `text`.
    bool StatusBecomes(int icon, const QString& text) const {
        return QTest::qWaitFor(
            [&] { return window->StatusIcon() == icon && window->StatusLinkText() == text; },
            kTimeoutMs);
    }

    // The main window's link check: register 0, one register, this station.
    int LinkChecksSeen() const {
        int n = 0;
        for (const auto& r : drive->Requests()) {
            const auto& b = r.bytes;
            n += b.size() == 8 && b[0] == 5 && b[1] == 0x03 && b[2] == 0 && b[3] == 0 &&
                         b[4] == 0 && b[5] == 1
                     ? 1
                     : 0;
        }
        return n;
    }

    // Waits for `ticks` more runs of the window's 500 ms timer.
    bool WaitTicks(int ticks) const {
        auto* timer = window->findChild<QTimer*>(QStringLiteral("1003"));
        if (timer == nullptr) {
            return false;
        }
        QSignalSpy spy(timer, &QTimer::timeout);
        return QTest::qWaitFor([&] { return spy.count() >= ticks; }, kTimeoutMs);
    }

    void ExpectConnectedState() const {
        EXPECT_EQ(theApp().connected, 1);
        EXPECT_NE(theApp().modbusCtx, nullptr);
        EXPECT_EQ(ConnectButton()->text(), ScreenText(9));
        EXPECT_TRUE(Checked(Dlg::kCmdConnect));
        EXPECT_FALSE(Checked(Dlg::kCmdDisconnect));
        for (const char* id : {"1102", "1104", "1106"}) {
            EXPECT_FALSE(List(id)->isEnabled()) << id;
        }
    }
    void ExpectDisconnectedState() const {
        EXPECT_EQ(theApp().connected, 0);
        EXPECT_EQ(theApp().modbusCtx, nullptr);
        EXPECT_EQ(ConnectButton()->text(), ScreenText(8));
        EXPECT_FALSE(Checked(Dlg::kCmdConnect));
        EXPECT_TRUE(Checked(Dlg::kCmdDisconnect));
        for (const char* id : {"1102", "1104", "1106"}) {
            EXPECT_TRUE(List(id)->isEnabled()) << id;
        }
    }

    std::unique_ptr<sim::SimDrive> drive;
};

TEST_F(ShellLinkTest, ConnectAndDisconnectByButtonAndMenu) {
    const auto button = [this] {
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        SettleLink();
    };
    const auto menuConnect = [this] {
        window->Action(Dlg::kCmdConnect)->trigger();
        SettleLink();
    };
    const auto menuDisconnect = [this] {
        window->Action(Dlg::kCmdDisconnect)->trigger();
        SettleLink();
    };
    struct Round {
        const char* name;
        std::function<void()> connect;
        QStringList connectSays;
        std::function<void()> disconnect;
        QStringList disconnectSays;
    };
    // The button is silent; the menu says what it did.
    const Round rounds[] = {
        {"button/button", button, {}, button, {}},
        {"menu/menu", menuConnect, {"伺服连接成功!"}, menuDisconnect, {"伺服已断开!"}},
        {"button/menu", button, {}, menuDisconnect, {"伺服已断开!"}},
        {"menu/button", menuConnect, {"伺服连接成功!"}, button, {}},
    };
    const auto texts = [this] {
        QStringList t;
        for (const auto& m : prompts.messages) {
            EXPECT_EQ(m.caption, AppCaption()) << m.text.toStdString();
            t << m.text;
        }
        return t;
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        prompts.Clear();
        drive->ClearRequests();
        r.connect();
        EXPECT_EQ(texts(), r.connectSays);
        ExpectConnectedState();
        EXPECT_EQ(theApp().comPort, 3);
        EXPECT_EQ(theApp().baudRate, 19200);
        EXPECT_EQ(theApp().station, 5);
        // The next tick checks the link with the drive and shows it.
        EXPECT_TRUE(StatusBecomes(statusbar::kIconConnected, ConnectedText(64)))
            << window->StatusLinkText().toStdString();
        EXPECT_GE(LinkChecksSeen(), 1);
        EXPECT_EQ(drive->LineBaud(), 19200);

        prompts.Clear();
        r.disconnect();
        EXPECT_EQ(texts(), r.disconnectSays);
        ExpectDisconnectedState();
        EXPECT_TRUE(StatusBecomes(statusbar::kIconDisconnected, ScreenText(66)));
    }
}

TEST_F(ShellLinkTest, ConnectingWhereNoDriveAnswersSaysSoAtOnce) {
    List("1106")->setCurrentIndex(5);  // station 6: the drive answers as 5
    const auto button = [this] { QTest::mouseClick(ConnectButton(), Qt::LeftButton); };
    const auto menuConnect = [this] { window->Action(Dlg::kCmdConnect)->trigger(); };
    for (const auto& connect :
         {std::function<void()>(button), std::function<void()>(menuConnect)}) {
        prompts.Clear();
        connect();
        // The attempt runs on the link: the page waits, the window does not,
        // and nothing is said before the outcome is known.
        EXPECT_TRUE(window->Comm()->Busy());
        EXPECT_FALSE(ConnectButton()->isEnabled());
        EXPECT_TRUE(prompts.messages.empty());
        SettleLink();
        EXPECT_FALSE(window->Comm()->Busy());
        // Only the warning: the menu does not claim success either.
        ASSERT_EQ(prompts.messages.size(), 1U);
        const auto& m = prompts.messages[0];
        EXPECT_EQ(m.caption, QStringLiteral("通讯异常"));
        EXPECT_EQ(m.icon, PromptIcon::Warning);
        EXPECT_TRUE(m.text.contains(QStringLiteral("站号 6 在 19200 bps 下没有应答")))
            << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QStringLiteral("接线"))) << m.text.toStdString();
        // The port stays open so that the drive can be fixed and then answer.
        ExpectConnectedState();
        EXPECT_EQ(theApp().commError, 1);
        window->RunCommand(Dlg::kCmdDisconnect);
        SettleLink();
    }
}

TEST_F(ShellLinkTest, MenuConnectWhileConnectedOnlySaysSo) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    LinkPort* const ctx = theApp().modbusCtx;
    // A changed selection must not be picked up: nothing is reconnected.
    List("1104")->setCurrentIndex(0);
    prompts.Clear();
    window->RunCommand(Dlg::kCmdConnect);
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("伺服连接成功!"));
    EXPECT_EQ(theApp().modbusCtx, ctx);
    EXPECT_EQ(theApp().comPort, 3);
    ExpectConnectedState();
}

TEST_F(ShellLinkTest, DisconnectBehindAJobOnTheLineWaitsForItWithoutHoldingTheWindow) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    for (const bool byMenu : {true, false}) {
        SCOPED_TRACE(byMenu);
        if (theApp().connected == 0) {
            QTest::mouseClick(ConnectButton(), Qt::LeftButton);
            SettleLink();
        }
        prompts.Clear();
        auto hold = std::make_unique<LinkHold>();
        if (byMenu) {
            window->Action(Dlg::kCmdDisconnect)->trigger();
        } else {
            QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        }
        // The port is still the job's; the page waits, nothing is said yet,
        // and a second click cannot start a connect in between.
        EXPECT_TRUE(window->Comm()->Busy());
        EXPECT_NE(theApp().modbusCtx, nullptr);
        EXPECT_TRUE(prompts.messages.empty());
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        hold.reset();
        SettleLink();
        EXPECT_FALSE(window->Comm()->Busy());
        ExpectDisconnectedState();
        if (byMenu) {
            ASSERT_EQ(prompts.messages.size(), 1U);
            EXPECT_EQ(prompts.messages[0].text, QStringLiteral("伺服已断开!"));
        } else {
            EXPECT_TRUE(prompts.messages.empty());
        }
    }
}

TEST_F(ShellLinkTest, MenuDisconnectOnTheWaveformAndSpectrumTabsLeavesTheLinkOpen) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    LinkPort* const ctx = theApp().modbusCtx;
    for (const int command : {Dlg::kCmdWave, Dlg::kCmdSpectrum}) {
        window->RunCommand(command);
        prompts.Clear();
        window->Action(Dlg::kCmdDisconnect)->trigger();
        ASSERT_EQ(prompts.messages.size(), 1U);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("当前页面不支持此菜单项"));
        EXPECT_EQ(prompts.messages[0].caption, AppCaption());
        EXPECT_EQ(theApp().modbusCtx, ctx);
        // Triggering a checkable item flips its mark; the refusal puts it back.
        ExpectConnectedState();
    }
}

TEST_F(ShellLinkTest, MenuConnectTellsTheCurrentPage) {
    // Pages that read from the drive when shown are shown again once the
    // link is up; the others are left alone.
    const std::pair<int, QStringList> cases[] = {
        {Dlg::kStatusTab, {"+1"}},   {Dlg::kParamTab, {"+2"}}, {Dlg::kCamTab, {}},
        {Dlg::kSpectrumTab, {"+6"}}, {Dlg::kCommTab, {}},
    };
    for (const auto& [tab, expected] : cases) {
        SCOPED_TRACE(tab);
        window->Tabs()->setCurrentIndex(tab);
        QStringList calls;
        auto c = QObject::connect(window.get(), &Dlg::PageNotified, [&](int t, bool entered) {
            calls << QStringLiteral("%1%2").arg(entered ? '+' : '-').arg(t);
        });
        window->RunCommand(Dlg::kCmdConnect);
        SettleLink();
        QObject::disconnect(c);
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(theApp().connected, 1);
        window->Comm()->ToggleConnection();  // silent disconnect, from any tab
        SettleLink();
        ASSERT_EQ(theApp().connected, 0);
    }
}

TEST_F(ShellLinkTest, LinkCheckShowsADriveThatStopsAndStartsAnswering) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    ASSERT_TRUE(StatusBecomes(statusbar::kIconConnected, ConnectedText(64)));

    // Unplugged: three failed attempts turn the bar to the error state.
    drive->DropReplies(1000000);
    EXPECT_TRUE(StatusBecomes(statusbar::kIconCommError, ConnectedText(65)))
        << window->StatusLinkText().toStdString();
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_EQ(theApp().connected, 1);  // a failed check never disconnects
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_EQ(Pane(1001)->property("iconId").toInt(), statusbar::kIconCommError);

    // Plugged in again: the next successful check clears it.
    drive->ClearFaults();
    EXPECT_TRUE(StatusBecomes(statusbar::kIconConnected, ConnectedText(64)))
        << window->StatusLinkText().toStdString();
    EXPECT_EQ(theApp().commError, 0);
    EXPECT_EQ(Pane(1001)->property("iconId").toInt(), statusbar::kIconConnected);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ShellLinkTest, LinkIsCheckedOnlyOnTheCommunicationCamAndVibrationTabs) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    // The waveform and spectrum pages' own workers read register 0 while they
    // are shown, so on the wire those tabs cannot tell whose check it was.
    const std::pair<int, bool> tabs[] = {
        {Dlg::kStatusTab, false}, {Dlg::kCamTab, true},  {Dlg::kParamTab, false},
        {Dlg::kVibTab, true},     {Dlg::kCommTab, true},
    };
    for (const auto& [tab, checked] : tabs) {
        SCOPED_TRACE(tab);
        window->Tabs()->setCurrentIndex(tab);
        // A tick that began before the switch may still be finishing.
        ASSERT_TRUE(WaitTicks(1));
        drive->ClearRequests();
        if (checked) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return LinkChecksSeen() > 0; }, kTimeoutMs));
        } else {
            ASSERT_TRUE(WaitTicks(3));
            EXPECT_EQ(LinkChecksSeen(), 0);
        }
    }
}

TEST_F(ShellLinkTest, ExitWithTheLinkOpenClosesItAndSavesTheSelections) {
    const auto ini = temp.path() / "system.ini";
    ASSERT_FALSE(std::filesystem::exists(ini));
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    // Changed while connected (the lists are disabled, but a program could):
    // only the selections of the last attempt count.
    List("1102")->setCurrentIndex(0);

    window->Action(Dlg::kCmdExit)->trigger();
    EXPECT_FALSE(window->isVisible());
    // What the program does once the window has closed.
    window->FinishLinkUse();
    window.reset();
    theApp().ShutDown();

    EXPECT_EQ(theApp().modbusCtx, nullptr);
    EXPECT_EQ(theApp().connected, 0);
    ASSERT_TRUE(std::filesystem::exists(ini));
    EXPECT_EQ(std::filesystem::file_size(ini), 12U);
    const SerialSelections s = LoadSettings(ini);
    EXPECT_EQ(s.portIndex, 2);
    EXPECT_EQ(s.baudIndex, 2);
    EXPECT_EQ(s.stationIndex, 4);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ShellLinkTest, MinimiseAndRestoreKeepTheLayout) {
    window->resize(1234, 777);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    std::vector<std::pair<QWidget*, QRect>> before;
    std::vector<QWidget*> watched = {window->Tabs(), Pane(1002), Pane(1004)};
    for (const int id : {1100, 1102, 1104, 1106, 1107}) {
        watched.push_back(window->Comm()->Control(id));
    }
    for (QWidget* w : watched) {
        ASSERT_NE(w, nullptr);
        before.emplace_back(w, w->geometry());
    }
    for (int round = 0; round < 3; ++round) {
        window->showMinimized();
        window->showNormal();
        window->resize(1234, 777);
    }
    for (const auto& [w, rect] : before) {
        EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
    }
}

}  // namespace
