// Line time of importing a parameter file that differs from the drive in five
// rows, writing only those rows (each read back), against the full import that
// writes every writable row and reads every group back. Demo drive: wire time
// at the link's baud rate and the drive's turnaround before each reply. Each
// case is set against its floor, and the five rows' floor against the full
// import's: the share the line itself allows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_roles.h"
#include "drive/params/param_rules.h"
#include "drive/params/param_write.h"
#include "drive/params/parameter_file.h"
#include "line_floor.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"

namespace {

const std::filesystem::path kDemoConfig =
    std::filesystem::path(KELVARA_SOURCE_DIR) / "data" / "Language" / "Define.cfg";

class DemoDrive {
public:
    explicit DemoDrive(int baud)
        : dir_(std::filesystem::temp_directory_path() /
               ("kelvara-import-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        sim::SimOptions options = sim::DemoOptions(kDemoConfig);
        options.storePath = dir_ / "store";
        drive_ = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ok_ = drive_->Start(&error);
        CKelvaraApp& app = theApp();
        app.cfg = CReadCfgFile{};
        app.cfg.ReadConfigFile(kDemoConfig);
        for (std::size_t g = 0; g < 5; ++g) {
            app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
        }
        LinkOpenError why = LinkOpenError::None;
        app.modbusCtx = ok_ ? OpenLink(drive_->SlavePath(), baud, 1, &why) : nullptr;
        app.connected = app.modbusCtx != nullptr ? 1 : 0;
        // The drive's values as a snapshot would have read them.
        ok_ = app.connected != 0 && ReadAllParameterGroups(app);
    }
    ~DemoDrive() {
        CKelvaraApp& app = theApp();
        app.connected = 0;
        CloseLink(app.modbusCtx);
        drive_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<sim::SimDrive> drive_;
    bool ok_ = false;
};

// The drive's values with five writable rows (one per group, spread over the
// group) moved by one within their limits.
ParameterGroupValues FiveRowsChanged(const CKelvaraApp& app, const ParameterGroupValues& base) {
    ParameterGroupValues v = base;
    for (int g = 0; g < 5; ++g) {
        const int rows = app.paramCount[static_cast<std::size_t>(g)];
        for (int r = rows / 2; r < rows; ++r) {
            const ParameterLimits lim = GetParameterLimits(app.cfg, g, r);
            if (IsReadOnlyParameter(app.cfg, g, r) || IsLineParameter(app.cfg, g, r) ||
                lim.maximum <= lim.minimum) {
                continue;
            }
            auto& word = v[static_cast<std::size_t>(g)][static_cast<std::size_t>(r)];
            word = static_cast<std::int16_t>(word < lim.maximum ? word + 1 : word - 1);
            break;
        }
    }
    return v;
}

using bench_floor::ReadGroupsFloor;
using bench_floor::ReportAgainstFloor;
using bench_floor::WriteGroupsFloor;

double FullImportFloor(const CKelvaraApp& app, int baud) {
    return WriteGroupsFloor(app, baud) + ReadGroupsFloor(app, baud);
}

// Five rows, each written and read back alone.
double FiveRowsFloor(int baud) {
    return 5 * (bench_floor::WriteOneSeconds(baud) + bench_floor::ReadOneSeconds(baud));
}

void BM_FullImport(benchmark::State& state) {
    DemoDrive drive(static_cast<int>(state.range(0)));
    if (!drive.ok()) {
        state.SkipWithError("simulated drive not available");
        return;
    }
    CKelvaraApp& app = theApp();
    const ParameterGroupValues now = GroupsFromImage(app.paramImage.Words(), app.paramCount);
    const ParameterGroupValues files[2] = {FiveRowsChanged(app, now), now};
    int turn = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::u16string error;
        if (!ImportParameterGroups(app, files[turn++ % 2], error)) {
            state.SkipWithError("import failed");
            return;
        }
    }
    ReportAgainstFloor(state, start, FullImportFloor(app, static_cast<int>(state.range(0))));
}

// Writes what differs from the drive's values as last read (the page holds
// them, and a snapshot reads them right before an import); `readFirst` reads
// the whole drive first, as the command line does.
void ImportDifferences(benchmark::State& state, bool readFirst) {
    DemoDrive drive(static_cast<int>(state.range(0)));
    if (!drive.ok()) {
        state.SkipWithError("simulated drive not available");
        return;
    }
    CKelvaraApp& app = theApp();
    const ParameterGroupValues start = GroupsFromImage(app.paramImage.Words(), app.paramCount);
    const ParameterGroupValues files[2] = {FiveRowsChanged(app, start), start};
    int turn = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (readFirst && !ReadAllParameterGroups(app)) {
            state.SkipWithError("reading the drive failed");
            return;
        }
        const ParameterGroupValues now = GroupsFromImage(app.paramImage.Words(), app.paramCount);
        WritePlanInput input;
        input.target = &files[turn++ % 2];
        input.drive = &now;
        const WritePlan plan = PlanParameterWrites(app.cfg, input);
        const WriteOutcome out = WritePlannedRows(app, plan);
        if (!out.ok || out.written != 5) {
            state.SkipWithError("write of the differences failed");
            return;
        }
    }
    const int baud = static_cast<int>(state.range(0));
    const double floor = FiveRowsFloor(baud) + (readFirst ? ReadGroupsFloor(app, baud) : 0.0);
    ReportAgainstFloor(state, began, floor);
    // The share of a full import's line time the line itself allows.
    state.counters["floor_pct_of_full"] = 100.0 * floor / FullImportFloor(app, baud);
}

void BM_ImportFiveDifferences(benchmark::State& state) {
    ImportDifferences(state, false);
}

void BM_ImportFiveDifferencesReadingFirst(benchmark::State& state) {
    ImportDifferences(state, true);
}

}  // namespace

BENCHMARK(BM_FullImport)->Arg(115200)->Arg(19200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportFiveDifferences)
    ->Arg(115200)
    ->Arg(19200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ImportFiveDifferencesReadingFirst)
    ->Arg(115200)
    ->Arg(19200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
