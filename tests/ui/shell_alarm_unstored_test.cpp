// The main window connected to a simulated drive: the alarm in the status
// bar on every page and its history, parameters written and not stored (the
// bar's count, the grid's marks, the question before the link closes), and
// the parameter page's feedback on a loaded file, a cell write and its files.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "drive/app/change_journal.h"
#include "drive/params/parameter_file.h"
#include "drive/status/alarm_history.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "ui/app/alarm_dialog.h"
#include "ui/app/alarm_pane.h"
#include "ui/app/unstored_notice.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_marks.h"
#include "ui/params/param_page.h"
#include "ui/params/parameter_grid.h"

namespace {

using Dlg = MainWindow;

// Upper limit for the waits on the window and the drive; each wait returns as soon as its
// condition holds.
constexpr int kTimeoutMs = 20000;
// Given to the simulator as its station and expected again in the alarm history.
constexpr int kStation = 5;

// Runs the whole main window against a simulated drive on a port device, with a change journal in
// the temporary folder. Tests connect through the window's own button, and the journal serves as
// the record of what was written and stored.
class ShellAlarmTest : public ShellTest {
protected:
    // The order matters: the simulator needs the configuration path of the started application,
    // the port needs the device path of the started simulator, and the window opens after both.
    // The link is still closed when this ends.
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        journal = std::make_unique<ChangeJournal>(temp.path() / "journal.jsonl");
        theApp().journal = journal.get();
        sim::SimOptions options;
        options.cfgPath = theApp().ConfigPath();
        options.station = kStation;
        drive = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
        SetPortDevice(3, drive->SlavePath());
        OpenWindow();
        List("1102")->setCurrentIndex(2);
        List("1104")->setCurrentIndex(2);
        List("1106")->setCurrentIndex(4);
    }

    // The window goes first, as it uses both the journal and the drive. The application's pointer
    // is cleared before the fixture frees the journal, and the simulator outlives everything that
    // could talk to it.
    void TearDown() override {
        window.reset();
        theApp().journal = nullptr;
        ShellTest::TearDown();
        drive.reset();
    }

    // One button both connects and disconnects, so the effect depends on the current state. When a
    // question is cancelled on the way, the link stays as it was.
    void ToggleLink() {
        QTest::mouseClick(ConnectButton(), Qt::LeftButton);
        SettleLink();
    }

    ParameterPage* Params() const {
        return static_cast<ParameterPage*>(window->Page(Dlg::kParamTab));
    }
    ParameterGrid* Grid() const { return Params()->GroupPage(0)->Grid(); }

    // Types into a cell of group P0 and lets the write and its read-back run.
    void TypeInto(int row, int column, const QString& text) {
        ParameterGrid* grid = Grid();
        grid->SetFocusCell(row, column);
        // The row counts the header as 0 while item() does not, so grid row 7 is item row 6 and
        // register 6.
        grid->editItem(grid->item(row - 1, column));
        auto* editor = qobject_cast<QLineEdit*>(grid->OpenEditor());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->OpenEditor() == nullptr; }, kTimeoutMs));
        SettleLink();
    }

    // Counts accepted writes to register 65535, the permanent store. The journal is read from disk
    // on each call, so the number covers the whole test and not the time since the last call.
    int StoresSeen() const {
        int n = 0;
        for (const JournalEntry& e : ReadJournal(journal->Path()).entries) {
            n += e.reg == 65535 && e.accepted ? 1 : 0;
        }
        return n;
    }

    // True once the notice has exactly this text and is visible only when the text is not empty.
    // An empty text therefore also checks that the notice is hidden. False after the time limit.
    bool UnstoredSays(const QString& text) const {
        return QTest::qWaitFor(
            [&] {
                return window->Unstored()->text() == text &&
                       window->Unstored()->isVisible() == !text.isEmpty();
            },
            kTimeoutMs);
    }

    // Owned here, while the application holds a plain pointer to it between SetUp and TearDown.
    std::unique_ptr<ChangeJournal> journal;
    std::unique_ptr<sim::SimDrive> drive;
};

