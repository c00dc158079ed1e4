#pragma once

#include <memory>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace ui {
class TabBarController;
}

namespace orv {

// The phone's root controller of the main window: it holds the themed tab
// bar controller as its one child, whose view fills its own and which
// decides the status bar's look. Its view is the application's appearance
// container (AppearanceView), so the bars of the tabs take the shared look. The five tabs are navigation controllers in
// the shell's order (see TabRoots). When the augmented-reality window, which
// may turn freely, goes away, it brings the interface back to portrait.
class InitialViewController : public ui::ViewController {
public:
    static constexpr NotificationName kUnityFrameworkDeactivatedNotification =
        notifications::kUnityFrameworkDeactivatedNotification;
    static constexpr int64_t kTabCount = TabRoots::kTabCount;
    static std::string tabIdentifier(int64_t index) { return TabRoots::tabIdentifier(index); }
    static const char* tabTitleKey(int64_t index) { return TabRoots::tabTitleKey(index); }

    ~InitialViewController() override;

    // The embedded tab bar controller (the first child).
    const std::shared_ptr<ui::TabBarController>& tabBarController() const { return tabs_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::shared_ptr<ui::ViewController> childViewControllerForStatusBarStyle() const override;

    // Turns the interface back to portrait and updates the status bar.
    void unityFrameworkDeactivated();

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::TabBarController> tabs_;
    fnd::NotificationObserverToken unityObservation_;
};

}  // namespace orv
