/*
 * Keeps a stack of child controllers and makes the view on screen catch up with it. Pushes, pops
 * and replacements edit stack_ first and then call showTopIfNeeded, which swaps the views directly
 * or runs a transition described by a TransitionPlan. The pop methods share popAbove, which
 * consults navigationBarShouldPopItem before it cuts the stack. While transitioning_ is set,
 * further changes only gather in stack_, and the plan's last step shows whatever is then on top.
 * finishStackChange settles who is a child and takes the snapshot that a cancelled transition
 * restores.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ControllerTransition.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/TabBarController.h"

namespace ui {
namespace {

// How long showing or hiding the bar animates.
constexpr double kBarHideShowDuration = 0.2;

// Compares pointers, not contents, so two controllers of the same class count as different.
bool contains(const std::vector<std::shared_ptr<ViewController>>& controllers,
              const std::shared_ptr<ViewController>& controller) {
    return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

}  // namespace

// Only parks the root in stack_; a null root leaves the stack empty. didInit takes it out again
// and makes it a child.
NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
    if (rootViewController) {
        stack_.push_back(std::move(rootViewController));
    }
}

void NavigationController::didInit() {
    ViewController::didInit();
    // Must exist before the stack is set below: syncBarItems, reached through setViewControllers,
    // dereferences the bar.
    navigationBar_ = create<NavigationBar>();
    navigationBar_->setDelegate(
        std::static_pointer_cast<NavigationBarDelegate>(self<NavigationController>()));
    // The root given at creation joins as a child now that this one exists.
    auto initial = std::exchange(stack_, {});
    // With no view loaded yet, this adds the root as a child, records it in shown_ and tells it
    // that it arrived, all without a transition.
    setViewControllers(std::move(initial), false);
}

// MARK: the stack

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    auto top = topViewController();
    if (!top) {
        return nullptr;
    }
    auto presented = top->presentedViewController();
    // A presented controller that this one reports as well is not counted as the top's, so the top
    // itself is returned.
    return presented && presented.get() != presentedViewController().get() ? presented : top;
}

// Nulls and repeats are dropped and the first occurrence keeps its place: {A, B, A, null} becomes
// {A, B}. Controllers that leave are told so now but stay children until finishStackChange, since
// one of them may still be on screen during the transition. New ones become children at once and
// hear of their arrival there too.
void NavigationController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    assertMainThread();
    std::vector<std::shared_ptr<ViewController>> unique;
    for (const auto& controller : controllers) {
        if (controller && !contains(unique, controller)) {
            unique.push_back(controller);
        }
    }
    for (const auto& old : stack_) {
        if (!contains(unique, old)) {
            old->willMoveToParentViewController(nullptr);
        }
    }
    for (const auto& controller : unique) {
        // A controller that is already a child, kept from the old stack or not yet removed after
        // leaving it, must not be added a second time.
        if (controller->parentViewController().get() != this) {
            addChildViewController(controller);
            awaitingDidMove_.push_back(controller);
        }
    }
    // Replaced only now because the loop over leaving controllers needs the old stack.
    stack_ = std::move(unique);
    showTopIfNeeded(animated);
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller,
                                              bool animated) {
    assertMainThread();
    if (!controller) {
        return;
    }
    // Any parent at all is a reason to refuse. That includes a controller popped a moment ago,
    // which remains a child until its transition has ended.
    if (contains(stack_, controller) || controller->parentViewController() ||
        controller.get() == this) {
        std::fprintf(stderr,
                     "Pushing %s, which is already in a navigation stack, is not supported.\n",
                     controller->className().c_str());
        return;
    }
    addChildViewController(controller);
    awaitingDidMove_.push_back(controller);
    stack_.push_back(controller);
    showTopIfNeeded(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    // Also keeps the unsigned size() - 2 below from wrapping round.
    if (stack_.size() < 2) {
        return nullptr;
    }
    // With [A, B, C] the index kept is 1, so only C is popped.
    auto popped = popAbove(stack_.size() - 2, animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& controller, bool animated) {
    auto found = std::find(stack_.begin(), stack_.end(), controller);
    if (found == stack_.end()) {
        std::fprintf(stderr, "Popping to %s, which is not in the navigation stack.\n",
                     controller ? controller->className().c_str() : "nothing");
        return {};
    }
    // The index of the target is the last one kept: popping [A, B, C] to A keeps index 0 and
    // returns {B, C}.
    return popAbove(static_cast<size_t>(found - stack_.begin()), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.empty()) {
        return {};
    }
    return popAbove(0, animated);
}

// `keep` is the index of the last controller that stays. For [A, B, C, D] and keep 1, {C, D} is
// returned in stack order and the stack is cut to two. When nothing lies above `keep`, the result
// is empty and nobody is asked.
std::vector<std::shared_ptr<ViewController>> NavigationController::popAbove(size_t keep,
                                                                            bool animated) {
    assertMainThread();
    if (keep + 1 >= stack_.size()) {
        return {};
    }
    std::vector<std::shared_ptr<ViewController>> popped(
        stack_.begin() + static_cast<std::ptrdiff_t>(keep) + 1, stack_.end());
    // The bar's delegate hears of pops made in code too.
    const bool wasPopping = std::exchange(poppingInCode_, true);
    // The item is that of the current top, even when several controllers go. The flag set above
    // makes this class's own implementation return without popping; otherwise it would come back
    // here without end. The answer is not read: an override steps in by changing the stack, which
    // the check below notices.
    navigationBarShouldPopItem(*navigationBar_, *stack_.back()->navigationItem());
    // Puts back the earlier value rather than false, so that a pop nested inside the delegate call
    // does not clear the flag of the outer one.
    poppingInCode_ = wasPopping;
    // The stack counts as untouched while the first controller to be popped still sits just above
    // the kept ones. Otherwise cutting it could remove controllers that the delegate has just put
    // there.
    if (stack_.size() <= keep + 1 || stack_[keep + 1] != popped.front()) {
        // The delegate changed the stack itself.
        return popped;
    }
    for (const auto& controller : popped) {
        controller->willMoveToParentViewController(nullptr);
    }
    stack_.resize(keep + 1);
    // Taking the pending interaction out of its field ties it to this one change. It is null
    // unless beginInteractivePop started the pop.
    showTopIfNeeded(animated, std::exchange(pendingInteraction_, nullptr));
    return popped;
}

bool NavigationController::navigationBarShouldPopItem(NavigationBar& /*bar*/,
                                                      NavigationItem& /*item*/) {
    // For the back button this leads through popAbove, which calls this method again with the flag
    // set; that second call only answers, and the pop then goes on.
    if (!poppingInCode_) {
        // The back button: pop the top controller.
        popViewControllerAnimated(true);
    }
    return true;
}

