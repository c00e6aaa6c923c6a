// The parameter page against the simulated drive: grids, edits, the refresh
// timer, the out-of-range report and the five commands.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <fstream>
#include <iterator>

#include "drive/app/change_journal.h"
#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/parameter_file.h"
#include "link/modbus_link.h"
#include "support/params_drive.h"
#include "ui/app/main_window.h"
#include "ui/line_faults.h"
#include "ui/link_settle.h"
#include "ui/params/out_of_range_dialog.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_page.h"
#include "ui/params/parameter_grid.h"
#include "ui/widgets/recording_prompter.h"

namespace {

// Expected fills of the grid: silver for a read-only row and light green for grid rows 11 to 20.
// An invalid QColor() in the tests stands for a cell without a fill of its own.
const QColor kSilver(192, 192, 192);
const QColor kLightGreen(164, 218, 183);

// Joins the simulated drive, the application object and a prompter that records messages. Row r of
// group g is register 100 * g + r and appears in grid row r + 1, because grid row 0 is the header;
// register 201, for example, is grid row 2 of P2.
class ParamsPage : public ::testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        // The list names the read-only rows counted from zero: P0 row 3 is register 3 and grid row
        // 4, and P1 row 2 is register 102.
        tables[0] = ParamsRows(25, {3});
        // Rows 5 and 6 get narrow limits, so that tests can step just outside them; they are grid
        // rows 6 and 7.
        tables[0][5].minimum = 0;
        tables[0][5].maximum = 100;
        tables[0][6].minimum = -10;
        tables[0][6].maximum = 10;
        tables[0][8].minimum = 0;  // an unsigned row
        tables[0][8].maximum = 51200;
        tables[1] = ParamsRows(12, {2});
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        // The drive is started with its tables before the page is built, and a failed start ends
        // SetUp here, so that no test body runs against a drive that isn't there.
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        // Each P0 register holds its own number, so a cell shows which register it came from: grid
        // row 25 must show 24.
        for (int r = 0; r < 25; ++r) {
            drive.sim().SetHolding(r, static_cast<std::uint16_t>(r));
        }
        // Snapshots go beside the settings file: keep them in the test's folder.
        app.exeDir = drive.Dir();
        page = std::make_unique<ParameterPage>();
        // The lambda writes into the fixture, so the page must be gone before progress_ is;
        // TearDown sees to that.
        QObject::connect(page.get(), &ParameterPage::progressSet,
                         [this](int value) { progress_.push_back(value); });
        page->resize(1000, 700);
        page->show();
        // Cell editing uses real key events on the grid, so the tests start only once the window
        // is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    // The page goes first, while the link is still there, and only then is the drive disconnected.
    // A test that has already reset the page, or disconnected, passes through here as well.
    void TearDown() override {
        page.reset();
        drive.Disconnect();
    }

    // Progress positions set since the last call.
    std::vector<int> TakeProgress() { return std::exchange(progress_, {}); }
    // Keeps every position in the order it was set, so tests can compare whole sequences. Calling
    // TakeProgress just before a command drops what earlier steps left here.
    std::vector<int> progress_;

    ParameterGroupPage* Group(int g) { return page->GroupPage(g); }
    ParameterGrid* Grid(int g) { return Group(g)->Grid(); }

    // Types `text` into a cell's editor and ends the edit with Enter; with
    // `settle`, waits for what that sent on the link.
    void TypeInto(int g, int row, int column, const QString& text, bool settle = true) {
        ParameterGrid* grid = Grid(g);
        // SetFocusCell counts the header as row 0, while item() counts data rows from 0, hence the
        // row - 1 in the next call: grid row 6 is item row 5.
        grid->SetFocusCell(row, column);
        grid->editItem(grid->item(row - 1, column));
        auto* editor = qobject_cast<QLineEdit*>(grid->OpenEditor());
        // A read-only cell opens no editor. The assertion leaves only this helper, so the calling
        // test records the failure and runs on.
        ASSERT_NE(editor, nullptr) << "cell " << row << "," << column << " is not editable";
        editor->selectAll();
        // An empty text sends no keys, which would leave the selected old text in place; Backspace
        // deletes it, so that Enter really commits an empty cell.
        if (text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_Backspace);
        }
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // Enter is handled through the event loop, so the helper waits until the editor has closed
        // before anyone looks at the cell.
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->OpenEditor() == nullptr; }, 10000));
        if (settle) {
            SettleLink();  // the write and its read-back run on the link
        }
    }

    // Tests compare this with 0 or with a count taken earlier, to show that an action wrote
    // nothing to the drive.
    int WriteCount() const { return static_cast<int>(drive.WriteAddresses().size()); }

    // This is the one application object the page also works on. Pointers and paths a test puts
    // into it outlive the test body unless they are put back.
    CKelvaraApp& app = theApp();
    ParamsDrive drive;
    // Takes the place of the user. Without a queued reply the questions in these tests are
    // answered as OK, and a file choice without a queued path counts as cancelled.
    RecordingPrompter prompts;
    // Declared last, so it is destroyed before the prompter and the drive even if TearDown has not
    // reset it.
    std::unique_ptr<ParameterPage> page;
};

