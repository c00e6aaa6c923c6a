// The spectrum and notch filter page against the simulated drive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <array>
#include <memory>

#include "graph/spectrum_graph.h"
#include "link_settle.h"
#include "tuning_page_rig.h"
#include "ui/tuning/spectrum_assistant.h"
#include "ui/tuning/spectrum_page.h"

using namespace Qt::StringLiterals;

namespace {

// Drives the spectrum page through its widgets, found by numeric id, and judges the outcome on the
// other side: the holding registers and request log of the simulated drive, the recorded prompts
// and theApp().commError. Requests are answered asynchronously, so a test acts and then waits for
// a signal, a timer, the busy state or the link before it checks. Tests that count traffic clear
// the request log just before the step they judge. The notch fields 1451 to 1456 stand for
// registers 155 to 160: switch, frequency and depth of notch 1, then the same for notch 2.
constexpr int kTimeoutMs = 10000;

class SpectrumPageTest : public TuningPageTest<SpectrumPage> {
protected:
    SpectrumPageTest() : TuningPageTest(QSize(876, 560)) {}
    void SetUp() override {
        TuningPageTest::SetUp();
        GiveNotchRows(theApp().cfg);
    }
    // Clicks "FFT采集" and waits for the answer; false when none came.
    bool Fetch(bool* ok) {
        // The spy has to exist before the click, because it records only signals emitted after it
        // was connected.
        QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
        page_->ControlAs<QPushButton>(1401)->click();
        // The return value tells whether an answer came, and *ok whether that answer was a
        // spectrum. On a timeout *ok keeps its old value, so callers assert the return value
        // first.
        if (!shown.wait(kTimeoutMs)) {
            return false;
        }
        *ok = shown.at(0).at(0).toBool();
        return true;
    }
    // The notch reads run on the link; these wait for their answer.
    void ReadNotches() {
        page_->ReadAllNotches();
        SettleSender(page_.get());
    }
    void WaitForTheReadOnEntering() {
        // EnterPage only starts a timer, and the reads begin when it fires. Settling at once could
        // find nothing queued yet, so the timer is waited out first and the reads it started
        // second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->readTimerRunning(); }, kTimeoutMs));
        SettleSender(page_.get());
    }
    // Apply's writes run as one command of the page.
    void ClickApply() {
        page_->ControlAs<QPushButton>(1602)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Busy(); }, kTimeoutMs));
    }
    // Returns a reference into the graph, so the points seen through it change with the next
    // measurement. A value to be compared across two measurements must be copied first, as the
    // resonance test does.
    const PushGraphLine& Line() { return *page_->graph()->FindLine(0); }
    double Value(std::size_t k) { return Line().points[k]; }
    bool AnySpectrumRequest() {
        const auto requests = drive().Requests();
        return std::any_of(requests.begin(), requests.end(), [](const sim::SimRequest& r) {
            // Byte 0 of a request is the unit address and byte 1 the function code, here 0x66 for
            // the spectrum. The size check keeps a shorter request from being indexed past its
            // end.
            return r.bytes.size() > 1 && r.bytes[1] == 0x66;
        });
    }
};

TEST_F(SpectrumPageTest, NotchValuesAreWrittenAsRawWordsAndReadBackWhenShown) {
    page_->EnterPage();
    WaitForTheReadOnEntering();
    Enter(1452, u"70000"_s);
    // Only the low 16 bits reach the register: 70000 - 65536 = 4464. In the same way -1 becomes
    // 65535 below, although the configured maximum for that row is 100, so the limits do not apply
    // to typed values.
    EXPECT_EQ(drive().Holding(156), 4464);
    Enter(1453, u"-1"_s);
    EXPECT_EQ(drive().Holding(157), 65535);
    EXPECT_TRUE(prompts_.messages.empty());

    ReadNotches();
    EXPECT_EQ(Edit(1452)->text(), u"4464"_s);
    EXPECT_EQ(Edit(1453)->text(), u"65535"_s);
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, LeavingAnUntouchedNotchFieldWritesNothing) {
    drive().SetHolding(156, 300);
    ReadNotches();
    ASSERT_EQ(Edit(1452)->text(), u"300"_s);
    // The field still shows 300 while the drive holds 310. If leaving the field wrote its text
    // regardless, the newer value would be overwritten, which the last check of this test would
    // show.
    drive().SetHolding(156, 310);  // changed on the drive since it was read
    drive().ClearRequests();
    for (int id = 1451; id <= 1456; ++id) {
        FocusIn(id);
        FocusOut(id);
    }
    // Reads are allowed here. Only function 0x06, the write of a single register, is ruled out.
    for (const auto& r : drive().Requests()) {
        EXPECT_NE(r.bytes[1], 0x06) << "a notch setting nobody changed was written";
    }
    EXPECT_EQ(drive().Holding(156), 310);
}

