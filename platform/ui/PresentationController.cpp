/*
 * Presents view controllers over a window, works out where they go, and takes them down again. The
 * engine checks a request, chooses a presentation controller, lets its delegate adapt the style,
 * links presenter and presented, and hands a plan of callbacks to the transition runner; dismissal
 * runs a matching plan the other way. Each presentation has a container view in the window, which
 * asks the controller for frames whenever it is laid out. The controller keeps the requested style
 * and the effective one apart, and while they differ the platform's own placement replaces the
 * controller's hooks. A cancelled transition has to undo what its start did.
 */
#include "platform/ui/PresentationController.h"

#include <algorithm>
#include <cstdio>

#include "platform/graphics/Geometry.h"
#include "platform/ui/ControllerTransition.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/PresentationEngine.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The styles the engine knows, after resolving the automatic and context
// styles (there are no presentation contexts below the root).
ModalPresentationStyle resolvedStyle(ModalPresentationStyle style) {
    // None becomes full screen here, so a caller for whom None means "do not adapt" must test for
    // it before resolving, as present() and traitsDidChange() do.
    switch (style) {
        case ModalPresentationStyle::Automatic:
            return ModalPresentationStyle::PageSheet;
        case ModalPresentationStyle::None:
        case ModalPresentationStyle::CurrentContext:
            return ModalPresentationStyle::FullScreen;
        case ModalPresentationStyle::OverCurrentContext:
            return ModalPresentationStyle::OverFullScreen;
        default:
            return style;
    }
}

// The size a form sheet takes in a regular width when its content prefers none.
constexpr fnd::Size kFormSheetSize{540, 620};
// The widest a page sheet gets in a regular width.
constexpr double kPageSheetWidth = 704;
// How far a sheet stays below the top of the safe area.
constexpr double kSheetTopGap = 10;
const cg::Color kSheetDimming(0, 0, 0, 0.4);

// Expects a resolved style: Automatic gives false here although it resolves to a page sheet.
bool effectiveIsSheet(ModalPresentationStyle style) {
    return style == ModalPresentationStyle::PageSheet || style == ModalPresentationStyle::FormSheet;
}

}  // namespace

const char* nameOfPresentationStyle(ModalPresentationStyle style) {
    switch (style) {
        case ModalPresentationStyle::Automatic:
            return "automatic";
        case ModalPresentationStyle::None:
            return "none";
        case ModalPresentationStyle::FullScreen:
            return "fullScreen";
        case ModalPresentationStyle::PageSheet:
            return "pageSheet";
        case ModalPresentationStyle::FormSheet:
            return "formSheet";
        case ModalPresentationStyle::CurrentContext:
            return "currentContext";
        case ModalPresentationStyle::Custom:
            return "custom";
        case ModalPresentationStyle::OverFullScreen:
            return "overFullScreen";
        case ModalPresentationStyle::OverCurrentContext:
            return "overCurrentContext";
        case ModalPresentationStyle::Popover:
            return "popover";
    }
    return "?";
}

// MARK: PresentationController

PresentationController::PresentationController(const std::shared_ptr<ViewController>& presented,
                                               const std::shared_ptr<ViewController>& presenting)
    : presented_(presented), presenting_(presenting) {
    // These styles are provisional, since present() sets both again from the presented
    // controller's style at that moment.
    if (presented) {
        style_ = resolvedStyle(presented->modalPresentationStyle());
        effectiveStyle_ = style_;
    }
}

std::shared_ptr<View> PresentationController::presentedView() const {
    auto presented = presentedViewController();
    return presented ? presented->view() : nullptr;
}

fnd::Rect PresentationController::frameOfPresentedViewInContainerView() const {
    return frameForStyle(effectiveStyle_);
}

