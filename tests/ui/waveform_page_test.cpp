// The waveform page against the simulated drive: start, stop and leave with
// their register writes, the data-rate rule, the sampling thread's link check
// and gating, and continuity of the drive's sample counter through the page.
#include <QComboBox>
#include <QTimer>
#include <functional>
#include <memory>

#include "base/text_util.h"
#include "ui/line_faults.h"
#include "ui/link_settle.h"
#include "waveform_test_util.h"

namespace waveform_test {
namespace {

using namespace std::chrono_literals;

// Expected frames are typed without their checksum and completed here, so that whole requests can
// be compared byte for byte with what the drive received.
std::vector<std::uint8_t> Crc(std::vector<std::uint8_t> frame) {
    return SimFixture::WithCrc(frame);
}

// A start waits for the line without holding up the window; stopped or left
// before its set-up reached the drive, the drive is stopped after it and the
// page does not take up the recording when the late outcome comes.
TEST_F(WaveformPageTest, AStartOvertakenByAStopOrALeaveEndsWithTheDriveStopped) {
    Select(0, kSpeed);
    struct Case {
        const char* name;
        std::function<void()> overtake;
    };
    const Case cases[] = {
        {"stop", [this] { Button(WaveformPage::kStopId)->click(); }},
        {"leave", [this] { page().LeavePage(); }},
    };
    // Both rounds share one page and drive, so each must end with the page idle and its controls
    // free, or the next would not begin from rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The "leave" round ends with the page inactive, so every round enters it again; after the
        // "stop" round this finds it already entered.
        page().EnterPage();
        // Held through a pointer so that the line can be given back in the middle of the scope.
        // The overtaking action has to run while the start is still waiting, which means before
        // the reset below.
        auto hold = std::make_unique<LinkHold>();
        Button(WaveformPage::kStartId)->click();
        EXPECT_FALSE(page().SamplingRunning());  // nothing known yet
        c.overtake();
        hold.reset();
        SettleLink();
        // Register 4096 is the first word of the set-up block: 1 starts sampling, 0 stops it.
        // Reading 0 after the line has settled shows that the stop was the last write to take
        // effect.
        EXPECT_EQ(drive().Holding(4096), 0);
        EXPECT_FALSE(page().SamplingRunning());
        EXPECT_FALSE(page().RefreshTimerActive());
        EXPECT_TRUE(Enabled(WaveformPage::kComboIds[0]));
        EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    }
}

// The set-up written is the one on the page at the click: the sampling
// controls stay locked until the start has answered.
TEST_F(WaveformPageTest, AQueuedStartKeepsTheValuesOfItsClick) {
    Select(0, kSpeed);
    Type(WaveformPage::kPeriodId, QStringLiteral("5"));
    page().EnterPage();
    auto hold = std::make_unique<LinkHold>();
    Button(WaveformPage::kStartId)->click();
    // The window has already returned from the click while the set-up still waits for the line. An
    // edit let through now would make the graph's time step differ from the period the drive is
    // given.
    EXPECT_FALSE(Enabled(WaveformPage::kPeriodId));
    for (int id : WaveformPage::kComboIds) {
        EXPECT_FALSE(Enabled(id));
    }
    hold.reset();
    SettleLink();
    ASSERT_TRUE(page().SamplingRunning()) << prompts_.LastText().toStdString();
    // The typed 5 has to show in both places, because the graph spaces its points by its own copy
    // of the sampling period.
    EXPECT_EQ(graph().xStep, 5);
    EXPECT_EQ(page().SamplePeriod(), 5);
    Click(WaveformPage::kStopId);
    SettleLink();

    // A start the drive refuses gives the controls back.
    drive().ExceptionForRegister(4096, 4);
    prompts_.Clear();
    // The exception is bound to register 4096, where the set-up block begins, so this start is
    // refused after the controls were locked for it. The failure path has to unlock them itself,
    // since no stop follows from the user.
    Click(WaveformPage::kStartId);
    SettleLink();
    EXPECT_FALSE(page().SamplingRunning());
    EXPECT_TRUE(Enabled(WaveformPage::kPeriodId));
    EXPECT_TRUE(Enabled(WaveformPage::kComboIds[0]));
}

TEST_F(WaveformPageTest, StartWritesTheSetupBlockAndLocksTheChannels) {
    Select(0, kSpeed);
    Select(1, kPosition);
    Select(2, kOff);
    Select(3, kCounter);
    Type(WaveformPage::kPeriodId, QStringLiteral("5"));
    drive().ClearRequests();
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();

    // Setup block: start, period, four addresses, the 32-bit mask (channel 2), 0.
    const auto writes = Requests(0x10);
    ASSERT_EQ(writes.size(), 1u);
    // After slave 01, function 10, register 0x1000 (4096), count 8 and 16 data bytes come the
    // words 1, 5, 0x0800, 0x0801, 0, 0x1068, 2, 0. A channel that is off sends address 0. In the
    // mask, bit k stands for channel k + 1 and the low word goes first, so the 32-bit position on
    // channel 2 gives 2, 0.
    EXPECT_EQ(writes[0],
              Crc({0x01, 0x10, 0x10, 0x00, 0x00, 0x08, 0x10, 0x00, 0x01, 0x00, 0x05, 0x08,
                   0x00, 0x08, 0x01, 0x00, 0x00, 0x10, 0x68, 0x00, 0x02, 0x00, 0x00}));
    EXPECT_TRUE(page().SamplingRunning());
    EXPECT_TRUE(graph().interactionLocked);
    EXPECT_EQ(graph().xStep, 5);
    EXPECT_TRUE(graph().FindLine(0)->visible);
    // Channel 3 is set to off, so its line is hidden; the index counts from 0.
    EXPECT_FALSE(graph().FindLine(2)->visible);
    for (int id : WaveformPage::kComboIds) {
        EXPECT_FALSE(Enabled(id));
    }
    EXPECT_FALSE(Enabled(WaveformPage::kPeriodId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogLoadId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));

    // Values arrive in the graph.
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(3)->points.size() >= 20; }));

    // The values above must have arrived first, so that the stop ends a recording that is really
    // under way and leaves a trailing tick to draw.
    Click(WaveformPage::kStopId);
    SettleLink();
    EXPECT_EQ(drive().Holding(4096), 0);
    EXPECT_FALSE(page().SamplingRunning());
    EXPECT_FALSE(graph().interactionLocked);
    for (int id : WaveformPage::kComboIds) {
        EXPECT_TRUE(Enabled(id));
    }
    EXPECT_TRUE(Enabled(WaveformPage::kPeriodId));
    EXPECT_TRUE(Enabled(WaveformPage::kJogLoadId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId)) << "JOG waits for JOG调试";
    // The view follows for the trailing tick, then the timer ends by itself.
    EXPECT_TRUE(page().RefreshTimerActive());
    EXPECT_TRUE(WaitFor([&] { return !page().RefreshTimerActive(); }));
}