// A notch field whose text is no integer is not written as 0 (for a switch,
// "off"): it is refused and shows again what the drive holds.
TEST_F(SpectrumPageTest, ANotchTextThatIsNoIntegerIsRefusedAndNothingWritten) {
    // The switch starts at 1 so that a text wrongly taken as 0 would show as a change in the
    // register.
    drive().SetHolding(155, 1);
    ReadNotches();
    drive().ClearRequests();
    Enter(1451, u"on"_s);
    SettleSender(page_.get());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"所设数值不是整数!"_s);
    for (const auto& r : drive().Requests()) {
        EXPECT_NE(r.bytes[1], 0x06) << "a text that is no number was written";
    }
    EXPECT_EQ(drive().Holding(155), 1);
    EXPECT_EQ(Edit(1451)->text(), u"1"_s);
}

// A read-back arriving while the user types in the field leaves the typed
// text; it is shown once the field is left without that text being written.
TEST_F(SpectrumPageTest, AReadBackWaitsWhileTheUserTypesInTheField) {
    drive().SetHolding(156, 300);
    drive().SetHolding(157, 40);
    ReadNotches();
    FocusIn(1452);
    Edit(1452)->setText(u"350"_s);
    // Field 1452 has not been sent a FocusOut yet, so both fields count as being typed in when the
    // read-back arrives.
    FocusIn(1453);
    Edit(1453)->setText(u"45"_s);
    // Both values differ from the text first read and from the text typed, so each later check can
    // tell which of the three it sees.
    drive().SetHolding(156, 777);
    drive().SetHolding(157, 888);
    ReadNotches();
    EXPECT_EQ(Edit(1452)->text(), u"350"_s);
    EXPECT_EQ(Edit(1453)->text(), u"45"_s);
    FocusOut(1452);  // written as typed
    EXPECT_EQ(drive().Holding(156), 350);
    EXPECT_EQ(Edit(1452)->text(), u"350"_s);
    // The edit is judged against the 40 the field held on entering, not against the 888 now on the
    // drive. Equal text means no write, and the read-back held until now is shown.
    Edit(1453)->setText(u"40"_s);  // typed back to what it held: nothing to write
    FocusOut(1453);
    EXPECT_EQ(drive().Holding(157), 888);
    EXPECT_EQ(Edit(1453)->text(), u"888"_s);
}

// A field write that fails after the page was left says nothing over the
// page now shown.
TEST_F(SpectrumPageTest, ResultsOfALeftPageShowNoMessage) {
    page_->EnterPage();
    WaitForTheReadOnEntering();
    drive().ExceptionForWrite(156, 4);
    FocusIn(1452);
    Edit(1452)->setText(u"123"_s);
    // The page is left between typing and FocusOut, so the write starts, and fails, when the page
    // is no longer the one shown.
    page_->LeavePage();
    FocusOut(1452);
    for (int r = 155; r <= 160; ++r) {
        drive().ExceptionForRegister(r, 4);
    }
    ReadNotches();
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    // Staying silent covers the prompts only: the failure is still recorded in the shared error
    // flag.
    EXPECT_EQ(theApp().commError, 1);
}

