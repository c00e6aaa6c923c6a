// Sustained recording through the waveform page: 115200 bit/s with wire-time
// emulation, 1 ms period, four 16-bit channels (the data-rate limit), the
// drive's sample counter on channel 1. Reports lost or reordered samples, the
// GUI thread's stalls, CPU, memory with the graph at its 100 000-point limit,
// and the latency from a sample's collection on the drive to the paint that
// first shows it; also behind a USB adapter (16 ms timer, 4 ms jitter) with
// the traffic window open.
//
// A second benchmark runs `kelvaractl record` at the same limit as its own
// process and reports that process's CPU, its memory and the counter's gaps,
// with and without the wire-time emulation, and behind a USB adapter with a
// 16 ms latency timer and 4 ms jitter for four 16-bit and two 32-bit channels.
//
// KELVARA_WAVEFORM_BENCH_SECONDS sets the recording time (default 60).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "drive/app/kelvara_app.h"
#include "graph/push_graph.h"
#include "link/modbus_link.h"
#include "support/sim_fixture.h"
#include "ui/app/traffic_monitor_dialog.h"
#include "ui/app/traffic_monitor_model.h"
#include "ui/waveform/waveform_page.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

CReadCfgFile BenchCfg() {
    CReadCfgFile cfg;
    const char16_t* vars[][3] = {{u"UINT16S", u"4200", u"计数"},
                                 {u"INT16S", u"2048", u"速度"},
                                 {u"INT16S", u"2051", u"电流"},
                                 {u"UINT16S", u"2052", u"电压"}};
    for (auto& v : vars) {
        CReadCfgFile::_Waveform_Monitoring_Parameter_Table r;
        r.columns = {v[0], v[1], v[2], u"", u"", u""};
        cfg.waveformVariables.push_back(r);
    }
    return cfg;
}

// Notes the time of every paint of the graph.
class PaintWatch : public QObject {
public:
    std::vector<Clock::time_point> paints;
    std::vector<std::size_t> countAtPaint;
    const PushGraphLine* line = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            paints.push_back(Clock::now());
            countAtPaint.push_back(line->points.size());
        }
        return false;
    }
};

// Turns the event loop for `ms` as the program's own loop would: QTest::qWait
// sleeps 10 ms between its turns, which showed as gaps of the window.
void RunLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

int BenchSeconds() {
    const char* env = std::getenv("KELVARA_WAVEFORM_BENCH_SECONDS");
    return env != nullptr ? std::max(1, std::atoi(env)) : 60;
}