// One start attempt: baud rate in bit/s, period in ms, the row chosen in each channel's box, and
// whether the page must refuse it.
struct RateCase {
    int baud;
    int period;
    std::array<int, 4> rows;
    bool refused;
};

TEST_F(WaveformPageTest, DataRateRuleRefusesBeforeAnyTraffic) {
    // The pairs sit on either side of the limit. At 115200 and 1 ms, four 16-bit values (8 bytes
    // per ms) pass and four 32-bit positions (16 bytes) do not. At 4800 and 10 ms, two 16-bit
    // values (4 bytes per 10 ms) pass and three (6 bytes) do not. Channels that are off count for
    // nothing.
    const RateCase cases[] = {
        {115200, 1, {kSpeed, kCounter, kCurrent, kVoltage}, false},
        {115200, 1, {kPosition, kPosition, kPosition, kPosition}, true},
        {4800, 10, {kSpeed, kCounter, kOff, kOff}, false},
        {4800, 10, {kSpeed, kCounter, kCurrent, kOff}, true},
        {1200, 1, {kPosition, kPosition, kPosition, kPosition}, false},  // no rule
        {115200, 1, {kOff, kOff, kOff, kOff}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " baud " << c.period << " ms");
        theApp().baudRate = c.baud;
        for (int k = 0; k < 4; ++k) {
            Select(k, c.rows[k]);
        }
        Type(WaveformPage::kPeriodId, QString::number(c.period));
        prompts_.Clear();
        drive().ClearRequests();
        Click(WaveformPage::kStartId);
        EXPECT_EQ(page().SamplingRunning(), !c.refused);
        if (c.refused) {
            ASSERT_EQ(prompts_.messages.size(), 1u);
            EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("采样"));
            EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
            EXPECT_TRUE(prompts_.LastText().startsWith(
                QStringLiteral("波特率%1bps状态下，1ms读取数据应小于").arg(c.baud)));
            // The refusal is decided from the page's own settings, so the drive must not have seen
            // any set-up block.
            EXPECT_TRUE(Requests(0x10).empty());
        } else {
            EXPECT_TRUE(prompts_.messages.empty());
            // The channel boxes are locked during a recording, so an accepted case has to be
            // stopped and settled before the next one can select its rows.
            Click(WaveformPage::kStopId);
            SettleLink();
        }
    }
}