// Styles other than the two sheets fill the container. In a compact width both sheets become a
// card: in 390 x 844 with a top inset of 47, it starts at 57 and is 787 high. In a regular width
// of 834 a page sheet is 704 wide at x = 65 and reaches the bottom, while a form sheet floats in
// the centre.
fnd::Rect PresentationController::frameForStyle(ModalPresentationStyle style) const {
    auto container = containerView();
    // Without a container, as before the presentation starts, the screen and its insets stand in
    // for it.
    const fnd::Rect bounds =
        container ? container->bounds() : Environment::current().screenBounds();
    if (style != ModalPresentationStyle::PageSheet && style != ModalPresentationStyle::FormSheet) {
        return bounds;
    }
    const double safeTop =
        container ? container->safeAreaInsets().top : Environment::current().safeAreaInsets.top;
    const double top = safeTop + kSheetTopGap;
    // The width class comes from the presenting controller rather than from traitCollection(),
    // whose answer override traits can change.
    auto presenting = presentingViewController();
    const TraitCollection traits =
        presenting ? presenting->traitCollection() : TraitCollection::current();
    if (traits.isHorizontallyCompact()) {
        // A card from below the status bar to the bottom.
        return fnd::Rect(bounds.origin.x, bounds.origin.y + top, bounds.width(),
                         std::max(0.0, bounds.height() - top));
    }
    if (style == ModalPresentationStyle::PageSheet) {
        const double width = std::min(kPageSheetWidth, bounds.width());
        return fnd::Rect(bounds.origin.x + (bounds.width() - width) / 2, bounds.origin.y + top,
                         width, std::max(0.0, bounds.height() - top));
    }
    fnd::Size size = preferredContentSize();
    // Both sides must be positive for the preference to count: 200 x 0 gives the whole default of
    // 540 x 620, not a mix of the two.
    if (size.width <= 0 || size.height <= 0) {
        size = kFormSheetSize;
    }
    // Limiting the size to the container keeps the centring offsets below from going negative. The
    // default size in 834 x 1112 lands at x = 147, y = 246.
    size.width = std::min(size.width, bounds.width());
    size.height = std::min(size.height, bounds.height());
    return fnd::Rect(bounds.origin.x + (bounds.width() - size.width) / 2,
                     bounds.origin.y + (bounds.height() - size.height) / 2, size.width,
                     size.height);
}

ModalPresentationStyle PresentationController::adaptivePresentationStyle() {
    if (auto delegate = this->delegate()) {
        // An answer of None is still an answer and returns here, which is how a delegate keeps a
        // popover from going full screen in a compact width.
        if (auto style = delegate->adaptivePresentationStyleForPresentationController(*this)) {
            return *style;
        }
    }
    return style_ == ModalPresentationStyle::Popover ? ModalPresentationStyle::FullScreen
                                                     : ModalPresentationStyle::None;
}

// The delegate's answer for the given traits wins in any width. Without one, a compact width falls
// back to the question without traits and its default, and a regular width means no adaptation.
ModalPresentationStyle PresentationController::adaptivePresentationStyleForTraitCollection(
    const TraitCollection& traits) {
    if (auto delegate = this->delegate()) {
        if (auto style =
                delegate->adaptivePresentationStyleForPresentationController(*this, traits)) {
            return *style;
        }
    }
    return traits.isHorizontallyCompact() ? adaptivePresentationStyle()
                                          : ModalPresentationStyle::None;
}

void PresentationController::containerViewWillLayoutSubviews() {
    // A custom presentation places its own view, and during a transition the animator is moving
    // the frame, so a layout pass here would disturb either one.
    if (style_ == ModalPresentationStyle::Custom || inTransition_) {
        return;
    }
    if (auto view = presentedView()) {
        view->setFrame(frameOfPresentedViewInContainerView());
    }
}

// The engine consults this just for a presentation that is not adapted; for an adapted one it
// tests the effective style itself, so an override has no say there.
bool PresentationController::shouldRemovePresentersView() const {
    return effectiveStyle_ == ModalPresentationStyle::FullScreen;
}

fnd::Size PresentationController::preferredContentSize() const {
    auto presented = presentedViewController();
    return presented ? presented->preferredContentSize() : fnd::Size{};
}

fnd::Size PresentationController::sizeForChildContentContainer(ContentContainer& /*container*/,
                                                               const fnd::Size& parentSize) {
    return parentSize;
}

