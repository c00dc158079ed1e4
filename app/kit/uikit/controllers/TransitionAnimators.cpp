/*
 * Carries out three kinds of screen transition: a sideways slide for navigation, a vertical cover
 * for a presented card, and a zoom with a fade. Each takes its views and frames from the
 * transition context, puts the views at their starting places, and sets the end state in an
 * animation block. The completion handler then reports to the context, which ends the transition;
 * if a view or controller checked at the start is missing, that report is made at once, without
 * animating. The slide also consults two screen queries kept in one process-wide store, so they
 * must be set before it starts.
 */
#include "app/kit/uikit/controllers/TransitionAnimators.h"

#include <algorithm>

#include "app/kit/uikit/views/UIViewLayer.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

namespace transition_animators_detail {

// The store is a local static, so it is built on first use and can be reached even from another
// static initialiser. Until something is set, both functions in it are empty.
DefaultNavigationControllerTransitionAnimator::ScreenQueries& queries() {
    static DefaultNavigationControllerTransitionAnimator::ScreenQueries stored;
    return stored;
}

// Calling an empty std::function throws std::bad_function_call, so an unset query is answered with
// false here instead.
bool ask(const std::function<bool(const ui::ViewController&)>& query,
         const ui::ViewController& controller) {
    return query ? query(controller) : false;
}

fnd::Rect withX(fnd::Rect rect, double x) {
    rect.origin.x = x;
    return rect;
}

}  // namespace transition_animators_detail

// Replaces both queries together: a field left empty in the argument goes back to answering false,
// whatever was set before.
void DefaultNavigationControllerTransitionAnimator::setScreenQueries(ScreenQueries queries) {
    transition_animators_detail::queries() = std::move(queries);
}

// The reference is to the live store, so a later setScreenQueries changes what its holder sees.
const DefaultNavigationControllerTransitionAnimator::ScreenQueries&
DefaultNavigationControllerTransitionAnimator::screenQueries() {
    return transition_animators_detail::queries();
}

