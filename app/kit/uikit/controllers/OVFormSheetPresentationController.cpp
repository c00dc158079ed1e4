/*
 * Presents screens in two ways: as a card over a dimmed background, or full size with a slide or a
 * fade. For the card, the start of the presentation measures the insets, adds the dimming view and
 * wraps the screen's view. Later keyboard, size and content changes mark the container for layout,
 * and its layout pass gives the card a new frame. CustomPresentationController instead hands
 * itself out as the animator and keeps the direction and kind of animation in its fields.
 */
#include "app/kit/uikit/controllers/OVFormSheetPresentationController.h"

#include <algorithm>
#include <typeinfo>

#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

OVFormSheetPresentationController::OVFormSheetPresentationController(
    const std::shared_ptr<ui::ViewController>& presented,
    const std::shared_ptr<ui::ViewController>& presenting)
    : ui::PresentationController(presented, presenting),
      keyboardObserver_(std::make_unique<OVKeyboardObserver>()) {}

// A delegate's answer wins, even when it is None; only an empty optional falls through to the
// default.
ui::ModalPresentationStyle OVFormSheetPresentationController::adaptivePresentationStyle() {
    if (auto delegate = this->delegate()) {
        if (auto answer = delegate->adaptivePresentationStyleForPresentationController(*this)) {
            return *answer;
        }
    }
    return ui::ModalPresentationStyle::OverFullScreen;
}

// Works like adaptivePresentationStyle, but the default depends on the width: compact covers the
// screen, and None otherwise leaves the card as it is.
ui::ModalPresentationStyle
OVFormSheetPresentationController::adaptivePresentationStyleForTraitCollection(
    const ui::TraitCollection& traits) {
    if (auto delegate = this->delegate()) {
        if (auto answer =
                delegate->adaptivePresentationStyleForPresentationController(*this, traits)) {
            return *answer;
        }
    }
    return traits.horizontalSizeClass == ui::UserInterfaceSizeClass::Compact
               ? ui::ModalPresentationStyle::OverFullScreen
               : ui::ModalPresentationStyle::None;
}

// Returns the card rather than the screen's own view once wrapPresentedView has run, so the
// transition moves shadow and content together. Before that, and after releaseViews, the base
// class answers.
std::shared_ptr<ui::View> OVFormSheetPresentationController::presentedView() const {
    return presentationWrappingView_ ? presentationWrappingView_
                                     : ui::PresentationController::presentedView();
}

fnd::Size OVFormSheetPresentationController::sizeForChildContentContainer(
    ui::ContentContainer& container, const fnd::Size& parentSize) {
    auto presented = presentedViewController();
    // A base-class subobject can have another address than the whole object, so both sides are
    // compared as ContentContainer pointers. Containers other than the presented screen get the
    // base class's size.
    if (!presented || &container != static_cast<ui::ContentContainer*>(presented.get())) {
        return ui::PresentationController::sizeForChildContentContainer(container, parentSize);
    }
    fnd::Size size = presented->preferredContentSize();
    // Only a size with both sides zero counts as not set: 0 x 100 stays as it is, while 0 x 0
    // becomes 480 x 540.
    if (size.width == 0 && size.height == 0) {
        size = fnd::Size{kDefaultCardWidth, kDefaultCardHeight};
    }
    return fnd::Size{std::min(size.width, parentSize.width),
                     std::min(size.height, parentSize.height)};
}

// Centres the card in the container less contentInsets_, so the insets must be up to date before
// it is called. In a 1024 x 768 container with insets of 20 above and 304 below, the area is 444
// high from y = 20; a 480 x 540 card shrinks to 480 x 444 and lands at (272, 20).
fnd::Rect OVFormSheetPresentationController::frameOfPresentedViewInContainerView() const {
    auto container = containerView();
    auto presented = presentedViewController();
    if (!container || !presented) {
        return ui::PresentationController::frameOfPresentedViewInContainerView();
    }
    const fnd::Rect bounds = container->bounds();
    const fnd::Rect area{bounds.origin.x + contentInsets_.left,
                         bounds.origin.y + contentInsets_.top,
                         bounds.width() - contentInsets_.left - contentInsets_.right,
                         bounds.height() - contentInsets_.top - contentInsets_.bottom};
    // This method is const and sizeForChildContentContainer is not, hence the const_cast. Passing
    // the reduced area as the parent size keeps a tall card clear of the keyboard.
    const fnd::Size size =
        const_cast<OVFormSheetPresentationController*>(this)->sizeForChildContentContainer(
            *presented, area.size);
    return fnd::Rect{cg::midX(area) - size.width / 2, cg::midY(area) - size.height / 2, size.width,
                     size.height};
}

