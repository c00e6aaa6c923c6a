// The status page against the simulated drive: values, alarm, IO boxes and the
// function assignment, as a user sees them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "drive/status/status_poll.h"
#include "support/status_sim_rig.h"
#include "ui/line_faults.h"
#include "ui/link_settle.h"
#include "ui/status/status_page.h"
#include "ui/widgets/elided_combo_box.h"
#include "ui/widgets/recording_prompter.h"

using namespace Qt::StringLiterals;

namespace {

using status_test::DefaultSections;
using status_test::Sections;

constexpr int kTimeoutMs = 10000;

class StatusPageTest : public ::testing::Test {
protected:
    void TearDown() override {
        page_.reset();
        rig_.reset();
    }

    // Starts the drive on the configuration, connects and builds the page.
    void Start(const Sections& sections = DefaultSections(), bool connect = true) {
        page_.reset();
        rig_.reset();
        rig_ = std::make_unique<StatusSimRig>(sections);
        if (connect) {
            ASSERT_TRUE(rig_->Connect());
        }
        page_ = std::make_unique<StatusPage>();
        page_->resize(848, 584);
        page_->show();
    }
    sim::SimDrive& drive() { return rig_->drive(); }
    // One poll, its answer shown: the reads run on the link's thread.
    void PollNow() {
        page_->Poll();
        SettleLink();
    }

    QString Cell(int row, int column) const {
        auto* grid = page_->ControlAs<QTableWidget>(1109);
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
    QString AlarmText() const { return page_->ControlAs<QPlainTextEdit>(1110)->toPlainText(); }
    QCheckBox* Box(int id) const { return page_->ControlAs<QCheckBox>(id); }
    QComboBox* List(int id) const { return page_->ControlAs<QComboBox>(id); }
    // What a user's pick in an open list does.
    void Choose(int id, int item) {
        QComboBox* list = List(id);
        list->setCurrentIndex(item);
        emit list->activated(item);
        SettleLink();  // the write goes on the link
    }
    // Writes to the allocation registers seen by the drive since the last clear.
    std::vector<std::pair<int, int>> FunctionWrites() {
        std::vector<std::pair<int, int>> writes;
        for (const auto& r : drive().Requests()) {
            if (r.bytes.size() == 8 && r.bytes[1] == 0x06) {
                writes.emplace_back(r.bytes[2] << 8 | r.bytes[3], r.bytes[4] << 8 | r.bytes[5]);
            }
        }
        return writes;
    }

    RecordingPrompter prompts_;
    std::unique_ptr<StatusSimRig> rig_;
    std::unique_ptr<StatusPage> page_;
};

// A function name longer than its narrow closed list is cut with "…", never
// clipped mid-character, and is whole in the tooltip; wide enough, it is whole.
TEST_F(StatusPageTest, FunctionListsShowCutNamesWholeInTheirTooltip) {
    Start();
    auto* list = qobject_cast<ElidedComboBox*>(List(1467));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->count(), 3);
    list->setCurrentIndex(3);
    const QString whole = list->currentText();
    EXPECT_EQ(list->toolTip(), whole);
    page_->resize(424, 292);  // the design size: the narrowest the lists get
    QCoreApplication::processEvents();
    const QString shown = list->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(shown.size() - 1))) << shown.toStdString();
    page_->resize(3000, 1400);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->ShownText(), whole);
    list->setCurrentIndex(-1);
    EXPECT_EQ(list->toolTip(), QStringLiteral("功能配置"));
}

