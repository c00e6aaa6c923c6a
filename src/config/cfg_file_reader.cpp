/*
 * Reads a configuration file section by section into the lists of a CReadCfgFile. Run looks for
 * header lines such as "[<12>]" and passes their number to ReadSection, whose readers pull lines
 * through Next until "#END" or the end of the file, all sharing one current line and line number.
 * Each reader empties its lists first, so a repeated section replaces the earlier one. Findings
 * are gathered beside the reading and do not change its result. Section 9 has to come before the
 * parameter tables, because their references are resolved as each row is read.
 */
#include "config/cfg_file_reader.h"

#include <string>

namespace {

constexpr std::u16string_view kCrLf = u"\r\n";

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::u16string_view text, char16_t unit) {
    return text.find(unit) != std::u16string_view::npos;
}

// An entry of sections 0 and 9 may span lines; its text is what stands between
// the first "[" and the last "]" of its lines joined with CR LF.
struct TextEntry {
    std::u16string joined;
    bool opened = false;
    bool closed = false;
    // Meaningful only while opened is set; Reset leaves it alone because the next "[" overwrites
    // it.
    int firstLine = 0;

    void Reset() {
        joined.clear();
        opened = false;
        closed = false;
    }
};

enum class EntryStep { kNotOpened, kIncomplete, kComplete, kDropped };

// Feeds one line of a section to the entry. Lines before its "[" are skipped
// (kNotOpened), although a "]" among them already counts as closing. Once a
// line has closed it, the entry is emptied again: kComplete with its text in
// `text`, or kDropped when no "]" stands after its "[".
EntryStep FeedEntryLine(TextEntry& entry, std::u16string_view line, int lineNo,
                        std::u16string& text) {
    if (Contains(line, u'[')) {
        if (!entry.opened) {
            entry.firstLine = lineNo;
        }
        entry.opened = true;
    }
    if (Contains(line, u']')) {
        entry.closed = true;
    }
    if (!entry.opened) {
        return EntryStep::kNotOpened;
    }
    // Lines before the "[" are not joined, so a "]" on one of them sets closed but is missing from
    // the text: "]" followed by "[abc" ends as kDropped.
    entry.joined += line;
    if (!entry.closed) {
        entry.joined += kCrLf;
        return EntryStep::kIncomplete;
    }
    // Taking the outermost pair keeps inner brackets: "[a]b]" yields "a]b".
    const std::size_t first = entry.joined.find(u'[');
    const std::size_t last = entry.joined.rfind(u']');
    const bool found = last != std::u16string::npos && last > first;
    if (found) {
        text = entry.joined.substr(first + 1, last - first - 1);
    }
    entry.Reset();
    return found ? EntryStep::kComplete : EntryStep::kDropped;
}

enum class ColumnsResult { kComplete, kTooFewColumns, kMissingBracket };

// Takes the successive bracketed texts of one record line. In lenient sections a
// missing "]" for the last column still completes the record, that column empty.
template <std::size_t N>
ColumnsResult TakeColumns(std::u16string_view line, std::array<std::u16string, N>& columns,
                          bool lenient) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t open = line.find(u'[', pos);
        if (open == std::u16string_view::npos) {
            return ColumnsResult::kTooFewColumns;
        }
        const std::size_t close = line.find(u']', pos);
        if (close == std::u16string_view::npos) {
            // With N = 2, "#[a][b" completes as "a" and an empty text in a lenient section, and is
            // dropped in a strict one.
            if (lenient && i + 1 == N) {
                columns[i].clear();
                return ColumnsResult::kComplete;
            }
            return ColumnsResult::kMissingBracket;
        }
        // A "]" before the "[" gives an empty column; the "[" is searched again
        // for the next column.
        if (close > open) {
            columns[i].assign(line.substr(open + 1, close - open - 1));
        } else {
            columns[i].clear();
        }
        pos = close + 1;
    }
    return ColumnsResult::kComplete;
}

std::string DropReason(ColumnsResult result) {
    return result == ColumnsResult::kTooFewColumns ? "record dropped: too few columns"
                                                   : "record dropped: missing \"]\"";
}

}  // namespace

// Returns 0 to 17, or -1 for anything else. The header must start the line, while text after its
// "]" is ignored. Two digits are accepted only from 10 to 17, so "[<07>]" and "[<18>]" both give
// -1. Callers index arrays with the result, so widening the range means checking those too.
int CfgHeaderNumber(std::u16string_view line) {
    if (!StartsWith(line, u"[<") || line.size() < 5) {
        return -1;
    }
    const char16_t d0 = line[2];
    if (d0 < u'0' || d0 > u'9') {
        return -1;
    }
    if (line[3] == u'>' && line[4] == u']') {
        return d0 - u'0';
    }
    if (d0 == u'1' && line.size() >= 6 && line[3] >= u'0' && line[3] <= u'7' && line[4] == u'>' &&
        line[5] == u']') {
        return 10 + (line[3] - u'0');
    }
    return -1;
}

