#pragma once
// The core keeps its texts as std::u16string; the widgets show QStrings.

#include <QString>
#include <string>

inline QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
