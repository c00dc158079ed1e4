/*
 * Base view controller: loads its view on demand, runs the appearance callbacks, keeps parent and
 * child links, and passes traits, sizes and memory warnings down the tree. Control starts either
 * at view(), which ends in viewDidLoad, or at the window move callbacks and
 * beginAppearanceTransition, which load the view first and then forward to children.
 * appearanceState_ guards the callbacks, so a begin must come before its end and a repeated begin
 * is dropped. Questions a controller can't answer itself, such as its traits, its navigation
 * controller or its presenter, go up through parent_. Presenting and dismissing are handed to
 * PresentationEngine.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/PresentationEngine.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerTransitioning.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The process-wide hook list. Tokens count up from 1, and removing a hook doesn't free its token
// for reuse.
struct LoadViewHooks {
    int next = 1;
    std::vector<std::pair<int, ViewController::LoadViewHook>> hooks;
};

LoadViewHooks& loadViewHooks() {
    // Made on first use and not deleted, so code that runs during static destruction can still
    // reach it.
    static auto* hooks = new LoadViewHooks;
    return *hooks;
}

}  // namespace

// MARK: PreviewingContext

PreviewingContext::PreviewingContext(std::weak_ptr<PreviewingDelegate> delegate,
                                     std::weak_ptr<View> sourceView)
    : delegate_(std::move(delegate)), sourceView_(std::move(sourceView)) {
    // The rectangle is a snapshot of the bounds at registration. If the view is already gone,
    // sourceRect_ keeps its default.
    if (auto view = sourceView_.lock()) {
        sourceRect_ = view->bounds();
    }
}

// MARK: PreviewAction

std::shared_ptr<PreviewAction> PreviewAction::actionWithTitle(std::string title,
                                                              PreviewActionStyle style,
                                                              Handler handler) {
    return create<PreviewAction>(std::move(title), style, std::move(handler));
}

// A group carries sub-actions and an empty handler; group_ is what makes perform() skip it.
std::shared_ptr<PreviewAction> PreviewAction::actionGroupWithTitle(std::string title,
                                                                   PreviewActionStyle style,
                                                                   Actions actions) {
    auto group = create<PreviewAction>(std::move(title), style, Handler());
    group->group_ = true;
    group->actions_ = std::move(actions);
    return group;
}

void PreviewAction::perform(ViewController& previewed) {
    // Calling an empty std::function throws, so an action made without a handler has to be
    // filtered out here.
    if (handler_ && !group_) {
        handler_(*this, previewed);
    }
}

// MARK: ViewController

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
    // The view may be held elsewhere and outlive its controller, so its back link is cleared.
    if (view_) {
        view_->viewController_.reset();
    }
}

// MARK: the view

std::shared_ptr<View> ViewController::view() {
    // May still return null when called from inside loadView() before a view is set, because
    // loadViewIfNeeded() returns at once during loading.
    loadViewIfNeeded();
    return view_;
}

// Swaps the view and keeps the back links in step. Setting null unloads the view: the next view()
// call runs loadView() and viewDidLoad() again.
void ViewController::setView(std::shared_ptr<View> view) {
    assertMainThread();
    if (view_ == view) {
        return;
    }
    if (view_) {
        // The old view must let go first, or it would go on naming a controller that no longer
        // shows it.
        view_->viewController_.reset();
    }
    view_ = std::move(view);
    if (view_) {
        view_->viewController_ = self<ViewController>();
    }
}

void ViewController::loadViewIfNeeded() {
    // loadingView_ stops the recursion that would follow when a loadView() override calls view().
    if (view_ || loadingView_) {
        return;
    }
    loadingView_ = true;
    loadView();
    // Covers a loadView() that set nothing, for example after a layout failed to load. From here
    // on the hooks and viewDidLoad() can count on a view.
    if (!view_) {
        setView(create<View>(Environment::current().screenBounds()));
    }
    // A copy: a hook may register another.
    const auto hooks = loadViewHooks().hooks;
    // Hooks run in registration order, after the view is set and before viewDidLoad(). One removed
    // during this loop still runs, since the loop walks the copy.
    for (const auto& [token, hook] : hooks) {
        hook(*this);
    }
    loadingView_ = false;
    viewDidLoad();
}

// Without a nib name the view is a plain one the size of the screen. Otherwise this controller is
// passed to the layout builder, which may set the view itself.
void ViewController::loadView() {
    if (nibName_.empty()) {
        setView(create<View>(Environment::current().screenBounds()));
        return;
    }
    auto objects = Layouts::instantiate(nibName_, self<fnd::Object>());
    if (!objects) {
        std::fprintf(stderr, "Could not load the layout named \"%s\" for %s.\n", nibName_.c_str(),
                     className().c_str());
        // view_ stays null here, and loadViewIfNeeded() then supplies an empty view.
        return;
    }
    if (view_) {
        return;
    }
    // The builder did not set the view: the layout's first view becomes it.
    for (const auto& object : *objects) {
        // Objects that aren't views are skipped. If the layout holds no view at all, the fallback
        // in loadViewIfNeeded() applies.
        if (auto view = std::dynamic_pointer_cast<View>(object)) {
            setView(view);
            return;
        }
    }
}

// The caller has to keep the token, as it is the only key removeLoadViewHook() takes. Views that
// are already loaded don't trigger the new hook.
int ViewController::addLoadViewHook(LoadViewHook hook) {
    auto& hooks = loadViewHooks();
    const int token = hooks.next++;
    hooks.hooks.emplace_back(token, std::move(hook));
    return token;
}

void ViewController::removeLoadViewHook(int token) {
    auto& hooks = loadViewHooks().hooks;
    // An unknown or already removed token matches nothing and leaves the list as it was.
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(),
                               [token](const auto& entry) { return entry.first == token; }),
                hooks.end());
}

// MARK: life cycle

void ViewController::viewWillAppear(bool /*animated*/) {}
void ViewController::viewDidAppear(bool /*animated*/) {}
void ViewController::viewWillDisappear(bool /*animated*/) {}
void ViewController::viewDidDisappear(bool /*animated*/) {}

