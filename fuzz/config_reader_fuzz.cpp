// Any bytes as a configuration file: reading, the check's findings, the JSON
// dump and every lookup over indexes around each list's bounds must neither
// crash nor read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "config/cfg_file_reader.h"
#include "config/cfg_json.h"
#include "config/read_cfg_file.h"

namespace {

// Keeps the lookups from being optimised away.
std::size_t lookupSink = 0;

// Every index from one below the first to one past the last, every column
// from one below the first to one past the widest record.
template <class Lookup>
void Rows(std::size_t rows, Lookup lookup) {
    for (int r = -1; r <= static_cast<int>(rows); ++r) {
        for (int c = -1; c <= 12; ++c) {
            lookupSink += lookup(r, c).size();
        }
    }
}

void Lookups(const CReadCfgFile& cfg) {
    for (int i = -1; i <= static_cast<int>(cfg.showScreenTexts.size()); ++i) {
        lookupSink += cfg.GetShowScreenText(i).size();
    }
    for (int i = -1; i <= static_cast<int>(cfg.parameterRemarks.size()) + 1; ++i) {
        lookupSink += cfg.GetParameterRemark(i).size();
    }
    for (int i = -1; i <= static_cast<int>(cfg.functionDescriptions.size()); ++i) {
        lookupSink += cfg.GetFunctionDescription(i).size();
    }
    for (int g = -1; g <= 5; ++g) {
        const std::size_t rows = g >= 0 && g < 5 ? cfg.parameterTables[g].size() : 0;
        Rows(rows, [&](int r, int c) { return cfg.GetParameterField(g, r, c); });
    }
    Rows(cfg.servoStates.size(), [&](int r, int c) { return cfg.GetServoStateField(r, c); });
    Rows(cfg.alarms.size(), [&](int r, int c) { return cfg.GetAlarmField(r, c); });
    Rows(cfg.waveformVariables.size(), [&](int r, int c) { return cfg.GetWaveformField(r, c); });
    Rows(cfg.ioInputChecks.size(), [&](int r, int c) { return cfg.GetIOInputCheckField(r, c); });
    Rows(cfg.ioOutputChecks.size(), [&](int r, int c) { return cfg.GetIOOutputCheckField(r, c); });
    Rows(cfg.jogParameters.size(), [&](int r, int c) { return cfg.GetJogField(r, c); });
    Rows(cfg.inAllocations.size(), [&](int r, int) { return cfg.GetInAllocation(r); });
    Rows(cfg.outAllocations.size(), [&](int r, int) { return cfg.GetOutAllocation(r); });
    Rows(cfg.inValues.size(), [&](int r, int) { return cfg.GetInValue(r); });
    Rows(cfg.outValues.size(), [&](int r, int) { return cfg.GetOutValue(r); });
    Rows(0, [&](int, int c) { return cfg.GetEcamField(c); });
    for (const auto& table : cfg.parameterTables) {
        // A group owns 100 register addresses.
        if (table.size() > static_cast<std::size_t>(CReadCfgFile::kMaxParameterRows)) {
            __builtin_trap();
        }
        for (const auto& row : table) {
            lookupSink += static_cast<std::size_t>(CfgToInt(row.columns[6]));
            lookupSink += static_cast<std::size_t>(CfgToDouble(row.columns[7]) != 0.0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<std::uint8_t> copy(data, data + size);
    for (bool withFindings : {false, true}) {
        std::FILE* file = fmemopen(copy.data(), copy.size(), "rb");
        if (file == nullptr) {
            return 0;
        }
        CReadCfgFile cfg;
        CfgFindings findings;
        CfgFileReader(cfg, file, withFindings ? &findings : nullptr).Run();
        std::fclose(file);
        Lookups(cfg);
        ConfigToJson(cfg);
    }
    return 0;
}
