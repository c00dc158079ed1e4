#pragma once

// Test support for the application delegate's services (header only): the password screen put
// up and taken down as the log-in screen would.

#include <gtest/gtest.h>

#include "app/shell/launch/AppDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// Shows the password screen over the running interface.
inline void lockDelegate(AppDelegate& delegate) {
    delegate.showAuthView();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(delegate.isShownAuthView());
}

// The password screen closes as the log-in screen closes it, then the delegate serves what
// waited for the unlock.
inline void unlockDelegate(AppDelegate& delegate, bool animated) {
    auto navigation = delegate.authNavigationController();
    delegate.setAuthNavigationController(nullptr);
    if (navigation) {
        navigation->dismissViewControllerAnimated(animated, nullptr);
        ui::testing::runUntilIdle();
    }
    delegate.afterDidAuthentication();
    ui::testing::runUntilIdle();
}

}  // namespace orv::testing
