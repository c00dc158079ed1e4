#pragma once

// Test support for the profile lock (header only): the profile list's fixture (the kit's test
// environment, a sandbox with a real profile list) with the lock's screens registered and a
// recording application delegate.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/app/lock/AuthApplicationDelegate.h"
#include "app/shell/app/lock/LockScreens.h"
#include "app/kit/services/testing/ProfileListTestFixture.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The application delegate as the lock sees it: every call is recorded in order, and the
// answers that decide whether the lock goes away can be set.
class RecordingAuthDelegate : public AuthApplicationDelegate {
public:
    bool reloadAccount() override {
        calls.push_back("reloadAccount");
        return reloadAnswer;
    }
    bool needShowWaitViewDuringUpdate() override { return showWaitView; }
    bool didAuthentication() override {
        calls.push_back("didAuthentication");
        return authenticationAnswer;
    }
    void hideBackImage() override { calls.push_back("hideBackImage"); }
    void showUseiCloudIfNeed() override { calls.push_back("showUseiCloudIfNeed"); }
    void checkLocalNotification() override { calls.push_back("checkLocalNotification"); }
    void afterDidAuthentication() override { calls.push_back("afterDidAuthentication"); }
    void authNavigationControllerDidClose() override { calls.push_back("closed"); }
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override {
        alerts.push_back(model);
    }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
    bool reloadAnswer = true;
    bool authenticationAnswer = true;
    bool showWaitView = false;
};

// The profile lock in place as the program has it: the lock's screens registered and, as the
// application delegate the lock sees, a recording one.
class ScopedLockScreens {
public:
    ScopedLockScreens() {
        LockScreens::registerServices();
        AuthApplicationDelegate::setShared(delegate);
    }
    ~ScopedLockScreens() {
        AuthApplicationDelegate::setShared({});
        AuthProfileScreens::setShared(nullptr);
    }
    ScopedLockScreens(const ScopedLockScreens&) = delete;
    ScopedLockScreens& operator=(const ScopedLockScreens&) = delete;

    std::shared_ptr<RecordingAuthDelegate> delegate = std::make_shared<RecordingAuthDelegate>();
};

class LockTest : public ProfileListTest {
protected:
    explicit LockTest(Measurer measurer = Measurer::FixedWidth,
                      const ui::Environment& environment = ui::Environment::phone())
        : ProfileListTest(measurer, environment) {}

    // The colours the lock screens' drawn pictures use: the tint and the keypad's.
    void useLockDrawingColors() {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["calculatorBackgroundColor"] = cg::Color(0.82, 0.84, 0.87, 1);
        current.colors["calculatorDigitColor"] = cg::Color(0.98, 0.98, 0.99, 1);
        current.colors["calculatorOtherColor"] = cg::Color(0.74, 0.77, 0.81, 1);
        current.colors["calculatorDigitTextColor"] = cg::Color(0.1, 0.1, 0.12, 1);
        current.colors["calculatorOtherTextColor"] = cg::Color(0.1, 0.1, 0.12, 1);
    }

    ScopedLockScreens lock_;
    std::shared_ptr<RecordingAuthDelegate> delegate_ = lock_.delegate;
};

}  // namespace orv::testing