bool CfgFileReader::Next() {
    bool lineFeed = false;
    if (!ReadCfgLine(file_, line_, &lineFeed)) {
        return false;
    }
    lineNo_ = nextLineNo_;
    // The number moves on only after a line feed; text read without one leaves the next piece on
    // the same line number.
    if (lineFeed) {
        ++nextLineNo_;
    }
    // section_ is -1 between sections, so a header met there is left to Run; inside a section it
    // is ordinary text and merely reported.
    if (findings_ != nullptr && section_ >= 0) {
        const int swallowed = CfgHeaderNumber(line_);
        if (swallowed >= 0) {
            Report(lineNo_, "header [<" + std::to_string(swallowed) +
                                ">] is read as part of this section (no \"#END\" before it)");
        }
    }
    return true;
}

bool CfgFileReader::AtEnd() const {
    // A prefix test: "#END" with anything after it also ends the section.
    return StartsWith(line_, u"#END");
}

void CfgFileReader::Report(int line, std::string reason) {
    if (findings_ != nullptr) {
        findings_->push_back({line, section_, std::move(reason)});
    }
}

void CfgFileReader::Run() {
    while (Next()) {
        const int section = CfgHeaderNumber(line_);
        if (section < 0) {
            if (findings_ != nullptr) {
                CheckOutsideLine();
            }
            continue;
        }
        if (findings_ != nullptr) {
            int& first = firstHeaderLine_[static_cast<std::size_t>(section)];
            // 0 stands for a section not met so far, which works because a recorded line number is
            // the header's own.
            if (first != 0) {
                // Set ahead of the report so that the finding carries this section's number
                // instead of -1.
                section_ = section;
                Report(lineNo_, "section occurs again (first at line " + std::to_string(first) +
                                    "): the earlier entries are discarded");
            } else {
                first = lineNo_;
            }
        }
        section_ = section;
        ReadSection(section);
        section_ = -1;
    }
}

// Lines between sections are comments; one that was meant as a header is not.
void CfgFileReader::CheckOutsideLine() {
    std::u16string_view rest(line_);
    const bool bom = StartsWith(rest, u"\uFEFF");
    std::size_t skip = bom ? 1 : 0;
    while (skip < rest.size() && (rest[skip] == u' ' || rest[skip] == u'\t')) {
        ++skip;
    }
    rest.remove_prefix(skip);
    const int hidden = CfgHeaderNumber(rest);
    // Run has already handled a header in the first column, so what counts here is one found after
    // skipping: "  [<3>]" gives skip 2 and hidden 3.
    if (hidden < 0 || skip == 0) {
        return;
    }
    const std::string header = "[<" + std::to_string(hidden) + ">]";
    Report(lineNo_, bom ? "header " + header + " hidden behind a byte-order mark: ignored"
                        : "header " + header + " preceded by blanks: ignored");
}

// The flag passed to ReadRecordSection says whether a missing "]" on the last column is tolerated.
void CfgFileReader::ReadSection(int section) {
    switch (section) {
        case 0:
            ReadTextSection();
            break;
        case 1:
            ReadRecordSection(cfg_.servoStates, false);
            break;
        case 2:
            ReadRecordSection(cfg_.inAllocations, true);
            break;
        case 3:
            ReadRecordSection(cfg_.outAllocations, true);
            break;
        case 4:
            ReadRecordSection(cfg_.inValues, true);
            break;
        case 5:
            ReadRecordSection(cfg_.outValues, true);
            break;
        case 6:
            ReadRecordSection(cfg_.ioInputChecks, true);
            break;
        case 7:
            ReadRecordSection(cfg_.ioOutputChecks, true);
            break;
        case 8:
            ReadAlarmSection();
            break;
        case 9:
            ReadKeyedSection();
            break;
        case 15:
            ReadRecordSection(cfg_.waveformVariables, false);
            break;
        case 16:
            ReadRecordSection(cfg_.jogParameters, true);
            break;
        case 17:
            ReadRecordSection(cfg_.ecamAddresses, true);
            break;
        default:
            // The cases above leave 10 to 14 of the possible header numbers, which become groups 0
            // to 4.
            ReadParameterTable(section - 10);
            break;
    }
}

