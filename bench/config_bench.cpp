// Start-up reads Define.cfg once; pages call the lookups on every refresh.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/cfg_check.h"
#include "config/read_cfg_file.h"

namespace {

// Measures reading and checking the demo configuration, then single lookups in a loaded one.
// Reading is timed on the file itself and on a temporary copy ten times as long, so the two
// throughputs show whether the cost grows in step with the size. The lookup benchmarks load the
// file before their loop, so only the call is timed. main deletes the copy after the last
// benchmark.
const std::filesystem::path kDemo =
    std::filesystem::path(KELVARA_SOURCE_DIR) / "data" / "Language" / "Define.cfg";

// The demo file ten times over: every section is read ten times, the last
// occurrence wins, so the lists end as in the demo.
const std::filesystem::path& TenfoldFile() {
    // The static is initialised by the first call, so the copy is written once per process and
    // later calls return the same path.
    static const std::filesystem::path path = [] {
        std::ifstream in(kDemo, std::ios::binary);
        const std::string demo{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        const auto out = std::filesystem::temp_directory_path() /
                         ("kelvara-bench-" + std::to_string(getpid()) + ".cfg");
        // The stream's destructor closes the file as the lambda returns, so everything is on disk
        // before a caller takes its size.
        std::ofstream file(out, std::ios::binary);
        for (int i = 0; i < 10; ++i) {
            file << demo;
        }
        return out;
    }();
    return path;
}

void ReadFile(benchmark::State& state, const std::filesystem::path& path) {
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        // A new object in each pass keeps lists from piling up; its construction and destruction
        // are timed too.
        CReadCfgFile cfg;
        cfg.ReadConfigFile(path);
        benchmark::DoNotOptimize(cfg.showScreenTexts.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ReadDemoConfig(benchmark::State& state) {
    ReadFile(state, kDemo);
}
BENCHMARK(BM_ReadDemoConfig)->Unit(benchmark::kMicrosecond);

void BM_ReadTenfoldConfig(benchmark::State& state) {
    ReadFile(state, TenfoldFile());
}
BENCHMARK(BM_ReadTenfoldConfig)->Unit(benchmark::kMicrosecond);

void BM_CheckDemoConfig(benchmark::State& state) {
    for (auto _ : state) {
        const CfgCheckResult result = CheckConfigFile(kDemo);
        benchmark::DoNotOptimize(result.findings.size());
    }
}
BENCHMARK(BM_CheckDemoConfig)->Unit(benchmark::kMicrosecond);

// The largest list of the demo is the function descriptions.
void BM_LookupLastRowOfLargestList(benchmark::State& state) {
    CReadCfgFile cfg;
    cfg.ReadConfigFile(kDemo);
    const int last = static_cast<int>(cfg.functionDescriptions.size()) - 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cfg.GetFunctionDescription(last));
    }
    state.SetLabel(std::to_string(last + 1) + " rows");
}
BENCHMARK(BM_LookupLastRowOfLargestList);

void BM_LookupLastParameterField(benchmark::State& state) {
    CReadCfgFile cfg;
    cfg.ReadConfigFile(kDemo);
    const int last = static_cast<int>(cfg.parameterTables[1].size()) - 1;
    for (auto _ : state) {
        // Indices count from 0: table 1 is the second group, field 11 the twelfth column.
        benchmark::DoNotOptimize(cfg.GetParameterField(1, last, 11));
    }
}
BENCHMARK(BM_LookupLastParameterField);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(TenfoldFile(), ignored);
    return 0;
}