TEST_F(ParamsPage, GridShowsTheGroupWithColoursAndStates) {
    page->EnterPage();
    SettleLink();
    ParameterGrid* grid = Grid(0);
    // 25 parameters plus the header row.
    ASSERT_EQ(grid->GridRowCount(), 26);
    ASSERT_EQ(grid->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(grid->CellText(0, c), QStringLiteral("T%1").arg(75 + c));
    }
    EXPECT_EQ(grid->CellText(1, 0), QStringLiteral("P0-00"));
    EXPECT_EQ(grid->CellText(1, 1), QStringLiteral("Name 0.0"));
    EXPECT_EQ(grid->CellText(25, 2), QStringLiteral("24"));
    EXPECT_EQ(grid->CellText(25, 3), QString()) << "no file loaded: no file values";

    // One expected grid row. The flag speaks for columns 2 and 3 only; the number and name columns
    // are read-only in every row checked.
    struct Expect {
        int row;
        QColor background;
        bool valuesEditable;
    };
    // Row 4 is the read-only table row 3. Rows 10 and 21 lie just outside the green band and rows
    // 11 and 20 are its ends, so a band shifted by one row fails here.
    const Expect rows[] = {
        {1, QColor(), true},     {4, kSilver, false},     {10, QColor(), true},
        {11, kLightGreen, true}, {20, kLightGreen, true}, {21, QColor(), true},
    };
    for (const Expect& e : rows) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(grid->CellBackground(e.row, c), e.background) << e.row << "," << c;
            EXPECT_EQ(!grid->IsCellReadOnly(e.row, c), e.valuesEditable && c >= 2)
                << e.row << "," << c;
        }
    }

    // Without a link the drive column says so and nothing can be edited.
    drive.Disconnect();
    // No SettleLink follows: without a link the refresh has nothing to wait for, and the grid must
    // change within the call.
    page->RefreshCurrentGroup();
    EXPECT_EQ(grid->CellText(1, 2), QStringLiteral("T14"));
    EXPECT_TRUE(grid->IsCellReadOnly(1, 2));
    EXPECT_TRUE(grid->IsCellReadOnly(1, 3));
}

TEST_F(ParamsPage, EditInRangeWritesAndShowsTheDrivesValue) {
    page->EnterPage();
    SettleLink();
    drive.sim().ClearRequests();
    // Starts from the error state, so that the check for 0 below proves that a successful write
    // clears it.
    app.commError = 1;
    TypeInto(0, 6, 2, QStringLiteral("42"));
    // The value is checked in three places: the drive's register, the application's image of it
    // and the cell, since a write that updated only one of them would leave the page out of step.
    EXPECT_EQ(drive.sim().Holding(5), 42);
    EXPECT_EQ(app.paramImage[5], 42);
    EXPECT_EQ(Grid(0)->CellText(6, 2), QStringLiteral("42"));
    EXPECT_EQ(app.commError, 0);
    EXPECT_TRUE(prompts.messages.empty());

    // -1 goes out as the word 65535.
    TypeInto(0, 7, 2, QStringLiteral("-1"));
    // The word is 65536 - 1 = 65535. Row 6 has a negative minimum, so the cell must turn it back
    // into -1.
    EXPECT_EQ(drive.sim().Holding(6), 65535);
    EXPECT_EQ(Grid(0)->CellText(7, 2), QStringLiteral("-1"));
}

// A row whose limits go above 32767 holds an unsigned word: 40000 is written
// as 0x9C40, shown as 40000 and is no out-of-range value.
TEST_F(ParamsPage, UnsignedRowShowsAndKeepsItsUpperValues) {
    page->EnterPage();
    SettleLink();
    // Read as a signed word this would be 40000 - 65536 = -25536, below the minimum of 0, and the
    // refresh further down would open the out-of-range report.
    TypeInto(0, 9, 2, QStringLiteral("40000"));
    EXPECT_EQ(drive.sim().Holding(8), 0x9C40);
    EXPECT_EQ(Grid(0)->CellText(9, 2), QStringLiteral("40000"));
    EXPECT_TRUE(prompts.messages.empty());
    page->RefreshCurrentGroup();
    EXPECT_EQ(Grid(0)->CellText(9, 2), QStringLiteral("40000"));
    EXPECT_EQ(page->OutOfRangeReport(), nullptr);
    // The maximum itself belongs to the range, so typing it must raise no message.
    TypeInto(0, 9, 3, QStringLiteral("51200"));
    EXPECT_TRUE(prompts.messages.empty());
}

