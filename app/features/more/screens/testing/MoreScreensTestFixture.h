#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/more/screens/HelpViewController.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The application delegate as the More screens see it: it records the first-run-guide flag and
// the profile password screen's handshake.
class RecordingAppDelegate : public CommonAppDelegate {
public:
    void showAuthView() override { calls.push_back("showAuthView"); }
    void showBackImage(bool reload) override {
        calls.push_back(std::string("showBackImage ") + (reload ? "YES" : "NO"));
    }
    bool isShownAuthView() const override { return authShown; }
    std::vector<std::string> calls;
    bool authShown = false;
};

// A signed-in or signed-out cloud account.
class FakeAccountSession : public MoreAccountSession {
public:
    bool isLoggedIn() const override { return loggedIn; }
    std::string userName() const override { return name; }
    std::string email() const override { return address; }
    bool isEmailVerified() const override { return verified; }
    bool needsReLogIn() const override { return relogin; }
    bool loggedIn = false;
    bool verified = true;
    bool relogin = false;
    std::string name = "Ann";
    std::string address = "ann@example.test";
};

// A sign-in flow that writes down what it was asked.
class RecordingSignIn : public SignInCoordinating {
public:
    explicit RecordingSignIn(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void start() override { log_->push_back("start"); }
    void presentAWSAuthorization() override { log_->push_back("signIn"); }
    void startForReLogInWithUserEmail(const std::string& email) override {
        log_->push_back("relogin " + email);
    }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// The More screens' test: a sandbox of its own, a phone (or the given environment) with the
// drawing measurer, the kit's fake shell and test theme, a key window whose root is a plain
// screen, a recording application delegate, the More hooks cleared, notification permission
// still to be asked, and the guide's once-per-process state forgotten.
class MoreScreensTest : public UIKitTest {
protected:
    explicit MoreScreensTest(const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(Measurer::Drawing, environment) {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        MoreHooks::reset();
        HelpViewController::resetProcessState();
        NotificationPermissionHandler::reset();
        ui::PermissionScript::reset();
        auto look = lookTheme(LookTheme::Light);
        // The details' and badges' colours of a shipped theme.
        look.colors["budgetLightTextColor"] = cg::Color(0.39, 0.42, 0.47);
        look.colors["badgeBackgroundColor"] = cg::Color(0.9, 0.22, 0.2);
        theme().setTheme("look", look);
        theme().switchToTheme("look");
        application_ = ui::Application::sharedApplication();
        previousDelegate_ = application_->delegate();
        delegate = std::make_shared<RecordingAppDelegate>();
        application_->setDelegate(delegate);
        const fnd::Size size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        shell().setWindow(window);
    }
    ~MoreScreensTest() override {
        ui::testing::runUntilIdle();
        if (window) {
            window->setRootViewController(nullptr);
        }
        root.reset();
        window.reset();
        ui::testing::runUntilIdle();
        application_->setDelegate(previousDelegate_);
        MoreHooks::reset();
        NotificationPermissionHandler::reset();
        ui::PermissionScript::reset();
        fnd::Locale::resetCurrentLocale();
        sandbox_.tearDownFolder();
    }

    // Notification permission already answered (the guide skips its permission page).
    static void settlePermission() {
        ui::NotificationSettings settings;
        settings.authorizationStatus = ui::NotificationAuthorizationStatus::Authorized;
        ui::PermissionScript::setNotificationSettings(settings);
        NotificationPermissionHandler::needShowPermissionAlert();
        ui::PermissionScript::waitForAnswers();
        fnd::testing::runMainUntil([] {
            return !NotificationPermissionHandler::needShowPermissionAlert();
        });
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<RecordingAppDelegate> delegate;

private:
    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Application> application_;
    std::shared_ptr<ui::ApplicationDelegate> previousDelegate_;
};

}  // namespace orv::testing
