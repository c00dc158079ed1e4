// The chart views against plain drawing of the same shapes, each pair measured in the same run
// and alternated so that the machine's load falls on both alike:
// - "line_ratio": LineChartView::reloadData of 5 lines × 1,000 points plus a render of the view
//   into a bitmap, as a ratio to building the same 5 polylines as cg::Paths and stroking them
//   into a bitmap of the same size (aim: within 3);
// - "pie_ratio": one frame tick of a 50-slice pie mid-animation (every slice's path and label
//   from its presented angles), as a ratio to building the 50 slice paths and filling them into
//   a bitmap of the pie's size (aim: within 2);
// - "bar_ratio": BarChartView::reloadData of 1,000 bars (values, axis, bar layers, grid and its
//   labels), as a ratio to building 1,000 shape layers with their rectangle paths and colours
//   under one layer directly (aim: within 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/kit/charts/BarChartView.h"
#include "app/kit/charts/LineChartView.h"
#include "app/kit/charts/XYPieChart.h"
#include "bench/BenchMain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

constexpr int kLines = 5;
constexpr int kPoints = 1000;
const fnd::Size kLineChartSize{375, 300};

double sample(int64_t line, int64_t point) {
    return 1000.0 * static_cast<double>(line + 1) +
           400.0 * std::sin(static_cast<double>(point) / 17.0 + static_cast<double>(line));
}

class Samples : public orv::LineChartViewDataSource {
public:
    int64_t numberOfLinesInLineChartView(orv::LineChartView&) override { return kLines; }
    int64_t numberOfPointsInLineChartView(orv::LineChartView&) override { return kPoints; }
    double valueForLine(orv::LineChartView&, int64_t line, int64_t point) override {
        return sample(line, point);
    }
    std::string labelForPointIndex(orv::LineChartView&, int64_t point) override {
        return "P" + std::to_string(point);
    }
    cg::Color colorForLineIndex(orv::LineChartView&, int64_t) override {
        return cg::Color(0.2, 0.4, 0.8);
    }
    std::string infoStringForLineIndexSet(orv::LineChartView&, const std::set<int64_t>&,
                                          int64_t) override {
        return "";
    }
};