// Each refused text must give exactly one message, bring back the cell's former value and stay off
// the link, so the range check has to run on the whole typed number before it is cut to 16 bits.
TEST_F(ParamsPage, EditOutOfRangeRevertsWithTheMessageAndSendsNothing) {
    page->EnterPage();
    SettleLink();
    drive.sim().ClearRequests();
    struct Case {
        QString typed;
        QString message;
    };
    // Row 5 allows 0 to 100. Cut to a word first, 65636 would become 100 and -65526 would become
    // 10, and both would pass as valid.
    const Case cases[] = {
        {QStringLiteral("150"), QStringLiteral("所设数值大于该参数的最大值!")},
        {QStringLiteral("-3"), QStringLiteral("所设数值小于该参数的最小值!")},
        // Whole numbers whose low 16 bits would be in range: 100 + 65536, 4464.
        {QStringLiteral("65636"), QStringLiteral("所设数值大于该参数的最大值!")},
        {QStringLiteral("70000"), QStringLiteral("所设数值大于该参数的最大值!")},
        {QStringLiteral("-65526"), QStringLiteral("所设数值小于该参数的最小值!")},
        // Texts that are no whole number are never sent as the 0 or 12 they start with.
        {QString(), QStringLiteral("所设数值不是整数!")},
        {QStringLiteral("-"), QStringLiteral("所设数值不是整数!")},
        {QStringLiteral("12-5"), QStringLiteral("所设数值不是整数!")},
    };
    for (const Case& c : cases) {
        prompts.Clear();
        TypeInto(0, 6, 2, c.typed);
        ASSERT_EQ(prompts.messages.size(), 1u) << c.typed.toStdString();
        EXPECT_EQ(prompts.messages[0].text, c.message) << c.typed.toStdString();
        EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("数据错误"));
        EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Error);
        // 5 is the value SetUp put in register 5, so every case starts again from the same cell.
        EXPECT_EQ(Grid(0)->CellText(6, 2), QStringLiteral("5"));
    }
    EXPECT_EQ(WriteCount(), 0);
}

TEST_F(ParamsPage, FileColumnEditOutOfRangeRevertsToTheFileValue) {
    page->EnterPage();
    SettleLink();
    // One value for each of the 25 rows. The 60 differs from the drive's 5, so a revert to the
    // wrong column's value would show.
    std::vector<std::int16_t> fileValues(25, 0);
    fileValues[5] = 60;
    Group(0)->SetFileValues(fileValues);
    // Redraws the grid, so that the file column shows 60 before the edits begin.
    Group(0)->RefreshGroupGrid();
    ASSERT_EQ(Grid(0)->CellText(6, 3), QStringLiteral("60"));
    drive.sim().ClearRequests();
    for (const QString& typed : {QStringLiteral("150"), QStringLiteral("12-5")}) {
        prompts.Clear();
        TypeInto(0, 6, 3, typed);
        EXPECT_EQ(prompts.messages.size(), 1u) << typed.toStdString();
        EXPECT_EQ(Grid(0)->CellText(6, 3), QStringLiteral("60")) << typed.toStdString();
    }
    // A value within the limits stays in the file column but still goes nowhere near the drive:
    // only an import sends file values.
    TypeInto(0, 6, 3, QStringLiteral("70"));
    EXPECT_EQ(Grid(0)->CellText(6, 3), QStringLiteral("70"));
    EXPECT_EQ(WriteCount(), 0);
}

TEST_F(ParamsPage, FileColumnWithoutAFileStaysEmpty) {
    page->EnterPage();
    SettleLink();
    drive.sim().ClearRequests();
    // Row 1 takes 77 within its limits, yet there are no file values to change, so the cell goes
    // back to empty and the edit must not make the page believe a file is loaded.
    TypeInto(0, 2, 3, QStringLiteral("77"));
    EXPECT_EQ(Grid(0)->CellText(2, 3), QString());
    EXPECT_FALSE(Group(0)->FileLoaded());
    EXPECT_EQ(WriteCount(), 0);
}

TEST_F(ParamsPage, RefusedWriteShowsTheDrivesExplanation) {
    page->EnterPage();
    SettleLink();
    // Register 8 answers with exception code 9. Its limits are 0 to 51200, so the 12 typed next
    // passes the page's own check and the refusal comes from the drive.
    drive.sim().ExceptionForRegister(8, 9);
    TypeInto(0, 9, 2, QStringLiteral("12"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("地址8写入失败，失败代码:9, 代码解析:参数值超限"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("写入数据失败"));
    EXPECT_EQ(app.commError, 1);
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{8}));  // one attempt only
}

// Only a reply of the drive's carries a code: after a fault on the line the
// message says what happened there.
TEST_F(ParamsPage, ACellWriteLostOnTheLineSaysWhatHappenedThere) {
    page->EnterPage();
    SettleLink();
    // Counts up, so each fault meets a new value and not the one typed in the round before.
    int typed = 20;
    for (const LineFault& fault : LineFaults(100)) {
        SCOPED_TRACE(fault.name);
        prompts.Clear();
        // The edit is told not to settle the link itself, because the wait belongs to the helper
        // that puts the fault on the line.
        WithFaultOnTheLine(drive.sim(), fault, 1,
                           [&] { TypeInto(0, 9, 2, QString::number(++typed), false); });
        ASSERT_EQ(prompts.messages.size(), 1u);
        // Code 0 stands where a drive's code would be, followed by the cause of this particular
        // fault.
        EXPECT_EQ(prompts.messages[0].text,
                  QStringLiteral("地址8写入失败，失败代码:0, 代码解析:") + fault.cause);
        EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("写入数据失败"));
    }
}

