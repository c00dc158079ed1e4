/*
 * Runs one view controller transition from a plan and supplies the stock animators for it. A
 * context and a coordinator are created and wired together, the plan's callbacks get their turn,
 * and then the interaction or the animator takes over. The animators place the arriving view,
 * animate frames or alpha, and finish by completing the context, which is expected to lead to the
 * ending set up here. A shared list owns each running context until that ending removes it.
 */
#include "platform/ui/ControllerTransition.h"

#include <algorithm>
#include <functional>

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace ui::detail {
namespace {

// The transitions under way, kept alive until their animators complete them.
std::vector<std::shared_ptr<TransitionContext>>& runningTransitions() {
    // Allocated once and never deleted, so the list stays usable even while other static objects
    // are being destroyed at exit.
    static auto* running = new std::vector<std::shared_ptr<TransitionContext>>;
    return *running;
}

// Adds `view` to the container when it is elsewhere.
void putInContainer(TransitionContext& context, const std::shared_ptr<View>& view, bool below) {
    const auto& container = context.containerView();
    // A view that is already a child of the container keeps its place in the stacking order;
    // `below` matters only for a view that has to be moved in.
    if (!view || !container || view->superview() == container) {
        return;
    }
    if (below) {
        container->insertSubview(view, 0);
    } else {
        container->addSubview(view);
    }
}

// The completion of an animator's animation: it completes the transition
// unless the transition was cancelled (and is gone by then).
std::function<void(bool)> completionOfTransition(TransitionContext& context) {
    // Held weakly so that a pending animation doesn't prolong the context's life; a completion
    // that comes too late finds nothing and does nothing. The animation's own finished flag is
    // ignored: the context alone decides whether the transition counts as completed.
    std::weak_ptr<TransitionContext> weak = context.self<TransitionContext>();
    return [weak](bool) {
        if (auto context = weak.lock()) {
            context->completeTransition(!context->transitionWasCancelled());
        }
    };
}

// Puts the arriving view at its final frame and completes the transition inside the same call,
// with no animation to wait for.
class ImmediateAnimator final : public ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(const TransitionContext*) const override { return 0; }
    void animateTransition(TransitionContext& context) override {
        auto to = context.viewForKey(TransitionContextKey::To);
        // A view already on screen stays where it is: a dismissal put the presenter's view back
        // in its own place, and the container it would move into goes away at the end.
        if (to && !to->window()) {
            putInContainer(context, to, false);
        }
        if (to) {
            to->setFrame(context.finalFrameForViewController(
                context.viewControllerForKey(TransitionContextKey::To).get()));
        }
        context.completeTransition(!context.transitionWasCancelled());
    }
};

// Slides two views sideways, with `sign` mirroring the movement for right-to-left layouts. With a
// width of 400, left to right, a push brings the new view from x = 400 to 0 while the old one goes
// from 0 to -120. A pop runs the other way: the arriving view starts at -120 and the leaving one
// ends at 400.
class SlideAnimator final : public ViewControllerAnimatedTransitioning {
public:
    explicit SlideAnimator(bool push) : push_(push) {}
    double transitionDuration(const TransitionContext*) const override { return 0.35; }
    void animateTransition(TransitionContext& context) override {
        auto fromController = context.viewControllerForKey(TransitionContextKey::From);
        auto toController = context.viewControllerForKey(TransitionContextKey::To);
        auto from = context.viewForKey(TransitionContextKey::From);
        auto to = context.viewForKey(TransitionContextKey::To);
        const fnd::Rect initial = context.initialFrameForViewController(fromController.get());
        const fnd::Rect final = context.finalFrameForViewController(toController.get());
        const double sign = Environment::current().isRightToLeft() ? -1.0 : 1.0;
        // The arriving view comes in a whole width from the side; the
        // leaving one moves a third of a width behind it (or out on a pop).
        const double width = final.width();
        // On a pop the arriving view goes underneath, so that the leaving view uncovers it as it
        // slides away.
        putInContainer(context, to, !push_);
        if (to) {
            to->setFrame(push_ ? cg::offsetBy(final, sign * width, 0)
                               : cg::offsetBy(final, -sign * width * 0.3, 0));
        }
        // The animation block captures locals by reference and is therefore valid only while this
        // method runs. The completion may run later, so it holds its own weak pointer instead.
        View::animateWithDuration(
            transitionDuration(&context), 0, AnimationOption::CurveEaseInOut,
            [&] {
                if (to) {
                    to->setFrame(final);
                }
                if (from) {
                    from->setFrame(push_ ? cg::offsetBy(initial, -sign * width * 0.3, 0)
                                         : cg::offsetBy(initial, sign * initial.width(), 0));
                }
            },
            completionOfTransition(context));
    }

private:
    bool push_;
};

// Moves a view up from the container's bottom edge, or back down below it. In a container 800
// high, a view whose final y is 50 starts at y = 800 and rises to 50; a dismissal takes it to 800
// again. Only y changes during the movement, the size stays the same.
class CoverVerticalAnimator final : public ViewControllerAnimatedTransitioning {
public:
    explicit CoverVerticalAnimator(bool presenting) : presenting_(presenting) {}
    double transitionDuration(const TransitionContext* context) const override {
        // A null context gets the normal duration; only a context that says it isn't animated gets
        // 0.
        return context != nullptr && !context->isAnimated() ? 0 : 0.3;
    }
    void animateTransition(TransitionContext& context) override {
        const auto container = context.containerView();
        const double height = container ? container->bounds().height() : 0;
        auto done = completionOfTransition(context);
        if (presenting_) {
            auto toController = context.viewControllerForKey(TransitionContextKey::To);
            auto to = context.viewForKey(TransitionContextKey::To);
            const fnd::Rect final = context.finalFrameForViewController(toController.get());
            putInContainer(context, to, false);
            if (to) {
                to->setFrame(fnd::Rect(final.origin.x, height, final.width(), final.height()));
            }
            View::animateWithDuration(
                transitionDuration(&context), 0, AnimationOption::CurveEaseOut,
                [&] {
                    if (to) {
                        to->setFrame(final);
                    }
                },
                done);
            return;
        }
        auto from = context.viewForKey(TransitionContextKey::From);
        View::animateWithDuration(
            transitionDuration(&context), 0, AnimationOption::CurveEaseIn,
            [&] {
                if (from) {
                    // Starts from the frame the view has now, so x and size are kept even if they
                    // differ from those it was presented with.
                    const fnd::Rect frame = from->frame();
                    from->setFrame(
                        fnd::Rect(frame.origin.x, height, frame.width(), frame.height()));
                }
            },
            done);
    }

private:
    bool presenting_;
};

// Fades the arriving view in when presenting and the leaving view out when dismissing. Frames are
// set once and not animated.
class FadeAnimator final : public ViewControllerAnimatedTransitioning {
public:
    explicit FadeAnimator(bool presenting) : presenting_(presenting) {}
    double transitionDuration(const TransitionContext* context) const override {
        return context != nullptr && !context->isAnimated() ? 0 : 0.2;
    }
    void animateTransition(TransitionContext& context) override {
        auto done = completionOfTransition(context);
        if (presenting_) {
            auto toController = context.viewControllerForKey(TransitionContextKey::To);
            auto to = context.viewForKey(TransitionContextKey::To);
            putInContainer(context, to, false);
            if (to) {
                to->setFrame(context.finalFrameForViewController(toController.get()));
                // Has to be set outside the animation block, so that the block has a change from 0
                // to 1 to animate.
                to->setAlpha(0);
            }
            View::animateWithDuration(
                transitionDuration(&context),
                [&] {
                    if (to) {
                        to->setAlpha(1);
                    }
                },
                done);
            return;
        }
        auto from = context.viewForKey(TransitionContextKey::From);
        View::animateWithDuration(
            transitionDuration(&context),
            [&] {
                if (from) {
                    from->setAlpha(0);
                }
            },
            [from, done](bool finished) {
                // The view may be shown again later: it keeps its own alpha.
                if (from) {
                    from->setAlpha(1);
                }
                done(finished);
            });
    }

private:
    bool presenting_;
};

}  // namespace

