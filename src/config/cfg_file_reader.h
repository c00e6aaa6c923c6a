#pragma once
// The section readers behind CReadCfgFile::ReadConfigFile. Internal to the
// configuration folder; the check command reaches them through ReadConfigFile.

#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/cfg_finding.h"
#include "config/read_cfg_file.h"

// ReadConfigLine, also telling whether a line feed ended the line, so that
// findings can name the line an editor shows.
bool ReadCfgLine(std::FILE* file, std::u16string& buffer, bool* endedByLineFeed);

// The section number of a header line ("[<0>]".."[<17>]" at the very start),
// or -1.
int CfgHeaderNumber(std::u16string_view line);

class CfgFileReader {
public:
    CfgFileReader(CReadCfgFile& cfg, std::FILE* file, CfgFindings* findings)
        : cfg_(cfg), file_(file), findings_(findings) {}
    void Run();

private:
    bool Next();
    bool AtEnd() const;  // the current line closes the section
    void Report(int line, std::string reason);
    void CheckOutsideLine();

    void ReadSection(int section);
    void ReadTextSection();
    void ReadKeyedSection();
    template <class Record>
    void ReadRecordSection(std::vector<Record>& list, bool lenient);
    void ReadAlarmSection();
    void ReadParameterTable(int group);
    void ResolveReference(std::u16string& column, std::size_t index);

    CReadCfgFile& cfg_;
    std::FILE* file_;
    CfgFindings* findings_;
    std::u16string line_;
    int lineNo_ = 0;  // editor line on which line_ starts
    int nextLineNo_ = 1;
    int section_ = -1;  // section being read, -1 between sections
    bool remarksRead_ = false;
    std::array<int, 18> firstHeaderLine_{};
};