TEST_F(SpectrumPageTest, FailedNotchReadsAreCollectedInOneMessage) {
    // The exceptions are set before EnterPage, so the read that entering starts already meets
    // them.
    for (int r = 155; r <= 160; ++r) {
        drive().ExceptionForRegister(r, 4);
    }
    page_->EnterPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.empty(); }, kTimeoutMs));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    // Each failed read adds its own fragment ending in a comma, in register order 155 to 160, and
    // the last comma stays in the message.
    EXPECT_EQ(
        prompts_.messages[0].text,
        u"陷波1开启参数读取失败，第一陷波滤波频率参数读取失败，第一陷波滤波深度参数读取失败，"
        u"陷波2开启参数读取失败，第二陷波滤波频率参数读取失败，第二陷波滤波深度参数读取失败，"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"通信异常"_s);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, AMeasuredSpectrumIsDecodedAndScaled) {
    page_->EnterPage();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    EXPECT_EQ(theApp().commError, 0);
    ASSERT_EQ(Line().points.size(), 256u);
    // Both extremes start at 0, so the expected range includes zero even when the values lie on
    // one side of it.
    double lo = 0;
    double hi = 0;
    for (std::size_t k = 0; k < 256; ++k) {
        lo = std::min(lo, Value(k));
        hi = std::max(hi, Value(k));
    }
    // The axis gets a margin of one ninth of the span at either end. With lo = -27 and hi = 9 the
    // margin is 4 and the axis runs from -31 to 13. The floor of 0.001 keeps a flat line at zero
    // from giving an empty range.
    const double d = std::max((hi - lo) / 9, 0.001);
    EXPECT_DOUBLE_EQ(Line().homeMin, lo - d);
    EXPECT_DOUBLE_EQ(Line().homeMax, hi + d);
    EXPECT_DOUBLE_EQ(page_->graph()->homeXMin, 0);
    // The 256 points lie 4 Hz apart with the first at 4, so the last one is at 4 × 256 = 1024.
    EXPECT_DOUBLE_EQ(page_->graph()->homeXMax, 1024);
    EXPECT_FALSE(page_->spectrumRequested());
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, AFailedRequestLeavesTheGraphEmpty) {
    page_->EnterPage();
    // The notch read that showing the page starts succeeds and clears the
    // error flag; it must be over before the failure is looked at.
    WaitForTheReadOnEntering();
    bool ok = false;
    // This first fetch fills the graph, so the empty line checked later is the work of the failure
    // and not just the initial state.
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    drive().ExceptionForFunction(0x66, 4);
    // The idle link check that follows would otherwise clear the flag again.
    drive().ExceptionForRegister(0, 4);
    // The page reports a failed request through the same signal, so Fetch returns true here and
    // only ok turns false.
    ASSERT_TRUE(Fetch(&ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(Line().points.size(), 0u);
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_TRUE(prompts_.messages.empty());
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, ARequestWaitsForTheLinkUnlessThePageIsHiddenFirst) {
    rig_->Disconnect();
    page_->EnterPage();
    QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
    page_->ControlAs<QPushButton>(1401)->click();
    // Without a link the click is kept as a pending request, which goes out once the connection is
    // there.
    EXPECT_TRUE(page_->spectrumRequested());
    ASSERT_TRUE(rig_->Connect());
    ASSERT_TRUE(shown.wait(kTimeoutMs));
    EXPECT_TRUE(shown.at(0).at(0).toBool());

    rig_->Disconnect();
    page_->ControlAs<QPushButton>(1401)->click();
    // Leaving the page drops the pending request. Otherwise the reconnect and the second EnterPage
    // below would send it.
    page_->LeavePage();
    EXPECT_FALSE(page_->spectrumRequested());
    drive().ClearRequests();
    ASSERT_TRUE(rig_->Connect());
    page_->EnterPage();
    // That something does not happen cannot be waited for, so a fixed time is given in which a
    // leftover request would have gone out.
    QTest::qWait(300);
    EXPECT_FALSE(AnySpectrumRequest());
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, LeavingThePageStopsItsTraffic) {
    page_->EnterPage();
    // Makes sure the page's reads are under way before it is left. Leaving earlier would pass
    // without having stopped anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drive().Requests().size() > 3; }, kTimeoutMs));
    page_->LeavePage();
    // The request already on the line may still finish; nothing may follow it.
    SettleLink();
    drive().ClearRequests();
    QTest::qWait(200);
    EXPECT_TRUE(drive().Requests().empty());
}

TEST_F(SpectrumPageTest, ANotchOnTheResonanceLowersItsPeak) {
    page_->EnterPage();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    // Index 149 gives 4 × (149 + 1) = 600.
    constexpr std::size_t k600Hz = 149;  // x = 4 × (k + 1)
    const double before = Value(k600Hz);

    // Frequency and depth go in before the switch, so the notch is already set up when it is
    // turned on.
    Enter(1452, u"600"_s);
    Enter(1453, u"5"_s);  // depth: percent of the gain left at the centre
    Enter(1451, u"1"_s);
    ASSERT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    // Depth 5 leaves a twentieth of the gain at the centre. The check asks only for less than a
    // fifth, for example below 10 where 50 was measured.
    EXPECT_LT(Value(k600Hz), before / 5);
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, TheAssistantProposesNotchesAndAppliesThemThroughThePage) {
    page_->EnterPage();
    WaitForTheReadOnEntering();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    SpectrumAssistant* assistant = page_->assistant();
    ASSERT_EQ(assistant->Peaks().size(), 2u);
    // The tolerance of 4 Hz is the distance between two points of the spectrum.
    EXPECT_NEAR(assistant->Peaks()[0].hz, 600, 4);
    EXPECT_NEAR(assistant->Peaks()[1].hz, 900, 4);
    // Copied before Apply, because Apply measures again and the assistant then works from the new
    // spectrum.
    const std::vector<NotchProposal> proposals = assistant->Proposals();
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(drive().Holding(155), 0) << "nothing is written before Apply";

    QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
    ClickApply();
    for (const NotchProposal& n : proposals) {
        SCOPED_TRACE(n.notch);
        // A notch takes three registers in a row: switch, frequency, depth.
        const int first = n.FirstRegister();
        EXPECT_EQ(drive().Holding(first), 1);
        EXPECT_EQ(drive().Holding(first + 1), n.frequencyHz);
        EXPECT_EQ(drive().Holding(first + 2), n.depthPercent);
        // The frequency fields are three ids apart: 1452 for notch 1 and 1455 for notch 2.
        EXPECT_EQ(Edit(1452 + 3 * (n.notch - 1))->text(), QString::number(n.frequencyHz));
    }
    // The one message is the question before writing. No reply was queued, and the prompter's
    // answer then lets Apply go on.
    ASSERT_EQ(prompts_.messages.size(), 1u) << prompts_.LastText().toStdString();
    EXPECT_EQ(prompts_.messages[0].caption, u"应用建议"_s);
    // Apply measures again; the first measurement stays as the faded trace and
    // each of its peaks says how far it came down.
    ASSERT_TRUE(shown.wait(kTimeoutMs));
    EXPECT_EQ(assistant->Previous().size(), 256u);
    const QStringList rows = assistant->Rows();
    // Rows "598.8 Hz: -19.2 dB": the first measurement's peaks, now lower.
    double dropAt600 = 0.0;
    for (const QString& r : assistant->Rows()) {
        // For "598.8 Hz: -19.2 dB" the first word gives 598.8, which is within 5 of 600, and the
        // part after the colon gives -19.2. If no row matches, the drop stays 0 and the check
        // below fails.
        if (r.endsWith(u" dB"_s) && std::abs(r.section(u' ', 0, 0).toDouble() - 600) < 5) {
            dropAt600 = r.section(u": "_s, 1).section(u' ', 0, 0).toDouble();
        }
    }
    EXPECT_LE(dropAt600, -10.0) << assistant->Rows().join(u" | "_s).toStdString();
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, ARefusedNotchWriteStopsTheApplyWithItsMessage) {
    page_->EnterPage();
    WaitForTheReadOnEntering();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    // Set only after the measurement, so the fetch itself is not disturbed and the first thing to
    // fail is the write of notch 1's frequency.
    drive().ExceptionForRegister(156, 4);
    // While the line is taken the page waits, busy, and says nothing but
    // its question yet.
    auto hold = std::make_unique<LinkHold>();
    page_->ControlAs<QPushButton>(1602)->click();
    EXPECT_TRUE(page_->Busy());
    EXPECT_FALSE(Edit(1452)->isEnabled());
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].caption, u"应用建议"_s);
    hold.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Busy(); }, kTimeoutMs));
    EXPECT_TRUE(Edit(1452)->isEnabled());
    ASSERT_GE(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].text, u"第一陷波滤波频率写入失败"_s);
    // The switch is written after frequency and depth, so a refused frequency ends the sequence
    // before the notch is turned on.
    EXPECT_EQ(drive().Holding(155), 0) << "the switch stays off";
    EXPECT_EQ(drive().Holding(159), 0) << "notch 2 is not touched";
    page_->LeavePage();
}

