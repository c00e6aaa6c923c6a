// "通讯监视": the link's frames in a window of its own, taken over in batches,
// following the newest row, paused, narrowed and exported.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <fstream>
#include <iterator>
#include <string>

#include "link/rtu_frame.h"
#include "link/traffic_log.h"
#include "shell_fixture.h"
#include "ui/app/traffic_monitor_dialog.h"
#include "ui/app/traffic_monitor_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Logs one finished exchange without touching a link. The caller gives the reply without its
// checksum, which is appended here. An empty reply stays empty, so a silent drive leaves only the
// request's row, where an answered one leaves two.
void Exchange(const Bytes& request, Bytes reply, traffic::Outcome outcome) {
    traffic::Exchange exchange(request);
    if (!reply.empty()) {
        rtu::AppendCrc(reply);
    }
    exchange.Finish(outcome, reply.data(), reply.size(), traffic::Exchange::Clock::now());
}

// A one-register read answered with the value 5, which adds two rows. The address goes high byte
// first: 2048 becomes 0x08, 0x00.
void ReadOk(int address) {
    Exchange({0x01, 0x03, static_cast<std::uint8_t>(address >> 8),
              static_cast<std::uint8_t>(address & 0xFF), 0x00, 0x01},
             {0x01, 0x03, 0x02, 0x00, 0x05}, traffic::Outcome::Answered);
}

class TrafficMonitorTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        // The tests count rows from zero, so the log has to be empty before the window and its
        // dialog open.
        traffic::Clear();
        OpenWindow();
        QAction* action = window->findChild<QAction*>(QStringLiteral("trafficMonitorAction"));
        ASSERT_NE(action, nullptr);
        action->trigger();
        // The dialog is looked up only after the action has run, since triggering it is what
        // brings the dialog up. A failed assertion here also keeps the test body from running.
        dialog = window->findChild<TrafficMonitorDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        model = dialog->Model();
    }
    // Takes the new rows and lets the view lay them out, as the timer would.
    void Update() {
        dialog->Refresh();
        QCoreApplication::processEvents();
    }
    // Reads the model rather than the view, so the text is what the model hands out before the
    // view elides it. Rows count within the current filter.
    QString Cell(int row, int column) const {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    }
    template <class T>
    T* Control(const char* name) const {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Found as a child of the window, which therefore owns it; the test must not delete it.
    TrafficMonitorDialog* dialog = nullptr;
    TrafficMonitorModel* model = nullptr;
};

TEST_F(TrafficMonitorTest, ShowsNewRowsAtTheBottomAndFollowsUnlessScrolledAway) {
    EXPECT_EQ(window->findChild<QAction*>(QStringLiteral("trafficMonitorAction"))->text(),
              QStringLiteral("通讯监视"));
    ReadOk(2048);
    Exchange({0x01, 0x06, 0x00, 0x65, 0x00, 0x05}, {}, traffic::Outcome::Timeout);
    Update();
    // Two rows for the answered read and one for the write that got no reply.
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(Cell(0, TrafficMonitorModel::kSummary), QStringLiteral("读 2048 ×1"));
    EXPECT_EQ(Cell(0, TrafficMonitorModel::kDirection), QStringLiteral("发"));
    // Five bytes take 5 * 3 - 1 = 14 characters; the cut leaves out the checksum that follows
    // them.
    EXPECT_EQ(Cell(1, TrafficMonitorModel::kBytes).left(14), QStringLiteral("01 03 02 00 05"));
    // The elapsed time differs from run to run, so only its unit is compared.
    EXPECT_TRUE(Cell(1, TrafficMonitorModel::kOutcome).endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(Cell(2, TrafficMonitorModel::kSummary), QStringLiteral("写 101 = 5"));
    EXPECT_EQ(Cell(2, TrafficMonitorModel::kOutcome), QStringLiteral("超时"));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("时间 (ms)"));

    // 600 more rows, enough to give the scroll bar a range.
    for (int i = 0; i < 300; ++i) {
        ReadOk(i);
    }
    Update();
    QScrollBar* bar = dialog->View()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "follows the newest row";
    // Leaving the bottom is what stops the following; the next rows must not move the bar.
    bar->setValue(0);
    for (int i = 0; i < 10; ++i) {
        ReadOk(i);
    }
    Update();
    // 3 + 2 * 300 + 2 * 10 rows: the new ones are taken over even though the view stays put.
    EXPECT_EQ(model->rowCount(), 623);
    EXPECT_EQ(bar->value(), 0) << "stays where the user scrolled to";
}

