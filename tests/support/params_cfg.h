#pragma once
// A configuration file for parameter tests: numbered Show Screen texts ("T0",
// "T1", ...) and five parameter tables whose rows the test chooses, written as
// the UTF-16LE Define.cfg the reader and the simulated drive both take.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

struct ParamsTestRow {
    std::string access = "W";
    int minimum = -1000;
    int maximum = 1000;
    std::string spare1 = "x";  // "L": a row of the unit or the line, "I": identity
};

using ParamsTestTables = std::array<std::vector<ParamsTestRow>, 5>;

// `rows` writable rows with limits -1000..1000, except the rows listed as read-only.
std::vector<ParamsTestRow> ParamsRows(int rows, const std::vector<int>& readOnly = {});

// Row r of group g is numbered "Pg-rr" and named "Name g.r"; its remark
// columns read "r3 g.r" .. "r7 g.r".
std::filesystem::path WriteParamsConfig(const std::filesystem::path& dir,
                                        const ParamsTestTables& tables);
