// Windows' own list of serial ports: a port the drivers made (here one added to
// the system's device map, as a virtual port driver does) is listed and counts
// as there, though "\\.\COM9" is no file.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "drive/app/port_details.h"
#include "link/port_names.h"
#include "ui/comm/serial_port_list.h"

namespace {

constexpr wchar_t kMapKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr wchar_t kValue[] = L"\\Device\\KelvaraTestSerial9";

class SystemPortList : public ::testing::Test {
protected:
    void SetUp() override {
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMapKey, 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_SET_VALUE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            GTEST_SKIP() << "the system's device map cannot be written (not an administrator)";
        }
        const wchar_t port[] = L"COM9";
        ASSERT_EQ(::RegSetValueExW(key_, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                                   sizeof(port)),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (key_ != nullptr) {
            ::RegDeleteValueW(key_, kValue);
            ::RegCloseKey(key_);
        }
    }
    HKEY key_ = nullptr;
};

TEST_F(SystemPortList, APortOfTheDeviceMapIsListedAndShownAsThere) {
    const std::vector<SerialPortFacts> system = SystemSerialPorts();
    EXPECT_TRUE(std::any_of(system.begin(), system.end(),
                            [](const SerialPortFacts& f) { return f.location == "\\\\.\\COM9"; }));
    const std::vector<PortDetail> ports = DescribePorts(&PortDevice, system, {});
    const auto com9 = std::find_if(ports.begin(), ports.end(),
                                   [](const PortDetail& p) { return p.comPort == 9; });
    ASSERT_NE(com9, ports.end());
    EXPECT_TRUE(com9->exists);
    EXPECT_EQ(PortSummary(*com9).find(u"不存在"), std::u16string::npos);
}

}  // namespace
