// The line is used by one request at a time, whatever the window does: pages
// switched, commands run and the link closed and opened again while the
// drive samples and the spectrum is fetched. The simulated drive counts every
// request that reached the line before the previous reply and the master's
// silence after it were over.
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "sim/sim_drive.h"
#include "ui/app/main_window.h"
#include "ui/comm/comm_page.h"
#include "ui/link_settle.h"
#include "ui/shell_fixture.h"
#include "ui/tuning/vibration_page.h"
#include "ui/waveform/waveform_page.h"

namespace {

constexpr int kTimeoutMs = 30000;

class LineOverlapTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        sim::SimOptions options;
        options.cfgPath = theApp().ConfigPath();
        options.wireBaud = sim::SimOptions::kWireFollowLine;  // every transfer takes its line time
        drive = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
        SetPortDevice(1, drive->SlavePath());
        OpenWindow();
        List("1102")->setCurrentIndex(5);  // 115200 bps
        List("1104")->setCurrentIndex(0);  // COM1
        List("1106")->setCurrentIndex(0);  // station 1
    }
    void TearDown() override {
        ShellTest::TearDown();
        drive.reset();
    }

    void Show(int tab) {
        window->Tabs()->setCurrentIndex(tab);
        QTest::qWait(150);
    }
    // Connecting and closing run on the link's thread, and a click while one
    // is on the line is ignored: each is waited for, however long it takes on
    // a loaded machine, rather than for a fixed time.
    void ToggleLink() {
        const int before = theApp().connected;
        ConnectButton()->click();
        // The callers check the state reached.
        static_cast<void>(QTest::qWaitFor(
            [&] { return !window->Comm()->Busy() && theApp().connected != before; }, kTimeoutMs));
    }
    void StartRecording() {
        auto* page = static_cast<WaveformPage*>(window->Page(MainWindow::kWaveTab));
        for (int k = 0; k < 4; ++k) {
            auto* c = page->ControlAs<QComboBox>(WaveformPage::kComboIds[k]);
            c->setCurrentIndex(k + 1);
            emit c->activated(k + 1);
        }
        page->ControlAs<QPushButton>(WaveformPage::kStartId)->click();
        SettleLink();
    }
    void FetchSpectrum() {
        window->Page(MainWindow::kSpectrumTab)->ControlAs<QPushButton>(1401)->click();
    }

    std::unique_ptr<sim::SimDrive> drive;
    RecordingPrompter prompts;
};

TEST_F(LineOverlapTest, NoRequestOverlapsAnotherWhateverTheWindowDoes) {
    ToggleLink();
    ASSERT_EQ(theApp().connected, 1) << prompts.LastText().toStdString();
    for (int round = 0; round < 3; ++round) {
        Show(MainWindow::kStatusTab);
        Show(MainWindow::kWaveTab);
        StartRecording();
        QTest::qWait(300);
        Show(MainWindow::kSpectrumTab);  // leaving stops the recording
        FetchSpectrum();
        Show(MainWindow::kVibTab);  // mid-fetch
        Show(MainWindow::kParamTab);
        Show(MainWindow::kWaveTab);  // idle link checks of the sampling worker
        Show(MainWindow::kCamTab);
        Show(MainWindow::kSpectrumTab);
        FetchSpectrum();
        Show(MainWindow::kCommTab);
        ToggleLink();  // closes while the spectrum may still be on its way
        ASSERT_EQ(theApp().connected, 0);
        ToggleLink();
        ASSERT_EQ(theApp().connected, 1) << prompts.LastText().toStdString();
    }
    Show(MainWindow::kStatusTab);
    SettleLink(kTimeoutMs);
    EXPECT_GT(drive->Requests().size(), 50u);
    EXPECT_EQ(drive->Overlaps(), 0u);
}

// The vibration page reads its settings 50 ms after it is shown; a page left
// before then reads nothing, since the next page may already use the line.
TEST_F(LineOverlapTest, AVibrationPageLeftAtOnceReadsNothing) {
    ToggleLink();
    ASSERT_EQ(theApp().connected, 1);
    auto* page = window->Page(MainWindow::kVibTab);
    for (int i = 0; i < 5; ++i) {
        SettleLink(kTimeoutMs);
        drive->ClearRequests();
        page->EnterPage();
        page->LeavePage();
        QTest::qWait(300);
        for (const auto& r : drive->Requests()) {
            const bool linkCheck = r.bytes.size() == 8 && r.bytes[2] == 0 && r.bytes[3] == 0;
            EXPECT_TRUE(linkCheck) << "a read of the hidden page reached the drive";
        }
    }
}

// Leaving the waveform page while it only checks the link: the next page's
// first request must not meet the worker's check on the line.
TEST_F(LineOverlapTest, LeavingAnIdleWaveformPageNeverOverlapsTheNextPage) {
    ToggleLink();
    ASSERT_EQ(theApp().connected, 1);
    for (int i = 0; i < 12; ++i) {
        window->Tabs()->setCurrentIndex(MainWindow::kWaveTab);
        QTest::qWait(480 + 10 * i);  // around the worker's 500 ms check
        window->Tabs()->setCurrentIndex(MainWindow::kParamTab);
        QTest::qWait(50);
    }
    SettleLink(kTimeoutMs);
    EXPECT_EQ(drive->Overlaps(), 0u);
}

}  // namespace