void ViewController::updateViewConstraints() {
    // Doesn't force a load: a controller without a view has no constraints to update.
    if (view_) {
        view_->updateConstraints();
    }
}

void ViewController::traitCollectionDidChange(const std::optional<TraitCollection>& /*previous*/) {}

// Moves the state machine into Appearing or Disappearing. A change of direction halfway is
// allowed: Appearing, then begin(false), gives viewWillDisappear, and the following end gives
// viewDidDisappear without viewDidAppear having run. A second begin in the same direction does
// nothing.
void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    const bool changes = isAppearing ? (appearanceState_ == AppearanceState::Disappeared ||
                                        appearanceState_ == AppearanceState::Disappearing)
                                     : (appearanceState_ == AppearanceState::Appeared ||
                                        appearanceState_ == AppearanceState::Appearing);
    if (!changes) {
        return;
    }
    // The state is set before the callbacks, so a nested begin in the same direction is dropped.
    // The animated flag is kept for endAppearanceTransition(), which takes no arguments.
    appearanceState_ = isAppearing ? AppearanceState::Appearing : AppearanceState::Disappearing;
    appearanceAnimated_ = animated;
    if (isAppearing) {
        // The order matters to overrides: the view exists and the traits are up to date by the
        // time viewWillAppear() runs.
        loadViewIfNeeded();
        notifyTraitsIfChanged();
        viewWillAppear(animated);
    } else {
        viewWillDisappear(animated);
    }
    // Containers that return false here must send the transitions to their children themselves.
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        forwardAppearanceToChildren(true, isAppearing, animated);
    }
}

// Completes whichever transition is open and does nothing if none is, so an unmatched end is
// harmless. The state changes before the callback, which therefore sees the final value.
void ViewController::endAppearanceTransition() {
    if (appearanceState_ == AppearanceState::Appearing) {
        appearanceState_ = AppearanceState::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearanceState_ == AppearanceState::Disappearing) {
        appearanceState_ = AppearanceState::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods()) {
        forwardAppearanceToChildren(false, std::nullopt, appearanceAnimated_);
    }
}

