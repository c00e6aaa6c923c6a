// "修改记录": the change journal opened from the menu, newest first, narrowed
// by the filters, exported as the same CSV kelvaractl writes.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "drive/app/change_journal.h"
#include "drive/app/journal_view.h"
#include "shell_fixture.h"
#include "ui/app/journal_dialog.h"
#include "ui/app/journal_notice.h"

namespace {

JournalEntry Entry(const std::string& time, int station, int reg, const std::string& number,
                   bool accepted = true) {
    JournalEntry e;
    e.time = time;
    e.station = station;
    e.reg = reg;
    e.paramNumber = number;
    e.newValue = 10;
    e.accepted = accepted;
    // A refused write has no read-back. Fields not set here, such as the old value, keep their
    // defaults.
    e.readBack = accepted ? std::optional<int>(10) : std::nullopt;
    e.action = "parameter page P0 cell";
    return e;
}

class JournalDialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        journal_ = std::make_unique<ChangeJournal>(DefaultJournalPath(temp.path()));
        // The application holds only a raw pointer; the fixture owns the journal. The entries are
        // appended before the menu command runs, so the dialog finds them when it opens.
        theApp().journal = journal_.get();
        for (const JournalEntry& e : written_) {
            ASSERT_TRUE(journal_->Append(e));
        }
        OpenWindow().RunCommand(MainWindow::kCmdJournal);
        // This stays null if the command opened no dialog.
        dialog_ = window->findChild<JournalDialog*>();
    }
    void TearDown() override {
        // Cleared before the base class shuts down, so the application is not left pointing at a
        // journal that goes away with the fixture.
        theApp().journal = nullptr;
        ShellTest::TearDown();
    }
    template <class T>
    T* Control(const char* name) const {
        // Looks up by type and object name together and gives null if either differs. The tests
        // use the result unchecked, so a renamed control crashes them.
        return dialog_->findChild<T*>(QString::fromLatin1(name));
    }
    // The register column, top to bottom.
    std::vector<int> Rows() const {
        auto* table = Control<QTableWidget>("journalTable");
        std::vector<int> regs;
        for (int r = 0; r < table->rowCount(); ++r) {
            regs.push_back(table->item(r, 3)->text().toInt());
        }
        return regs;
    }

    // Oldest first, as written.
    const std::vector<JournalEntry> written_ = {
        Entry("2026-12-13T10:00:00+00:00", 1, 5, "P0-05"),
        Entry("2026-12-14T10:00:00+00:00", 2, 105, "P1-05"),
        Entry("2026-12-14T11:00:00+00:00", 1, 401, "P4-01", false),
    };
    std::unique_ptr<ChangeJournal> journal_;
    JournalDialog* dialog_ = nullptr;
};

TEST_F(JournalDialogTest, OpensFromTheMenuNewestFirst) {
    ASSERT_NE(window->Action(MainWindow::kCmdJournal), nullptr);
    EXPECT_EQ(window->Action(MainWindow::kCmdJournal)->text(), QStringLiteral("修改记录"));
    ASSERT_NE(dialog_, nullptr);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("修改记录"));
    EXPECT_EQ(Rows(), (std::vector<int>{401, 105, 5}));
    auto* table = Control<QTableWidget>("journalTable");
    // Row 0 is the newest entry, the refused write to 401: it shows 否 and, having no read-back, an
    // empty cell.
    EXPECT_EQ(table->item(0, 8)->text(), QStringLiteral("否"));
    EXPECT_EQ(table->item(0, 9)->text(), QString());
    EXPECT_EQ(table->item(2, 6)->text(), QStringLiteral("未知"));
    EXPECT_EQ(Control<QLabel>("journalCount")->text(), QStringLiteral("共 3 条"));

    // Opened again, it shows what was written since; the tabs are as they were.
    ASSERT_TRUE(journal_->Append(Entry("2026-12-14T12:00:00+00:00", 3, 7, "P0-07")));
    window->RunCommand(MainWindow::kCmdJournal);
    // Running the command again must reuse the dialog and reload its rows, not add a second one.
    EXPECT_EQ(window->findChildren<JournalDialog*>().size(), 1);
    EXPECT_EQ(Rows(), (std::vector<int>{7, 401, 105, 5}));
    EXPECT_EQ(window->Tabs()->count(), 7);
}

