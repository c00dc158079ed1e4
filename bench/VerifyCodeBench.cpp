// The account's code screen with a running countdown: opening it (made, loaded, laid out in a
// phone's window, its model started with a code asked for 5 s ago) and ticking the countdown 60
// times on the manual clock (each second the manager's timer updates the label, the layout
// pass follows), as "ratio" to a bare screen with one label opened the same way whose label
// gets the same 60 updates from a timer of its own, in the same run (the goal is 2 or less).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/features/account/verification/OVCBaseVerifyCodeViewModel.h"
#include "app/features/account/verification/OVCDeliveryCodeManager.h"
#include "app/features/account/verification/OVCVerifyCodeViewController.h"
#include "app/features/account/verification/testing/VerificationRecorders.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kTicks = 60;
constexpr const char* kKey = "bench-key";

// The e-mail step without a session.
class StillEmailStep : public orv::OVCVerifyEmailViewModel {
public:
    StillEmailStep() : orv::OVCVerifyEmailViewModel("pat@example.com", std::nullopt) {}
    void requestCode() override {}
    std::string requestTimeKey() const override { return kKey; }
};

// Runs the main queue after each second: due timers fire, then layout.
void tick(fnd::ManualClock& clock, ui::Window& window) {
    clock.advance(1);
    fnd::RunLoop::main().runUntilIdle();
    window.layoutIfNeeded();
}

size_t openAndTickCodeScreen(fnd::ManualClock& clock) {
    auto store = std::make_shared<orv::testing::RecordingDefaults>();
    store->values[kKey] = fnd::Value(clock.now().timeIntervalSince1970() - 5);
    auto model = std::make_shared<StillEmailStep>();
    auto manager = std::make_shared<orv::OVCDeliveryCodeManager>();
    manager->setUserDefaults(store);
    manager->setRequestTimeKey(std::string(kKey));
    auto screen = std::dynamic_pointer_cast<orv::OVCVerifyCodeViewController>(
        orv::ControllerRegistry::instantiate("AWS/OVCVerifyCodeViewController"));
    manager->setUiDelegate(screen);
    model->setDeliveryCodeManager(manager);
    model->setUiDelegate(screen);
    screen->setViewModel(model);
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(ui::create<ui::NavigationController>(screen));
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    fnd::RunLoop::main().runUntilIdle();
    size_t shown = 0;
    for (int i = 0; i < kTicks; ++i) {
        tick(clock, *window);
        shown += screen->resendTimerLabel.lock()->text().size();
    }
    manager->stopResendCodeTimerIfNeeds();
    window->setRootViewController(nullptr);
    return shown;
}

double openAndTickBareScreen(fnd::ManualClock& clock) {
    auto controller = ui::create<ui::ViewController>();
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(controller);
    auto label = ui::create<ui::Label>(fnd::Rect(20, 300, 335, 20));
    controller->view()->addSubview(label);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    fnd::RunLoop::main().runUntilIdle();
    double left = orv::OVCDeliveryCodeManager::kResendWindowSeconds - 5;
    auto timer = fnd::Timer::scheduledTimer(1.0, true, [&](fnd::Timer&) {
        left -= 1;
        label->setText(orv::OVCDeliveryCodeManager::timeIntervalToString(left));
    });
    size_t shown = 0;
    for (int i = 0; i < kTicks; ++i) {
        tick(clock, *window);
        shown += label->text().size();
    }
    timer->invalidate();
    window->setRootViewController(nullptr);
    return static_cast<double>(shown);
}

void BM_VerifyCodeCountdown(benchmark::State& state) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1766232000));  // 2025-12-20 12:00
    fnd::Clock::install(clock);
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::registerVerificationScreens();
    openAndTickCodeScreen(*clock);  // untimed: caches warm on both sides
    openAndTickBareScreen(*clock);
    orv::bench::measureRatio(
        state, [&] { return openAndTickCodeScreen(*clock); }, [&] { return openAndTickBareScreen(*clock); });
    fnd::TextMeasurer::setShared(nullptr);
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_VerifyCodeCountdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

ORVANE_BENCH_MAIN(verify_code_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
