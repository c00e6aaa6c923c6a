// How long the window's event loop goes without a turn while the program talks
// to a drive. A zero-time timer fires on every turn of the loop; the gaps
// between its firings are what a user sees as a window that does not answer.
// The drive is the simulated one with wire-time emulation at the rate named,
// so every transfer takes the time it takes on a real line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "link/link_owner.h"
#include "link/modbus_link.h"
#include "sim/sim_drive.h"
#include "support/temp_dir.h"
#include "ui/app/main_window.h"
#include "ui/params/param_page.h"
#include "ui/status/status_page.h"
#include "ui/waveform/waveform_page.h"
#include "ui/widgets/recording_prompter.h"

namespace {

using namespace std::chrono_literals;

// The window's first paints and the pages' first reads are not what is
// measured: the loop runs this long before the probe starts.
constexpr int kWarmUpMs = 1500;

class StallProbe {
public:
    StallProbe() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            Note(static_cast<double>(now - last_) / 1e6);
            last_ = now;
        });
    }
    void Start() {
        counts_.assign(kBuckets, 0);
        total_ = 0;
        max_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start(0);
    }
    void Stop() { timer_.stop(); }
    double Percentile(double p) const {
        const auto wanted = static_cast<std::uint64_t>(p * static_cast<double>(total_));
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen > wanted) {
                return static_cast<double>(i + 1) * kBucketMs;
            }
        }
        return max_;
    }
    double Max() const { return max_; }

private:
    // Millions of turns in ten seconds: kept as a histogram, since a growing
    // list of every gap would itself stall the loop when it is copied.
    static constexpr double kBucketMs = 0.01;
    static constexpr std::size_t kBuckets = 100000;  // up to 1 s
    void Note(double ms) {
        const auto i = std::min(static_cast<std::size_t>(ms / kBucketMs), kBuckets - 1);
        ++counts_[i];
        ++total_;
        max_ = std::max(max_, ms);
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<std::uint64_t> counts_;
    std::uint64_t total_ = 0;
    double max_ = 0;
};

std::filesystem::path ShippedConfig() {
    return std::filesystem::path(KELVARA_SOURCE_DIR) / "data" / "Language" / "Define.cfg";
}

// The application started in a temporary folder with the shipped
// configuration, a simulated drive on it and the main window.
class Rig {
public:
    Rig(int baud, int linkStation) {
        std::filesystem::create_directories(dir_.path() / "Language");
        std::filesystem::copy_file(ShippedConfig(), dir_.path() / "Language" / "Define.cfg");
        CKelvaraApp& app = theApp();
        app.exeDir = dir_.path();
        app.StartUp();
        sim::SimOptions options;
        options.cfgPath = ShippedConfig();
        options.wireBaud = baud;
        drive_ = std::make_unique<sim::SimDrive>(options);
        std::string error;
        ok_ = drive_->Start(&error);
        if (!ok_) {
            return;
        }
        window_ = std::make_unique<MainWindow>();
        window_->resize(1100, 700);
        window_->show();
        LinkOpenError why = LinkOpenError::None;
        app.Link().Call(this, LinkOwner::Priority::User, [&](LinkPort*& port) {
            port = OpenLink(drive_->SlavePath(), baud, linkStation, &why);
        });
        ok_ = app.modbusCtx != nullptr;
        app.baudRate = baud;
        app.station = linkStation;
        ++app.linkSerial;
        app.connected = ok_ ? 1 : 0;
    }
    ~Rig() {
        window_.reset();
        CKelvaraApp& app = theApp();
        app.StopLink(std::chrono::seconds(10));
        app.connected = 0;
    }
    bool ok() const { return ok_; }
    MainWindow& window() { return *window_; }
    void Show(int tab) { window_->Tabs()->setCurrentIndex(tab); }
    template <typename T>
    T* Page(int tab) {
        return static_cast<T*>(window_->Page(tab));
    }

private:
    TempDir dir_;
    std::unique_ptr<sim::SimDrive> drive_;
    std::unique_ptr<MainWindow> window_;
    bool ok_ = false;
};

void Report(benchmark::State& state, const StallProbe& probe) {
    state.counters["stall_p99_ms"] = probe.Percentile(0.99);
    state.counters["stall_max_ms"] = probe.Max();
}

