// The JOG group of the waveform page against the simulated drive.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <functional>
#include <iterator>

#include "base/text_util.h"
#include "drive/waveform/jog_write.h"
#include "line_faults.h"
#include "link_settle.h"
#include "ui/widgets/hold_button.h"
#include "waveform_test_util.h"

namespace waveform_test {
namespace {

using WaveformJogTest = WaveformPageTest;

// The run and stop writes go on the link; each is waited for here.
void Press(HoldButton* b) {
    QTest::mousePress(b, Qt::LeftButton);
    SettleLink();
}
void Release(HoldButton* b) {
    QTest::mouseRelease(b, Qt::LeftButton);
    SettleLink();
}

TEST_F(WaveformJogTest, LoadShowsTheSpeedSignedAndEnablesTheGroup) {
    for (int id : {WaveformPage::kJogSpeedId, WaveformPage::kJogOkId, WaveformPage::kJogPlusId,
                   WaveformPage::kJogMinusId}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
    drive().SetHolding(5, static_cast<std::uint16_t>(65536 - 200));
    drive().SetHolding(6, 300);
    drive().SetHolding(7, 400);
    Click(WaveformPage::kJogLoadId);
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(Text(WaveformPage::kJogSpeedId), QStringLiteral("-200"));
    EXPECT_EQ(Text(WaveformPage::kJogAccelId), QStringLiteral("300"));
    EXPECT_EQ(Text(WaveformPage::kJogDecelId), QStringLiteral("400"));
    for (int id : {WaveformPage::kJogSpeedId, WaveformPage::kJogOkId, WaveformPage::kJogPlusId,
                   WaveformPage::kJogMinusId}) {
        EXPECT_TRUE(Enabled(id)) << id;
    }
    // "确定" sends back what was read, unchanged.
    theApp().cfg.jogParameters[0].columns[2] = u"-3000";
    drive().ClearRequests();
    Click(WaveformPage::kJogOkId);
    const auto writes = Requests(0x06);
    ASSERT_FALSE(writes.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(writes[0][2] << 8 | writes[0][3], 5);
    EXPECT_EQ(writes[0][4] << 8 | writes[0][5], 65536 - 200);
    page().EnterPage();
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId)) << "showing the page disables the group";
}

// Types into a JOG edit key by key, as a user does, over its whole text.
void TypeKeys(NumberEditI* edit, const QString& keys) {
    // A refused key drops the keys queued behind it until the queue is seen
    // empty: let that pass before the next keys are typed.
    QCoreApplication::sendPostedEvents(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, keys);
    QCoreApplication::sendPostedEvents(edit);
}

// A drive whose JOG speed runs from -3000 to 3000, as real drives' does.
class WaveformJogBothWaysTest : public WaveformPageTest {
protected:
    sim::SimConfig DriveConfig() const override {
        sim::SimConfig config = SimFixture::TestConfig();
        config.parameters[5].minimum = -3000;
        return config;
    }
};

// The speed runs from -3000 to 3000: a minus sign is typed in front of it, and
// the value typed is the one written; the page's and the configuration's
// ranges still judge it.
TEST_F(WaveformJogBothWaysTest, ANegativeSpeedIsTypedAndWrittenAsTyped) {
    Click(WaveformPage::kJogLoadId);
    ASSERT_TRUE(Enabled(WaveformPage::kJogOkId)) << prompts_.LastText().toStdString();
    auto* speed = page().ControlAs<NumberEditI>(WaveformPage::kJogSpeedId);
    auto* accel = page().ControlAs<NumberEditI>(WaveformPage::kJogAccelId);
    auto* decel = page().ControlAs<NumberEditI>(WaveformPage::kJogDecelId);
    TypeKeys(accel, QStringLiteral("250"));
    TypeKeys(decel, QStringLiteral("350"));
    const struct {
        const char16_t* minimum;  // the configuration's lower limit of the speed row
        const char* keys;
        QString shown;
        QString message;
    } cases[] = {
        // The configuration of the test drive allows no negative speed.
        {u"0", "-300", QStringLiteral("-300"), QStringLiteral("运行速度参数要大于0且要小于3000!")},
        {u"-3000", "-3001", QStringLiteral("-3001"),
         QStringLiteral("请输入一个介于-3000和3000之间的整数!")},
        // A sign anywhere but in front is not taken.
        {u"-3000", "30-", QStringLiteral("30"), QStringLiteral("JOG参数设置成功!")},
        // A lone sign is no number: not written as 0.
        {u"-3000", "--", QStringLiteral("-"),
         QStringLiteral("请输入一个介于-3000和3000之间的整数!")},
        {u"-3000", "-300", QStringLiteral("-300"), QStringLiteral("JOG参数设置成功!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        theApp().cfg.jogParameters[0].columns[2] = c.minimum;
        drive().SetHolding(5, 1234);
        TypeKeys(speed, QString::fromLatin1(c.keys));
        EXPECT_EQ(speed->text(), c.shown);
        prompts_.Clear();
        drive().ClearRequests();
        Click(WaveformPage::kJogOkId);
        EXPECT_EQ(prompts_.LastText(), c.message);
        if (c.message == QStringLiteral("JOG参数设置成功!")) {
            EXPECT_EQ(static_cast<std::int16_t>(drive().Holding(5)), speed->text().toInt());
        } else {
            EXPECT_TRUE(Requests(0x06).empty());
            EXPECT_EQ(drive().Holding(5), 1234);
        }
    }
    EXPECT_EQ(drive().Holding(5), 65536 - 300);
    EXPECT_EQ(drive().Holding(6), 250);
    EXPECT_EQ(drive().Holding(7), 350);
    // The times keep their own range: a sign is taken, the value refused.
    TypeKeys(accel, QStringLiteral("-1"));
    EXPECT_EQ(accel->text(), QStringLiteral("-1"));
    prompts_.Clear();
    drive().ClearRequests();
    Click(WaveformPage::kJogOkId);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("请输入一个介于0和10000之间的整数!"));
    EXPECT_TRUE(Requests(0x06).empty());
}

// A failed read of P0 leaves the group disabled and the error flag set, so no
// old or zero words can go back with "确定".
TEST_F(WaveformJogTest, AFailedLoadSaysSoAndKeepsTheGroupDisabled) {
    drive().ExceptionForRegister(5, 4);
    // The sampling thread's idle link check reads register 0 every half
    // second and clears the flag when it answers: refused, it cannot.
    drive().ExceptionForRegister(0, 4);
    theApp().commError = 0;
    int flagWhenSaid = -1;
    prompts_.onMessage = [&](const RecordingPrompter::Shown&) {
        flagWhenSaid = theApp().commError;
    };
    Click(WaveformPage::kJogLoadId);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.startsWith(QStringLiteral("起始地址0读取")))
        << prompts_.LastText().toStdString();
    EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("通讯异常"));
    EXPECT_EQ(flagWhenSaid, 1);
    EXPECT_EQ(theApp().commError, 1);
    for (int id : {WaveformPage::kJogSpeedId, WaveformPage::kJogOkId, WaveformPage::kJogPlusId}) {
        EXPECT_FALSE(Enabled(id)) << id;
    }
}

TEST_F(WaveformJogTest, RefusalsWhenDisconnectedOrMisconfigured) {
    theApp().connected = 0;
    Click(WaveformPage::kJogLoadId);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("伺服未连接!"));
    EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("通讯异常"));
    theApp().connected = 1;
    for (const char16_t* bad : {u"500", u"-1"}) {
        theApp().cfg.jogParameters[1].columns[0] = bad;
        prompts_.Clear();
        Click(WaveformPage::kJogLoadId);
        EXPECT_EQ(prompts_.LastText(),
                  QStringLiteral("配置文件中JOG模式存在参数的地址不在有效驱动参数地址范围内!"));
        EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("Error"));
        EXPECT_FALSE(Enabled(WaveformPage::kJogOkId));
    }
}

