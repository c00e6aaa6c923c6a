// One paint of a 1600 x 900 push graph with four noisy lines, per-column
// (as shipped) against per-segment (the plain description) drawing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdint>
#include <memory>

#include "graph/push_graph.h"
#include "graph/scope_overlay_paint.h"
#include "math/signal_stats.h"
#include "math/step_response.h"

namespace {

std::unique_ptr<PushGraph> MakeGraph(int pointsInView) {
    auto g = std::make_unique<PushGraph>();
    g->resize(1600, 900);
    g->showAxes = true;
    g->ClearPoints();
    const std::uint32_t colors[] = {MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0),
                                    MakeColorRef(0, 0, 255), MakeColorRef(255, 128, 255)};
    std::uint32_t seed = 2024;
    for (int id = 0; id < 4; ++id) {
        g->AddLine(id, colors[id]);
        PushGraphLine& l = *g->FindLine(id);
        l.homeMin = l.viewMin = -100000;
        l.homeMax = l.viewMax = 100000;
        for (std::size_t i = 0; i < kMaxLinePoints; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
            g->PushPoint(id, 60000 * std::sin(double(i) * 0.0004 * (id + 1)) + 20000 * noise);
        }
    }
    // The newest pointsInView points fill the x range.
    g->viewXMax = double(kMaxLinePoints);
    g->viewXMin = g->viewXMax - pointsInView;
    return g;
}

// Columns of the image that hold at least one pixel of the colour.
int ColumnsWithColor(const QImage& img, QRgb color) {
    int columns = 0;
    for (int x = 0; x < img.width(); ++x) {
        for (int y = 0; y < img.height(); ++y) {
            if ((img.pixel(x, y) & 0xFFFFFFu) == (color & 0xFFFFFFu)) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

bool EveryLineDrawn(PushGraph& g) {
    const QImage img = g.RenderToImage();
    for (const auto& line : g.lines) {
        const QRgb c = qRgb(ColorRed(line->color), ColorGreen(line->color), ColorBlue(line->color));
        if (ColumnsWithColor(img, c) < (g.plot.right - g.plot.left) * 9 / 10) {
            return false;
        }
    }
    return true;
}

void Paint(benchmark::State& state, bool literal) {
    auto g = MakeGraph(static_cast<int>(state.range(0)));
    g->SetLiteralDrawing(literal);
    // A figure for an empty or half-drawn picture would mean nothing: every
    // line must reach across most of the plot before anything is timed.
    if (!EveryLineDrawn(*g)) {
        state.SkipWithError("a line is missing from the picture");
        return;
    }
    for (auto _ : state) {
        QImage img = g->RenderToImage();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_PushGraphPaint(benchmark::State& state) {
    Paint(state, false);
}
void BM_PushGraphPaintLiteral(benchmark::State& state) {
    Paint(state, true);
}

// The scope tools on top: two cursors, the step marks of line 0, and a
// reference of 4 x 100 000 points (shifted by 5 000 samples) drawn faded under
// the live lines. /0: the view stays (the reference's segments are reused);
// /1: the view moves by one sample before every paint, so everything is built anew.
void BM_PushGraphPaintScope(benchmark::State& state) {
    auto g = MakeGraph(100000);
    ScopeOverlay overlay;
    ScopeOverlayPainter painter;
    overlay.KeepReference(*g);
    overlay.AlignReference(0, 5000);
    overlay.PlaceCursor(0, *g, 30000);
    overlay.PlaceCursor(1, *g, 70000);
    double firstX = 0.0;
    const auto values = ScopeOverlay::ValuesBetween(*g, *g->FindLine(0), 30000, 70000, firstX);
    overlay.step = StepMarks{true, 0, AnalyseStep(values, g->xStep)};
    g->underlay = [&](QPainter& p) { painter.PaintUnder(p, *g, overlay); };
    g->overlay = [&](QPainter& p) { painter.PaintOver(p, *g, overlay); };
    if (!EveryLineDrawn(*g)) {
        state.SkipWithError("a line is missing from the picture");
        return;
    }
    const bool moving = state.range(0) != 0;
    double nudge = 1.0;
    for (auto _ : state) {
        if (moving) {
            g->viewXMin += nudge;
            g->viewXMax += nudge;
            nudge = -nudge;
        }
        QImage img = g->RenderToImage();
        benchmark::DoNotOptimize(img.constBits());
    }
}

// What the tools compute when a cursor moves: min, max, pp, mean, RMS and the
// dominant tone of four channels over 100 000 points each.
void BM_ScopeMeasurements(benchmark::State& state) {
    auto g = MakeGraph(100000);
    for (auto _ : state) {
        for (const auto& line : g->lines) {
            double firstX = 0.0;
            const auto v = ScopeOverlay::ValuesBetween(*g, *line, 0, 1e9, firstX);
            benchmark::DoNotOptimize(ComputeSignalStats(v));
            benchmark::DoNotOptimize(FindDominantTone(v, 0.001));
        }
    }
}

BENCHMARK(BM_PushGraphPaintScope)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScopeMeasurements)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushGraphPaint)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushGraphPaintLiteral)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
