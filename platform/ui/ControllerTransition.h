#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ViewControllerTransitioning.h"

namespace ui::detail {

// What the containers and the presentation code give the transition
// runner: the two sides, the animator (and the interactive driver, if the
// user's hand moves it) and what to do at each step.
struct TransitionPlan {
    TransitionContext::Setup setup;
    std::shared_ptr<ViewControllerInteractiveTransitioning> interaction;
    // The controllers that answer transitionCoordinator() meanwhile.
    std::vector<std::shared_ptr<ViewController>> participants;
    // Before the animation: the controllers learn of the change (appearance
    // begins); they may animate along with the coordinator.
    std::function<void(const std::shared_ptr<TransitionCoordinator>&)> willStart;
    // Then the frames of the setup are filled in.
    std::function<void(TransitionContext::Setup&)> placeFrames;
    // When the animator completed (or the user cancelled): the containers'
    // bookkeeping and the appearance ends, then the coordinator's
    // completions, then `finally`.
    std::function<void(bool completed)> didEnd;
    std::function<void(bool completed)> finally;
};

// Runs `plan`: gives the participants the coordinator, tells them, asks
// the animator (or the interactive driver) to animate, and ends as the
// context is completed. Answers the context.
std::shared_ptr<TransitionContext> runTransition(TransitionPlan plan);

// The platform's own animators.
// Sets the final frames at once and completes before answering.
std::shared_ptr<ViewControllerAnimatedTransitioning> immediateAnimator();
// A navigation slide: the arriving view from the right (push) or the left
// (pop), mirrored right to left.
std::shared_ptr<ViewControllerAnimatedTransitioning> slideAnimator(bool push);
// A modal sheet moving up from below the container, or down out of it.
std::shared_ptr<ViewControllerAnimatedTransitioning> coverVerticalAnimator(bool presenting);
// A fade in or out (popovers, alerts).
std::shared_ptr<ViewControllerAnimatedTransitioning> fadeAnimator(bool presenting);

}  // namespace ui::detail
