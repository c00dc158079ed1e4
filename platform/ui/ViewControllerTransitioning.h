#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/Object.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PresentationController;
class TransitionContext;
class View;

// The two sides of a transition.
enum class TransitionContextKey { From, To };

// Animates a transition between two controllers: it arranges the views of
// the context in its container, animates them and tells the context when it
// is done (completeTransition).
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    // The length of the animation; `context` may be null when asked ahead.
    virtual double transitionDuration(const TransitionContext* context) const = 0;
    virtual void animateTransition(TransitionContext& context) = 0;
    // Called after the transition completed or was cancelled.
    virtual void animationEnded(bool /*transitionCompleted*/) {}
};

// Drives a transition by the user's hand (a swipe).
class ViewControllerInteractiveTransitioning {
public:
    virtual ~ViewControllerInteractiveTransitioning() = default;
    virtual void startInteractiveTransition(TransitionContext& context) = 0;
};

// The usual interactive driver: it runs the animator at the start and
// holds its animations while the user moves (update), then lets them end
// (finish) or puts every animated value back (cancel). The animator's
// completion then tells the context whether the transition completed.
class PercentDrivenInteractiveTransition : public Object,
                                           public ViewControllerInteractiveTransitioning {
public:
    void startInteractiveTransition(TransitionContext& context) override;
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

    double percentComplete() const { return percentComplete_; }
    double duration() const { return duration_; }
    double completionSpeed() const { return completionSpeed_; }
    void setCompletionSpeed(double speed) { completionSpeed_ = speed; }

private:
    std::weak_ptr<TransitionContext> context_;
    std::shared_ptr<class InteractiveHold> hold_;
    double percentComplete_ = 0;
    double duration_ = 0;
    double completionSpeed_ = 1;
};

// What a presentation asks of the presented controller's transitioning
// delegate; every answer is optional (null: the platform's own).
class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(const std::shared_ptr<ViewController>& /*presented*/,
                                              const std::shared_ptr<ViewController>& /*presenting*/,
                                              const std::shared_ptr<ViewController>& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(
        const std::shared_ptr<ViewController>& /*dismissed*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerInteractiveTransitioning>
    interactionControllerForPresentation(
        const std::shared_ptr<ViewControllerAnimatedTransitioning>& /*animator*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerInteractiveTransitioning>
    interactionControllerForDismissal(
        const std::shared_ptr<ViewControllerAnimatedTransitioning>& /*animator*/) {
        return nullptr;
    }
    // The presentation controller of a custom presentation.
    virtual std::shared_ptr<PresentationController>
    presentationControllerForPresentedViewController(
        const std::shared_ptr<ViewController>& /*presented*/,
        const std::shared_ptr<ViewController>& /*presenting*/,
        const std::shared_ptr<ViewController>& /*source*/) {
        return nullptr;
    }
};

// One transition between two controllers as its animator sees it: the
// container view in which it happens, the two controllers and their views,
// where each view starts and ends, and whether it animates or was
// cancelled. The animator calls completeTransition once when it is done.
class TransitionContext : public Object {
public:
    struct Setup {
        std::shared_ptr<View> container;
        std::shared_ptr<ViewController> from;
        std::shared_ptr<ViewController> to;
        // The views that take part (none when a side's view stays as it is,
        // as the presenter's under a sheet).
        std::shared_ptr<View> fromView;
        std::shared_ptr<View> toView;
        fnd::Rect initialFrameOfFrom;
        fnd::Rect finalFrameOfFrom;
        fnd::Rect initialFrameOfTo;
        fnd::Rect finalFrameOfTo;
        bool animated = true;
        bool interactive = false;
        ModalPresentationStyle presentationStyle = ModalPresentationStyle::None;
        cg::AffineTransform targetTransform;
        // The animator of the transition, which an interactive driver runs.
        std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
        // Run by animationsDidStart and when the user lets go.
        std::function<void()> onAnimationsStarted;
        std::function<void()> onInteractionEnded;
    };
    using Ending = std::function<void(bool completed)>;

    TransitionContext(Setup setup, Ending ending);

    const std::shared_ptr<View>& containerView() const { return setup_.container; }
    std::shared_ptr<ViewController> viewControllerForKey(TransitionContextKey key) const;
    std::shared_ptr<View> viewForKey(TransitionContextKey key) const;
    // The frames of `controller`'s view before and after (zero where the
    // transition leaves it alone or takes it away).
    fnd::Rect initialFrameForViewController(const ViewController* controller) const;
    fnd::Rect finalFrameForViewController(const ViewController* controller) const;
    bool isAnimated() const { return setup_.animated; }
    bool isInteractive() const { return setup_.interactive; }
    bool transitionWasCancelled() const { return cancelled_; }
    ModalPresentationStyle presentationStyle() const { return setup_.presentationStyle; }
    const cg::AffineTransform& targetTransform() const { return setup_.targetTransform; }
    bool isCompleted() const { return completed_; }

    // Ends the transition; later calls are ignored.
    void completeTransition(bool didComplete);
    // For the code that runs the transition: the setup, completed once the
    // controllers were told (frames depend on what they chose).
    Setup& mutableSetup() { return setup_; }
    void setEnding(Ending ending) { ending_ = std::move(ending); }
    // The interactive driver reports the user's progress and decision.
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();
    double percentComplete() const { return percentComplete_; }
    const std::shared_ptr<ViewControllerAnimatedTransitioning>& animator() const {
        return setup_.animator;
    }
    // The animator has started its animations: what controllers asked to
    // animate along with it starts now, within the same animation.
    void animationsDidStart();

private:
    Setup setup_;
    Ending ending_;
    bool cancelled_ = false;
    bool completed_ = false;
    double percentComplete_ = 0;
};

// Handed to controllers during a transition (or a change of size) so that
// they can animate their own changes along with it and act when it ends.
class TransitionCoordinator : public Object {
public:
    using Block = std::function<void(const TransitionCoordinator& context)>;

    // `context` is none for a change of size, which moves no controllers.
    TransitionCoordinator(std::shared_ptr<TransitionContext> context, bool animated,
                          double duration, std::shared_ptr<View> container,
                          cg::AffineTransform targetTransform = {});

    // Runs `animation` inside the transition's animation (at once when the
    // transition runs already) and `completion` when it ends. False once it
    // has ended.
    bool animateAlongsideTransition(Block animation, Block completion);
    // Calls `handler` when an interactive transition's user lets go.
    void notifyWhenInteractionChangesUsingBlock(Block handler);

    bool isAnimated() const { return animated_; }
    bool isInteractive() const;
    bool isCancelled() const;
    double transitionDuration() const { return duration_; }
    std::shared_ptr<View> containerView() const { return container_; }
    std::shared_ptr<ViewController> viewControllerForKey(TransitionContextKey key) const;
    std::shared_ptr<View> viewForKey(TransitionContextKey key) const;
    const cg::AffineTransform& targetTransform() const { return targetTransform_; }
    ModalPresentationStyle presentationStyle() const;

    // For the code that runs the transition: the animation has started (runs
    // the queued alongside animations), the user let go, the transition
    // ended (runs the completions).
    void setTransitionDuration(double duration) { duration_ = duration; }
    void runAlongsideAnimations();
    void interactionDidEnd();
    void transitionDidEnd();

private:
    std::shared_ptr<TransitionContext> context_;
    bool animated_;
    double duration_;
    std::shared_ptr<View> container_;
    cg::AffineTransform targetTransform_;
    std::vector<Block> pendingAnimations_;
    std::vector<Block> completions_;
    std::vector<Block> interactionHandlers_;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace ui