TEST_F(WaveformJogTest, OkChecksInOrderThenWritesAllThree) {
    Click(WaveformPage::kJogLoadId);
    const struct {
        const char* speed;
        const char* accel;
        const char* decel;
        QString message;
    } refusals[] = {
        // The page's own ranges first; nothing beyond 16 bits is cut to fit.
        {"3001", "100", "100", QStringLiteral("请输入一个介于-3000和3000之间的整数!")},
        {"68536", "100", "100", QStringLiteral("请输入一个介于-3000和3000之间的整数!")},
        {"3000", "10001", "100", QStringLiteral("请输入一个介于0和10000之间的整数!")},
        {"3000", "100", "75536", QStringLiteral("请输入一个介于0和10000之间的整数!")},
        // Then the configuration's limits.
        {"-1", "100", "100", QStringLiteral("运行速度参数要大于0且要小于3000!")},
        {"3000", "8001", "5", QStringLiteral("加速时间参数要大于0且要小于8000!")},
        // Deceleration: its own limits, the acceleration wording.
        {"3000", "8000", "9001", QStringLiteral("加速时间参数要大于10且要小于9000!")},
    };
    theApp().cfg.jogParameters[1].columns[3] = u"8000";
    for (const auto& r : refusals) {
        Type(WaveformPage::kJogSpeedId, QString::fromLatin1(r.speed));
        Type(WaveformPage::kJogAccelId, QString::fromLatin1(r.accel));
        Type(WaveformPage::kJogDecelId, QString::fromLatin1(r.decel));
        prompts_.Clear();
        drive().ClearRequests();
        Click(WaveformPage::kJogOkId);
        EXPECT_EQ(prompts_.LastText(), r.message);
        EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("数据超出范围"));
        EXPECT_TRUE(Requests(0x06).empty());
    }
    Type(WaveformPage::kJogSpeedId, QStringLiteral("3000"));
    Type(WaveformPage::kJogAccelId, QStringLiteral("250"));
    Type(WaveformPage::kJogDecelId, QStringLiteral("350"));
    prompts_.Clear();
    Click(WaveformPage::kJogOkId);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("JOG参数设置成功!"));
    EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("Success"));
    EXPECT_EQ(drive().Holding(5), 3000);
    EXPECT_EQ(drive().Holding(6), 250);
    EXPECT_EQ(drive().Holding(7), 350);
}