std::size_t WritesIn(const std::vector<sim::SimRequest>& requests) {
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [](const sim::SimRequest& r) {
            // Counts both Modbus register writes, 0x06 for a single register and 0x10 for several.
            return r.bytes.size() > 1 && (r.bytes[1] == 0x06 || r.bytes[1] == 0x10);
        }));
}

TEST_F(SpectrumPageTest, TheAssistantStartsFromTheNotchesInPlaceAndASecondApplyWritesNothing) {
    // In the last case notch 1 sits at 300 Hz, away from both resonances, and is left alone. The
    // one free notch goes to the first peak at 600, and the peak at 900 stays uncovered.
    const struct {
        const char* name;
        std::array<std::uint16_t, 6> start;  // registers 155..160
        double notch1Hz;                     // after the first apply
        double notch2Hz;
    } cases[] = {
        {"none", {0, 0, 100, 0, 0, 100}, 600, 900},
        {"one on a resonance", {1, 601, 14, 0, 0, 100}, 601, 900},
        {"both on", {1, 601, 14, 1, 900, 10}, 601, 900},
        {"one off-resonance", {1, 300, 50, 0, 0, 100}, 300, 600},
    };
    page_->EnterPage();
    WaitForTheReadOnEntering();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i) {
            // The registers change without a ReadNotches call, so the plan has to take up the new
            // settings along with the measurement.
            drive().SetHolding(155 + i, c.start[static_cast<std::size_t>(i)]);
        }
        bool ok = false;
        ASSERT_TRUE(Fetch(&ok));
        ASSERT_TRUE(ok);
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(press == 0 ? "first apply" : "second apply");
            drive().ClearRequests();
            QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
            // Asked before the click, since Apply changes the drive and with it the plan.
            const bool proposes = !page_->assistant()->Plan().Changes().empty();
            ClickApply();
            if (press == 0) {
                // Only the notch that had nothing to cover is written.
                EXPECT_EQ(proposes, c.start[3] == 0 || c.start[0] == 0);
                if (proposes) {
                    ASSERT_TRUE(shown.wait(kTimeoutMs)) << "measured again after writing";
                }
            } else {
                // With nothing left to change the button is disabled, and click() on a disabled
                // button does nothing. ClickApply then returns at once because the page is not
                // busy.
                EXPECT_FALSE(proposes) << page_->assistant()->Rows().join(u" | "_s).toStdString();
                EXPECT_FALSE(page_->ControlAs<QPushButton>(1602)->isEnabled());
                EXPECT_EQ(WritesIn(drive().Requests()), 0u);
                EXPECT_TRUE(page_->assistant()->Rows().contains(u"现有陷波已足够，无需更改"_s))
                    << page_->assistant()->Rows().join(u" | "_s).toStdString();
            }
        }
        EXPECT_EQ(drive().Holding(155), 1);
        EXPECT_NEAR(drive().Holding(156), c.notch1Hz, 12);
        EXPECT_EQ(drive().Holding(158), 1);
        EXPECT_NEAR(drive().Holding(159), c.notch2Hz, 12);
    }
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, WithoutNotchRowsInTheConfigurationApplyProposesButDoesNotWrite) {
    // Cuts off rows 55 to 60 that SetUp added. Proposals come from the spectrum and remain; only
    // writing them needs the limits.
    theApp().cfg.parameterTables[1].resize(10);
    page_->EnterPage();
    WaitForTheReadOnEntering();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    ASSERT_FALSE(page_->assistant()->Proposals().empty()) << "still proposed";
    drive().ClearRequests();
    ClickApply();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              u"配置文件中没有 P1-56 和 P1-57 的参数行，陷波1的频率和深度范围未知，建议未写入。"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"应用建议"_s);
    EXPECT_EQ(WritesIn(drive().Requests()), 0u);
    page_->LeavePage();
}

