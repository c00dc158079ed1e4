/*
 * Animates a navigation push or pop between two screens that implement the chart steps, and hands
 * other pairs to the base animator. It puts the incoming view, still transparent, into the
 * container at its final frame, then takes one of three paths, chosen by whether the outgoing
 * screen shows a pie and whether the user drives the transition. The paths differ in timing, in
 * which screen steps they call and in whether the context is completed before or after the closing
 * steps.
 */
#include "app/kit/charts/BarChartControllerTransitionAnimator.h"

#include <memory>

#include "app/kit/charts/BarChartTransitionScreen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

BarChartControllerTransitionAnimator::BarChartControllerTransitionAnimator(
    NavigationOperation operation)
    : DefaultNavigationControllerTransitionAnimator(operation) {
    // Sets the one-second duration. While this constructor runs, the virtual call resolves to this
    // class's version; the same call made in the base constructor could not reach it.
    setDefaults();
}

void BarChartControllerTransitionAnimator::animateTransition(ui::TransitionContext& context) {
    auto fromController = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto toController = context.viewControllerForKey(ui::TransitionContextKey::To);
    auto from = std::dynamic_pointer_cast<BarChartTransitionScreen>(fromController);
    auto to = std::dynamic_pointer_cast<BarChartTransitionScreen>(toController);
    auto container = context.containerView();
    auto fromView = context.viewForKey(ui::TransitionContextKey::From);
    auto toView = context.viewForKey(ui::TransitionContextKey::To);
    // The context may supply no view for a side, in which case the controller's own view stands
    // in.
    if (!fromView && fromController) {
        fromView = fromController->view();
    }
    if (!toView && toController) {
        toView = toController->view();
    }
    // The casts above give null for a missing controller or one without the chart steps. This
    // check comes before the container is touched, so the base animator starts from an unchanged
    // hierarchy.
    if (!from || !to || !container || !fromView || !toView) {
        DefaultNavigationControllerTransitionAnimator::animateTransition(context);
        return;
    }

    const NavigationOperation op = operation();
    // Made transparent before insertion so that it does not show ahead of the fade. A pop puts it
    // beneath the outgoing view, a push on top.
    toView->setAlpha(0);
    if (op == NavigationOperation::Pop) {
        container->insertSubviewBelow(toView, fromView.get());
    } else {
        container->addSubview(toView);
    }
    const fnd::Rect finalFrame = context.finalFrameForViewController(toController.get());
    // Resizing and laying out here keeps the change of size out of the animation blocks below.
    if (toView->frame() != finalFrame) {
        toView->setFrame(finalFrame);
        toView->layoutIfNeeded();
    }

    const double d = duration();
    // The completion blocks run after this method has returned, so they hold the context through
    // this shared pointer.
    auto ctx = context.self<ui::TransitionContext>();
    // The fade waits d and then lasts d, so with d = 1 it ends at 2 s. The outgoing screen's steps
    // are not called on this path.
    if (from->showPieChart() && context.isInteractive()) {
        to->prepareToTransitionWithoutAnimationForOperation(op);
        ui::View::animateWithDuration(
            d, d, ui::AnimationOption::CurveEaseOut,
            [fromView, toView] {
                toView->setAlpha(1);
                fromView->setAlpha(0);
            },
            [ctx, fromView, toView](bool) {
                const bool cancelled = ctx->transitionWasCancelled();
                if (cancelled) {
                    toView->removeFromSuperview();
                } else {
                    fromView->removeFromSuperview();
                    // The fade left this view transparent; it is restored so the screen is visible
                    // if shown again.
                    fromView->setAlpha(1);
                }
                ctx->completeTransition(!cancelled);
            });
        return;
    }
    // Both screens prepare before any animation block is registered, the outgoing one first.
    from->prepareFromTransitionForOperation(op);
    to->prepareToTransitionForOperation(op);
    if (from->showPieChart()) {
        // The context hears first, then the screens finish their charts.
        ui::View::animateWithDuration(
            d / 2, d / 2, ui::AnimationOption::CurveEaseOut,
            [from, to, fromView, toView, op] {
                from->animationBlockFromTransitionForOperation(op);
                to->animationBlockToTransitionForOperation(op);
                toView->setAlpha(1);
                fromView->setAlpha(0);
            },
            [ctx, from, to, fromView, op](bool) {
                fromView->removeFromSuperview();
                fromView->setAlpha(1);
                ctx->completeTransition(!ctx->transitionWasCancelled());
                from->performAfterFromTransitionForOperation(op);
                to->performAfterToTransitionForOperation(op);
            });
        return;
    }
    // From bars: the screens finish their charts, then the context hears.
    ui::View::animateKeyframesWithDuration(
        d, 0, ui::AnimationOption::AllowUserInteraction,
        [from, to, fromView, toView, op] {
            // With d = 1 the outgoing chart moves from 0 to 0.5 s, and the incoming chart and the
            // cross-fade share 0.5 to 1 s.
            ui::View::addKeyframeWithRelativeStartTime(
                0, 0.5, [from, op] { from->animationBlockFromTransitionForOperation(op); });
            ui::View::addKeyframeWithRelativeStartTime(0.5, 0.5, [to, fromView, toView, op] {
                to->animationBlockToTransitionForOperation(op);
                fromView->setAlpha(0);
                toView->setAlpha(1);
            });
        },
        [ctx, from, to, fromView, toView, op](bool) {
            // A user-driven transition from bars also comes this way, so cancelling has to be
            // handled: the incoming view leaves and the outgoing one stays. The closing steps
            // below run in either case.
            const bool cancelled = ctx->transitionWasCancelled();
            if (cancelled) {
                toView->removeFromSuperview();
            } else {
                fromView->removeFromSuperview();
                fromView->setAlpha(1);
            }
            from->performAfterFromTransitionForOperation(op);
            to->performAfterToTransitionForOperation(op);
            ctx->completeTransition(!cancelled);
        });
}

}  // namespace orv
