#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/features/familysync/FSAdViewController.h"
#include "app/kit/navigation/Navigator.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The family-sync screens' test: a sandbox of its own with fresh app-wide settings, the given
// device (a phone by default) with the drawing measurer, the kit's fake shell and the light
// test theme, and a key window whose root is a plain screen that presents the introduction
// the way a presenter would: through its route, full screen.
class FamilySyncScreensTest : public UIKitTest {
protected:
    explicit FamilySyncScreensTest(const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(Measurer::Drawing, environment) {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        theme().setTheme("look", lookTheme(LookTheme::Light));
        theme().switchToTheme("look");
        makeWindow();
    }
    ~FamilySyncScreensTest() override {
        ui::testing::runUntilIdle();
        closeWindow();
        fnd::Locale::resetCurrentLocale();
        sandbox_.tearDownFolder();
    }

    // A key window of the environment's screen size with a plain root screen.
    void makeWindow() {
        const fnd::Size size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        shell().setWindow(window);
    }
    void closeWindow() {
        if (window) {
            window->setRootViewController(nullptr);
        }
        root.reset();
        window.reset();
        ui::testing::runUntilIdle();
    }

    // Presents the introduction as its presenter would and counts the handlers' calls.
    std::shared_ptr<FSAdViewController> present(bool openInSync = false) {
        routes::FamilySyncIntroduction route;
        route.openInSync = openInSync;
        route.onActivate = [this] { calls.push_back("activate"); };
        route.onSkip = [this] { calls.push_back("skip"); };
        auto screen = std::dynamic_pointer_cast<FSAdViewController>(Navigator::make(route));
        if (!screen) {
            return nullptr;
        }
        screen->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        root->presentViewController(screen, false, nullptr);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        return screen;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::vector<std::string> calls;

private:
    fnd::testing::SandboxFolder sandbox_;
};

}  // namespace orv::testing
