// "报警记录": the alarm history in its window, newest first, alarms coming in
// red, narrowed by station with the count saying so, lines it cannot read
// counted, and the shown rows exported.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drive/status/alarm_history.h"
#include "shell_fixture.h"
#include "ui/app/alarm_dialog.h"

namespace {

// Writes the history file before each test but leaves the dialog to the test, which constructs it
// on the finished file.
class AlarmDialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        path_ = temp.path() / "alarms.jsonl";
        std::ofstream out(path_, std::ios::binary);
        for (const AlarmEvent& e : written_) {
            out << AlarmLine(e) << "\n";
        }
        // This line is the one the count label reports as unreadable.
        out << "not an alarm\n";
    }
    template <class T>
    T* Control(const char* name) const {
        // Gives null when no child has that name and type. Cell uses the result unchecked, so the
        // table and the asked cell must exist.
        return dialog_->findChild<T*>(QString::fromLatin1(name));
    }
    QString Cell(int row, int column) const {
        return Control<QTableWidget>("alarmTable")->item(row, column)->text();
    }

    // Oldest first, as written.
    const std::vector<AlarmEvent> written_ = {
        {"2026-12-13T10:00:00+00:00", 1, "K-1 #17", 6, "位置偏差过大"},
        {"2026-12-13T10:05:00+00:00", 1, "K-1 #17", 0, ""},
        {"2026-12-14T09:00:00+00:00", 2, "", 12, "过流"},
    };
    std::filesystem::path path_;
    std::unique_ptr<AlarmDialog> dialog_;
};

TEST_F(AlarmDialogTest, NewestFirstInRedNarrowedCountedAndExported) {
    dialog_ = std::make_unique<AlarmDialog>(path_);
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("报警记录"));
    auto* table = Control<QTableWidget>("alarmTable");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    const QStringList headers{QStringLiteral("时间"), QStringLiteral("站号"),
                              QStringLiteral("驱动器"), QStringLiteral("报警代码"),
                              QStringLiteral("报警名称")};
    for (int c = 0; c < headers.size(); ++c) {
        EXPECT_EQ(table->horizontalHeaderItem(c)->text(), headers[c]);
    }
    // Row 0 is the last event written. The T between date and time is shown as a space.
    EXPECT_EQ(Cell(0, 0), QStringLiteral("2026-12-14 09:00:00+00:00"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("12"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("过流"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("K-1 #17"));
    EXPECT_EQ(table->item(0, 4)->foreground().color(), QColor(200, 0, 0)) << "an alarm coming";
    // Row 1 holds the event with code 0, the end of the alarm that came at 10:00.
    EXPECT_NE(table->item(1, 4)->foreground().color(), QColor(200, 0, 0)) << "its going";
    auto* count = Control<QLabel>("alarmCount");
    EXPECT_EQ(count->text(), QStringLiteral("共 3 条；1 行无法识别，已略过"));

    auto* station = Control<QComboBox>("alarmStation");
    // One entry for all stations, then one each for stations 1 and 2.
    ASSERT_EQ(station->count(), 3);
    EXPECT_EQ(station->itemText(0), QStringLiteral("全部"));
    // Found by the station number kept as item data, so the wording of the entry does not matter.
    station->setCurrentIndex(station->findData(1));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Cell(0, 3), QStringLiteral("0"));
    // The unreadable line belongs to no station, so it stays in the count whichever station is
    // chosen.
    EXPECT_EQ(count->text(), QStringLiteral("共 2 条 (全部 3 条)；1 行无法识别，已略过"));

    // Read again: the station chosen stays.
    Control<QPushButton>("alarmReload")->click();
    EXPECT_EQ(station->currentData().toInt(), 1);
    EXPECT_EQ(table->rowCount(), 2);

    const auto file = temp.path() / "a.csv";
    // The reply is queued before the click because the export asks for its file name while the
    // click is handled.
    prompts.fileReplies.push_back(QString::fromStdU16String(file.u16string()));
    Control<QPushButton>("alarmExport")->click();
    std::ifstream in(file, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Station 1 is still chosen, so the file must hold its two rows and not all three.
    EXPECT_EQ(csv, AlarmCsv(dialog_->Shown()));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("已导出到 ")));

    // A file that cannot be written is said, and nothing claims success.
    prompts.Clear();
    // No folder named missing was made, so the file cannot be opened for writing.
    prompts.fileReplies.push_back(
        QString::fromStdU16String((temp.path() / "missing" / "b.csv").u16string()));
    Control<QPushButton>("alarmExport")->click();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.startsWith(QStringLiteral("CSV 文件写入失败: ")))
        << prompts.messages[0].text.toStdString();
}

}  // namespace