// One walk serves both halves. The appearing value is read only when begin is true, which is why
// the end call can pass nullopt.
void ViewController::forwardAppearanceToChildren(bool begin, std::optional<bool> appearing,
                                                 bool animated) {
    // Callbacks may add or remove children, so the loop runs over a copy that also keeps them
    // alive.
    const auto children = children_;
    for (const auto& child : children) {
        if (begin) {
            // Only the children shown inside this controller's view.
            if (child->view_ && view_ && child->view_->isDescendantOfView(view_.get())) {
                child->beginAppearanceTransition(*appearing, animated);
            }
        } else if (child->appearanceState_ == AppearanceState::Appearing ||
                   child->appearanceState_ == AppearanceState::Disappearing) {
            child->endAppearanceTransition();
        }
    }
}

// Starts an appearance transition when the view enters or leaves a window. A hidden window matches
// neither branch. Only the settled states react, so a transition someone else has begun is left to
// them.
void ViewController::viewWillMoveToWindow(Window* window) {
    if (auto parent = parent_.lock();
        parent && !parent->shouldAutomaticallyForwardAppearanceMethods()) {
        // The parent tells this child itself.
        return;
    }
    if (window != nullptr && !window->isHidden()) {
        if (appearanceState_ == AppearanceState::Disappeared) {
            // Marks the transition as begun here, so viewDidMoveToWindow() doesn't end one that a
            // container or presentation is still running.
            appearingByWindow_ = true;
            beginAppearanceTransition(true, false);
        }
    } else if (window == nullptr && appearanceState_ == AppearanceState::Appeared) {
        appearingByWindow_ = true;
        beginAppearanceTransition(false, false);
    }
}

void ViewController::viewDidMoveToWindow() {
    if (!appearingByWindow_) {
        return;
    }
    // Cleared before any callback runs, so a nested window move starts from a clean flag.
    appearingByWindow_ = false;
    if (appearanceState_ == AppearanceState::Appearing && view_ && view_->window()) {
        // Layout is brought up to date first, so viewDidAppear() sees final frames.
        view_->layoutIfNeeded();
    }
    endAppearanceTransition();
}

// Reports traits only when they differ from the last ones reported. lastTraits_ is empty the first
// time, so that call always notifies, with nullopt as the previous value.
void ViewController::notifyTraitsIfChanged() {
    const TraitCollection traits = traitCollection();
    if (lastTraits_ && *lastTraits_ == traits) {
        return;
    }
    // The new traits are stored before the callback; a nested call then finds them equal and
    // stops.
    const std::optional<TraitCollection> previous = std::exchange(lastTraits_, traits);
    traitCollectionDidChange(previous);
}

// Goes parent first, then children, then the presented controller. Stopping at a controller that
// has no traits yet also skips everything below it.
void ViewController::notifyTraitsInTree() {
    if (!lastTraits_) {
        // Not shown yet: it learns its traits as it first appears.
        return;
    }
    notifyTraitsIfChanged();
    const auto children = children_;
    for (const auto& child : children) {
        child->notifyTraitsInTree();
    }
    if (auto presented = presented_) {
        presented->notifyTraitsInTree();
    }
}

// MARK: title and bar items

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // The bars show the title unless told otherwise.
    if (navigationItem_) {
        navigationItem_->setTitle(title_);
    }
    if (tabBarItem_) {
        tabBarItem_->setTitle(title_);
    }
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = create<NavigationItem>(title_);
    }
    return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = create<TabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) {
    // Passing null drops the current item, and the next tabBarItem() call makes a new one from the
    // title.
    tabBarItem_ = std::move(item);
    if (auto tabs = tabBarController()) {
        tabs->tabBarItemsDidChange();
    }
}

void ViewController::setEditing(bool editing, bool /*animated*/) {
    editing_ = editing;
}

// MARK: layout preferences

fnd::Size ViewController::preferredContentSize() const {
    return preferredContentSize_;
}

void ViewController::setPreferredContentSize(const fnd::Size& size) {
    if (size == preferredContentSize_) {
        return;
    }
    preferredContentSize_ = size;
    // Exactly one listener is told: the presentation controller while this controller is
    // presented, otherwise the parent. With neither, the size is just stored.
    if (presentationController_ && presenting_.lock()) {
        presentationController_->preferredContentSizeDidChangeForChildContentContainer(*this);
    } else if (auto parent = parent_.lock()) {
        parent->preferredContentSizeDidChangeForChildContentContainer(*this);
    }
}

