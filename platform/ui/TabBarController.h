#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBarController;

// What a tab bar controller asks and tells its delegate when the user
// picks a tab (not when code selects one).
class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(TabBarController& /*tabs*/,
                                                            ViewController& /*controller*/) {
        return true;
    }
    virtual void tabBarControllerDidSelectViewController(TabBarController& /*tabs*/,
                                                         ViewController& /*controller*/) {}
};

// A row of tabs, each showing one child controller: the selected child's
// view fills this controller's view, the tab bar lies along the bottom.
// Switching tabs tells the two children they disappear and appear.
class TabBarController : public ViewController {
public:
    // The selected index when nothing is selected.
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const {
        return controllers_;
    }
    // Replaces the children; the selection keeps its controller when it
    // stays, else goes to the first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    std::shared_ptr<ViewController> selectedViewController() const;
    virtual void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    int64_t selectedIndex() const { return selectedIndex_; }
    virtual void setSelectedIndex(int64_t index);
    // The user taps the tab at `index`: the delegate may refuse it, and
    // hears of the selection after it.
    void tapTab(int64_t index);

    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }
    std::shared_ptr<ViewController> childViewControllerForStatusBarStyle() const override;
    std::shared_ptr<ViewController> childViewControllerForStatusBarHidden() const override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void didInit() override;

private:
    friend class ViewController;
    friend class TabBarLayoutView;
    void tabBarItemsDidChange();
    void layoutTabViews();
    void show(const std::shared_ptr<ViewController>& controller);

    std::vector<std::shared_ptr<ViewController>> controllers_;
    int64_t selectedIndex_ = kNotFound;
    std::shared_ptr<ViewController> shown_;
    std::shared_ptr<TabBar> tabBar_;
    std::shared_ptr<View> contentView_;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

using TabBarControllerPtr = std::shared_ptr<TabBarController>;

// The tab bar controller's own view: it lays out the content and the bar.
class TabBarLayoutView : public View {
public:
    using View::View;
    void layoutSubviews() override;

private:
    friend class TabBarController;
    std::weak_ptr<TabBarController> controller_;
};

}  // namespace ui
