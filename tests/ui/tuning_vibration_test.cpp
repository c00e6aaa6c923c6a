// The vibration suppression page against the simulated drive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include "drive/tuning/tuning_values.h"
#include "line_faults.h"
#include "link_settle.h"
#include "tuning_page_rig.h"
#include "ui/tuning/vibration_page.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the vibration page through its controls and checks the outcome in the simulated drive's
// registers, its request log, the field texts and the recorded messages. The fixture connects the
// drive before it builds the page, and a test then types into a field and leaves it, clicks a
// button or starts a read. Reads and writes finish on the link later, so a test settles the link,
// or waits for a condition, before it looks at registers or texts. Tests that prove nothing was
// sent first clear the request log, which earlier reads and writes also fill. Frequencies and
// ratios are stored in units of 1/65536.
constexpr int kTimeoutMs = 10000;

class VibrationPageTest : public TuningPageTest<VibrationPage> {
protected:
    VibrationPageTest() : TuningPageTest(QSize(800, 600)) {}
    // Joins the register pair at high and high + 1 into one 32-bit value, high word first. The
    // cast comes before the shift so that a high word of 0x8000 or more stays unsigned. With
    // 0x00C8 and 0x0000 the result is 13107200, which is 200 * 65536, so 200 Hz.
    std::uint32_t FrequencyRaw(int high) {
        return static_cast<std::uint32_t>(drive().Holding(high)) << 16 | drive().Holding(high + 1);
    }
};

// A read-back arriving while the user types in the same field keeps the
// typed text; a failure after the page was left says nothing.
TEST_F(VibrationPageTest, TypedTextOutlivesALateReadBackAndALeftPageStaysQuiet) {
    drive().SetHolding(166, 0x0064);  // 100 Hz
    FocusIn(1452);
    Edit(1452)->setText(u"150"_s);
    // The read starts while the field has the focus and holds unsaved text. The drive still has
    // 100 Hz, so a read-back that overwrote the field would show 100 here, and leaving it would
    // then not write 150.
    page_->ReadAllSettings();
    SettleSender(page_.get());
    EXPECT_EQ(Edit(1452)->text(), u"150"_s);
    FocusOut(1452);
    EXPECT_EQ(drive().Holding(166), 0x0096);
    EXPECT_EQ(Edit(1452)->text(), u"150"_s);

    page_->LeavePage();
    // Both refusals are set so that neither the frequency write nor the read of register 166 can
    // succeed. Silence afterwards then comes from the page having been left, not from a lack of
    // failures.
    drive().ExceptionForFunction(0x10, 4);
    drive().ExceptionForRegister(166, 4);
    prompts_.Clear();
    Enter(1452, u"160"_s);
    page_->ReadAllSettings();
    SettleSender(page_.get());
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
}

TEST_F(VibrationPageTest, InitialTexts) {
    // SetUp shows the page but does not call EnterPage, so these are the texts before any setting
    // is read. Index -1 means that the list has no selection.
    EXPECT_EQ(Edit(1452)->text(), u"0"_s);
    EXPECT_EQ(Edit(1453)->text(), u"5"_s);
    EXPECT_EQ(Edit(1456)->text(), u"5"_s);
    EXPECT_EQ(Edit(1457)->text(), u"0"_s);
    EXPECT_EQ(page_->ControlAs<QComboBox>(1521)->currentIndex(), -1);
}