TEST_F(ParamsPage, CellWritesGoToTheJournalWithOldValueAndReadBack) {
    ChangeJournal journal(drive.Dir() / "journal.jsonl");
    // The application holds only a pointer to this local journal, so it has to be cleared before
    // the test returns.
    app.journal = &journal;
    page->EnterPage();
    SettleLink();
    TypeInto(0, 6, 2, QStringLiteral("42"));
    drive.sim().ExceptionForRegister(8, 9);
    TypeInto(0, 9, 2, QStringLiteral("12"));
    // Cleared before the assertions below, which can leave the test early and would otherwise
    // leave a pointer to a destroyed journal.
    app.journal = nullptr;
    const JournalRead read = ReadJournal(journal.Path());
    EXPECT_EQ(read.malformedLines, 0);
    ASSERT_EQ(read.entries.size(), 2u);
    const JournalEntry& ok = read.entries[0];
    EXPECT_EQ(ok.reg, 5);
    EXPECT_EQ(ok.paramNumber, "P0-05");
    // The old value is what the cell's register held before the edit, here SetUp's 5.
    EXPECT_EQ(ok.oldValue, 5);
    EXPECT_EQ(ok.newValue, 42);
    EXPECT_TRUE(ok.accepted);
    EXPECT_EQ(ok.readBack, 42);
    EXPECT_EQ(ok.action, "parameter page P0 cell");
    const JournalEntry& refused = read.entries[1];
    EXPECT_EQ(refused.reg, 8);
    EXPECT_EQ(refused.oldValue, 8);
    EXPECT_FALSE(refused.accepted);
    // A refused write has no value to read back, so the field is empty and does not carry a 0 that
    // could pass for a reading.
    EXPECT_FALSE(refused.readBack.has_value());
}

TEST_F(ParamsPage, OnlyTheVisibleGroupsTimerRuns) {
    page->EnterPage();
    SettleLink();
    EXPECT_TRUE(Group(0)->TimerRunning());
    auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("1000"));
    ASSERT_NE(tabs, nullptr);
    // Changing the tab must start the timer of group 2 and stop that of group 0; two running
    // timers would put reads of a hidden group on the link.
    tabs->setCurrentIndex(2);
    SettleLink();
    for (int g = 0; g < 5; ++g) {
        EXPECT_EQ(Group(g)->TimerRunning(), g == 2) << g;
    }
    // Leaving the page stops the visible group's timer too, so nothing goes on polling from a page
    // that is not shown.
    page->LeavePage();
    for (int g = 0; g < 5; ++g) {
        EXPECT_FALSE(Group(g)->TimerRunning()) << g;
    }
}

TEST_F(ParamsPage, P4IsShownFromTheImageAndReadByItsTimer) {
    // The drive holds 9 and the image 3, so the number in the cell tells which of the two it was
    // taken from.
    drive.sim().SetHolding(400, 9);
    app.paramImage.Put(400, 3);
    auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("1000"));
    drive.sim().ClearRequests();
    tabs->setCurrentIndex(4);
    SettleLink();
    // Opening P4 sends nothing at all, unlike P0, whose values are read on activation.
    EXPECT_TRUE(drive.Requests().empty());
    EXPECT_EQ(Grid(4)->CellText(1, 2), QStringLiteral("3"));
    // Called directly, so that the test does not depend on the timer's interval.
    Group(4)->OnRefreshTimer();
    SettleLink();
    EXPECT_EQ(Grid(4)->CellText(1, 2), QStringLiteral("9"));
}

TEST_F(ParamsPage, RemarkBoxFollowsTheFocusCell) {
    page->EnterPage();
    SettleLink();
    auto* box = page->findChild<QPlainTextEdit*>(QStringLiteral("1208"));
    ASSERT_NE(box, nullptr);
    // Grid row 6 is parameter 5, whose limits appear in the text as 0～100. Column 1 serves as well
    // as a value column, because the remark belongs to the row.
    Grid(0)->SetFocusCell(6, 1);
    EXPECT_EQ(box->toPlainText(),
              QStringLiteral("T83Name 0.5\nT840～100\nT85r3 0.5\nT86r4 0.5\nT87r5 0.5\nT88r6 "
                             "0.5\nT89r7 0.5\n"));
    // The header row belongs to no parameter, so the box must be emptied and not keep the last
    // remark.
    Grid(0)->SetFocusCell(0, 1);
    EXPECT_TRUE(box->toPlainText().isEmpty());
}

TEST_F(ParamsPage, OutOfRangeReportFollowsActivationsAndClosesThroughTheOwner) {
    // What the main window does with the report's close request.
    QObject::connect(page.get(), &ParameterPage::outOfRangeDialogCloseRequested, page.get(),
                     [this] { page->DestroyOutOfRangeDialog(); });
    drive.sim().SetHolding(5, 150);
    // -11 is one below row 6's minimum of -10 and travels as the word 65525, so the report must
    // judge the signed value.
    drive.sim().SetHolding(6, static_cast<std::uint16_t>(-11));
    page->EnterPage();
    SettleLink();
    OutOfRangeDialog* report = page->OutOfRangeReport();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    ASSERT_EQ(report->Messages().size(), 2u);
    EXPECT_EQ(report->Messages()[0],
              u"参数   P0-05   \"Name 0.5\"   值   150   大于它的最大值   (0, 100)!");

    // An activation updates the open report.
    drive.sim().SetHolding(6, 0);
    page->ActivateGroup(0);
    SettleLink();
    // The same dialog object is kept and its list refilled; a second dialog would leave the first
    // one open with old messages.
    EXPECT_EQ(page->OutOfRangeReport(), report);
    EXPECT_EQ(report->Messages().size(), 1u);

    // OK leaves it until the owner has handled the request.
    report->accept();
    // accept() only asks for the closing. The report must outlive its own call and is destroyed
    // later, once the event loop runs.
    EXPECT_EQ(page->OutOfRangeReport(), report);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->OutOfRangeReport() == nullptr; }, 10000));

    // Register 5 still holds 150, so the next activation opens a report again: having pressed OK
    // does not silence it.
    page->ActivateGroup(0);

    SettleLink();
    ASSERT_NE(page->OutOfRangeReport(), nullptr);
    // 100 is the maximum and so within range. With nothing left to report, the activation itself
    // closes the dialog, without OK.
    drive.sim().SetHolding(5, 100);
    page->ActivateGroup(0);
    SettleLink();
    EXPECT_EQ(page->OutOfRangeReport(), nullptr);
}

