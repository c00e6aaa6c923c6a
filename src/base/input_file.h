#pragma once
// The check every file the program reads passes first. A directory makes a
// stream reader throw, a FIFO blocks the open for ever and a device such as
// /dev/zero never ends, so only regular files of a sane size are read.

#include <cstdint>
#include <filesystem>
#include <string>

// Upper sizes of the files the program reads: each far above any real one.
inline constexpr std::uintmax_t kMaxConfigFileBytes = 16u << 20;
inline constexpr std::uintmax_t kMaxCamCsvBytes = 4u << 20;
inline constexpr std::uintmax_t kMaxWaveformFileBytes = 1024u << 20;
inline constexpr std::uintmax_t kMaxSmallFileBytes = 64u << 10;  // settings, parameters

// Empty when `path` names a regular file (after links) of at most `maxBytes`;
// otherwise why not, in words for the user.
std::string InputFileProblem(const std::filesystem::path& path, std::uintmax_t maxBytes);
