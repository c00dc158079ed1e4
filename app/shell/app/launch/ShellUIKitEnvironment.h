#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIKitEnvironment.h"

namespace ui {
class TabBarController;
}

namespace orv {

class OVUserActionsHandler;

// What the UI kit reads of the running application, answered by the shell:
// screens' user-action reports go to the application's user-action registry;
// the main window and the tab bar controller are those the application
// delegate registers when it makes them (none before). The split-screen flag
// is the delegate's.
class ShellUIKitEnvironment : public UIKitEnvironment {
public:
    explicit ShellUIKitEnvironment(std::shared_ptr<OVUserActionsHandler> userActionHandler);

    // The application's user-action registry, kept for the process.
    const std::shared_ptr<OVUserActionsHandler>& userActionHandler() const {
        return userActionHandler_;
    }

    // The delegate's registry replaces the one made at start-up.
    void setUserActionHandler(std::shared_ptr<OVUserActionsHandler> handler);
    // Held weakly: the delegate owns them.
    void setWindow(const std::shared_ptr<ui::Window>& window) { window_ = window; }
    void setTabBarController(const std::shared_ptr<ui::TabBarController>& tabs) { tabs_ = tabs; }

    std::shared_ptr<ui::Window> window() const override { return window_.lock(); }
    std::shared_ptr<ui::View> mainTabbarControllerView() const override;
    // The bar the tab bar controller shows (a tablet's own bar from version 18).
    std::shared_ptr<ui::TabBar> currentTabBar() const override;
    // The application delegate's split-screen flag.
    bool showOnSplitScreen() const override;
    void setShowOnSplitScreen(bool split) override;
    // The application delegate's keyboardForPopover.
    std::shared_ptr<ui::View> calculatorKeyboard() override;
    // The shell's drawn badge and its themed badge label.
    std::shared_ptr<BadgeViewing> makeBadgeView(const std::string& text) const override;
    std::shared_ptr<ui::Label> makeBadgeLabel() const override;

    void handleStartAction(int32_t actionType) override;
    void handleAction(int32_t actionType) override;
    void handleCancelAction(int32_t actionType) override;

    // Makes the application's user-action registry and registers the shell
    // with the UI kit, and the running application's delegate as the presenter
    // of AppAlerts. Called once at start-up, before the first screen.
    static std::shared_ptr<ShellUIKitEnvironment> registerShared();

private:
    std::shared_ptr<OVUserActionsHandler> userActionHandler_;
    std::weak_ptr<ui::Window> window_;
    std::weak_ptr<ui::TabBarController> tabs_;
};

}  // namespace orv
