// The line-figures dialog tells the turnaround it sees and, when a USB
// adapter's latency timer holds the replies back, what to do about it: the
// same lines as kelvaractl --stats.
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <cstdint>
#include <memory>
#include <string>

#include "link/link_owner.h"
#include "link/modbus_link.h"
#include "link/traffic_log.h"
#include "link_settle.h"
#include "shell_fixture.h"
#include "sim/sim_drive.h"
#include "ui/app/line_health_mark.h"

namespace {

struct AdapterCase {
    int adapterMs;  // the simulated drive's --adapter-latency; 0: none
    bool advice;
};

// A drive on COM3 at 9600 bit/s, station 5, answering without wire time: the
// line explains a turnaround of some 10 ms, far above what a loaded machine
// adds to a quick reply. The slow adapter holds each reply up to 90 ms, so
// most of the replies come later than the line explains.
class LineFiguresTurnaroundTest : public ShellTest,
                                  public ::testing::WithParamInterface<AdapterCase> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        sim::SimOptions options;
        options.cfgPath = theApp().ConfigPath();
        options.station = 5;
        drive = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ASSERT_TRUE(drive->Start(&error)) << error;
        SetPortDevice(3, drive->SlavePath());
        OpenWindow();
        List("1102")->setCurrentIndex(1);  // 9600 bit/s
        List("1104")->setCurrentIndex(2);  // COM3
        List("1106")->setCurrentIndex(4);
    }

    void TearDown() override {
        ShellTest::TearDown();
        drive.reset();
    }

    std::unique_ptr<sim::SimDrive> drive;
};

TEST_P(LineFiguresTurnaroundTest, FiguresTellTheTurnaroundAndBlameOnlyASlowAdapter) {
    QTest::mouseClick(ConnectButton(), Qt::LeftButton);
    SettleLink();
    ASSERT_EQ(theApp().connected, 1);
    LineHealthMark* mark = window->HealthMark();
    ASSERT_NE(mark, nullptr);
    // As `simulate --adapter-latency` would, from now on.
    drive->SetAdapterLatency(GetParam().adapterMs, 0);
    mark->ShowFigures();
    const std::uint64_t before = traffic::LastSeq();
    // Forty replies: a median that a few slow turns of a loaded machine, or a
    // few short holds of the adapter, cannot move across the line.
    const int read = theApp().Link().Call(this, LinkOwner::Priority::User, [](LinkPort*& port) {
        if (port == nullptr) {
            return -1;
        }
        SetLinkTimeouts(port, 1000, 500);
        int good = 0;
        for (int i = 0; i < 40; ++i) {
            std::uint16_t value = 0;
            good += ReadRegisters(port, 2048, 1, &value) == 1 ? 1 : 0;
        }
        SetLinkTimeouts(port, 100, 500);
        return good;
    });
    ASSERT_EQ(read, 40);
    ASSERT_GE(traffic::LastSeq(), before + 80);
    mark->Refresh(std::chrono::steady_clock::now());

    auto* figures = mark->FiguresDialog()->findChild<QLabel*>(QStringLiteral("lineFigures"));
    ASSERT_NE(figures, nullptr);
    const QString text = figures->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("请求："))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("应答延时（请求发出到应答首字节，")))
        << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("/sys/bus/usb-serial/devices/")), GetParam().advice)
        << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("端口设置 → 高级 → 延迟计时器")), GetParam().advice)
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Adapters, LineFiguresTurnaroundTest,
                         ::testing::Values(AdapterCase{0, false}, AdapterCase{90, true}),
                         [](const ::testing::TestParamInfo<AdapterCase>& param) {
                             return param.param.adapterMs == 0 ? std::string("QuickLine")
                                                               : std::string("SlowAdapter");
                         });

}  // namespace
