#pragma once

#include <functional>
#include <memory>

#include "platform/graphics/EdgeInsets.h"
#include "platform/ui/View.h"

namespace fnd {
class Timer;
}

namespace ui {

class PanGestureRecognizer;
class ScrollView;

enum class ScrollViewKeyboardDismissMode : int64_t { None = 0, OnDrag = 1, Interactive = 2 };
enum class ScrollViewContentInsetAdjustmentBehavior : int64_t {
    Automatic = 0,
    ScrollableAxes = 1,
    Never = 2,
    Always = 3,
};

// What a scroll view tells its delegate (every method optional).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    // The content offset changed (by code, by a drag or by an animation).
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    // The finger lifts: `velocity` in points a millisecond (positive when
    // the offset grows); the delegate may move where the scrolling stops.
    virtual void scrollViewWillEndDragging(ScrollView& /*scrollView*/,
                                           const fnd::Point& /*velocity*/,
                                           fnd::Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    // An animated setContentOffset or scrollRectToVisible came to rest.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidChangeAdjustedContentInset(ScrollView& /*scrollView*/) {}
    // The view that zooming scales; none (the default) means the scroll view does not zoom.
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView& /*scrollView*/) {
        return nullptr;
    }
    // The zoom scale changed.
    virtual void scrollViewDidZoom(ScrollView& /*scrollView*/) {}
};

// A view whose content is larger than itself: the content offset is the
// origin of its bounds. Its pan recogniser drags the content: the offset
// follows the finger (held inside the content when bounces is off); on
// lifting, the offset runs on to where the velocity carries it (a
// deceleration rate of 0.998 a millisecond), kept within the content, as
// one ease-out movement. A drag begins only on an axis that can scroll
// (content larger than the view, or always-bounce set).
//
// The delegate hears a drag in the platform's order: will begin dragging,
// did scroll for each move, will end dragging (with the target offset it
// may change), did end dragging (whether a deceleration follows), then for
// a fling will begin decelerating, did scroll and did end decelerating. An
// animated offset change ends with did end scrolling animation. In the
// immediate animation mode a fling or an animated change lands at once
// (one did-scroll) and its end is heard on the next run-loop turn; in the
// timed mode the offset moves frame by frame (1/60 s on fnd::Clock) with a
// did-scroll for each frame, and a new drag stops it where it is.
class ScrollView : public View {
public:
    static constexpr double kDecelerationRate = 0.998;
    static constexpr double kDecelerationDuration = 0.4;
    static constexpr double kZoomAnimationDuration = 0.3;
    // With paging on, a lift faster than this (points a millisecond) turns the page.
    static constexpr double kPagingFlickVelocity = 0.2;

    using View::View;

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate);

    const fnd::Size& contentSize() const { return contentSize_; }
    virtual void setContentSize(const fnd::Size& size);
    fnd::Point contentOffset() const { return bounds().origin; }
    void setContentOffset(const fnd::Point& offset);
    // Animated: the offset moves over 0.3 seconds and the delegate hears
    // scrollViewDidEndScrollingAnimation when it stops.
    void setContentOffset(const fnd::Point& offset, bool animated);
    const cg::EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const cg::EdgeInsets& insets);
    ScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const {
        return adjustmentBehavior_;
    }
    void setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior behavior);
    // The content inset plus the safe area the scroll view overlaps (the
    // safe area counts unless the adjustment behaviour is Never).
    cg::EdgeInsets adjustedContentInset() const;
    const cg::EdgeInsets& scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const cg::EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }
    // The offsets at which the content rests at its top-left and bottom-right.
    fnd::Point minimumContentOffset() const;
    fnd::Point maximumContentOffset() const;
    // Scrolls as little as possible to show `rect` (content coordinates).
    void scrollRectToVisible(const fnd::Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Paging: a drag comes to rest on a multiple of the view's size (see pagedOffset).
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    // Kept for the screens that set them; touches reach the content at once.
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool cancels) { canCancelContentTouches_ = cancels; }
    // Whether touches that began on `view` are cancelled once the user starts
    // scrolling: yes for views, no for controls.
    virtual bool touchesShouldCancelInContentView(View& view) const;
    ScrollViewKeyboardDismissMode keyboardDismissMode() const { return keyboardDismissMode_; }
    void setKeyboardDismissMode(ScrollViewKeyboardDismissMode mode) { keyboardDismissMode_ = mode; }

    // Zooming scales the delegate's zooming view by the zoom scale (kept within the minimum and
    // the maximum) with its frame's origin kept; the content size becomes the scaled frame's
    // size and the delegate hears scrollViewDidZoom. Without a zooming view only the scale is
    // kept. Both bounds and the scale start at 1.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double scale);
    void setZoomScale(double scale, bool animated);
    double minimumZoomScale() const { return minimumZoomScale_; }
    void setMinimumZoomScale(double scale) { minimumZoomScale_ = scale; }
    double maximumZoomScale() const { return maximumZoomScale_; }
    void setMaximumZoomScale(double scale) { maximumZoomScale_ = scale; }
    bool isZooming() const { return zooming_; }

    // The recogniser that drags the content.
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    void setBounds(const fnd::Rect& bounds) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    void safeAreaInsetsDidChange() override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;
    // Called after the content offset changed (the delegate hears it first).
    virtual void contentOffsetDidChange() {}

private:
    void handlePan();
    // Moves the offset to `target` over `duration` seconds (see above for the
    // two animation modes), then calls `finished`.
    void moveOffset(const fnd::Point& target, double duration, int64_t curve,
                    std::function<void()> finished);
    void stopOffsetMovement();
    // Where a paging drag lifted at `current` with `velocity` comes to rest (before clamping).
    fnd::Point pagedOffset(const fnd::Point& current, const fnd::Point& velocity) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    fnd::Point clampedOffset(const fnd::Point& offset) const;
    void adjustedInsetMayHaveChanged(const cg::EdgeInsets& before);

    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    // The frame timer of a timed offset movement, while one runs.
    std::shared_ptr<fnd::Timer> offsetTimer_;
    fnd::Size contentSize_;
    cg::EdgeInsets contentInset_;
    cg::EdgeInsets scrollIndicatorInsets_;
    ScrollViewContentInsetAdjustmentBehavior adjustmentBehavior_ =
        ScrollViewContentInsetAdjustmentBehavior::Automatic;
    fnd::Point dragStartOffset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool zooming_ = false;
    double zoomScale_ = 1;
    double minimumZoomScale_ = 1;
    double maximumZoomScale_ = 1;
    ScrollViewKeyboardDismissMode keyboardDismissMode_ = ScrollViewKeyboardDismissMode::None;
};

}  // namespace ui