// MARK: showing the top

bool NavigationController::isOnScreen() const {
    return appearanceState() == AppearanceState::Appearing ||
           appearanceState() == AppearanceState::Appeared;
}

// Brings the view in line with the top of the stack in one of three ways: put off while a
// transition runs, done directly when no transition can be seen, or run as a transition with an
// animator and perhaps an interaction.
void NavigationController::showTopIfNeeded(
    bool animated, std::shared_ptr<ViewControllerInteractiveTransitioning> builtInInteraction) {
    // Several changes made during one transition end up as a single later one, animated if any of
    // them asked for it. Pushing B and then C meanwhile shows only C.
    if (transitioning_) {
        // Shown once the running transition ends.
        pendingAnimated_ = pendingAnimated_ || animated;
        return;
    }
    auto to = topViewController();
    auto from = shown_;
    // The top can stay the same while the controllers below it change, as from [A, B, C] to [A,
    // C]; B still has to be removed as a child.
    if (to == from) {
        finishStackChange();
        return;
    }
    // An emptied stack takes this path even on screen, as there is no view to move to.
    if (!isViewLoaded() || !isOnScreen() || !to) {
        // Off screen: the views change places without a transition.
        if (from && from->isViewLoaded() && from->view()->superview() == transitionView_) {
            from->view()->removeFromSuperview();
        }
        shown_ = to;
        if (to && isViewLoaded()) {
            auto view = to->view();
            transitionView_->addSubview(view);
            view->setFrame(contentFrameFor(*to));
        }
        syncBarItems();
        updateTabBarVisibility();
        finishStackChange();
        return;
    }

    // The direction follows from whether the outgoing controller is still in the stack. From [A,
    // B] to [A, B, C], B stays, so it is a push; from [A, B] to [A], B is gone, so it is a pop.
    // Replacing [A] with [X] counts as a pop as well.
    const bool push = !from || contains(stack_, from);
    const auto operation =
        push ? NavigationControllerOperation::Push : NavigationControllerOperation::Pop;
    auto delegate = this->delegate();
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<ViewControllerInteractiveTransitioning> interaction;
    if (animated && from && delegate) {
        animator = delegate->navigationControllerAnimationControllerForOperation(*this, operation,
                                                                                 from, to);
        if (animator) {
            interaction = delegate->navigationControllerInteractionControllerForAnimationController(
                *this, animator);
        }
    }
    // An interaction from the delegate wins; the one from the built-in swipe is only the fallback.
    if (!interaction) {
        interaction = std::move(builtInInteraction);
    }
    // Without an outgoing controller there is nothing to slide away from, so the first one appears
    // at once even when `animated` is set.
    if (!animator) {
        animator = animated && from ? detail::slideAnimator(push) : detail::immediateAnimator();
    }
    to->loadViewIfNeeded();

    // The lambdas below copy this pointer, which keeps the controller alive for as long as the
    // plan is.
    auto self = this->self<NavigationController>();
    // True for a controller just added, false for one that a pop uncovers. The lambdas carry it
    // into movingToParent_ for the length of the transition.
    const bool newcomer = contains(awaitingDidMove_, to);
    detail::TransitionPlan plan;
    plan.setup.container = transitionView_;
    plan.setup.from = from;
    plan.setup.to = to;
    plan.setup.fromView = from ? from->view() : nullptr;
    plan.setup.toView = to->view();
    plan.setup.animated = animated;
    plan.setup.animator = animator;
    plan.interaction = interaction;
    plan.participants = {self, from, to};
    plan.willStart = [=](const std::shared_ptr<TransitionCoordinator>&) {
        if (delegate) {
            delegate->navigationControllerWillShowViewController(*self, *to, animated);
        }
        self->syncBarItems();
        self->updateTabBarVisibility();
        // The moving flags are set before the appearance calls so that code run by those calls can
        // already read them. didEnd clears them after the matching end calls.
        to->movingToParent_ = newcomer;
        if (from) {
            from->movingFromParent_ = !push;
            from->beginAppearanceTransition(false, animated);
        }
        to->beginAppearanceTransition(true, animated);
    };
    plan.placeFrames = [=](TransitionContext::Setup& setup) {
        if (from) {
            setup.initialFrameOfFrom = from->view()->frame();
        }
        // Worked out when this step runs, not when the plan is built, so that a change to the bars
        // in between is taken into account.
        setup.finalFrameOfTo = self->contentFrameFor(*to);
        self->applyBarInsets(*to);
    };
    plan.didEnd = [=](bool completed) {
        if (completed) {
            if (from && from->view()->superview() == self->transitionView_) {
                from->view()->removeFromSuperview();
            }
            // An animator need not have left the incoming view in the container, so this makes
            // sure it is there.
            if (to->view()->superview() != self->transitionView_) {
                self->transitionView_->addSubview(to->view());
            }
            self->shown_ = to;
            // Laid out before the appearance calls end, so that the controller finds its final
            // layout when it is told it has appeared.
            to->view()->layoutIfNeeded();
            if (from) {
                from->endAppearanceTransition();
            }
            to->endAppearanceTransition();
        } else {
            // Cancelled (a swipe back let go): the stack is as it was shown.
            if (to->view()->superview() == self->transitionView_ && to != from) {
                to->view()->removeFromSuperview();
            }
            // A swipe from [A, B] had already cut the stack to [A]; the snapshot brings back [A,
            // B]. B is still a child, because finishStackChange does not remove anything while a
            // transition runs.
            self->stack_ = self->shownStack_;
            self->syncBarItems();
            self->updateTabBarVisibility();
            // willStart had begun showing `to` and hiding `from`. Each now gets the opposite begin
            // and an end, so both return to the state they had before.
            to->beginAppearanceTransition(false, false);
            to->endAppearanceTransition();
            if (from) {
                from->beginAppearanceTransition(true, false);
                from->endAppearanceTransition();
            }
        }
        to->movingToParent_ = false;
        if (from) {
            from->movingFromParent_ = false;
        }
    };
    plan.finally = [=](bool completed) {
        // Cleared first, because finishStackChange returns early while it is set and the follow-up
        // below would only be put off again.
        self->transitioning_ = false;
        self->finishStackChange();
        if (completed && delegate) {
            delegate->navigationControllerDidShowViewController(*self, *to, animated);
        }
        const bool again = std::exchange(self->pendingAnimated_, false);
        // Catches up with changes made while the transition ran; the delegate has been told of the
        // finished one by then.
        if (self->topViewController() != self->shown_) {
            self->showTopIfNeeded(again);
        }
    };
    // Set before the plan runs, so that a push or pop made from one of its steps is put off
    // instead of starting a second transition. Set afterwards, it would stay on for good if the
    // plan ended within the call.
    transitioning_ = true;
    pendingAnimated_ = false;
    detail::runTransition(std::move(plan));
}

