// The communication page's scan against two simulated drives on one line, and
// the status bar's line-health mark with its figures and warning.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>

#include "link/line_stats.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "ui/app/line_health_mark.h"
#include "ui/comm/comm_page.h"
#include "ui/widgets/elided_label.h"

namespace {

// The longest any wait here may last. qWaitFor returns as soon as its condition holds, so a
// passing test does not spend the minute.
constexpr int kTimeoutMs = 60000;

// Drives at stations 3 and 6, both fixed to 38400 bit/s, on the port mapped
// to COM2; the page starts at 9600 bps, so the scan must try other rates.
class CommScanTest : public ShellTest {
protected:
    // The simulated line is started before its SlavePath() is mapped to COM2, and the window is
    // opened only once that mapping stands.
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        sim::SimOptions options;
        options.cfgPath = theApp().ConfigPath();
        options.stations = {3, 6};
        options.fixedBaud = 38400;
        drive = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
        // Each station gets its own value in holding register 0, 2003 and 2006, which the scan
        // shows as the drive model. A result that mixed up the two stations would show the wrong
        // number.
        for (int station : {3, 6}) {
            ASSERT_TRUE(drive->SelectStation(station));
            drive->SetHolding(0, static_cast<std::uint16_t>(2000 + station));
        }
        SetPortDevice(2, drive->SlavePath());
        OpenWindow();
        List("1102")->setCurrentIndex(1);
        List("1104")->setCurrentIndex(1);
        // Seven stations keep the scan short, and they include silent ones around 3 and 6, so
        // finding exactly two means something.
        comm().SetScanStations({1, 2, 3, 4, 5, 6, 7});
    }

    // The base fixture is taken down while the simulated line still exists; only then is the drive
    // destroyed.
    void TearDown() override {
        ShellTest::TearDown();
        drive.reset();
    }

    CommPage& comm() const { return *window->Comm(); }
    template <class T>
    T* Control(int id) const {
        return comm().ControlAs<T>(id);
    }
    QListWidget* Results() const { return Control<QListWidget>(CommPage::kScanResultsId); }
    QString ScanStatus() const { return Control<QLabel>(CommPage::kScanStatusId)->text(); }
    // Runs the event loop until the scan is over and the status says how many drives were found. A
    // cancelled scan ends with such a text too, but a port that cannot be opened does not, so that
    // test waits in its own way.
    bool ScanEnds() const {
        return QTest::qWaitFor([&] { return !comm().Scanning() && ScanStatus().contains(u"找到"); },
                               kTimeoutMs);
    }

    // Built in SetUp, because its options need the config path of the started application.
    std::unique_ptr<sim::SimDrive> drive;
};

TEST_F(CommScanTest, FindsBothDrivesAndConnectsToTheChosenOneWithOneClick) {
    Control<QPushButton>(CommPage::kScanId)->click();
    EXPECT_FALSE(ConnectButton()->isEnabled());  // the port is the scan's
    EXPECT_FALSE(List("1104")->isEnabled());
    ASSERT_TRUE(ScanEnds()) << ScanStatus().toStdString();

    // The status, the rows and the progress are compared with the stations set up in the fixture;
    // another drive there changes the count and the rows here.
    EXPECT_EQ(ScanStatus(), QStringLiteral("扫描完成，找到 2 台驱动器。"));
    ASSERT_EQ(Results()->count(), 2);
    EXPECT_EQ(Results()->item(0)->text(),
              QStringLiteral("站号 3，38400 bps，驱动器型号 2003，软件版本 105"));
    EXPECT_EQ(Results()->item(1)->text(),
              QStringLiteral("站号 6，38400 bps，驱动器型号 2006，软件版本 105"));
    auto* progress = Control<QProgressBar>(CommPage::kScanProgressId);
    EXPECT_EQ(progress->value(), progress->maximum());
    // Six steps for each of the seven stations, 42 in all; the list given in SetUp and this figure
    // must change together.
    EXPECT_EQ(progress->maximum(), 6 * 7);
    EXPECT_TRUE(List("1104")->isEnabled());
    EXPECT_TRUE(prompts.messages.empty());

    // Row 1 is station 6. Taking the second row shows that the chosen drive is used and not simply
    // the first one found.
    Results()->setCurrentRow(1);
    Control<QPushButton>(CommPage::kScanConnectId)->click();
    SettleLink();
    EXPECT_EQ(theApp().connected, 1);
    EXPECT_EQ(theApp().station, 6);
    EXPECT_EQ(theApp().baudRate, 38400);
    // The page started at another rate, so the list must have followed the rate of the chosen
    // result.
    EXPECT_EQ(List("1102")->currentText(), QStringLiteral("38400 bps"));
    EXPECT_TRUE(prompts.messages.empty());
    // Connected, the port is the link's: no scan, no second connect.
    EXPECT_FALSE(Control<QPushButton>(CommPage::kScanId)->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(CommPage::kScanConnectId)->isEnabled());
}

