// What the window's IO function, JOG and tuning writes leave in the change
// journal, against the simulated drive: one entry per register written, a
// refused write as not accepted, and what the drive holds where the page reads
// it back, also when that is not what was written.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/app/change_journal.h"
#include "drive/tuning/shaping_suggest.h"
#include "drive/tuning/tuning_values.h"
#include "link_settle.h"
#include "support/temp_dir.h"
#include "tuning_page_rig.h"
#include "ui/status/status_page.h"
#include "ui/tuning/spectrum_assistant.h"
#include "ui/tuning/spectrum_page.h"
#include "ui/tuning/vibration_page.h"
#include "ui/widgets/hold_button.h"
#include "waveform_test_util.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeoutMs = 10000;

// The application's journal for one test, in a directory of its own.
class JournalFile {
public:
    JournalFile() : journal_(dir_.path() / "journal.jsonl") { theApp().journal = &journal_; }
    ~JournalFile() { theApp().journal = nullptr; }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    std::vector<JournalEntry> Entries() const {
        const JournalRead read = ReadJournal(journal_.Path());
        EXPECT_EQ(read.malformedLines, 0);
        return read.entries;
    }

private:
    TempDir dir_;
    ChangeJournal journal_;
};

// The parts of an entry a write path decides.
struct Expected {
    int reg;
    int newValue;
    bool accepted;
    std::optional<int> readBack;
    std::string action;
};

void ExpectEntries(const std::vector<JournalEntry>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].reg, want[i].reg);
        EXPECT_EQ(got[i].newValue, want[i].newValue);
        EXPECT_EQ(got[i].accepted, want[i].accepted);
        EXPECT_EQ(got[i].readBack, want[i].readBack);
        EXPECT_EQ(got[i].action, want[i].action);
        EXPECT_EQ(got[i].station, theApp().station);
        EXPECT_TRUE(ParseJournalTime(got[i].time).has_value()) << got[i].time;
    }
}

// ---- Tuning fields: the page writes, then shows what it reads back.

constexpr char kVibrationField[] = "vibration page field";
constexpr char kNotchField[] = "spectrum page notch field";