TEST_F(WaveformJogTest, FailedWriteStopsTheRestAndDisablesTheGroup) {
    Click(WaveformPage::kJogLoadId);
    Type(WaveformPage::kJogSpeedId, QStringLiteral("100"));
    Type(WaveformPage::kJogAccelId, QStringLiteral("200"));
    Type(WaveformPage::kJogDecelId, QStringLiteral("300"));
    drive().ExceptionForRegister(6, 9);
    // The worker's idle link check would otherwise clear the error flag again.
    drive().ExceptionForRegister(0, 4);
    drive().ClearRequests();
    Click(WaveformPage::kJogOkId);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("地址6写入失败，失败代码:9, 代码解析:") +
                                       QString::fromStdU16String(ExceptionCodeText(9)));
    EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("通讯异常"));
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_FALSE(Enabled(WaveformPage::kJogOkId));
    EXPECT_EQ(drive().Holding(5), 100);
    EXPECT_NE(drive().Holding(7), 300) << "the deceleration is not written";
    // Four attempts at register 6, none at 7.
    int at6 = 0;
    for (const auto& w : Requests(0x06)) {
        at6 += (w[2] << 8 | w[3]) == 6;
        EXPECT_NE(w[2] << 8 | w[3], 7);
    }
    EXPECT_EQ(at6, 4);
}

