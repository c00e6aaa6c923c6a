/*
 * Turns the five groups of register words into the bytes of a parameter file and back. On the way
 * out, words cut from the image are encoded into one buffer, which goes to the atomic writer piece
 * by piece. On the way in, the file is read into memory under a size cap and its values are
 * decoded once the length word and the counts agree with what the caller expects. Encoder and
 * decoder share the header size and the little-endian layout, so a change to either must be made
 * in both.
 */
#include "drive/params/parameter_file.h"

#include "base/atomic_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/input_file.h"

namespace {

constexpr std::size_t kHeaderBytes = 24;  // length word and five counts

// Shifting an unsigned copy keeps the byte order independent of the host and gives negative values
// their two's complement bytes: 226 becomes E2 00 00 00.
void PutLe32(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Does no bounds check of its own: the caller must have made sure that four bytes exist from `at`.
// Each byte is widened to 32 unsigned bits first, so that the shift by 24 cannot run into a sign
// bit.
std::int32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint32_t v = std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
                            (std::uint32_t{bytes[at + 2]} << 16) |
                            (std::uint32_t{bytes[at + 3]} << 24);
    return static_cast<std::int32_t>(v);
}

// The word is put together unsigned and then reinterpreted, so the bytes 9C FF give 0xFF9C, which
// is -100. The caller checks the bounds.
std::int16_t GetLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(bytes[at] | (std::uint16_t{bytes[at + 1]} << 8)));
}

}  // namespace

ParameterGroupValues GroupsFromImage(std::span<const std::int16_t, 500> image,
                                     const std::array<int, 5>& counts) {
    ParameterGroupValues groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // A group owns 100 registers, so a larger count would take words of the next group or run
        // past the image, and a negative one would wrap to a huge size. A count of 30 for group 1
        // takes registers 100 to 129.
        const auto n = static_cast<std::size_t>(std::clamp(counts[g], 0, 100));
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(100 * g);
        groups[g].assign(first, first + static_cast<std::ptrdiff_t>(n));
    }
    return groups;
}

std::vector<std::uint8_t> EncodeParameterFile(const ParameterGroupValues& groups) {
    std::size_t words = 0;
    for (const auto& g : groups) {
        words += g.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + 2 * words + 2);
    // The length word counts itself, the counts and the end mark: 100 words in all give 24 + 200 +
    // 2 = 226.
    PutLe32(out, static_cast<std::int32_t>(kHeaderBytes + 2 * words + 2));
    for (const auto& g : groups) {
        PutLe32(out, static_cast<std::int32_t>(g.size()));
    }
    for (const auto& g : groups) {
        for (const std::int16_t v : g) {
            PutLe16(out, static_cast<std::uint16_t>(v));
        }
    }
    PutLe16(out, kParameterFileEndMark);
    return out;
}

bool WriteParameterFile(const std::filesystem::path& path, const ParameterGroupValues& groups,
                        std::string* error, const std::function<void(int)>& progress) {
    const std::vector<std::uint8_t> bytes = EncodeParameterFile(groups);
    AtomicFileWriter out(path);
    auto fail = [&] {
        if (error != nullptr) {
            *error = out.Error();
        }
        return false;
    };
    // Written piece by piece so a caller's progress follows the groups.
    std::size_t at = 0;
    // `end` is an offset from the start of the buffer, not a length. `at` moves on even when the
    // write fails, so a failure must end the whole function, as each caller here does.
    auto writeUpTo = [&](std::size_t end) {
        const bool ok = out.Write(bytes.data() + at, end - at);
        at = end;
        return ok;
    };
    if (!writeUpTo(kHeaderBytes)) {
        return fail();
    }
    // The -1 suppresses a report after the last group, because the end mark and the commit are
    // still to come.
    static constexpr std::array<int, 5> kAfterGroup = {55, 70, 85, 90, -1};
    if (progress) {
        progress(40);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!writeUpTo(at + 2 * groups[g].size())) {
            return fail();
        }
        if (progress && kAfterGroup[g] >= 0) {
            progress(kAfterGroup[g]);
        }
    }
    // Only the two bytes of the end mark are left here. Commit comes last and only after every
    // write succeeded, since it is the step that replaces the existing file.
    if (!writeUpTo(bytes.size()) || !out.Commit()) {
        return fail();
    }
    return true;
}

ParameterFileLoad DecodeParameterFile(std::span<const std::uint8_t> bytes,
                                      const std::array<int, 5>& expected) {
    ParameterFileLoad result;
    result.status = ParameterFileStatus::LengthMismatch;
    // The size test has to come first, as the length word can be read only when four bytes exist.
    if (bytes.size() < 4 || static_cast<std::uint32_t>(GetLe32(bytes, 0)) != bytes.size()) {
        return result;
    }
    std::size_t words = 0;
    for (int g = 0; g < 5; ++g) {
        const std::size_t at = 4 + 4 * static_cast<std::size_t>(g);
        // Ten bytes with a correct length word get this far: the first count ends at 8 and is
        // compared, the second would end at 12 and is refused here if the first matched.
        if (at + 4 > bytes.size()) {
            return result;  // the counts themselves are cut off
        }
        if (GetLe32(bytes, at) != expected[static_cast<std::size_t>(g)]) {
            result.status = ParameterFileStatus::CountMismatch;
            result.group = g;
            return result;
        }
        words += static_cast<std::size_t>(std::max(expected[static_cast<std::size_t>(g)], 0));
    }
    // This one check covers all reads of the loop below, which has none of its own. The two bytes
    // of the end mark are left out of the sum, so 100 words need 224 bytes.
    if (kHeaderBytes + 2 * words > bytes.size()) {
        return result;  // shorter than its counts claim
    }
    std::size_t at = kHeaderBytes;
    for (std::size_t g = 0; g < 5; ++g) {
        const auto n = static_cast<std::size_t>(std::max(expected[g], 0));
        result.values[g].resize(n);
        for (std::size_t k = 0; k < n; ++k, at += 2) {
            result.values[g][k] = GetLe16(bytes, at);
        }
    }
    result.status = ParameterFileStatus::Ok;
    return result;
}

ParameterFileLoad ReadParameterFile(const std::filesystem::path& path,
                                    const std::array<int, 5>& expected) {
    if (!InputFileProblem(path, kMaxSmallFileBytes).empty()) {
        return {};  // a directory, FIFO or device is no parameter file
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // Parameter files are a few hundred bytes; anything far larger is not one,
    // and is refused by its length word without being read whole.
    constexpr std::size_t kLargest = 4096;
    std::vector<std::uint8_t> bytes;
    char buffer[512];
    // The last, partial read sets the fail state but still delivers bytes, so gcount has to be
    // asked too. A file of 600 bytes arrives as 512 and then 88.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kLargest) {
            ParameterFileLoad tooLong;
            tooLong.status = ParameterFileStatus::LengthMismatch;
            return tooLong;
        }
    }
    // Reaching the end also leaves the stream failed, so only bad() tells a real read error from a
    // normal finish.
    if (in.bad()) {
        return {};
    }
    return DecodeParameterFile(bytes, expected);
}

std::u16string CountMismatchText(int group) {
    // Makes a single digit, so `group` must lie within 0 to 9.
    const char16_t digit = static_cast<char16_t>(u'0' + group);
    return std::u16string(u"文件中P") + digit + u"表的长度与当前表格P" + digit + u"长度不一致";
}
