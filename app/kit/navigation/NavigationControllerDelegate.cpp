/*
 * Chooses the animator for each push and pop and drives a pop that follows an edge swipe. A swipe
 * passes through three call-backs: gestureRecognizerShouldBegin stores the top screen and asks
 * whether it may be popped, handlePopRecognizer creates the interaction controller, starts the pop
 * and feeds it the finger's progress, and the navigation controller collects that interaction
 * controller through its delegate call. The end of the swipe finishes or cancels the pop and drops
 * both stored objects. Animators are picked from the class names of the two screens, with the
 * default animator whenever no special one results.
 */
#include "app/kit/navigation/NavigationControllerDelegate.h"

#include <cmath>

#include "app/kit/navigation/NavigationTransitionScreens.h"
#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using AnimatorPtr = std::shared_ptr<ui::ViewControllerAnimatedTransitioning>;

bool isScreen(const ui::ViewController& controller, const char* className) {
    return controller.isKindOf(className);
}

// Screens from which the category picker opens, and to which it closes.
bool opensCategoryPicker(const ui::ViewController& controller,
                         const NavigationTransitionScreens& screens) {
    // A category picker is decided here and never reaches the class checks below. It counts as an
    // opener unless openForChangeCategory says it was opened for a change; with that function
    // unregistered it counts.
    if (isScreen(controller, "CategoryPickerViewController")) {
        return !(screens.openForChangeCategory && screens.openForChangeCategory(controller));
    }
    return isScreen(controller, "TransactionTypePickerViewController") ||
           isScreen(controller, "AddTransactionViewController");
}

bool isCategoryGrid(const ui::ViewController& controller) {
    return isScreen(controller, "CategoryViewController") ||
           isScreen(controller, "SubCategoryCollectionViewController");
}

// Unlike opensCategoryPicker, this takes a category picker even when it was opened to change a
// category, and it leaves out CategoryViewController.
bool isPickerScreen(const ui::ViewController& controller) {
    return isScreen(controller, "SubCategoryCollectionViewController") ||
           isScreen(controller, "CategoryPickerViewController") ||
           isScreen(controller, "TransactionTypePickerViewController") ||
           isScreen(controller, "AddTransactionViewController");
}

// Calling an empty std::function throws, so an unregistered maker is turned into null, which
// animatorForTransition reads as a request for the default animator.
AnimatorPtr made(const std::function<AnimatorPtr()>& maker) {
    return maker ? maker() : nullptr;
}

}  // namespace

AnimatorPtr NavigationControllerDelegate::animatorForTransition(
    ui::NavigationControllerOperation operation, const ui::ViewController& from,
    const ui::ViewController& to) {
    // A copy taken once, so every rule below sees the same registrations and the registered
    // functions run without the registry's lock held.
    const auto screens = NavigationTransitionScreens::current();
    // The cast carries the number over unchanged, so the two enums must keep equal values for the
    // same operation.
    const auto navigationOperation = static_cast<NavigationOperation>(operation);
    // The first rule that matches decides; a rule whose screens' library has not registered
    // its animator falls back to the default one.
    AnimatorPtr chosen;
    // Direction comes from the order of the screens and not from the operation:
    // AddTransactionViewController to CategoryViewController matches here, while the reverse fails
    // this test and matches the next one.
    if (opensCategoryPicker(from, screens) && isCategoryGrid(to)) {
        chosen = made(screens.categoryPickerOpenAnimator);
    } else if (isCategoryGrid(from) && opensCategoryPicker(to, screens)) {
        // Needs a registered hasPickedValue that answers true; a picker left without a value goes
        // on to the later rules and, matching none, gets the default animator.
        chosen = made(screens.categoryPickerCloseAnimator);
    } else if (isPickerScreen(from) && isScreen(to, "TransactionViewController") &&
               screens.hasPickedValue && screens.hasPickedValue(from)) {
        chosen = made(screens.categoryToTransactionAnimator);
    } else if (isScreen(from, "SubCategoryCollectionViewController") &&
               isScreen(to, "CategoryViewController")) {
        chosen = made(screens.categoryPickerOpenAnimator);
    } else if (isScreen(from, "CategoryViewController") &&
               isScreen(to, "SubCategoryCollectionViewController")) {
        chosen = made(screens.categoryPickerCloseAnimator);
    } else if (isScreen(from, "BarPieChartViewController") &&
               isScreen(to, "BarPieChartViewController")) {
        // The only special animator that is told the operation: both screens have the same class
        // here, so the classes cannot tell a push from a pop.
        chosen = screens.barChartAnimator ? screens.barChartAnimator(navigationOperation) : nullptr;
    }
    // Null covers three cases alike: no rule matched, the matching rule's maker is unregistered,
    // or the maker itself returned null.
    if (chosen) {
        return chosen;
    }
    return std::make_shared<DefaultNavigationControllerTransitionAnimator>(navigationOperation);
}