TEST_F(WaveformPageTest, AllChannelsOffStillStartsWithZeroAddresses) {
    for (int k = 0; k < 4; ++k) {
        Select(k, kOff);
    }
    Click(WaveformPage::kStartId);
    EXPECT_TRUE(page().SamplingRunning());
    // In the set-up block 4096 is the start word and 4097 the period; 4098 to 4101 hold the four
    // addresses and 4102 the low word of the 32-bit mask, so all five must read 0 here.
    for (int r = 4098; r <= 4102; ++r) {
        EXPECT_EQ(drive().Holding(r), 0) << r;
    }
    Click(WaveformPage::kStopId);
    SettleLink();
}

TEST_F(WaveformPageTest, StartWhileDisconnectedDoesNothing) {
    theApp().connected = 0;
    drive().ClearRequests();
    Click(WaveformPage::kStartId);
    EXPECT_FALSE(page().SamplingRunning());
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(Requests(0x10).empty());
    // The flag lives in the shared application state, not in the page, so it is put back before
    // the fixture is taken down.
    theApp().connected = 1;
}

TEST_F(WaveformPageTest, FailedSetupAndFailedStopAreReported) {
    // The worker's idle link check would clear the error flag as soon as the
    // line answers: kept off the line while the failed start is looked at.
    page().LeavePage();
    SettleLink();
    // Only function 0x10 is refused. The stop that follows a failed set-up goes out as function
    // 0x06 and succeeds, which is why the message below has no second part about the stop.
    drive().ExceptionForFunction(0x10, 6);
    Click(WaveformPage::kStartId);
    EXPECT_FALSE(page().SamplingRunning());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              QStringLiteral("伺服未连接!起始地址4096写入8个数据失败，失败代码:6, 代码解析:") +
                  QString::fromStdU16String(ExceptionCodeText(6)));
    EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("通讯异常"));
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_TRUE(Enabled(WaveformPage::kComboIds[0]));

    drive().ClearFaults();
    // The page was left above, so it is entered again before recording. The successful start then
    // has to clear the error flag that the failed one set.
    page().EnterPage();
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning());
    EXPECT_EQ(theApp().commError, 0);
    // Set only once the recording runs: the same fault in place earlier would have refused the
    // set-up block, which begins at this register too.
    drive().ExceptionForRegister(4096, 4);
    prompts_.Clear();
    Button(WaveformPage::kStopId)->click();
    page().LeavePage();  // again no idle link check to clear the flag
    SettleLink();
    EXPECT_FALSE(page().SamplingRunning()) << "a stop always leaves sampling";
    // One message, although the page was left right behind the stop: leaving must not report the
    // same failure a second time.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("地址4096写入失败，失败代码:4, 代码解析:") +
                                             QString::fromStdU16String(ExceptionCodeText(4)));
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_FALSE(Enabled(WaveformPage::kComboIds[0])) << "controls stay locked after a failed stop";
    drive().ClearFaults();
}