void DefaultNavigationControllerTransitionAnimator::animateTransition(
    ui::TransitionContext& context) {
    namespace d = transition_animators_detail;
    auto from = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context.viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context.containerView();
    // A context without all three still has to be completed, or the transition would stay open.
    if (!from || !to || !container) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    // Either screen can lead to the navigation controller. If neither does, nav stays null and
    // both bars are left out of the slide.
    auto nav = from->navigationController();
    if (!nav) {
        nav = to->navigationController();
    }
    auto fromView = from->view();
    auto toView = to->view();
    const auto& queries = screenQueries();

    // 1. A picture of the bar covers its changing content while it moves.
    std::shared_ptr<ui::View> snapshotView;
    // Both screens must ask for the picture; a yes from one alone leaves the bar uncovered.
    if (nav && d::ask(queries.needFixNavigationBarWhenTransitionAnimation, *to) &&
        d::ask(queries.needFixNavigationBarWhenTransitionAnimation, *from)) {
        const auto& bar = nav->navigationBar();
        auto window = fromView->window();
        if (window) {
            auto picture = UIViewSnapshots::makeImageInRect(*window, bar->frame(), true);
            auto imageView = ui::create<ui::ImageView>(bar->bounds());
            imageView->setImage(picture);
            // As a subview placed in the bar's own bounds, the picture travels with the bar
            // wherever the slide takes it.
            bar->addSubview(imageView);
            snapshotView = imageView;
        }
    }

    // 2. The destination goes below the source.
    container->insertSubviewBelow(toView, fromView.get());

    // 3.-5. What moves and where it starts.
    const bool barChanges =
        d::ask(queries.isNavigationBarHidden, *from) != d::ask(queries.isNavigationBarHidden, *to);
    auto tab = nav ? nav->tabBarController() : nullptr;
    std::shared_ptr<ui::View> tabBar =
        tab ? std::static_pointer_cast<ui::View>(tab->tabBar()) : nullptr;
    // The targets begin as the present values, so an operation other than push or pop leaves the
    // tab bar where it is.
    fnd::Rect tabTarget = tabBar ? tabBar->frame() : fnd::Rect{};
    double tabTargetAlpha = tabBar ? tabBar->alpha() : 1;
    std::shared_ptr<ui::View> navBar = nav ? nav->navigationBar() : nullptr;
    // Recorded before the bar is moved to its starting place; the end frame is built from this one
    // and differs only in x.
    fnd::Rect navBarFrame = navBar ? navBar->frame() : fnd::Rect{};
    double navTargetX = navBarFrame.origin.x;

    const fnd::Rect finalFrame = context.finalFrameForViewController(to.get());
    const fnd::Rect initialFrame = context.initialFrameForViewController(from.get());
    double toStartX = finalFrame.origin.x;
    double fromTargetX = initialFrame.origin.x;
    const double navWidth = nav ? nav->view()->bounds().width() : 0;
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*fromView);

    if (operation_ == NavigationOperation::Push) {
        if (tabBar) {
            const auto tabBounds = tab->view()->bounds();
            // The tab bar leaves past the lower right corner of the tab controller's view: in a
            // view of 375 x 667 its origin goes to (375, 667). The mirroring below does not touch
            // this target.
            tabTarget = fnd::Rect{tabBounds.width(), tabBounds.height(), tabTarget.width(),
                                  tabTarget.height()};
            tabTargetAlpha = 0;
        }
        fromTargetX = -initialFrame.width();
        // The bar is put one width aside at once and then slides to 0. In a right-to-left layout
        // the block below turns a start of 375 into -375.
        if (barChanges && navBar) {
            navBar->setFrame(d::withX(navBar->frame(), navWidth));
            navTargetX = 0;
        }
        toStartX = finalFrame.width();
    } else if (operation_ == NavigationOperation::Pop) {
        if (tabBar) {
            const double height = tab->view()->bounds().height();
            const auto size = tabBar->frame().size;
            // The starting state is set outside the animation: just below the view and
            // transparent. In a view 667 high, a bar 50 high then rises from y = 667 to 617.
            tabBar->setFrame(fnd::Rect{0, height, size.width, size.height});
            tabBar->setAlpha(0);
            tabTarget = fnd::Rect{0, height - size.height, size.width, size.height};
            tabTargetAlpha = 1;
        }
        toStartX = -finalFrame.width();
        if (barChanges) {
            // The sign is chosen here because the mirroring below negates the bar's current frame,
            // not navTargetX. The push needs no such choice, its target being 0.
            navTargetX = rightToLeft ? -navWidth : navWidth;
        }
        fromTargetX = initialFrame.width();
    }

    // The branches above are written for left to right and mirrored here in one place: a push's
    // start of 375 and target of -375 become -375 and 375.
    if (rightToLeft) {
        fromTargetX = -fromTargetX;
        toStartX = -toStartX;
        if (navBar) {
            navBar->setFrame(d::withX(navBar->frame(), -navBar->frame().origin.x));
        }
    }

    // This must come before the animation, which moves the view from the frame it has when the
    // block changes it.
    toView->setFrame(d::withX(finalFrame, toStartX));

    // The block runs before this call returns, so it can capture locals by reference. The
    // completion handler runs later and therefore holds its own copies.
    ui::View::animateWithDuration(
        duration(), 0, ui::AnimationOption::CurveEaseInOut,
        [&] {
            toView->setFrame(finalFrame);
            fromView->setFrame(d::withX(initialFrame, fromTargetX));
            if (tabBar) {
                tabBar->setFrame(tabTarget);
                tabBar->setAlpha(tabTargetAlpha);
            }
            if (barChanges && navBar) {
                navBar->setFrame(d::withX(navBarFrame, navTargetX));
            }
        },
        [snapshotView,
         weakContext = std::weak_ptr<ui::TransitionContext>(
             std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this()))](bool) {
            // The picture comes off whether or not the context still exists. The weak pointer
            // keeps this handler from prolonging the context's life; once the context has gone,
            // there is nothing left to complete.
            if (snapshotView) {
                snapshotView->removeFromSuperview();
            }
            if (auto strong = weakContext.lock()) {
                strong->completeTransition(!strong->transitionWasCancelled());
            }
        });
}

// A null context counts as not animated. A duration of 0 still goes through the same animation
// call, so the end frame and the completion need no separate path.
double OVCoverVerticalTransitionAnimator::transitionDuration(
    const ui::TransitionContext* context) const {
    return context && context->isAnimated() ? kDuration : 0;
}

void OVCoverVerticalTransitionAnimator::animateTransition(ui::TransitionContext& context) {
    if (isPresentation_) {
        animatePresentationTransition(context);
    } else {
        animateDismissalTransition(context);
    }
}

namespace transition_animators_detail {

// Unlike the slide's handler, this one holds the context strongly, so the context lives as long as
// the handler does. The finished flag is ignored: the context's own cancelled state decides the
// result.
std::function<void(bool)> completer(ui::TransitionContext& context) {
    auto shared = std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this());
    return [shared](bool) { shared->completeTransition(!shared->transitionWasCancelled()); };
}

}  // namespace transition_animators_detail