void NavigationControllerDelegate::setNavigationController(
    const std::shared_ptr<ui::NavigationController>& navigation) {
    // The recogniser has to leave the old view before the weak pointer is overwritten, since the
    // old controller can't be reached afterwards. Setting the same controller again therefore
    // swaps its recogniser and does not add a second one.
    if (auto old = navigationController(); old && popRecognizer_) {
        old->view()->removeGestureRecognizer(popRecognizer_.get());
    }
    navigationController_ = navigation;
    addGestureRecognizer();
}

// Installs a new recogniser without removing an earlier one, so callers detach the old one first.
// Does nothing when the navigation controller is unset or already destroyed.
void NavigationControllerDelegate::addGestureRecognizer() {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto recognizer = ui::create<ui::ScreenEdgePanGestureRecognizer>();
    recognizer->addTarget(self<NavigationControllerDelegate>(),
                          &NavigationControllerDelegate::handlePopRecognizer);
    recognizer->setDelegate(self<NavigationControllerDelegate>());
    // The swipe starts at the left edge unless a window exists and lays out right to left; without
    // an environment or window the left edge stands. The direction is read only here, so a later
    // change of it needs replaceGestureRecognizer.
    bool rightToLeft = false;
    if (auto environment = UIKitEnvironment::shared()) {
        if (auto window = environment->window()) {
            rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*window);
        }
    }
    recognizer->setEdges(rightToLeft ? ui::RectEdges::Right : ui::RectEdges::Left);
    // Kept because the two gesture delegate methods recognise their own gesture by comparing
    // addresses with this pointer.
    popRecognizer_ = recognizer;
    navigation->view()->addGestureRecognizer(recognizer);
}

void NavigationControllerDelegate::replaceGestureRecognizer() {
    auto navigation = navigationController();
    if (!popRecognizer_ || !navigation) {
        return;
    }
    navigation->view()->removeGestureRecognizer(popRecognizer_.get());
    popRecognizer_.reset();
    addGestureRecognizer();
}

// Both must go once a swipe is over: a leftover interaction controller would be handed to the next
// push or pop, which would then wait for a finger that isn't there, and topController_ would keep
// a popped screen alive.
void NavigationControllerDelegate::clearSwipe() {
    interactionController_.reset();
    topController_.reset();
}

