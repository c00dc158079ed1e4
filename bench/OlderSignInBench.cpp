// The older flow's sheets, each a ratio (the counter "ratio") to what they are built on,
// measured in the same run:
// - loading, laying out and rendering each sheet with its first page (the sign-in sheet with
//   its form, the registration sheet with its provider choice) at phone size, 3x, to a base
//   screen holding the same labels, fields and buttons with the same texts in a column,
//   rendered the same way;
// - a page switch of the sign-in sheet (its 0.25 s cross-fade, in immediate mode) to the same
//   two pages exchanged by hand as child controllers of a plain container under a fade of the
//   same length.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/older/AWSRegistrationViewController.h"
#include "app/features/account/password/OVCEnterPasswordRecoveryCodeViewController.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/CustomPageViewController.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

std::shared_ptr<orv::AWSMasterContainerViewController> makeSheet(int which) {
    const char* name = which == 0 ? orv::AWSAuthorizationMasterViewController::kClassName
                                  : orv::AWSRegistrationMasterViewController::kClassName;
    auto sheet = std::dynamic_pointer_cast<orv::AWSMasterContainerViewController>(
        orv::ControllerRegistry::instantiate(std::string("AWS/") + name));
    sheet->setInitialDatabaseCheck([] { return true; });
    return sheet;
}

// One sheet, made, loaded with its first page, laid out and rendered in a phone's window;
// answers the number of views of its first page.
size_t renderSheet(int which) {
    auto sheet = makeSheet(which);
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    window->setRootViewController(sheet);
    window->layoutIfNeeded();
    fnd::RunLoop::main().runUntilIdle();
    benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
    auto pages = sheet->pageViewController();
    const size_t views = pages && !pages->viewControllers().empty()
                             ? pages->viewControllers().front()->view()->subviews().size()
                             : 0;
    window->setRootViewController(nullptr);
    return views;
}

struct SheetShape {
    int labels;
    int fields;
    int buttons;
};

// The controls of each sheet with its first page: the header's title, close and back, then
// the page's (the form: two fields, forgot, sign-in, register, the terms line; the providers:
// title, subtitle, the terms line, Apple, more).
constexpr SheetShape kSheets[] = {{2, 2, 5}, {4, 0, 4}};

double renderBase(const SheetShape& shape) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    auto controller = ui::create<ui::ViewController>();
    window->setRootViewController(controller);
    auto root = controller->view();
    root->setBackgroundColor(cg::Color::white());
    double y = 40;
    for (int i = 0; i < shape.labels; ++i) {
        auto label = ui::create<ui::Label>(fnd::Rect(24, y, 327, 40));
        label->setNumberOfLines(0);
        label->setText("By continuing you agree to the Terms of Use and the Privacy Policy.");
        root->addSubview(label);
        y += 44;
    }
    for (int i = 0; i < shape.fields; ++i) {
        auto field = ui::create<ui::TextField>(fnd::Rect(24, y, 327, 44));
        field->setPlaceholder("E-mail");
        root->addSubview(field);
        y += 48;
    }
    for (int i = 0; i < shape.buttons; ++i) {
        auto button = ui::create<ui::Button>(fnd::Rect(24, y, 327, 44));
        button->setTitle(std::string("Continue with Apple"), ui::ControlStates::Normal);
        root->addSubview(button);
        y += 48;
    }
    window->layoutIfNeeded();
    fnd::RunLoop::main().runUntilIdle();
    benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
    window->setRootViewController(nullptr);
    return y;
}

void setUp() {
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::FormCellLayouts::registerLayouts();
    orv::registerAWSAccountScreens();
}

void BM_OlderSheetRender(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    setUp();
    renderSheet(which);  // untimed: caches warm on both sides
    renderBase(kSheets[which]);
    orv::bench::measureRatio(
        state, [&] { return renderSheet(which); }, [&] { return renderBase(kSheets[which]); });
    state.SetLabel(which == 0 ? "sign-in sheet" : "registration sheet");
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_OlderSheetRender)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The sign-in sheet on screen, switching between the code and the recovery-key page (both made
// once), and rendered after each switch.
struct SwitchingSheet {
    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    std::shared_ptr<orv::AWSAuthorizationMasterViewController> sheet;
    bool onCode = false;

    SwitchingSheet() {
        sheet = std::dynamic_pointer_cast<orv::AWSAuthorizationMasterViewController>(makeSheet(0));
        window->setRootViewController(sheet);
        window->layoutIfNeeded();
        fnd::RunLoop::main().runUntilIdle();
    }
    ~SwitchingSheet() { window->setRootViewController(nullptr); }
    size_t flip() {
        onCode = !onCode;
        sheet->selectControllerWithIndex(
            onCode ? orv::AWSAuthorizationMasterViewController::MFACode
                   : orv::AWSAuthorizationMasterViewController::RecoveryKey);
        fnd::RunLoop::main().runUntilIdle();
        window->layoutIfNeeded();
        benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
        return static_cast<size_t>(sheet->currentControllerIndex());
    }
};

// The same two pages exchanged by hand in a plain container: the new child in, a fade of the
// same length, the old child out.
struct HandSwitch {
    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
    std::shared_ptr<ui::ViewController> container = ui::create<ui::ViewController>();
    std::shared_ptr<ui::ViewController> pages[2];
    std::shared_ptr<ui::ViewController> shown;
    int next = 0;

    explicit HandSwitch(orv::AWSAuthorizationMasterViewController& sheet) {
        pages[0] = sheet.mfaEnterCodeViewController();
        pages[1] = sheet.mfaSubmitRecoveryKeyViewController();
        window->setRootViewController(container);
        window->layoutIfNeeded();
    }
    ~HandSwitch() { window->setRootViewController(nullptr); }
    double flip() {
        auto incoming = pages[next];
        next = 1 - next;
        auto outgoing = shown;
        container->addChildViewController(incoming);
        incoming->view()->setFrame(container->view()->bounds());
        incoming->view()->setAlpha(0);
        container->view()->addSubview(incoming->view());
        incoming->didMoveToParentViewController(container.get());
        ui::View::animateWithDuration(
            orv::CustomPageViewController::kFadeDuration,
            [incoming] { incoming->view()->setAlpha(1); },
            [outgoing](bool) {
                if (!outgoing)
                    return;
                outgoing->willMoveToParentViewController(nullptr);
                outgoing->view()->removeFromSuperview();
                outgoing->removeFromParentViewController();
            });
        shown = incoming;
        fnd::RunLoop::main().runUntilIdle();
        window->layoutIfNeeded();
        benchmark::DoNotOptimize(ui::Renderer::imageOfView(*window, 3));
        return next;
    }
};

void BM_OlderPageSwitch(benchmark::State& state) {
    setUp();
    // The pages the hand switch exchanges come from a sheet that is not on screen.
    auto source =
        std::dynamic_pointer_cast<orv::AWSAuthorizationMasterViewController>(makeSheet(0));
    SwitchingSheet sheet;
    HandSwitch hand(*source);
    sheet.flip();
    hand.flip();
    orv::bench::measureRatio(
        state, [&] { return sheet.flip(); }, [&] { return hand.flip(); });
    fnd::TextMeasurer::setShared(nullptr);
}
BENCHMARK(BM_OlderPageSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

ORVANE_BENCH_MAIN(older_sign_in_bench) {
    fnd::RunLoop::main().bindCurrentThread();
    ui::registerClasses();
    return orv::bench::runBenchmarks(argc, argv);
}
