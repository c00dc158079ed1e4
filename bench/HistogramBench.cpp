// The budget histogram's chart against plain shape layers, each pair measured in the same run and
// alternated so that the machine's load falls on both alike. The chart holds 200 places and 40
// monthly periods in a scroll view; the plain side sets 240 rectangle paths (200 columns and
// 40 bars) with their fill colours on 240 shape layers.
// - "scroll_ratio": a redraw while the user scrolls (the scale frozen: columns, bars and the plan
//   line), as a ratio to the plain paths (aim: within 2);
// - "full_ratio": a full draw with the scale recomputed from the visible periods, as a ratio to
//   the same plain paths (aim: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/kit/charts/UIChartGraphAndLineView.h"
#include "app/kit/charts/testing/FakeBudgetOwner.h"
#include "bench/BenchMain.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Path.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace {

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

constexpr int kPlaces = 200;
constexpr int kPeriods = 40;
constexpr double kItemWidth = 32;
constexpr double kHeight = 197;

// The chart in its scroll view with the periods drawn once (every bar grown).
struct Histogram {
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<orv::UIChartGraphAndLineView> chart;
    std::shared_ptr<orv::BudgetPeriod> period;

    Histogram() {
        orv::testing::FakeBudgetOwner owner;
        period = owner.period();
        scroll = ui::create<ui::ScrollView>(fnd::Rect(0, 0, 355, kHeight));
        chart = ui::create<orv::UIChartGraphAndLineView>();
        chart->setMaximimuCountItem(kPlaces);
        chart->setFrame(fnd::Rect(0, 0, kItemWidth * kPlaces, kHeight));
        scroll->addSubview(chart);
        scroll->setContentSize({kItemWidth * kPlaces + 1, kHeight});
        chart->setBudgetPeriod(period);
        chart->setContentType(3);
        chart->setItemsArray(
            std::make_shared<const std::vector<orv::BudgetReportItemPtr>>(owner.monthlyPeriods(
                fnd::Date(orv::testing::FakeBudgetOwner::kJanuary2026), kPeriods)));
        scroll->setContentOffset({chart->rectForItemAtItemIndex(15).origin.x, 0});
        for (int i = 0; i < 3; ++i) {
            fnd::OperationQueue::mainQueue().waitUntilAllOperationsAreFinished();
            ui::testing::runUntilIdle();
        }
    }
};

// The same 240 rectangles set on plain shape layers.
class PlainLayers {
public:
    PlainLayers() {
        for (int i = 0; i < kPlaces + kPeriods; ++i) {
            auto layer = ui::create<ui::ShapeLayer>();
            layer->setFrame(fnd::Rect(0, 0, kItemWidth * kPlaces, kHeight));
            layers_.push_back(layer);
        }
    }
    void setPaths(double shift) {
        for (int i = 0; i < kPlaces; ++i) {
            layers_[i]->setPath(cg::Path::rect(fnd::Rect(3 + kItemWidth * i, 3, 26, 187)));
            layers_[i]->setFillColor(cg::Color(0.1, 0.35, 0.85, 0.15));
        }
        for (int i = 0; i < kPeriods; ++i) {
            layers_[kPlaces + i]->setPath(
                cg::Path::rect(fnd::Rect(3 + kItemWidth * (100 + i), 40 + shift, 26, 150 - shift)));
            layers_[kPlaces + i]->setFillColor(cg::Color(0.15, 0.65, 0.3));
        }
    }

private:
    std::vector<std::shared_ptr<ui::ShapeLayer>> layers_;
};

void BM_HistogramRedraw(benchmark::State& state) {
    ui::testing::EnvironmentScope scope(ui::Environment::phone(),
                                        ui::testing::EnvironmentScope::Measurer::Drawing);
    Histogram histogram;
    PlainLayers plain;
    for (auto _ : state) {
        double scrollSeconds = 0;
        double fullSeconds = 0;
        double plainSeconds = 0;
        for (int round = 0; round < 50; ++round) {
            auto start = BenchClock::now();
            histogram.chart->setNeedDrawAfterStopScrolling(true);
            histogram.chart->drawChartIfPossibleAndRecalcBorder();
            scrollSeconds += secondsSince(start);

            start = BenchClock::now();
            plain.setPaths(round % 5);
            plainSeconds += secondsSince(start);

            start = BenchClock::now();
            histogram.chart->setNeedDrawAfterStopScrolling(false);
            histogram.chart->calcBorderAndDrawIfPossible(true);
            fullSeconds += secondsSince(start);
            ui::testing::runUntilIdle();
        }
        state.SetIterationTime(scrollSeconds);
        state.counters["plain_s"] = plainSeconds;
        state.counters["scroll_ratio"] = plainSeconds > 0 ? scrollSeconds / plainSeconds : 0;
        state.counters["full_ratio"] = plainSeconds > 0 ? fullSeconds / plainSeconds : 0;
    }
}
BENCHMARK(BM_HistogramRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(histogram_bench) {
    // Views belong to the thread that runs the benchmarks.
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