TEST_F(CommScanTest, CancelStopsTheScanAndAConnectMeanwhileIsRefused) {
    comm().SetScanStations({});  // all fifty: long enough to cancel
    Control<QPushButton>(CommPage::kScanId)->click();
    ASSERT_TRUE(comm().Scanning());
    // Sent as a command, because the connect button is disabled during a scan; the command must
    // refuse by itself, with one message and no link.
    window->RunCommand(MainWindow::kCmdConnect);
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("连接失败"));
    EXPECT_EQ(theApp().connected, 0);

    Control<QPushButton>(CommPage::kScanCancelId)->click();
    // Cancelling is a request: the page may still be scanning when the click returns, so the end
    // is waited for before the controls are checked.
    ASSERT_TRUE(ScanEnds()) << ScanStatus().toStdString();
    EXPECT_TRUE(ScanStatus().startsWith(QStringLiteral("扫描已取消")));
    EXPECT_TRUE(Control<QPushButton>(CommPage::kScanId)->isEnabled());
    EXPECT_TRUE(ConnectButton()->isEnabled());
    EXPECT_TRUE(List("1102")->isEnabled());
}

TEST_F(CommScanTest, APortThatCannotBeOpenedIsSaid) {
    // A path in the test's own temporary directory at which nothing is created. Index 9 of the
    // port list is COM10, the port mapped to it.
    const std::string missing = (temp.path() / "no-such-tty").string();
    SetPortDevice(10, missing);
    List("1104")->setCurrentIndex(9);
    Control<QPushButton>(CommPage::kScanId)->click();
    // Waits for the message as well as for the end of the scan, since this failure's status text
    // never satisfies ScanEnds().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !comm().Scanning() && !prompts.messages.empty(); },
                                kTimeoutMs));
    ASSERT_EQ(prompts.messages.size(), 1U);
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("扫描"));
    EXPECT_TRUE(prompts.messages[0].text.contains(QString::fromStdString(missing)))
        << prompts.messages[0].text.toStdString();
    EXPECT_EQ(ScanStatus(), QStringLiteral("无法打开端口，扫描未进行。"));
    EXPECT_TRUE(Results()->count() == 0);
}

// Failures past the threshold put the likely cause in the status bar; the
// mark's figures show the counters and reset them.
TEST_F(CommScanTest, HealthMarkWarnsAndShowsTheFiguresWithReset) {
    LineHealthMark* mark = window->HealthMark();
    ASSERT_NE(mark, nullptr);
    // The counters are reached through free functions and not through the fixture, so counts left
    // by earlier scans in this process must be cleared first.
    ResetLineStats();
    mark->Refresh(std::chrono::steady_clock::now());
    // The failures fall on i = 0, 10, 20 and 30: 4 of 40 requests fail their check and 36 are
    // answered, a tenth lost. The figures dialog below must show the same 40 and 36.
    for (int i = 0; i < 40; ++i) {
        CountRequest();
        if (i % 10 == 0) {
            CountOutcome(LineOutcome::CrcFailure, 0, std::chrono::microseconds(0));
        } else {
            CountOutcome(LineOutcome::Reply, 0, std::chrono::microseconds(3000));
        }
    }
    mark->Refresh(std::chrono::steady_clock::now());
    // In the maker's pane, cause first; the link state's pane stays shown.
    auto* warning = window->findChild<ElidedLabel*>(QStringLiteral("1003"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("多为校验错误")))
        << warning->text().toStdString();
    // The tooltip carries the whole warning, since the label may show only part of it in a narrow
    // window.
    EXPECT_EQ(warning->toolTip(), warning->text());
    auto* linkPane = window->findChild<QLabel*>(QStringLiteral("1002"));
    ASSERT_NE(linkPane, nullptr);
    EXPECT_TRUE(linkPane->isVisible());
    EXPECT_EQ(linkPane->text(), window->StatusLinkText());
    // At the smallest window the end gives way, never the cause; the next
    // refresh of the bar keeps the warning.
    window->resize(1100, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->width() == 1100; }, kTimeoutMs));
    window->RefreshStatusBar();
    QApplication::processEvents();
    // ShownText() is what fits the label, where text() is the full string; only the former proves
    // that the cause survives the shortening.
    EXPECT_TRUE(warning->ShownText().startsWith(QStringLiteral("多为校验错误")))
        << warning->ShownText().toStdString();
    EXPECT_EQ(mark->Quality(), LineQuality::Poor);

    QTest::mouseClick(mark, Qt::LeftButton);
    QDialog* dialog = mark->FiguresDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    auto* figures = dialog->findChild<QLabel*>(QStringLiteral("lineFigures"));
    ASSERT_NE(figures, nullptr);
    EXPECT_TRUE(figures->text().startsWith(QStringLiteral("请求：40\n应答：36\n")))
        << figures->text().toStdString();
    // The reset must reach the open dialog and the mark at once: nothing here refreshes either of
    // them after the click.
    dialog->findChild<QPushButton*>(QStringLiteral("lineReset"))->click();
    EXPECT_TRUE(figures->text().startsWith(QStringLiteral("请求：0\n")));
    EXPECT_EQ(mark->Quality(), LineQuality::Idle);
}

}  // namespace
