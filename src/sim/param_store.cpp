/*
 * Builds the factory parameter set and moves parameter words to and from a text file. The file is
 * a header line followed by one "address value" line per parameter, with values as unsigned 16-bit
 * words. Saving writes a complete temporary file before it replaces the old one; loading checks
 * the header and then overlays the valid lines on the words the caller passes in.
 */
#include "sim/param_store.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

constexpr const char* kHeader = "kelvara-sim-parameters 1";

// One write may take only part of the text, so it loops until all is out. On failure errno is left
// for the caller to report.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ParameterWords FactoryValues(const SimConfig& config) {
    ParameterWords words{};
    for (int address = 0; address < kParameterCount; ++address) {
        const ParameterRule& rule = config.parameters[static_cast<std::size_t>(address)];
        // A drive leaves the factory able to jog: a modest speed and ramps.
        int value = 0;
        // A factory value in the table row wins over the JOG defaults below.
        if (rule.hasFactory) {
            value = rule.factory;
        } else if (address == config.jogSpeedAddress) {
            value = 100;
        } else if (address == config.jogAccelAddress || address == config.jogDecelAddress) {
            value = 200;
        }
        if (rule.defined) {
            // The upper limit comes first so that the lower one has the last word: with crossed
            // limits 10 and 5, a value of 7 becomes 5 and then 10.
            if (value > rule.maximum) {
                value = rule.maximum;
            }
            if (value < rule.minimum) {
                value = rule.minimum;
            }
        }
        // Negative values are kept as two's complement, so -5 is stored as 65531.
        words[static_cast<std::size_t>(address)] = static_cast<std::uint16_t>(value);
    }
    return words;
}

bool SaveParameters(const std::filesystem::path& path, const ParameterWords& words,
                    std::string* error) {
    std::ostringstream text;
    text << kHeader << '\n';
    for (std::size_t i = 0; i < words.size(); ++i) {
        text << i << ' ' << words[i] << '\n';
    }
    // Placed beside the target because a rename only replaces a file within one file system.
    // mkstemp fills in the X characters in place, so temp then holds the real name.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        if (error != nullptr) {
            *error = "cannot create " + temp + ": " + std::strerror(errno);
        }
        return false;
    }
    // The data is synced before the rename, so the final name is not given to a file whose
    // contents are still unwritten.
    const bool written = WriteAll(fd, text.str()) && ::fsync(fd) == 0;
    // Saved because close may change errno; a failed rename reports its own errno instead.
    const int savedErrno = errno;
    ::close(fd);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        const int why = written ? errno : savedErrno;
        ::unlink(temp.c_str());
        if (error != nullptr) {
            *error = "cannot write " + path.string() + ": " + std::strerror(why);
        }
        return false;
    }
    return true;
}

bool LoadParameters(const std::filesystem::path& path, ParameterWords& words) {
    std::ifstream in(path);
    std::string line;
    // Rejected before words is touched, so the caller's values stay whole.
    if (!in || !std::getline(in, line) || line != kHeader) {
        return false;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long address = -1;
        long value = -1;
        // Parsed as long so that 70000 is skipped instead of wrapping into 16 bits. Addresses
        // without a valid line keep their value, and a repeated address takes its last one.
        if (fields >> address >> value && address >= 0 && address < kParameterCount && value >= 0 &&
            value <= 0xFFFF) {
            words[static_cast<std::size_t>(address)] = static_cast<std::uint16_t>(value);
        }
    }
    return true;
}

}  // namespace sim