class VibrationJournal : public TuningPageTest<VibrationPage> {
protected:
    VibrationJournal() : TuningPageTest(QSize(800, 600)) {}
    void Choose(int index) {
        auto* list = page_->ControlAs<QComboBox>(1521);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // A new drive and page: fields as first shown, no faults, registers 0.
    void Fresh() {
        TearDown();
        SetUp();
    }
};

TEST_F(VibrationJournal, EachFieldWriteIsOneEntryPerRegisterWithItsReadBack) {
    const std::uint16_t ratioQuarter = EncodeRatio(0.25f);
    const std::uint16_t ratioThree = EncodeRatio(*RatioForOscillations(3));
    struct Case {
        const char* name;
        std::function<void(sim::SimDrive&)> fault;
        std::function<void()> act;
        std::vector<Expected> entries;
    };
    // 12.5 Hz is 819200 = 12 * 65536 + 32768, high word first.
    const Case cases[] = {
        {"frequency",
         {},
         [this] { Enter(1452, u"12.5"_s); },
         {{166, 12, true, 12, kVibrationField}, {167, 32768, true, 32768, kVibrationField}}},
        {"frequency clamped by the drive",
         [](sim::SimDrive& d) { d.ClampWrites(166, 10); },
         [this] { Enter(1452, u"12.5"_s); },
         {{166, 12, true, 10, kVibrationField}, {167, 32768, true, 32768, kVibrationField}}},
        {"frequency refused",
         [](sim::SimDrive& d) { d.ExceptionForFunction(0x10, 4); },
         [this] { Enter(1455, u"12.5"_s); },
         {{169, 12, false, 0, kVibrationField}, {170, 32768, false, 0, kVibrationField}}},
        {"ratio",
         {},
         [this] { Enter(1454, u"0.25"_s); },
         {{168, ratioQuarter, true, ratioQuarter, kVibrationField}}},
        {"ratio clamped by the drive",
         [](sim::SimDrive& d) { d.ClampWrites(168, 1000); },
         [this] { Enter(1454, u"0.25"_s); },
         {{168, ratioQuarter, true, 1000, kVibrationField}}},
        {"ratio refused",
         [](sim::SimDrive& d) { d.ExceptionForWrite(171, 4); },
         [this] { Enter(1457, u"0.25"_s); },
         {{171, ratioQuarter, false, 0, kVibrationField}}},
        {"oscillation count",
         {},
         [this] { Enter(1453, u"3"_s); },
         {{168, ratioThree, true, ratioThree, kVibrationField}}},
        // The switch is not read back after its write.
        {"shaping switch",
         {},
         [this] { Choose(1); },
         {{165, 1, true, std::nullopt, "vibration page shaping switch"}}},
        {"shaping switch refused",
         [](sim::SimDrive& d) { d.ExceptionForWrite(165, 6); },
         [this] { Choose(1); },
         {{165, 1, false, std::nullopt, "vibration page shaping switch"}}},
        {"store",
         {},
         [this] { page_->ControlAs<QPushButton>(1401)->click(); },
         {{65535, 1, true, std::nullopt, "vibration page store"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        JournalFile journal;
        if (c.fault) {
            c.fault(drive());
        }
        c.act();
        SettleLink();
        ExpectEntries(journal.Entries(), c.entries);
    }
}

// A recorded move ringing at 12 Hz, as the waveform page would hand it over.
RecordedRun Ringing() {
    RecordedRun run;
    run.periodSeconds = 0.001;
    const double w = 2 * 3.141592653589793 * 12.0;
    for (int i = 0; i < 1000; ++i) {
        const double t = i * run.periodSeconds;
        run.values.push_back(100.0 + 40.0 * std::exp(-0.13 * w * t) *
                                         std::cos(w * std::sqrt(1 - 0.13 * 0.13) * t));
    }
    return run;
}

TEST_F(VibrationJournal, TheAssistantsApplyIsNamedAsSuch) {
    JournalFile journal;
    page_->SetRecordingSource([](int) { return std::optional(Ringing()); });
    page_->ControlAs<QComboBox>(1621)->setCurrentIndex(1);
    page_->ControlAs<QPushButton>(1622)->click();
    ASSERT_TRUE(page_->Proposal().has_value());
    page_->ControlAs<QPushButton>(1625)->click();
    SettleLink();
    const std::vector<JournalEntry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 3u);
    std::vector<int> registers;
    for (const JournalEntry& e : entries) {
        registers.push_back(e.reg);
        EXPECT_EQ(e.action, "vibration page assistant apply");
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(e.readBack, e.newValue);
    }
    EXPECT_EQ(registers, (std::vector<int>{166, 167, 168}));
}

class SpectrumJournal : public TuningPageTest<SpectrumPage> {
protected:
    SpectrumJournal() : TuningPageTest(QSize(876, 560)) {}
    void Fresh() {
        TearDown();
        SetUp();
    }
};

TEST_F(SpectrumJournal, ANotchFieldWriteIsOneEntryWithWhatTheDriveHolds) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDrive&)> fault;
        Expected entry;
    };
    const Case cases[] = {
        {"taken", {}, {156, 300, true, 300, kNotchField}},
        {"clamped by the drive",
         [](sim::SimDrive& d) { d.ClampWrites(156, 250); },
         {156, 300, true, 250, kNotchField}},
        // The page reads the register after a refusal too: the drive kept 7.
        {"refused",
         [](sim::SimDrive& d) { d.ExceptionForWrite(156, 4); },
         {156, 300, false, 7, kNotchField}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        JournalFile journal;
        drive().SetHolding(156, 7);
        if (c.fault) {
            c.fault(drive());
        }
        Enter(1452, u"300"_s);
        SettleLink();
        ExpectEntries(journal.Entries(), {c.entry});
    }
}

// The old value is what the drive held just before the write: an image word
// from before the page's own last write to that register does not pass for it.
TEST_F(SpectrumJournal, TheOldValueIsWhatTheDriveHeldJustBefore) {
    JournalFile journal;
    theApp().paramImage.Set(156, 5000);  // read long ago
    drive().SetHolding(156, 5000);
    Enter(1452, u"601"_s);
    SettleLink();
    Enter(1452, u"899"_s);
    SettleLink();
    // Never read by the program, never written: read before the write.
    drive().SetHolding(157, 14);
    theApp().paramImage.Put(157, 0);
    Enter(1453, u"44"_s);
    SettleLink();
    const std::vector<JournalEntry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].oldValue, 5000);
    EXPECT_EQ(entries[1].oldValue, 601);
    EXPECT_EQ(entries[1].newValue, 899);
    EXPECT_EQ(entries[2].reg, 157);
    EXPECT_EQ(entries[2].oldValue, 14);
}

TEST_F(SpectrumJournal, TheAssistantsApplyAndUndoAreNamedAsSuch) {
    GiveNotchRows(theApp().cfg);
    JournalFile journal;
    page_->EnterPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page_->readTimerRunning(); }, kTimeoutMs));
    QSignalSpy shown(page_.get(), &SpectrumPage::spectrumShown);
    page_->ControlAs<QPushButton>(1401)->click();
    ASSERT_TRUE(shown.wait(kTimeoutMs));
    const std::vector<NotchRegisterChange> changes = page_->assistant()->Plan().Changes();
    ASSERT_FALSE(changes.empty());
    page_->ControlAs<QPushButton>(1602)->click();
    ASSERT_TRUE(shown.wait(kTimeoutMs));  // Apply measures again
    // Undo writes the old values back, the switch first, journaled as well.
    page_->ControlAs<QPushButton>(1603)->click();
    ASSERT_TRUE(shown.wait(kTimeoutMs));
    page_->LeavePage();
    SettleLink();
    std::vector<Expected> want;
    for (const NotchRegisterChange& c : changes) {  // each notch's switch last
        want.push_back({c.address, c.to, true, c.to, "spectrum page assistant apply"});
    }
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        want.push_back({c->address, c->from, true, c->from, "spectrum page assistant undo"});
    }
    ExpectEntries(journal.Entries(), want);
}