void Status(benchmark::State& state, int baud) {
    for (auto _ : state) {
        Rig rig(baud, 1);
        if (!rig.ok()) {
            state.SkipWithError("no drive");
            return;
        }
        rig.Show(MainWindow::kStatusTab);
        auto* page = rig.Page<StatusPage>(MainWindow::kStatusTab);
        QTest::qWait(kWarmUpMs);
        StallProbe probe;
        probe.Start();
        const auto before = page->PollsShown();
        QTest::qWait(10000);
        probe.Stop();
        state.counters["polls_per_s"] = static_cast<double>(page->PollsShown() - before) / 10.0;
        Report(state, probe);
    }
}

void LinkCheckSilent(benchmark::State& state, int baud) {
    for (auto _ : state) {
        // No drive answers station 7: every check waits out its time-outs.
        Rig rig(baud, 7);
        if (!rig.ok()) {
            state.SkipWithError("no drive");
            return;
        }
        rig.Show(MainWindow::kCommTab);
        QTest::qWait(kWarmUpMs);
        StallProbe probe;
        probe.Start();
        QTest::qWait(10000);
        probe.Stop();
        Report(state, probe);
    }
}

void Backup(benchmark::State& state, int baud) {
    for (auto _ : state) {
        Rig rig(baud, 1);
        if (!rig.ok()) {
            state.SkipWithError("no drive");
            return;
        }
        rig.Show(MainWindow::kParamTab);
        auto* page = rig.Page<ParameterPage>(MainWindow::kParamTab);
        TempDir out;
        RecordingPrompter prompts;
        prompts.fileReplies.push_back(QString::fromStdString((out.path() / "b.dat").string()));
        // The window's own event loop runs until the backup is over. QTest's
        // waits for a condition sleep 10 ms between turns, which the probe
        // would count as the program's.
        QEventLoop loop;
        int last = -1;
        QObject::connect(page, &ParameterPage::progressSet, [&](int p) {
            last = p;
            if (p == 100 || p == 0) {
                loop.quit();
            }
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QTest::qWait(kWarmUpMs);
        StallProbe probe;
        probe.Start();
        page->OnBackup();
        loop.exec();
        probe.Stop();
        if (last != 100) {
            state.SkipWithError("the backup did not finish");
            return;
        }
        Report(state, probe);
    }
}

void WaveformTabSwitch(benchmark::State& state, int baud) {
    for (auto _ : state) {
        Rig rig(baud, 1);
        if (!rig.ok()) {
            state.SkipWithError("no drive");
            return;
        }
        RecordingPrompter prompts;
        auto* page = rig.Page<WaveformPage>(MainWindow::kWaveTab);
        QTest::qWait(kWarmUpMs);
        StallProbe probe;
        probe.Start();
        QElapsedTimer spent;
        spent.start();
        int starts = 0;
        while (spent.elapsed() < 10000) {
            rig.Show(MainWindow::kWaveTab);
            // Four 16-bit channels every millisecond: the most the line carries.
            for (int k = 0; k < 4; ++k) {
                auto* c = page->ControlAs<QComboBox>(WaveformPage::kComboIds[k]);
                c->setCurrentIndex(k + 1);
                emit c->activated(k + 1);
            }
            page->ControlAs<QPushButton>(WaveformPage::kStartId)->click();
            QTest::qWait(400);  // the start's outcome comes back from the link meanwhile
            starts += page->SamplingRunning() ? 1 : 0;
            rig.Show(MainWindow::kStatusTab);
            QTest::qWait(200);
        }
        probe.Stop();
        if (starts == 0) {
            state.SkipWithError(prompts.LastText().toStdString().c_str());
            return;
        }
        Report(state, probe);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    for (const int baud : {4800, 19200, 115200}) {
        benchmark::RegisterBenchmark(("BM_GuiStall/status/" + std::to_string(baud)).c_str(), Status,
                                     baud)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_GuiStall/linkcheck_silent/19200", LinkCheckSilent, 19200)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GuiStall/backup/19200", Backup, 19200)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_GuiStall/waveform_tabswitch/115200", WaveformTabSwitch, 115200)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