TEST_F(ShellAlarmTest, AlarmShowsOnEveryPageOpensTheStatusPageAndIsKept) {
    ToggleLink();
    AlarmPane* pane = window->Alarm();
    ASSERT_NE(pane, nullptr);
    window->RunCommand(Dlg::kCmdStatus);
    SettleLink();
    EXPECT_FALSE(pane->isVisible()) << "no alarm, no pane";

    drive->SetAlarmCode(6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, kTimeoutMs));
    EXPECT_EQ(pane->text(), QStringLiteral("报警 6 位置偏差过大"));
    EXPECT_EQ(pane->palette().color(QPalette::Window), QColor(0xd0, 0, 0));
    // The status page's box: the label and the row's text, no word twice.
    const QString box = Find<QPlainTextEdit>("1110")->toPlainText();
    EXPECT_TRUE(box.contains(QStringLiteral("原因及处理：位置偏差超过阈值"))) << box.toStdString();

    // The pane belongs to the window and not to the status page, so changing pages must not hide
    // it.
    for (const int command : {Dlg::kCmdParams, Dlg::kCmdWave, Dlg::kCmdCam}) {
        window->RunCommand(command);
        SettleLink();
        EXPECT_TRUE(pane->isVisible()) << command;
    }
    QTest::mouseClick(pane, Qt::LeftButton);
    EXPECT_EQ(window->SelectedTab(), Dlg::kStatusTab);

    // The wait for the pane to vanish makes sure the window has seen code 0 before 12 is set.
    // Otherwise the change could pass unnoticed, and the history would lack its middle event.
    drive->SetAlarmCode(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isVisible(); }, kTimeoutMs));
    drive->SetAlarmCode(12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, kTimeoutMs));
    // Disconnected, nothing is known about the drive's alarm any more.
    window->Tabs()->setCurrentIndex(Dlg::kCommTab);
    ToggleLink();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isVisible(); }, kTimeoutMs));

    const auto path = AlarmHistoryPath(journal->Path());
    const auto events = ReadAlarmHistory(path).events;
    // The events are 6, 0 and 12: the end of an alarm is recorded as code 0, but hiding the pane
    // on disconnecting adds no event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, 6);
    EXPECT_EQ(events[0].name, "位置偏差过大");
    EXPECT_EQ(events[0].station, kStation);
    EXPECT_EQ(events[1].code, 0);
    EXPECT_EQ(events[2].code, 12);

    window->RunCommand(Dlg::kCmdAlarms);
    auto* dialog = window->findChild<AlarmDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->Shown().size(), 3u);
    EXPECT_EQ(dialog->Shown()[0].code, 12);  // newest first
    EXPECT_EQ(window->Action(Dlg::kCmdAlarms)->text(), QStringLiteral("报警记录"));

    // The path goes through UTF-16, which keeps characters outside the local code page intact.
    prompts.fileReplies.push_back(QString::fromStdU16String((temp.path() / "a.csv").u16string()));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("alarmExport")),
                      Qt::LeftButton);
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "a.csv"));
}