// The drive takes the setup but its reply is lost: the page must stop the
// drive's sampling again instead of leaving it running behind a failure.
TEST_F(WaveformPageTest, FailedStartStopsTheDrivesSampling) {
    SetLinkTimeouts(theApp().modbusCtx, 300, 500);
    page().LeavePage();  // keeps the worker's link checks off the line
    SettleLink();
    Select(0, kCounter);
    drive().ClearRequests();
    // Only the reply to the set-up is lost. The drive has carried the block out and is sampling,
    // and the stop sent after it is answered normally.
    drive().DropReplies(1);
    Click(WaveformPage::kStartId);
    EXPECT_FALSE(page().SamplingRunning());
    EXPECT_EQ(drive().Holding(4096), 0) << "sampling stopped on the drive";
    const auto setups = Requests(0x10);
    ASSERT_EQ(setups.size(), 1u);
    const auto writes = Requests(0x06);
    ASSERT_FALSE(writes.empty());
    // Function 0x06 writes 0 to register 0x1000 (4096). The last single write is the one compared,
    // since it decides the state the drive is left in.
    EXPECT_EQ(writes.back(), SimFixture::WithCrc({0x01, 0x06, 0x10, 0x00, 0x00, 0x00}));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              QStringLiteral("伺服未连接!起始地址4096写入8个数据失败，失败代码:0, 代码解析:") +
                  QStringLiteral("超时无应答"));
    EXPECT_EQ(theApp().commError, 1);

    // When the stop fails as well, the message says so.
    prompts_.Clear();
    // This register is hit by both the set-up block and the single stop write, so one fault makes
    // both fail, and both parts of the message carry code 7.
    drive().ExceptionForRegister(4096, 7);
    Click(WaveformPage::kStartId);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              QStringLiteral("伺服未连接!起始地址4096写入8个数据失败，失败代码:7, 代码解析:") +
                  QString::fromStdU16String(ExceptionCodeText(7)) +
                  QStringLiteral("\n地址4096写入失败，失败代码:7, 代码解析:") +
                  QString::fromStdU16String(ExceptionCodeText(7)));
    drive().ClearFaults();
}

// The set-up, the stop after a failed set-up (tried four times) and the stop
// of a recording: after a fault on the line each message says what happened.
TEST_F(WaveformPageTest, AStartOrStopLostOnTheLineSaysWhatHappenedThere) {
    Select(0, kCounter);
    const QString setupFailed =
        QStringLiteral("伺服未连接!起始地址4096写入8个数据失败，失败代码:0, 代码解析:");
    const QString stopFailed = QStringLiteral("地址4096写入失败，失败代码:0, 代码解析:");
    for (const LineFault& fault : LineFaults(100)) {
        SCOPED_TRACE(fault.name);
        prompts_.Clear();
        // A count of 1 spends the fault on the set-up alone, so the first try of the stop already
        // gets through and the message names just the set-up.
        WithFaultOnTheLine(drive(), fault, 1, [&] { Button(WaveformPage::kStartId)->click(); });
        EXPECT_FALSE(page().SamplingRunning());
        EXPECT_EQ(drive().Holding(4096), 0) << "the stop after the failed set-up went through";
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, setupFailed + fault.cause);

        prompts_.Clear();
        // Five faulty exchanges are one set-up plus four tries of the stop. With four, the last
        // try would succeed and the second part of the message would be missing.
        WithFaultOnTheLine(drive(), fault, 5, [&] { Button(WaveformPage::kStartId)->click(); });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text,
                  setupFailed + fault.cause + QStringLiteral("\n") + stopFailed + fault.cause);

        prompts_.Clear();
        Click(WaveformPage::kStartId);
        ASSERT_TRUE(page().SamplingRunning());
        // The stop of a running recording fails after a single fault, unlike the stop after a
        // failed set-up, which is tried again.
        WithFaultOnTheLine(drive(), fault, 1, [&] { Button(WaveformPage::kStopId)->click(); });
        EXPECT_FALSE(page().SamplingRunning());
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, stopFailed + fault.cause);
        EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("通讯异常"));
        Click(WaveformPage::kStopId);  // the drive's sampling off for the next case
    }
}

TEST_F(WaveformPageTest, LeavingStopsSamplingAndAllTraffic) {
    Select(0, kCounter);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() > 10; }));
    page().LeavePage();
    SettleLink();
    EXPECT_FALSE(page().PageActive());
    EXPECT_FALSE(page().SamplingRunning());
    EXPECT_EQ(drive().Holding(4096), 0);
    EXPECT_FALSE(graph().interactionLocked);
    // A second leave is harmless.
    page().LeavePage();
    // The stop sent on leaving must be off the line before the request list is cleared, or it
    // would be counted as traffic of the hidden page.
    SettleLink();
    drive().ClearRequests();
    // Longer than the idle link-check cadence: a hidden page sends nothing.
    QTest::qWait(1200);
    EXPECT_TRUE(drive().Requests().empty());
    page().EnterPage();
    // Traffic returning on entry shows that the silence came from the page being hidden and not
    // from a dead link.
    EXPECT_TRUE(WaitFor([&] { return !drive().Requests().empty(); }));
}