void NavigationController::finishStackChange() {
    if (transitioning_) {
        return;
    }
    // Controllers that left the stack leave as children; those that joined
    // are told they arrived.
    const auto children = childViewControllers();
    // Walks a copy, since removing a child changes the controller's own list.
    for (const auto& child : children) {
        // The shown controller stays a child even when it has left the stack. If B is pushed and
        // popped again before its push ends, B is on screen but not in the stack here; the pop
        // that follows removes it.
        if (!contains(stack_, child) && child != shown_) {
            child->removeFromParentViewController();
        }
    }
    // Emptied before the calls, so that a push made from one of them adds to a fresh list and not
    // to the one being walked.
    auto arrived = std::exchange(awaitingDidMove_, {});
    for (const auto& controller : arrived) {
        // One that left again before it arrived is not told that it did.
        if (contains(stack_, controller)) {
            controller->didMoveToParentViewController(this);
        }
    }
    shownStack_ = stack_;
}

// Rebuilds the whole list from the stack, bottom first, so the same call serves a push, a pop and
// a cancelled transition.
void NavigationController::syncBarItems() {
    std::vector<NavigationItemPtr> items;
    for (const auto& controller : stack_) {
        items.push_back(controller->navigationItem());
    }
    navigationBar_->setItems(std::move(items), false);
}

