/*
 * Switches between child controllers and places the chosen child's view beneath a tab bar. A
 * user's tap comes from the bar's handler to tapTab, which consults the delegate before calling
 * setSelectedIndex; code calls setSelectedIndex directly. Both setSelectedIndex and
 * setViewControllers write selectedIndex_ before calling show, which compares the selected child
 * with shown_ and swaps views and appearance calls. A selection made before the view is loaded is
 * recorded in shown_, and loadView puts that child in place later. The controller also passes its
 * own appearance calls on to shown_.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>
#include <utility>

namespace ui {

// The bar is created here rather than in loadView because setViewControllers and setSelectedIndex
// use it even when no view is loaded.
void TabBarController::didInit() {
    ViewController::didInit();
    tabBar_ = create<TabBar>();
    // This controller owns the bar and the bar owns the handler, so a strong capture would make a
    // cycle that keeps both alive.
    std::weak_ptr<TabBarController> weakSelf = self<TabBarController>();
    tabBar_->setItemTapHandler([weakSelf](int64_t index) {
        if (auto tabs = weakSelf.lock()) {
            tabs->tapTab(index);
        }
    });
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          bool /*animated*/) {
    assertMainThread();
    auto previous = selectedViewController();
    // Only children absent from the new list are warned here; one that is in both lists hears
    // nothing of the replacement.
    for (const auto& old : controllers_) {
        if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
            old->willMoveToParentViewController(nullptr);
        }
    }
    std::vector<std::shared_ptr<ViewController>> added;
    for (const auto& controller : controllers) {
        // A child that stays already has this parent, so it is neither added again nor put in
        // `added`, whose members hear didMoveToParentViewController after the selection shows.
        if (controller && controller->parentViewController().get() != this) {
            addChildViewController(controller);
            added.push_back(controller);
        }
    }
    // `old` keeps strong references to the children that leave, so they live until the last loop
    // has removed them.
    const auto old = std::exchange(controllers_, controllers);
    tabBarItemsDidChange();
    // With B selected in {A, B, C}, the new list {D, B} gives index 1, {D} gives 0 because B is
    // not found, and an empty list gives kNotFound.
    auto keep = std::find(controllers_.begin(), controllers_.end(), previous);
    if (keep != controllers_.end()) {
        selectedIndex_ = keep - controllers_.begin();
    } else {
        selectedIndex_ = controllers_.empty() ? kNotFound : 0;
    }
    show(selectedViewController());
    for (const auto& controller : added) {
        controller->didMoveToParentViewController(this);
    }
    // Children that left go once the new selection shows.
    for (const auto& controller : old) {
        // The parent check leaves alone a child that no longer belongs to this controller by now.
        if (std::find(controllers_.begin(), controllers_.end(), controller) == controllers_.end() &&
            controller->parentViewController().get() == this) {
            controller->removeFromParentViewController();
        }
    }
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    // kNotFound is the largest int64_t, so the upper bound turns it into null too, and no separate
    // test is needed.
    if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int64_t>(controllers_.size())) {
        return nullptr;
    }
    return controllers_[static_cast<size_t>(selectedIndex_)];
}

void TabBarController::setSelectedViewController(
    const std::shared_ptr<ViewController>& controller) {
    auto found = std::find(controllers_.begin(), controllers_.end(), controller);
    if (found == controllers_.end()) {
        return;
    }
    setSelectedIndex(found - controllers_.begin());
}

void TabBarController::setSelectedIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(controllers_.size())) {
        return;
    }
    // The index must change before show is called, because its argument is read back through
    // selectedIndex_.
    selectedIndex_ = index;
    tabBar_->setSelectedItem(controllers_[static_cast<size_t>(index)]->tabBarItem());
    show(selectedViewController());
}

void TabBarController::tapTab(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(controllers_.size())) {
        return;
    }
    // The local strong references keep the child and the delegate alive through both callbacks.
    // Tapping the tab that is already selected still asks and tells the delegate, although show
    // then has nothing to do.
    auto controller = controllers_[static_cast<size_t>(index)];
    auto delegate = this->delegate();
    if (delegate && !delegate->tabBarControllerShouldSelectViewController(*this, *controller)) {
        return;
    }
    setSelectedIndex(index);
    if (delegate) {
        delegate->tabBarControllerDidSelectViewController(*this, *controller);
    }
}

