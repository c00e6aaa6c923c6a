// The parameter page's manager: search over all groups, the differences view
// and "写入所选", read-back checks, snapshots and their restore, CSV export.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <iterator>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_snapshot.h"
#include "drive/params/parameter_file.h"
#include "support/params_drive.h"
#include "ui/link_settle.h"
#include "ui/params/param_compare_dialog.h"
#include "ui/params/param_group_page.h"
#include "ui/params/param_page.h"
#include "ui/params/param_search_box.h"
#include "ui/params/parameter_grid.h"
#include "ui/params/snapshot_dialog.h"
#include "ui/widgets/recording_prompter.h"

namespace {

// Runs a real parameter page against a simulated drive. A test changes the drive's registers or
// loads a file, calls a page command, lets SettleLink() run the queued link jobs and their
// answers, and then looks at the registers, the recorded prompts and the page's widgets. Skipping
// SettleLink() would mean looking before the job is done. A parameter's register is its group
// times 100 plus its number, so P2-01 is register 201.
class ParamsManagerPage : public ::testing::Test {
protected:
    void SetUp() override {
        ParamsTestTables tables;
        // Group 0 gets 25 rows with row 3 read-only. The group sizes matter to the tests: searches
        // count their matches, and registers used in a test must exist in their group.
        tables[0] = ParamsRows(25, {3});
        tables[0][3].spare1 = "I";  // the drive's model
        tables[0][5].minimum = 0;
        tables[0][5].maximum = 100;
        tables[1] = ParamsRows(12);
        tables[2] = ParamsRows(5);
        tables[3] = ParamsRows(3);
        tables[4] = ParamsRows(2);
        const std::string error = drive.Start(tables);
        ASSERT_TRUE(error.empty()) << error;
        app.exeDir = drive.Dir();
        page = std::make_unique<ParameterPage>();
        page->resize(1000, 700);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        page->EnterPage();
        SettleLink();  // the group read of the page just shown
    }
    void TearDown() override {
        // The page has to go while the drive is still connected. Members are destroyed only after
        // TearDown(), so without this line Disconnect() would run under a living page.
        page.reset();
        drive.Disconnect();
    }

    // A file of the drive's present values with `changes` applied, loaded.
    void LoadFile(const std::vector<std::pair<int, std::int16_t>>& changes) {
        // Values are gathered in register order, group by group, and read as signed: a register
        // holding 0xFFF0 becomes -16.
        ParameterGroupValues v;
        for (std::size_t g = 0; g < 5; ++g) {
            for (int r = 0; r < app.paramCount[g]; ++r) {
                v[g].push_back(
                    static_cast<std::int16_t>(drive.sim().Holding(static_cast<int>(100 * g) + r)));
            }
        }
        for (const auto& [reg, value] : changes) {
            // Splits the register into group and row: 201 is v[2][1]. The row must exist in its
            // group, as the index is not checked.
            v[static_cast<std::size_t>(reg / 100)][static_cast<std::size_t>(reg % 100)] = value;
        }
        // The commissioning report test opens this file again by name as its baseline.
        const auto path = drive.Dir() / "file.dat";
        ASSERT_TRUE(WriteParameterFile(path, v));
        // The answer to the file question must be waiting before the load asks for it.
        prompts.fileReplies.push_back(QString::fromStdString(path.string()));
        page->OnLoadFile();
        ASSERT_TRUE(page->ParameterFileLoaded());
        // Forgets what loading recorded, so a test's message count starts at zero.
        prompts.Clear();
    }

    CKelvaraApp& app = theApp();
    ParamsDrive drive;
    RecordingPrompter prompts;
    // A pointer, so the page can be built after the drive has started and destroyed before it
    // disconnects.
    std::unique_ptr<ParameterPage> page;
};

TEST_F(ParamsManagerPage, SearchListsMatchesOfAllGroupsAndJumpsToTheRow) {
    ParameterSearchBox* search = page->Search();
    auto* tabs = page->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    QTest::keyClicks(search->Field(), QStringLiteral("NAME 1.1"));
    // The search ignores case and matches parts of a name: "NAME 1.1" finds Name 1.1, 1.10 and
    // 1.11, the last of the group's twelve rows.
    EXPECT_EQ(search->Matches(), (std::vector<ParameterRef>{{1, 1}, {1, 10}, {1, 11}}));
    EXPECT_TRUE(search->Results()->isVisible());
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(search->Results()->count(), 3);

    // A remark's text finds its row in another group.
    search->Field()->setText(QStringLiteral("r7 3.2"));
    EXPECT_EQ(search->Matches(), (std::vector<ParameterRef>{{3, 2}}));
    QTest::keyClick(search->Field(), Qt::Key_Return);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_FALSE(search->Results()->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 3);
    // The grid's header takes row 0, so parameter 2 sits in row 3. That the group's number is also
    // 3 is a coincidence.
    EXPECT_EQ(page->GroupPage(3)->Grid()->FocusRow(), 3);
    EXPECT_TRUE(search->Field()->text().isEmpty());

    // Clearing a search brings back the tabs as they were.
    QTest::keyClicks(search->Field(), QStringLiteral("P0-0"));
    // "P0-0" fits P0-00 to P0-09 and none of the group's rows from P0-10 on.
    EXPECT_EQ(search->Matches().size(), 10u);
    search->Field()->clear();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 3);
}