TEST_F(VibrationPageTest, FrequencyIsWrittenHighWordFirstAndOutOfRangeOnlyReadBack) {
    Enter(1452, u"200"_s);
    EXPECT_EQ(drive().Holding(166), 0x00C8);
    EXPECT_EQ(drive().Holding(167), 0x0000);
    EXPECT_EQ(Edit(1452)->text(), u"200"_s);

    drive().ClearRequests();
    // One value just above the upper limit and one below zero. Each must leave the register pair
    // at 200 Hz and bring the text back to 200.
    for (const QString& typed : {u"200.01"_s, u"-1"_s}) {
        Enter(1452, typed);
        EXPECT_EQ(FrequencyRaw(166), 13107200u);
        EXPECT_EQ(Edit(1452)->text(), u"200"_s) << typed.toStdString();
    }
    // Byte 1 of a request is its function code. 0x10 writes several registers, as the two-word
    // frequency needs; reads are allowed here because the refused entry is followed by a
    // read-back.
    for (const auto& r : drive().Requests()) {
        EXPECT_NE(r.bytes[1], 0x10) << "an out-of-range frequency was written";
    }

    Enter(1455, u"12.5"_s);
    EXPECT_EQ(FrequencyRaw(169), 819200u);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, DampingRatioAndOscillationCounts) {
    Enter(1454, u"0.4"_s);
    // 0.4 * 65536 is 26214.4, stored as 26214. The field then shows what the register holds, 26214
    // / 65536 = 0.399994, rather than what was typed.
    EXPECT_EQ(drive().Holding(168), 26214);
    EXPECT_EQ(Edit(1454)->text(), u"0.399994"_s);

    Enter(1457, u"1"_s);  // does not fit the register: the largest ratio it holds
    EXPECT_EQ(drive().Holding(171), 65535);

    drive().ClearRequests();
    // One count above the range and one below it. Both are turned to 0 in the field itself,
    // without a request to the drive.
    for (const QString& count : {u"16"_s, u"0"_s}) {
        Enter(1453, count);
        EXPECT_EQ(Edit(1453)->text(), u"0"_s);
    }
    EXPECT_TRUE(drive().Requests().empty());

    // A valid count is converted into a damping ratio, which goes to the ratio's register and
    // field: 9830 / 65536 = 0.149994.
    Enter(1456, u"4"_s);
    EXPECT_EQ(drive().Holding(171), 9830);
    EXPECT_EQ(Edit(1457)->text(), u"0.149994"_s);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, FieldsLeftWhileTheLineIsBusyAreWrittenInTheOrderLeft) {
    // Leaves a field without waiting, unlike FocusOut, which settles the link after the event. The
    // answer cannot come while the link is held.
    const auto leave = [&](int id, const QString& text) {
        FocusIn(id);
        Edit(id)->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Edit(id), &out);
    };
    drive().ClearRequests();
    // Keeps the link occupied so that both writes have to queue. It is a pointer so that the test
    // can let go of the link midway, at the reset.
    auto hold = std::make_unique<LinkHold>();
    leave(1452, u"200"_s);
    leave(1454, u"0.4"_s);
    // The page goes on taking input; only its cursor says the drive has not answered.
    EXPECT_TRUE(Edit(1455)->isEnabled());
    EXPECT_EQ(page_->cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(drive().Requests().empty());
    hold.reset();
    SettleSender(page_.get());
    EXPECT_NE(page_->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(drive().Holding(166), 0x00C8);
    EXPECT_EQ(Edit(1454)->text(), u"0.399994"_s);
    std::vector<int> writes;  // function code of each write, as it reached the drive
    // Read-backs share the log with the writes, so only write codes are kept. The frequency takes
    // two registers and goes out as 0x10, the ratio takes one and goes out as 0x06; their order
    // therefore shows which field was written first.
    for (const auto& r : drive().Requests()) {
        if (r.bytes[1] == 0x06 || r.bytes[1] == 0x10) {
            writes.push_back(r.bytes[1]);
        }
    }
    EXPECT_EQ(writes, (std::vector<int>{0x10, 0x06}));
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, NotConnectedChangesNothingButTheCountField) {
    rig_->Disconnect();
    Enter(1452, u"100"_s);
    Enter(1456, u"3"_s);
    // The count's range check needs no drive, so 99 still becomes 0. The 3 above is in range and
    // stays, but its ratio is not sent.
    Enter(1453, u"99"_s);
    EXPECT_EQ(Edit(1453)->text(), u"0"_s);
    EXPECT_EQ(Edit(1456)->text(), u"3"_s);
    EXPECT_EQ(drive().Holding(166), 0);
    EXPECT_TRUE(drive().Requests().empty());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, LeavingAnUntouchedOrEmptiedFieldWritesNothing) {
    drive().SetHolding(166, 50);  // 50 Hz, high word first
    // Zero makes a stray write visible: a count of 4, for example, would put 9830 here.
    drive().SetHolding(168, 0);
    page_->ReadAllSettings();
    SettleLink();
    ASSERT_EQ(Edit(1452)->text(), u"50"_s);
    drive().ClearRequests();

    // Tabbing through every field as it stands.
    for (const int id : {1452, 1453, 1454, 1455, 1456, 1457}) {
        FocusIn(id);
        FocusOut(id);
    }
    EXPECT_TRUE(drive().Requests().empty());
    EXPECT_EQ(drive().Holding(168), 0) << "the count field's ratio was written untouched";

    // Select the frequency, Delete, leave: the field never holds an empty text.
    FocusIn(1452);
    Edit(1452)->selectAll();
    QTest::keyClick(Edit(1452), Qt::Key_Delete);
    EXPECT_EQ(Edit(1452)->text(), u"50"_s);
    FocusOut(1452);
    EXPECT_EQ(drive().Holding(166), 50);
    for (const auto& r : drive().Requests()) {
        EXPECT_NE(r.bytes[1], 0x10) << "a frequency nobody typed was written";
    }

    // A read-back while the field has the focus is the drive's value, not an edit.
    FocusIn(1454);
    // The new value, 0.5, arrives while the field has the focus but nothing has been typed.
    // Leaving must not take the changed text for the user's entry and send it back.
    drive().SetHolding(168, 32768);
    page_->ReadAllSettings();
    SettleLink();
    // Drops the read's own requests, so the check below sees just what leaving the field causes.
    drive().ClearRequests();
    FocusOut(1454);
    EXPECT_TRUE(drive().Requests().empty());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, ShowingThePageReadsEverySettingOnce) {
    drive().SetHolding(165, 1);
    drive().SetHolding(166, 0x0064);
    // The low word is the fraction: 0x8000 / 65536 is 0.5, so with 0x0064 above it the pair reads
    // 100.5 Hz.
    drive().SetHolding(167, 0x8000);
    drive().SetHolding(168, 32768);
    drive().SetHolding(169, 0x0001);
    drive().SetHolding(171, 6554);
    page_->EnterPage();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit(1455)->text() == u"1"_s; }, kTimeoutMs));
    EXPECT_EQ(page_->ControlAs<QComboBox>(1521)->currentIndex(), 1);
    EXPECT_EQ(Edit(1452)->text(), u"100.5"_s);
    EXPECT_EQ(Edit(1454)->text(), u"0.5"_s);
    EXPECT_FALSE(page_->readTimerRunning());

    drive().SetHolding(165, 2);  // not a switch value: the list stays
    page_->ReadAllSettings();
    SettleLink();
    EXPECT_EQ(page_->ControlAs<QComboBox>(1521)->currentIndex(), 1);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(VibrationPageTest, FailedReadsAreCollectedInOneMessage) {
    // Five settings are read, and five lost replies are enough to fail them all, so a read is not
    // repeated after a failure. The single message names them in reading order.
    drive().DropReplies(5);
    page_->EnterPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.empty(); }, kTimeoutMs));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              u"输入整形功能读取失败，第一振动频率读取失败，第一阻尼比读取失败，"
              u"第二振动频率读取失败，第二阻尼比读取失败，"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"通信异常"_s);
    EXPECT_EQ(theApp().commError, 1);
}

