#pragma once

// Test support for the UI kit and the screens built on it: a fake shell (the
// application's window and tab interface as the kit reads them), a capture
// of what is logged, and the UIKitTest fixture, which gives each test a
// known environment (see ui::testing::EnvironmentScope) and registers the
// fake shell.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Common/Logger/Logger.h"
#include "app/uikit/views/UIKitEnvironment.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

// The shell as a test sets it up: a main window and the tab bar
// controller's view, both none until set.
class FakeShell : public UIKitEnvironment {
public:
    std::shared_ptr<ui::Window> window() const override { return window_; }
    std::shared_ptr<ui::View> mainTabbarControllerView() const override { return tabBarView_; }

    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    void setMainTabbarControllerView(std::shared_ptr<ui::View> view) {
        tabBarView_ = std::move(view);
    }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> tabBarView_;
};

// Collects the texts logged while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far (after the log framework delivered it).
    std::vector<std::string> messages() const;
    bool contains(const std::string& text) const;

private:
    struct Recorder : Logger {
        void logMessage(const LogMessage& message) override;
        std::mutex mutex;
        std::vector<std::string> texts;
    };
    std::shared_ptr<Recorder> recorder_;
};

// A test of the kit: the environment in force (a phone by default), the
// fixed-width text measurer unless a subclass asks for the drawing one, and
// a fake shell registered as the UIKitEnvironment. Everything is put back
// afterwards.
class UIKitTest : public ::testing::Test {
protected:
    using Measurer = ui::testing::EnvironmentScope::Measurer;

    explicit UIKitTest(Measurer measurer = Measurer::FixedWidth,
                       const ui::Environment& environment = ui::Environment::phone());
    ~UIKitTest() override;

    ui::testing::EnvironmentScope& scope() { return scope_; }
    FakeShell& shell() { return *shell_; }

    // Changes the environment for the rest of the test.
    void setEnvironment(const ui::Environment& environment) { scope_.setEnvironment(environment); }

private:
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<FakeShell> shell_;
};

}  // namespace orv::testing
