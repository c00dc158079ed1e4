/*
 * Carries one controller transition from start to end. The context holds the controllers, views
 * and frames that an animator works with, and reports the outcome once through its ending
 * callback. A percent-driven interaction starts the animator under a hold, then passes the user's
 * progress and decision to the context and the hold. The coordinator lets other code animate
 * alongside: blocks queue until the animations start, later ones run at once, and completions wait
 * for the end. Its interactivity and cancellation answers are read from the shared context.
 */
#include "platform/ui/ViewControllerTransitioning.h"

#include <algorithm>
#include <utility>

#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

namespace ui {

// MARK: TransitionContext

TransitionContext::TransitionContext(Setup setup, Ending ending)
    : setup_(std::move(setup)), ending_(std::move(ending)) {}

std::shared_ptr<ViewController> TransitionContext::viewControllerForKey(
    TransitionContextKey key) const {
    return key == TransitionContextKey::From ? setup_.from : setup_.to;
}

std::shared_ptr<View> TransitionContext::viewForKey(TransitionContextKey key) const {
    return key == TransitionContextKey::From ? setup_.fromView : setup_.toView;
}

// The null check matters because a transition may lack one side: without it, a null argument would
// match an empty `from`. An unrelated controller gets an empty rectangle.
fnd::Rect TransitionContext::initialFrameForViewController(const ViewController* controller) const {
    if (controller != nullptr && controller == setup_.from.get()) {
        return setup_.initialFrameOfFrom;
    }
    if (controller != nullptr && controller == setup_.to.get()) {
        return setup_.initialFrameOfTo;
    }
    return {};
}

fnd::Rect TransitionContext::finalFrameForViewController(const ViewController* controller) const {
    if (controller != nullptr && controller == setup_.from.get()) {
        return setup_.finalFrameOfFrom;
    }
    if (controller != nullptr && controller == setup_.to.get()) {
        return setup_.finalFrameOfTo;
    }
    return {};
}

// Only the first call counts. The flag is set before the ending runs, so a call made from inside
// the ending returns at once. After a cancel, completeTransition(true) reports false to the
// ending.
void TransitionContext::completeTransition(bool didComplete) {
    if (completed_) {
        return;
    }
    completed_ = true;
    // A cancelled transition cannot complete.
    const bool completed = didComplete && !cancelled_;
    if (auto ending = std::move(ending_)) {
        ending(completed);
    }
}

void TransitionContext::updateInteractiveTransition(double percentComplete) {
    percentComplete_ = percentComplete;
}

void TransitionContext::finishInteractiveTransition() {
    // Set before the callback, so a coordinator asked from within it no longer counts as
    // interactive.
    percentComplete_ = 1;
    if (auto ended = std::move(setup_.onInteractionEnded)) {
        ended();
    }
}

void TransitionContext::cancelInteractiveTransition() {
    cancelled_ = true;
    if (auto ended = std::move(setup_.onInteractionEnded)) {
        ended();
    }
}

void TransitionContext::animationsDidStart() {
    if (auto started = std::move(setup_.onAnimationsStarted)) {
        started();
    }
}

// MARK: PercentDrivenInteractiveTransition

void PercentDrivenInteractiveTransition::startInteractiveTransition(TransitionContext& context) {
    // Kept weakly, as the later calls lock it and skip a context that is gone.
    context_ = context.self<TransitionContext>();
    hold_ = std::make_shared<InteractiveHold>();
    percentComplete_ = 0;
    const auto& animator = context.animator();
    duration_ = animator ? animator->transitionDuration(&context) : 0;
    if (animator) {
        // Its animations wait for the user's decision.
        InteractiveHold::Scope scope(hold_);
        animator->animateTransition(context);
        // Still inside the scope, so animations begun by this callback come under the same hold as
        // the animator's.
        context.animationsDidStart();
    }
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
    // Out-of-range progress is pinned here because the context stores what it is given: 1.3
    // becomes 1.0 and -0.2 becomes 0.0.
    percentComplete_ = std::clamp(percentComplete, 0.0, 1.0);
    if (auto context = context_.lock()) {
        context->updateInteractiveTransition(percentComplete_);
    }
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    if (auto context = context_.lock()) {
        context->finishInteractiveTransition();
    }
    if (hold_) {
        hold_->finish();
    }
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    // The context is marked cancelled before the hold is released, so if that leads to
    // completeTransition(true), the ending already receives false.
    if (auto context = context_.lock()) {
        context->cancelInteractiveTransition();
    }
    if (hold_) {
        hold_->cancel();
    }
}

// MARK: TransitionCoordinator

TransitionCoordinator::TransitionCoordinator(std::shared_ptr<TransitionContext> context,
                                             bool animated, double duration,
                                             std::shared_ptr<View> container,
                                             cg::AffineTransform targetTransform)
    : context_(std::move(context)),
      animated_(animated),
      duration_(duration),
      container_(std::move(container)),
      targetTransform_(targetTransform) {}

// Answers false once the transition has ended, and then keeps neither block. A completion without
// an animation is accepted.
bool TransitionCoordinator::animateAlongsideTransition(Block animation, Block completion) {
    if (ended_) {
        return false;
    }
    if (completion) {
        completions_.push_back(std::move(completion));
    }
    if (!animation) {
        return true;
    }
    if (!started_) {
        pendingAnimations_.push_back(std::move(animation));
        return true;
    }
    // The transition runs already: these changes join it now.
    std::vector<Block> late{std::move(animation)};
    // The pending list is empty once the animations have started, so the swap leaves just the new
    // block for the run below.
    std::swap(pendingAnimations_, late);
    runAlongsideAnimations();
    return true;
}

void TransitionCoordinator::notifyWhenInteractionChangesUsingBlock(Block handler) {
    if (handler) {
        interactionHandlers_.push_back(std::move(handler));
    }
}

// At 0.4 this is true; at 1.0, or after a cancel, it is false.
bool TransitionCoordinator::isInteractive() const {
    return context_ && context_->isInteractive() && context_->percentComplete() < 1 &&
           !context_->transitionWasCancelled();
}

bool TransitionCoordinator::isCancelled() const {
    return context_ && context_->transitionWasCancelled();
}

std::shared_ptr<ViewController> TransitionCoordinator::viewControllerForKey(
    TransitionContextKey key) const {
    return context_ ? context_->viewControllerForKey(key) : nullptr;
}

std::shared_ptr<View> TransitionCoordinator::viewForKey(TransitionContextKey key) const {
    return context_ ? context_->viewForKey(key) : nullptr;
}

ModalPresentationStyle TransitionCoordinator::presentationStyle() const {
    return context_ ? context_->presentationStyle() : ModalPresentationStyle::None;
}

void TransitionCoordinator::runAlongsideAnimations() {
    started_ = true;
    // Taking the list first means that a block which registers another one starts a separate run
    // instead of changing the list being walked.
    auto blocks = std::exchange(pendingAnimations_, {});
    if (blocks.empty()) {
        return;
    }
    // The body borrows the local list by reference, so it must run before this method returns.
    auto body = [this, &blocks] {
        for (const auto& block : blocks) {
            block(*this);
        }
    };
    if (!animated_) {
        Animation::performWithoutAnimation(body);
        return;
    }
    AnimationRecord record;
    record.kind = "alongside";
    record.duration = duration_;
    Animation::run(std::move(record), body, nullptr);
}

void TransitionCoordinator::interactionDidEnd() {
    // Each handler runs once; one added meanwhile goes to the fresh list and waits for another
    // call.
    for (const auto& handler : std::exchange(interactionHandlers_, {})) {
        handler(*this);
    }
}

void TransitionCoordinator::transitionDidEnd() {
    if (ended_) {
        return;
    }
    started_ = true;
    // Set before the completions run, so a completion that tries to register more work is refused.
    // Animations still pending here are never run, but their completions are.
    ended_ = true;
    for (const auto& completion : std::exchange(completions_, {})) {
        completion(*this);
    }
}

}  // namespace ui
