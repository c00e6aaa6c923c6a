/*
 * Turns UTF-16 text into a real file on disk and runs the configuration reader over it. The text
 * becomes little-endian bytes, and the bytes go unchanged into a file inside a temporary
 * directory. The parsed object comes back by value, so callers need not hold on to the file
 * object.
 */
#pragma once
// Small Define.cfg files written from UTF-16 literals, for the configuration tests.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "config/read_cfg_file.h"
#include "support/temp_dir.h"

inline std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t u : text) {
        // The low byte goes first whatever the host's byte order, and no byte order mark is added.
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// Lines joined with CR LF, each line ended by one, as configuration files are saved.
inline std::u16string CrLfLines(std::initializer_list<std::u16string_view> lines) {
    std::u16string text;
    for (auto line : lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

class CfgTestFile {
public:
    explicit CfgTestFile(std::u16string_view text) : CfgTestFile(Utf16LeBytes(text), 0) {}
    // The unused int only tells raw bytes from text, so a test can also write content that is not
    // whole UTF-16 units.
    CfgTestFile(const std::string& bytes, int) : path_(dir_.path() / "Define.cfg") {
        std::ofstream out(path_, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::filesystem::path& path() const { return path_; }

private:
    // Must stay declared before path_, whose initialiser calls dir_.path().
    TempDir dir_;
    std::filesystem::path path_;
};

inline CReadCfgFile ReadCfgText(std::u16string_view text) {
    CfgTestFile file(text);
    CReadCfgFile cfg;
    cfg.ReadConfigFile(file.path());
    return cfg;
}

inline CReadCfgFile ReadCfgLines(std::initializer_list<std::u16string_view> lines) {
    return ReadCfgText(CrLfLines(lines));
}
