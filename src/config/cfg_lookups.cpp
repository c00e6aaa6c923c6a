// The lookups never fail: a missing list or row shows itself to the user through
// these fixed texts, in the place where the wanted text would have appeared.
#include <initializer_list>

#include "config/read_cfg_file.h"

namespace {

// Shared by the getters for record lists. The checks run in a fixed order: an empty list gives
// emptyText whatever the row, then a bad row gives rangeText, and a column that is not in `served`
// gives an empty string. The numbers in `served` index the record directly, so each must be below
// its column count.
template <class Record>
std::u16string Field(const std::vector<Record>& list, int row, int column,
                     std::initializer_list<int> served, const char16_t* emptyText,
                     const char16_t* rangeText) {
    if (list.empty()) {
        return emptyText;
    }
    // The sign is tested before the cast, as a negative row would turn into a huge unsigned
    // number.
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) {
        return rangeText;
    }
    for (int c : served) {
        if (c == column) {
            return list[static_cast<std::size_t>(row)].columns[static_cast<std::size_t>(c)];
        }
    }
    return {};
}

// The same order of checks as Field, for lists whose rows are a single text: with three texts,
// index 2 is the last one served and 3 gives rangeText.
std::u16string Text(const std::vector<std::u16string>& list, int index, const char16_t* emptyText,
                    const char16_t* rangeText) {
    if (list.empty()) {
        return emptyText;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        return rangeText;
    }
    return list[static_cast<std::size_t>(index)];
}

}  // namespace

std::u16string CReadCfgFile::GetShowScreenText(int index) const {
    return Text(showScreenTexts, index, u"!CFG file Show Screen ERROR!",
                u"!Out of Show Screen range ERROR!");
}

std::u16string CReadCfgFile::GetParameterRemark(int number) const {
    // Remarks are numbered from 1; 0 and below are out of range. The subtraction
    // is done after the check so INT_MIN cannot overflow.
    if (parameterRemarks.empty()) {
        return u"!CFG file Parameter Remark ERROR!";
    }
    // Tested after the empty list, so number 0 on an empty list reports the file error, not the
    // range error. On a filled list, number 1 fetches index 0.
    if (number < 1) {
        return u"!Out of Parameter Remark range ERROR!";
    }
    return Text(parameterRemarks, number - 1, u"!CFG file Parameter Remark ERROR!",
                u"!Out of Parameter Remark range ERROR!");
}

std::u16string CReadCfgFile::GetFunctionDescription(int index) const {
    return Text(functionDescriptions, index, u"!CFG file Parameter Function Description ERROR!",
                u"!Out of Parameter Function Description range ERROR!");
}

// A group outside the array gives the same text as a group without rows, so a caller cannot tell
// the two apart. Columns 1 and 2 are stored but not served: asking for them gives an empty string,
// provided the row exists.
std::u16string CReadCfgFile::GetParameterField(int group, int row, int column) const {
    if (group < 0 || group >= static_cast<int>(parameterTables.size())) {
        return u"!CFG file parameter table ERROR!";
    }
    return Field(parameterTables[static_cast<std::size_t>(group)], row, column,
                 {0, 3, 4, 5, 6, 7, 8, 9, 10, 11}, u"!CFG file parameter table ERROR!",
                 u"!Out of parameter table range ERROR!");
}

std::u16string CReadCfgFile::GetServoStateField(int row, int column) const {
    return Field(servoStates, row, column, {0, 1, 2, 3, 4},
                 u"!CFG file servo state parameter ERROR!",
                 u"!Out of servo state parameter range ERROR!");
}

std::u16string CReadCfgFile::GetAlarmField(int row, int column) const {
    return Field(alarms, row, column, {0, 1, 2}, u"!CFG file alarm information ERROR!",
                 u"!Out of alarm information range ERROR!");
}

// The record holds six columns, of which this getter serves the first three; 3 to 5 come back
// empty.
std::u16string CReadCfgFile::GetWaveformField(int row, int column) const {
    return Field(waveformVariables, row, column, {0, 1, 2}, u"!CFG file waveform monitoring ERROR!",
                 u"!Out of waveform monitoring parameter range ERROR!");
}

// Column 1 is not served here and comes back empty, as it does for the outputs below.
std::u16string CReadCfgFile::GetIOInputCheckField(int row, int column) const {
    return Field(ioInputChecks, row, column, {0, 2}, u"!CFG file IOInput ERROR!",
                 u"!Out of IOInput range ERROR!");
}

std::u16string CReadCfgFile::GetIOOutputCheckField(int row, int column) const {
    return Field(ioOutputChecks, row, column, {0, 2}, u"!CFG file IOOutput ERROR!",
                 u"!Out of IOOutput range ERROR!");
}

std::u16string CReadCfgFile::GetInAllocation(int row) const {
    return Field(inAllocations, row, 0, {0}, u"!CFG file InAllocation ERROR!",
                 u"!Out of InAllocation range ERROR!");
}

std::u16string CReadCfgFile::GetOutAllocation(int row) const {
    return Field(outAllocations, row, 0, {0}, u"!CFG file OutAllocation ERROR!",
                 u"!Out of OutAllocation range ERROR!");
}

// Takes the second column, unlike the allocation getters above, which take the first.
std::u16string CReadCfgFile::GetInValue(int row) const {
    return Field(inValues, row, 1, {1}, u"!CFG file InValue ERROR!",
                 u"!Out of InValue range ERROR!");
}

std::u16string CReadCfgFile::GetOutValue(int row) const {
    return Field(outValues, row, 1, {1}, u"!CFG file OutValue ERROR!",
                 u"!Out of OutValue range ERROR!");
}

// Of the four columns, column 1 is the one that is not served.
std::u16string CReadCfgFile::GetJogField(int row, int column) const {
    return Field(jogParameters, row, column, {0, 2, 3}, u"!CFG file JOGMODE ERROR!",
                 u"!Out of JOGMODE range ERROR!");
}

// Reads the first record and ignores later ones. Row 0 exists in any list that is not empty, so
// the range text cannot appear and is left blank.
std::u16string CReadCfgFile::GetEcamField(int column) const {
    return Field(ecamAddresses, 0, column, {0, 2}, u"!CFG file ECAMAddr ERROR!", u"");
}