// Override traits come first, then those of the presenting controller, then the current ones when
// there is no presenter.
TraitCollection PresentationController::traitCollection() const {
    if (overrideTraits_) {
        return *overrideTraits_;
    }
    auto presenting = presentingViewController();
    return presenting ? presenting->traitCollection() : TraitCollection::current();
}

// Runs the dismissal a user asks for by gesture or tap, with the delegate's consent; dismissing in
// code does not pass through here and so sends none of these messages. When the request is turned
// down, afterDismissal is dropped without being called.
void PresentationController::dismissByUser(std::function<void()> afterDismissal) {
    auto presented = presentedViewController();
    auto presenting = presentingViewController();
    if (!presented || !presenting || presented->isBeingPresented() ||
        presented->isBeingDismissed()) {
        return;
    }
    auto delegate = this->delegate();
    // This is tested before the delegate is asked for consent, so a modal presentation reports
    // just the attempt.
    if (presented->isModalInPresentation()) {
        if (delegate) {
            delegate->presentationControllerDidAttemptToDismiss(*this);
        }
        return;
    }
    if (delegate && !delegate->presentationControllerShouldDismiss(*this)) {
        return;
    }
    if (delegate) {
        delegate->presentationControllerWillDismiss(*this);
    }
    // The end of the dismissal drops the presented controller's reference to this object, so the
    // callback holds one of its own to pass to the delegate. The delegate is held for the same
    // span.
    auto self = this->self<PresentationController>();
    presenting->dismissViewControllerAnimated(
        true, [self, delegate, afterDismissal = std::move(afterDismissal)] {
            if (delegate) {
                delegate->presentationControllerDidDismiss(*self);
            }
            if (afterDismissal) {
                afterDismissal();
            }
        });
}

// MARK: TransitionView

void TransitionView::layoutSubviews() {
    auto controller = presentationController();
    if (!controller) {
        View::layoutSubviews();
        return;
    }
    // An adapted presentation skips the controller's layout hooks, because those place views for
    // the style it was asked for and not for the one on screen.
    if (controller->isAdapted()) {
        // Shown as one of the platform's own styles: placed here.
        auto presented = controller->presentedViewController();
        // Checking that the view is loaded keeps a layout pass from loading it, and the frame is
        // left to the animator while a transition runs.
        if (presented && presented->isViewLoaded() && !controller->inTransition_) {
            presented->view()->setFrame(
                controller->frameForStyle(controller->effectivePresentationStyle()));
        }
        View::layoutSubviews();
        return;
    }
    controller->containerViewWillLayoutSubviews();
    View::layoutSubviews();
    controller->containerViewDidLayoutSubviews();
}

void TransitionView::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    auto controller = presentationController();
    if (!controller) {
        return;
    }
    attributes.emplace_back("presentation",
                            nameOfPresentationStyle(controller->effectivePresentationStyle()));
    // A popover shown full screen in a compact width is dumped with presentation "fullScreen" and
    // adaptedFrom "popover".
    if (controller->isAdapted()) {
        attributes.emplace_back("adaptedFrom",
                                nameOfPresentationStyle(controller->presentationStyle()));
    }
}

// MARK: PresentationEngine

namespace {

// A refused request ends with this message on stderr; the callers then return without running the
// completion.
void refuse(const ViewController& presented, const ViewController& context, const char* reason) {
    std::fprintf(stderr, "Attempt to present %s on %s: %s.\n", presented.className().c_str(),
                 context.className().c_str(), reason);
}

// Takes the effective style, so a popover fades while one adapted to full screen slides up like
// the rest.
std::shared_ptr<ViewControllerAnimatedTransitioning> platformAnimator(ModalPresentationStyle style,
                                                                      bool presenting) {
    if (style == ModalPresentationStyle::Popover) {
        return detail::fadeAnimator(presenting);
    }
    return detail::coverVerticalAnimator(presenting);
}

// Ends an appearance that a cancelled transition began: the other way
// round, at once.
void revertAppearance(ViewController& controller) {
    // The state has to be read before the next call starts a new transition and changes it. A
    // controller that was appearing is sent through a disappearance, and one that was disappearing
    // through an appearance.
    const bool wasAppearing = controller.appearanceState() == AppearanceState::Appearing;
    controller.beginAppearanceTransition(!wasAppearing, false);
    controller.endAppearanceTransition();
}

}  // namespace