void ViewController::setEdgesForExtendedLayout(RectEdge edges) {
    edgesForExtendedLayout_ = edges;
    // The parent's view is the one marked, since the parent places this controller's view.
    if (auto parent = parent_.lock(); parent && parent->view_) {
        parent->view_->setNeedsLayout();
    }
}

void ViewController::setExtendedLayoutIncludesOpaqueBars(bool includes) {
    extendedLayoutIncludesOpaqueBars_ = includes;
    if (auto parent = parent_.lock(); parent && parent->view_) {
        parent->view_->setNeedsLayout();
    }
}

// Insets added by the app, kept apart from the ones for bars so that neither setter overwrites the
// other.
void ViewController::setAdditionalSafeAreaInsets(const cg::EdgeInsets& insets) {
    additionalSafeAreaInsets_ = insets;
    if (view_) {
        view_->setNeedsLayout();
        view_->safeAreaInsetsDidChange();
    }
}

void ViewController::setBarSafeAreaInsets(const cg::EdgeInsets& insets) {
    // Equal insets return early; otherwise setting them during a layout pass would request another
    // pass each time.
    if (insets == barSafeAreaInsets_) {
        return;
    }
    barSafeAreaInsets_ = insets;
    if (view_) {
        view_->setNeedsLayout();
        view_->safeAreaInsetsDidChange();
    }
}

// The two sources add up per edge: an additional top of 10 and a bar top of 64 give 74.
cg::EdgeInsets ViewController::extraSafeAreaInsets() const {
    return {additionalSafeAreaInsets_.top + barSafeAreaInsets_.top,
            additionalSafeAreaInsets_.left + barSafeAreaInsets_.left,
            additionalSafeAreaInsets_.bottom + barSafeAreaInsets_.bottom,
            additionalSafeAreaInsets_.right + barSafeAreaInsets_.right};
}

// MARK: containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    assertMainThread();
    if (!child || child.get() == this) {
        return;
    }
    if (child->parent_.lock().get() == this) {
        return;
    }
    // A child has one parent at a time. Leaving the old one also drops its trait override there.
    if (child->parent_.lock()) {
        child->removeFromParentViewController();
    }
    // Runs before either link is made, so an override that looks at parent_ or the ancestors finds
    // none yet.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = self<ViewController>();
}

void ViewController::removeFromParentViewController() {
    assertMainThread();
    auto parent = parent_.lock();
    if (!parent) {
        return;
    }
    // The parent's list may hold the last strong reference; without this one the controller could
    // be destroyed in the middle of the method.
    const auto keep = self<ViewController>();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    // Overrides are keyed by raw address. A leftover entry could match a different controller
    // later allocated at the same address.
    parent->childTraitOverrides_.erase(
        std::remove_if(parent->childTraitOverrides_.begin(), parent->childTraitOverrides_.end(),
                       [this](const auto& entry) { return entry.first == this; }),
        parent->childTraitOverrides_.end());
    parent_.reset();
    // Called after the links are cut, so navigationController() and similar lookups already return
    // null inside it.
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController* /*parent*/) {}
void ViewController::didMoveToParentViewController(ViewController* /*parent*/) {}

// Finds the nearest match above this controller. The search starts at the parent, so a navigation
// controller doesn't return itself.
std::shared_ptr<NavigationController> ViewController::navigationController() const {
    for (auto controller = parent_.lock(); controller; controller = controller->parent_.lock()) {
        if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
            return navigation;
        }
    }
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto controller = parent_.lock(); controller; controller = controller->parent_.lock()) {
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller)) {
            return tabs;
        }
    }
    return nullptr;
}

// Replaces the override for one child, or removes it when traits is empty. Erasing first keeps at
// most one entry per child.
void ViewController::setOverrideTraitCollection(std::optional<TraitCollection> traits,
                                                const ViewController& child) {
    auto& overrides = childTraitOverrides_;
    overrides.erase(std::remove_if(overrides.begin(), overrides.end(),
                                   [&child](const auto& entry) { return entry.first == &child; }),
                    overrides.end());
    if (traits) {
        overrides.emplace_back(&child, *traits);
    }
    const auto children = children_;
    // The child is told only if it is in children_. An override set before the child is added is
    // stored and read later through traitCollection().
    for (const auto& candidate : children) {
        if (candidate.get() == &child) {
            candidate->notifyTraitsInTree();
        }
    }
}

