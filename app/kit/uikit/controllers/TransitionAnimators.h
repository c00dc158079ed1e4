#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace ui {
class ViewController;
}

namespace orv {

// The root of the navigation animators: a duration (0.4 s unless a
// subclass's setDefaults says otherwise) and no animation of its own.
class BaseTransitionAnimator : public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDefaultDuration = 0.4;

    BaseTransitionAnimator() { BaseTransitionAnimator::setDefaults(); }

    virtual void setDefaults() { duration_ = kDefaultDuration; }
    double duration() const { return duration_; }
    void setDuration(double duration) { duration_ = duration; }

    double transitionDuration(const ui::TransitionContext* /*context*/) const override {
        return duration_;
    }
    void animateTransition(ui::TransitionContext& /*context*/) override {}

private:
    double duration_ = kDefaultDuration;
};

// The platform's navigation operations.
enum class NavigationOperation : int64_t { None = 0, Push = 1, Pop = 2 };

// The ordinary push and pop: the screens slide sideways (mirrored in a
// right-to-left layout), the tab bar slides and fades away on a push and
// back on a pop, and the navigation bar slides when the two screens differ
// in showing it.
class DefaultNavigationControllerTransitionAnimator : public BaseTransitionAnimator {
public:
    // What the animator asks of each screen; the screen kit answers them
    // (both false until it says otherwise).
    struct ScreenQueries {
        // Whether the screen wants its navigation bar covered by a picture
        // while it moves.
        std::function<bool(const ui::ViewController&)> needFixNavigationBarWhenTransitionAnimation;
        // Whether the screen hides the navigation bar.
        std::function<bool(const ui::ViewController&)> isNavigationBarHidden;
    };
    static void setScreenQueries(ScreenQueries queries);
    static const ScreenQueries& screenQueries();

    explicit DefaultNavigationControllerTransitionAnimator(NavigationOperation operation)
        : operation_(operation) {}

    NavigationOperation operation() const { return operation_; }
    void animateTransition(ui::TransitionContext& context) override;

private:
    NavigationOperation operation_;
};

// Presents from the bottom and dismisses to the bottom (the form sheet's
// card): 0.35 s when animated, 0 otherwise, easing out.
class OVCoverVerticalTransitionAnimator : public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDuration = 0.35;

    explicit OVCoverVerticalTransitionAnimator(bool presentation) : isPresentation_(presentation) {}

    bool isPresentation() const { return isPresentation_; }
    double transitionDuration(const ui::TransitionContext* context) const override;
    void animateTransition(ui::TransitionContext& context) override;
    void animatePresentationTransition(ui::TransitionContext& context);
    void animateDismissalTransition(ui::TransitionContext& context);

private:
    bool isPresentation_;
};

// Adopted by a screen that chooses the rectangle (in the container's
// coordinates) a zoom starts from and returns to.
class ZoomTransitionSourceProtocol {
public:
    virtual ~ZoomTransitionSourceProtocol() = default;
    virtual fnd::Rect zoomRect() const = 0;
};

// A zoom and fade between a rectangle (the container's bounds unless the
// screen it comes from, or goes back to, names one) and the full view, in
// 0.5 s of key frames.
class ZoomAnimatedTransitioning : public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr double kDuration = 0.5;

    bool isReverse() const { return reverse_; }
    void setReverse(bool reverse) { reverse_ = reverse; }

    double transitionDuration(const ui::TransitionContext* /*context*/) const override {
        return kDuration;
    }
    void animateTransition(ui::TransitionContext& context) override;

private:
    bool reverse_ = false;
};

}  // namespace orv
