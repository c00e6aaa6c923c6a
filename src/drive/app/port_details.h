#pragma once
// What stands behind each port name "COM1".."COM10": the device it maps to,
// whether that exists, what the system says about it (adapter, maker, serial
// number) and, for a USB adapter on Linux, its latency timer. A timer above
// 1 ms holds every reply back by that much, which at high baud rates costs
// more than the reply's own wire time.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One serial port as the system lists it (Qt's port information on the page).
struct SerialPortFacts {
    std::string location;  // the device path, e.g. /dev/ttyUSB0
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
};

struct PortDetail {
    int comPort = 0;               // 1..10
    std::string device;            // what the port table maps it to
    bool exists = false;           // the device is there now
    std::string resolved;          // the device with symbolic links followed
    SerialPortFacts facts;         // empty strings when the system knows nothing
    std::optional<int> latencyMs;  // the USB adapter's latency timer, when it has one
};

inline constexpr int kBestLatencyMs = 1;

// The latency timer of tty `name` (e.g. "ttyUSB0") under the sysfs root, or
// nothing when the device has none (not a USB adapter that offers one).
std::optional<int> LatencyTimerMs(const std::filesystem::path& sysfsRoot, const std::string& name);
std::filesystem::path LatencyTimerPath(const std::filesystem::path& sysfsRoot,
                                       const std::string& name);

// How Windows names its devices; "\\.\COM3" and "COM3" are the same port.
inline constexpr std::string_view kWindowsDevicePrefix = "\\\\.\\";
bool SameDevice(const std::string& a, const std::string& b);

// COM1..COM10 with the devices that exist first, each group by port number. A
// device exists when the file system has it or the system lists it.
std::vector<PortDetail> DescribePorts(const std::function<std::string(int)>& resolve,
                                      const std::vector<SerialPortFacts>& system,
                                      const std::filesystem::path& sysfsRoot);

// "COM3  /dev/ttyUSB0" and, when known, the adapter, maker and serial number,
// or that the device is missing.
std::u16string PortSummary(const PortDetail& port);
std::u16string PortDetailText(const PortDetail& port);
bool LatencyTooHigh(const PortDetail& port);
// What to do about a latency timer above 1 ms (empty when it is fine): the
// sysfs file for now and a udev rule that sets it whenever the adapter appears.
std::u16string LatencyAdvice(const PortDetail& port, const std::filesystem::path& sysfsRoot);