// ---- IO functions on the status page: no read-back.

class StatusJournal : public ::testing::Test {
protected:
    void SetUp() override {
        rig_ = std::make_unique<StatusSimRig>();
        ASSERT_TRUE(rig_->Connect());
        page_ = std::make_unique<StatusPage>();
        page_->resize(848, 584);
        page_->show();
    }
    void TearDown() override {
        page_.reset();
        rig_.reset();
    }
    void Choose(int id, int item) {
        auto* list = page_->ControlAs<QComboBox>(id);
        list->setCurrentIndex(item);
        emit list->activated(item);
        SettleLink();
    }

    RecordingPrompter prompts_;
    std::unique_ptr<StatusSimRig> rig_;
    std::unique_ptr<StatusPage> page_;
};

TEST_F(StatusJournal, AFunctionWriteIsOneEntryEvenAfterFourAttempts) {
    JournalFile journal;
    rig_->drive().SetHolding(401, 2);
    page_->EnterPage();
    SettleLink();
    Choose(1468, 4);  // input 2: function 3
    rig_->drive().ExceptionForRegister(403, 9);
    Choose(1470, 3);  // input 4: refused at each of its four attempts
    ASSERT_EQ(prompts_.messages.size(), 1u);
    const std::vector<JournalEntry> entries = journal.Entries();
    ExpectEntries(entries, {{401, 3, true, std::nullopt, "status page IO function"},
                            {403, 2, false, std::nullopt, "status page IO function"}});
    ASSERT_EQ(entries.size(), 2u);
    // The allocation rows are parameters of P4, read when the page was shown.
    EXPECT_EQ(entries[0].paramNumber, "P4-01");
    EXPECT_EQ(entries[0].oldValue, 2);
}

// ---- JOG settings on the waveform page: read back with parameter group 0.

using JogJournal = waveform_test::WaveformPageTest;

TEST_F(JogJournal, OkIsOneEntryPerSettingAndRunningIsNone) {
    struct Case {
        const char* name;
        std::function<void(sim::SimDrive&)> fault;
        std::vector<Expected> entries;
    };
    constexpr char kAction[] = "waveform page JOG settings";
    const Case cases[] = {
        {"taken",
         {},
         {{5, 1500, true, 1500, kAction},
          {6, 250, true, 250, kAction},
          {7, 350, true, 350, kAction}}},
        {"speed clamped by the drive",
         [](sim::SimDrive& d) { d.ClampWrites(5, 1000); },
         {{5, 1500, true, 1000, kAction},
          {6, 250, true, 250, kAction},
          {7, 350, true, 350, kAction}}},
        // The group is not read after a failure; the deceleration is not written.
        {"acceleration refused",
         [](sim::SimDrive& d) { d.ExceptionForWrite(6, 9); },
         {{5, 1500, true, std::nullopt, kAction}, {6, 250, false, std::nullopt, kAction}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive().ClearFaults();
        drive().SetHolding(5, 100);
        drive().SetHolding(6, 200);
        drive().SetHolding(7, 300);
        Click(WaveformPage::kJogLoadId);
        JournalFile journal;
        if (c.fault) {
            c.fault(drive());
        }
        Type(WaveformPage::kJogSpeedId, u"1500"_s);
        Type(WaveformPage::kJogAccelId, u"250"_s);
        Type(WaveformPage::kJogDecelId, u"350"_s);
        Click(WaveformPage::kJogOkId);
        SettleLink();
        const std::vector<JournalEntry> entries = journal.Entries();
        ExpectEntries(entries, c.entries);
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].oldValue, 100) << "the value the group load read";
        }
    }
    // Holding "+" runs the motor: a command, not a setting, so no entry.
    drive().ClearFaults();
    Click(WaveformPage::kJogLoadId);
    JournalFile journal;
    drive().ClearRequests();
    auto* plus = page().ControlAs<HoldButton>(WaveformPage::kJogPlusId);
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::mouseRelease(plus, Qt::LeftButton);
    SettleLink();
    EXPECT_EQ(Requests(0x06).size(), 2u) << "run, then stop";
    EXPECT_TRUE(journal.Entries().empty());
}

}  // namespace