TEST_F(JournalDialogTest, FiltersNarrowTheRowsAndTheExport) {
    auto* station = Control<QComboBox>("journalStation");
    ASSERT_EQ(station->count(), 3);  // 全部, 1, 2
    // The choice is found by its item data, the station number, so it does not depend on the text
    // or position. Two of the three entries belong to station 1.
    station->setCurrentIndex(station->findData(1));
    EXPECT_EQ(Rows(), (std::vector<int>{401, 5}));
    // Typed text narrows the rows once the typing pauses.
    Control<QLineEdit>("journalParameter")->setText(QStringLiteral("p4"));
    // The rows change only after a delay, so an immediate check would still see the old ones. The
    // lower-case "p4" also shows that case does not matter for P4-01.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == std::vector<int>{401}; }, 10000));
    // No wait follows here: the direct check of the rows below relies on the later control changes
    // filtering at once with the emptied text.
    Control<QLineEdit>("journalParameter")->clear();
    station->setCurrentIndex(0);
    // Dates are the local calendar's: the day of the second entry.
    const QDate day = QDateTime::fromString(QString::fromStdString(written_[1].time), Qt::ISODate)
                          .toLocalTime()
                          .date();
    // Both limits get the same day, so once ticked they must include that day at both ends to keep
    // entry 105.
    Control<QDateEdit>("journalFrom")->setDate(day);
    Control<QDateEdit>("journalUntil")->setDate(day);
    EXPECT_EQ(Rows(), (std::vector<int>{401, 105, 5})) << "a date limits only when ticked";
    Control<QCheckBox>("journalUseFrom")->setChecked(true);
    Control<QCheckBox>("journalUseUntil")->setChecked(true);
    // The expected rows come from the dialog's own filter, because the result depends on the local
    // time zone. At UTC+13 entry 105 falls at 23:00 and entry 401 at midnight of the next day, so
    // only 105 remains; in UTC both do.
    const std::vector<JournalEntry> expected = MatchingEntries(written_, dialog_->Filter());
    std::vector<int> expectedRegisters;
    for (const JournalEntry& e : expected) {
        expectedRegisters.push_back(e.reg);
    }
    // 401 came an hour after 105, which may be the next local day.
    EXPECT_NE(std::find(expectedRegisters.begin(), expectedRegisters.end(), 105),
              expectedRegisters.end());
    // Entry 5 was written exactly 24 hours before 105, so the lower limit has to drop it.
    EXPECT_EQ(std::find(expectedRegisters.begin(), expectedRegisters.end(), 5),
              expectedRegisters.end());
    std::vector<int> newestFirst;
    // The matches keep the order of writing, while the table shows the newest first, so the list
    // is reversed for the comparison.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
        newestFirst.push_back(it->reg);
    }
    EXPECT_EQ(Rows(), newestFirst);
    EXPECT_EQ(Control<QLabel>("journalCount")->text(),
              QStringLiteral("共 %1 条 (全部 3 条)").arg(expected.size()));

    // The export holds the rows shown, oldest first, as kelvaractl writes them.
    const std::filesystem::path csv = temp.path() / "journal.csv";
    // The reply for the file prompt must be queued before the click, since the export asks for its
    // path during it.
    prompts.fileReplies.push_back(QString::fromStdString(csv.string()));
    Control<QPushButton>("journalExport")->click();
    // Binary mode keeps line endings as written, so the comparison is byte for byte.
    std::ifstream in(csv, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, JournalCsv(expected));
    EXPECT_TRUE(prompts.messages.empty());

    // A folder that cannot be written says so.
    prompts.fileReplies.push_back(QString::fromStdString((temp.path() / "no" / "j.csv").string()));
    // The folder "no" was never created, so the file cannot be opened. The message list was empty
    // just before, so the single message belongs to this attempt.
    Control<QPushButton>("journalExport")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("CSV 文件写入失败: ")));
}

TEST_F(JournalDialogTest, LinesThatAreNoEntryAreCountedAndSkipped) {
    {
        // The inner scope closes the stream, which flushes the line to disk before the reload
        // reads the file.
        std::ofstream out(journal_->Path(), std::ios::app | std::ios::binary);
        // The object is never closed, so the line does not parse. It must add to the count in the
        // label without hiding the three good entries.
        out << "{\"time\":\"broken\"\n";
    }
    Control<QPushButton>("journalReload")->click();
    EXPECT_EQ(Rows(), (std::vector<int>{401, 105, 5}));
    EXPECT_EQ(Control<QLabel>("journalCount")->text(),
              QStringLiteral("共 3 条；1 行无法识别，已略过"));
}

// The journal fails on the link's thread; the window says so on its own
// thread, once, after the event loop has taken the queued call.
TEST(JournalFailureNotice, ReachesTheWindowThroughItsEventLoopOnce) {
    TempDir dir;
    // The "missing" folder is never created, so appending fails each time.
    ChangeJournal journal(dir.path() / "missing" / "journal.jsonl");
    journal.onFirstFailure = JournalFailureNotice();
    RecordingPrompter prompts;
    std::thread link([&] {
        JournalEntry e;
        e.time = JournalTimeNow();
        EXPECT_FALSE(journal.Append(e));
        // The second failure must not raise another notice; one message is expected for both.
        EXPECT_FALSE(journal.Append(e));
    });
    // Joining first means both failures are over when the message list is checked, so an empty
    // list shows that the notice was queued and not shown directly.
    link.join();
    EXPECT_TRUE(prompts.messages.empty()) << "not from the link's thread";
    // Delivers the queued call on this thread without running a full event loop.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(
        QStringLiteral("修改记录无法写入，此后的写入不再记录：")));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Warning);
}

}  // namespace
