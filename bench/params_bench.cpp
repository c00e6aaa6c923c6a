// Parameter transfers against the demo drive (axis moving, wire time following
// the baud rate the link sets, the drive's turnaround before each reply),
// compared with the floor the line allows, and the refresh of a full group grid.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "drive/app/kelvara_app.h"
#include "drive/params/param_commands.h"
#include "drive/params/param_rules.h"
#include "drive/params/parameter_file.h"
#include "line_floor.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"
#include "ui/params/param_group_page.h"

namespace {

// Times parameter transfers over a simulated line and the repaint of a group page that needs no
// drive. Both work through theApp(), whose configuration, row counts, image and connected flag are
// shared, so each benchmark sets up what it uses before timing. DemoDrive opens the link and must
// outlive the transfers. The transfer benchmarks report their mean time per pass against the least
// time the line allows.
const std::filesystem::path kDemoConfig =
    std::filesystem::path(KELVARA_SOURCE_DIR) / "data" / "Language" / "Define.cfg";

using bench_floor::ReadGroupsFloor;
using bench_floor::ReportAgainstFloor;
using bench_floor::WriteGroupsFloor;

// The simulated drive on the demo configuration, with theApp() connected.
class DemoDrive {
public:
    // `latencyMs`: a USB adapter between the drive and the link (0: none).
    explicit DemoDrive(int baud, int latencyMs = 0)
        : dir_(std::filesystem::temp_directory_path() /
               ("kelvara-params-bench-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        sim::SimOptions options = sim::DemoOptions(kDemoConfig);
        // The store lies in the temporary folder, so the destructor removes it together with the
        // backup file.
        options.storePath = dir_ / "store";
        options.adapterLatencyMs = latencyMs;
        drive_ = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ok_ = drive_->Start(&error);
        CKelvaraApp& app = theApp();
        // A fresh object drops the rows an earlier benchmark left in the shared configuration.
        app.cfg = CReadCfgFile{};
        app.cfg.ReadConfigFile(kDemoConfig);
        // The counts come from the tables just read. The floor calculations and the backup's
        // groups go by them, so they must be set after the file is read.
        for (std::size_t g = 0; g < 5; ++g) {
            app.paramCount[g] = static_cast<int>(app.cfg.parameterTables[g].size());
        }
        LinkOpenError why = LinkOpenError::None;
        // If the drive did not start, no link is opened and the null pointer makes ok() false,
        // which the benchmarks test before any transfer.
        app.modbusCtx = ok_ ? OpenLink(drive_->SlavePath(), baud, 1, &why) : nullptr;
        ok_ = app.modbusCtx != nullptr;
        app.connected = ok_ ? 1 : 0;
    }
    // The link is closed while the drive still exists, and the folder goes last because the
    // drive's store is in it. The error_code form of remove_all keeps a failed clean-up from
    // throwing out of the destructor.
    ~DemoDrive() {
        CKelvaraApp& app = theApp();
        app.connected = 0;
        CloseLink(app.modbusCtx);
        drive_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ok() const { return ok_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<sim::SimDrive> drive_;
    bool ok_ = false;
};

// Each pass reads all groups into the image and writes them to the file. The floor covers line
// time alone, so the file's share shows up as a higher x_floor than in BM_ReadAllGroups.
void BM_FullBackup(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int latency = static_cast<int>(state.range(1));
    DemoDrive drive(baud, latency);
    if (!drive.ok()) {
        state.SkipWithError("simulated drive not available");
        return;
    }
    CKelvaraApp& app = theApp();
    const auto file = drive.dir() / "backup.dat";
    // Taken after the set-up, since ReportAgainstFloor divides all the time since this point by
    // the iterations.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ReadAllParameterGroups(app) ||
            !WriteParameterFile(file, GroupsFromImage(app.paramImage.Words(), app.paramCount))) {
            state.SkipWithError("backup failed");
            return;
        }
    }
    ReportAgainstFloor(state, start, ReadGroupsFloor(app, baud, latency));
}

// The line part of a backup alone (no file written).
void BM_ReadAllGroups(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int latency = static_cast<int>(state.range(1));
    DemoDrive drive(baud, latency);
    if (!drive.ok()) {
        state.SkipWithError("simulated drive not available");
        return;
    }
    CKelvaraApp& app = theApp();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!ReadAllParameterGroups(app)) {
            state.SkipWithError("reading the drive failed");
            return;
        }
    }
    // The floor splits each group into reads of at most 20 registers: 45 rows become 20, 20 and 5,
    // with replies of 45, 45 and 15 bytes.
    ReportAgainstFloor(state, start, ReadGroupsFloor(app, baud, latency));
}

