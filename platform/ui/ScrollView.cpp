/*
 * Scrolls by moving the origin of the view's own bounds: drags and programmatic moves all end in
 * setContentOffset, and setBounds reports each real change to the delegate. handlePan follows the
 * finger from the offset where the drag began, then picks a resting target and gives it to
 * moveOffset, which steps there on a timer or through a view animation. Insets, content size and
 * bounds size together give the range that resting targets are clamped to. buildParts has to run
 * before scrolling is enabled or disabled, as it creates pan_.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Timer.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"

namespace ui {

void ScrollView::buildParts() {
    View::buildParts();
    setClipsToBounds(true);
    pan_ = create<PanGestureRecognizer>();
    pan_->setName("ScrollViewPan");
    pan_->addTarget(self<ScrollView>(), &ScrollView::handlePan);
    addGestureRecognizer(pan_);
}

void ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void ScrollView::setContentSize(const fnd::Size& size) {
    contentSize_ = size;
}

void ScrollView::setZoomScale(double scale) {
    setZoomScale(scale, false);
}

void ScrollView::setZoomScale(double scale, bool animated) {
    // std::clamp needs its lower bound at or below the upper one. With a minimum of 3 and a
    // maximum of 2, `lower` becomes 2 and the scale is always 2.
    const double lower = std::min(minimumZoomScale_, maximumZoomScale_);
    zoomScale_ = std::clamp(scale, lower, maximumZoomScale_);
    // Holds the view alive through the delegate calls, one of which may drop the last other
    // reference to it.
    const auto keep = self<ScrollView>();
    auto d = delegate();
    std::shared_ptr<View> zoomed = d ? d->viewForZoomingInScrollView(*this) : nullptr;
    // With no view to zoom, only the stored scale changes and scrollViewDidZoom is not sent.
    if (!zoomed) {
        return;
    }
    zooming_ = true;
    const double applied = zoomScale_;
    auto apply = [zoomed, applied] {
        // Setting the transform can shift the frame's origin, so the old origin is put back and
        // the view grows or shrinks from its top left corner.
        const fnd::Point origin = zoomed->frame().origin;
        zoomed->setTransform(cg::AffineTransform::makeScale(applied, applied));
        fnd::Rect placed = zoomed->frame();
        placed.origin = origin;
        zoomed->setFrame(placed);
    };
    if (animated) {
        View::animateWithDuration(kZoomAnimationDuration, apply);
    } else {
        apply();
    }
    setContentSize(zoomed->frame().size);
    zooming_ = false;
    if (d) {
        d->scrollViewDidZoom(*this);
    }
}

void ScrollView::setBounds(const fnd::Rect& bounds) {
    const fnd::Point before = contentOffset();
    View::setBounds(bounds);
    // A change of size alone, or the same offset set again, stops here, so scrollViewDidScroll is
    // sent for actual movement only.
    if (contentOffset() == before) {
        return;
    }
    // The delegate may release this view while it handles the scroll, and contentOffsetDidChange
    // is still to be called on it.
    const auto keep = self<ScrollView>();
    if (auto d = delegate()) {
        d->scrollViewDidScroll(*this);
    }
    contentOffsetDidChange();
}

void ScrollView::setContentOffset(const fnd::Point& offset) {
    const fnd::Rect current = bounds();
    setBounds(fnd::Rect(offset.x, offset.y, current.width(), current.height()));
}

void ScrollView::setContentOffset(const fnd::Point& offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // Weak, so that a pending animation does not keep the view alive; once the view is gone the
    // end is not reported.
    std::weak_ptr<ScrollView> weak = self<ScrollView>();
    moveOffset(offset, 0.3, static_cast<int64_t>(AnimationCurve::EaseInOut), [weak] {
        auto self = weak.lock();
        auto d = self ? self->delegate() : nullptr;
        if (d) {
            d->scrollViewDidEndScrollingAnimation(*self);
        }
    });
}

void ScrollView::moveOffset(const fnd::Point& target, double duration, int64_t curve,
                            std::function<void()> finished) {
    // One movement at a time: two timers would pull the offset towards different targets.
    stopOffsetMovement();
    std::weak_ptr<ScrollView> weak = self<ScrollView>();
    // Immediate mode needs no steps of its own, so the move goes through the view animation. The
    // curve is shifted by 16 bits to where the animation options carry it.
    if (Animation::mode() == AnimationMode::Immediate) {
        animateWithDuration(
            duration, 0, static_cast<AnimationOptions>(curve << 16),
            [weak, target] {
                if (auto self = weak.lock()) {
                    self->setContentOffset(target);
                }
            },
            [finished](bool) { finished(); });
        return;
    }
    const fnd::Point from = contentOffset();
    const double begin = Animation::now();
    offsetTimer_ = fnd::Timer::scheduledTimer(
        1.0 / 60, true, [weak, from, target, begin, duration, curve, finished](fnd::Timer& timer) {
            auto self = weak.lock();
            if (!self) {
                timer.invalidate();
                return;
            }
            // The progress comes from the clock, not from a count of ticks, so late ticks do not
            // lengthen the movement. At 0.15 s of a 0.3 s move t is 0.5; a duration of 0 gives 1
            // and ends on the first tick.
            const double t = duration > 0 ? (Animation::now() - begin) / duration : 1;
            const double eased = Animation::ease(curve, t);
            if (t >= 1) {
                // The timer is cleared before the last offset is set and `finished` runs, so a
                // movement started from either callback is stored in offsetTimer_ without being
                // wiped here. Setting `target` itself avoids a rounding remainder.
                timer.invalidate();
                self->offsetTimer_.reset();
                self->setContentOffset(target);
                finished();
                return;
            }
            self->setContentOffset({from.x + (target.x - from.x) * eased,
                                    from.y + (target.y - from.y) * eased});
        });
}

void ScrollView::stopOffsetMovement() {
    if (!offsetTimer_) {
        return;
    }
    offsetTimer_->invalidate();
    offsetTimer_.reset();
    // A stopped movement never runs its `finished` callback, which would otherwise clear this
    // flag.
    decelerating_ = false;
}

void ScrollView::setContentInset(const cg::EdgeInsets& insets) {
    // Taken before the field is written, so that adjustedInsetMayHaveChanged can compare the old
    // total with the new one.
    const cg::EdgeInsets before = adjustedContentInset();
    contentInset_ = insets;
    adjustedInsetMayHaveChanged(before);
}

void ScrollView::setContentInsetAdjustmentBehavior(
    ScrollViewContentInsetAdjustmentBehavior behavior) {
    const cg::EdgeInsets before = adjustedContentInset();
    adjustmentBehavior_ = behavior;
    adjustedInsetMayHaveChanged(before);
}

void ScrollView::safeAreaInsetsDidChange() {
    View::safeAreaInsetsDidChange();
    if (auto d = delegate()) {
        d->scrollViewDidChangeAdjustedContentInset(*this);
    }
}

void ScrollView::adjustedInsetMayHaveChanged(const cg::EdgeInsets& before) {
    if (adjustedContentInset() == before) {
        return;
    }
    if (auto d = delegate()) {
        d->scrollViewDidChangeAdjustedContentInset(*this);
    }
    setNeedsLayout();
}

cg::EdgeInsets ScrollView::adjustedContentInset() const {
    if (adjustmentBehavior_ == ScrollViewContentInsetAdjustmentBehavior::Never) {
        return contentInset_;
    }
    const cg::EdgeInsets safe = safeAreaInsets();
    // For example, a content inset of 10 at the top and a safe area of 44 give 54, and the content
    // then rests at y = -54.
    return {contentInset_.top + safe.top, contentInset_.left + safe.left,
            contentInset_.bottom + safe.bottom, contentInset_.right + safe.right};
}

fnd::Point ScrollView::minimumContentOffset() const {
    const cg::EdgeInsets inset = adjustedContentInset();
    return {-inset.left, -inset.top};
}

fnd::Point ScrollView::maximumContentOffset() const {
    const cg::EdgeInsets inset = adjustedContentInset();
    const fnd::Size size = bounds().size;
    const fnd::Point minimum = minimumContentOffset();
    // Content 1000 high with a bottom inset of 34 in bounds 800 high scrolls down to 234. Content
    // that fits gets the minimum as its maximum, so the range is never inverted, which
    // clampedOffset relies on.
    return {std::max(minimum.x, contentSize_.width + inset.right - size.width),
            std::max(minimum.y, contentSize_.height + inset.bottom - size.height)};
}

fnd::Point ScrollView::clampedOffset(const fnd::Point& offset) const {
    const fnd::Point low = minimumContentOffset();
    const fnd::Point high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

void ScrollView::scrollRectToVisible(const fnd::Rect& rect, bool animated) {
    const fnd::Rect visible = bounds();
    fnd::Point offset = visible.origin;
    // The far edge is handled first and the near edge second, so the near edge wins when the
    // rectangle is larger than the view. With y from 0 to 100 visible, a rectangle from 150 to 180
    // gives 80; one from 150 to 350 gives 250 at first and then 150, showing its top.
    if (cg::maxX(rect) > cg::maxX(visible)) {
        offset.x = cg::maxX(rect) - visible.width();
    }
    if (cg::minX(rect) < offset.x) {
        offset.x = cg::minX(rect);
    }
    if (cg::maxY(rect) > cg::maxY(visible)) {
        offset.y = cg::maxY(rect) - visible.height();
    }
    if (cg::minY(rect) < offset.y) {
        offset.y = cg::minY(rect);
    }
    offset = clampedOffset(offset);
    // A rectangle already in view causes no movement and so no delegate calls.
    if (offset != visible.origin) {
        setContentOffset(offset, animated);
    }
}

void ScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (&recognizer == pan_.get()) {
        // A pan that could move neither axis is refused. Content that fits can still be dragged
        // when it always bounces on an axis.
        return scrollEnabled_ && (canScrollHorizontally() || canScrollVertically());
    }
    return View::gestureRecognizerShouldBegin(recognizer);
}

fnd::Point ScrollView::pagedOffset(const fnd::Point& current, const fnd::Point& velocity) const {
    // Per axis: a flick moves one page on from where the drag began in its direction; a slow
    // lift settles on the nearest page.
    auto axis = [](double offset, double start, double speed, double page) {
        // An empty view has no pages, and dividing by its size would give no usable index.
        if (page <= 0) {
            return offset;
        }
        const double at = offset / page;
        // Rounded, since a drag can begin between pages when it catches a moving view.
        const double from = std::round(start / page);
        double index = std::round(at);
        if (speed > kPagingFlickVelocity) {
            // The second term limits a flick to one page. With pages of 320 and a start at 0, a
            // flick lifted at 100 goes to 320, and so does one lifted at 400, where the first term
            // alone would give 640. The backward case mirrors this.
            index = std::min(std::floor(at) + 1, from + 1);
        } else if (speed < -kPagingFlickVelocity) {
            index = std::max(std::ceil(at) - 1, from - 1);
        }
        return index * page;
    };
    const fnd::Size page = bounds().size;
    return {axis(current.x, dragStartOffset_.x, velocity.x, page.width),
            axis(current.y, dragStartOffset_.y, velocity.y, page.height)};
}

void ScrollView::handlePan() {
    // Several delegate calls follow, and any of them may release the view.
    const auto keep = self<ScrollView>();
    switch (pan_->state()) {
        case GestureRecognizerState::Began: {
            // A finger on a moving scroll view holds it where it is.
            stopOffsetMovement();
            tracking_ = true;
            dragging_ = true;
            // Set after the old movement has stopped; the steps below and the paging both measure
            // from it.
            dragStartOffset_ = contentOffset();
            if (keyboardDismissMode_ != ScrollViewKeyboardDismissMode::None) {
                if (auto w = window()) {
                    w->endEditing(true);
                }
            }
            if (auto d = delegate()) {
                d->scrollViewWillBeginDragging(*this);
            }
            // The pan may already have travelled by the time it begins, so that distance is
            // applied at once.
            [[fallthrough]];
        }
        case GestureRecognizerState::Changed: {
            const fnd::Point moved = pan_->translationInView(this);
            // Starts from the offset at the beginning of the drag and subtracts the whole
            // translation, so steps do not add up errors. From 100, a finger that moved up by 30
            // (-30) gives 130. An axis that cannot scroll keeps its starting value.
            fnd::Point offset = dragStartOffset_;
            if (canScrollHorizontally()) {
                offset.x -= moved.x;
            }
            if (canScrollVertically()) {
                offset.y -= moved.y;
            }
            // Without bouncing the content stops at its limits; with it the content may pass them,
            // and the clamped target at the end of the drag brings it back.
            setContentOffset(bounces_ ? offset : clampedOffset(offset));
            break;
        }
        case GestureRecognizerState::Ended:
        case GestureRecognizerState::Cancelled: {
            tracking_ = false;
            dragging_ = false;
            // Stays zero for a cancelled pan, which then gets no flick but still settles on a page
            // or back within the limits.
            fnd::Point velocity{0, 0};
            if (pan_->state() == GestureRecognizerState::Ended) {
                const fnd::Point finger = pan_->velocityInView(this);
                // The content moves against the finger; points a millisecond.
                velocity = {canScrollHorizontally() ? -finger.x / 1000 : 0,
                            canScrollVertically() ? -finger.y / 1000 : 0};
            }
            // The sum of rate + rate² + …, that is, the distance covered per unit of speed when
            // the speed shrinks by the rate each millisecond. A rate of 0.998 would give 499, so 1
            // point a millisecond would carry 499 points.
            const double carry = kDecelerationRate / (1 - kDecelerationRate);
            const fnd::Point current = contentOffset();
            fnd::Point target =
                pagingEnabled_
                    ? clampedOffset(pagedOffset(current, velocity))
                    : clampedOffset({current.x + velocity.x * carry, current.y + velocity.y * carry});
            // The delegate is fetched anew for each call, since an earlier call may have replaced
            // or released it.
            if (auto d = delegate()) {
                d->scrollViewWillEndDragging(*this, velocity, target);
            }
            // False when the content already rests at its target, as after a still lift within the
            // limits without paging; the drag then ends with no deceleration calls.
            const bool decelerate = target != current;
            if (auto d = delegate()) {
                d->scrollViewDidEndDragging(*this, decelerate);
            }
            if (!decelerate) {
                break;
            }
            // Raised before the delegate hears of it, and lowered by the callback below or by
            // stopOffsetMovement when a new touch cuts the movement short.
            decelerating_ = true;
            if (auto d = delegate()) {
                d->scrollViewWillBeginDecelerating(*this);
            }
            std::weak_ptr<ScrollView> weak = keep;
            moveOffset(target, kDecelerationDuration, static_cast<int64_t>(AnimationCurve::EaseOut),
                       [weak] {
                           auto self = weak.lock();
                           if (!self) {
                               return;
                           }
                           self->decelerating_ = false;
                           if (auto d = self->delegate()) {
                               d->scrollViewDidEndDecelerating(*self);
                           }
                       });
            break;
        }
        default:
            break;
    }
}

// Zero offsets and empty content sizes are left out, so an unscrolled, empty view adds nothing to
// what View writes.
void ScrollView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    const fnd::Point offset = contentOffset();
    if (offset.x != 0 || offset.y != 0) {
        attributes.emplace_back("contentOffset", cg::stringFromPoint(offset));
    }
    if (contentSize_.width != 0 || contentSize_.height != 0) {
        attributes.emplace_back("contentSize", cg::stringFromSize(contentSize_));
    }
}

bool ScrollView::touchesShouldCancelInContentView(View& view) const {
    // The cast also matches subclasses of Control, so touches on any control are kept and those on
    // other views may be cancelled.
    return dynamic_cast<Control*>(&view) == nullptr;
}

}  // namespace ui