TEST_F(WaveformPageTest, IdleLinkCheckKeepsCommErrorCurrent) {
    theApp().commError = 1;
    ASSERT_TRUE(WaitFor([] { return theApp().commError == 0; }));
    // A count too large to be used up during the test, so replies stay lost until the faults are
    // cleared.
    drive().DropReplies(1000000);
    EXPECT_TRUE(WaitFor([] { return theApp().commError == 1; }));
    // Lost replies raise the error flag but leave the connection flag alone, so the check goes on
    // and can clear the error once the drive answers again.
    EXPECT_EQ(theApp().connected, 1);
    EXPECT_FALSE(page().SamplingRunning());
    drive().ClearFaults();
    EXPECT_TRUE(WaitFor([] { return theApp().commError == 0; }));
}

TEST_F(WaveformPageTest, DestroyingThePageWhileSamplingStopsTheDrive) {
    Select(0, kCounter);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() > 10; }));
    page_.reset();
    // The stop may still be on its way when the page is gone, so the register is read only after
    // the line has settled. From here on the page and its graph must not be touched.
    SettleLink();
    EXPECT_EQ(drive().Holding(4096), 0);
}

TEST_F(WaveformPageTest, EditsKeepTheirRangesAndDriveTheGraph) {
    const struct {
        int id;
        QString typed;
        QString shown;
    } cases[] = {
        {WaveformPage::kScrollStepId, QStringLiteral("0"), QStringLiteral("50")},
        {WaveformPage::kScrollStepId, QStringLiteral("1001"), QStringLiteral("50")},
        {WaveformPage::kScrollStepId, QStringLiteral("1000"), QStringLiteral("1000")},
        {WaveformPage::kPeriodId, QStringLiteral("0"), QStringLiteral("1")},
        {WaveformPage::kPeriodId, QStringLiteral("101"), QStringLiteral("1")},
        {WaveformPage::kPeriodId, QStringLiteral("100"), QStringLiteral("100")},
        {WaveformPage::kUnitsIds[0], QStringLiteral("0"), QStringLiteral("20000")},
    };
    // The order of the cases matters: in the scroll step and period groups the out-of-range
    // entries come first and show 50 and 1, and the highest accepted value, 1000 or 100, comes
    // last and stays.
    for (const auto& c : cases) {
        Type(c.id, c.typed);
        EXPECT_EQ(Text(c.id), c.shown) << c.id << " " << c.typed.toStdString();
    }
    Type(WaveformPage::kUnitsIds[1], QStringLiteral("300"));
    // The vertical range is five times the units setting on either side of zero: 300 gives -1500
    // to 1500.
    EXPECT_EQ(graph().FindLine(1)->homeMax, 1500);
    EXPECT_EQ(graph().FindLine(1)->viewMin, -1500);
    Type(WaveformPage::kXPointsId, QStringLiteral("20"));
    // The typed number counts divisions of ten points, so 20 makes a window of 200 points, whose
    // width is that count times the time step.
    EXPECT_EQ(graph().windowPoints, 200);
    EXPECT_EQ(graph().homeXMax, graph().homeXMin + graph().xStep * 200.0);

    Type(WaveformPage::kShiftIds[0], QStringLiteral("30000"));
    // Moving the trace up lowers both limits. Channel 1 starts from 20000 units, which is -100000
    // to 100000, and a shift of 30000 gives -130000 to 70000.
    Click(WaveformPage::kUpIds[0]);
    EXPECT_EQ(graph().FindLine(0)->homeMin, -130000);
    EXPECT_EQ(graph().FindLine(0)->homeMax, 70000);
    Type(WaveformPage::kShiftIds[0], QStringLiteral("150000"));
    // A full shift would give -280000 to -80000. The move is cut short at -200000 to 0, so that
    // zero stays at the edge of the view.
    Click(WaveformPage::kUpIds[0]);
    EXPECT_EQ(graph().FindLine(0)->viewMin, -200000);
    EXPECT_EQ(graph().FindLine(0)->viewMax, 0);
    // Down starts from the limited position, not from the one asked for: -200000 + 150000 =
    // -50000.
    Click(WaveformPage::kDownIds[0]);
    EXPECT_EQ(graph().FindLine(0)->homeMin, -50000);
}