// The insets must be updated before wrapPresentedView, which takes the card's first frame from
// them. The card is only built here; the transition gets it through presentedView.
void OVFormSheetPresentationController::preparePresentation() {
    keyboardObserver_->addDelegate(self<OVFormSheetPresentationController>());
    updateKeyboardHeight(keyboardObserver_->keyboardInfo());
    updateStatusBarHeight();
    addDimmingView();
    wrapPresentedView();
}

void OVFormSheetPresentationController::addDimmingView() {
    auto container = containerView();
    if (!container) {
        return;
    }
    auto dimming = ui::create<ui::View>(container->bounds());
    dimming->setBackgroundColor(cg::Color(0, 0, 0, kDimmingAlpha));
    dimming->setOpaque(false);
    dimming->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    auto tap = ui::create<ui::TapGestureRecognizer>();
    // A weak reference, because the controller owns the dimming view, which holds the recognizer
    // and its action; a strong one would close a cycle and keep them all alive.
    std::weak_ptr<OVFormSheetPresentationController> weakSelf =
        self<OVFormSheetPresentationController>();
    tap->addAction([weakSelf](ui::GestureRecognizer& recognizer) {
        auto strong = weakSelf.lock();
        if (strong && recognizer.state() == ui::GestureRecognizerState::Recognized) {
            strong->dimmingViewTapped();
        }
    });
    dimming->addGestureRecognizer(tap);
    dimmingView_ = dimming;
    container->addSubview(dimming);
}

// Nests the screen's view in two views: the card carries the shadow, and the content view inside
// it clips to the rounded corners. Clipping the card itself would cut off its shadow.
void OVFormSheetPresentationController::wrapPresentedView() {
    auto presented = presentedViewController();
    if (!presented) {
        return;
    }
    auto card = ui::create<ui::View>(frameOfPresentedViewInContainerView());
    const auto& layer = card->layer();
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(8);
    layer->setShadowOffset(fnd::Size{4, 4});
    presentationWrappingView_ = card;

    auto content = ui::create<ui::View>(card->bounds());
    content->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    // The radius is read once here, so setCornerRadius has an effect only before the card is
    // built.
    content->layer()->setCornerRadius(cornerRadius_);
    content->setClipsToBounds(true);

    auto screenView = presented->view();
    screenView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    screenView->setFrame(content->bounds());
    content->addSubview(screenView);
    card->addSubview(content);
}

void OVFormSheetPresentationController::presentationTransitionWillBegin() {
    preparePresentation();
    if (!dimmingView_) {
        return;
    }
    auto presented = presentedViewController();
    auto coordinator = presented ? presented->transitionCoordinator() : nullptr;
    // The alpha is set to 0 first, so that the fade beside the card's animation has a start.
    // Without a coordinator the dimming appears at once.
    if (coordinator) {
        dimmingView_->setAlpha(0);
        auto dimming = dimmingView_;
        coordinator->animateAlongsideTransition(
            [dimming](const ui::TransitionCoordinator&) { dimming->setAlpha(1); }, nullptr);
    } else {
        dimmingView_->setAlpha(1);
    }
}

// A cancelled presentation leaves no card, so its views go now; a completed one keeps them until a
// dismissal completes.
void OVFormSheetPresentationController::presentationTransitionDidEnd(bool completed) {
    if (!completed) {
        releaseViews();
    }
}

void OVFormSheetPresentationController::dismissalTransitionWillBegin() {
    if (!dimmingView_) {
        return;
    }
    auto presented = presentedViewController();
    auto coordinator = presented ? presented->transitionCoordinator() : nullptr;
    auto dimming = dimmingView_;
    if (coordinator) {
        coordinator->animateAlongsideTransition(
            [dimming](const ui::TransitionCoordinator&) { dimming->setAlpha(0); }, nullptr);
    } else {
        dimming->setAlpha(0);
    }
}

void OVFormSheetPresentationController::dismissalTransitionDidEnd(bool completed) {
    if (completed) {
        releaseViews();
    }
}

