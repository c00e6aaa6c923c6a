#include <windows.h>

// windows.h first: the device installation API builds on it. initguid.h makes
// devguid.h define the class GUIDs here (MinGW has no library holding them).
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <string>

#include "base/text_util.h"
#include "ui/comm/serial_port_list.h"

namespace {

std::string Narrow(const std::wstring& w) {
    return U16ToUtf8(std::u16string(w.begin(), w.end()));
}

std::string DeviceString(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property) {
    wchar_t buffer[512] = {};
    DWORD type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &dev, property, &type,
                                             reinterpret_cast<BYTE*>(buffer),
                                             sizeof(buffer) - sizeof(wchar_t), nullptr) ||
        type != REG_SZ) {
        return {};
    }
    return Narrow(buffer);
}

std::wstring RegistryString(HKEY key, const wchar_t* name) {
    wchar_t buffer[256] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return buffer;
}

// A USB adapter's instance is "USB\VID_0403&PID_6001\A10K2B": the last part is
// its serial number (a generated one holds '&').
std::string SerialNumber(HDEVINFO set, SP_DEVINFO_DATA& dev) {
    wchar_t id[512] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &dev, id, 511, nullptr)) {
        return {};
    }
    const std::wstring instance = id;
    if (instance.rfind(L"USB\\", 0) != 0) {
        return {};
    }
    const std::wstring last = instance.substr(instance.find_last_of(L'\\') + 1);
    return last.find(L'&') == std::wstring::npos ? Narrow(last) : std::string();
}

std::string Location(const std::wstring& portName) {
    return std::string(kWindowsDevicePrefix) + Narrow(portName);
}

bool Listed(const std::vector<SerialPortFacts>& ports, const std::string& location) {
    for (const SerialPortFacts& p : ports) {
        if (SameDevice(p.location, location)) {
            return true;
        }
    }
    return false;
}

// The ports class of the device manager: adapters with their names and makers.
void AddInstalledPorts(std::vector<SerialPortFacts>& ports) {
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof(dev);
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        HKEY key = ::SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        const std::wstring name = RegistryString(key, L"PortName");
        ::RegCloseKey(key);
        // Printer ports (LPT1) share the class.
        if (name.rfind(L"COM", 0) != 0 || Listed(ports, Location(name))) {
            continue;
        }
        ports.push_back({Location(name), DeviceString(set, dev, SPDRP_DEVICEDESC),
                         DeviceString(set, dev, SPDRP_MFG), SerialNumber(set, dev)});
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

// Every serial device the drivers made, also those of no device manager entry
// (virtual ports, and Wine's ports, which it maps to the host's devices).
void AddMappedPorts(std::vector<SerialPortFacts>& ports) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS) {
        return;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameLength = 255;
        wchar_t data[64] = {};
        DWORD size = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = ::RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &size);
        if (r == ERROR_MORE_DATA) {
            continue;
        }
        if (r != ERROR_SUCCESS) {
            break;
        }
        if (type == REG_SZ && data[0] != L'\0' && !Listed(ports, Location(data))) {
            ports.push_back({Location(data), {}, {}, {}});
        }
    }
    ::RegCloseKey(key);
}

}  // namespace

std::vector<SerialPortFacts> SystemSerialPorts() {
    std::vector<SerialPortFacts> ports;
    AddInstalledPorts(ports);
    AddMappedPorts(ports);
    return ports;
}
