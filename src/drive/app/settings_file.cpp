/*
 * Keeps the three serial selections in a fixed 12-byte record. The bytes are assembled by shifts,
 * so the file reads the same whatever the host's byte order. Loading falls back to zeros on any
 * failure, so a caller cannot tell that from stored zeros.
 */
#include "drive/app/settings_file.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>
#include "base/atomic_file.h"

#include "base/input_file.h"

namespace {

std::int32_t ReadLe32(const unsigned char* p) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never
    // shifts into a sign bit. Bytes 2C 01 00 00 give 300.
    const std::uint32_t v = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                            (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    return static_cast<std::int32_t>(v);
}

void WriteLe32(unsigned char* p, std::int32_t value) {
    // The unsigned form wraps modulo 2^32: -1 is stored as four FF bytes and ReadLe32 turns them
    // back into -1.
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

}  // namespace

SerialSelections LoadSettings(const std::filesystem::path& path) {
    if (!InputFileProblem(path, kMaxSmallFileBytes).empty()) {
        return {};  // reading a FIFO here would hang the start-up
    }
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 12> bytes{};
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
        return {};  // a short file is treated like a missing one
    }
    // The offsets 0, 4 and 8 must stay in step with SaveSettings; bytes after the twelfth are
    // ignored.
    return {ReadLe32(bytes.data()), ReadLe32(bytes.data() + 4), ReadLe32(bytes.data() + 8)};
}

bool SaveSettings(const std::filesystem::path& path, const SerialSelections& s) {
    std::array<unsigned char, 12> bytes{};
    WriteLe32(bytes.data(), s.portIndex);
    WriteLe32(bytes.data() + 4, s.baudIndex);
    WriteLe32(bytes.data() + 8, s.stationIndex);

    return WriteFileAtomically(path, std::span<const std::uint8_t>(bytes.data(), bytes.size()));
}