TEST_F(SpectrumPageTest, ApplyAsksWithOldAndNewAndUndoWritesTheOldValuesBack) {
    drive().SetHolding(155, 1);
    drive().SetHolding(156, 601);
    drive().SetHolding(157, 14);
    // Read rather than assumed, so the undo check holds whatever depth the simulated drive starts
    // with.
    const std::uint16_t held160 = drive().Holding(160);
    page_->EnterPage();
    WaitForTheReadOnEntering();
    bool ok = false;
    ASSERT_TRUE(Fetch(&ok));
    ASSERT_TRUE(ok);
    QPushButton* undo = page_->ControlAs<QPushButton>(1603);
    EXPECT_FALSE(undo->isEnabled()) << "nothing to undo yet";

    // Answered "no": nothing is written.
    prompts_.replies.push_back(PromptResult::No);
    drive().ClearRequests();
    ClickApply();
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const QString asked = prompts_.messages[0].text;
    EXPECT_EQ(prompts_.messages[0].caption, u"应用建议"_s);
    EXPECT_EQ(prompts_.messages[0].buttons, PromptButtons::YesNo);
    // Only the first digit of the new frequency is compared, since the measured peak near 900 Hz
    // may give 900 or 904.
    EXPECT_TRUE(asked.contains(u"第二陷波滤波频率 (P1-59): 0 Hz -> 9"_s)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(u"陷波2开启 (P1-58): 0 -> 1"_s)) << asked.toStdString();
    EXPECT_FALSE(asked.contains(u"P1-56"_s)) << "notch 1 already covers 600 Hz";
    EXPECT_EQ(WritesIn(drive().Requests()), 0u);
    EXPECT_FALSE(undo->isEnabled());

    QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
    // The queued "no" was used up by the first question, so this time Apply writes.
    ClickApply();
    ASSERT_TRUE(shown.wait(kTimeoutMs));
    EXPECT_EQ(drive().Holding(158), 1);
    EXPECT_NEAR(drive().Holding(159), 900, 12);
    ASSERT_TRUE(undo->isEnabled());

    // One click puts back what the drive held before, the switch first.
    drive().ClearRequests();
    undo->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->Busy(); }, kTimeoutMs));
    EXPECT_EQ(drive().Holding(158), 0);
    EXPECT_EQ(drive().Holding(159), 0);
    EXPECT_EQ(drive().Holding(160), held160);
    EXPECT_EQ(drive().Holding(156), 601) << "notch 1 was never touched";
    const auto requests = drive().Requests();
    const auto firstWrite = std::find_if(
        requests.begin(), requests.end(),
        [](const sim::SimRequest& r) { return r.bytes.size() > 3 && r.bytes[1] == 0x06; });
    ASSERT_NE(firstWrite, requests.end());
    // Byte 3 is the low byte of the register address, and 158 fits in it. With the switch off
    // first, the notch does not filter with half-restored settings.
    EXPECT_EQ(firstWrite->bytes[3], 158) << "the switch goes off before the rest";
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(Edit(1455)->text(), u"0"_s);
    page_->LeavePage();
}

}  // namespace
