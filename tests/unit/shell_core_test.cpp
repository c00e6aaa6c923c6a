// The main window's status texts, the GUI options and the connect rules,
// apart from any widget.
#include <gtest/gtest.h>

#include <string>

#include "drive/app/comm_page_link.h"
#include "drive/app/gui_options.h"
#include "drive/app/kelvara_app.h"
#include "drive/app/status_bar_text.h"

namespace {

// Takes one app through three states: not connected, connected, and connected with a communication
// error. connected is still 1 in the last, so the error must win over it. The rate, port and
// station are set from the start but may appear only once connected.
TEST(StatusBarText, LinkPaneFollowsTheLinkState) {
    CKelvaraApp app;
    // The link texts are read at indexes 64 to 66, so the list has to be long enough before they
    // are assigned.
    app.cfg.showScreenTexts.resize(70);
    app.cfg.showScreenTexts[64] = u"通讯正常";
    app.cfg.showScreenTexts[65] = u"通讯异常";
    app.cfg.showScreenTexts[66] = u"未连接";
    app.baudRate = 19200;
    app.comPort = 3;
    app.station = 5;

    EXPECT_EQ(statusbar::LinkIcon(app), 142);
    EXPECT_EQ(statusbar::LinkText(app), app.cfg.GetShowScreenText(66));

    app.connected = 1;
    EXPECT_EQ(statusbar::LinkIcon(app), 143);
    EXPECT_EQ(statusbar::LinkText(app),
              app.cfg.GetShowScreenText(64) + u" 波特率:19200 端口:COM3 站号:5");

    app.commError = 1;
    EXPECT_EQ(statusbar::LinkIcon(app), 144);
    EXPECT_EQ(statusbar::LinkText(app),
              app.cfg.GetShowScreenText(65) + u" 波特率:19200 端口:COM3 站号:5");
}

// std::tm counts years from 1900 and months from 0, so tm_mon 2 must be shown as 03. Single digits
// are padded with a zero, and the year is not shown.
TEST(StatusBarText, DateAndTimePane) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(statusbar::DateTimeText(t), u"日期:03-07  14:05:09");
}

// 1101 is chosen because it does not divide evenly: a quarter is 275.25 and gives 275, while a
// third is exactly 367. The link width agrees with five twelfths, 458.75 cut to 458; dividing by
// 12 before multiplying would give 455.
TEST(StatusBarText, PaneWidthsUseIntegerDivision) {
    const auto w = statusbar::Widths(1101);
    EXPECT_EQ(w.icon, 24);
    EXPECT_EQ(w.link, 458);
    EXPECT_EQ(w.maker, 367);
    EXPECT_EQ(w.clock, 275);
}

TEST(GuiOptions, ParsesTheOptionsAndRefusesBadOnes) {
    std::string error;
    const auto o = ParseGuiOptions({"--demo", "--port", "COM3=/dev/ttyS0", "--exe-dir", "/x",
                                    "--screenshot", "a.png", "--tab", "6", "--connect"},
                                   error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_TRUE(o->demo);
    ASSERT_EQ(o->ports.size(), 1U);
    EXPECT_EQ(o->ports[0].first, 3);
    EXPECT_EQ(o->ports[0].second, "/dev/ttyS0");
    EXPECT_EQ(o->exeDir, "/x");
    EXPECT_EQ(o->screenshot, "a.png");
    // 6 is the highest tab accepted; 7 is among the refused ones below.
    EXPECT_EQ(o->screenshotTab, 6);
    EXPECT_TRUE(o->connect);
    // The name kelvaractl uses; --port stays for scripts that know it.
    const auto mapped =
        ParseGuiOptions({"--port-map", "COM2=/dev/a", "--port", "COM4=/dev/b", "--version"}, error);
    ASSERT_TRUE(mapped.has_value()) << error;
    // Both spellings fill the same list, in the order given on the command line.
    EXPECT_EQ(mapped->ports,
              (std::vector<std::pair<int, std::string>>{{2, "/dev/a"}, {4, "/dev/b"}}));
    EXPECT_TRUE(mapped->version);
    // --demo follows --tour here, so whether the demo is on can be judged only after the whole
    // line has been read.
    const auto tour = ParseGuiOptions({"--tour", "docs", "--demo"}, error);
    ASSERT_TRUE(tour.has_value()) << error;
    EXPECT_EQ(tour->tourDir, "docs");

    // COM0 and COM11 lie just outside the accepted range of 1 to 10. The other port cases lack the
    // device, the "=" or the whole value.
    const std::vector<std::vector<std::string>> bad = {
        {"--tour", "docs"},  // the tour needs the demo drive
        {"--demo", "--tour"},
        {"--port", "COM0=/dev/x"},
        {"--port", "COM11=/dev/x"},
        {"--port", "COM1="},
        {"--port", "ttyS0"},
        {"--port"},
        {"--port-map", "COM1"},
        {"--tab", "7"},
        {"--tab", "x"},
        {"--bogus"},
    };
    for (const auto& args : bad) {
        // Cleared for each case, so a message left from the one before cannot satisfy the check
        // that this one explains itself.
        error.clear();
        EXPECT_FALSE(ParseGuiOptions(args, error).has_value()) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommPageLink, BaudIndexes) {
    const int expected[] = {4800, 9600, 19200, 38400, 57600, 115200};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(commpage::BaudRateForIndex(i), expected[i]);
    }
    // An index just outside the table on either side falls back to 115200 instead of reading past
    // it.
    EXPECT_EQ(commpage::BaudRateForIndex(-1), 115200);
    EXPECT_EQ(commpage::BaudRateForIndex(6), 115200);
}

// The lookup returns an empty device name for whatever port it is asked, so the attempt fails
// without touching hardware. The selections must still be kept, both as indexes and as values:
// port index 2 is COM3, baud index 2 is 19200 and station index 4 is station 5.
TEST(CommPageLink, AFailedAttemptStillStoresTheSelections) {
    CKelvaraApp app;
    const auto out = commpage::Connect(app, 2, 2, 4, [](int) { return std::string(); });
    EXPECT_FALSE(out.connected);
    EXPECT_EQ(app.connected, 0);
    EXPECT_EQ(app.modbusCtx, nullptr);
    EXPECT_EQ(app.portIndex, 2);
    EXPECT_EQ(app.baudIndex, 2);
    EXPECT_EQ(app.stationIndex, 4);
    EXPECT_EQ(app.comPort, 3);
    EXPECT_EQ(app.baudRate, 19200);
    EXPECT_EQ(app.station, 5);
}

// The first line is the same for every error, and a known cause adds a second. Other adds none,
// and NotFound also names the device, which is why o.device is set only for that case.
TEST(CommPageLink, FailureTextKeepsTheFixedFirstLine) {
    const std::u16string first = u"连接失败，请检查连线或者波特率及端口选择是否正确!";
    commpage::ConnectOutcome o;
    o.error = LinkOpenError::Other;
    EXPECT_EQ(commpage::ConnectFailureText(o), first);
    o.error = LinkOpenError::PermissionDenied;
    EXPECT_EQ(commpage::ConnectFailureText(o),
              first + u"\n当前用户无权访问该串口，请将用户加入 dialout 组后重新登录。");
    o.error = LinkOpenError::Busy;
    EXPECT_EQ(commpage::ConnectFailureText(o), first + u"\n该串口正被其他程序占用。");
    o.error = LinkOpenError::NotFound;
    o.device = "/dev/ttyUSB7";
    EXPECT_EQ(commpage::ConnectFailureText(o), first + u"\n找不到串口设备 /dev/ttyUSB7。");
}

}  // namespace