TEST_F(VibrationPageTest, ShapingSwitchIsWrittenOnSelection) {
    auto* list = page_->ControlAs<QComboBox>(1521);
    // Setting the index in code does not emit activated, which Qt keeps for the user's choice. The
    // test emits it itself to start the write.
    list->setCurrentIndex(1);
    emit list->activated(1);
    SettleSender(page_.get());
    EXPECT_EQ(drive().Holding(165), 1);
    drive().ExceptionForRegister(165, 6);
    list->setCurrentIndex(0);
    emit list->activated(0);
    SettleSender(page_.get());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"输入整形写入失败"_s);
    EXPECT_EQ(theApp().commError, 1);
}

TEST_F(VibrationPageTest, AWheelTurnOverTheClosedShapingListWritesNothing) {
    auto* list = page_->ControlAs<QComboBox>(1521);
    // Index 0 leaves an entry below it, so a wheel step downwards would have somewhere to go. The
    // -120 in the event is one such step.
    list->setCurrentIndex(0);
    drive().ClearRequests();
    const QPointF at(list->width() / 2.0, list->height() / 2.0);
    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(drive().Requests().empty());
}

TEST_F(VibrationPageTest, StorePermanentlyWaitsForASlowDriveAndRestoresTheTimeouts) {
    auto* store = page_->ControlAs<QPushButton>(1401);
    drive().DelayReplies(1, 1500);  // far beyond the usual 100 ms
    store->click();
    // The page waits for the slow drive; the window does not.
    EXPECT_TRUE(page_->Busy());
    EXPECT_FALSE(store->isEnabled());
    SettleLink();
    EXPECT_FALSE(page_->Busy());
    EXPECT_TRUE(store->isEnabled());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"T108"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"Success"_s);
    // The longer wait applies to the store alone. Left in place, it would make later requests wait
    // just as long for a silent drive.
    EXPECT_EQ(theApp().modbusCtx->timeouts.response, std::chrono::milliseconds(100));
    EXPECT_EQ(theApp().modbusCtx->timeouts.byte, std::chrono::milliseconds(500));

    prompts_.Clear();
    // This time the drive answers with a refusal, so the message carries its code 8 and that
    // code's text.
    drive().ExceptionForRegister(65535, 8);
    store->click();
    SettleLink();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              u"T106地址65535写入失败，失败代码:8, 代码解析:EEPROM正在存储中，存储错误"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"Fail"_s);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(theApp().commError, 1);

    prompts_.Clear();
    rig_->Disconnect();
    store->click();
    SettleLink();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"请先连接伺服"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"通讯异常"_s);
}