void OVCoverVerticalTransitionAnimator::animatePresentationTransition(
    ui::TransitionContext& context) {
    auto container = context.containerView();
    auto toView = context.viewForKey(ui::TransitionContextKey::To);
    auto to = context.viewControllerForKey(ui::TransitionContextKey::To);
    if (!container || !toView) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    // A view that already has a superview stays in it, so its place in the hierarchy is not
    // disturbed.
    if (!toView->superview()) {
        container->addSubview(toView);
    }
    const fnd::Rect finalFrame = context.finalFrameForViewController(to.get());
    fnd::Rect start = context.initialFrameForViewController(to.get());
    // With an empty initial frame the card takes its final x and size and starts with its top at
    // the container's lower edge: a card bound for (144, 242) in a container ending at 1024 starts
    // at (144, 1024).
    if (cg::isEmpty(start)) {
        start = finalFrame;
        start.origin.y = cg::maxY(container->frame());
    }
    toView->setFrame(start);
    ui::View::animateWithDuration(
        transitionDuration(&context), 0, ui::AnimationOption::CurveEaseOut,
        [&] { toView->setFrame(finalFrame); }, transition_animators_detail::completer(context));
}

void OVCoverVerticalTransitionAnimator::animateDismissalTransition(ui::TransitionContext& context) {
    auto container = context.containerView();
    auto fromView = context.viewForKey(ui::TransitionContextKey::From);
    auto from = context.viewControllerForKey(ui::TransitionContextKey::From);
    if (!container || !fromView) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    fnd::Rect start = context.initialFrameForViewController(from.get());
    fnd::Rect end = context.finalFrameForViewController(from.get());
    // Equal frames would give no motion, so the card's present frame becomes the start, and the
    // end is that frame moved down to the container's lower edge. Frames that differ are used as
    // the context gives them.
    if (start == end && !cg::isEmpty(fromView->frame())) {
        start = fromView->frame();
        end = start;
        end.origin.y = cg::maxY(container->frame());
    }
    fromView->setFrame(start);
    ui::View::animateWithDuration(
        transitionDuration(&context), 0, ui::AnimationOption::CurveEaseOut,
        [&] { fromView->setFrame(end); }, transition_animators_detail::completer(context));
}

namespace transition_animators_detail {

// Scales `viewBounds` into `rect` and moves its centre onto the rectangle's.
cg::AffineTransform zoomTransform(const fnd::Rect& rect, const fnd::Rect& viewBounds,
                                  const fnd::Rect& centreBounds) {
    // The smaller ratio keeps the proportions and fits the whole view inside the rectangle: 100 x
    // 100 against 400 x 800 gives min(0.25, 0.125) = 0.125, so the view shows as 50 x 100.
    const double scale =
        std::min(rect.width() / viewBounds.width(), rect.height() / viewBounds.height());
    const fnd::Point target = cg::center(rect);
    const fnd::Point origin = cg::center(centreBounds);
    // Scaling comes first so that the move stays in full-size points. In the other order, a move
    // of -50 would shrink to -6.25 at a scale of 0.125.
    return cg::AffineTransform::makeScale(scale, scale)
        .concatenating(
            cg::AffineTransform::makeTranslation(target.x - origin.x, target.y - origin.y));
}

}  // namespace transition_animators_detail

void ZoomAnimatedTransitioning::animateTransition(ui::TransitionContext& context) {
    namespace d = transition_animators_detail;
    auto container = context.containerView();
    auto from = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context.viewControllerForKey(ui::TransitionContextKey::To);
    if (!container || !from || !to) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    auto fromView = from->view();
    auto toView = to->view();
    fnd::Rect rect = container->bounds();
    auto shared = std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this());

    if (!reverse_) {
        container->addSubview(toView);
        // The cast gives null for a screen that does not adopt the protocol, and the container's
        // bounds stay in force. If both views fill the container, the transform is then the
        // identity and only the fade is seen.
        if (auto source = std::dynamic_pointer_cast<ZoomTransitionSourceProtocol>(from)) {
            rect = source->zoomRect();
        }
        toView->setTransform(d::zoomTransform(rect, toView->bounds(), fromView->bounds()));
        toView->setAlpha(0);
        ui::View::animateKeyframesWithDuration(
            kDuration, 0, 0,
            [&] {
                toView->setTransform(cg::AffineTransform::identity());
                toView->setAlpha(1);
            },
            [shared](bool finished) { shared->completeTransition(finished); });
        return;
    }

    // The screen being left stays on top, so shrinking and fading it uncovers the destination
    // beneath.
    container->insertSubviewBelow(toView, fromView.get());
    if (auto source = std::dynamic_pointer_cast<ZoomTransitionSourceProtocol>(to)) {
        rect = source->zoomRect();
    }
    const auto transform = d::zoomTransform(rect, fromView->bounds(), fromView->bounds());
    ui::View::animateKeyframesWithDuration(
        kDuration, 0, 0,
        [&] {
            fromView->setTransform(transform);
            fromView->setAlpha(0);
        },
        [shared, fromView](bool finished) {
            // Without this reset the view would still be shrunken and transparent when its screen
            // is shown again. It precedes the report to the context, so whatever runs on
            // completion meets the view in its normal state.
            fromView->setTransform(cg::AffineTransform::identity());
            fromView->setAlpha(1);
            shared->completeTransition(finished);
        });
}

}  // namespace orv
