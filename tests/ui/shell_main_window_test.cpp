// The main window without a drive: pages, menu, refusals, failed connects,
// the settings file, a missing configuration, manuals and the about box.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <vector>

#include "drive/app/settings_file.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "ui/app/about_dialog.h"

namespace {

using Dlg = MainWindow;

// Records the window's EnterPage / LeavePage calls as "+t" / "-t".
class PageLog {
public:
    // Listens only from construction on, so notifications sent while the window was opening are
    // not in the log. The connection is direct, which keeps the entries in the order the window
    // emitted them.
    explicit PageLog(Dlg& w) {
        QObject::connect(&w, &Dlg::PageNotified, [this](int tab, bool entered) {
            calls << QStringLiteral("%1%2").arg(entered ? '+' : '-').arg(tab);
        });
    }
    // Grows until a test clears it. The tests clear it before each new step, so that a comparison
    // sees the calls of one switch only.
    QStringList calls;
};

TEST_F(ShellTest, TabsAndMenuInTheirOrder) {
    StartApp(true);
    Dlg& w = OpenWindow();
    // The array index is the tab number. Tabs 1 to 4 must show the text ScreenText() returns for
    // the same number, while tabs 0, 5 and 6 are compared with fixed titles.
    const QString titles[] = {QStringLiteral("【通讯连接】"),
                              ScreenText(1),
                              ScreenText(2),
                              ScreenText(3),
                              ScreenText(4),
                              QStringLiteral("【振动抑制】"),
                              QStringLiteral("【FFt频谱】")};
    ASSERT_EQ(w.Tabs()->count(), 7);
    for (int t = 0; t < 7; ++t) {
        EXPECT_EQ(w.Tabs()->tabText(t), titles[t]) << t;
    }
    EXPECT_EQ(w.SelectedTab(), 0);
    EXPECT_EQ(w.windowTitle(), ScreenText(0));

    const std::pair<int, const char*> items[] = {
        {32777, "连接伺服"},
        {32778, "断开伺服"},
        {32779, "退出"},
        {32783, "状态监控"},
        {32791, "驱动参数"},
        {32792, "波形调试"},
        {32794, "电子凸轮"},
        {32829, "振动抑制"},
        {32830, "FFT频谱"},
        {32798, "Ostrel伺服上位机使用说明书"},
        {32799, "Quorin系列伺服说明书"},
        {32800, "关于Kelvara"},
    };
    for (const auto& [id, text] : items) {
        // An ASSERT, because the next check dereferences the pointer.
        ASSERT_NE(w.Action(id), nullptr) << id;
        EXPECT_EQ(w.Action(id)->text(), QString::fromUtf8(text));
    }
    QStringList menus;
    for (QAction* a : Find<QMenuBar>("148")->actions()) {
        menus << a->text();
    }
    // Comparing whole lists checks order and count together, so an additional menu fails here as
    // well.
    EXPECT_EQ(menus, (QStringList{"文件", "功能", "帮助"}));
    // At start "断开伺服" carries the check mark.
    EXPECT_FALSE(Checked(32777));
    EXPECT_TRUE(Checked(32778));
    EXPECT_GE(w.minimumWidth(), 1100);
    EXPECT_GE(w.minimumHeight(), 700);
}

// There are two ways to switch, with different traffic. Picking a tab gives seven calls, one for
// each page, and a menu command gives two. In both the leaving calls come before the entering one.
TEST_F(ShellTest, PageSwitchesTellThePagesInOrder) {
    StartApp(true);
    Dlg& w = OpenWindow();
    PageLog log(w);

    // The user picks tab 2: every other page leaves, then tab 2 enters.
    w.Tabs()->setCurrentIndex(2);
    EXPECT_EQ(log.calls, (QStringList{"-0", "-1", "-3", "-4", "-5", "-6", "+2"}));

    // A menu command: only the current page leaves.
    log.calls.clear();
    w.RunCommand(Dlg::kCmdCam);
    EXPECT_EQ(log.calls, (QStringList{"-2", "+4"}));
    EXPECT_EQ(w.SelectedTab(), 4);
    EXPECT_TRUE(w.Page(4)->isVisible());
    EXPECT_FALSE(w.Page(2)->isVisible());

    // The menu item of the page already shown does nothing.
    log.calls.clear();
    w.RunCommand(Dlg::kCmdCam);
    EXPECT_TRUE(log.calls.isEmpty());

    // The window is on tab 4 here, and each command leads to a tab other than the current one (4
    // to 1, 2, 3, 5, 6). That matters when adding entries, since a command for the page already
    // shown logs nothing.
    const std::pair<int, int> commands[] = {{Dlg::kCmdStatus, 1},
                                            {Dlg::kCmdParams, 2},
                                            {Dlg::kCmdWave, 3},
                                            {Dlg::kCmdVib, 5},
                                            {Dlg::kCmdSpectrum, 6}};
    for (const auto& [command, tab] : commands) {
        // Must be read before the trigger, which changes the selected tab. In the first pass it is
        // 4, so the expected log is "-4", "+1".
        const int before = w.SelectedTab();
        log.calls.clear();
        // Goes through the QAction instead of calling RunCommand(), so the link from menu item to
        // command is tested too.
        w.Action(command)->trigger();
        EXPECT_EQ(log.calls,
                  (QStringList{QStringLiteral("-%1").arg(before), QStringLiteral("+%1").arg(tab)}));
        EXPECT_EQ(w.SelectedTab(), tab);
    }
}

TEST_F(ShellTest, MenuDisconnectIsRefusedOnTheWaveformAndSpectrumTabs) {
    StartApp(true);
    Dlg& w = OpenWindow();
    for (const int command : {Dlg::kCmdWave, Dlg::kCmdSpectrum}) {
        w.RunCommand(command);
        // Cleared after the page switch, so that the count below covers the disconnect command
        // alone.
        prompts.Clear();
        w.RunCommand(Dlg::kCmdDisconnect);
        ASSERT_EQ(prompts.messages.size(), 1U);
        EXPECT_EQ(prompts.messages[0].text, QStringLiteral("当前页面不支持此菜单项"));
        EXPECT_EQ(prompts.messages[0].caption, AppCaption());
    }
    // Elsewhere, while disconnected, it only says so.
    w.RunCommand(Dlg::kCmdCam);
    prompts.Clear();
    w.RunCommand(Dlg::kCmdDisconnect);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("伺服已断开!"));
    EXPECT_FALSE(Checked(32777));
    EXPECT_TRUE(Checked(32778));
}