TEST_F(WaveformPageTest, ChannelSelectionMessages) {
    // Address and type are taken separately: a parameter of an unsupported type still moves the
    // channel's address, while the type keeps its last supported value.
    Select(2, kBadType);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("该参数的数据类型不为'INT16S'或'INT32S'"));
    EXPECT_EQ(page().Channels().address[2], 2052) << "the address is taken";
    EXPECT_EQ(page().Channels().type[2], kTypeInt16) << "the type is kept";
    Select(2, -1);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("请选择合适的参数!"));
    EXPECT_EQ(prompts_.messages.back().caption, AppCaption());
    Select(2, kPosition);
    EXPECT_EQ(page().Channels().type[2], kTypeInt32);
}

TEST_F(WaveformPageTest, ColourChooserRecoloursButtonAndLine) {
    // Scripted answers of the colour dialog, used in order; the empty one stands for a cancelled
    // dialog.
    prompts_.colorReplies = {QColor(1, 2, 3), std::nullopt};
    Click(WaveformPage::kColorIds[1]);
    EXPECT_EQ(page().ChannelColor(1), QColor(1, 2, 3));
    // The graph stores red in the lowest byte and blue in the highest, so red 1, green 2, blue 3
    // becomes 0x030201.
    EXPECT_EQ(graph().FindLine(1)->color, 0x030201u);
    Click(WaveformPage::kColorIds[1]);  // cancelled
    EXPECT_EQ(page().ChannelColor(1), QColor(1, 2, 3));
    ASSERT_EQ(prompts_.colorRequests.size(), 2u);
    // The first request carries the colour channel 2 had before any choice: the dialog opens on
    // the current colour.
    EXPECT_EQ(prompts_.colorRequests[0], QColor(0, 255, 0));
}

// Wire-time emulation at 115200 bit/s with four 16-bit channels at 1 ms: the
// data-rate limit. The drive's counter on channel 1 must arrive without a gap
// or a repeat, through the thread, the queued batches and the graph.
class WaveformContinuityTest : public WaveformPageTest {
protected:
    WaveformContinuityTest() : WaveformPageTest(115200) {}
};

TEST_F(WaveformContinuityTest, CounterArrivesWithoutLossOrRepeat) {
    Select(0, kCounter);
    Select(1, kSpeed);
    Select(2, kCurrent);
    Select(3, kVoltage);
    Click(WaveformPage::kStartId);
    ASSERT_TRUE(page().SamplingRunning()) << prompts_.LastText().toStdString();
    ASSERT_TRUE(WaitFor([&] { return graph().FindLine(0)->points.size() >= 3000; }, 60000));
    Click(WaveformPage::kStopId);
    SettleLink();
    // A settled line does not mean an empty event queue, so the event loop runs on until the last
    // batches have reached the graph and the line's points stop changing.
    QTest::qWait(300);  // batches already posted
    const auto& points = graph().FindLine(0)->points;
    ASSERT_GE(points.size(), 3000u);
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The counter wraps at 16 bits, and adding 65536 before the remainder keeps the result
        // from going negative. From 65535 to 0 gives (0 - 65535 + 65536) % 65536 = 1, a repeated
        // sample gives 0 and one lost sample gives 2.
        const auto step =
            (static_cast<long>(points[i]) - static_cast<long>(points[i - 1]) + 65536) % 65536;
        ASSERT_EQ(step, 1) << "at point " << i << ": " << points[i - 1] << " then " << points[i];
    }
    for (int k = 1; k < 4; ++k) {
        const auto n = graph().FindLine(k)->points.size();
        // The subtraction is unsigned: a channel one point behind passes, while one ahead of the
        // counter wraps to a huge number and fails as well.
        EXPECT_LE(points.size() - n, 1u) << "channel " << k + 1 << " keeps pace";
    }
    // Checked on the drive's side too, so that samples it had to drop for being read too slowly
    // also fail the test.
    EXPECT_EQ(drive().SampleOverflows(), 0u);
}

}  // namespace
}  // namespace waveform_test