TEST_F(ParamsManagerPage, WriteSelectedSendsOnlyTheTickedRowsAndReportsAClampedValue) {
    // Five differences over four groups. The table sorts them by register, not in the order given:
    // row 0 is P0-03, then P0-05, P1-04, P2-01 and P4-00. The change to P0-03, the drive's model,
    // is what brings up the other-unit question later.
    LoadFile({{5, 50}, {3, 99}, {104, 7}, {201, 500}, {400, -3}});
    page->OnCompare();
    SettleLink();
    ParameterCompareDialog* dialog = page->CompareDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Table()->rowCount(), 5);
    EXPECT_EQ(dialog->Counts()->text(),
              QStringLiteral("不同的参数 5 个    P0: 2    P1: 1    P2: 1    P3: 0    P4: 1"));
    EXPECT_EQ(dialog->Table()->item(0, 1)->text(), QStringLiteral("P0-03"));
    EXPECT_EQ(dialog->Table()->item(0, 7)->text(), QStringLiteral("R"));
    EXPECT_FALSE(dialog->Table()->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    // Column 3 holds the drive's value and column 4 the file's.
    EXPECT_EQ(dialog->Table()->item(3, 3)->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->Table()->item(3, 4)->text(), QStringLiteral("500"));

    dialog->SetTicked({0, 3}, true);  // read-only: cannot be ticked
    dialog->SetTicked({1, 4}, true);
    dialog->SetTicked({2, 1}, true);
    // The drive will keep 300 when 500 is written, which only reading back can reveal.
    drive.sim().ClampWrites(201, 300);
    drive.sim().ClearRequests();
    prompts.Clear();
    page->WriteSelected();
    SettleLink();
    // Register 3 is missing although a tick was asked for, because the row is read-only; 5 and 400
    // were never ticked.
    EXPECT_EQ(drive.WriteAddresses(), (std::vector<int>{104, 201}));
    EXPECT_EQ(drive.sim().Holding(5), 0);  // not ticked
    // The file's model differs from the drive's: asked before writing.
    ASSERT_EQ(prompts.messages.size(), 2u);
    EXPECT_NE(prompts.messages[0].text.indexOf(QStringLiteral("P0-03 Name 0.3: 驱动器 0, 文件 99")),
              -1)
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(prompts.messages[1].caption, QStringLiteral("读回校验"));
    EXPECT_NE(
        prompts.messages[1].text.indexOf(QStringLiteral("P2-01 Name 2.1: 写入 500, 读回 300")), -1)
        << prompts.messages[1].text.toStdString();
    // The view now shows what is left: P1-04 is gone, P2-01 still differs.
    EXPECT_EQ(dialog->Table()->rowCount(), 4);
    // A snapshot was taken before the write.
    EXPECT_EQ(ListSnapshots(page->SnapshotFolder()).size(), 1u);

    // Cancelling the other-unit question writes nothing.
    drive.sim().ClearRequests();
    // Something must be ticked, or the empty write list below would prove nothing about Cancel.
    dialog->SetTicked({0, 5}, true);
    prompts.replies = {PromptResult::Cancel};
    page->WriteSelected();
    SettleLink();
    EXPECT_TRUE(drive.WriteAddresses().empty());
}

TEST_F(ParamsManagerPage, ImportAndCellEditReportWhatTheDriveDidNotTake) {
    LoadFile({{7, 70}, {110, 900}});
    drive.sim().ClampWrites(110, 100);
    page->OnImport();
    SettleLink();
    // This file leaves P0-03 alone, so no other-unit question comes and the read-back report is
    // the only message.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("读回校验"));
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("以下参数读回的值与写入的不同:\nP1-10 Name 1.10: 写入 900, 读回 100"));
    EXPECT_EQ(drive.sim().Holding(7), 70);
    EXPECT_EQ(ListSnapshots(page->SnapshotFolder()).size(), 1u);

    prompts.Clear();
    drive.sim().ClampWrites(8, 20);
    ParameterGrid* grid = page->GroupPage(0)->Grid();
    QString text = QStringLiteral("40");
    // Grid row 9 is parameter 8 because of the header, and column 2 holds the value. The handler
    // is called directly, without opening an editor.
    page->GroupPage(0)->OnEditEnded(9, 2, text);
    SettleLink();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              QStringLiteral("以下参数读回的值与写入的不同:\nP0-08 Name 0.8: 写入 40, 读回 20"));
    // The cell ends up with what the drive kept, not with the 40 that was entered.
    EXPECT_EQ(grid->CellText(9, 2), QStringLiteral("20"));
}

