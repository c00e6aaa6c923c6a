/*
 * Turns the loaded configuration into JSON text by appending to one growing string, without a JSON
 * library. ConfigToJson writes the keys in a fixed order and hands the lists to AppendTexts or
 * AppendRecords, and both pass their texts through JsonString, which does the escaping. The
 * separators are written by hand, so each piece relies on what has already been put before it.
 */
#include "config/cfg_json.h"

#include <cstdio>

#include "base/text_util.h"

namespace {

void AppendEscape(std::string& out, unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", unit);
    out += buffer;
}

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void AppendTexts(std::string& out, const std::vector<std::u16string>& list) {
    out += "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "" : ", ";
        out += JsonString(list[i]);
    }
    out += "]";
}

// A template because the record types differ in their number of columns. An empty list stays "[]"
// on one line, otherwise each record gets its own line.
template <class Record>
void AppendRecords(std::string& out, const std::vector<Record>& list) {
    out += "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "\n    [" : ",\n    [";
        const auto& columns = list[i].columns;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            out += c == 0 ? "" : ", ";
            out += JsonString(columns[c]);
        }
        out += "]";
    }
    out += list.empty() ? "]" : "\n  ]";
}

}  // namespace

std::string JsonString(std::u16string_view text) {
    std::string out = "\"";
    // Start of the run not yet written. Plain text is converted in whole runs, so a surrogate pair
    // reaches U16ToUtf8 in one piece. For a"b the quote at 1 flushes "a", plainFrom becomes 2, and
    // the last flush writes "b".
    std::size_t plainFrom = 0;
    auto flush = [&](std::size_t upTo) {
        if (upTo > plainFrom) {
            out += U16ToUtf8(text.substr(plainFrom, upTo - plainFrom));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        const char* shortForm = u == u'"'    ? "\\\""
                                : u == u'\\' ? "\\\\"
                                : u == u'\r' ? "\\r"
                                : u == u'\n' ? "\\n"
                                : u == u'\t' ? "\\t"
                                             : nullptr;
        // Looks both ways, since the loop meets each half of a pair separately. In high, high, low
        // only the first unit is lone.
        const bool paired = (IsHigh(u) && i + 1 < text.size() && IsLow(text[i + 1])) ||
                            (IsLow(u) && i > 0 && IsHigh(text[i - 1]));
        const bool lone = (IsHigh(u) || IsLow(u)) && !paired;
        if (shortForm == nullptr && u >= 0x20 && !lone) {
            continue;
        }
        flush(i);
        if (shortForm != nullptr) {
            out += shortForm;
        } else {
            AppendEscape(out, u);
        }
        plainFrom = i + 1;
    }
    flush(text.size());
    out += "\"";
    return out;
}

std::string ConfigToJson(const CReadCfgFile& cfg) {
    std::string out = "{\n  \"showScreenTexts\": ";
    AppendTexts(out, cfg.showScreenTexts);
    out += ",\n  \"parameterRemarks\": ";
    AppendTexts(out, cfg.parameterRemarks);
    out += ",\n  \"functionDescriptions\": ";
    AppendTexts(out, cfg.functionDescriptions);
    out += ",\n  \"parameterTables\": [";
    for (std::size_t g = 0; g < cfg.parameterTables.size(); ++g) {
        out += g == 0 ? "\n  " : ",\n  ";
        AppendRecords(out, cfg.parameterTables[g]);
    }
    out += "\n  ]";
    // Starts with a comma, so at least one key must already stand in the object. The key is
    // written unescaped and must need no escaping.
    const auto section = [&out](const char* key, const auto& list) {
        out += ",\n  \"";
        out += key;
        out += "\": ";
        AppendRecords(out, list);
    };
    section("servoStates", cfg.servoStates);
    section("waveformVariables", cfg.waveformVariables);
    section("alarms", cfg.alarms);
    section("ioInputChecks", cfg.ioInputChecks);
    section("ioOutputChecks", cfg.ioOutputChecks);
    section("inAllocations", cfg.inAllocations);
    section("outAllocations", cfg.outAllocations);
    section("inValues", cfg.inValues);
    section("outValues", cfg.outValues);
    section("jogParameters", cfg.jogParameters);
    section("ecamAddresses", cfg.ecamAddresses);
    out += "\n}\n";
    return out;
}