// Once the card pointer is gone, presentedView falls back to the base class. A repeated call
// changes nothing.
void OVFormSheetPresentationController::releaseViews() {
    if (dimmingView_) {
        dimmingView_->removeFromSuperview();
    }
    dimmingView_.reset();
    presentationWrappingView_.reset();
}

// The one place where a shown card gets a new frame: the other methods change insets or mark the
// container, and the frame is worked out again here.
void OVFormSheetPresentationController::containerViewWillLayoutSubviews() {
    ui::PresentationController::containerViewWillLayoutSubviews();
    auto container = containerView();
    if (!container) {
        return;
    }
    if (dimmingView_) {
        dimmingView_->setFrame(container->bounds());
    }
    if (presentationWrappingView_) {
        presentationWrappingView_->setFrame(frameOfPresentedViewInContainerView());
    }
}

void OVFormSheetPresentationController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    ui::PresentationController::viewWillTransitionToSize(size, coordinator);
    updateStatusBarHeight();
    auto container = containerView();
    if (!container) {
        return;
    }
    container->setNeedsLayout();
    // Forcing the layout inside the transition's animation moves the card along with the size
    // change instead of at a later layout pass.
    if (coordinator) {
        coordinator->animateAlongsideTransition(
            [container](const ui::TransitionCoordinator&) { container->layoutIfNeeded(); },
            nullptr);
    }
}

void OVFormSheetPresentationController::preferredContentSizeDidChangeForChildContentContainer(
    ui::ContentContainer& container) {
    ui::PresentationController::preferredContentSizeDidChangeForChildContentContainer(container);
    if (auto view = containerView()) {
        view->setNeedsLayout();
    }
}

void OVFormSheetPresentationController::updateStatusBarHeight() {
    auto container = containerView();
    auto application = ui::Application::sharedApplication();
    if (!container || !application) {
        return;
    }
    contentInsets_.top =
        container->convertRectFromView(application->statusBarFrame(), nullptr).height();
}

void OVFormSheetPresentationController::updateKeyboardHeight(const OVKeyboardInfoPtr& info) {
    // Cleared first, so that the early return below leaves the card without a bottom inset.
    contentInsets_.bottom = 0;
    auto container = containerView();
    if (!info || !info->isVisible() || info->isBeingDismissed() || !container) {
        return;
    }
    auto frame = info->endFrameInView(*container);
    const double height = frame ? frame->height() : 0;
    // A keyboard 300 high gives 304; with no height the gap is dropped too, so the card is centred
    // as if no keyboard were there.
    contentInsets_.bottom = height > 0 ? height + kKeyboardGap : 0;
}

void OVFormSheetPresentationController::keyboardInfoDidChange(const OVKeyboardInfoPtr& info) {
    if (!info ||
        (info->type() != OVKeyboardInfo::WillShow && info->type() != OVKeyboardInfo::WillHide)) {
        return;
    }
    updateKeyboardHeight(info);
    auto container = containerView();
    if (!container) {
        return;
    }
    // The layout is only marked here and forced inside the animation block, so the card moves with
    // the keyboard's duration and options. Beginning from the current state lets a new keyboard
    // step take over a move that is still running.
    container->setNeedsLayout();
    if (auto duration = info->animationDuration()) {
        ui::View::animateWithDuration(
            *duration, 0,
            info->animationOptions().value_or(0) | ui::AnimationOption::BeginFromCurrentState,
            [container] { container->layoutIfNeeded(); }, nullptr);
    }
}

void OVFormSheetPresentationController::dimmingViewTapped() {
    if (!dismissWhenTapOutside_) {
        return;
    }
    if (auto presenting = presentingViewController()) {
        presenting->dismissViewControllerAnimated(true, nullptr);
    }
}

