#pragma once
// The core keeps its texts as std::u16string; the widgets show QStrings.
// File names cross the same way: a narrow std::string is read in the ANSI code
// page on Windows, where a folder named in Chinese would become another name.

#include <QString>
#include <filesystem>
#include <string>

inline QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

inline std::filesystem::path ToFsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

inline QString FromFsPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}
