/*
 * Holds the state of a side bar and hands it out again. The setters only store: they start no
 * layout, add no subview and register no observer, so whoever sets a part also has to put it to
 * work. The tab bar controller is held weakly, while the constraints, buttons, observers and layer
 * are shared with their makers.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace ui {
class TabBarController;
}

namespace orv {

class KeyValueObserver;

// The tablet's vertical side bar of SideTabBarItem buttons. It keeps only
// its parts for now: nothing lays it out or makes it yet.
class SideTabBar : public ui::View {
public:
    using ui::View::View;

    // Gives null when no controller was set or it has since been destroyed, so test the result and
    // hold it while using it.
    std::shared_ptr<ui::TabBarController> tabBarController() const {
        return tabBarController_.lock();
    }
    void setTabBarController(const std::shared_ptr<ui::TabBarController>& controller) {
        tabBarController_ = controller;
    }
    int64_t interfaceOrientation() const { return interfaceOrientation_; }
    void setInterfaceOrientation(int64_t orientation) { interfaceOrientation_ = orientation; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& barConstraints() const {
        return constraints_;
    }
    // Swaps the stored list only; the old constraints are not deactivated here, nor the new ones
    // activated.
    void setBarConstraints(std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints) {
        constraints_ = std::move(constraints);
    }
    // A mutable reference, so callers edit the list in place; a view put in it does not become a
    // subview by that.
    std::vector<std::shared_ptr<ui::View>>& buttons() { return buttons_; }
    const std::shared_ptr<KeyValueObserver>& viewControllersObserver() const {
        return viewControllersObserver_;
    }
    void setViewControllersObserver(std::shared_ptr<KeyValueObserver> observer) {
        viewControllersObserver_ = std::move(observer);
    }
    const std::shared_ptr<KeyValueObserver>& selectedIndexObserver() const {
        return selectedIndexObserver_;
    }
    void setSelectedIndexObserver(std::shared_ptr<KeyValueObserver> observer) {
        selectedIndexObserver_ = std::move(observer);
    }
    std::vector<std::shared_ptr<KeyValueObserver>>& observers() { return observers_; }
    const std::shared_ptr<ui::Layer>& backLayer() const { return backLayer_; }
    void setBackLayer(std::shared_ptr<ui::Layer> layer) { backLayer_ = std::move(layer); }

private:
    // Weak, so the bar never keeps the controller alive.
    std::weak_ptr<ui::TabBarController> tabBarController_;
    int64_t interfaceOrientation_ = 0;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<ui::View>> buttons_;
    std::shared_ptr<KeyValueObserver> viewControllersObserver_;
    std::shared_ptr<KeyValueObserver> selectedIndexObserver_;
    std::vector<std::shared_ptr<KeyValueObserver>> observers_;
    std::shared_ptr<ui::Layer> backLayer_;
};

}  // namespace orv
