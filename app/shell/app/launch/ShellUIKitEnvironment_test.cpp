#include "app/shell/app/launch/ShellUIKitEnvironment.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVAlertModel.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "app/kit/services/AppAlerts.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// An editor screen standing for a user action.
class ActionEditor : public ViewController {
public:
    explicit ActionEditor(int32_t action) : action_(action) {}
    int32_t controllerUserActionType() const override { return action_; }

private:
    int32_t action_;
};

// The kit's test fixture with the shell's environment in place of its fake.
class ShellUIKitEnvironmentTest : public testing::UIKitTest {
protected:
    ShellUIKitEnvironmentTest() {
        environment_ = ShellUIKitEnvironment::registerShared();
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
    }

    // Pushes an editor for `action` and lets the push end.
    std::shared_ptr<ActionEditor> pushEditor(int32_t action) {
        auto editor = ui::create<ActionEditor>(action);
        navigation_->pushViewController(editor, false);
        ui::testing::runUntilIdle();
        return editor;
    }

    std::shared_ptr<ShellUIKitEnvironment> environment_;
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    std::shared_ptr<ui::NavigationController> navigation_ =
        ui::create<ui::NavigationController>(ui::create<ViewController>());
};

TEST_F(ShellUIKitEnvironmentTest, ScreensReportTheirActionsToTheApplicationsRegistry) {
    ASSERT_EQ(UIKitEnvironment::shared(), environment_);
    const auto& registry = environment_->userActionHandler();
    ASSERT_NE(registry, nullptr);
    auto listener = std::make_shared<int>(0);
    std::vector<std::string> completed;
    registry->addObserver(listener, {2, 4}, [&completed](int32_t type) {
        completed.push_back("done " + std::to_string(type));
    });

    // Saved: the start is recorded, the completion runs the blocks of its type.
    auto account = pushEditor(2);
    EXPECT_EQ(registry->actionType(), 2);
    account->dismissWithSendUserAction(2);
    ui::testing::runUntilIdle();
    EXPECT_EQ(registry->actionType(), 0);
    EXPECT_EQ(completed, std::vector<std::string>{"done 2"});

    // Closed without saving: the start is forgotten, no block runs.
    auto category = pushEditor(4);
    EXPECT_EQ(registry->actionType(), 4);
    category->dismiss();
    ui::testing::runUntilIdle();
    EXPECT_EQ(registry->actionType(), 0);
    EXPECT_EQ(completed, std::vector<std::string>{"done 2"});
    EXPECT_EQ(navigation_->viewControllers().size(), 1u);

    // The shell keeps the kit's defaults for what it does not have yet.
    EXPECT_EQ(environment_->window(), nullptr);
    EXPECT_EQ(environment_->currentTabBar(), nullptr);
    EXPECT_FALSE(environment_->showOnSplitScreen());
    EXPECT_EQ(environment_->calculatorKeyboard(), nullptr);
}

// The application's delegate as the kit's alerts reach it: recorded.
class AlertRecordingDelegate : public CommonAppDelegate {
public:
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override {
        alerts.push_back(model);
    }
    std::vector<std::shared_ptr<OVAlertModel>> alerts;
};

TEST_F(ShellUIKitEnvironmentTest, AlertsWithoutAScreenGoToTheRunningApplicationsDelegate) {
    auto application = ui::Application::sharedApplication();
    const auto previous = application->delegate();
    auto first = std::make_shared<AlertRecordingDelegate>();
    auto second = std::make_shared<AlertRecordingDelegate>();

    application->setDelegate(first);
    const auto alert = OVAlertModel::infoAlertWithTitle("Not sent", std::nullopt);
    AppAlerts::present(alert);
    ASSERT_EQ(first->alerts.size(), 1u);
    EXPECT_EQ(first->alerts[0], alert);

    // The delegate is looked up at each alert, not kept from the registration.
    application->setDelegate(second);
    AppAlerts::present(alert);
    EXPECT_EQ(first->alerts.size(), 1u);
    EXPECT_EQ(second->alerts.size(), 1u);

    // Once another delegate runs the application, the earlier ones hear no more.
    application->setDelegate(previous);
    AppAlerts::present(alert);
    EXPECT_EQ(second->alerts.size(), 1u);
    AppAlerts::setPresenter(nullptr);
}

}  // namespace
}  // namespace orv
