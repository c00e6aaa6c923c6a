// What stands behind each port name, with a fake /dev and a fake sysfs tree.
#include <gtest/gtest.h>

#include <fstream>

#include "drive/app/port_details.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An output stream does not create directories, so they are made first. The stream is a temporary,
// closed at the end of its statement, so the text can be read straight afterwards; an existing
// file is replaced.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

class PortDetails : public ::testing::Test {
protected:
    PortDetails() {
        // COM2: a symbolic link to an FTDI adapter whose timer is 16 ms;
        // COM5: a plain port with no timer; COM7: mapped but unplugged.
        WriteFile(dev / "ttyUSB0", "");
        // The timer file and the system's facts are filed under ttyUSB0, not under the link's
        // name, so COM2 gets them only if the link is resolved first.
        fs::create_symlink(dev / "ttyUSB0", dev / "by-id-ftdi");
        WriteFile(dev / "ttyS4", "");
        WriteFile(sys / "class" / "tty" / "ttyUSB0" / "device" / "latency_timer", "16\n");
    }
    // Stands in for the port table. An empty string means the port is not mapped, whereas COM7
    // gets a path that the constructor never creates; the tests expect different texts for the
    // two.
    std::string Device(int com) const {
        switch (com) {
            case 2:
                return (dev / "by-id-ftdi").string();
            case 5:
                return (dev / "ttyS4").string();
            case 7:
                return (dev / "ttyUSB3").string();
            default:
                return {};
        }
    }
    // Describes the ports afresh on each call, so a test can rewrite the timer file and see the
    // new value.
    std::vector<PortDetail> Describe() const {
        const std::vector<SerialPortFacts> system{
            {(dev / "ttyUSB0").string(), "FT232R USB UART", "FTDI", "A10K2B"},
            {(dev / "ttyS4").string(), "", "", ""},
        };
        return DescribePorts([this](int com) { return Device(com); }, system, sys);
    }

    // The order of these members matters: dev and sys are initialised from temp.path(), so temp
    // has to be declared before them. It is also destroyed after them.
    TempDir temp;
    fs::path dev = temp.path() / "dev";
    fs::path sys = temp.path() / "sys";
};

TEST_F(PortDetails, ExistingDevicesComeFirstWithWhatTheSystemKnows) {
    const std::vector<PortDetail> ports = Describe();
    ASSERT_EQ(ports.size(), 10U);
    std::vector<int> order;
    for (const PortDetail& p : ports) {
        order.push_back(p.comPort);
    }
    // The two ports with a device lead, then the rest in number order. COM7 is mapped but absent,
    // so it sorts among the unmapped ones and ends up at index 6, and COM1 at index 2; the checks
    // at the end rely on those positions.
    EXPECT_EQ(order, (std::vector<int>{2, 5, 1, 3, 4, 6, 7, 8, 9, 10}));

    const PortDetail& ftdi = ports[0];
    EXPECT_TRUE(ftdi.exists);
    // Compared with the canonical path because the temporary directory may itself lie behind a
    // symbolic link.
    EXPECT_EQ(ftdi.resolved, fs::canonical(dev / "ttyUSB0").string());
    EXPECT_EQ(ftdi.facts.manufacturer, "FTDI");
    EXPECT_EQ(ftdi.latencyMs, 16);
    EXPECT_TRUE(LatencyTooHigh(ftdi));
    const std::u16string text = PortDetailText(ftdi);
    for (const char16_t* part :
         {u"适配器：FT232R USB UART", u"制造商：FTDI", u"序列号：A10K2B", u"延迟计时器：16 ms"}) {
        EXPECT_NE(text.find(part), std::u16string::npos) << std::u16string_view(part).size();
    }
    // The advice must offer both ways: a direct write to the timer, which is lost when the adapter
    // is unplugged, and a udev rule that sets it again each time.
    const std::u16string advice = LatencyAdvice(ftdi, sys);
    EXPECT_NE(advice.find(u"echo 1 > "), std::u16string::npos);
    EXPECT_NE(advice.find(u"ATTR{latency_timer}=\"1\""), std::u16string::npos);
    EXPECT_NE(advice.find(u"/etc/udev/rules.d/"), std::u16string::npos);

    const PortDetail& plain = ports[1];
    // ttyS4 has no timer file, so the value is empty rather than 0. An empty value is not too high
    // and calls for no advice.
    EXPECT_FALSE(plain.latencyMs);
    EXPECT_FALSE(LatencyTooHigh(plain));
    EXPECT_TRUE(LatencyAdvice(plain, sys).empty());

    EXPECT_NE(PortDetailText(ports[6]).find(u"设备不存在"), std::u16string::npos);  // COM7
    EXPECT_EQ(PortSummary(ports[2]), u"COM1  未映射");
}

// A timer of 1 ms is what it should be; odd sysfs contents are no timer.
TEST_F(PortDetails, LatencyTimerValues) {
    // 1 and 2 lie on either side of the limit. "-4" is a readable number but still gives no value,
    // just like empty or non-numeric contents.
    struct Case {
        const char* content;
        std::optional<int> ms;
        bool tooHigh;
    } cases[] = {{"1\n", 1, false},
                 {"2\n", 2, true},
                 {"", std::nullopt, false},
                 {"x\n", std::nullopt, false},
                 {"-4\n", std::nullopt, false}};
    for (const Case& c : cases) {
        WriteFile(sys / "class" / "tty" / "ttyUSB0" / "device" / "latency_timer", c.content);
        const std::vector<PortDetail> ports = Describe();
        EXPECT_EQ(ports[0].latencyMs, c.ms) << c.content;
        EXPECT_EQ(LatencyTooHigh(ports[0]), c.tooHigh) << c.content;
    }
    EXPECT_FALSE(LatencyTimerMs(sys, "../tty/ttyUSB0"));
}

}  // namespace