std::shared_ptr<ui::PresentationController>
OVFormSheetPresentationManager::presentationControllerForPresentedViewController(
    const std::shared_ptr<ui::ViewController>& presented,
    const std::shared_ptr<ui::ViewController>& presenting,
    const std::shared_ptr<ui::ViewController>& /*source*/) {
    return ui::create<OVFormSheetPresentationController>(presented, presenting);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
OVFormSheetPresentationManager::animationControllerForPresentedController(
    const std::shared_ptr<ui::ViewController>& /*presented*/,
    const std::shared_ptr<ui::ViewController>& /*presenting*/,
    const std::shared_ptr<ui::ViewController>& /*source*/) {
    return std::make_shared<OVCoverVerticalTransitionAnimator>(true);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
OVFormSheetPresentationManager::animationControllerForDismissedController(
    const std::shared_ptr<ui::ViewController>& /*dismissed*/) {
    return std::make_shared<OVCoverVerticalTransitionAnimator>(false);
}

// The duration stays for later calls that give none: after a call with 0.6, the overload without a
// duration also animates for 0.6.
void CustomPresentationController::presentViewController(
    const std::shared_ptr<ui::ViewController>& screen,
    const std::shared_ptr<ui::ViewController>& presenter, int32_t animation, double duration) {
    duration_ = duration;
    presentViewController(screen, presenter, animation);
}

void CustomPresentationController::presentViewController(
    const std::shared_ptr<ui::ViewController>& screen,
    const std::shared_ptr<ui::ViewController>& presenter, int32_t animation) {
    if (!screen || !presenter) {
        return;
    }
    animation_ = animation;
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    screen->setTransitioningDelegate(self<CustomPresentationController>());
    screen->setModalPresentationCapturesStatusBarAppearance(true);
    screen->setNeedsStatusBarAppearanceUpdate();
    if (auto shown = presenter->presentedViewController()) {
        const ui::ViewController& shownRef = *shown;
        const ui::ViewController& screenRef = *screen;
        // typeid on references to the objects gives their actual classes, so only an exact match
        // stops the presentation; a subclass of the shown screen's class does not.
        if (typeid(shownRef) == typeid(screenRef)) {
            return;
        }
    }
    presenter->presentViewController(screen, true, nullptr);
}

// Records the direction for animateTransition, which serves both showing and dismissing and tells
// them apart by isPresenting_ alone.
std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
CustomPresentationController::animationControllerForPresentedController(
    const std::shared_ptr<ui::ViewController>& /*presented*/,
    const std::shared_ptr<ui::ViewController>& /*presenting*/,
    const std::shared_ptr<ui::ViewController>& /*source*/) {
    isPresenting_ = true;
    return self<CustomPresentationController>();
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
CustomPresentationController::animationControllerForDismissedController(
    const std::shared_ptr<ui::ViewController>& /*dismissed*/) {
    isPresenting_ = false;
    return self<CustomPresentationController>();
}

void CustomPresentationController::animateTransition(ui::TransitionContext& context) {
    auto container = context.containerView();
    // Shared ownership keeps the context alive until the completion runs, which may be after this
    // method has returned. Each path ends in done, because completeTransition is what closes the
    // transition.
    auto shared = std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this());
    auto done = [shared](bool) { shared->completeTransition(!shared->transitionWasCancelled()); };
    if (!container) {
        done(true);
        return;
    }
    const fnd::Rect frame = container->frame();
    // One container height further down, just out of sight: a container 768 high at y = 0 gives y
    // = 768.
    const fnd::Rect below = cg::offsetBy(frame, 0, frame.height());
    if (isPresenting_) {
        auto toView = context.viewForKey(ui::TransitionContextKey::To);
        if (!toView) {
            done(true);
            return;
        }
        container->addSubview(toView);
        // Both branches set frame and alpha, because the same screen may come back from an earlier
        // dismissal that left it below the container or at alpha 0.
        if (animation_ == 0) {
            toView->setFrame(below);
            toView->setAlpha(1);
        } else {
            toView->setFrame(frame);
            toView->setAlpha(0);
        }
        ui::View::animateWithDuration(
            duration_, 0, ui::AnimationOption::CurveEaseInOut,
            [&] {
                if (animation_ == 0) {
                    toView->setFrame(frame);
                } else {
                    toView->setAlpha(1);
                }
            },
            done);
        return;
    }
    auto fromView = context.viewForKey(ui::TransitionContextKey::From);
    if (!fromView) {
        done(true);
        return;
    }
    // Only the leaving view is animated, down below the container or to alpha 0; the presenter's
    // view is not touched.
    ui::View::animateWithDuration(
        duration_, 0, ui::AnimationOption::CurveEaseInOut,
        [&] {
            if (animation_ == 0) {
                fromView->setFrame(below);
            } else {
                fromView->setAlpha(0);
            }
        },
        done);
}

}  // namespace orv
