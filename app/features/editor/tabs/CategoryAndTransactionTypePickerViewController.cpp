/*
 * Hosts several pages as tabs and swaps the outer bar's left item between the tab titles and an
 * inner navigation bar. Pages are wrapped and added first, loadView builds both bar items, and
 * viewDidLoad then connects the children, whose picks, editing changes and stack changes flow back
 * here. Editing state and the current tab's stack depth together decide both whether swiping is
 * allowed and which item shows, so the two update methods are called as a pair whenever either may
 * have changed.
 */
#include "app/features/editor/tabs/CategoryAndTransactionTypePickerViewController.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/kit/navigation/TabView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationItem.h"

namespace orv {

// The tokens are released in the destructor body, which runs before the base class and its hold on
// the pages are torn down.
CategoryAndTransactionTypePickerViewController::~CategoryAndTransactionTypePickerViewController() {
    editingObservers_.clear();
}

void CategoryAndTransactionTypePickerViewController::setPages(
    const std::vector<std::shared_ptr<ui::ViewController>>& pages) {
    std::vector<std::shared_ptr<ui::View>> containers;
    int64_t tag = 0;
    for (const auto& page : pages) {
        auto container = ui::create<ui::View>();
        // Tags follow page order from zero, so two pages get containers tagged 0 and 1.
        container->setTag(tag++);
        // The parent link is made before page->view() can trigger loading, and
        // didMoveToParentViewController follows once the view sits in its container.
        addChildViewController(page);
        container->addSubview(page->view());
        page->didMoveToParentViewController(this);
        containers.push_back(container);
    }
    setContainerViews(std::move(containers));
}

void CategoryAndTransactionTypePickerViewController::loadView() {
    TabViewController::loadView();
    const fnd::Point origin = view()->frame().origin;
    if (auto tabs = tabView()) {
        if (const auto& strip = tabs->titleCollectionView()) {
            strip->setFrame(fnd::Rect(origin.x, origin.y, kTitleStripWidth, kBarHeight));
        }
        // The strip gets its fixed size before this refresh, and only then becomes the custom view
        // of a bar button item.
        tabs->updateTitleCollectionView();
        tabsBarButtonItem_ = ui::BarButtonItem::itemWithCustomView(tabs->titleCollectionView());
    }
    const fnd::Rect barFrame(origin.x, origin.y, view()->bounds().size.width, kBarHeight);
    navigationBar_ = ui::create<ui::NavigationBar>(barFrame);
    navigationBar_->setTranslucent(false);
    navigationBar_->setDelegate(self<CategoryAndTransactionTypePickerViewController>());
    navigationBar_->setBackgroundColor(cg::Color::clear());
    // The bar sits inside a plain holder of equal size. The holder is what the bar button item
    // owns and places, which leaves the bar's own frame free to be shifted in
    // updateNavigationItem.
    navigationBarPlaceholder_ = ui::create<ui::View>(barFrame);
    navigationBarPlaceholder_->setBackgroundColor(cg::Color::clear());
    navigationBarPlaceholder_->addSubview(navigationBar_);
    navigationBarButtonItem_ = ui::BarButtonItem::itemWithCustomView(navigationBarPlaceholder_);
    auto item = navigationItem();
    item->setLeftItemsSupplementBackButton(true);
    item->setLeftBarButtonItem(tabsBarButtonItem_);
}

void CategoryAndTransactionTypePickerViewController::viewDidLoad() {
    TabViewController::viewDidLoad();
    auto self = this->self<CategoryAndTransactionTypePickerViewController>();
    for (const auto& child : viewControllers()) {
        if (auto picker = std::dynamic_pointer_cast<PickerProtocol>(child)) {
            // The child keeps this closure and the screen keeps the child, so a strong capture
            // would form a cycle and neither would be freed.
            std::weak_ptr<CategoryAndTransactionTypePickerViewController> weakSelf = self;
            picker->setPickerAction([weakSelf](const fnd::ObjectPtr& picked) {
                if (auto screen = weakSelf.lock()) {
                    screen->pickValue(picked);
                }
            });
        }
        if (auto container = std::dynamic_pointer_cast<ContainerViewController>(child)) {
            container->setDelegate(std::static_pointer_cast<ViewControllerDelegate>(self));
        }
        observeViewController(child);
    }
    if (auto navigation = navigationController()) {
        // The screen attaches itself to the existing delegate object instead of replacing the
        // navigation controller's delegate.
        if (auto shell = std::dynamic_pointer_cast<orv::NavigationControllerDelegate>(
                navigation->delegate())) {
            shell->setDelegate(std::static_pointer_cast<ui::NavigationControllerDelegate>(self));
        }
    }
    updateScrollEnabledState();
    updateNavigationItem();
}

void CategoryAndTransactionTypePickerViewController::observeViewController(
    const std::shared_ptr<ui::ViewController>& child) {
    auto observable = std::dynamic_pointer_cast<fnd::KeyValueObservable>(child);
    if (!observable) {
        return;
    }
    std::weak_ptr<CategoryAndTransactionTypePickerViewController> weakSelf =
        self<CategoryAndTransactionTypePickerViewController>();
    std::weak_ptr<ui::ViewController> weakChild = child;
    auto token = KeyValueObserver::observeObject(
        observable, "editing", [weakSelf, weakChild](const KeyValueObserver::Change&) {
            auto screen = weakSelf.lock();
            auto observed = weakChild.lock();
            // Only a real difference is passed on, so a notification that repeats the current
            // state does not start another animated bar update.
            if (screen && observed && observed->isEditing() != screen->isEditing()) {
                screen->setEditing(observed->isEditing(), true);
            }
        });
    if (token) {
        editingObservers_.push_back(token);
    }
}

std::shared_ptr<ui::ViewController> CategoryAndTransactionTypePickerViewController::currentChild()
    const {
    auto tabs = tabView();
    const auto& children = viewControllers();
    // Without a tab view the first child counts as current. The negative test must come before the
    // cast to size_t; with two children, index 2 yields null.
    const int64_t index = tabs ? tabs->tabIndex() : 0;
    if (index < 0 || static_cast<size_t>(index) >= children.size()) {
        return nullptr;
    }
    return children[static_cast<size_t>(index)];
}

void CategoryAndTransactionTypePickerViewController::tabViewDidSelectTabAtIndex(TabView&, int64_t) {
    // The selected page is found through the tab view's own index, not the argument. The inner bar
    // receives that page's navigation item even while the titles are showing, so it is already
    // filled when it appears.
    if (auto child = currentChild()) {
        navigationBar_->setItems({child->navigationItem()}, false);
    }
}

void CategoryAndTransactionTypePickerViewController::pickValue(const fnd::ObjectPtr& value) {
    if (!pickerAction_) {
        return;
    }
    // Nothing is stored when no action is set. Otherwise the value is saved before the call, so
    // the callback can already read it from pickedValue(), and the local copy keeps the callable
    // alive if the callback replaces pickerAction_.
    pickedValue_ = value;
    auto action = pickerAction_;
    action(value);
}

void CategoryAndTransactionTypePickerViewController::setEditing(bool editing, bool animated) {
    // The base class goes first because both updates below read isEditing().
    TabViewController::setEditing(editing, animated);
    updateScrollEnabledState();
    updateNavigationItem();
}

bool CategoryAndTransactionTypePickerViewController::isCurrentChildDeep() const {
    auto container = std::dynamic_pointer_cast<ContainerViewController>(currentChild());
    // One screen in the stack gives false and two give true; an empty stack also gives true. A
    // page that is no container, or no current page, gives false.
    return container && container->viewControllers().size() != 1;
}

void CategoryAndTransactionTypePickerViewController::updateScrollEnabledState() {
    if (auto tabs = tabView()) {
        tabs->setScrollEnabled(!isEditing() && !isCurrentChildDeep());
    }
}

void CategoryAndTransactionTypePickerViewController::updateNavigationItem() {
    auto item = navigationItem();
    const bool deep = isCurrentChildDeep();
    if (isEditing() || deep) {
        // Comparing first avoids animating the same item in again when this runs repeatedly.
        if (item->leftBarButtonItem() != navigationBarButtonItem_) {
            item->setLeftBarButtonItem(navigationBarButtonItem_, true);
            navigationBarButtonItem_->setWidth(kInnerBarWidth);
        }
    } else if (item->leftBarButtonItem() != tabsBarButtonItem_) {
        item->setLeftItemsSupplementBackButton(true);
        item->setLeftBarButtonItem(tabsBarButtonItem_, true);
    }
    if (item->leftBarButtonItem() != navigationBarButtonItem_) {
        return;
    }
    // When deep, the outer back button is hidden so that only the inner bar leads back through the
    // tab's stack. While merely editing on the first screen, it stays beside the inner bar.
    item->setLeftItemsSupplementBackButton(!deep);
    // The inner bar starts at the outer bar's left edge, wherever its holder was placed.
    auto holder = navigationBar_->superview();
    auto outer = navigationController() ? navigationController()->navigationBar() : nullptr;
    // The offset can be measured only once the holder has been placed in a view and an outer bar
    // exists; until then the frame is left alone.
    if (!holder || !holder->superview() || !outer) {
        return;
    }
    const fnd::Point placed =
        holder->superview()->convertPointToView(holder->frame().origin, outer.get());
    fnd::Rect frame = navigationBar_->frame();
    // If the holder lands 16 points into the outer bar, the inner bar moves to x = -16 within it,
    // and 16 - 16 = 0 is the outer left edge.
    frame.origin.x = -placed.x;
    navigationBar_->setFrame(frame);
}

// A push or pop inside a tab can change its depth without touching the editing state, so both
// results are worked out again here.
void CategoryAndTransactionTypePickerViewController::containerViewControllerWillShowViewController(
    ContainerViewController&, ui::ViewController&, bool) {
    updateScrollEnabledState();
    updateNavigationItem();
}

}  // namespace orv
