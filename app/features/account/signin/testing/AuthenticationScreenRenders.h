#pragma once

// Test support: the newer account screens rendered on a phone at 3x and a tablet at 2x in the
// light and the dark theme, compared with their golden pictures. The screens keep their own
// look, so both themes give the same picture.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

class AuthenticationScreenRenderTest : public UIKitTest {
protected:
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    AuthenticationScreenRenderTest() : UIKitTest(Measurer::Drawing) {}

    // The screen `make` gives, in a window of the device.
    std::shared_ptr<ui::Window> show(const ScreenFactory& make, const ui::Environment& environment) {
        setEnvironment(environment);
        auto screen = make();
        EXPECT_TRUE(screen);
        auto window = ui::create<ui::Window>(fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return window;
    }
    // `golden` is a path inside the source tree without ".png".
    void renderBothThemes(const ScreenFactory& make, const ui::Environment& environment, double scale,
                          const std::string& golden) {
        const auto path = cg::testing::sourcePath(golden + ".png");
        for (const auto look : {LookTheme::Light, LookTheme::Dark}) {
            theme().setTheme("look", lookTheme(look));
            theme().switchToTheme("look");
            auto window = show(make, environment);
            auto image = ui::Renderer::imageOfView(*window, scale);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(cg::testing::matchesGolden(*image, path))
                << golden << (look == LookTheme::Dark ? " (dark theme)" : " (light theme)");
            window->setRootViewController(nullptr);
        }
    }
    // Phone 3x and pad 2x, as "<golden>Phone" and "<golden>Pad".
    void renderOnBothDevices(const ScreenFactory& make, const std::string& golden) {
        renderBothThemes(make, ui::Environment::phone(), 3, golden + "Phone");
        renderBothThemes(make, ui::Environment::pad(), 2, golden + "Pad");
    }
};

}  // namespace orv::testing