// The presenter is not known yet when an anchor is being set up, so it is null here and present()
// fills it in.
std::shared_ptr<PresentationController> PresentationEngine::makePopoverController(
    const std::shared_ptr<ViewController>& presented) {
    return create<PopoverPresentationController>(presented, nullptr);
}

// Refusals return before the two controllers are linked and before a container exists, so nothing
// is left to undo. After that the work is split over the plan's callbacks: the start, the placing
// of frames, the end, and the final completion.
void PresentationEngine::present(ViewController& source,
                                 const std::shared_ptr<ViewController>& presented, bool animated,
                                 Completion completion) {
    assertMainThread();
    if (!presented) {
        return;
    }
    // A child controller presents from the top of its hierarchy, so two children of one parent
    // share a single presentation slot.
    auto context = source.rootMostAncestor();
    if (context->presented_) {
        refuse(*presented, *context, "it is already presenting a controller");
        return;
    }
    if (context->beingPresented_ || context->beingDismissed_) {
        refuse(*presented, *context, "a transition is in progress");
        return;
    }
    if (presented->parentViewController() || presented->presenting_.lock() ||
        presented.get() == context.get()) {
        refuse(*presented, *context, "it is shown elsewhere already");
        return;
    }
    // Asking whether the view is loaded first keeps this check from loading it.
    auto window = context->isViewLoaded() ? context->view()->window() : nullptr;
    if (!window) {
        refuse(*presented, *context, "its view is not in the window hierarchy");
        return;
    }

    const ModalPresentationStyle style = resolvedStyle(presented->modalPresentationStyle());
    auto transitioning = presented->transitioningDelegate();
    auto sourceController = source.self<ViewController>();
    std::shared_ptr<PresentationController> controller;
    if (style == ModalPresentationStyle::Custom && transitioning) {
        controller = transitioning->presentationControllerForPresentedViewController(
            presented, context, sourceController);
    }
    if (!controller && style == ModalPresentationStyle::Popover) {
        // A popover controller set up before presenting is taken over with its anchor and
        // delegate; a missing one, or one of another type, is replaced by a new one.
        controller = presented->presentationController_;
        if (!std::dynamic_pointer_cast<PopoverPresentationController>(controller)) {
            controller = makePopoverController(presented);
        }
    }
    // Also reached by a custom style whose transitioning delegate is absent or supplies no
    // controller.
    if (!controller) {
        controller = create<PresentationController>(presented, context);
    }
    // The controller may have been made earlier without a presenter, or by the transitioning
    // delegate, so the engine sets its links and styles itself.
    controller->presented_ = presented;
    controller->presenting_ = context;
    controller->style_ = style;
    controller->effectiveStyle_ = style;

    auto popover = std::dynamic_pointer_cast<PopoverPresentationController>(controller);
    // The delegate prepares before the adaptation is worked out and before the anchor is checked,
    // so it can still set an anchor here.
    if (popover) {
        if (auto delegate = popover->popoverDelegate()) {
            delegate->prepareForPopoverPresentation(*popover);
        }
    }
    const ModalPresentationStyle adapted =
        controller->adaptivePresentationStyleForTraitCollection(context->traitCollection());
    if (adapted != ModalPresentationStyle::None && resolvedStyle(adapted) != style) {
        controller->effectiveStyle_ = resolvedStyle(adapted);
    }
    if (popover && !controller->isAdapted() && !popover->hasAnchor()) {
        refuse(*presented, *context, "a popover needs a source view or a bar button item");
        return;
    }
    // The callbacks below capture these two values, so one transition keeps to the same choice
    // even if the traits change while it runs.
    const bool adaptedNow = controller->isAdapted();
    const ModalPresentationStyle effective = controller->effectiveStyle_;

    // The presenter holds the presented controller, while the link back is weak, so the pair does
    // not keep itself alive.
    presented->presentationController_ = controller;
    context->presented_ = presented;
    presented->presenting_ = context;

    auto container = create<TransitionView>(window->bounds());
    container->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    if (effectiveIsSheet(controller->effectiveStyle_)) {
        // Sheets dim what lies behind them.
        container->setBackgroundColor(kSheetDimming);
    }
    container->presentationController_ = controller;
    controller->container_ = container;
    window->addSubview(container);

    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<ViewControllerInteractiveTransitioning> interaction;
    if (style == ModalPresentationStyle::Custom && !adaptedNow && transitioning) {
        animator = transitioning->animationControllerForPresentedController(presented, context,
                                                                            sourceController);
        // Interaction depends on an animator, so it is asked for only when the delegate has
        // supplied one.
        if (animator) {
            interaction = transitioning->interactionControllerForPresentation(animator);
        }
    }
    if (!animator) {
        animator = animated ? platformAnimator(effective, true) : detail::immediateAnimator();
    }
    const bool removes = adaptedNow ? effective == ModalPresentationStyle::FullScreen
                                    : controller->shouldRemovePresentersView();

    presented->loadViewIfNeeded();

    detail::TransitionPlan plan;
    plan.setup.container = container;
    plan.setup.from = context;
    plan.setup.to = presented;
    plan.setup.animated = animated;
    plan.setup.presentationStyle = effective;
    plan.setup.animator = animator;
    plan.interaction = interaction;
    plan.participants = {context, presented};
    // The delegate hears of the style before any appearance callback. None tells it that the
    // presentation did not adapt.
    plan.willStart = [=](const std::shared_ptr<TransitionCoordinator>& coordinator) {
        if (auto delegate = controller->delegate()) {
            delegate->presentationControllerWillPresentWithAdaptiveStyle(
                *controller, adaptedNow ? effective : ModalPresentationStyle::None, coordinator);
        }
        presented->beingPresented_ = true;
        controller->inTransition_ = true;
        if (removes) {
            context->beginAppearanceTransition(false, animated);
        }
        presented->beginAppearanceTransition(true, animated);
        if (!adaptedNow) {
            controller->presentationTransitionWillBegin();
        }
    };
    // What moves is presentedView(), which may be a wrapper such as a popover's box, unless the
    // presentation is adapted; then it is the content's own view.
    plan.placeFrames = [=](TransitionContext::Setup& setup) {
        setup.toView = adaptedNow ? presented->view() : controller->presentedView();
        setup.finalFrameOfTo = adaptedNow ? controller->frameForStyle(effective)
                                          : controller->frameOfPresentedViewInContainerView();
        if (removes) {
            auto view = context->view();
            setup.fromView = view;
            // The presenter's view lies outside the container, so its bounds are converted into
            // the coordinates the animator works in.
            setup.initialFrameOfFrom = container->convertRectFromView(view->bounds(), view.get());
            setup.finalFrameOfFrom = setup.initialFrameOfFrom;
        }
    };
    plan.didEnd = [=](bool completed) {
        controller->inTransition_ = false;
        if (completed) {
            // The presenter's view leaves the window only now, since it has to stay visible behind
            // the incoming one until the transition ends. Its superview and index are kept for the
            // dismissal: the second of three subviews is stored as index 1.
            if (removes) {
                auto view = context->view();
                if (auto superview = view->superview()) {
                    const auto& siblings = superview->subviews();
                    controller->presenterSuperview_ = superview;
                    controller->presenterIndex_ = static_cast<size_t>(
                        std::find(siblings.begin(), siblings.end(), view) - siblings.begin());
                    controller->presenterViewRemoved_ = true;
                    view->removeFromSuperview();
                }
            }
            // Laid out before it is said to have appeared.
            container->setNeedsLayout();
            container->layoutIfNeeded();
        }
        if (!adaptedNow) {
            controller->presentationTransitionDidEnd(completed);
        }
        if (removes) {
            if (completed) {
                context->endAppearanceTransition();
            } else {
                revertAppearance(*context);
            }
        }
        if (completed) {
            presented->endAppearanceTransition();
        } else {
            revertAppearance(*presented);
        }
        presented->beingPresented_ = false;
        // After a cancellation the links and the container go, so the same controller can be
        // presented again.
        if (!completed) {
            context->presented_.reset();
            presented->presenting_.reset();
            presented->presentationController_.reset();
            container->removeFromSuperview();
        }
    };
    // The status bar is refreshed however the transition ended, but the completion runs only after
    // a completed one.
    plan.finally = [completion = std::move(completion)](bool completed) {
        Application::sharedApplication()->updateStatusBarAppearance();
        if (completed && completion) {
            completion();
        }
    };
    detail::runTransition(std::move(plan));
}