// Everything is wired before anything starts, because an animator may complete the transition
// before animateTransition returns. The context handed back may therefore already be finished.
std::shared_ptr<TransitionContext> runTransition(TransitionPlan plan) {
    auto& setup = plan.setup;
    auto context = create<TransitionContext>(setup, nullptr);
    const double duration = setup.animator ? setup.animator->transitionDuration(context.get()) : 0;
    auto coordinator =
        create<TransitionCoordinator>(context, setup.animated, duration, setup.container);
    // Participants get the coordinator before `willStart` is called, so code run from there can
    // already find it on them. Null entries are allowed and skipped.
    for (const auto& participant : plan.participants) {
        if (participant) {
            participant->transitionCoordinator_ = coordinator;
        }
    }
    auto& live = context->mutableSetup();
    live.interactive = plan.interaction != nullptr;
    // These callbacks do not keep the coordinator alive by themselves, and they do nothing once it
    // is gone.
    std::weak_ptr<TransitionCoordinator> weakCoordinator = coordinator;
    live.onAnimationsStarted = [weakCoordinator] {
        if (auto coordinator = weakCoordinator.lock()) {
            coordinator->runAlongsideAnimations();
        }
    };
    live.onInteractionEnded = [weakCoordinator] {
        if (auto coordinator = weakCoordinator.lock()) {
            coordinator->interactionDidEnd();
        }
    };
    // Registered before the start, so the transition survives even if the caller drops the
    // returned pointer.
    runningTransitions().push_back(context);

    auto animator = live.animator;
    // The closure is handed to the context, so it captures the context as a raw pointer: a shared
    // one would make the context own itself. The plan is copied in, which keeps its callbacks and
    // participants available until the end. The order is fixed: the animator hears first, then
    // `didEnd`, then the coordinator, and `finally` runs once the participants are released.
    context->setEnding([plan, coordinator, animator, context = context.get()](bool completed) {
        if (animator) {
            animator->animationEnded(completed);
        }
        if (plan.didEnd) {
            plan.didEnd(completed);
        }
        coordinator->transitionDidEnd();
        for (const auto& participant : plan.participants) {
            // The callbacks above may have started another transition with the same participant;
            // comparing first keeps its newer coordinator from being cleared.
            if (participant && participant->transitionCoordinator_ == coordinator) {
                participant->transitionCoordinator_.reset();
            }
        }
        if (plan.finally) {
            plan.finally(completed);
        }
        // Left until last, because the list may hold the last owner of the context and, through
        // it, of what this closure captured. The raw pointer is only compared here, never
        // followed.
        auto& running = runningTransitions();
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [context](const auto& c) { return c.get() == context; }),
                      running.end());
    });

    // Called before any animation starts, so what it adds to the coordinator is in place in time.
    // `placeFrames` follows with the context's own setup, so frames it sets there are ready before
    // an animator asks for them.
    if (plan.willStart) {
        plan.willStart(coordinator);
    }
    if (plan.placeFrames) {
        plan.placeFrames(live);
    }
    // With an interaction the animator isn't started here; that is left to the interaction. With
    // neither one, the transition starts and completes successfully at once.
    if (plan.interaction) {
        plan.interaction->startInteractiveTransition(*context);
    } else if (animator) {
        animator->animateTransition(*context);
        // The local pointer matters here: an animator that finished at once may already have
        // caused the context to be taken off the running list.
        context->animationsDidStart();
    } else {
        context->animationsDidStart();
        context->completeTransition(true);
    }
    return context;
}

std::shared_ptr<ViewControllerAnimatedTransitioning> immediateAnimator() {
    return std::make_shared<ImmediateAnimator>();
}

// The direction is fixed when the animator is built, so a push and its pop each need their own.
// The two factories below work the same way with `presenting`.
std::shared_ptr<ViewControllerAnimatedTransitioning> slideAnimator(bool push) {
    return std::make_shared<SlideAnimator>(push);
}

std::shared_ptr<ViewControllerAnimatedTransitioning> coverVerticalAnimator(bool presenting) {
    return std::make_shared<CoverVerticalAnimator>(presenting);
}

std::shared_ptr<ViewControllerAnimatedTransitioning> fadeAnimator(bool presenting) {
    return std::make_shared<FadeAnimator>(presenting);
}

}  // namespace ui::detail
