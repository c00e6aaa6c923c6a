// Parameter files come from anywhere the user points the load dialog at.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "drive/params/parameter_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Half the runs expect the counts the file itself claims, so the value
    // reading is reached; the others expect a fixed configuration.
    std::array<int, 5> expected = {40, 30, 20, 10, 5};
    if (size >= 24 && (data[0] & 1) != 0) {
        for (std::size_t g = 0; g < 5; ++g) {
            const std::size_t at = 4 + 4 * g;
            expected[g] = static_cast<int>(static_cast<std::uint32_t>(data[at]) |
                                           (static_cast<std::uint32_t>(data[at + 1]) << 8)) %
                          101;
        }
    }
    const ParameterFileLoad load = DecodeParameterFile(bytes, expected);
    if (load.status == ParameterFileStatus::Ok) {
        for (std::size_t g = 0; g < 5; ++g) {
            if (load.values[g].size() != static_cast<std::size_t>(expected[g])) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
