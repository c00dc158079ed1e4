/*
 * Animates a picker giving way to the screen behind a category choice. The incoming view is added
 * and laid out first, so that the flight data read from both screens describes final positions.
 * The matching parts are then placed on an overlay above both views, and one animation drives the
 * slide, the fades and the flight together. Its completion closes the transition first and clears
 * the overlay afterwards.
 */
#include "app/features/editor/editor/CategoryToTransactionAnimator.h"

#include "app/features/editor/editor/CategoryPickerFadeAnimator.h"
#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

void CategoryToTransactionAnimator::animateTransition(ui::TransitionContext& context) {
    auto from = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context.viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context.containerView();
    // Nothing can be animated without both screens and the container, but the context must still
    // hear of the end, or the transition would stay open.
    if (!from || !to || !container) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    auto fromView = from->view();
    auto toView = to->view();
    container->addSubview(toView);
    toView->setFrame(context.finalFrameForViewController(to.get()));
    toView->layoutIfNeeded();

    const auto fromData = PickerTransitionAnswers::adoptsPickerProtocol(*from)
                              ? PickerTransitionAnswers::transitionDataForCategory(
                                    *from, PickerTransitionAnswers::pickedValue(*from))
                              : PickerTransitionAnswers::transitionData(*from);
    // The destination is prepared before it is asked for its data, and after its layout pass
    // above.
    PickerTransitionAnswers::prepareTransitionDataForToTransition(*to);
    const auto toData = PickerTransitionAnswers::transitionData(*to);

    auto overlay = ui::create<ui::View>(toView->bounds());
    container->addSubview(overlay);
    CategoryPickerFadeAnimator::FlyingParts pairs;
    // If either side has no data, the pairs stay empty and the slide and fades run without a
    // flight.
    if (fromData && toData) {
        pairs = CategoryPickerFadeAnimator::boardParts(*overlay, *fromData, *toData);
    }
    toView->setAlpha(0);

    // The completion runs after this method has returned, so it holds the context and the animator
    // by shared pointers. The animator must therefore itself be owned by a shared_ptr.
    auto running = std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this());
    auto self = shared_from_this();
    ui::View::animateWithDuration(
        duration(), 0, ui::AnimationOption::CurveEaseInOut,
        [fromView, toView, pairs] {
            fromView->setAlpha(0);
            fnd::Rect frame = fromView->frame();
            // The picker moves by its own width: one that is 390 wide ends at x = 390.
            frame.origin.x = frame.size.width;
            fromView->setFrame(frame);
            toView->setAlpha(1);
            for (const auto& [moving, target] : pairs) {
                UIViewCopy::copyMainPropertyFrom(*moving, *target);
            }
        },
        [self, fromView, running, overlay](bool) {
            // The faded picker gets its opacity back, so it is not left transparent if it is shown
            // again.
            fromView->setAlpha(1);
            running->completeTransition(!running->transitionWasCancelled());
            ui::View::animateWithDuration(
                kOverlayDelay, 0, 0, [] {}, [overlay](bool) { overlay->removeFromSuperview(); });
        });
}

}  // namespace orv
