/*
 * Describes the serial ports COM1 to COM10 and words the result for the user. DescribePorts() maps
 * each number to a device, checks it against the file system and the system's port list, then adds
 * the adapter's facts and its sysfs latency timer. The text functions work from the finished
 * PortDetail; LatencyTooHigh() decides both the mark in PortSummary() and whether LatencyAdvice()
 * says anything.
 */
#include "drive/app/port_details.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "base/text_util.h"

namespace {

std::u16string U16(const std::string& s) {
    return Utf8ToU16(s);
}

// sysfs values are short decimal text with a line feed.
std::optional<int> ReadSmallNumber(const std::filesystem::path& file) {
    std::ifstream in(file);
    long value = -1;
    // A missing file fails the extraction and lands here too. The upper bound also keeps the value
    // within int for the cast below.
    if (!(in >> value) || value < 0 || value > 1000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

// Shared by the reader and by LatencyAdvice(), so that, given the same root, the command shown to
// the user names the very file the value came from.
std::filesystem::path LatencyTimerPath(const std::filesystem::path& sysfsRoot,
                                       const std::string& name) {
    return sysfsRoot / "class" / "tty" / name / "device" / "latency_timer";
}

std::optional<int> LatencyTimerMs(const std::filesystem::path& sysfsRoot, const std::string& name) {
    // A name is one path component; anything else never names a tty.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    return ReadSmallNumber(LatencyTimerPath(sysfsRoot, name));
}

bool SameDevice(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    // Windows names a port "COM3" or "\\.\COM3", in any case.
    const auto bare = [](const std::string& s) {
        return s.rfind(kWindowsDevicePrefix, 0) == 0 ? s.substr(kWindowsDevicePrefix.size()) : s;
    };
    const std::string x = bare(a);
    const std::string y = bare(b);
    // Case is ignored only if at least one side carried the Windows prefix: "\\.\COM3" equals
    // "com3", while /dev/ttyS0 and /dev/TTYS0 stay different, as Linux paths are case-sensitive.
    if (x.size() != y.size() || (x == a && y == b)) {
        return false;
    }
    return std::equal(x.begin(), x.end(), y.begin(), [](char c, char d) {
        // tolower() is undefined for negative values other than EOF, which a plain char can hold
        // for non-ASCII bytes.
        return std::tolower(static_cast<unsigned char>(c)) ==
               std::tolower(static_cast<unsigned char>(d));
    });
}

std::vector<PortDetail> DescribePorts(const std::function<std::string(int)>& resolve,
                                      const std::vector<SerialPortFacts>& system,
                                      const std::filesystem::path& sysfsRoot) {
    std::vector<PortDetail> ports;
    for (int com = 1; com <= 10; ++com) {
        PortDetail p;
        p.comPort = com;
        // Calling an empty function object would throw; without a resolver each number counts as
        // unmapped instead.
        p.device = resolve ? resolve(com) : std::string();
        if (p.device.empty()) {
            ports.push_back(std::move(p));
            continue;
        }
        std::error_code ec;
        const auto listed = std::find_if(system.begin(), system.end(), [&p](const auto& f) {
            return SameDevice(f.location, p.device);
        });
        // A Windows port ("\\.\COM1") is no file: the system's list is what
        // says it is there.
        p.exists = std::filesystem::exists(p.device, ec) || listed != system.end();
        if (p.exists) {
            // Follows symbolic links, because sysfs lists a tty by its kernel name: a link to
            // /dev/ttyUSB0 yields ttyUSB0 for the timer lookup. If the path cannot be resolved, as
            // with a Windows port, the device name itself is kept.
            const auto real = std::filesystem::canonical(p.device, ec);
            p.resolved = ec ? p.device : real.string();
            for (const SerialPortFacts& f : system) {
                if (SameDevice(f.location, p.device) || SameDevice(f.location, p.resolved)) {
                    p.facts = f;
                    break;
                }
            }
            p.latencyMs =
                LatencyTimerMs(sysfsRoot, std::filesystem::path(p.resolved).filename().string());
        }
        ports.push_back(std::move(p));
    }
    // Stable, so the numbers stay ascending within each half: with only 3 and 5 present the order
    // is 3, 5, 1, 2, 4, 6 and so on.
    std::stable_partition(ports.begin(), ports.end(), [](const PortDetail& p) { return p.exists; });
    return ports;
}

std::u16string PortSummary(const PortDetail& p) {
    std::u16string text = u"COM" + U16(std::to_string(p.comPort)) + u"  ";
    if (p.device.empty()) {
        return text + u"未映射";
    }
    text += U16(p.device);
    if (!p.exists) {
        return text + u"（不存在）";
    }
    if (!p.facts.description.empty()) {
        text += u"  " + U16(p.facts.description);
    }
    if (LatencyTooHigh(p)) {
        text += u"  ⚠";
    }
    return text;
}

std::u16string PortDetailText(const PortDetail& p) {
    std::u16string text = u"COM" + U16(std::to_string(p.comPort)) + u"：";
    if (p.device.empty()) {
        return text + u"未映射到任何设备。";
    }
    text += U16(p.device);
    if (!p.exists) {
        return text + u"\n设备不存在：请检查适配器是否插好。";
    }
    if (p.resolved != p.device) {
        text += u" → " + U16(p.resolved);
    }
    if (!p.facts.description.empty()) {
        text += u"\n适配器：" + U16(p.facts.description);
    }
    if (!p.facts.manufacturer.empty()) {
        text += u"\n制造商：" + U16(p.facts.manufacturer);
    }
    if (!p.facts.serialNumber.empty()) {
        text += u"\n序列号：" + U16(p.facts.serialNumber);
    }
    if (p.latencyMs) {
        text += u"\n延迟计时器：" + U16(std::to_string(*p.latencyMs)) + u" ms";
    }
    return text;
}

bool LatencyTooHigh(const PortDetail& p) {
    // No reading counts as not too high, so ports without a latency timer get neither mark nor
    // advice.
    return p.latencyMs && *p.latencyMs > kBestLatencyMs;
}

std::u16string LatencyAdvice(const PortDetail& p, const std::filesystem::path& sysfsRoot) {
    if (!LatencyTooHigh(p)) {
        return {};
    }
    // DescribePorts() fills resolved before it reads the timer, so a port that passes the check
    // above has a name to put into the command.
    const std::string name = std::filesystem::path(p.resolved).filename().string();
    return u"USB 串口适配器的延迟计时器为 " + U16(std::to_string(*p.latencyMs)) +
           u" ms，每次应答都要多等这么久，高波特率下通讯会明显变慢。建议改为 1 ms：\n"
           u"立即生效（需 root 权限）：echo 1 > " +
           U16(LatencyTimerPath(sysfsRoot, name).string()) +
           u"\n长期生效：新建 /etc/udev/rules.d/99-usb-serial-latency.rules，写入\n"
           u"ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
           u"ATTR{latency_timer}=\"1\"\n然后重新插拔适配器。";
}