TEST_F(ShellAlarmTest, WritesNotStoredAreMarkedCountedAndAskedAboutBeforeTheLinkCloses) {
    ToggleLink();
    window->RunCommand(Dlg::kCmdParams);
    SettleLink();
    EXPECT_TRUE(UnstoredSays(QString()));

    // Grid row 7 is register 6. The write reaches the drive at once, but it counts as not stored
    // until the store command is accepted.
    TypeInto(7, 2, QStringLiteral("700"));  // P0-06
    EXPECT_EQ(drive->Holding(6), 700);
    EXPECT_TRUE(UnstoredSays(QStringLiteral("1 项参数未固化")));
    EXPECT_EQ(Grid()->CellBackground(7, 2), kUnstoredColor);
    // The neighbouring row was not written, so the mark must not spread to it.
    EXPECT_NE(Grid()->CellBackground(8, 2), kUnstoredColor);
    EXPECT_TRUE(Params()->LegendText().contains(QStringLiteral("未固化 (1 项)")))
        << Params()->LegendText().toStdString();
    EXPECT_EQ(Params()->StatusLine(), QStringLiteral("P0-06 惯量比: 已写入 700 %, 读回 700 %"));

    // Cancel keeps the link; then the window's close asks too, and cancel keeps it open.
    window->Tabs()->setCurrentIndex(Dlg::kCommTab);
    prompts.Clear();
    prompts.replies = {PromptResult::Cancel};
    // The answer Cancel stops the disconnect itself, so the application still counts as connected.
    ToggleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("参数未固化"));
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("驱动器有 1 项参数")));
    EXPECT_EQ(theApp().connected, 1);
    prompts.replies = {PromptResult::Cancel};
    window->close();
    EXPECT_TRUE(window->isVisible());
    // The messages were not cleared, so the question from closing the window is the second one.
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_TRUE(prompts.messages[1].text.contains(QStringLiteral("退出")));

    // Store now: the store command goes first, then the link closes.
    prompts.replies = {PromptResult::Yes};
    ToggleLink();
    // With Yes, the store has to be answered before the link closes, so the test waits for the
    // state and does not expect it at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return theApp().connected == 0; }, kTimeoutMs));
    EXPECT_EQ(StoresSeen(), 1);
    EXPECT_TRUE(UnstoredSays(QString()));

    // Stored: nothing asked at the next disconnect.
    ToggleLink();
    prompts.Clear();
    ToggleLink();
    EXPECT_EQ(theApp().connected, 0);
    EXPECT_TRUE(prompts.messages.empty());

    // Leave them: the link closes without a store.
    ToggleLink();
    window->RunCommand(Dlg::kCmdParams);
    SettleLink();
    // 650 differs from the 700 now in the drive, so there is again one value written and not
    // stored.
    TypeInto(7, 2, QStringLiteral("650"));
    window->Tabs()->setCurrentIndex(Dlg::kCommTab);
    prompts.Clear();
    prompts.replies = {PromptResult::No};
    window->RunCommand(Dlg::kCmdDisconnect);
    SettleLink();
    EXPECT_EQ(theApp().connected, 0);
    // Still the one store from before: answering No must not send another.
    EXPECT_EQ(StoresSeen(), 1);
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("伺服已断开!"));
}

TEST_F(ShellAlarmTest, ParameterPageMarksAFilesDifferencesAndSaysWhatItWrote) {
    ToggleLink();
    window->RunCommand(Dlg::kCmdParams);
    SettleLink();
    EXPECT_EQ(Grid()->CellText(2, 3), QString()) << "no file: no file values";

    // Without a loaded file, this button can only ask for one; the message is recorded and the
    // test goes on.
    QTest::mouseClick(Params()->ControlAs<QPushButton>(1212), Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("请先打开参数文件"));

    const QString backup = QString::fromStdU16String((temp.path() / "b.dat").u16string());
    prompts.fileReplies.push_back(backup);
    QTest::mouseClick(Params()->ControlAs<QPushButton>(1202), Qt::LeftButton);
    SettleLink();
    EXPECT_EQ(Params()->StatusLine(), QStringLiteral("参数已备份到 ") + backup);

    // The file differs from the drive in two rows of P0.
    ParameterFileLoad load = ReadParameterFile(backup.toStdString(), theApp().paramCount);
    ASSERT_EQ(load.status, ParameterFileStatus::Ok);
    load.values[0][6] = 300;
    load.values[0][7] = 20;
    const QString file = QString::fromStdU16String((temp.path() / "f.dat").u16string());
    ASSERT_TRUE(WriteParameterFile(file.toStdString(), load.values));
    prompts.fileReplies.push_back(file);
    QTest::mouseClick(Params()->ControlAs<QPushButton>(1203), Qt::LeftButton);
    SettleLink();
    EXPECT_EQ(Grid()->CellText(7, 3), QStringLiteral("300"));
    // Registers 6 and 7 are grid rows 7 and 8. Row 9 still equals the drive and stays unmarked,
    // which agrees with the count of two in the legend.
    EXPECT_EQ(Grid()->CellBackground(7, 3), kDiffersColor);
    EXPECT_EQ(Grid()->CellBackground(8, 3), kDiffersColor);
    EXPECT_NE(Grid()->CellBackground(9, 3), kDiffersColor);
    EXPECT_TRUE(Params()->LegendText().contains(QStringLiteral("与文件不同 (2 项)")))
        << Params()->LegendText().toStdString();
}

}  // namespace
