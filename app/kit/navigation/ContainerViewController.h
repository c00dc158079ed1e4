/*
 * Declares the page together with the interface its listener implements. The page is itself the
 * delegate of its inner stack: it supplies the stack's transition animation and turns the stack's
 * will-show and did-show calls into calls on the listener, adding itself as the container. The
 * stack exists only once the view has loaded.
 */
#pragma once

// A page that runs a navigation stack of its own, its bar hidden, with zoom transitions, and
// tells its delegate (the screen's delegate, when it answers ContainerViewControllerDelegate)
// what the stack shows.

#include <memory>
#include <vector>

#include "app/kit/navigation/ExtendedNavigationController.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationController.h"

namespace ui {
class NavigationItem;
}  // namespace ui

namespace orv {

class ContainerViewController;

// Both methods have empty bodies, so a listener overrides just the ones it needs.
class ContainerViewControllerDelegate {
public:
    virtual ~ContainerViewControllerDelegate() = default;
    virtual void containerViewControllerWillShowViewController(
        ContainerViewController& /*container*/, ui::ViewController& /*controller*/,
        bool /*animated*/) {}
    virtual void containerViewControllerDidShowViewController(
        ContainerViewController& /*container*/, ui::ViewController& /*controller*/,
        bool /*animated*/) {}
};

class ContainerViewController : public ViewController, public ui::NavigationControllerDelegate {
public:
    using ViewController::ViewController;

    // Null until viewDidLoad has run, so check it before use.
    const std::shared_ptr<ExtendedNavigationController>& internalNavigationController() const {
        return internalNavigationController_;
    }
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers() const;
    // The items of the stacked controllers in stack order, leaving out controllers that have none.
    std::vector<std::shared_ptr<ui::NavigationItem>> navigationItems() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Pops the inner stack, not the one this page may itself be in.
    void popViewControllerAnimated(bool animated);

    // Returns a new animator for each transition and ignores which controllers take part.
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        ui::NavigationController& navigation, ui::NavigationControllerOperation operation,
        const std::shared_ptr<ui::ViewController>& from,
        const std::shared_ptr<ui::ViewController>& to) override;
    void navigationControllerWillShowViewController(ui::NavigationController& navigation,
                                                    ui::ViewController& controller,
                                                    bool animated) override;
    void navigationControllerDidShowViewController(ui::NavigationController& navigation,
                                                   ui::ViewController& controller,
                                                   bool animated) override;

private:
    // The page's ordinary delegate seen as a listener, or null when it does not implement the
    // interface.
    std::shared_ptr<ContainerViewControllerDelegate> containerDelegate() const;

    // Set once, at the end of viewDidLoad.
    std::shared_ptr<ExtendedNavigationController> internalNavigationController_;
};

}  // namespace orv
