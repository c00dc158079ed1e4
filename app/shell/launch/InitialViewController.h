#pragma once

#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace ui {
class TabBarController;
}

namespace orv {

// The root controller of the main window: it holds the tab bar controller
// as its one child, whose view fills its own. The five tabs are navigation
// controllers in the shell's order (0 planner, 1 accounts, 2 budget,
// 3 reports, 4 More); each starts with a placeholder screen titled after its
// tab until the screens of the tabs register their own roots.
class InitialViewController : public ui::ViewController {
public:
    static constexpr int64_t kTabCount = 5;
    // The tab's accessibility identifier: "tab.0" to "tab.4".
    static std::string tabIdentifier(int64_t index);
    // The localisation key of the tab's title.
    static const char* tabTitleKey(int64_t index);

    const std::shared_ptr<ui::TabBarController>& tabBarController() const { return tabs_; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::TabBarController> tabs_;
};

}  // namespace orv
