/*
 * Opens the configuration file, lets a CfgFileReader fill this object's lists from it, and cuts
 * the UTF-16LE byte stream into lines. The file handle belongs to ReadConfigFile, which closes it
 * after the run.
 */
#include "config/read_cfg_file.h"

#include <cstdio>

#include "base/input_file.h"
#include "config/cfg_file_reader.h"

namespace {

// Binary mode, because text mode on Windows would translate bytes and break the two-byte units.
std::FILE* OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace

void CReadCfgFile::ReadConfigFile(const std::filesystem::path& path) {
    ReadConfigFile(path, nullptr);
}

bool CReadCfgFile::ReadConfigFile(const std::filesystem::path& path, CfgFindings* findings) {
    if (!InputFileProblem(path, kMaxConfigFileBytes).empty()) {
        return false;  // treated like a file that cannot be opened
    }
    std::FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return false;
    }
    CfgFileReader(*this, file, findings).Run();
    // Must be asked before fclose, after which the stream may not be touched.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    return !readError;
}

bool CReadCfgFile::ReadConfigLine(std::FILE* file, std::u16string& buffer) {
    return ReadCfgLine(file, buffer, nullptr);
}

bool ReadCfgLine(std::FILE* file, std::u16string& buffer, bool* endedByLineFeed) {
    buffer.clear();
    if (endedByLineFeed != nullptr) {
        *endedByLineFeed = false;
    }
    // After a read error the stream may still hand out bytes; reading ends anyway.
    if (std::ferror(file) != 0) {
        return false;
    }
    bool anyUnit = false;
    for (;;) {
        const int lo = std::getc(file);
        if (lo == EOF) {
            break;
        }
        const int hi = std::getc(file);
        if (hi == EOF) {
            break;  // an odd trailing byte is not a unit
        }
        anyUnit = true;
        // The low byte comes first: 41 00 gives 0x0041, "A".
        const auto unit = static_cast<char16_t>(lo | (hi << 8));
        if (unit == u'\n') {
            if (endedByLineFeed != nullptr) {
                *endedByLineFeed = true;
            }
            return true;
        }
        if (unit == u'\0') {
            return true;
        }
        if (unit == u'\r') {
            continue;
        }
        buffer.push_back(unit);
        // A line longer than the limit is delivered in pieces: of 600 units, the next call returns
        // the remaining 88.
        if (unit == u'\f' || unit == u'\x1A' || buffer.size() == CReadCfgFile::kMaxLineUnits) {
            return true;
        }
    }
    // True for a last line without an ending, even if it held just a carriage return and the
    // buffer is empty.
    return anyUnit;
}
