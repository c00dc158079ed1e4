#pragma once

// Test support for the settings screens (header only): a key window whose root is a navigation
// controller over one of the application's screens, the way the More menu and the settings
// screen push the settings lists through their segues.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/kit/uikit/controllers/PopGestureSource.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The application's navigation delegate as the screens see it: a delegate of the stack with an
// edge swipe back, its recogniser on the stack's view.
class PopGestureStandIn : public ui::Object,
                          public ui::NavigationControllerDelegate,
                          public PopGestureSource {
public:
    void setNavigationController(const std::shared_ptr<ui::NavigationController>& navigation) {
        recognizer_ = ui::create<ui::ScreenEdgePanGestureRecognizer>();
        navigation->view()->addGestureRecognizer(recognizer_);
    }
    const std::shared_ptr<ui::ScreenEdgePanGestureRecognizer>& popRecognizer() const override {
        return recognizer_;
    }

private:
    std::shared_ptr<ui::ScreenEdgePanGestureRecognizer> recognizer_;
};

class SettingsPushHost {
public:
    // A window the size of the environment's screen with `below` at the bottom of the stack
    // (an empty screen when none).
    explicit SettingsPushHost(std::shared_ptr<ui::ViewController> below = nullptr) {
        below_ = below ? std::move(below) : ui::create<ViewController>();
        navigation_ = ui::create<ui::NavigationController>(below_);
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    // A stand-in of the application's navigation delegate on the stack, with its edge swipe back.
    const std::shared_ptr<PopGestureStandIn>& usePopGesture() {
        popDelegate_ = ui::create<PopGestureStandIn>();
        popDelegate_->setNavigationController(navigation_);
        navigation_->setDelegate(popDelegate_);
        return popDelegate_;
    }
    ~SettingsPushHost() {
        window_->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
    }
    SettingsPushHost(const SettingsPushHost&) = delete;
    SettingsPushHost& operator=(const SettingsPushHost&) = delete;

    // Runs the segue from the screen below; its destination as T (null when it is none).
    template <typename T>
    std::shared_ptr<T> push(const std::string& segueIdentifier,
                            const std::function<void(T&)>& prepare = {}) {
        auto segue = ui::Segues::make(segueIdentifier, below_);
        EXPECT_TRUE(segue) << segueIdentifier;
        if (!segue) {
            return nullptr;
        }
        auto destination = std::dynamic_pointer_cast<T>(segue->destinationViewController());
        EXPECT_TRUE(destination) << segueIdentifier;
        if (destination && prepare) {
            prepare(*destination);
        }
        segue->perform();
        ui::testing::runUntilIdle();
        return destination;
    }

    // Leaves the top screen as the back item does.
    void pop() {
        navigation_->popViewControllerAnimated(true);
        ui::testing::runUntilIdle();
    }

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ui::NavigationController>& navigation() const { return navigation_; }
    const std::shared_ptr<ui::ViewController>& below() const { return below_; }

private:
    std::shared_ptr<ui::ViewController> below_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<PopGestureStandIn> popDelegate_;
};

}  // namespace orv::testing
