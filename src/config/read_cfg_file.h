#pragma once
// The configuration object: every list of Define.cfg, read once at start-up and
// read-only afterwards. Every value is kept as the text that stood between its
// brackets; numbers are converted where they are used (CfgToInt, CfgToDouble).

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/cfg_finding.h"

template <std::size_t N>
struct CfgRecord {
    std::array<std::u16string, N> columns;
};

class CReadCfgFile {
public:
    // Records are fixed numbers of text columns; the column meanings are named
    // by the using pages' constants.
    struct _Parameter_Table : CfgRecord<12> {};
    struct _Servo_State_Parameter_Table : CfgRecord<5> {};
    struct _Alarm_Information : CfgRecord<3> {};
    struct _Waveform_Monitoring_Parameter_Table : CfgRecord<6> {};
    struct _IO_Input_Check : CfgRecord<3> {};
    struct _IO_Output_Check : CfgRecord<3> {};
    struct _IO_Interface_Allocation : CfgRecord<2> {};
    struct _IO_Interface_Value : CfgRecord<2> {};
    struct _JOGMode_DEBUG : CfgRecord<4> {};
    struct _ECAM_Addr : CfgRecord<3> {};

    // A group has 100 register addresses; rows beyond are not kept.
    static constexpr int kMaxParameterRows = 100;

    std::vector<std::u16string> showScreenTexts;
    std::vector<std::u16string> parameterRemarks;
    std::vector<std::u16string> functionDescriptions;
    std::array<std::vector<_Parameter_Table>, 5> parameterTables;
    std::vector<_Servo_State_Parameter_Table> servoStates;
    std::vector<_Waveform_Monitoring_Parameter_Table> waveformVariables;
    std::vector<_Alarm_Information> alarms;
    std::vector<_IO_Input_Check> ioInputChecks;
    std::vector<_IO_Output_Check> ioOutputChecks;
    std::vector<_IO_Interface_Allocation> inAllocations;
    std::vector<_IO_Interface_Allocation> outAllocations;
    std::vector<_JOGMode_DEBUG> jogParameters;
    std::vector<_ECAM_Addr> ecamAddresses;
    std::vector<_IO_Interface_Value> inValues;
    std::vector<_IO_Interface_Value> outValues;

    // Reads the whole file; a file that cannot be opened leaves every list as it is.
    void ReadConfigFile(const std::filesystem::path& path);
    // The same reading, and every line that was dropped or had no effect is
    // reported to `findings` (may be null). Returns false when the file could not
    // be opened or a read error cut it short; what was read stays either way.
    bool ReadConfigFile(const std::filesystem::path& path, CfgFindings* findings);

    // Delivers the next line of a UTF-16LE file: at most 512 units, line feed and
    // NUL end it and are dropped, carriage return is dropped, form feed and SUB
    // end it and are kept. Returns false at the end of input or after a read error.
    static bool ReadConfigLine(std::FILE* file, std::u16string& buffer);
    static constexpr std::size_t kMaxLineUnits = 512;

    std::u16string GetShowScreenText(int index) const;
    std::u16string GetParameterRemark(int number) const;  // 1-based
    std::u16string GetFunctionDescription(int index) const;
    std::u16string GetParameterField(int group, int row, int column) const;
    std::u16string GetServoStateField(int row, int column) const;
    std::u16string GetAlarmField(int row, int column) const;
    std::u16string GetWaveformField(int row, int column) const;
    std::u16string GetIOInputCheckField(int row, int column) const;
    std::u16string GetIOOutputCheckField(int row, int column) const;
    std::u16string GetInAllocation(int row) const;
    std::u16string GetOutAllocation(int row) const;
    std::u16string GetInValue(int row) const;
    std::u16string GetOutValue(int row) const;
    std::u16string GetJogField(int row, int column) const;
    std::u16string GetEcamField(int column) const;
};

// Plain decimal conversions of the leading part of a text (leading blanks, sign,
// digits); they never fail: no digits give 0. Shared by every caller.
int CfgToInt(const std::u16string& text);
double CfgToDouble(const std::u16string& text);