TEST_F(ShellTest, AFailedConnectExplainsAndStaysDisconnected) {
    StartApp(true);
    // Port numbers count from 1 and list indexes from 0, so port 2 belongs to index 1 below. The
    // path does not exist, which makes opening it fail without any hardware.
    SetPortDevice(2, (temp.path() / "no-such-tty").string());
    Dlg& w = OpenWindow();
    List("1104")->setCurrentIndex(1);  // COM2
    List("1102")->setCurrentIndex(2);  // 19200 bps
    List("1106")->setCurrentIndex(4);  // station 5

    // Only the first line of the message is fixed. The rest is checked loosely, for the device
    // name alone.
    const QString first = QStringLiteral("连接失败，请检查连线或者波特率及端口选择是否正确!");
    struct Path {
        const char* name;
        std::function<void()> run;
    };
    // Both ways to connect must end in the same state. The menu path runs in the window the button
    // path has just failed in, so it also shows that a second attempt works like the first.
    const Path paths[] = {{"button",
                           [&] {
                               QTest::mouseClick(ConnectButton(), Qt::LeftButton);
                               SettleLink();
                           }},
                          {"menu", [&] {
                               w.RunCommand(Dlg::kCmdConnect);
                               SettleLink();
                           }}};
    for (const auto& p : paths) {
        prompts.Clear();
        p.run();
        ASSERT_EQ(prompts.messages.size(), 1U) << p.name;
        const auto& m = prompts.messages[0];
        EXPECT_TRUE(m.text.startsWith(first + QLatin1Char('\n'))) << m.text.toStdString();
        EXPECT_TRUE(m.text.contains(QStringLiteral("no-such-tty"))) << m.text.toStdString();
        EXPECT_EQ(m.caption, QStringLiteral("连接失败"));
        EXPECT_EQ(m.icon, PromptIcon::Error);
        // A failed attempt must leave neither a connected flag nor a Modbus context behind.
        EXPECT_EQ(theApp().connected, 0);
        EXPECT_EQ(theApp().modbusCtx, nullptr);
        EXPECT_FALSE(Checked(32777)) << p.name;
        EXPECT_TRUE(Checked(32778)) << p.name;
        EXPECT_EQ(ConnectButton()->text(), ScreenText(8));
        // The three lists must be usable again, so that the user can choose other settings and
        // retry.
        EXPECT_TRUE(List("1102")->isEnabled());
        EXPECT_TRUE(List("1104")->isEnabled());
        EXPECT_TRUE(List("1106")->isEnabled());
    }
    // The attempt's selections are what exit saves.
    EXPECT_EQ(theApp().portIndex, 1);
    EXPECT_EQ(theApp().baudIndex, 2);
    EXPECT_EQ(theApp().stationIndex, 4);
}