std::optional<TraitCollection> ViewController::overrideTraitCollectionForChildViewController(
    const ViewController& child) const {
    for (const auto& [controller, traits] : childTraitOverrides_) {
        if (controller == &child) {
            return traits;
        }
    }
    return std::nullopt;
}

// Returns this controller itself when it has no parent.
std::shared_ptr<ViewController> ViewController::rootMostAncestor() {
    auto controller = self<ViewController>();
    while (auto parent = controller->parent_.lock()) {
        controller = parent;
    }
    return controller;
}

// MARK: presentation

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    // The whole context (the root-most ancestor) shares one presented controller.
    const ViewController* controller = this;
    while (auto parent = controller->parent_.lock()) {
        controller = parent.get();
    }
    return controller->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    for (const ViewController* controller = this; controller != nullptr;
         controller = controller->parent_.lock().get()) {
        // A child inside a presented container has no presenter of its own and reports its nearest
        // ancestor's.
        if (auto presenting = controller->presenting_.lock()) {
            return presenting;
        }
    }
    return nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller,
                                           bool animated, Completion completion) {
    PresentationEngine::present(*this, controller, animated, std::move(completion));
}

void ViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
    PresentationEngine::dismiss(*this, animated, std::move(completion));
}

// Pushes when there is a navigation controller above, and otherwise presents modally. Both are
// animated.
void ViewController::showViewController(const std::shared_ptr<ViewController>& controller,
                                        const std::shared_ptr<Object>& /*sender*/) {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(controller, true);
        return;
    }
    presentViewController(controller, true, nullptr);
}

void ViewController::setModalPresentationStyle(ModalPresentationStyle style) {
    modalPresentationStyle_ = style;
    // A popover controller made ahead for another style is dropped.
    if (!presenting_.lock() && presentationController_ &&
        style != ModalPresentationStyle::Popover) {
        presentationController_.reset();
    }
}

// Makes the popover controller ahead of presentation, so callers can configure it. For other
// styles this returns what is already set, which may be null.
std::shared_ptr<PresentationController> ViewController::presentationController() {
    if (!presentationController_ && modalPresentationStyle_ == ModalPresentationStyle::Popover) {
        presentationController_ = PresentationEngine::makePopoverController(self<ViewController>());
    }
    return presentationController_;
}

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
    // Before presentation the requested style decides. Once presented, the cast below does, giving
    // null if a different kind of presentation controller is in use.
    if (modalPresentationStyle_ != ModalPresentationStyle::Popover && !presenting_.lock()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<PopoverPresentationController>(presentationController());
}

// The nearest coordinator wins, so a child takes part in a transition run by its container.
std::shared_ptr<TransitionCoordinator> ViewController::transitionCoordinator() const {
    for (const ViewController* controller = this; controller != nullptr;
         controller = controller->parent_.lock().get()) {
        if (controller->transitionCoordinator_) {
            return controller->transitionCoordinator_;
        }
    }
    return nullptr;
}

// MARK: status bar and keyboard

void ViewController::setNeedsStatusBarAppearanceUpdate() {
    Application::sharedApplication()->updateStatusBarAppearance();
}

bool ViewController::disablesAutomaticKeyboardDismissal() const {
    // A presentation controller can exist before presentation, so the presenter is checked too.
    // The effective style is used because it can differ from the requested one.
    return presentationController_ && presenting_.lock() &&
           presentationController_->effectivePresentationStyle() ==
               ModalPresentationStyle::FormSheet;
}

// MARK: traits and size changes

TraitCollection ViewController::traitCollection() const {
    if (auto parent = parent_.lock()) {
        if (auto traits = parent->overrideTraitCollectionForChildViewController(*this)) {
            return *traits;
        }
        return parent->traitCollection();
    }
    if (presentationController_ && presenting_.lock()) {
        return presentationController_->traitCollection();
    }
    return TraitCollection::current();
}