// Reads the file byte by byte without skipping white space or translating line ends. A file that
// cannot be opened gives an empty vector, so callers check the size or content.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ParamsPage, BackupWritesTheFileAndCancelStillReadsEveryGroup) {
    const auto path = drive.Dir() / "backup.dat";
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    // Two different bytes in the last register show both the byte order and the end of the data in
    // the file.
    drive.sim().SetHolding(401, 0xABCD);
    TakeProgress();
    page->OnBackup();
    SettleLink();
    EXPECT_EQ(TakeProgress(), (std::vector<int>{10, 15, 20, 25, 30, 35, 40, 55, 70, 85, 90, 100}));
    const auto bytes = FileBytes(path);
    // 26 bytes around the values and two for each of the 47 parameters: 26 + 94 = 120. The first
    // byte holds this length.
    ASSERT_EQ(bytes.size(), 26u + 2u * (25 + 12 + 5 + 3 + 2));
    EXPECT_EQ(bytes[0], bytes.size());
    // The low byte comes first, so 0xABCD is stored as CD AB, with two more bytes after it.
    EXPECT_EQ(bytes[bytes.size() - 4], 0xCD);  // register 401, the last value
    EXPECT_EQ(bytes[bytes.size() - 3], 0xAB);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xFE);

    drive.sim().ClearRequests();
    // The queued path was used up by the first backup, so this one counts as cancelled. The groups
    // are read all the same and the progress ends at 0.
    page->OnBackup();  // no file chosen
    SettleLink();
    EXPECT_EQ(TakeProgress().back(), 0);
    int reads = 0;
    for (const auto& r : drive.Requests()) {
        reads += r.function == 3 ? 1 : 0;
    }
    // P0's 25 registers take two read requests; each of the other four groups fits into one.
    EXPECT_EQ(reads, 2 + 1 + 1 + 1 + 1);

    drive.Disconnect();
    prompts.Clear();
    page->OnBackup();
    SettleLink();
    // Without a link there is one message about the communication and no second one about a file.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("T68"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("通讯异常"));
}

TEST_F(ParamsPage, BackupWithAFailedReadOrAnUnwritableFileSaysSoAndKeepsTheOldFile) {
    const auto path = drive.Dir() / "backup.dat";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the backup runs.
    std::ofstream(path, std::ios::binary) << "earlier backup";
    // Two groups fail, but only the first failure, P2 at address 200, may be reported.
    drive.sim().ExceptionForRegister(200, 4);
    drive.sim().ExceptionForRegister(300, 4);
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    TakeProgress();
    page->OnBackup();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        QStringLiteral("起始地址200读取5个数据失败，失败代码:4, 代码解析:")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(TakeProgress().back(), 0);
    // The file must be left alone until every group has been read; opening it earlier would
    // already have emptied it.
    const auto kept = FileBytes(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier backup");

    // Code 0 takes the fault off the register again, so the next backup can only fail at the file.
    drive.sim().ExceptionForRegister(200, 0);
    drive.sim().ExceptionForRegister(300, 0);
    prompts.Clear();
    const auto nowhere = drive.Dir() / "no such folder" / "backup.dat";
    prompts.fileReplies.push_back(QString::fromStdString(nowhere.string()));
    page->OnBackup();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("备份文件写入失败")))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(TakeProgress().back(), 0);
}