// Storing waits 3 s for the drive's answer; a fault on the line is named. The
// drive's own storing time adds to a delayed reply, which may then come after
// the link stopped waiting for it: the late reply is left to other pages.
TEST_F(VibrationPageTest, AStoreLostOnTheLineSaysWhatHappenedThere) {
    auto* store = page_->ControlAs<QPushButton>(1401);
    for (const LineFault& fault : LineFaults(3000)) {
        if (fault.name == std::string_view("late reply")) {
            continue;
        }
        SCOPED_TRACE(fault.name);
        prompts_.Clear();
        // The 1 is the number of attempts the fault has to cover, since a store is sent once. No
        // exception code comes from the drive, so the message shows code 0 and then the cause
        // found on the line.
        WithFaultOnTheLine(drive(), fault, 1, [&] { store->click(); });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text,
                  u"T106地址65535写入失败，失败代码:0, 代码解析:"_s + fault.cause);
        EXPECT_EQ(prompts_.messages[0].caption, u"Fail"_s);
    }
}

// A move that stops at rest and rings at 12 Hz with a damping of 0.13.
RecordedRun Ringing() {
    // Builds one second of samples, 1 ms apart, starting at 140 and settling around 100. Damping
    // slows the ring slightly: 12 * sqrt(1 - 0.13 * 0.13) is about 11.9 Hz, while 12 Hz is the
    // undamped frequency the assistant is expected to report.
    RecordedRun run;
    run.periodSeconds = 0.001;
    const double w = 2 * std::numbers::pi * 12.0;
    for (int i = 0; i < 1000; ++i) {
        const double t = i * run.periodSeconds;
        run.values.push_back(100.0 + 40.0 * std::exp(-0.13 * w * t) *
                                         std::cos(w * std::sqrt(1 - 0.13 * 0.13) * t));
    }
    return run;
}

TEST_F(VibrationPageTest, TheAssistantReadsTheRecordingAndAppliesThroughThePage) {
    // No channel has index -1, so a 0 later proves that the source was asked.
    int askedFor = -1;
    page_->SetRecordingSource([&](int channel) -> std::optional<RecordedRun> {
        askedFor = channel;
        return channel == 1 ? std::optional(Ringing()) : std::nullopt;
    });
    auto* channel = page_->ControlAs<QComboBox>(1621);
    auto* apply = page_->ControlAs<QPushButton>(1625);

    channel->setCurrentIndex(0);
    page_->ControlAs<QPushButton>(1622)->click();
    EXPECT_EQ(askedFor, 0);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(page_->ControlAs<QLabel>(1623)->text(), u"该通道没有记录的波形"_s);

    channel->setCurrentIndex(1);
    page_->ControlAs<QPushButton>(1622)->click();
    ASSERT_TRUE(page_->Proposal().has_value());
    // The tolerance of 0.24 Hz is 2 percent of 12 Hz.
    EXPECT_NEAR(page_->Proposal()->frequencyHz, 12.0, 0.24);
    EXPECT_EQ(page_->Proposal()->ranked.front().oscillations, 5);
    EXPECT_EQ(page_->ControlAs<QListWidget>(1624)->count(), 3);
    EXPECT_EQ(drive().Holding(166), 0) << "nothing is written before Apply";

    ASSERT_TRUE(apply->isEnabled());
    // Without a link it says so, as the spectrum page's 应用建议 does.
    theApp().connected = 0;
    apply->click();
    theApp().connected = 1;
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"请先连接伺服"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"通讯异常"_s);
    EXPECT_EQ(Edit(1452)->text(), u"0"_s) << "nothing entered that cannot be sent";
    prompts_.Clear();

    apply->click();
    SettleSender(page_.get());
    const double written = DecodeFrequency(drive().Holding(166), drive().Holding(167));
    EXPECT_NEAR(written, page_->Proposal()->frequencyHz, 0.001);
    // The ratio written is the one belonging to the proposed count of 5, not the 0.13 used to
    // build the recording.
    EXPECT_EQ(drive().Holding(168), EncodeRatio(*RatioForOscillations(5)));
    EXPECT_EQ(Edit(1453)->text(), u"5"_s);
    EXPECT_TRUE(prompts_.messages.empty());
}

}  // namespace
