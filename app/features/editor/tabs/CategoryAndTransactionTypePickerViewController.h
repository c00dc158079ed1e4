#pragma once

#include <memory>
#include <vector>

#include "app/features/editor/editor/AnimatorProtocol.h"
#include "app/features/editor/editor/PickerProtocol.h"
#include "app/kit/navigation/ContainerViewController.h"
#include "app/kit/navigation/TabViewController.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace ui {
class BarButtonItem;
}

namespace orv {

class KeyValueObserver;

// A category picker and a transaction-type picker side by side as swipeable tabs, the tab
// titles in the bar; whatever a tab picks is returned through pickerAction. While a tab edits,
// or while a tab's own stack has gone past its first screen, an inner bar with that tab's
// navigation item replaces the titles and the tabs cannot be swiped.
class CategoryAndTransactionTypePickerViewController : public TabViewController,
                                                       public ui::NavigationBarDelegate,
                                                       public ContainerViewControllerDelegate,
                                                       public ViewControllerDelegate,
                                                       public ui::NavigationControllerDelegate,
                                                       public PickerProtocol,
                                                       public AnimatorProtocol {
public:
    static constexpr const char* kClassName = "CategoryAndTransactionTypePickerViewController";
    static constexpr double kTitleStripWidth = 276;
    static constexpr double kBarHeight = 44;
    static constexpr double kInnerBarWidth = 320;

    ~CategoryAndTransactionTypePickerViewController() override;

    // The scene's children, given before the view loads (each embedded in a container of the
    // layout, in order).
    void setPages(const std::vector<std::shared_ptr<ui::ViewController>>& pages);

    const PickerAction& pickerAction() const override { return pickerAction_; }
    void setPickerAction(PickerAction action) override { pickerAction_ = std::move(action); }
    fnd::ObjectPtr pickedValue() const override { return pickedValue_; }

    const std::shared_ptr<ui::BarButtonItem>& tabsBarButtonItem() const {
        return tabsBarButtonItem_;
    }
    const std::shared_ptr<ui::BarButtonItem>& navigationBarButtonItem() const {
        return navigationBarButtonItem_;
    }
    const std::shared_ptr<ui::NavigationBar>& navigationBar() const { return navigationBar_; }
    const std::shared_ptr<ui::View>& navigationBarPlaceholder() const {
        return navigationBarPlaceholder_;
    }

    void pickValue(const fnd::ObjectPtr& value);
    void observeViewController(const std::shared_ptr<ui::ViewController>& child);
    void setEditing(bool editing, bool animated) override;
    void updateScrollEnabledState();
    void updateNavigationItem();
    // Whether the current tab is a container whose stack does not hold exactly one screen.
    bool isCurrentChildDeep() const;

    void loadView() override;
    void viewDidLoad() override;
    std::string className() const override { return kClassName; }

    void tabViewDidSelectTabAtIndex(TabView& tabView, int64_t index) override;
    bool navigationBarShouldPopItem(ui::NavigationBar&, ui::NavigationItem&) override {
        return true;
    }
    void containerViewControllerWillShowViewController(ContainerViewController& container,
                                                       ui::ViewController& controller,
                                                       bool animated) override;
    void containerViewControllerDidShowViewController(ContainerViewController&, ui::ViewController&,
                                                      bool) override {}
    void viewControllerDidDismiss(orv::ViewController&) override {}
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        ui::NavigationController&, ui::NavigationControllerOperation,
        const std::shared_ptr<ui::ViewController>&,
        const std::shared_ptr<ui::ViewController>&) override {
        return nullptr;
    }

    fnd::ObjectPtr transitionObject() const override { return pickedValue_; }
    std::optional<TransitionData> transitionData() override { return std::nullopt; }
    std::optional<TransitionData> transitionDataForCategory(
        const std::shared_ptr<Categories>&) override {
        return std::nullopt;
    }

private:
    std::shared_ptr<ui::ViewController> currentChild() const;

    fnd::ObjectPtr pickedValue_;
    PickerAction pickerAction_;
    std::shared_ptr<ui::BarButtonItem> tabsBarButtonItem_;
    std::shared_ptr<ui::BarButtonItem> navigationBarButtonItem_;
    std::shared_ptr<ui::NavigationBar> navigationBar_;
    std::shared_ptr<ui::View> navigationBarPlaceholder_;
    std::vector<std::shared_ptr<KeyValueObserver>> editingObservers_;
};

}  // namespace orv