void NavigationController::updateTabBarVisibility() {
    auto tabs = tabBarController();
    if (!tabs) {
        return;
    }
    // The root's own wish is ignored. In [A, B, C], B alone asking for it hides the tab bar under
    // C too, and popping to A shows it again.
    const bool hides = stack_.size() > 1 &&
                       std::any_of(stack_.begin() + 1, stack_.end(), [](const auto& controller) {
                           return controller->hidesBottomBarWhenPushed();
                       });
    tabs->tabBar()->setHidden(hides);
}

// MARK: the bar and the layout

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    return navigationBar_;
}

// Before the view is loaded only the flag and the bar change, and loadView lays things out later.
// The bar itself switches at once; what animates is the relayout of the content around it.
void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    if (hidden == navigationBarHidden_) {
        return;
    }
    navigationBarHidden_ = hidden;
    navigationBar_->setHidden(hidden);
    if (!isViewLoaded()) {
        return;
    }
    // While a push or pop runs, its animation owns the frames, so the change waits for the next
    // layout pass.
    if (animated && !transitioning_) {
        View::animateWithDuration(kBarHideShowDuration, [this] { layoutNavigationViews(); });
    } else {
        view()->setNeedsLayout();
    }
}

// Takes from the container the room of each bar that the controller does not extend under. Going
// under a bar needs its edge in edgesForExtendedLayout and either a translucent bar or consent to
// opaque ones. In a 400 by 800 container, with a navigation bar ending at 94 and a tab bar
// starting at 750, the result starts at 94 and is 800 - 94 - 50 = 656 high.
fnd::Rect NavigationController::contentFrameFor(const ViewController& controller) {
    const fnd::Rect bounds = transitionView_ ? transitionView_->bounds() : fnd::Rect();
    double top = 0;
    if (!navigationBarHidden_) {
        const bool under =
            (controller.edgesForExtendedLayout() & RectEdges::Top) != 0 &&
            (navigationBar_->isTranslucent() || controller.extendedLayoutIncludesOpaqueBars());
        if (!under) {
            top = cg::maxY(navigationBar_->frame());
        }
    }
    double bottom = 0;
    if (auto tabs = tabBarController(); tabs && isViewLoaded() && tabs->isViewLoaded()) {
        auto bar = tabs->tabBar();
        const bool under = (controller.edgesForExtendedLayout() & RectEdges::Bottom) != 0 &&
                           (bar->isTranslucent() || controller.extendedLayoutIncludesOpaqueBars());
        // The tab bar lives in another view, so its rectangle is converted to the container's
        // coordinates; that needs a bar that sits in a view tree.
        if (!bar->isHidden() && !under && bar->superview()) {
            const fnd::Rect barFrame =
                transitionView_->convertRectFromView(bar->bounds(), bar.get());
            // A tab bar that starts below the container takes no room: 800 - 820 gives -20, held
            // at 0.
            bottom = std::max(0.0, cg::maxY(bounds) - cg::minY(barFrame));
        }
    }
    return fnd::Rect(bounds.origin.x, bounds.origin.y + top, bounds.width(),
                     std::max(0.0, bounds.height() - top - bottom));
}

