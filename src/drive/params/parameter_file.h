#pragma once
// The parameter file (*.dat), little-endian: int32 total length (26 + 2 * S),
// five int32 counts of P0..P4, the S int16 register words of P0..P4 in order,
// then the end mark 0xFEFE.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

using ParameterGroupValues = std::array<std::vector<std::int16_t>, 5>;

inline constexpr std::uint16_t kParameterFileEndMark = 0xFEFE;

// The words of each group taken from the image (registers 100 * g ..).
ParameterGroupValues GroupsFromImage(std::span<const std::int16_t, 500> image,
                                     const std::array<int, 5>& counts);

std::vector<std::uint8_t> EncodeParameterFile(const ParameterGroupValues& groups);

// Writes through a temporary file in the same folder and a rename, so a
// failed backup never destroys an existing file. `progress` (optional) is told
// 40 after the header, then 55, 70, 85 and 90 after P0..P3.
bool WriteParameterFile(const std::filesystem::path& path, const ParameterGroupValues& groups,
                        std::string* error = nullptr,
                        const std::function<void(int)>& progress = nullptr);

enum class ParameterFileStatus {
    Ok,
    OpenFailed,      // the file cannot be opened or read
    LengthMismatch,  // the length word is not the file's length, or the file
                     // is shorter than its counts claim
    CountMismatch,   // `group` names the first count that differs
};

struct ParameterFileLoad {
    ParameterFileStatus status = ParameterFileStatus::OpenFailed;
    int group = -1;
    ParameterGroupValues values;  // filled only when status is Ok
};

// Checks in order: the length word against the real length, then each count
// against `expected`; never reads past the end. The end mark is not required.
ParameterFileLoad DecodeParameterFile(std::span<const std::uint8_t> bytes,
                                      const std::array<int, 5>& expected);
ParameterFileLoad ReadParameterFile(const std::filesystem::path& path,
                                    const std::array<int, 5>& expected);

// "文件中P2表的长度与当前表格P2长度不一致" for group 2.
std::u16string CountMismatchText(int group);