// The same polylines drawn plainly.
void strokePlainLines() {
    auto context = cg::Context::createBitmap(kLineChartSize, 3);
    context->setStrokeColor(cg::Color(0.2, 0.4, 0.8));
    const double width = kLineChartSize.width - 20;
    const double height = kLineChartSize.height - 40;
    for (int line = 0; line < kLines; ++line) {
        cg::Path path;
        for (int point = 0; point < kPoints; ++point) {
            const fnd::Point p{10 + width * point / (kPoints - 1),
                               10 + height * (1 - sample(line, point) / 6000.0)};
            if (point == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        path.setLineWidth(2);
        path.setLineCapStyle(cg::LineCap::Round);
        path.setLineJoinStyle(cg::LineJoin::Round);
        context->stroke(path);
    }
    benchmark::DoNotOptimize(context->makeImage());
}

void BM_LineChart(benchmark::State& state) {
    ui::testing::EnvironmentScope scope(ui::Environment::phone(),
                                        ui::testing::EnvironmentScope::Measurer::Drawing);
    auto samples = std::make_shared<Samples>();
    auto view = ui::create<orv::LineChartView>(
        fnd::Rect(0, 0, kLineChartSize.width, kLineChartSize.height));
    view->setDataSource(samples);
    for (auto _ : state) {
        double chartSeconds = 0;
        double plainSeconds = 0;
        for (int round = 0; round < 5; ++round) {
            auto start = BenchClock::now();
            view->reloadData();
            benchmark::DoNotOptimize(ui::Renderer::imageOfView(*view, 3));
            chartSeconds += secondsSince(start);
            start = BenchClock::now();
            strokePlainLines();
            plainSeconds += secondsSince(start);
            ui::testing::runUntilIdle();
        }
        state.SetIterationTime(chartSeconds);
        state.counters["plain_s"] = plainSeconds;
        state.counters["line_ratio"] = plainSeconds > 0 ? chartSeconds / plainSeconds : 0;
    }
}
BENCHMARK(BM_LineChart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

class FiftySlices : public orv::XYPieChartDataSource {
public:
    uint64_t numberOfSlicesInPieChart(orv::XYPieChart&) override { return 50; }
    double valueForSliceAtIndex(orv::XYPieChart&, uint64_t index) override {
        return 1.0 + static_cast<double>(index % 7);
    }
};

void fillPlainSlices(const fnd::Point& center, double radius) {
    auto context = cg::Context::createBitmap({2 * radius, 2 * radius}, 3);
    double start = 3 * std::numbers::pi / 2;
    const double total = 50 + 3.0 * 49;  // not the chart's sum: only the work matters
    for (int i = 0; i < 50; ++i) {
        const double sweep = 2 * std::numbers::pi * (1.0 + (i % 7)) / total;
        const cg::Path path =
            orv::XYPieChart::slicePath(center, radius, start, start + sweep, 0.55);
        context->setFillColor(orv::XYPieChart::defaultColorForIndex(static_cast<uint64_t>(i)));
        context->fill(path);
        start += sweep;
    }
    benchmark::DoNotOptimize(context->makeImage());
}

void BM_PieFrameTick(benchmark::State& state) {
    ui::testing::EnvironmentScope scope(ui::Environment::phone(),
                                        ui::testing::EnvironmentScope::Measurer::Drawing);
    ui::Animation::setMode(ui::AnimationMode::Timed);
    auto slices = std::make_shared<FiftySlices>();
    auto chart = ui::create<orv::XYPieChart>(fnd::Rect(0, 0, 300, 300));
    chart->setDataSource(slices);
    chart->reloadData();
    // Mid-animation: the angles move.
    ui::testing::advance(0.01);
    ui::testing::advance(0.2);
    for (auto _ : state) {
        double tickSeconds = 0;
        double plainSeconds = 0;
        for (int round = 0; round < 50; ++round) {
            auto start = BenchClock::now();
            chart->updateTimerFired();
            tickSeconds += secondsSince(start);
            start = BenchClock::now();
            fillPlainSlices(chart->pieCenter(), chart->pieRadius());
            plainSeconds += secondsSince(start);
        }
        state.SetIterationTime(tickSeconds);
        state.counters["plain_s"] = plainSeconds;
        state.counters["pie_ratio"] = plainSeconds > 0 ? tickSeconds / plainSeconds : 0;
    }
}
BENCHMARK(BM_PieFrameTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr int kBars = 1000;

double barValue(int64_t index) {
    return 5000 + 4000 * std::sin(static_cast<double>(index) / 40.0) - 1500;
}

class ThousandBars : public orv::BarChartViewDataSource {
public:
    int64_t numberOfBarsInBarChartView(orv::BarChartView&) override { return kBars; }
    double valueForBar(orv::BarChartView&, int64_t index) override { return barValue(index); }
    std::optional<std::string> labelForBarAtIndex(orv::BarChartView&, int64_t index) override {
        return "Bar " + std::to_string(index);
    }
};

// The same bars as shape layers built directly: frame, rectangle path, fill and stroke.
void buildPlainBars(std::shared_ptr<ui::Layer>& holder) {
    holder = ui::create<ui::Layer>();
    const double width = 355.0 / kBars;
    for (int i = 0; i < kBars; ++i) {
        const double height = std::abs(barValue(i)) / 40;
        auto bar = ui::create<ui::ShapeLayer>();
        bar->setFrame(fnd::Rect(10 + i * width, 260 - height, width, height));
        bar->setPath(cg::Path::rect(fnd::Rect(0, 0, width, height)));
        const cg::Color color =
            barValue(i) >= 0 ? cg::Color(0.2, 0.6, 0.3) : cg::Color(0.9, 0.2, 0.2);
        bar->setFillColor(color);
        bar->setStrokeColor(color);
        bar->setLineWidth(0.5);
        holder->addSublayer(bar);
    }
}

void BM_BarChartReload(benchmark::State& state) {
    ui::testing::EnvironmentScope scope(ui::Environment::phone(),
                                        ui::testing::EnvironmentScope::Measurer::Drawing);
    auto bars = std::make_shared<ThousandBars>();
    auto chart = ui::create<orv::BarChartView>(fnd::Rect(0, 0, 375, 300));
    chart->setDataSource(bars);
    auto holder = ui::create<ui::Layer>();
    // Once untimed, so that both sides start with their first build behind them.
    chart->reloadData();
    buildPlainBars(holder);
    double chartTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        double chartSeconds = 0;
        for (int round = 0; round < 20; ++round) {
            auto start = BenchClock::now();
            chart->reloadData();
            chartSeconds += secondsSince(start);
            start = BenchClock::now();
            buildPlainBars(holder);
            plainTotal += secondsSince(start);
        }
        chartTotal += chartSeconds;
        state.SetIterationTime(chartSeconds);
    }
    state.counters["plain_s"] = plainTotal;
    state.counters["bar_ratio"] = plainTotal > 0 ? chartTotal / plainTotal : 0;
}
BENCHMARK(BM_BarChartReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(chart_bench) {
    // Views belong to the thread that runs the benchmarks.
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