TEST_F(TrafficMonitorTest, PauseHoldsTheViewAndResumeCatchesUp) {
    ReadOk(1);
    Update();
    Control<QCheckBox>("trafficPause")->setChecked(true);
    ReadOk(2);
    Update();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(Control<QLabel>("trafficCount")->text().contains(QStringLiteral("已暂停")));
    Control<QCheckBox>("trafficPause")->setChecked(false);
    // There is no Update() in between: clearing the box itself fetches the two rows logged during
    // the pause.
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(Cell(2, TrafficMonitorModel::kSummary), QStringLiteral("读 2 ×1"));
}

TEST_F(TrafficMonitorTest, FiltersByOutcomeAndFunctionAndExportsTheShownRows) {
    ReadOk(7);
    // 0x86 is function 0x06 with the exception bit 0x80 set, and 9 is the exception code.
    Exchange({0x01, 0x06, 0x00, 0x65, 0x00, 0x05}, {0x01, 0x86, 0x09}, traffic::Outcome::Answered);
    // A reply cut short still has bytes to show, so this timeout gives two rows, unlike one with
    // no reply at all.
    Exchange({0x01, 0x03, 0x00, 0x08, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x00},
             traffic::Outcome::Timeout);
    Exchange({0x01, 0x03, 0x00, 0x09, 0x00, 0x01}, {}, traffic::Outcome::CrcError);
    Update();
    // 2 + 2 + 2 + 1 rows; the last exchange has no reply.
    ASSERT_EQ(model->rowCount(), 7);

    QComboBox* outcome = Control<QComboBox>("trafficOutcome");
    QComboBox* function = Control<QComboBox>("trafficFunction");
    outcome->setCurrentIndex(outcome->findText(QStringLiteral("超时")));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(Cell(0, TrafficMonitorModel::kSummary), QStringLiteral("读 8 ×1"));
    // The first entry lifts the outcome filter; left on the timeout, it would hide the answered
    // write looked for next.
    outcome->setCurrentIndex(0);
    // The entries carry the function code as their data, so the lookup doesn't depend on their
    // text.
    function->setCurrentIndex(function->findData(0x06));
    ASSERT_EQ(model->rowCount(), 2) << "the exception reply belongs to its write";
    EXPECT_EQ(Cell(1, TrafficMonitorModel::kSummary), QStringLiteral("异常 9: 参数值超限"));
    EXPECT_EQ(Control<QLabel>("trafficCount")->text(), QStringLiteral("显示 2 行 / 共 7 行"));

    const auto file = temp.path() / "traffic.csv";
    // Queued before the click, because click() runs the export before it returns.
    prompts.fileReplies.push_back(QString::fromStdString(file.string()));
    Control<QPushButton>("trafficExport")->click();
    // Binary mode keeps line ends as written, so the comparison below is exact to the byte.
    std::ifstream in(file, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(csv, traffic::CsvHeader() + "\n" + traffic::CsvRow(model->Shown(0)) + "\n" +
                       traffic::CsvRow(model->Shown(1)) + "\n");
    // The comparison above takes its expected text from the traffic functions themselves; this
    // literal checks the content independently of them.
    EXPECT_NE(csv.find("写 101 = 5"), std::string::npos);
}

// A sample fetch's reply: a thousand bytes whose whole hex the view would
// shape on every repaint during a recording.
TEST_F(TrafficMonitorTest, ALongFrameShowsItsStartWhileTooltipAndExportKeepEveryByte) {
    Bytes reply = {0x01, 0x55, 0x04, 0x38};
    for (int i = 0; i < 1080; ++i) {
        reply.push_back(static_cast<std::uint8_t>(i));
    }
    Exchange({0x01, 0x55, 0x02, 0x1C, 0x00, 0x00}, reply, traffic::Outcome::Answered);
    Update();
    ASSERT_EQ(model->rowCount(), 2);
    // What the column has room for, and a little more: the view elides the rest.
    QTableView* view = dialog->View();
    const int perByte = view->fontMetrics().horizontalAdvance(QStringLiteral("00 "));
    const QString shown = Cell(1, TrafficMonitorModel::kBytes);
    // Each byte takes three characters, so size * perByte / 3 estimates the text's width in
    // pixels. It has to exceed the column, or the cell would look cut short with room to spare.
    EXPECT_GT(shown.size() * perByte / 3, view->columnWidth(TrafficMonitorModel::kBytes))
        << shown.toStdString();
    // Under 192 characters, where the whole frame would need 3257.
    EXPECT_LT(shown.size(), 3 * 64) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("01 55 04 38 00 01"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" …"))) << shown.toStdString();
    EXPECT_EQ(Cell(0, TrafficMonitorModel::kBytes).size(), 8 * 3 - 1) << "short frames whole";
    // A wider column shows more.
    view->setColumnWidth(TrafficMonitorModel::kBytes, 1500);
    const QString wider = Cell(1, TrafficMonitorModel::kBytes);
    EXPECT_GT(wider.size() * perByte / 3, 1500) << wider.toStdString();
    // Without its last two characters, the space and the ellipsis, the shorter text must be the
    // beginning of the longer one.
    EXPECT_TRUE(wider.startsWith(shown.left(shown.size() - 2))) << wider.toStdString();

    const QString tip =
        model->data(model->index(1, TrafficMonitorModel::kBytes), Qt::ToolTipRole).toString();
    // 4 leading bytes, 1080 data bytes and 2 of checksum make 1086, with no space after the last.
    EXPECT_EQ(tip.size(), 1086 * 3 - 1);
    const auto file = temp.path() / "long.csv";
    prompts.fileReplies.push_back(QString::fromStdString(file.string()));
    Control<QPushButton>("trafficExport")->click();
    std::ifstream in(file, std::ios::binary);
    const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(csv.find(traffic::Hex(model->Shown(1).bytes)), std::string::npos);
}

