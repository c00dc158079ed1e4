#pragma once

// Test support for the application delegate's services (header only): the password screen put
// up and taken down as the log-in screen would, and a fixture that launches a delegate of the
// test's own kind.

#include <gtest/gtest.h>

#include <memory>

#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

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

// The shared application launched with a delegate of the test's kind (made by its static
// `make()`, with a `provider` member the delegate reports as the open profile), on a phone
// unless the test names another device, over the app-wide settings: the shell's shared services
// reset, the storage hooks and the model environment in place and an empty view controller as
// the log-in screen. `beforeLaunch`, `beforeLanding` and `afterLanding` let a test add its own
// set-up and clean-up; a profile it opened is closed first on tear-down.
template <class Delegate>
class LaunchedDelegateTest : public SettingsTest {
protected:
    explicit LaunchedDelegateTest(const ui::Environment& environment = ui::Environment::phone())
        : scope_(environment) {}

    void SetUp() override {
        SettingsTest::SetUp();
        ShellHooks::reset();
        NavigationServices::reset();
        ActivityManager::resetSharedInstance();
        beforeLaunch();
        ControllerRegistry::add(MainInterface::kAuthControllerID,
                                [] { return ui::create<ui::ViewController>(); });
        storage_ = std::make_unique<ScopedStorageHooks>();
        model_ = std::make_unique<ScopedModelEnvironment>();
        app_->setDelegate(delegate_);
        app_->finishLaunching();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        ui::testing::runUntilIdle();
        if (profile_) {
            closeProfileAndSettle(profile_);
        }
        beforeLanding();
        ControllerRegistry::remove(MainInterface::kAuthControllerID);
        NavigationServices::reset();
        ShellHooks::reset();
        app_->setDelegate(nullptr);
        model_.reset();
        storage_.reset();
        afterLanding();
        SettingsTest::TearDown();
    }

    // Registrations the launch needs (logic classes, screens, hooks).
    virtual void beforeLaunch() {}
    // Undoes what the test registered, before the delegate goes.
    virtual void beforeLanding() {}
    // Undoes what must outlive the delegate, last.
    virtual void afterLanding() {}

    // A profile database made from the template, open, as the model's provider.
    void makeProfile() {
        profile_ = openTemplateProfile(fnd::makeUUIDString());
        ASSERT_TRUE(profile_);
        model_->environment->provider = profile_;
    }
    // A profile made and reported open by the delegate.
    void openProfile() {
        makeProfile();
        delegate_->provider = profile_;
    }

    ui::testing::EnvironmentScope scope_;
    std::unique_ptr<ScopedStorageHooks> storage_;
    std::unique_ptr<ScopedModelEnvironment> model_;
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<Delegate> delegate_ = Delegate::make();
    std::shared_ptr<DatabaseProvider> profile_;
};

}  // namespace orv::testing