void CfgFileReader::ReadTextSection() {
    cfg_.showScreenTexts.clear();
    TextEntry entry;
    while (Next() && !AtEnd()) {
        std::u16string text;
        const EntryStep step = FeedEntryLine(entry, line_, lineNo_, text);
        if (step == EntryStep::kComplete) {
            // A text's number is its position in this list, so a dropped text moves all later ones
            // down by one.
            cfg_.showScreenTexts.push_back(std::move(text));
        } else if (step == EntryStep::kDropped) {
            Report(lineNo_, "text dropped: no \"]\" after its \"[\"");
        }
    }
    if (entry.opened) {
        Report(entry.firstLine, "text dropped: its \"]\" never comes before the section ends");
    }
}

void CfgFileReader::ReadKeyedSection() {
    cfg_.parameterRemarks.clear();
    cfg_.functionDescriptions.clear();
    // Set even if the section turns out empty; it lets ResolveReference tell a missing entry from
    // a section that has not been reached.
    remarksRead_ = true;
    // Null between entries. A "#RK" or "#RM" line with "=" picks the list, and until that entry is
    // complete or dropped, further lines belong to it, even ones that look like a new key.
    std::vector<std::u16string>* target = nullptr;
    TextEntry entry;
    int entryLine = 0;  // where the entry's key stands, which may precede its "["
    while (Next() && !AtEnd()) {
        const bool remark = StartsWith(line_, u"#RK");
        const bool description = StartsWith(line_, u"#RM");
        if (target == nullptr) {
            if (!remark && !description) {
                continue;
            }
            if (!Contains(line_, u'=')) {
                Report(lineNo_, "keyed entry ignored: no \"=\"");
                continue;
            }
            target = remark ? &cfg_.parameterRemarks : &cfg_.functionDescriptions;
            entryLine = lineNo_;
        } else if ((remark || description) && !entry.opened) {
            Report(lineNo_, "keyed entry start read as the text of the entry at line " +
                                std::to_string(entryLine) + " (which has no \"[\")");
        }
        std::u16string text;
        // The key line is fed as well, so "#RK1=[text]" completes at once. The number in the key
        // is not used: entries are stored in the order they stand.
        const EntryStep step = FeedEntryLine(entry, line_, lineNo_, text);
        if (step == EntryStep::kNotOpened || step == EntryStep::kIncomplete) {
            continue;
        }
        if (step == EntryStep::kComplete) {
            target->push_back(std::move(text));
        } else {
            Report(lineNo_, "keyed entry dropped: no \"]\" after its \"[\"");
        }
        target = nullptr;
    }
    if (target != nullptr) {
        Report(entryLine, "keyed entry dropped: its \"]\" never comes before the section ends");
    }
}

template <class Record>
void CfgFileReader::ReadRecordSection(std::vector<Record>& list, bool lenient) {
    list.clear();
    // Reused for every line; a complete result means that all columns were assigned, so nothing
    // from an earlier or dropped record remains.
    Record record;
    while (Next() && !AtEnd()) {
        // "#END" starts with "#" too, which is why the loop condition tests for it first.
        if (!StartsWith(line_, u"#")) {
            continue;
        }
        const ColumnsResult result = TakeColumns(line_, record.columns, lenient);
        if (result != ColumnsResult::kComplete) {
            Report(lineNo_, DropReason(result));
            continue;
        }
        list.push_back(record);
    }
}

void CfgFileReader::ReadParameterTable(int group) {
    auto& table = cfg_.parameterTables[static_cast<std::size_t>(group)];
    table.clear();
    CReadCfgFile::_Parameter_Table record;
    while (Next() && !AtEnd()) {
        if (!StartsWith(line_, u"#")) {
            continue;
        }
        const ColumnsResult result = TakeColumns(line_, record.columns, false);
        if (result != ColumnsResult::kComplete) {
            Report(lineNo_, DropReason(result));
            continue;
        }
        // A group owns 100 register addresses; a further row would address the
        // next group's parameters.
        if (table.size() >= static_cast<std::size_t>(CReadCfgFile::kMaxParameterRows)) {
            Report(lineNo_, "row dropped: the table already has " +
                                std::to_string(CReadCfgFile::kMaxParameterRows) + " rows");
            continue;
        }
        // References are resolved only for rows that are kept, so a row over the limit yields no
        // reference findings.
        for (std::size_t i = 0; i < record.columns.size(); ++i) {
            ResolveReference(record.columns[i], i);
        }
        table.push_back(record);
    }
}