// Arguments: a USB adapter's latency timer and jitter in ms (0: none), and
// whether the traffic window is open and following the line meanwhile.
void BM_WaveformSustainedSampling(benchmark::State& state) {
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        options.wireBaud = 115200;
        options.adapterLatencyMs = static_cast<int>(state.range(0));
        options.adapterJitterMs = static_cast<int>(state.range(1));
        SimFixture fixture(options);
        CKelvaraApp& app = theApp();
        app.cfg = BenchCfg();
        LinkOpenError error = LinkOpenError::None;
        app.modbusCtx = OpenLink(fixture.path(), 115200, 1, &error);
        if (app.modbusCtx == nullptr) {
            state.SkipWithError("cannot open the simulated drive");
            return;
        }
        app.connected = 1;
        app.baudRate = 115200;
        auto page = std::make_unique<WaveformPage>();
        page->resize(1280, 800);
        page->show();
        page->EnterPage();
        for (int k = 0; k < 4; ++k) {
            auto* combo = page->ControlAs<QComboBox>(WaveformPage::kComboIds[k]);
            combo->setCurrentIndex(k);
            emit combo->activated(k);
        }
        std::unique_ptr<TrafficMonitorDialog> monitor;
        if (state.range(2) != 0) {
            monitor = std::make_unique<TrafficMonitorDialog>();
            monitor->show();
        }
        PushGraph* graph = page->Graph();
        PaintWatch watch;
        watch.line = graph->FindLine(0);
        graph->installEventFilter(&watch);

        // The GUI thread's responsiveness: a 5 ms timer and the gaps between its ticks.
        std::vector<double> gapsMs;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gapsMs.push_back(static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });

        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        timespec gui0{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &gui0);
        const auto start = Clock::now();
        page->ControlAs<QPushButton>(WaveformPage::kStartId)->click();
        const auto started = Clock::now();
        sinceTick.start();
        ticker.start(5);
        RunLoopFor(seconds * 1000);
        ticker.stop();
        page->ControlAs<QPushButton>(WaveformPage::kStopId)->click();
        RunLoopFor(1200);  // trailing batches and refresh ticks
        const auto end = Clock::now();
        timespec gui1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &gui1);
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
        const double guiCpu = static_cast<double>(gui1.tv_sec - gui0.tv_sec) +
                              static_cast<double>(gui1.tv_nsec - gui0.tv_nsec) / 1e9;

        // Continuity of the counter.
        const PushGraphLine& counter = *graph->FindLine(0);
        long lost = 0;
        long reordered = 0;
        for (std::size_t i = 1; i < counter.points.size(); ++i) {
            const long step = (static_cast<long>(counter.points[i]) -
                               static_cast<long>(counter.points[i - 1]) + 65536) %
                              65536;
            if (step == 0 || step > 32768) {
                ++reordered;
            } else if (step > 1) {
                lost += step - 1;
            }
        }
        const double expected = Seconds(end - started) * 1000.0;

        // Latency: sample i was collected one period after the previous one,
        // the first one period after the start; it reaches the screen at the
        // first paint whose line holds it.
        std::vector<double> latencyMs;
        std::size_t shown = 0;
        for (std::size_t p = 0; p < watch.paints.size(); ++p) {
            const std::size_t count = std::min(watch.countAtPaint[p], counter.points.size());
            for (std::size_t i = shown; i < count; ++i) {
                const auto collected = started + std::chrono::milliseconds(i + 1);
                latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(watch.paints[p] - collected).count());
            }
            shown = std::max(shown, count);
        }

        const std::size_t samples = counter.points.size();

        // Memory with every line at the graph's limit.
        for (int k = 0; k < 4; ++k) {
            while (graph->FindLine(k)->points.size() < kMaxLinePoints) {
                graph->PushPoint(k, 1.0);
            }
        }
        graph->repaint();
        const long rssAtLimit = RssKb();

        state.counters["seconds"] = Seconds(end - start);
        state.counters["samples"] = static_cast<double>(samples);
        state.counters["expected"] = expected;
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["reordered"] = static_cast<double>(reordered);
        state.counters["overflows"] = static_cast<double>(fixture.sim().SampleOverflows());
        state.counters["gui_gap_p99_ms"] = Percentile(gapsMs, 0.99);
        state.counters["gui_gap_max_ms"] =
            gapsMs.empty() ? 0 : *std::max_element(gapsMs.begin(), gapsMs.end());
        state.counters["cpu_process_pct"] = 100.0 * cpu / Seconds(end - start);
        state.counters["cpu_gui_thread_pct"] = 100.0 * guiCpu / Seconds(end - start);
        state.counters["rss_at_limit_MB"] = static_cast<double>(rssAtLimit) / 1024.0;
        state.counters["latency_p99_ms"] = Percentile(latencyMs, 0.99);
        state.counters["latency_max_ms"] =
            latencyMs.empty() ? 0 : *std::max_element(latencyMs.begin(), latencyMs.end());

        // What one tick of the traffic window costs the GUI thread, whatever
        // the machine's load does to the gaps: a full repaint of its rows,
        // the newest (the recording's fetches) in view.
        if (monitor) {
            std::vector<double> paintMs;
            for (int i = 0; i < 21; ++i) {
                QElapsedTimer paint;
                paint.start();
                monitor->Refresh();
                monitor->View()->viewport()->repaint();
                paintMs.push_back(static_cast<double>(paint.nsecsElapsed()) / 1e6);
            }
            state.counters["monitor_tick_median_ms"] = Percentile(paintMs, 0.5);
            state.counters["monitor_rows"] = static_cast<double>(monitor->Model()->rowCount());
        }

        monitor.reset();
        page.reset();
        app.connected = 0;
        CloseLink(app.modbusCtx);
    }
}