TEST_F(StatusPageTest, ShowsEachDataTypeScaledAndTextForAddressesOutsideTheImage) {
    Start();
    drive().SetHolding(2050, 123);
    drive().SetHolding(2060, 0x0000);
    drive().SetHolding(2061, 0xFFFF);
    drive().SetHolding(2062, 0x0000);
    drive().SetHolding(2063, 0x8000);
    drive().SetHolding(2070, 4321);
    // Each changed word refreshes the grid once, so a few polls catch up.
    for (int i = 0; i < 8; ++i) {
        PollNow();
    }
    EXPECT_EQ(Cell(0, 0), u"名称"_s);
    EXPECT_EQ(Cell(0, 1), u"数值"_s);
    EXPECT_EQ(Cell(0, 2), u"单位"_s);
    const struct {
        int row;
        const char16_t* name;
        const char16_t* value;
        const char16_t* unit;
    } rows[] = {
        {1, u"S16", u"12.3", u"rpm"},     {2, u"S32", u"-65536", u"p"},
        {3, u"U32", u"2147483648", u"p"}, {4, u"U16", u"43.21", u"V"},
        {5, u"Below", u"----", u"x"},     {6, u"Above", u"----", u"x"},
        {7, u"Edge", u"----", u"x"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Cell(r.row, 0), QString::fromUtf16(r.name));
        EXPECT_EQ(Cell(r.row, 1), QString::fromUtf16(r.value)) << r.row;
        EXPECT_EQ(Cell(r.row, 2), QString::fromUtf16(r.unit));
    }
    EXPECT_EQ(theApp().commError, 0);

    drive().SetHolding(2050, static_cast<std::uint16_t>(-5));
    PollNow();
    EXPECT_EQ(Cell(1, 1), u"-0.5"_s);
}

TEST_F(StatusPageTest, AlarmTextForKnownAndUnknownCodesAndOnlyOnChange) {
    Start();
    EXPECT_EQ(AlarmText(), u"代码:0\n名称:无报警\n处理:运行正常\n"_s);

    drive().SetAlarmCode(12);
    PollNow();
    EXPECT_EQ(AlarmText(), u"代码:12\n名称:过流\n处理:检查电机接线\n检查负载\n\n"_s);

    drive().SetAlarmCode(77);
    PollNow();
    EXPECT_EQ(AlarmText(), u"代码:77\n名称:运行正常\n处理:运行正常\n"_s);

    // While the code stays, the box is left alone (a user's selection survives).
    auto* edit = page_->ControlAs<QPlainTextEdit>(1110);
    edit->setPlainText(u"marker"_s);
    drive().SetHolding(2050, 99);
    PollNow();
    EXPECT_EQ(AlarmText(), u"marker"_s);
    drive().SetAlarmCode(31);
    PollNow();
    EXPECT_EQ(AlarmText(), u"代码:31\n名称:编码器故障\n处理:检查编码器\n"_s);
}

TEST_F(StatusPageTest, IoBoxesFollowTheDriveWhilePollingAndClearWhenDisconnected) {
    Start();
    page_->EnterPage();
    SettleLink();
    ASSERT_TRUE(page_->pollTimerRunning());
    rig_->SetInputs(0b100001);
    rig_->SetCoils(0b100);
    // Input 2 is active low: lit while its bit is 0.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Box(1114)->isChecked() && Box(1119)->isChecked() && Box(1137)->isChecked(); },
        kTimeoutMs));
    EXPECT_TRUE(Box(1115)->isChecked());
    EXPECT_FALSE(Box(1116)->isChecked());
    EXPECT_FALSE(Box(1135)->isChecked());

    rig_->SetInputs(0b100011);
    rig_->SetCoils(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Box(1115)->isChecked() && !Box(1137)->isChecked(); },
                                kTimeoutMs));

    rig_->Disconnect();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Box(1114)->isChecked(); }, kTimeoutMs));
    for (int id = 1114; id <= 1122; ++id) {
        EXPECT_FALSE(Box(id)->isChecked()) << id;
    }
    page_->LeavePage();
    EXPECT_FALSE(page_->pollTimerRunning());
}

TEST_F(StatusPageTest, FailedStateReadsSetTheErrorFlagAndKeepTheGrid) {
    Start();
    drive().SetHolding(2050, 10);
    PollNow();
    ASSERT_EQ(Cell(1, 1), u"1"_s);
    drive().SetHolding(2050, 20);
    drive().DropReplies(4);  // every attempt of the first block
    PollNow();
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_EQ(Cell(1, 1), u"1"_s);
    EXPECT_TRUE(prompts_.messages.empty());
    PollNow();
    EXPECT_EQ(theApp().commError, 0);
    EXPECT_EQ(Cell(1, 1), u"2"_s);
}

