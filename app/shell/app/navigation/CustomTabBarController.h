#pragma once

#include <cstdint>
#include <memory>

#include "app/shell/app/navigation/TabBarController.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TabBar.h"

namespace orv {

// The tablet's tab bar controller. From system version 18 on a tablet it
// hides the system tab bar and shows a bar of its own along the bottom edge,
// which mirrors the system bar's items and selection; the tabs' content then
// keeps clear of it through a bottom safe-area addition. Elsewhere it is the
// themed system bar. Tablet screens ask it for the bar that is shown.
class CustomTabBarController : public ui::TabBarController, public ControllerAnswering {
public:
    // The system version from which a tablet uses the alternate bar.
    static constexpr double kAlternateTabBarSystemVersion = 18;

    // Decided on the first read and kept for the controller's life: true only
    // on a tablet from version 18, when the system bar is hidden at once.
    bool alternateTabBarActive();
    // The alternate bar, made on first use.
    const std::shared_ptr<ui::TabBar>& alternateTabBar();
    // None until the alternate bar is installed.
    const std::shared_ptr<ui::LayoutConstraint>& tabBarHeightConstraint() const {
        return tabBarHeightConstraint_;
    }

    // The bar that is shown: the alternate one when active, else the system one.
    std::shared_ptr<ui::TabBar> getCurrentTabBar();
    // That bar's natural height (its own height and the window's bottom inset).
    double getCurrentTabBarHeight();

    // From version 18 switching tabs in code never animates.
    void setSelectedIndex(int64_t index) override;
    void setSelectedViewController(const std::shared_ptr<ui::ViewController>& controller) override;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;

    // The appearance last set on the shown bar.
    const std::optional<TabBarAppearance>& standardAppearance() const {
        return standardAppearance_;
    }
    const std::optional<TabBarAppearance>& scrollEdgeAppearance() const {
        return scrollEdgeAppearance_;
    }

private:
    enum class AlternateState { Unknown, Inactive, Active };

    void mirrorSystemTabBar();
    double naturalHeight(ui::TabBar& bar);

    AlternateState alternateTabBarActive_ = AlternateState::Unknown;
    std::shared_ptr<ui::TabBar> alternateTabBar_;
    std::shared_ptr<ui::LayoutConstraint> tabBarHeightConstraint_;
    std::optional<TabBarAppearance> standardAppearance_;
    std::optional<TabBarAppearance> scrollEdgeAppearance_;
    std::optional<fnd::Size> backgroundSize_;
};

}  // namespace orv
