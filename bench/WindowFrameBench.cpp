// A full redraw of the program's first tab as the window draws it (the renderer's bitmap
// painted onto a drawing surface of the window's size at scale 2, as a drawing area gets it),
// as "ratio" to the renderer drawing the same tree into an offscreen picture of the same size
// in the same run. Then a live resize across the 700-point line (the window host's resize: the
// interface follows the new size and the frame is drawn), as "ratio" to a cold draw of the same
// screen at the new size in the same run. The program launches as the tablet (the window's
// device) on a fresh data folder under the headless host, which then runs the measurement
// instead of reading commands.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/shell/program/AppStartup.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "bench/BenchMain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/host/gtk/WindowPainter.h"
#include "platform/ui/host/gtk/WindowState.h"

namespace {

constexpr int kScale = 2;
constexpr int kRounds = 20;

using FrameClock = std::chrono::steady_clock;

double secondsOf(const std::function<void()>& work) {
    const auto start = FrameClock::now();
    work();
    return std::chrono::duration<double>(FrameClock::now() - start).count();
}

void BM_WindowFrame(benchmark::State& state) {
    auto window = ui::Application::sharedApplication()->keyWindow();
    if (!window) {
        state.SkipWithError("the program shows no window");
        return;
    }
    for (auto _ : state) {
        double windowSeconds = 0;
        double offscreenSeconds = 0;
        // Interleaved, so that both see the same caches and the same load.
        for (int round = 0; round < kRounds; ++round) {
            windowSeconds +=
                secondsOf([&] { ui::gtk::WindowPainter::paintOffscreenFrame(*window, kScale); });
            offscreenSeconds += secondsOf([&] {
                auto picture = ui::Renderer::imageOfView(*window, kScale, false);
                benchmark::DoNotOptimize(picture);
            });
        }
        state.SetIterationTime(windowSeconds / kRounds);
        state.counters["ratio"] = offscreenSeconds > 0 ? windowSeconds / offscreenSeconds : 0;
    }
}
BENCHMARK(BM_WindowFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Each round drags the window across the line (compact to regular, then back), lets the
// interface follow and draws the frame; the cold draw paints the same screen at that size
// again, with nothing to lay out.
void BM_WindowLiveResize(benchmark::State& state) {
    auto application = ui::Application::sharedApplication();
    auto window = application->keyWindow();
    if (!window) {
        state.SkipWithError("the program shows no window");
        return;
    }
    const fnd::Size narrow{600, 900};
    const fnd::Size wide{800, 900};
    ui::gtk::WindowState::applySize(*application, narrow);
    fnd::RunLoop::main().runUntilIdle();
    ui::gtk::WindowPainter::paintOffscreenFrame(*window, kScale);
    bool isWide = false;
    for (auto _ : state) {
        double resizeSeconds = 0;
        double coldSeconds = 0;
        for (int round = 0; round < kRounds; ++round) {
            isWide = !isWide;
            const fnd::Size to = isWide ? wide : narrow;
            resizeSeconds += secondsOf([&] {
                ui::gtk::WindowState::applySize(*application, to);
                fnd::RunLoop::main().runUntilIdle();
                ui::gtk::WindowPainter::paintOffscreenFrame(*window, kScale);
            });
            coldSeconds +=
                secondsOf([&] { ui::gtk::WindowPainter::paintOffscreenFrame(*window, kScale); });
        }
        state.SetIterationTime(resizeSeconds / kRounds);
        state.counters["ratio"] = coldSeconds > 0 ? resizeSeconds / coldSeconds : 0;
    }
}
BENCHMARK(BM_WindowLiveResize)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Launches, settles, then measures instead of reading commands.
class MeasuringHost final : public ui::HeadlessHost {
public:
    MeasuringHost(int argc, char** argv)
        : HeadlessHost(tablet(), -1, stdout), argc_(argc), argv_(argv) {}
    int run(ui::Application& /*application*/) override {
        settle();
        return orv::bench::runBenchmarks(argc_, argv_);
    }

private:
    static Options tablet() {
        Options options;
        options.pad = true;
        return options;
    }

    int argc_;
    char** argv_;
};

}  // namespace

ORVANE_BENCH_MAIN(window_frame_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    fnd::testing::TemporaryFolder data;
    fnd::Sandbox::setRoot(data.path() / "data");
    orv::AppStartup::configureDevice();
    orv::AppStartup::registerServices();
    ui::setApplicationHost(std::make_shared<MeasuringHost>(argc, argv));
    const int status = ui::ApplicationMain(argc, argv, [] { return orv::AppDelegate::create(); });
    fnd::RunLoop::main().runUntilIdle();
    return status;
}