namespace {

void dismissPresentation(const std::shared_ptr<ViewController>& target, bool animated,
                         bool platformOnly, std::function<void()> completion);

}  // namespace

// Dismisses what the caller's root presents or, if it presents nothing, the root itself. With A
// presenting B and B presenting C, a call on C or B takes down C, and a call on A takes down B
// together with C. With nothing to dismiss it returns without running the completion.
void PresentationEngine::dismiss(ViewController& caller, bool animated, Completion completion) {
    assertMainThread();
    auto context = caller.rootMostAncestor();
    std::shared_ptr<ViewController> target = context->presented_;
    if (!target) {
        if (!context->presenting_.lock()) {
            return;
        }
        target = context;
    }
    if (target->beingPresented_ || target->beingDismissed_) {
        std::fprintf(stderr, "Attempt to dismiss %s while a transition is in progress.\n",
                     target->className().c_str());
        return;
    }
    dismissPresentation(target, animated, false, std::move(completion));
}

namespace {

void dismissPresentation(const std::shared_ptr<ViewController>& target, bool animated,
                         bool platformOnly, std::function<void()> completion) {
    // What the target presents in turn goes first, at once.
    if (auto above = target->presentedViewController();
        above && above->presentingViewController() == target) {
        // Working from the top down keeps a controller from losing its presenter while it is still
        // shown. The platformOnly flag keeps these inner dismissals on the immediate animator,
        // without asking a transitioning delegate.
        dismissPresentation(above, false, true, nullptr);
    }
    auto presenter = target->presentingViewController();
    auto controller = target->presentationController();
    if (!presenter || !controller) {
        return;
    }
    PresentationEngine::finishDismissal(target, presenter, controller, animated, platformOnly,
                                        std::move(completion));
}

}  // namespace

