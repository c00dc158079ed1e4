/*
 * Turns keyboard movements into the constant of a single height constraint on the controller's
 * view. Keyboard steps, constraint and layout passes and the ends of transitions all lead to
 * updateViewHeightIfNeededWithKeyboardInfo, which measures the overlap and animates the change. A
 * flag raised for the length of a transition makes that method return early, so a step arriving
 * meanwhile is picked up later from the observer, which is asked again at the end. didInit has to
 * run before the layout and transition methods, since they use the observer without checking it.
 */
#include "app/kit/uikit/controllers/OVAvoidKeyboardViewController.h"

#include "platform/graphics/Geometry.h"
#include "platform/ui/Environment.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

// The observer is made in didInit, so an object destroyed before that has none to leave.
OVAvoidKeyboardViewController::~OVAvoidKeyboardViewController() {
    if (keyboardObserver_) {
        keyboardObserver_->removeDelegate(this);
    }
}

void OVAvoidKeyboardViewController::didInit() {
    ui::ViewController::didInit();
    setupKeyboardObserver();
}

void OVAvoidKeyboardViewController::setupKeyboardObserver() {
    keyboardObserver_ = std::make_unique<OVKeyboardObserver>();
    keyboardObserver_->addDelegate(self<OVAvoidKeyboardViewController>());
}

// Only the controller relation is set up here; placing the spacer's view in the owner's view is
// left to the caller. The owner is held weakly, so the spacer doesn't keep it alive.
void OVAvoidKeyboardViewController::setOwner(const std::shared_ptr<ui::ViewController>& owner) {
    owner_ = owner;
    if (owner) {
        owner->addChildViewController(self<ui::ViewController>());
        didMoveToParentViewController(owner.get());
    }
}

void OVAvoidKeyboardViewController::loadView() {
    ui::ViewController::loadView();
    setupViewHeightConstraint();
}

void OVAvoidKeyboardViewController::setView(std::shared_ptr<ui::View> view) {
    ui::ViewController::setView(std::move(view));
    setupViewHeightConstraint();
}

void OVAvoidKeyboardViewController::setupViewHeightConstraint() {
    if (!isViewLoaded() || !view()) {
        return;
    }
    // The starting constant is the frame's height, for example 50 for a 50-point spacer. It holds
    // only until the first update, which replaces it with the overlap, 0 when no keyboard frame is
    // known.
    viewHeightConstraint_ =
        view()->heightAnchor().constraintEqualToConstant(view()->frame().height());
    viewHeightConstraint_->setActive(true);
}

void OVAvoidKeyboardViewController::keyboardInfoDidChange(const OVKeyboardInfoPtr& info) {
    updateViewHeightIfNeededWithKeyboardInfo(info);
}

void OVAvoidKeyboardViewController::updateViewConstraints() {
    ui::ViewController::updateViewConstraints();
    updateViewHeightIfNeededWithKeyboardInfo(keyboardObserver_->keyboardInfo());
}

// Layout can move the spacer under or out of the keyboard with no keyboard step, so the overlap is
// measured again. The layout forced by an update can lead back here; the equal-height test then
// ends the round.
void OVAvoidKeyboardViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    updateViewHeightIfNeededWithKeyboardInfo(keyboardObserver_->keyboardInfo());
}

void OVAvoidKeyboardViewController::holdDuring(
    const std::shared_ptr<ui::TransitionCoordinator>& coordinator, bool update) {
    // Returning before the flag is raised matters: without a coordinator no completion would lower
    // it, and updates would stay blocked.
    if (!coordinator) {
        return;
    }
    beingTransitioned_ = true;
    std::weak_ptr<OVAvoidKeyboardViewController> weakSelf = self<OVAvoidKeyboardViewController>();
    coordinator->animateAlongsideTransition(nullptr, [weakSelf, update](const auto&) {
        if (auto strong = weakSelf.lock()) {
            strong->beingTransitioned_ = false;
            if (update) {
                strong->updateViewHeightIfNeededWithKeyboardInfo(
                    strong->keyboardObserver_->keyboardInfo());
            }
        }
    });
}

void OVAvoidKeyboardViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    holdDuring(transitionCoordinator(), true);
}

void OVAvoidKeyboardViewController::viewWillDisappear(bool animated) {
    // Passing false leaves the height as it is when the screen has gone.
    ui::ViewController::viewWillDisappear(animated);
    holdDuring(transitionCoordinator(), false);
}

void OVAvoidKeyboardViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    // Set directly and before the flag and the superclass call, so the new size is laid out with a
    // collapsed spacer.
    if (viewHeightConstraint_) {
        viewHeightConstraint_->setConstant(0);
    }
    beingTransitioned_ = true;
    ui::ViewController::viewWillTransitionToSize(size, coordinator);
    if (coordinator) {
        holdDuring(coordinator, true);
    } else {
        // Without a coordinator the change is over at once.
        beingTransitioned_ = false;
        // The flag has to be down by now, or this call would return without measuring.
        updateViewHeightIfNeededWithKeyboardInfo(keyboardObserver_->keyboardInfo());
    }
}

double OVAvoidKeyboardViewController::keyboardHeightInViewWithKeyboardInfo(
    const OVKeyboardInfoPtr& info) {
    if (ui::Environment::current().isPad()) {
        auto top = owner();
        while (top && top->parentViewController()) {
            top = top->parentViewController();
        }
        // The presentation belongs to the topmost parent, hence the climb above. Having a popover
        // controller is not enough: it must also be the presentation controller in use.
        if (top) {
            auto popover = top->popoverPresentationController();
            if (popover && popover == top->presentationController()) {
                return 0;
            }
        }
    }
    const fnd::Rect keyboard = info ? info->endFrame().value_or(fnd::Rect{}) : fnd::Rect{};
    if (cg::isEmpty(keyboard) || !isViewLoaded()) {
        return 0;
    }
    const auto& spacer = view();
    const fnd::Rect inWindow = spacer->convertRectToView(spacer->bounds(), nullptr);
    // Measured from the spacer's bottom edge: with the bottom at 667, a keyboard top at 407 gives
    // 260, one at 647 gives 20 and one at 667 gives 0.
    const double overlap = cg::maxY(inWindow) - cg::minY(keyboard);
    return overlap > 0 ? overlap : 0;
}

void OVAvoidKeyboardViewController::updateViewHeightIfNeededWithKeyboardInfo(
    const OVKeyboardInfoPtr& info) {
    if (beingTransitioned_ || !viewHeightConstraint_) {
        return;
    }
    const double height = keyboardHeightInViewWithKeyboardInfo(info);
    if (height == viewHeightConstraint_->constant()) {
        return;
    }
    viewHeightConstraint_->setConstant(height);
    auto superview = view()->superview();
    const double duration = info ? info->animationDuration().value_or(0) : 0;
    const ui::AnimationOptions options = (info ? info->animationOptions().value_or(0) : 0) |
                                         ui::AnimationOption::BeginFromCurrentState;
    // The constant has already changed; laying out the superview inside the block is what animates
    // it, along with the views placed relative to the spacer. Missing keyboard timing means a
    // duration of 0.
    ui::View::animateWithDuration(
        duration, 0, options,
        [superview] {
            if (superview) {
                superview->layoutIfNeeded();
            }
        },
        nullptr);
}

}  // namespace orv