TEST_F(ParamsPage, LoadChecksLengthThenCountsAndFillsTheFileColumn) {
    const auto bad = drive.Dir() / "bad.dat";
    const std::array<int, 5> counts = app.paramCount;
    ParameterGroupValues wrongP2;
    for (std::size_t g = 0; g < 5; ++g) {
        // P2 gets one value too many: 6 where the table has 5. The file is otherwise well formed,
        // so the count check must catch it and name the group.
        wrongP2[g].resize(static_cast<std::size_t>(counts[g]) + (g == 2 ? 1 : 0));
    }
    ASSERT_TRUE(WriteParameterFile(bad, wrongP2));
    prompts.fileReplies.push_back(QString::fromStdString(bad.string()));
    page->OnLoadFile();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("文件中P2表的长度与当前表格P2长度不一致"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Error"));
    EXPECT_FALSE(page->ParameterFileLoaded());

    auto bytes = FileBytes(bad);
    // The first byte is the stored length. With it off by one, the length message must win
    // although P2's count is still wrong as well, which proves the order of the two checks.
    bytes[0] = static_cast<std::uint8_t>(bytes[0] + 1);
    std::ofstream(bad, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    prompts.Clear();
    prompts.fileReplies.push_back(QString::fromStdString(bad.string()));
    page->OnLoadFile();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("T58"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("ERROR"));

    ParameterGroupValues good;
    for (std::size_t g = 0; g < 5; ++g) {
        // The sum wraps in the unsigned type of g and the cast brings it back: group 0 gets -7 and
        // group 4 gets -11.
        good[g].assign(static_cast<std::size_t>(counts[g]), static_cast<std::int16_t>(-7 - g));
    }
    const auto path = drive.Dir() / "good.dat";
    ASSERT_TRUE(WriteParameterFile(path, good));
    prompts.Clear();
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    drive.Disconnect();  // loading needs no drive
    TakeProgress();
    page->OnLoadFile();
    EXPECT_TRUE(prompts.messages.empty());
    // Loading runs to its end within the call, so the sequence is complete without waiting for the
    // link.
    EXPECT_EQ(TakeProgress(), (std::vector<int>{0, 10, 20, 40, 60, 80, 90, 100}));
    EXPECT_TRUE(page->ParameterFileLoaded());
    EXPECT_EQ(Grid(0)->CellText(1, 3), QStringLiteral("-7"));
    EXPECT_EQ(Group(4)->FileValues(), (std::vector<std::int16_t>{-11, -11}));
}

TEST_F(ParamsPage, ImportWritesEveryGroupSkippingReadOnlyRows) {
    prompts.Clear();
    // No file is loaded yet, so the import must stop with a notice before it touches the link.
    page->OnImport();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("T95"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Information);
    // The test has not cleared the requests before, so showing the page must not have sent any
    // either.
    EXPECT_TRUE(drive.Requests().empty());

    ParameterGroupValues values;
    for (std::size_t g = 0; g < 5; ++g) {
        // Every group has its own number, 1 for P0 to 5 for P4, so a value written to the wrong
        // group shows.
        values[g].assign(static_cast<std::size_t>(app.paramCount[g]),
                         static_cast<std::int16_t>(g + 1));
    }
    const auto path = drive.Dir() / "import.dat";
    ASSERT_TRUE(WriteParameterFile(path, values));
    prompts.Clear();
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    page->OnLoadFile();
    drive.sim().ClearRequests();
    TakeProgress();
    page->OnImport();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("T99"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Success"));
    EXPECT_EQ(TakeProgress(), (std::vector<int>{10, 20, 40, 60, 80, 100}));
    const auto writes = drive.WriteAddresses();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 3), 0);    // P0 row 3 is read-only
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 102), 0);  // P1 row 2 too
    // P0 and P1 each leave out their one read-only row: 24 of 25 and 11 of 12.
    EXPECT_EQ(writes.size(), 24u + 11u + 5u + 3u + 2u);
    // P0 is written from its last row backwards, so the first address on the link is 24.
    EXPECT_EQ(writes.front(), 24);
    EXPECT_EQ(drive.sim().Holding(401), 5);
    EXPECT_EQ(app.paramImage[401], 5);  // read back

    // A refused register stops the import with the comma-led explanation
    // (writes only: the snapshot before the import reads every group).
    drive.sim().ExceptionForWrite(201, 9);
    prompts.Clear();
    page->OnImport();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("T97,地址201写入失败，失败代码:9, 代码解析:参数值超限"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Fail"));
    // A stopped import leaves the error state set, unlike the successful one.
    EXPECT_EQ(app.commError, 1);
}

// All file values are judged before the first write. The question lists every offending row across
// the groups, and its default button is Cancel, so pressing Enter by accident changes nothing on
// the drive.
TEST_F(ParamsPage, ImportWritesNothingWhileAnyFileValueIsOutsideItsLimits) {
    ParameterGroupValues values;
    for (std::size_t g = 0; g < 5; ++g) {
        values[g].assign(static_cast<std::size_t>(app.paramCount[g]), 1);
    }
    values[0][5] = 150;   // 0..100
    values[0][6] = -20;   // -10..10
    values[0][3] = 5000;  // read-only: never written, so not judged
    values[4][1] = 1001;  // -1000..1000
    const auto path = drive.Dir() / "import.dat";
    ASSERT_TRUE(WriteParameterFile(path, values));
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    page->OnLoadFile();
    ASSERT_TRUE(page->ParameterFileLoaded());
    drive.sim().ClearRequests();
    // Dropped here so that the 0 checked below comes from the cancelled import and not from
    // loading the file.
    TakeProgress();
    prompts.replies = {PromptResult::Cancel};
    page->OnImport();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(
        prompts.messages[0].text,
        QStringLiteral("参数   P0-05   \"Name 0.5\"   值   150   大于它的最大值   (0, 100)!\n"
                       "参数   P0-06   \"Name 0.6\"   值   -20   小于它的最小值   (-10, 10)!\n"
                       "参数   P4-01   \"Name 4.1\"   值   1001   大于它的最大值   (-1000, "
                       "1000)!\n\n确定: 导入其余参数, 以上参数保持驱动器中的值\n"
                       "取消: 不导入任何参数"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("数据错误"));
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::OkCancelDefaultCancel);
    EXPECT_EQ(TakeProgress().back(), 0);
    EXPECT_TRUE(drive.WriteAddresses().empty());

    // Chosen: every other row goes in, the listed ones keep the drive's words.
    drive.sim().SetHolding(5, 7);
    // No reply is queued this time, so the question is answered as OK. The file is still loaded
    // from before and need not be chosen again.
    prompts.Clear();
    page->OnImport();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("T99"));
    const auto writes = drive.WriteAddresses();
    for (const int left : {5, 6, 401}) {
        EXPECT_EQ(std::count(writes.begin(), writes.end(), left), 0) << left;
    }
    EXPECT_EQ(drive.sim().Holding(5), 7);
    EXPECT_EQ(drive.sim().Holding(7), 1);
    // Register 400 is written although its neighbour 401 is left out: the choice is made for each
    // row, not for the group.
    EXPECT_EQ(drive.sim().Holding(400), 1);
}