// After the window was hidden the log may hold a hundred thousand rows: they
// come over in bounded batches, the later ones in later turns of the loop.
TEST_F(TrafficMonitorTest, AHeldBackLogComesOverInBoundedBatches) {
    // Each exchange gives two rows, so the log holds two full batches and 2000 rows more, and one
    // further turn can't finish the job.
    const int exchanges = static_cast<int>(TrafficMonitorModel::kBatchRows) + 1000;
    for (int i = 0; i < exchanges; ++i) {
        ReadOk(i % 4096);
    }
    // Refresh() is called directly because Update() also processes events, which could let a later
    // batch in before the count is checked.
    dialog->Refresh();
    EXPECT_EQ(model->rowCount(), static_cast<int>(TrafficMonitorModel::kBatchRows));
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 2 * exchanges; }, 10000));
    // The last exchange's request is the second row from the end, its reply the last. Finding it
    // there shows that the batches kept their order.
    EXPECT_EQ(Cell(2 * exchanges - 2, TrafficMonitorModel::kSummary),
              QStringLiteral("读 %1 ×1").arg((exchanges - 1) % 4096));
    EXPECT_EQ(Control<QLabel>("trafficCount")->text(),
              QStringLiteral("显示 %1 行 / 共 %1 行").arg(2 * exchanges));
}

}  // namespace