TEST_F(StatusPageTest, FewerCheckRowsLeaveTheOtherBoxesAndListsEmpty) {
    Sections s = DefaultSections();
    s[6].resize(4);
    s[7].resize(2);
    Start(s);
    EXPECT_EQ(List(1467)->count(), 13);
    EXPECT_EQ(List(1467)->itemText(0), u"通用输入"_s);
    EXPECT_EQ(List(1467)->itemText(3), u"2 - In2"_s);
    EXPECT_EQ(List(1476)->itemText(0), u"通用输出"_s);
    EXPECT_EQ(List(1470)->count(), 13);
    EXPECT_EQ(List(1471)->count(), 0);
    EXPECT_EQ(List(1478)->count(), 0);
    rig_->SetInputs(0x1FF);
    PollNow();
    EXPECT_TRUE(Box(1114)->isChecked());
    EXPECT_FALSE(Box(1118)->isChecked());
}

TEST_F(StatusPageTest, AssignsFunctionsFromGroupP4WhenShown) {
    Start();
    drive().SetHolding(400, 5);
    drive().SetHolding(408, 11);
    drive().SetHolding(415, 7);
    page_->EnterPage();
    SettleLink();
    EXPECT_TRUE(prompts_.messages.empty()) << prompts_.LastText().toStdString();
    EXPECT_EQ(List(1467)->currentIndex(), 6);
    EXPECT_EQ(List(1467)->currentText(), u"5 - In5"_s);
    EXPECT_EQ(List(1468)->currentIndex(), 1);
    EXPECT_EQ(List(1475)->currentIndex(), 12);
    EXPECT_EQ(List(1481)->currentIndex(), 8);
}

TEST_F(StatusPageTest, AssignmentReportsConfigurationErrorsEachTimeThePageIsShown) {
    struct Case {
        const char* what;
        int section;
        std::vector<std::u16string> lines;
        const char16_t* message;
    };
    std::vector<std::u16string> tenInputs;
    for (int k = 0; k < 10; ++k) {
        tenInputs.push_back(FormatU16("#%d [%d][x]", k, 400 + k));
    }
    const Case cases[] = {
        {"ten inputs", 2, tenInputs, u"配置文件中IN配置项数过多，请设置成小于或等于9个"},
        {"address", 2, {u"#0 [400][x]", u"#1 [500][x]"}, u"IN配置2的地址不在驱动参数地址范围内!"},
        {"value", 2, {u"#0 [400][x]", u"#1 [401][x]", u"#2 [402][x]"}, u"IN配置3的值超过它的项数!"},
        {"output value", 3, {u"#0 [402][x]"}, u"Out配置1的值超过它的项数!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sections s = DefaultSections();
        s[c.section] = c.lines;
        if (c.section == 3) {
            s[2] = {u"#0 [400][x]"};  // the inputs are fine
        }
        Start(s);
        drive().SetHolding(400, 3);
        drive().SetHolding(402, 12);  // beyond the twelve input and eight output functions
        prompts_.Clear();
        page_->EnterPage();
        SettleLink();
        page_->LeavePage();
        page_->EnterPage();
        SettleLink();
        ASSERT_EQ(prompts_.messages.size(), 2u);
        EXPECT_EQ(prompts_.messages[0].text, QString::fromUtf16(c.message));
        EXPECT_EQ(prompts_.messages[0].caption, u"Error"_s);
        EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
        if (c.section == 2 && c.lines.size() == 10) {
            EXPECT_EQ(List(1467)->currentIndex(), 0);  // nothing assigned
        }
    }
}

// While P4 cannot be read the polls try again, but the configuration's fault
// is said once per showing of the page, never by a poll.
TEST_F(StatusPageTest, AConfigurationFaultIsSaidOncePerShowingNotAtEveryPoll) {
    Sections s = DefaultSections();
    s[2] = {u"#0 [400][x]", u"#1 [500][x]"};
    Start(s);
    drive().ExceptionForRegister(400, 4);
    page_->EnterPage();
    SettleLink();
    for (int i = 0; i < 4; ++i) {
        PollNow();
    }
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"IN配置2的地址不在驱动参数地址范围内!"_s);
    page_->LeavePage();
    page_->EnterPage();
    SettleLink();
    PollNow();
    EXPECT_EQ(prompts_.messages.size(), 2u);
}