// A folder that cannot take snapshots is said once in a run, not asked about
// before every import.
TEST_F(ParamsPage, AnUnwritableSnapshotFolderIsSaidOnce) {
    ParameterGroupValues values;
    for (std::size_t g = 0; g < 5; ++g) {
        values[g].assign(static_cast<std::size_t>(app.paramCount[g]), 3);
    }
    const auto path = drive.Dir() / "import.dat";
    ASSERT_TRUE(WriteParameterFile(path, values));
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    page->OnLoadFile();
    // An ordinary file takes the place of the folder, so nothing can be created beneath it and
    // saving a snapshot fails.
    std::ofstream(drive.Dir() / "not-a-folder") << "x";
    app.exeDir = drive.Dir() / "not-a-folder";
    // Both imports must run to the end; only the first may bring up the snapshot message.
    for (int run = 0; run < 2; ++run) {
        page->OnImport();
        SettleLink();
    }
    int asked = 0;
    for (const auto& m : prompts.messages) {
        asked += m.text.startsWith(QStringLiteral("快照保存失败")) ? 1 : 0;
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(prompts.LastText(), QStringLiteral("T99"));
    EXPECT_EQ(drive.sim().Holding(400), 3);
}

// A group that cannot be read again after its write is said to be unchecked,
// not reported as holding other values than written.
TEST_F(ParamsPage, ImportWhoseReadBackFailsSaysSoInsteadOfAMismatch) {
    ParameterGroupValues values;
    for (std::size_t g = 0; g < 5; ++g) {
        values[g].assign(static_cast<std::size_t>(app.paramCount[g]), 2);
    }
    const auto path = drive.Dir() / "import.dat";
    ASSERT_TRUE(WriteParameterFile(path, values));
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    page->OnLoadFile();
    // Every read fails from now on (the snapshot too); the writes go through.
    drive.sim().ExceptionForFunction(3, 4);
    page->OnImport();
    SettleLink();
    ASSERT_FALSE(prompts.messages.empty());
    const QString last = prompts.LastText();
    // The import still counts as done: the success text comes first and a further line follows it.
    EXPECT_TRUE(last.startsWith(QStringLiteral("T99\n"))) << last.toStdString();
    EXPECT_EQ(last.indexOf(QStringLiteral("读回的值与写入的不同")), -1);
    EXPECT_EQ(drive.sim().Holding(200), 2);
}

// Drive commands run under longer time-outs. This checks that they were put back, after a refused
// command as well as after a successful one, since otherwise every later request would wait too
// long.
void ExpectUsualTimeouts(LinkPort* ctx) {
    EXPECT_EQ(ctx->timeouts.response, std::chrono::milliseconds(100));
    EXPECT_EQ(ctx->timeouts.byte, std::chrono::milliseconds(500));
}

TEST_F(ParamsPage, FactoryResetAndStorageAskFirstReportAndRestoreTheTimeouts) {
    // Register 65534 takes the factory reset command, so refusing it makes the command itself fail
    // after the question has been answered.
    drive.sim().ExceptionForRegister(65534, 4);
    page->OnRestoreFactory();
    SettleLink();
    // The first message is the question and the second the result. Nothing is said about the
    // snapshot, which can be saved in this test's folder.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf16(kFactoryAskQuestion));
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(prompts.messages[1].text,
              QStringLiteral("T101地址65534写入失败，失败代码:4, 代码解析:无效地址"));
    EXPECT_EQ(prompts.messages[1].caption, QStringLiteral("Fail"));
    EXPECT_EQ(prompts.messages[1].icon, PromptIcon::Error);
    EXPECT_EQ(app.commError, 1);
    ExpectUsualTimeouts(app.modbusCtx);

    drive.sim().ClearFaults();
    prompts.Clear();
    TakeProgress();
    page->OnRestoreFactory();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("T103"));
    EXPECT_EQ(prompts.messages[1].caption, QStringLiteral("Success"));
    EXPECT_EQ(TakeProgress(), (std::vector<int>{10, 50, 80, 100}));
    ExpectUsualTimeouts(app.modbusCtx);

    prompts.Clear();
    page->OnStorePermanently();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf16(kStoreAskQuestion));
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("T108"));
    EXPECT_EQ(app.commError, 0);
    ExpectUsualTimeouts(app.modbusCtx);
    const auto writes = drive.WriteAddresses();
    // Storing is a write to register 65535, and it must be the last thing written.
    EXPECT_EQ(writes.back(), 65535);
}

