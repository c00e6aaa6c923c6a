#pragma once
// Recordings of the waveform page (*.kvw): little-endian values without a
// signature or version: a 137-byte fixed part (page settings, then the graph's
// x window and rulers) followed by one record per graph line. The number of
// records is not stored; the reader asks for as many as the graph has lines.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline constexpr std::size_t kWaveformFixedBytes = 137;
inline constexpr std::size_t kWaveformLineHeaderBytes = 45;
// A graph line keeps at most this many points, so no recording of `lineCount`
// lines is longer than MaxWaveformFileBytes(lineCount).
inline constexpr std::size_t kWaveformMaxLinePoints = 100000;
inline constexpr std::uintmax_t MaxWaveformFileBytes(int lineCount) {
    return kWaveformFixedBytes + static_cast<std::uintmax_t>(lineCount < 0 ? 0 : lineCount) *
                                     (kWaveformLineHeaderBytes + 8 * kWaveformMaxLinePoints);
}

struct WaveformLineRecord {
    std::int32_t lineId = 0;
    std::int32_t color = 0;  // 0x00BBGGRR
    double homeMax = 0;
    double homeMin = 0;
    double viewMax = 0;
    double viewMin = 0;
    bool visible = true;
    std::vector<double> points;  // oldest first
};

struct WaveformFile {
    // Page part.
    std::array<std::int32_t, 4> unitsPerDivision{};
    std::array<std::int32_t, 4> shiftAmount{};
    std::array<std::int32_t, 4> channelColor{};
    std::int32_t samplePeriod = 1;
    std::int32_t xPointsPerDivision = 100;
    std::int32_t scrollStep = 50;
    std::array<std::int32_t, 4> comboSelection{};  // -1: none
    // Graph part.
    std::int32_t xStep = 1;
    std::int32_t windowPoints = 1000;
    double homeXMin = 0;
    double homeXMax = 0;
    double viewXMin = 0;
    double viewXMax = 0;
    bool xRulersShown = false;
    std::int32_t xRuler1 = 50;
    std::int32_t xRuler2 = 150;
    std::int32_t channelRuler = 0;
    std::int32_t yRuler1 = 50;
    std::int32_t yRuler2 = 150;
    std::vector<WaveformLineRecord> lines;
};

// A new recording with the waveform page's display defaults: four lines of
// ±100 000 in red, green, blue and pink, 1000 points per window.
WaveformFile DefaultWaveformFile(int samplePeriod);

std::vector<std::uint8_t> EncodeWaveformFile(const WaveformFile& file);

// Decodes the fixed part and exactly `lineCount` line records. A file that ends
// early, a graph part with a step of 0 or less or an x window that is no
// number, or a record with a negative point count, fails with `error` set and
// `out` left unspecified; bytes after the last record are ignored.
bool DecodeWaveformFile(const std::uint8_t* data, std::size_t size, int lineCount,
                        WaveformFile& out, std::u16string& error);

bool WriteWaveformFile(const std::filesystem::path& path, const WaveformFile& file);
enum class WaveformReadResult { Ok, CannotOpen, Damaged };
// CannotOpen when the file cannot be opened or read; Damaged (with `error` set)
// when its contents are cut short or inconsistent, or when the file is longer
// than any recording can be (refused before it is read into memory).
WaveformReadResult ReadWaveformFile(const std::filesystem::path& path, int lineCount,
                                    WaveformFile& out, std::u16string& error);