// The IO reads run whatever the state reads do, and their boxes follow them.
TEST_F(StatusPageTest, IoBoxesFollowTheirOwnReadsWhileTheStateReadsFail) {
    Start();
    drive().ExceptionForRegister(2048, 4);
    drive().ExceptionForRegister(2068, 4);
    rig_->SetInputs(0b1);
    rig_->SetCoils(0b100);
    PollNow();
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_TRUE(Box(1114)->isChecked());
    EXPECT_TRUE(Box(1137)->isChecked());
}

TEST_F(StatusPageTest, FunctionChangesAreWrittenAtOnceUnlessDuplicateOrGeneral) {
    Start();
    page_->EnterPage();
    SettleLink();
    drive().ClearRequests();

    Choose(1468, 4);  // input 2: function 3
    EXPECT_EQ(FunctionWrites(), (std::vector<std::pair<int, int>>{{401, 3}}));
    EXPECT_EQ(drive().Holding(401), 3);
    EXPECT_EQ(theApp().commError, 0);

    drive().ClearRequests();
    Choose(1471, 4);  // input 5: the same function
    EXPECT_EQ(List(1471)->currentIndex(), 0);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, u"当前输入检测列表5与输入检测列表2相同, 请重新设置!"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"Error"_s);
    EXPECT_TRUE(FunctionWrites().empty());

    Choose(1468, 0);  // 通用输入 is never written
    EXPECT_TRUE(FunctionWrites().empty());

    Choose(1477, 2);  // output 2: function 1
    EXPECT_EQ(FunctionWrites(), (std::vector<std::pair<int, int>>{{411, 1}}));
}

// One notch of a mouse wheel over a widget, the popup of a list closed.
void WheelNotch(QWidget* w, int delta) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

TEST_F(StatusPageTest, AWheelTurnOverAClosedListChangesNoFunction) {
    Start();
    drive().SetHolding(408, 11);
    page_->EnterPage();
    SettleLink();
    ASSERT_EQ(List(1475)->currentIndex(), 12);
    drive().ClearRequests();
    for (const int id : {1475, 1467, 1481}) {
        for (const int delta : {-120, 120, -120}) {
            WheelNotch(List(id), delta);
        }
    }
    EXPECT_EQ(List(1475)->currentIndex(), 12);
    EXPECT_EQ(List(1467)->currentIndex(), 1);
    EXPECT_TRUE(FunctionWrites().empty());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(StatusPageTest, ListsStayEmptyWhileTheirWordsAreNotTheDrives) {
    // Input 1's allocation lies in P3: read by itself, shown and written like
    // the others.
    Sections s = DefaultSections();
    s[2] = {u"#0 [300][x]", u"#1 [401][x]"};
    Start(s);
    drive().SetHolding(300, 5);
    drive().SetHolding(401, 2);
    page_->EnterPage();
    SettleLink();
    EXPECT_EQ(List(1467)->currentIndex(), 6);
    EXPECT_TRUE(List(1467)->isEnabled());
    EXPECT_EQ(List(1468)->currentIndex(), 3);
    EXPECT_TRUE(List(1468)->isEnabled());
    // Its own read failing leaves it empty and closed.
    drive().ExceptionForRegister(300, 4);
    page_->LeavePage();
    page_->EnterPage();
    SettleLink();
    EXPECT_EQ(List(1467)->currentIndex(), -1);
    EXPECT_FALSE(List(1467)->isEnabled());

    // A failed P4 read: every list empty and closed until a read works.
    Start();
    drive().SetHolding(400, 5);
    drive().ExceptionForRegister(400, 4);
    page_->EnterPage();
    SettleLink();
    for (const int id : {1467, 1468, 1475, 1476, 1481}) {
        EXPECT_EQ(List(id)->currentIndex(), -1) << id;
        EXPECT_FALSE(List(id)->isEnabled()) << id;
    }
    drive().ExceptionForRegister(400, 0);
    page_->LeavePage();
    page_->EnterPage();
    SettleLink();
    EXPECT_EQ(List(1467)->currentIndex(), 6);
    EXPECT_TRUE(List(1467)->isEnabled());
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(StatusPageTest, EveryRowLabelExists) {
    Start();
    for (const int id : {1482, 1484, 1486}) {
        ASSERT_NE(page_->ControlAs<QLabel>(id), nullptr) << id;
        EXPECT_EQ(page_->ControlAs<QLabel>(id)->text(), u"输入状态"_s);
    }
    for (const int id : {1483, 1485, 1487}) {
        ASSERT_NE(page_->ControlAs<QLabel>(id), nullptr) << id;
        EXPECT_EQ(page_->ControlAs<QLabel>(id)->text(), u"功能配置"_s);
    }
}

TEST_F(StatusPageTest, FunctionWriteFailingFourTimesIsReported) {
    Start();
    page_->EnterPage();
    SettleLink();
    drive().ClearRequests();
    drive().ExceptionForRegister(403, 9);
    // The page's polls go on and clear the flag at their next answer, so it
    // is read as the failure is said.
    int flagWhenSaid = -1;
    prompts_.onMessage = [&](const RecordingPrompter::Shown&) {
        flagWhenSaid = theApp().commError;
    };
    Choose(1470, 3);
    EXPECT_EQ(FunctionWrites().size(), 4u);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text,
              u"IN配置写入地址失败,地址403写入失败，失败代码:9, 代码解析:参数值超限"_s);
    EXPECT_EQ(prompts_.messages[0].caption, u"Error"_s);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(flagWhenSaid, 1);
    EXPECT_EQ(List(1470)->currentIndex(), 3);  // the user's choice stays

    drive().ExceptionForRegister(410, 6);
    prompts_.Clear();
    Choose(1476, 3);  // the other outputs show function 0 (item 1) from the drive
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_TRUE(prompts_.messages[0].text.startsWith(
        u"Out配置值写入地址失败,地址410写入失败，失败代码:6"_s));
}

TEST_F(StatusPageTest, AFunctionWriteLostOnTheLineSaysWhatHappenedThere) {
    Start();
    page_->EnterPage();
    SettleLink();
    for (const LineFault& fault : LineFaults(100)) {
        SCOPED_TRACE(fault.name);
        prompts_.Clear();
        WithFaultOnTheLine(drive(), fault, kStatusAttempts, [&] {
            List(1470)->setCurrentIndex(3);
            emit List(1470)->activated(3);
        });
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text,
                  u"IN配置写入地址失败,地址403写入失败，失败代码:0, 代码解析:"_s + fault.cause);
        EXPECT_EQ(prompts_.messages[0].caption, u"Error"_s);
    }
}

