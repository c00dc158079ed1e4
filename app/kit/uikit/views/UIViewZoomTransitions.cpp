/*
 * Zooms between two views by animating rasterized snapshots while the real views are hidden. Each
 * entry point derives two transforms from the views' bounds and the zoom rectangle and hands them
 * to one shared runner, which moves the from snapshot to its end transform and the to snapshot
 * from its start transform to the identity. On completion the snapshots and the from view leave
 * the hierarchy, the to view is shown and the caller's completion runs.
 */
#include "app/kit/uikit/views/UIViewZoomTransitions.h"

#include <algorithm>

#include "app/kit/uikit/views/UIViewSnapshots.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// The translation is applied first and is therefore scaled as well: t = (10, 5) with s = 2 sends p
// to (p + t) × 2, an offset of (20, 10).
cg::AffineTransform translateThenScale(const fnd::Point& t, double s) {
    return cg::AffineTransform::makeTranslation(t.x, t.y).concatenating(
        cg::AffineTransform::makeScale(s, s));
}

// The translation follows the scale and keeps its full length: t = (10, 5) with s = 2 sends p to p
// × 2 + (10, 5).
cg::AffineTransform scaleThenTranslate(double s, const fnd::Point& t) {
    return cg::AffineTransform::makeScale(s, s).concatenating(
        cg::AffineTransform::makeTranslation(t.x, t.y));
}

fnd::Point centreDifference(const fnd::Rect& a, const fnd::Rect& b) {
    return {cg::midX(a) - cg::midX(b), cg::midY(a) - cg::midY(b)};
}

fnd::Point negated(const fnd::Point& p) {
    return {-p.x, -p.y};
}

// Runs one zoom transition once the transforms are known.
void runZoomTransition(const std::shared_ptr<ui::View>& fromView,
                       const std::shared_ptr<ui::View>& toView,
                       const UIViewZoomTransitions::Transforms& transforms, double duration,
                       ui::AnimationOptions options, UIViewZoomTransitions::Completion completion) {
    const auto container = fromView->superview();

    // Both pictures are taken before the views are hidden, while they still have the visibility
    // the caller gave them.
    auto fromSnapshot = ui::create<ui::ImageView>(UIViewSnapshots::rasterizedImage(*fromView));
    auto toSnapshot = ui::create<ui::ImageView>(UIViewSnapshots::rasterizedImage(*toView));
    fromView->setHidden(true);
    toView->setHidden(true);
    // Without a superview the snapshots are not added anywhere, but the views are still hidden and
    // the animation is still started.
    if (container) {
        container->addSubview(fromSnapshot);
        container->addSubview(toSnapshot);
    }
    // Set outside the animation block, so this is the state the to snapshot starts from.
    toSnapshot->setTransform(transforms.toStart);
    toSnapshot->setAlpha(0);

    const cg::AffineTransform fromEnd = transforms.fromEnd;
    ui::View::animateWithDuration(
        duration, 0, options,
        [fromSnapshot, toSnapshot, fromEnd] {
            fromSnapshot->setTransform(fromEnd);
            fromSnapshot->setAlpha(0);
            toSnapshot->setTransform(cg::AffineTransform::identity());
            toSnapshot->setAlpha(1);
        },
        [fromView, toView, fromSnapshot, toSnapshot,
         completion = std::move(completion)](bool finished) {
            fromSnapshot->removeFromSuperview();
            toSnapshot->removeFromSuperview();
            // Shown again although it is leaving, so that it is not still hidden when the caller
            // adds it somewhere later.
            fromView->setHidden(false);
            fromView->removeFromSuperview();
            toView->setHidden(false);
            // Runs last, so the caller finds the final hierarchy. The clean-up above is the same
            // when finished is false.
            if (completion) {
                completion(finished);
            }
        });
}

}  // namespace

UIViewZoomTransitions::Transforms UIViewZoomTransitions::zoomInTransforms(
    const fnd::Rect& fromBounds, const fnd::Rect& toBounds, const fnd::Rect& zoomRect) {
    const fnd::Point d = centreDifference(fromBounds, zoomRect);
    // The larger ratio makes the rectangle cover the view: from 300×200 and a rectangle of 100×50
    // give max(3, 4) = 4, so the rectangle grows to 400×200. Its width and height are divisors and
    // must not be zero.
    const double s1 =
        std::max(fromBounds.width() / zoomRect.width(), fromBounds.height() / zoomRect.height());
    // The smaller ratio keeps the to snapshot inside the rectangle: 300×200 into 100×50 gives
    // min(1/3, 1/4) = 0.25, a start size of 75×50.
    const double s2 =
        std::min(zoomRect.width() / toBounds.width(), zoomRect.height() / toBounds.height());
    return {translateThenScale(d, s1), scaleThenTranslate(s2, negated(d))};
}

UIViewZoomTransitions::Transforms UIViewZoomTransitions::zoomOutTransforms(
    const fnd::Rect& fromBounds, const fnd::Rect& toBounds, const fnd::Rect& zoomRect) {
    // Subtracted the other way round than for zooming in: d leads from the from view's centre to
    // the rectangle's, where the from snapshot ends.
    const fnd::Point d = centreDifference(zoomRect, fromBounds);
    const double s1 =
        std::min(zoomRect.width() / fromBounds.width(), zoomRect.height() / fromBounds.height());
    const double s2 =
        std::max(toBounds.width() / zoomRect.width(), toBounds.height() / zoomRect.height());
    // The from snapshot shrinks and then moves by the full d; the to snapshot moves by −d before
    // it is enlarged, which brings the rectangle's centre to the middle at the start.
    return {scaleThenTranslate(s1, d), translateThenScale(negated(d), s2)};
}

void UIViewZoomTransitions::zoomInTransitionFromView(const std::shared_ptr<ui::View>& fromView,
                                                     const std::shared_ptr<ui::View>& toView,
                                                     const fnd::Rect& zoomRect, double duration,
                                                     ui::AnimationOptions options,
                                                     Completion completion) {
    // With either view missing nothing runs, and the completion is not called.
    if (!fromView || !toView) {
        return;
    }
    runZoomTransition(fromView, toView,
                      zoomInTransforms(fromView->bounds(), toView->bounds(), zoomRect), duration,
                      options, std::move(completion));
}

void UIViewZoomTransitions::zoomOutTransitionFromView(const std::shared_ptr<ui::View>& fromView,
                                                      const std::shared_ptr<ui::View>& toView,
                                                      const fnd::Rect& zoomRect, double duration,
                                                      ui::AnimationOptions options,
                                                      Completion completion) {
    if (!fromView || !toView) {
        return;
    }
    // Done before the runner starts, so that the to view is already in the container when the from
    // view is removed from it.
    if (auto container = fromView->superview()) {
        container->insertSubviewBelow(toView, fromView.get());
    }
    runZoomTransition(fromView, toView,
                      zoomOutTransforms(fromView->bounds(), toView->bounds(), zoomRect), duration,
                      options, std::move(completion));
}

}  // namespace orv
