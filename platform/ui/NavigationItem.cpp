/*
 * Holds the setters and single-item getters of a navigation item. Each change is stored first and
 * then announced through changed(), so the bar reads the new value when it is told. The
 * single-item calls are a view onto the lists: they read the first entry or replace the whole
 * list.
 */
#include "platform/ui/NavigationItem.h"

#include "platform/ui/NavigationBar.h"

namespace ui {

void NavigationItem::changed() {
    // The bar is held weakly, so an item on no bar, or whose bar is gone, just keeps its value.
    // The lock keeps the bar alive during the call.
    if (auto bar = bar_.lock()) {
        bar->itemDidChange(*this);
    }
}

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}

BarItemPtr NavigationItem::leftBarButtonItem() const {
    return leftItems_.empty() ? nullptr : leftItems_.front();
}

void NavigationItem::setLeftBarButtonItem(const BarItemPtr& item, bool animated) {
    // Null becomes an empty list, not a list holding a null entry.
    setLeftBarButtonItems(item ? std::vector<BarItemPtr>{item} : std::vector<BarItemPtr>{},
                          animated);
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarItemPtr> items, bool /*animated*/) {
    leftItems_ = std::move(items);
    changed();
}

BarItemPtr NavigationItem::rightBarButtonItem() const {
    return rightItems_.empty() ? nullptr : rightItems_.front();
}

void NavigationItem::setRightBarButtonItem(const BarItemPtr& item, bool animated) {
    setRightBarButtonItems(item ? std::vector<BarItemPtr>{item} : std::vector<BarItemPtr>{},
                           animated);
}

void NavigationItem::setRightBarButtonItems(std::vector<BarItemPtr> items, bool /*animated*/) {
    rightItems_ = std::move(items);
    changed();
}

void NavigationItem::setBackBarButtonItem(BarItemPtr item) {
    backItem_ = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides, bool /*animated*/) {
    hidesBackButton_ = hides;
    changed();
}

void NavigationItem::setLeftItemsSupplementBackButton(bool supplements) {
    leftItemsSupplementBackButton_ = supplements;
    changed();
}

}  // namespace ui
