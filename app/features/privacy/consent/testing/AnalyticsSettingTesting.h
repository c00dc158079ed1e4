#pragma once

// The analytics setting pushed on a navigation controller in a window of `size`, over a data
// folder of its own and the model's dependencies the test gives; everything goes at tearDown.
// With `shellLook` the stack lies in the window as the shell's stacks do (its bar in the
// theme's look, see setShellRoot).

#include <memory>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/privacy/consent/AnalyticsSettingsViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

class PushedAnalyticsSetting {
public:
    void setUp(const fnd::Size& size, AnalyticsSettingsViewModel::Dependencies dependencies,
               bool shellLook = false) {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        model = std::make_shared<AnalyticsSettingsViewModel>(std::move(dependencies));
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        if (shellLook) {
            setShellRoot(*window, navigation);
        } else {
            window->setRootViewController(navigation);
        }
        window->makeKeyAndVisible();
        screen = ui::create<AnalyticsSettingsViewController>();
        screen->setViewModel(model);
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
    }
    void tearDown() {
        if (navigation && navigation->presentedViewController()) {
            navigation->dismissViewControllerAnimated(false, nullptr);
        }
        ui::testing::runUntilIdle();
        screen.reset();
        model.reset();
        navigation.reset();
        window.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }

    std::shared_ptr<AnalyticsSettingsViewModel> model;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<AnalyticsSettingsViewController> screen;

private:
    fnd::testing::SandboxFolder sandbox_;
};

}  // namespace orv::testing