// A drive busy restoring its factory values answers slowly: the group is read
// again while the long time-outs still hold.
TEST_F(ParamsPage, FactoryResetReadsTheGroupAgainUnderTheLongTimeouts) {
    // Marks the register with a value the reset has to replace, so that a stale image can be told
    // from one read again.
    drive.sim().SetHolding(5, 42);
    // No snapshot can be saved: its question is the moment between the
    // snapshot's reads and the command.
    std::ofstream(drive.Dir() / "not-a-folder") << "x";
    app.exeDir = drive.Dir() / "not-a-folder";
    // Runs while the message is being shown. Setting the delay any earlier would spend it on the
    // snapshot's own reads.
    prompts.onMessage = [&](const RecordingPrompter::Shown& shown) {
        if (shown.text.startsWith(QStringLiteral("快照保存失败"))) {
            // The command's reply and the group's reads each come 400 ms late.
            drive.sim().DelayReplies(3, 400);
        }
    };
    page->OnRestoreFactory();
    SettleLink();
    prompts.onMessage = nullptr;
    // The question, the failed snapshot and the result.
    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(prompts.messages[2].text, QStringLiteral("T103"));
    // The register is an unsigned word and the image a signed one, hence the cast before
    // comparing.
    EXPECT_EQ(app.paramImage[5], static_cast<std::int16_t>(drive.sim().Holding(5)));
    EXPECT_NE(app.paramImage[5], 42);
    ExpectUsualTimeouts(app.modbusCtx);
}

TEST_F(ParamsPage, CancellingFactoryResetOrStorageSendsNothing) {
    const int writesBefore = WriteCount();
    TakeProgress();
    // One Cancel for each command. Each must stop at its question, before any write and before the
    // progress bar moves.
    prompts.replies = {PromptResult::Cancel, PromptResult::Cancel};
    page->OnRestoreFactory();
    SettleLink();
    page->OnStorePermanently();
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[0].text, QString::fromUtf16(kFactoryAskQuestion));
    EXPECT_EQ(prompts.messages[1].text, QString::fromUtf16(kStoreAskQuestion));
    EXPECT_EQ(WriteCount(), writesBefore);
    EXPECT_TRUE(TakeProgress().empty());
}

// While the line is taken, a drive command keeps only this page busy and says
// nothing until it is over; a group read answered after the user moved on to
// another group does not replace what is shown.
TEST_F(ParamsPage, CommandsWaitForTheLineWithThePageBusyAndLateReadsAreNotShown) {
    page->EnterPage();
    SettleLink();
    prompts.replies = {PromptResult::Ok};
    // The line stays taken for as long as this object lives; resetting the pointer lets the
    // waiting requests go.
    auto hold = std::make_unique<LinkHold>();
    page->OnStorePermanently();
    EXPECT_TRUE(page->Busy());
    EXPECT_FALSE(Grid(0)->isEnabled());
    ASSERT_EQ(prompts.messages.size(), 1u);  // only the question so far
    hold.reset();
    SettleLink();
    EXPECT_FALSE(page->Busy());
    EXPECT_TRUE(Grid(0)->isEnabled());
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("T108"));

    drive.sim().SetHolding(5, 150);  // out of range: would open the report
    auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("1000"));
    hold = std::make_unique<LinkHold>();
    // The three reads queue up behind the held line, and by the time they are answered P1 is the
    // visible group.
    tabs->setCurrentIndex(2);
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(1);
    hold.reset();
    SettleLink();
    // P0's answer contains the 150 but arrives after the user has left P0, so it must not open a
    // report over another group.
    EXPECT_EQ(page->OutOfRangeReport(), nullptr);
    EXPECT_TRUE(Group(1)->TimerRunning());
    EXPECT_FALSE(Group(0)->TimerRunning());
    EXPECT_FALSE(Group(2)->TimerRunning());
}

}  // namespace

namespace {

TEST_F(ParamsPage, MainWindowDestroysTheClosedReport) {
    // The window brings its own parameter page; the fixture's page is removed so that only one of
    // them works on the link.
    page.reset();
    MainWindow window;
    auto* params = qobject_cast<ParameterPage*>(window.Page(MainWindow::kParamTab));
    ASSERT_NE(params, nullptr);
    drive.sim().SetHolding(5, 150);
    params->EnterPage();
    SettleLink();
    OutOfRangeDialog* report = params->OutOfRangeReport();
    ASSERT_NE(report, nullptr);
    report->reject();  // Escape or the close box
    // The report must still exist right after reject(). The test connects nothing to the close
    // request, so its disappearance below is the window's doing.
    EXPECT_NE(params->OutOfRangeReport(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return params->OutOfRangeReport() == nullptr; }, 10000));
    // Stops the page's polling before the window is destroyed at the end of the test.
    params->LeavePage();
}

}  // namespace