TEST_F(ParamsManagerPage, SnapshotListCountsDifferencesAndRestoreLeavesNone) {
    std::filesystem::path snap;
    std::u16string error;
    // The snapshot is taken with 66 in register 6. Changing that register and 111 afterwards gives
    // exactly the two differences the list has to count.
    drive.sim().SetHolding(6, 66);
    ASSERT_TRUE(TakeSnapshot(app, page->SnapshotFolder(), snap, error));
    drive.sim().SetHolding(6, 1);
    drive.sim().SetHolding(111, 0xFFF0);
    page->OnRestoreSnapshotList();
    SettleLink();
    SnapshotDialog* list = page->SnapshotList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->List()->count(), 1);
    EXPECT_NE(list->List()->item(0)->text().indexOf(QStringLiteral("与驱动器不同: 2 个参数")), -1)
        << list->List()->item(0)->text().toStdString();

    prompts.Clear();
    page->RestoreSnapshot(QString::fromStdString(snap.string()));
    SettleLink();
    EXPECT_EQ(drive.sim().Holding(6), 66);
    // Register 111 held 0 when the snapshot was taken, so the restore brings it back from 0xFFF0.
    EXPECT_EQ(drive.sim().Holding(111), 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Success"));
    // The state before the restore was kept as well, and the list shows it.
    ASSERT_EQ(list->List()->count(), 2);
    // Item 1 is the old snapshot, which now equals the drive. The one taken just before the
    // restore holds the two changed values and would not show zero differences.
    EXPECT_NE(list->List()->item(1)->text().indexOf(QStringLiteral("与驱动器不同: 0 个参数")), -1);
}

TEST_F(ParamsManagerPage, ExportCsvHoldsDriveAndFileValues) {
    // Set before LoadFile(), which copies the drive's values and then puts -5 in the file only.
    // The two value columns therefore differ: 11 and -5.
    drive.sim().SetHolding(101, 11);
    LoadFile({{101, -5}});
    const auto path = drive.Dir() / "out.csv";
    prompts.fileReplies.push_back(QString::fromStdString(path.string()));
    page->OnExportCsv();
    SettleLink();
    EXPECT_TRUE(prompts.messages.empty());
    // Binary mode keeps the line ends as written, since the check below looks for "\r\n".
    std::ifstream in(path, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // rfind() with position 0 only matches at the very start, so nothing may precede the header
    // line.
    EXPECT_EQ(csv.rfind("group,number,name,drive value,file value,minimum,maximum,T85,", 0), 0u);
    // The leading line break ties the match to the start of a row, and the closing comma keeps
    // 1000 from matching a longer number.
    EXPECT_NE(csv.find("\r\nP1,P1-01,Name 1.1,11,-5,-1000,1000,"), std::string::npos) << csv;
}

TEST_F(ParamsManagerPage, CommissioningReportIsAPdf) {
    LoadFile({{101, 3}});
    const auto baseline = drive.Dir() / "file.dat";
    const auto pdf = drive.Dir() / "report.pdf";
    ASSERT_TRUE(page->WriteCommissioningReport(QString::fromStdString(pdf.string()),
                                               QString::fromStdString(baseline.string()),
                                               QStringLiteral("axis 1 tuned")));
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    EXPECT_GT(bytes.size(), 1000u);
    // No temporary file may remain next to the finished report.
    EXPECT_FALSE(std::filesystem::exists(pdf.string() + ".tmp"));
    prompts.Clear();
    // A baseline that cannot be read makes the call fail with one message.
    EXPECT_FALSE(page->WriteCommissioningReport(QString::fromStdString(pdf.string()),
                                                QStringLiteral("/nonexistent/base.dat"), {}));
    EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(ParamsManagerPage, TheReportReadsTheDriveFirstAndIsNotWrittenWhenThatFails) {
    const auto pdf = drive.Dir() / "report.pdf";
    // File replies are used in order: the baseline is asked for first, where an empty name means
    // none, and the report's own path second. Clearing the requests lets the caller see whether
    // this run read the drive.
    const auto ask = [&] {
        prompts.Clear();
        prompts.fileReplies.push_back(QString());  // no baseline
        prompts.fileReplies.push_back(QString::fromStdString(pdf.string()));
        drive.sim().ClearRequests();
        page->OnReport();
        // The reads run on the link with the page busy; the file comes after.
        EXPECT_TRUE(page->Busy());
        SettleLink();
        EXPECT_FALSE(page->Busy());
    };
    ask();
    EXPECT_TRUE(prompts.messages.empty());
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_FALSE(drive.sim().Requests().empty());

    // Without removing the first report, the last check could not tell whether the failed run
    // wrote one.
    std::filesystem::remove(pdf);
    // Reading P1-01 now gets Modbus exception 4, so one failing register is enough to stop the
    // report.
    drive.sim().ExceptionForRegister(101, 4);
    ask();
    // Cleared ahead of the ASSERT, which would leave the test at once on failure.
    drive.sim().ClearFaults();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("驱动器参数读取失败，报告未写入。"));
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

}  // namespace