// Runs the counterpart of present()'s plan, with the target as the side that leaves. The presenter
// takes part in the appearance callbacks only if its view had been removed.
void PresentationEngine::finishDismissal(const std::shared_ptr<ViewController>& target,
                                         const std::shared_ptr<ViewController>& presenter,
                                         const std::shared_ptr<PresentationController>& controller,
                                         bool animated, bool platformOnly, Completion completion) {
    const bool adaptedNow = controller->isAdapted();
    const ModalPresentationStyle effective = controller->effectiveStyle_;
    auto container = controller->containerView();
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    std::shared_ptr<ViewControllerInteractiveTransitioning> interaction;
    auto transitioning = target->transitioningDelegate();
    if (!platformOnly && controller->style_ == ModalPresentationStyle::Custom && !adaptedNow &&
        transitioning) {
        animator = transitioning->animationControllerForDismissedController(target);
        if (animator) {
            interaction = transitioning->interactionControllerForDismissal(animator);
        }
    }
    if (!animator) {
        animator = animated && !platformOnly ? platformAnimator(effective, false)
                                             : detail::immediateAnimator();
    }
    // Relies on what the presentation really did and not on the current style, which may have
    // changed with the size class since then.
    const bool restores = controller->presenterViewRemoved_;

    detail::TransitionPlan plan;
    plan.setup.container = container;
    plan.setup.from = target;
    plan.setup.to = presenter;
    plan.setup.animated = animated;
    plan.setup.presentationStyle = effective;
    plan.setup.animator = animator;
    plan.interaction = interaction;
    plan.participants = {target, presenter};
    // Returns the presenter's view to its remembered place among its siblings. If the old
    // superview is gone, the container's window takes it instead.
    auto putPresenterBack = [presenter, controller, container] {
        auto view = presenter->view();
        auto superview = controller->presenterSuperview_.lock();
        if (!superview && container) {
            superview = container->window();
        }
        if (superview) {
            superview->insertSubview(view, controller->presenterIndex_);
        }
    };
    plan.willStart = [=](const std::shared_ptr<TransitionCoordinator>&) {
        target->beingDismissed_ = true;
        controller->inTransition_ = true;
        target->beginAppearanceTransition(false, animated);
        if (restores) {
            presenter->beginAppearanceTransition(true, animated);
            // The view has to be back in the hierarchy before the animation, or nothing would show
            // behind the leaving one.
            putPresenterBack();
        }
        if (!adaptedNow) {
            controller->dismissalTransitionWillBegin();
        }
    };
    plan.placeFrames = [=](TransitionContext::Setup& setup) {
        setup.fromView = adaptedNow ? target->view() : controller->presentedView();
        // A presentation controller may have no view to give, in which case the frames stay unset.
        if (setup.fromView) {
            setup.initialFrameOfFrom = setup.fromView->frame();
            setup.finalFrameOfFrom = setup.initialFrameOfFrom;
        }
        if (restores) {
            setup.toView = presenter->view();
            setup.initialFrameOfTo = setup.toView->frame();
            setup.finalFrameOfTo = setup.initialFrameOfTo;
        }
    };
    plan.didEnd = [=](bool completed) {
        controller->inTransition_ = false;
        if (completed && container) {
            container->removeFromSuperview();
        }
        if (!adaptedNow) {
            controller->dismissalTransitionDidEnd(completed);
        }
        // A cancelled dismissal leaves the presentation up, so the presenter's view, put back at
        // the start, comes out again.
        if (restores && !completed) {
            presenter->view()->removeFromSuperview();
        }
        if (completed) {
            target->endAppearanceTransition();
        } else {
            revertAppearance(*target);
        }
        if (restores) {
            if (completed) {
                presenter->endAppearanceTransition();
            } else {
                revertAppearance(*presenter);
            }
        }
        target->beingDismissed_ = false;
        // The links are cut only on completion, after the callbacks that need them. The lambda's
        // own copies keep the target and the controller alive meanwhile.
        if (completed) {
            presenter->presented_.reset();
            target->presenting_.reset();
            target->presentationController_.reset();
            controller->container_.reset();
        }
    };
    plan.finally = [completion = std::move(completion)](bool completed) {
        Application::sharedApplication()->updateStatusBarAppearance();
        if (completed && completion) {
            completion();
        }
    };
    detail::runTransition(std::move(plan));
}