TEST_F(ShellTest, SystemIniIsWrittenAfterARunWithoutIt) {
    StartApp(true);
    const auto ini = temp.path() / "system.ini";
    // Without this precondition a leftover file would satisfy the existence check at the end.
    ASSERT_FALSE(std::filesystem::exists(ini));
    Dlg& w = OpenWindow();
    // With no settings file, each list starts at its first entry.
    EXPECT_EQ(List("1104")->currentText(), QStringLiteral("COM1"));
    EXPECT_EQ(List("1102")->currentText(), QStringLiteral("4800 bps"));
    EXPECT_EQ(List("1106")->currentText(), QStringLiteral("1"));

    SetPortDevice(7, (temp.path() / "absent").string());
    List("1104")->setCurrentIndex(6);
    List("1102")->setCurrentIndex(5);
    List("1106")->setCurrentIndex(49);
    // The attempt is needed even though it fails, because the selections it used are the ones
    // saved at exit.
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);  // fails
    w.RunCommand(Dlg::kCmdExit);
    EXPECT_FALSE(w.isVisible());
    // The window goes before the application shuts down, so w must not be used from here on.
    window.reset();
    theApp().ShutDown();

    ASSERT_TRUE(std::filesystem::exists(ini));
    // The exact size catches a change of the file format that LoadSettings() alone might read back
    // without complaint.
    EXPECT_EQ(std::filesystem::file_size(ini), 12U);
    const SerialSelections s = LoadSettings(ini);
    // The three values differ (6, 5, 49), so fields swapped between saving and loading would be
    // noticed.
    EXPECT_EQ(s.portIndex, 6);
    EXPECT_EQ(s.baudIndex, 5);
    EXPECT_EQ(s.stationIndex, 49);
}

TEST_F(ShellTest, WithoutDefineCfgTheLookupErrorTextsAreShown) {
    StartApp(false);
    Dlg& w = OpenWindow();
    // Both sides come from ScreenText(), so the test does not fix the wording, only that the
    // window shows whatever the lookup returns. Tabs 0, 5 and 6 have fixed titles and are left
    // out.
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(w.Tabs()->tabText(t), ScreenText(t));
    }
    EXPECT_EQ(w.windowTitle(), ScreenText(0));
    EXPECT_EQ(ConnectButton()->text(), ScreenText(8));
    w.RefreshStatusBar();
    EXPECT_EQ(w.StatusLinkText(), ScreenText(66));
    EXPECT_EQ(w.StatusIcon(), 142);
}