// "确定", the stop at a release and the stop "JOG调试" sends first, each tried
// four times: after a fault on the line the message says what happened.
TEST_F(WaveformJogTest, AJogWriteLostOnTheLineSaysWhatHappenedThere) {
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    const auto failed = [](int address) {
        return QStringLiteral("地址%1写入失败，失败代码:0, 代码解析:").arg(address);
    };
    for (const LineFault& fault : LineFaults(100)) {
        SCOPED_TRACE(fault.name);
        Click(WaveformPage::kJogLoadId);
        ASSERT_TRUE(Enabled(WaveformPage::kJogOkId));
        Type(WaveformPage::kJogSpeedId, QStringLiteral("100"));
        Type(WaveformPage::kJogAccelId, QStringLiteral("200"));
        Type(WaveformPage::kJogDecelId, QStringLiteral("300"));
        prompts_.Clear();
        WithFaultOnTheLine(drive(), fault, kJogWriteAttempts,
                           [&] { Button(WaveformPage::kJogOkId)->click(); });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, failed(5) + fault.cause);
        EXPECT_EQ(prompts_.messages[0].caption, QStringLiteral("通讯异常"));

        Click(WaveformPage::kJogLoadId);
        Press(plus);
        ASSERT_EQ(drive().Holding(61165), 1);
        prompts_.Clear();
        WithFaultOnTheLine(drive(), fault, kJogWriteAttempts,
                           [&] { QTest::mouseRelease(plus, Qt::LeftButton); });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, failed(61165) + fault.cause);

        // The stop was not confirmed: "JOG调试" sends it first.
        drive().SetHolding(61165, 1);
        prompts_.Clear();
        WithFaultOnTheLine(drive(), fault, kJogWriteAttempts,
                           [&] { Button(WaveformPage::kJogLoadId)->click(); });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, failed(61165) + fault.cause);
        EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));
        Click(WaveformPage::kJogLoadId);
        EXPECT_EQ(drive().Holding(61165), 0);
    }
}

TEST_F(WaveformJogTest, HoldingRunsTheMotorAndReleaseAlwaysStopsIt) {
    Click(WaveformPage::kJogLoadId);
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    auto* minus = page().ControlAs<HoldButton>(WaveformPage::kJogMinusId);
    Press(plus);
    EXPECT_EQ(drive().Holding(61165), 1);
    Release(plus);
    EXPECT_EQ(drive().Holding(61165), 0);
    Press(minus);
    EXPECT_EQ(drive().Holding(61165), 0xFFFF);
    Release(minus);
    EXPECT_EQ(drive().Holding(61165), 0);
    EXPECT_TRUE(prompts_.messages.empty());

    // A press whose write fails four times: the message, and the stop still goes out.
    // Refused by register, so the worker's idle link check cannot take the fault.
    drive().ExceptionForRegister(61165, 4);
    drive().ClearRequests();
    Press(plus);
    drive().ExceptionForRegister(61165, 0);
    Release(plus);
    EXPECT_TRUE(prompts_.LastText().startsWith(QStringLiteral("地址61165写入失败，失败代码:")))
        << prompts_.LastText().toStdString();
    bool zeroWritten = false;
    for (const auto& w : Requests(0x06)) {
        zeroWritten |= w[4] == 0 && w[5] == 0;
    }
    EXPECT_TRUE(zeroWritten);
    EXPECT_EQ(drive().Holding(61165), 0);
}

