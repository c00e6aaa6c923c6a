/*
 * Checks how the names COM1 to COM10 map to device paths. A name is parsed to a port number, 0
 * meaning no such port, and the number selects a device: the platform default until a ports file
 * or a single assignment replaces it. The mapping outlives a test, so the fixture resets it before
 * and after.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "link/port_names.h"
#include "support/temp_dir.h"

namespace {

// What a port stands for until changed: on Windows the port itself, elsewhere
// a USB adapter's node.
std::string DefaultDevice(int port) {
#ifdef _WIN32
    return "\\\\.\\COM" + std::to_string(port);
#else
    // COM names count from 1 and the USB nodes from 0, so COM1 gives /dev/ttyUSB0.
    return "/dev/ttyUSB" + std::to_string(port - 1);
#endif
}

class LinkPortNames : public ::testing::Test {
protected:
    void SetUp() override { ResetPortDevices(); }
    void TearDown() override { ResetPortDevices(); }
};

TEST_F(LinkPortNames, NamesAndDefaults) {
    const std::pair<const char*, int> names[] = {
        {"COM1", 1},  {"com10", 10}, {"COM5", 5}, {"COM0", 0}, {"COM11", 0},
        {"COM01", 0}, {"COM", 0},    {"COMX", 0}, {"LPT1", 0}, {"", 0},
    };
    for (const auto& [name, port] : names) {
        EXPECT_EQ(PortNumberFromName(name), port) << name;
    }
    EXPECT_EQ(PortDeviceForName("COM1"), DefaultDevice(1));
    EXPECT_EQ(PortDeviceForName("COM10"), DefaultDevice(10));
    EXPECT_EQ(PortDeviceForName("COM11"), "");
}

TEST_F(LinkPortNames, FileAndOptionOverrideOnePortEach) {
    TempDir dir;
    auto file = dir.path() / "ports.ini";
    // COM12, the junk line and the line without a name are skipped without failing the load; the
    // empty value leaves COM5 at its default.
    std::ofstream(file) << "# adapters\nCOM3=/dev/ttyS0\r\n junk line\nCOM4 = /dev/ttyACM0 \n"
                           "COM12=/dev/nothing\nCOM5=\n=/dev/x\n";
    ASSERT_TRUE(LoadPortsFile(file));
    EXPECT_EQ(PortDevice(3), "/dev/ttyS0");
    EXPECT_EQ(PortDevice(4), "/dev/ttyACM0");
    EXPECT_EQ(PortDevice(5), DefaultDevice(5));
    EXPECT_EQ(PortDevice(2), DefaultDevice(2));

    EXPECT_TRUE(ApplyPortAssignment("COM1=/tmp/sim-line"));
    EXPECT_FALSE(ApplyPortAssignment("COM1"));
    EXPECT_FALSE(SetPortDevice(11, "/dev/x"));
    EXPECT_EQ(PortDevice(1), "/tmp/sim-line");

    EXPECT_TRUE(LoadPortsFile(dir.path() / "missing.ini"));
}

}  // namespace