void NavigationController::applyBarInsets(ViewController& controller) {
    // A view under a visible bar keeps its safe area clear of it.
    cg::EdgeInsets insets;
    if (!navigationBarHidden_ && controller.isViewLoaded()) {
        const fnd::Rect frame = contentFrameFor(controller);
        const double barBottom = cg::maxY(navigationBar_->frame());
        // Only the part of the view that the bar covers counts. With a bar ending at 94, a view
        // starting at 0 gets 94 and one starting at 94 gets 0, so the bar's room is not taken
        // twice.
        insets.top = std::max(0.0, barBottom - frame.origin.y);
    }
    // Also called when the bar is hidden, so that default insets replace those of an earlier call.
    controller.setBarSafeAreaInsets(insets);
}

void NavigationController::loadView() {
    auto root = create<NavigationLayoutView>(Environment::current().screenBounds());
    root->controller_ = self<NavigationController>();
    transitionView_ = create<NavigationTransitionView>(root->bounds());
    transitionView_->setAutoresizingMask(Autoresizing::FlexibleWidth |
                                         Autoresizing::FlexibleHeight);
    root->addSubview(transitionView_);
    navigationBar_->setHidden(navigationBarHidden_);
    navigationBar_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    // Added after the transition view, which places the bar above the content.
    root->addSubview(navigationBar_);
    setView(root);
    if (auto top = topViewController()) {
        // The view is put in place without appearance calls; viewWillAppear and viewDidAppear pass
        // those on later.
        shown_ = top;
        transitionView_->addSubview(top->view());
        syncBarItems();
    }
    layoutNavigationViews();
}

void NavigationController::layoutNavigationViews() {
    // Doubles as the check that loadView has put the bar into its layout view; until then there is
    // nothing to lay out.
    auto root = std::dynamic_pointer_cast<NavigationLayoutView>(navigationBar_->superview());
    if (!root) {
        return;
    }
    const fnd::Rect bounds = root->bounds();
    transitionView_->setFrame(bounds);
    const double top = root->window() ? root->safeAreaInsets().top : 0;
    // Must come before the content is placed, because contentFrameFor and applyBarInsets read the
    // bar's frame.
    navigationBar_->setFrame(fnd::Rect(0, top, bounds.width(), NavigationBar::defaultHeight()));
    // During a transition the animator moves the views, and a layout pass must not pull them to
    // their final place.
    if (!transitioning_ && shown_ && shown_->isViewLoaded() &&
        shown_->view()->superview() == transitionView_) {
        shown_->view()->setFrame(contentFrameFor(*shown_));
        applyBarInsets(*shown_);
    }
}

void NavigationLayoutView::layoutSubviews() {
    // The link back is weak because the controller owns this view; a strong one would keep both
    // alive.
    if (auto controller = controller_.lock()) {
        controller->layoutNavigationViews();
    }
    View::layoutSubviews();
}

// MARK: appearance

void NavigationController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (topViewController() != shown_ && !transitioning_) {
        showTopIfNeeded(false);
    }
    // Automatic forwarding is turned off for this class, so the shown child gets its appearance
    // calls by hand here and in the three methods below.
    if (shown_) {
        shown_->beginAppearanceTransition(true, animated);
    }
}

