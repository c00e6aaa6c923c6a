/*
 * Translates port names such as COM3 into device paths through a table with one entry per port
 * number. The table starts with platform defaults, and assignments from text or a ports file
 * replace single entries. Names are parsed without the lock; reads and changes of the table happen
 * under one mutex.
 */
#include "link/port_names.h"

#include <array>
#include <fstream>
#include <mutex>

namespace {

std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string DefaultDevice(int port) {
#ifdef _WIN32
    // COM10 and above only open with the device namespace prefix.
    return "\\\\.\\COM" + std::to_string(port);
#else
    return "/dev/ttyUSB" + std::to_string(port - 1);
#endif
}

// Filled on the first call. The reference points at shared data, so callers hold TableMutex for as
// long as they use it.
std::array<std::string, kLastPort>& Table() {
    static std::array<std::string, kLastPort> table = [] {
        std::array<std::string, kLastPort> t;
        for (int p = kFirstPort; p <= kLastPort; ++p) {
            t[static_cast<std::size_t>(p - 1)] = DefaultDevice(p);
        }
        return t;
    }();
    return table;
}

std::string Trim(const std::string& s) {
    const char* space = " \t\r\n";
    auto first = s.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    auto last = s.find_last_not_of(space);
    return s.substr(first, last - first + 1);
}

}  // namespace

// Returns 0 for whatever is not a port name. Three letters and one or two digits give the 4 to 5
// characters allowed.
int PortNumberFromName(const std::string& name) {
    if (name.size() < 4 || name.size() > 5) {
        return 0;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        // Clearing bit 0x20 turns an ASCII lower-case letter into its capital, 'c' (0x63) into 'C'
        // (0x43), so "com3" is accepted.
        if ((name[i] & ~0x20) != "COM"[i]) {
            return 0;
        }
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return 0;
        }
        number = number * 10 + (name[i] - '0');
    }
    // A leading zero is refused, so "COM07" is not a second spelling of COM7.
    if (name[3] == '0' || number < kFirstPort || number > kLastPort) {
        return 0;
    }
    return number;
}

// Returns a copy made under the lock, so a later assignment does not alter what the caller holds.
std::string PortDevice(int port) {
    if (port < kFirstPort || port > kLastPort) {
        return {};
    }
    std::lock_guard lock(TableMutex());
    return Table()[static_cast<std::size_t>(port - 1)];
}

std::string PortDeviceForName(const std::string& name) {
    return PortDevice(PortNumberFromName(name));
}

bool SetPortDevice(int port, const std::string& device) {
    if (port < kFirstPort || port > kLastPort || device.empty()) {
        return false;
    }
    std::lock_guard lock(TableMutex());
    Table()[static_cast<std::size_t>(port - 1)] = device;
    return true;
}

bool ApplyPortAssignment(const std::string& assignment) {
    // Only the first '=' splits the text, so a device path may contain more of them. "com3 =
    // /dev/ttyS0" assigns /dev/ttyS0 to port 3.
    auto eq = assignment.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    int port = PortNumberFromName(Trim(assignment.substr(0, eq)));
    std::string device = Trim(assignment.substr(eq + 1));
    return port != 0 && SetPortDevice(port, device);
}

// A file that does not exist counts as success and leaves the table alone; false means it exists
// but could not be opened. When a port is assigned twice, the later line wins.
bool LoadPortsFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return true;
    }
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        ApplyPortAssignment(line);  // junk lines are ignored
    }
    return true;
}

void ResetPortDevices() {
    std::lock_guard lock(TableMutex());
    for (int p = kFirstPort; p <= kLastPort; ++p) {
        Table()[static_cast<std::size_t>(p - 1)] = DefaultDevice(p);
    }
}
