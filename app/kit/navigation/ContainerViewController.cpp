/*
 * Embeds a navigation stack in the page and stands between that stack and the page's delegate.
 * viewDidLoad builds the stack; before that the queries return empty lists, and the appearance and
 * pop calls do nothing to it. Afterwards the page passes its own appearance on to the stack, and
 * the stack reports back here, as to its delegate, whenever it shows a controller. Those reports
 * go on to the page's delegate if it has the right interface.
 */
#include "app/kit/navigation/ContainerViewController.h"

#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "platform/ui/NavigationBar.h"

namespace orv {

std::vector<std::shared_ptr<ui::ViewController>> ContainerViewController::viewControllers() const {
    if (!internalNavigationController_) {
        return {};
    }
    return internalNavigationController_->viewControllers();
}

// Controllers without an item are skipped, so the result can be shorter than viewControllers() and
// the indexes need not match.
std::vector<std::shared_ptr<ui::NavigationItem>> ContainerViewController::navigationItems() const {
    std::vector<std::shared_ptr<ui::NavigationItem>> items;
    for (const auto& controller : viewControllers()) {
        if (auto item = controller->navigationItem()) {
            items.push_back(item);
        }
    }
    return items;
}

void ContainerViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto navigation = ui::create<ExtendedNavigationController>();
    navigation->navigationBar()->setTranslucent(false);
    navigation->setNavigationBarHidden(true, false);
    // This makes the zoom transition and the will-show and did-show reports below come to this
    // page.
    navigation->setDelegate(self<ContainerViewController>());
    // The frame fills the page now, and the flexible width and height keep it filled when the page
    // is resized.
    navigation->view()->setFrame(view()->bounds());
    navigation->view()->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                            ui::Autoresizing::FlexibleHeight);
    view()->addSubview(navigation->view());
    // Adding the view does not hand over its controller, so this member is what keeps the stack
    // owned by the page.
    internalNavigationController_ = navigation;
}

// The stack is not a child controller, so it hears of coming on and off screen from here:
// its pushes and pops only animate, and tell their delegate, while it is on screen.
void ContainerViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (internalNavigationController_) {
        internalNavigationController_->beginAppearanceTransition(true, animated);
    }
}

void ContainerViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (internalNavigationController_) {
        // Closes the transition begun in viewWillAppear; each begin needs its matching end.
        internalNavigationController_->endAppearanceTransition();
    }
}

void ContainerViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (internalNavigationController_) {
        internalNavigationController_->beginAppearanceTransition(false, animated);
    }
}

void ContainerViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (internalNavigationController_) {
        // Closes the transition begun in viewWillDisappear.
        internalNavigationController_->endAppearanceTransition();
    }
}

void ContainerViewController::popViewControllerAnimated(bool animated) {
    if (internalNavigationController_) {
        // The top controller can still veto this pop, and the popped controller is not reported to
        // the caller.
        internalNavigationController_->popViewControllerAnimated(animated);
    }
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
ContainerViewController::navigationControllerAnimationControllerForOperation(
    ui::NavigationController& /*navigation*/, ui::NavigationControllerOperation operation,
    const std::shared_ptr<ui::ViewController>& /*from*/,
    const std::shared_ptr<ui::ViewController>& /*to*/) {
    auto zoom = std::make_shared<ZoomAnimatedTransitioning>();
    // A pop plays the zoom backwards; any other operation plays it forwards.
    zoom->setReverse(operation == ui::NavigationControllerOperation::Pop);
    return zoom;
}

std::shared_ptr<ContainerViewControllerDelegate> ContainerViewController::containerDelegate()
    const {
    // The cast runs on each call, so a delegate set later is picked up. It gives null when there
    // is no delegate or it lacks the interface, and callers then skip the report.
    return std::dynamic_pointer_cast<ContainerViewControllerDelegate>(delegate());
}

void ContainerViewController::navigationControllerWillShowViewController(
    ui::NavigationController& /*navigation*/, ui::ViewController& controller, bool animated) {
    if (auto listener = containerDelegate()) {
        listener->containerViewControllerWillShowViewController(*this, controller, animated);
    }
}

void ContainerViewController::navigationControllerDidShowViewController(
    ui::NavigationController& /*navigation*/, ui::ViewController& controller, bool animated) {
    if (auto listener = containerDelegate()) {
        listener->containerViewControllerDidShowViewController(*this, controller, animated);
    }
}

}  // namespace orv
