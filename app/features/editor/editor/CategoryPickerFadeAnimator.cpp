/*
 * Runs the two fades and the optional flight of a category transition. animateTransition readies
 * and places the destination, starts the fades, then asks the subclass for flight data and calls
 * fly only when both sides gave some. The fade-in's completion ends the transition, while the
 * flight's own completion shows the hidden parts again and drops the overlay.
 */
#include "app/features/editor/editor/CategoryPickerFadeAnimator.h"

#include "app/features/editor/editor/PickerTransitionAnswers.h"
#include "app/kit/uikit/views/UIViewCopy.h"
#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace orv {

namespace {

// A picture of the source's title, standing still in the container while the screens fade.
std::shared_ptr<ui::ImageView> titleSnapshot(ui::ViewController& from, ui::ViewController& to,
                                             ui::View& container) {
    auto fromTitle = from.navigationItem()->titleView();
    auto toTitle = to.navigationItem()->titleView();
    if (!fromTitle || !toTitle) {
        return nullptr;
    }
    auto superview = fromTitle->superview();
    if (!superview) {
        return nullptr;
    }
    const fnd::Rect frame = fromTitle->frame();
    auto snapshot = ui::create<ui::ImageView>(frame);
    // The picture is cut out of the superview, so the rect is the title's frame in the superview's
    // coordinates; the same rect is then converted to place the picture in the container.
    snapshot->setImage(UIViewSnapshots::makeImageInRect(*superview, frame, false));
    snapshot->setFrame(superview->convertRectToView(frame, &container));
    container.addSubview(snapshot);
    return snapshot;
}

}  // namespace

void CategoryPickerFadeAnimator::animateTransition(ui::TransitionContext& context) {
    auto from = context.viewControllerForKey(ui::TransitionContextKey::From);
    auto to = context.viewControllerForKey(ui::TransitionContextKey::To);
    auto container = context.containerView();
    if (!from || !to || !container) {
        // Nothing can be animated here, but the context still has to hear that the transition is
        // over.
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    const double total = duration();
    prepare(*from, *to);
    auto fromView = from->view();
    auto toView = to->view();
    toView->setFrame(context.finalFrameForViewController(to.get()));
    // Forces layout at the final frame now, before flightData asks the destination for its parts.
    toView->layoutIfNeeded();
    toView->setAlpha(0);
    container->addSubview(toView);
    // Set by the base as well, so the destination matches the source whatever a subclass's prepare
    // does.
    to->setEditing(from->isEditing(), false);
    PickerTransitionAnswers::copyGridModes(*from, *to);
    auto snapshot = titleSnapshot(*from, *to, *container);

    ui::View::animateWithDuration(
        total * 0.75, 0, ui::AnimationOption::CurveEaseIn, [fromView] { fromView->setAlpha(0); },
        nullptr);
    // The completion block holds this pointer, which keeps the context alive after this method
    // returns.
    auto running = std::static_pointer_cast<ui::TransitionContext>(context.shared_from_this());
    // With the default 0.4 s the source fades from 0 to 0.3 s and the destination from 0.1 to 0.4
    // s, so they overlap for 0.2 s.
    ui::View::animateWithDuration(
        total * 0.75, total * 0.25, fadeInCurve(), [toView] { toView->setAlpha(1); },
        [toView, running, snapshot](bool) {
            toView->setAlpha(1);
            running->completeTransition(!running->transitionWasCancelled());
            if (snapshot) {
                snapshot->removeFromSuperview();
            }
        });

    const Flight data = flightData(*from, *to);
    if (data.from && data.to) {
        fly(context, *from, *to, *data.from, *data.to);
    }
}

CategoryPickerFadeAnimator::FlyingParts CategoryPickerFadeAnimator::boardParts(
    ui::View& overlay, const TransitionData& fromData, const TransitionData& toData) {
    FlyingParts pairs;
    for (const auto& [key, part] : fromData) {
        if (!part) {
            continue;
        }
        // The null view stands for window coordinates, so parts must arrive framed in those.
        part->setFrame(overlay.convertRectFromView(part->frame(), nullptr));
        overlay.addSubview(part);
        auto found = toData.find(key);
        // A part with no partner stays on the overlay unmoved and goes away with it.
        if (found == toData.end() || !found->second) {
            continue;
        }
        // The target is framed but not added to the overlay: it only lends the values its partner
        // animates towards.
        found->second->setFrame(overlay.convertRectFromView(found->second->frame(), nullptr));
        pairs.emplace_back(part, found->second);
    }
    return pairs;
}

void CategoryPickerFadeAnimator::fly(ui::TransitionContext& context, ui::ViewController& from,
                                     ui::ViewController& to, const TransitionData& fromData,
                                     const TransitionData& toData) {
    auto container = context.containerView();
    auto toView = to.view();
    auto overlay = ui::create<ui::View>(toView->bounds());
    container->addSubview(overlay);
    // Decorated before boarding, so that views added by a subclass lie beneath the flying parts.
    decorateOverlay(*overlay, from, to);
    const FlyingParts pairs = boardParts(*overlay, fromData, toData);
    hideParts(from, to);
    std::weak_ptr<ui::ViewController> weakFrom = from.self<ui::ViewController>();
    std::weak_ptr<ui::ViewController> weakTo = to.self<ui::ViewController>();
    // Keeps the animator alive for showParts. The screens are held weakly, and if either is gone
    // the parts are not shown again, but the overlay is still removed.
    auto self = shared_from_this();
    ui::View::animateWithDuration(
        duration(), 0, ui::AnimationOption::CurveEaseOut,
        [pairs] {
            for (const auto& [moving, target] : pairs) {
                UIViewCopy::copyMainPropertyFrom(*moving, *target);
            }
        },
        [self, weakFrom, weakTo, overlay](bool) {
            auto fromScreen = weakFrom.lock();
            auto toScreen = weakTo.lock();
            if (fromScreen && toScreen) {
                self->showParts(*fromScreen, *toScreen);
            }
            overlay->removeFromSuperview();
        });
}

}  // namespace orv