// Walks up the chain of presentations from the root and works out each effective style anew, from
// the requested style and not the last effective one. That lets a popover that went full screen in
// a narrow width turn back into a popover when the width is regular again.
void PresentationEngine::traitsDidChange(ViewController& root) {
    for (auto presented = root.presentedViewController(); presented;
         presented = presented->presentedViewController()) {
        auto controller = presented->presentationController();
        if (!controller) {
            break;
        }
        auto context = controller->presentingViewController();
        const ModalPresentationStyle adapted =
            controller->adaptivePresentationStyleForTraitCollection(
                context ? context->traitCollection() : TraitCollection::current());
        const ModalPresentationStyle effective =
            adapted == ModalPresentationStyle::None ? controller->style_ : resolvedStyle(adapted);
        if (effective != controller->effectiveStyle_) {
            controller->effectiveStyle_ = effective;
            if (auto popover =
                    std::dynamic_pointer_cast<PopoverPresentationController>(controller)) {
                // The style alone does not move views: the popover has to put its content into the
                // box or take it out.
                popover->arrangeViews();
            }
        }
        // Layout is requested even when the style stays the same, because frames depend on the
        // traits too: a page sheet changes from a centred column to a card of full width.
        if (auto container = controller->containerView()) {
            container->setNeedsLayout();
        }
    }
}

}  // namespace ui
