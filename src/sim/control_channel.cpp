/*
 * Splits a command line into words at white space, picks a branch by the first word and turns the
 * rest into checked numbers before it calls the drive. Arguments are read in full first, so a
 * refused line leaves the drive as it was. Nothing is kept here between calls; whatever a command
 * changes lives in the `SimDrive` passed in.
 */
#include "sim/control_channel.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "sim/sim_drive.h"

namespace sim {

namespace {

std::optional<long> Number(const std::string& text, int base = 0) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    // The whole word must be a number: "12x" stops at the x and is refused. A value too big for
    // long comes back as the type's limit, which the callers' range checks then reject.
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    return value;
}

// Reads `count` numbers from words[first..] within [low, high].
bool Numbers(const std::vector<std::string>& words, std::size_t first, std::size_t count, long low,
             long high, std::vector<int>& out) {
    // An exact match, so surplus words are refused as well as missing ones, and after success the
    // caller can index `count` entries of `out`.
    if (words.size() != first + count) {
        return false;
    }
    for (std::size_t i = first; i < words.size(); ++i) {
        const auto n = Number(words[i]);
        if (!n || *n < low || *n > high) {
            return false;
        }
        out.push_back(static_cast<int>(*n));
    }
    return true;
}

}  // namespace

std::string RunControlCommand(SimDrive& drive, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    if (words.empty()) {
        return "error: empty command";
    }
    const std::string& cmd = words[0];
    std::vector<int> n;
    const std::string usage = "error: usage: ";
    if (cmd == "drop") {
        if (!Numbers(words, 1, 1, 0, 1000000, n))
            return usage + "drop N";
        drive.DropReplies(n[0]);
    } else if (cmd == "crc") {
        if (!Numbers(words, 1, 1, 0, 1000000, n))
            return usage + "crc N";
        drive.CorruptCrc(n[0]);
    } else if (cmd == "truncate") {
        if (!Numbers(words, 1, 2, 0, 1000000, n))
            return usage + "truncate N KEEP";
        drive.TruncateReplies(n[0], n[1]);
    } else if (cmd == "station") {
        // One range serves both numbers, so a tighter limit on the second is tested afterwards:
        // "station 3 300" passes the first test and fails at 300 > 255. `n[1]` is read only once
        // Numbers has succeeded.
        if (!Numbers(words, 1, 2, 0, 1000000, n) || n[1] > 255)
            return usage + "station N S";
        drive.AnswerFromStation(n[0], n[1]);
    } else if (cmd == "echo") {
        if (!Numbers(words, 1, 1, 0, 1000000, n))
            return usage + "echo N";
        drive.AlterEchoes(n[0]);
    } else if (cmd == "exception" && words.size() >= 2 && words[1] == "reg") {
        if (!Numbers(words, 2, 2, 0, 65535, n) || n[1] > 255)
            return usage + "exception reg R X";
        drive.ExceptionForRegister(n[0], n[1]);
    } else if (cmd == "exception" && words.size() >= 2 && words[1] == "fn") {
        if (!Numbers(words, 2, 2, 0, 255, n))
            return usage + "exception fn F X";
        drive.ExceptionForFunction(n[0], n[1]);
    } else if (cmd == "delay") {
        if (!Numbers(words, 1, 2, 0, 60000, n))
            return usage + "delay N MS";
        drive.DelayReplies(n[0], n[1]);
    } else if (cmd == "adapter") {
        // The word count picks one of the two forms, so `n` is filled by a single call. A bare
        // "adapter" goes to the second test and fails there.
        if (words.size() == 2 && !Numbers(words, 1, 1, 0, 1000, n))
            return usage + "adapter MS [JITTER_MS]";
        if (words.size() != 2 && !Numbers(words, 1, 2, 0, 1000, n))
            return usage + "adapter MS [JITTER_MS]";
        drive.SetAdapterLatency(n[0], n.size() > 1 ? n[1] : 0);
    } else if (cmd == "garbage") {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 1; i < words.size(); ++i) {
            // Base 16 with or without the 0x prefix: "10" is the byte 16.
            const auto b = Number(words[i], 16);
            if (!b || *b < 0 || *b > 255)
                return usage + "garbage HEX...";
            bytes.push_back(static_cast<std::uint8_t>(*b));
        }
        if (bytes.empty())
            return usage + "garbage HEX...";
        drive.SendGarbage(bytes);
    } else if (cmd == "close" && words.size() == 1) {
        drive.CloseLine();
    } else if (cmd == "clear" && words.size() == 1) {
        drive.ClearFaults();
    } else if (cmd == "alarm") {
        if (!Numbers(words, 1, 1, 0, 65535, n))
            return usage + "alarm CODE";
        drive.SetAlarmCode(static_cast<std::uint16_t>(n[0]));
    } else if (cmd == "set") {
        // The low limit is there for VALUE, and ADDR is held to zero or more separately. A
        // negative value is stored as its 16-bit two's complement, so -1 becomes 65535.
        if (!Numbers(words, 1, 2, -32768, 65535, n) || n[0] < 0)
            return usage + "set ADDR VALUE";
        drive.SetHolding(n[0], static_cast<std::uint16_t>(n[1]));
    } else if (cmd == "get") {
        if (!Numbers(words, 1, 1, 0, 65535, n))
            return usage + "get ADDR";
        return std::to_string(drive.Holding(n[0]));
    } else if (cmd == "input" || cmd == "coil") {
        if (!Numbers(words, 1, 2, 0, 65535, n) || n[1] > 1)
            return usage + cmd + " I 0|1";
        if (cmd == "input") {
            drive.SetDiscreteInput(n[0], n[1] != 0);
        } else {
            drive.SetCoil(n[0], n[1] != 0);
        }
    } else if (cmd == "select") {
        if (!Numbers(words, 1, 1, 0, 255, n))
            return usage + "select STATION";
        if (!drive.SelectStation(n[0]))
            return "error: no drive at station " + std::to_string(n[0]);
    } else if (cmd == "overflows" && words.size() == 1) {
        return std::to_string(drive.SampleOverflows());
    } else {
        // Also reached by a known word in the wrong form, such as "close now" or "exception"
        // without reg or fn.
        return "error: unknown command " + cmd;
    }
    return "ok";
}

}  // namespace sim
