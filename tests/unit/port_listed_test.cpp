// A port that is no file (Windows' "\\.\COM1") counts as there when the
// system lists it, and gets what the system says about it.
#include <gtest/gtest.h>

#include <algorithm>

#include "drive/app/port_details.h"

namespace {

struct ListedCase {
    const char* device;    // what the port table maps COM1 to
    const char* location;  // where the system lists the port
    bool exists;
};

class PortListed : public ::testing::TestWithParam<ListedCase> {};

TEST_P(PortListed, TheSystemsListSaysWhetherAPortWithoutAFileIsThere) {
    const ListedCase c = GetParam();
    const std::vector<SerialPortFacts> system{{c.location, "USB Serial Port", "FTDI", "A10K2B"}};
    const std::vector<PortDetail> ports = DescribePorts(
        [&c](int com) { return com == 1 ? std::string(c.device) : std::string(); }, system, {});
    ASSERT_EQ(ports.size(), 10U);
    const PortDetail& com1 = *std::find_if(ports.begin(), ports.end(),
                                           [](const PortDetail& p) { return p.comPort == 1; });
    EXPECT_EQ(com1.exists, c.exists);
    EXPECT_EQ(com1.facts.manufacturer, c.exists ? "FTDI" : "");
    const std::u16string summary = PortSummary(com1);
    EXPECT_EQ(summary.find(u"不存在") == std::u16string::npos, c.exists);
    if (c.exists) {
        EXPECT_EQ(ports.front().comPort, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortListed,
    ::testing::Values(ListedCase{"\\\\.\\COM1", "\\\\.\\COM1", true},
                      ListedCase{"\\\\.\\COM1", "COM1", true},
                      ListedCase{"\\\\.\\com1", "\\\\.\\COM1", true},
                      ListedCase{"COM1", "\\\\.\\COM1", true},
                      ListedCase{"\\\\.\\COM1", "\\\\.\\COM11", false},
                      ListedCase{"\\\\.\\COM1", "\\\\.\\COM2", false},
                      ListedCase{"/dev/kelvara-no-such-tty", "/dev/kelvara-other-tty", false},
                      ListedCase{"/dev/kelvara-no-such-tty", "/DEV/KELVARA-NO-SUCH-TTY", false}));

}  // namespace
