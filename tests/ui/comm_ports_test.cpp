// The communication page's port details: what stands behind each "COMn",
// existing devices first, and the latency advice for a slow USB adapter.
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <fstream>

#include "shell_fixture.h"
#include "ui/comm/comm_page.h"

namespace {

namespace fs = std::filesystem;

class CommPortsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartApp(true);
        // COM4 is an FTDI adapter with the kernel's default 16 ms timer; COM9
        // a port without one; the rest point nowhere that exists.
        fs::create_directories(dev);
        std::ofstream(dev / "ttyUSB7").put('\0');
        std::ofstream(dev / "ttyS1").put('\0');
        timer = sys / "class" / "tty" / "ttyUSB7" / "device" / "latency_timer";
        fs::create_directories(timer.parent_path());
        std::ofstream(timer) << "16\n";
        for (int com = 1; com <= 10; ++com) {
            SetPortDevice(com, (dev / ("none" + std::to_string(com))).string());
        }
        SetPortDevice(4, (dev / "ttyUSB7").string());
        SetPortDevice(9, (dev / "ttyS1").string());
        OpenWindow();
        CommPage& comm = *window->Comm();
        comm.SetSysfsRoot(sys);
        comm.SetPortLister([this] {
            return std::vector<SerialPortFacts>{
                {fs::canonical(dev / "ttyUSB7").string(), "FT232R USB UART", "FTDI", "A10K2B"}};
        });
        comm.RefreshPorts();
    }

    QListWidget* Overview() const {
        return window->Comm()->ControlAs<QListWidget>(CommPage::kPortOverviewId);
    }
    QLabel* Detail() const { return window->Comm()->ControlAs<QLabel>(CommPage::kPortDetailId); }

    fs::path dev = temp.path() / "dev";
    fs::path sys = temp.path() / "sys";
    fs::path timer;
};

TEST_F(CommPortsTest, ExistingPortsFirstWithAdapterDetailsAndLatencyAdvice) {
    ASSERT_EQ(Overview()->count(), 10);
    EXPECT_TRUE(Overview()->item(0)->text().startsWith(QStringLiteral("COM4  ")));
    EXPECT_TRUE(Overview()->item(0)->text().contains(QStringLiteral("FT232R USB UART")));
    EXPECT_TRUE(Overview()->item(1)->text().startsWith(QStringLiteral("COM9  ")));
    EXPECT_TRUE(Overview()->item(2)->text().startsWith(QStringLiteral("COM1  ")));
    // The port list keeps its names and order; its items carry the details.
    EXPECT_EQ(List("1104")->itemText(3), QStringLiteral("COM4"));
    EXPECT_TRUE(List("1104")->itemData(3, Qt::ToolTipRole).toString().contains(u"制造商：FTDI"));

    // Clicking a port in the overview selects it; its details and the advice show.
    const QRect row = Overview()->visualItemRect(Overview()->item(0));
    QTest::mouseClick(Overview()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(List("1104")->currentIndex(), 3);
    EXPECT_TRUE(Detail()->property("latencyWarning").toBool());
    EXPECT_TRUE(Detail()->text().contains(QStringLiteral("序列号：A10K2B")));
    EXPECT_TRUE(Detail()->text().contains(QStringLiteral("echo 1 > ") +
                                          QString::fromStdString(timer.string())));

    // Lowered to 1 ms and looked at again: no advice.
    std::ofstream(timer) << "1\n";
    window->Comm()->RefreshPorts();
    EXPECT_FALSE(Detail()->property("latencyWarning").toBool());
    EXPECT_TRUE(Detail()->text().contains(QStringLiteral("延迟计时器：1 ms")));

    List("1104")->setCurrentIndex(0);
    EXPECT_TRUE(Detail()->text().contains(QStringLiteral("设备不存在")));
}

}  // namespace