TEST_F(ShellTest, ManualsOpenWithTheViewerOrSayTheyCannot) {
    StartApp(true);
    Dlg& w = OpenWindow();
    std::vector<QUrl> opened;
    bool viewerWorks = true;
    // Stands in for the real viewer: it records the URL and returns the current value of
    // viewerWorks. The flag is captured by reference, so changing it later is enough to simulate a
    // failing viewer.
    w.SetDocumentOpener([&](const QUrl& url) {
        opened.push_back(url);
        return viewerWorks;
    });

    // Missing file: the viewer is not even asked.
    w.RunCommand(Dlg::kCmdManualTool);
    EXPECT_TRUE(opened.empty());
    // The u8 literals and the u16string() conversions below keep the Chinese names independent of
    // the platform's narrow character encoding.
    const auto docs = temp.path() / u8"帮助文档";
    const auto expected = [&docs](const char8_t* name) {
        return QStringLiteral("打开文档失败!\n") +
               QDir::toNativeSeparators(QString::fromStdU16String((docs / name).u16string()));
    };
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, expected(u8"Ostrel伺服上位机使用说明书.pdf"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("信息提示"));
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Information);

    std::filesystem::create_directories(docs);
    // One line of content is enough, since the replaced opener never reads the files.
    for (const char8_t* name : {u8"Ostrel伺服上位机使用说明书.pdf", u8"Quorin系列伺服说明书.pdf"}) {
        std::ofstream(docs / name) << "%PDF-1.4\n";
    }
    prompts.Clear();
    w.RunCommand(Dlg::kCmdManualTool);
    w.RunCommand(Dlg::kCmdManualDrive);
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_EQ(opened.size(), 2U);
    // Windows mixes separators in a joined path: compare them as Qt writes them.
    const auto local = [&docs](const char8_t* name) {
        return QDir::fromNativeSeparators(QString::fromStdU16String((docs / name).u16string()));
    };
    EXPECT_EQ(opened[0].toLocalFile(), local(u8"Ostrel伺服上位机使用说明书.pdf"));
    EXPECT_EQ(opened[1].toLocalFile(), local(u8"Quorin系列伺服说明书.pdf"));

    // Now the file exists but the viewer reports failure. The user gets the same message as for a
    // missing file, and no prompt has been recorded since the last Clear(), so the count of 1
    // belongs to this command.
    viewerWorks = false;
    w.RunCommand(Dlg::kCmdManualDrive);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].text, expected(u8"Quorin系列伺服说明书.pdf"));
}

TEST_F(ShellTest, AboutBoxShowsVersionAndText15) {
    StartApp(true);
    Dlg& w = OpenWindow();
    w.RunCommand(Dlg::kCmdAbout);
    // The command has returned while the box is still open, so it can be searched for and
    // inspected as a child of the window.
    auto* about = w.findChild<AboutDialog*>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于 Kelvara"));
    auto* text = about->findChild<QPlainTextEdit*>(QStringLiteral("1507"));
    ASSERT_NE(text, nullptr);
    // The text widget returns lines separated by a line feed only, so carriage returns are removed
    // from the expected text first.
    EXPECT_EQ(text->toPlainText(), ScreenText(15).remove(QLatin1Char('\r')));
    EXPECT_TRUE(text->isReadOnly());
    bool versionShown = false;
    // The version label is found by its exact text, and the flag stays set once one label has
    // matched.
    for (QLabel* l : about->findChildren<QLabel*>()) {
        versionShown = versionShown || l->text() == QStringLiteral("Kelvara，1.0 版");
    }
    EXPECT_TRUE(versionShown);
    about->accept();
}

TEST_F(ShellTest, StatusBarPanesFollowTheWidth) {
    StartApp(true);
    Dlg& w = OpenWindow();
    w.resize(1200, 800);
    EXPECT_EQ(Find<QLabel>("1001")->width(), 24);
    EXPECT_EQ(Find<QLabel>("1002")->width(), 500);
    EXPECT_EQ(Find<QLabel>("1003")->width(), 400);
    EXPECT_EQ(Find<QLabel>("1003")->text(), QStringLiteral("Ostrel"));
    // The tab control fills the window between menu and status bar.
    EXPECT_GT(w.Tabs()->geometry().width(), 1150);
    // Starts at 1100 by 700, the lower bound that the first test requires of the minimum size,
    // where space is tightest.
    for (const QSize size : {QSize(1100, 700), QSize(1200, 800), QSize(1920, 1050)}) {
        w.resize(size);
        // QRect::bottom() is top + height - 1, so the strict comparison lets the two touch but not
        // overlap. A tab control with top 30 and height 600 has its bottom at 629, and a status
        // bar starting at 630 passes.
        EXPECT_LT(w.Tabs()->geometry().bottom(),
                  Find<QLabel>("1002")->parentWidget()->geometry().top())
            << size.height();
    }
    // The clock pane: "日期:MM-DD  HH:MM:SS".
    w.RefreshStatusBar();
    // Anchored at both ends: every field needs two digits, with zeros filled in, and two spaces
    // separate date and time. The values themselves are not checked, so the result does not depend
    // on when the test runs.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^日期:\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d$"))
                    .match(Find<QLabel>("1004")->text())
                    .hasMatch())
        << Find<QLabel>("1004")->text().toStdString();
}

}  // namespace