// The channel sets at the data-rate limit of 1 ms at 115200 bit/s, the
// drive's sample counter first: four 16-bit channels, or two 32-bit ones
// (the counter then in one of the two words of the first).
const char* const kLayouts[] = {"@4200:UINT16S,@2048:INT16S,@2051:INT16S,@2052:UINT16S",
                                "@4200:UINT32S,@2049:INT32S"};

// Arguments: the simulated drive's wire-time emulation (0: replies at once,
// so the inter-frame gap is most of every fetch), a USB adapter's latency
// timer and jitter in ms (0: none), and the channel set (kLayouts).
void BM_RecordCommandCpu(benchmark::State& state) {
    const int seconds = BenchSeconds();
    const int layout = static_cast<int>(state.range(3));
    for (auto _ : state) {
        sim::SimOptions options;
        options.config = SimFixture::TestConfig();
        options.wireBaud = static_cast<int>(state.range(0));
        options.adapterLatencyMs = static_cast<int>(state.range(1));
        options.adapterJitterMs = static_cast<int>(state.range(2));
        SimFixture fixture(options);
        const auto cfg = fixture.dir() / "Define.cfg";
        {
            // The recordable variables are given as @ADDR:TYPE; the file only
            // has to be a configuration.
            const std::u16string text = u"bench\r\n[<0>]\r\n[t0]0\r\n#END\r\n";
            std::ofstream out(cfg, std::ios::binary);
            for (char16_t c : text) {
                out.put(static_cast<char>(c & 0xFF));
                out.put(static_cast<char>(c >> 8));
            }
        }
        const auto csv = fixture.dir() / "bench.csv";
        std::vector<std::string> args = {KELVARACTL_PATH, "record",
                                         "--device",      fixture.path(),
                                         "--baud",        "115200",
                                         "--cfg",         cfg.string(),
                                         "--channels",    kLayouts[layout],
                                         "--period",      "1",
                                         "--seconds",     std::to_string(seconds),
                                         "--csv",         csv.string()};
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
            (void)quiet;
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double wall = Seconds(Clock::now() - start);
        const double cpu =
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;

        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);
        long rows = 0;
        long lost = 0;
        long previous = -1;
        while (std::getline(in, line)) {
            ++rows;
            std::istringstream cells(line);
            std::string time;
            std::string counter;
            std::getline(cells, time, ',');
            std::getline(cells, counter, ',');
            long value = std::stol(counter);
            // A 32-bit channel holds the counter in its high or its low word.
            value = value > 65535 ? value >> 16 : value;
            if (previous >= 0) {
                lost += (value - previous + 65536) % 65536 - 1;
            }
            previous = value;
        }
        state.counters["exit_status"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        state.counters["seconds"] = wall;
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["lost"] = static_cast<double>(lost);
        state.counters["cpu_record_pct"] = 100.0 * cpu / wall;
        state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["overflows"] = static_cast<double>(fixture.sim().SampleOverflows());
    }
}

BENCHMARK(BM_RecordCommandCpu)
    ->ArgNames({"wire", "adapter_ms", "jitter_ms", "layout"})
    ->Args({115200, 0, 0, 0})
    ->Args({0, 0, 0, 0})
    ->Args({115200, 16, 4, 0})
    ->Args({115200, 16, 4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(BM_WaveformSustainedSampling)
    ->ArgNames({"adapter_ms", "jitter_ms", "monitor"})
    ->Args({0, 0, 0})
    ->Args({16, 4, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