void BM_FullImport(benchmark::State& state) {
    const int baud = static_cast<int>(state.range(0));
    const int latency = static_cast<int>(state.range(1));
    DemoDrive drive(baud, latency);
    if (!drive.ok()) {
        state.SkipWithError("simulated drive not available");
        return;
    }
    CKelvaraApp& app = theApp();
    // Fills the image the imported values are taken from; it runs before the clock starts and is
    // not counted.
    if (!ReadAllParameterGroups(app)) {
        state.SkipWithError("reading the drive failed");
        return;
    }
    // Importing the drive's own values: every write is accepted.
    const ParameterGroupValues values = GroupsFromImage(app.paramImage.Words(), app.paramCount);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::u16string error;
        if (!ImportParameterGroups(app, values, error)) {
            state.SkipWithError("import failed");
            return;
        }
    }
    // The floor is one write per writable row plus one read of every group. At 115200 baud a
    // write's 16 bytes take about 1.39 ms, to which the turnaround and a 1.75 ms gap are added.
    ReportAgainstFloor(state, start,
                       WriteGroupsFloor(app, baud, latency) + ReadGroupsFloor(app, baud, latency));
}

void BM_RefreshFullGroupGrid(benchmark::State& state) {
    CKelvaraApp& app = theApp();
    app.cfg = CReadCfgFile{};
    app.cfg.showScreenTexts.assign(100, u"text");
    for (int r = 0; r < 100; ++r) {
        CReadCfgFile::_Parameter_Table row;
        // Two digits with a leading zero: row 7 becomes P0-07, row 42 P0-42.
        const std::u16string n = u"P0-" + std::u16string(1, static_cast<char16_t>(u'0' + r / 10)) +
                                 std::u16string(1, static_cast<char16_t>(u'0' + r % 10));
        // Rows 0, 7, 14 up to 98 get R, 15 of the 100; the rest get W.
        row.columns = {r % 7 == 0 ? u"R" : u"W",
                       u"",
                       u"",
                       n,
                       u"Parameter " + n,
                       u"",
                       u"-100",
                       u"100",
                       u"",
                       u"",
                       u"",
                       u""};
        app.cfg.parameterTables[0].push_back(row);
        app.paramImage.Put(static_cast<std::size_t>(r), static_cast<std::int16_t>(r * 3 - 50));
    }
    // Must match the 100 rows built above; the zeros clear counts left by an earlier DemoDrive.
    app.paramCount = {100, 0, 0, 0, 0};
    app.connected = 1;  // the refresh only reads the image
    ParameterGroupPage page(0);
    page.resize(900, 700);
    page.show();
    // Handles the events of the first show here, so they do not fall into the first timed pass.
    QApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        // A changed word, as when the timer sees the drive move.
        const auto at = static_cast<std::size_t>(tick++ % 100);
        // Flipping the lowest bit changes the word every time without letting it drift: row 0 goes
        // from -50 to -49 and, 100 passes later, back to -50.
        app.paramImage.Put(at, static_cast<std::int16_t>(app.paramImage[at] ^ 1));
        page.RefreshGroupGrid();
        QApplication::processEvents();  // the repaint belongs to the refresh
    }
    app.connected = 0;
}

}  // namespace

// Real time is used because a transfer mostly waits for the line, which CPU time would not show.
BENCHMARK(BM_FullBackup)
    ->ArgNames({"baud", "adapter_ms"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({115200, 16})
    ->Args({19200, 0})
    ->Args({4800, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadAllGroups)
    ->ArgNames({"baud", "adapter_ms"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({115200, 16})
    ->Args({19200, 0})
    ->Args({4800, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FullImport)
    ->ArgNames({"baud", "adapter_ms"})
    ->Args({115200, 0})
    ->Args({115200, 1})
    ->Args({115200, 16})
    ->Args({19200, 0})
    ->Args({4800, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RefreshFullGroupGrid)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Runs without a display by default, while a platform set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Widgets need a living QApplication, so it is created before any benchmark runs.
    QApplication qt(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