void NavigationController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // While a transition runs, didEnd makes the end calls itself, and another one here would have
    // no matching begin.
    if (shown_ && !transitioning_) {
        shown_->endAppearanceTransition();
    }
    finishStackChange();
}

void NavigationController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (shown_ && !transitioning_) {
        shown_->beginAppearanceTransition(false, animated);
    }
}

void NavigationController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (shown_ && !transitioning_) {
        shown_->endAppearanceTransition();
    }
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarStyle() const {
    return topViewController();
}

std::shared_ptr<ViewController> NavigationController::childViewControllerForStatusBarHidden()
    const {
    return topViewController();
}

bool NavigationController::disablesAutomaticKeyboardDismissal() const {
    auto top = topViewController();
    return top ? top->disablesAutomaticKeyboardDismissal()
               : ViewController::disablesAutomaticKeyboardDismissal();
}

fnd::Size NavigationController::preferredContentSize() const {
    const fnd::Size own = ViewController::preferredContentSize();
    // One positive dimension is enough for the own size to win: 320 by 0 is returned as it is,
    // without asking the top.
    if (own.width > 0 || own.height > 0) {
        return own;
    }
    auto top = topViewController();
    return top ? top->preferredContentSize() : own;
}

void NavigationController::preferredContentSizeDidChangeForChildContentContainer(
    ContentContainer& container) {
    auto top = topViewController();
    const fnd::Size own = ViewController::preferredContentSize();
    // A child below the top, or any child while this controller has its own size, does not affect
    // what preferredContentSize returns, so there is nothing to pass on.
    if (top.get() != &container || own.width > 0 || own.height > 0) {
        return;
    }
    // This controller's preferred size follows the top's: pass it on.
    if (auto controller = presentationController(); controller && presentingViewController()) {
        controller->preferredContentSizeDidChangeForChildContentContainer(*this);
    } else if (auto parent = parentViewController()) {
        parent->preferredContentSizeDidChangeForChildContentContainer(*this);
    }
}

void NavigationController::showViewController(const std::shared_ptr<ViewController>& controller,
                                              const std::shared_ptr<Object>& /*sender*/) {
    pushViewController(controller, true);
}

void NavigationController::describeForDump(DumpAttributes& attributes) const {
    ViewController::describeForDump(attributes);
    std::string stack = "[";
    for (size_t i = 0; i < stack_.size(); ++i) {
        stack += (i == 0 ? "" : ", ") + stack_[i]->className();
    }
    // Gives the class names from the root to the top, such as [A, B]; an empty stack gives [].
    attributes.emplace_back("stack", stack + "]");
    if (navigationBarHidden_) {
        attributes.emplace_back("barHidden", "YES");
    }
}

// MARK: swipe back

bool NavigationController::beginInteractivePop() {
    if (!interactivePopEnabled_ || stack_.size() < 2 || transitioning_ || !isOnScreen()) {
        return false;
    }
    if (auto delegate = interactivePopGestureDelegate();
        delegate && !delegate->interactivePopGestureShouldBegin(*this)) {
        return false;
    }
    interactivePop_ = create<PercentDrivenInteractiveTransition>();
    // Pop methods have no parameter for an interaction, so it is left in this field for popAbove
    // to pick up.
    pendingInteraction_ = interactivePop_;
    popViewControllerAnimated(true);
    // Clears what popAbove did not take, for instance when the delegate changed the stack itself;
    // a later ordinary pop would otherwise become interactive.
    pendingInteraction_.reset();
    // No transition started, so there is nothing for the swipe to drive, and the caller is told
    // so.
    if (!transitioning_) {
        interactivePop_.reset();
        return false;
    }
    return true;
}

void NavigationController::updateInteractivePop(double percentComplete) {
    if (interactivePop_) {
        interactivePop_->updateInteractiveTransition(percentComplete);
    }
}

void NavigationController::endInteractivePop(bool complete) {
    // Emptied before finishing or cancelling, so later updates do nothing and a second end call
    // returns early.
    auto pop = std::exchange(interactivePop_, nullptr);
    if (!pop) {
        return;
    }
    if (complete) {
        pop->finishInteractiveTransition();
    } else {
        pop->cancelInteractiveTransition();
    }
}

}  // namespace ui