void TabBarController::tabBarItemsDidChange() {
    std::vector<TabBarItemPtr> items;
    for (const auto& controller : controllers_) {
        items.push_back(controller->tabBarItem());
    }
    tabBar_->setItems(std::move(items), false);
    if (auto selected = selectedViewController()) {
        tabBar_->setSelectedItem(selected->tabBarItem());
    }
}

void TabBarController::show(const std::shared_ptr<ViewController>& controller) {
    // Selecting the child that already shows stops here, so it gets no second round of appearance
    // calls.
    if (controller == shown_) {
        return;
    }
    auto from = std::exchange(shown_, controller);
    if (controller) {
        tabBar_->setSelectedItem(controller->tabBarItem());
    }
    if (!isViewLoaded()) {
        return;
    }
    // A controller that is disappearing counts as off screen: the views are still swapped, but the
    // children hear no appearance calls from here.
    const bool onScreen = appearanceState() == AppearanceState::Appearing ||
                          appearanceState() == AppearanceState::Appeared;
    if (onScreen) {
        // The arriving tab loads before either hears of the switch.
        if (controller) {
            controller->loadViewIfNeeded();
        }
        if (from) {
            from->beginAppearanceTransition(false, false);
        }
        if (controller) {
            controller->beginAppearanceTransition(true, false);
        }
    }
    // The old view is taken out only if it is still in contentView_; one that has been moved
    // elsewhere stays there.
    if (from && from->isViewLoaded() && from->view()->superview() == contentView_) {
        from->view()->removeFromSuperview();
    }
    if (controller) {
        // Off screen, the early load above was skipped, so this call is what loads the child's
        // view.
        auto view = controller->view();
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        view->setFrame(contentView_->bounds());
        contentView_->addSubview(view);
        view->layoutIfNeeded();
    }
    // The transitions end only after the views are swapped and laid out, so the "did" calls find
    // the new hierarchy in place.
    if (onScreen) {
        if (from) {
            from->endAppearanceTransition();
        }
        if (controller) {
            controller->endAppearanceTransition();
        }
    }
}

void TabBarController::loadView() {
    auto root = create<TabBarLayoutView>(Environment::current().screenBounds());
    root->controller_ = self<TabBarController>();
    contentView_ = create<View>(root->bounds());
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(contentView_);
    // Added after contentView_, the bar lies over the content.
    root->addSubview(tabBar_);
    setView(root);
    if (auto selected = shown_) {
        auto view = selected->view();
        view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
        view->setFrame(contentView_->bounds());
        contentView_->addSubview(view);
    }
    layoutTabViews();
}

// Finds the root through the bar's superview and does nothing while the bar is not in a
// TabBarLayoutView. The content takes the full bounds and runs under the bar; with bounds 800 high
// and a fitted bar height of 49, the bar starts at y = 751.
void TabBarController::layoutTabViews() {
    auto root = std::dynamic_pointer_cast<TabBarLayoutView>(tabBar_->superview());
    if (!root) {
        return;
    }
    const fnd::Rect bounds = root->bounds();
    contentView_->setFrame(bounds);
    const double height = tabBar_->sizeThatFits(bounds.size).height;
    tabBar_->setFrame(fnd::Rect(0, bounds.height() - height, bounds.width(), height));
}

void TabBarLayoutView::layoutSubviews() {
    // The reference is weak because the controller owns this view.
    if (auto controller = controller_.lock()) {
        controller->layoutTabViews();
    }
    View::layoutSubviews();
}

// Automatic forwarding is turned off, so the shown child depends on these four overrides: each
// "will" call begins its transition and the matching "did" call ends it.
void TabBarController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (shown_) {
        shown_->beginAppearanceTransition(true, animated);
    }
}

void TabBarController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    if (shown_) {
        shown_->endAppearanceTransition();
    }
}

void TabBarController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (shown_) {
        shown_->beginAppearanceTransition(false, animated);
    }
}

void TabBarController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (shown_) {
        shown_->endAppearanceTransition();
    }
}

std::shared_ptr<ViewController> TabBarController::childViewControllerForStatusBarStyle() const {
    return selectedViewController();
}

std::shared_ptr<ViewController> TabBarController::childViewControllerForStatusBarHidden() const {
    return selectedViewController();
}

void TabBarController::describeForDump(DumpAttributes& attributes) const {
    ViewController::describeForDump(attributes);
    // With no selection the attribute is left out instead of printing kNotFound's huge number.
    if (selectedIndex_ != kNotFound) {
        attributes.emplace_back("selectedIndex", std::to_string(selectedIndex_));
    }
}

}  // namespace ui