// "%RKn%" and "%RMn%" become the remark or function description n as it can be
// looked up at this moment of reading.
void CfgFileReader::ResolveReference(std::u16string& column, std::size_t index) {
    const bool remark = StartsWith(column, u"%RK");
    if (!remark && !StartsWith(column, u"%RM")) {
        return;
    }
    // The search skips the opening "%". As "RK" or "RM" follows it, close is at least 3 and the
    // length below cannot underflow.
    const std::size_t close = column.find(u'%', 1);
    if (close == std::u16string::npos) {
        Report(lineNo_, "column " + std::to_string(index) +
                            ": reference without closing \"%\" becomes empty");
        column.clear();
        return;
    }
    // For "%RK12%" close is 5, so the two characters from index 3 give 12. Without digits the
    // number is 0, which is out of range for a remark but the first function description.
    const int number = CfgToInt(column.substr(3, close - 3));
    if (findings_ != nullptr) {
        const auto& list = remark ? cfg_.parameterRemarks : cfg_.functionDescriptions;
        const int low = remark ? 1 : 0;
        // Remarks count from 1 and function descriptions from 0: with five entries each, 1 to 5
        // and 0 to 4 exist.
        const bool exists = number >= low && static_cast<std::size_t>(number - low) < list.size();
        if (!exists) {
            const std::string what = (remark ? "%RK" : "%RM") + std::to_string(number) + "%";
            const std::string kind = remark ? "remark " : "function description ";
            Report(lineNo_, "column " + std::to_string(index) + ": reference " + what + ": " +
                                kind + std::to_string(number) +
                                (remarksRead_ ? " does not exist"
                                              : " not read yet (section 9 must come first)"));
        }
    }
    // The whole column is replaced, including any text after the closing "%".
    column = remark ? cfg_.GetParameterRemark(number) : cfg_.GetFunctionDescription(number);
}

void CfgFileReader::ReadAlarmSection() {
    cfg_.alarms.clear();
    CReadCfgFile::_Alarm_Information record;
    std::u16string current;
    while (Next() && !AtEnd()) {
        if (!StartsWith(line_, u"#")) {
            continue;
        }
        // Kept because lineNo_ moves on when a column spans lines, while findings should point to
        // where the record starts.
        const int recordLine = lineNo_;
        // A copy, since Next overwrites line_ while a column is being continued.
        current = line_;
        std::size_t pos = 0;
        bool complete = true;
        for (std::size_t i = 0; i < record.columns.size() && complete; ++i) {
            const std::size_t open = current.find(u'[', pos);
            if (open == std::u16string::npos) {
                Report(recordLine, "record dropped: too few columns");
                complete = false;
                break;
            }
            const std::size_t close = current.find(u']', pos);
            if (close != std::u16string::npos) {
                if (close > open) {
                    record.columns[i] = current.substr(open + 1, close - open - 1);
                } else {
                    record.columns[i].clear();
                }
                pos = close + 1;
                continue;
            }
            // The column goes on over the following lines up to the first "]".
            std::u16string text = current.substr(open + 1);
            text += kCrLf;
            for (;;) {
                const bool more = Next();
                // Next returning true here means that "#END" was read. It is used up by the open
                // column, so the outer loop carries on with the line after it.
                if (!more || AtEnd()) {
                    // The open column stays empty; only a third column keeps the record.
                    const bool atEnd = more;
                    record.columns[i].clear();
                    const bool keep = i + 1 == record.columns.size();
                    if (keep) {
                        cfg_.alarms.push_back(record);
                    }
                    std::string what =
                        atEnd ? "\"#END\" at line " + std::to_string(lineNo_) +
                                    " taken into the open column " + std::to_string(i) +
                                    " (the section goes on)"
                              : "the file ends in the open column " + std::to_string(i);
                    Report(recordLine,
                           (keep ? "record kept with an empty last column: " : "record dropped: ") +
                               what);
                    // Also keeps the push after the loop from storing a kept record twice.
                    complete = false;
                    break;
                }
                const std::size_t end = line_.find(u']');
                if (end == std::u16string::npos) {
                    text += line_;
                    text += kCrLf;
                    continue;
                }
                text.append(line_, 0, end);
                // A column that spans lines ends with CR LF even after its last piece: "[ab" and
                // "cd]" give "ab", CR LF, "cd", CR LF. A column closed on its own line gets none.
                text += kCrLf;
                record.columns[i] = std::move(text);
                // The next column is searched for behind this "]" on the same line, so a record
                // can go on where its long column closed.
                current = line_;
                pos = end + 1;
                break;
            }
        }
        if (complete) {
            cfg_.alarms.push_back(record);
        }
    }
}