TEST_F(StatusPageTest, NotConnectedShowsNoValueTextAndWritesNothing) {
    Start(DefaultSections(), false);
    EXPECT_EQ(Cell(1, 1), u"----"_s);
    page_->EnterPage();
    SettleLink();
    Choose(1467, 2);
    EXPECT_TRUE(prompts_.messages.empty());
    EXPECT_TRUE(drive().Requests().empty());
    page_->LeavePage();
}

}  // namespace

namespace {

// A drive that does not answer yet (wrong station, powered down) must not look
// like a healthy one with zeros everywhere; the first answer brings it all in.
TEST_F(StatusPageTest, NothingLooksLiveUntilTheDriveHasAnswered) {
    Start();
    drive().SetHolding(2050, 10);
    drive().SetHolding(400, 5);
    rig_->SetInputs(0x1FF);
    drive().DropReplies(1000);
    page_->EnterPage();
    SettleLink();
    PollNow();
    EXPECT_EQ(theApp().commError, 1);
    EXPECT_EQ(Cell(1, 1), u"----"_s);
    EXPECT_TRUE(AlarmText().isEmpty()) << AlarmText().toStdString();
    EXPECT_FALSE(Box(1114)->isChecked());
    EXPECT_EQ(List(1467)->currentIndex(), -1);
    EXPECT_EQ(List(1476)->currentIndex(), -1);
    EXPECT_TRUE(prompts_.messages.empty());

    drive().ClearFaults();
    PollNow();
    EXPECT_EQ(theApp().commError, 0);
    EXPECT_EQ(Cell(1, 1), u"1"_s);
    EXPECT_FALSE(AlarmText().isEmpty());
    EXPECT_TRUE(Box(1114)->isChecked());
    // The functions are read again once a poll has found the drive; the
    // page's own polls may keep the line busy meanwhile.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return List(1467)->currentText() == u"5 - In5"_s; }, 3 * kTimeoutMs))
        << List(1467)->currentText().toStdString();
    page_->LeavePage();
}

}  // namespace