void ViewController::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<TransitionCoordinator>& coordinator) {
    const auto children = children_;
    for (const auto& child : children) {
        // Each child gets the size this controller computes for it, which a container can override
        // to give a child part of its area.
        child->viewWillTransitionToSize(sizeForChildContentContainer(*child, size), coordinator);
    }
    if (auto presented = presented_) {
        auto controller = presented->presentationController_;
        fnd::Size presentedSize = size;
        if (controller) {
            // Told before its style is read, so an adaptation it makes in response is taken into
            // account.
            controller->viewWillTransitionToSize(size, coordinator);
            const auto style = controller->effectivePresentationStyle();
            // Full-screen styles take the new size, and others keep their current bounds. When the
            // size goes from 1024x768 to 768x1024, a form sheet of 540x620 is passed 540x620.
            if (style != ModalPresentationStyle::FullScreen &&
                style != ModalPresentationStyle::OverFullScreen && presented->view_) {
                presentedSize = presented->view_->bounds().size;
            }
        }
        presented->viewWillTransitionToSize(presentedSize, coordinator);
    }
}

void ViewController::willTransitionToTraitCollection(
    const TraitCollection& traits, const std::shared_ptr<TransitionCoordinator>& coordinator) {
    const auto children = children_;
    for (const auto& child : children) {
        child->willTransitionToTraitCollection(traits, coordinator);
    }
    // The presentation controller hears of the change before the controller it presents.
    if (auto presented = presented_) {
        if (auto controller = presented->presentationController_) {
            controller->willTransitionToTraitCollection(traits, coordinator);
        }
        presented->willTransitionToTraitCollection(traits, coordinator);
    }
}

void ViewController::preferredContentSizeDidChangeForChildContentContainer(
    ContentContainer& /*container*/) {}

// Walks the same tree as the trait updates, this controller first, and doesn't load any views.
void ViewController::receiveMemoryWarningInTree() {
    didReceiveMemoryWarning();
    const auto children = children_;
    for (const auto& child : children) {
        child->receiveMemoryWarningInTree();
    }
    if (auto presented = presented_) {
        presented->receiveMemoryWarningInTree();
    }
}

// MARK: previewing

std::shared_ptr<PreviewingContext> ViewController::registerForPreviewingWithDelegate(
    const std::shared_ptr<PreviewingDelegate>& delegate, const std::shared_ptr<View>& sourceView) {
    // Both arguments are required; with either missing nothing is registered and the result is
    // null.
    if (!delegate || !sourceView) {
        return nullptr;
    }
    auto context = create<PreviewingContext>(delegate, sourceView);
    // This reference keeps the context alive until it is unregistered or the controller goes away.
    previewingContexts_.push_back(context);
    return context;
}

void ViewController::unregisterForPreviewingWithContext(
    const std::shared_ptr<PreviewingContext>& context) {
    previewingContexts_.erase(
        std::remove(previewingContexts_.begin(), previewingContexts_.end(), context),
        previewingContexts_.end());
}

// MARK: segues

bool ViewController::shouldPerformSegueWithIdentifier(const std::string& /*identifier*/,
                                                      const std::shared_ptr<Object>& /*sender*/) {
    return true;
}

void ViewController::prepareForSegue(StoryboardSegue& /*segue*/,
                                     const std::shared_ptr<Object>& /*sender*/) {}

// Doesn't consult shouldPerformSegueWithIdentifier(), so a caller that wants that check makes it
// first. Returns false when no segue has the identifier.
bool ViewController::performSegueWithIdentifier(const std::string& identifier,
                                                const std::shared_ptr<Object>& sender) {
    auto segue = Segues::make(identifier, self<ViewController>());
    if (!segue) {
        std::fprintf(stderr, "%s has no segue with identifier \"%s\".\n", className().c_str(),
                     identifier.c_str());
        return false;
    }
    // Has to come before perform(), as it is the last chance to hand data to the destination
    // before the transition starts.
    prepareForSegue(*segue, sender);
    segue->perform();
    return true;
}

// MARK: responders and dump

std::shared_ptr<Responder> ViewController::nextResponder() const {
    if (view_) {
        if (auto superview = view_->superview()) {
            return superview;
        }
    }
    if (auto presenting = presentingViewController()) {
        return presenting;
    }
    return nullptr;
}

void ViewController::describeForDump(DumpAttributes& attributes) const {
    attributes.emplace_back("vc", className());
    // Reads this controller's own field, so a child doesn't list what its root ancestor presents.
    if (presented_) {
        attributes.emplace_back("presents", presented_->className());
    }
}

}  // namespace ui