void NavigationControllerDelegate::handlePopRecognizer(ui::GestureRecognizer& recognizer) {
    auto navigation = navigationController();
    auto pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!navigation || !pan) {
        return;
    }
    const auto& view = navigation->view();
    switch (recognizer.state()) {
        case ui::GestureRecognizerState::Began:
            // Created before the pop starts, so that it is already in place when the navigation
            // controller asks its delegate for one.
            interactionController_ = ui::create<ui::PercentDrivenInteractiveTransition>();
            navigation->popViewControllerAnimated(true);
            break;
        case ui::GestureRecognizerState::Changed: {
            const double width = view->bounds().size.width;
            if (interactionController_ && width > 0) {
                // Progress is the share of the width travelled: 100 points across a view 400 wide
                // give 0.25. The absolute value lets a right-to-left swipe, whose x is negative,
                // count forward too, and the width check above avoids dividing by zero.
                interactionController_->updateInteractiveTransition(
                    std::fabs(pan->translationInView(view.get()).x) / width);
            }
            break;
        }
        case ui::GestureRecognizerState::Ended: {
            const double velocity = pan->velocityInView(view.get()).x;
            const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*view);
            const bool counts = (velocity > 0 && !rightToLeft) ||
                                (rightToLeft && velocity < -0.5 * view->bounds().size.width);
            if (interactionController_) {
                // topController_ is the screen captured before the pop began, so canClose is put
                // to the screen being left. It is asked only when the velocity counts, and a
                // missing screen does not hold the pop back.
                if (counts &&
                    (!topController_ || UIViewControllerOrvane::canClose(*topController_))) {
                    interactionController_->finishInteractiveTransition();
                } else {
                    interactionController_->cancelInteractiveTransition();
                }
            }
            clearSwipe();
            break;
        }
        case ui::GestureRecognizerState::Cancelled:
            if (interactionController_) {
                interactionController_->cancelInteractiveTransition();
                clearSwipe();
            } else {
                topController_.reset();
            }
            break;
        default:
            break;
    }
}

AnimatorPtr NavigationControllerDelegate::navigationControllerAnimationControllerForOperation(
    ui::NavigationController& /*navigation*/, ui::NavigationControllerOperation operation,
    const std::shared_ptr<ui::ViewController>& from,
    const std::shared_ptr<ui::ViewController>& to) {
    // The rules need both screens to read their classes, so a transition lacking either one gets
    // the default animator.
    if (!from || !to) {
        return std::make_shared<DefaultNavigationControllerTransitionAnimator>(
            static_cast<NavigationOperation>(operation));
    }
    return animatorForTransition(operation, *from, *to);
}

std::shared_ptr<ui::ViewControllerInteractiveTransitioning>
NavigationControllerDelegate::navigationControllerInteractionControllerForAnimationController(
    ui::NavigationController& /*navigation*/, const AnimatorPtr& /*animator*/) {
    // Null outside a swipe, which lets pushes and pops started from code run their animation
    // without interaction.
    return interactionController_;
}

void NavigationControllerDelegate::navigationControllerWillShowViewController(
    ui::NavigationController& navigation, ui::ViewController& controller, bool animated) {
    // The listener is held weakly; the locked pointer keeps it alive during the call, and a
    // listener that is gone is skipped.
    if (auto listener = delegate()) {
        listener->navigationControllerWillShowViewController(navigation, controller, animated);
    }
}

void NavigationControllerDelegate::navigationControllerDidShowViewController(
    ui::NavigationController& navigation, ui::ViewController& controller, bool animated) {
    if (auto listener = delegate()) {
        listener->navigationControllerDidShowViewController(navigation, controller, animated);
    }
}

bool NavigationControllerDelegate::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    // Gestures other than the edge swipe are let through without touching topController_.
    if (&recognizer != popRecognizer_.get()) {
        return true;
    }
    auto navigation = navigationController();
    // Stored for the Ended step, which runs after the pop has begun and so can no longer rely on
    // the stack's top being the screen that is leaving.
    topController_ = navigation ? navigation->topViewController() : nullptr;
    return topController_ ? UIViewControllerOrvane::canPopBySwipe(*topController_) : true;
}

bool NavigationControllerDelegate::
    gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        ui::GestureRecognizer& recognizer, ui::GestureRecognizer& /*other*/) {
    // The edge swipe may run together with any other gesture, such as a scroll view's pan; for
    // other recognisers the answer is no.
    return &recognizer == popRecognizer_.get();
}

}  // namespace orv