TEST_F(WaveformJogTest, AHeldJogStopsWheneverTheButtonCanNoLongerSeeItsRelease) {
    Click(WaveformPage::kJogLoadId);
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    const std::function<void()> losses[] = {
        [&] {  // the main window is deactivated (another window, a modal box)
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(plus, &deactivate);
        },
        [&] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); },
        [&] {  // the keyboard focus goes elsewhere
            QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
            QApplication::sendEvent(plus, &out);
        },
        [&] { page().LeavePage(); },
        [&] { page().FinishLinkUse(); },  // before the link closes, and at the end
    };
    for (std::size_t i = 0; i < std::size(losses); ++i) {
        page().EnterPage();
        Click(WaveformPage::kJogLoadId);
        Press(plus);
        ASSERT_EQ(drive().Holding(61165), 1) << i;
        losses[i]();
        SettleLink();
        EXPECT_EQ(drive().Holding(61165), 0) << i;
        EXPECT_FALSE(plus->IsHeld()) << i;
    }
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
}

TEST_F(WaveformJogTest, AnUnconfirmedStopKeepsTheButtonsDisabledUntilAStopGoesThrough) {
    Click(WaveformPage::kJogLoadId);
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    Press(plus);
    // Refused by register, not by dropping the next replies: the sampling
    // thread's idle link check could take a dropped reply of its own.
    drive().ExceptionForRegister(61165, 4);
    drive().ClearRequests();
    Release(plus);
    EXPECT_EQ(Requests(0x06).size(), 4u) << "the stop is tried the usual four times";
    EXPECT_TRUE(prompts_.LastText().startsWith(QStringLiteral("地址61165写入失败，失败代码:")))
        << prompts_.LastText().toStdString();
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));

    // "JOG调试" sends the stop first; while the drive does not confirm it the
    // buttons stay disabled.
    prompts_.Clear();
    Click(WaveformPage::kJogLoadId);
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));
    EXPECT_FALSE(prompts_.messages.empty());
    drive().ExceptionForRegister(61165, 0);
    drive().ClearRequests();
    Click(WaveformPage::kJogLoadId);
    EXPECT_TRUE(Enabled(WaveformPage::kJogPlusId));
    ASSERT_FALSE(Requests(0x06).empty());
    const auto stop = Requests(0x06).front();
    EXPECT_EQ(stop[2] << 8 | stop[3], 61165);
    EXPECT_EQ(stop[4] << 8 | stop[5], 0);
}

// A load queued behind a stop that then fails must not bring the buttons back:
// the motor may still run.
TEST_F(WaveformJogTest, ALoadQueuedBehindAFailingStopKeepsTheButtonsDisabled) {
    Click(WaveformPage::kJogLoadId);
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    Press(plus);
    drive().ExceptionForRegister(61165, 4);
    {
        LinkHold hold;
        QTest::mouseRelease(plus, Qt::LeftButton);
        Button(WaveformPage::kJogLoadId)->click();
    }
    SettleLink();
    EXPECT_TRUE(prompts_.LastText().startsWith(QStringLiteral("地址61165写入失败，失败代码:")))
        << prompts_.LastText().toStdString();
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogMinusId));
}

TEST_F(WaveformJogTest, WithoutAJogSectionNothingIsWritten) {
    theApp().cfg.jogParameters.clear();
    drive().ClearRequests();
    Click(WaveformPage::kJogLoadId);
    EXPECT_EQ(prompts_.LastText(), QStringLiteral("配置文件中没有JOG模式参数，JOG功能不可用!"));
    EXPECT_EQ(prompts_.messages.back().caption, QStringLiteral("Error"));
    EXPECT_FALSE(Enabled(WaveformPage::kJogOkId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));
    EXPECT_TRUE(Requests(0x06).empty());
}

TEST_F(WaveformJogTest, SamplingDisablesJog) {
    Click(WaveformPage::kJogLoadId);
    ASSERT_TRUE(Enabled(WaveformPage::kJogPlusId));
    Click(WaveformPage::kStartId);
    EXPECT_FALSE(Enabled(WaveformPage::kJogPlusId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogMinusId));
    EXPECT_FALSE(Enabled(WaveformPage::kJogLoadId));
    Click(WaveformPage::kStopId);
}

}  // namespace
}  // namespace waveform_test
