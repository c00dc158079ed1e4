#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/BarItemViewProvider.h"
#include "platform/ui/Object.h"

namespace ui {

class NavigationBar;
class View;

// What a navigation bar shows for one controller: a title (or a view in its
// place), the items on the left and on the right, and how the back button
// behaves. Changes show at once on the bar that shows the item.
class NavigationItem : public Object {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // A view shown in place of the title, or null.
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);

    // The single item answers the first of the list; setting it replaces
    // the list (null empties it).
    BarItemPtr leftBarButtonItem() const;
    void setLeftBarButtonItem(const BarItemPtr& item, bool animated = false);
    const std::vector<BarItemPtr>& leftBarButtonItems() const { return leftItems_; }
    void setLeftBarButtonItems(std::vector<BarItemPtr> items, bool animated = false);
    BarItemPtr rightBarButtonItem() const;
    void setRightBarButtonItem(const BarItemPtr& item, bool animated = false);
    const std::vector<BarItemPtr>& rightBarButtonItems() const { return rightItems_; }
    void setRightBarButtonItems(std::vector<BarItemPtr> items, bool animated = false);

    // The item the next controller's back button shows, or null.
    const BarItemPtr& backBarButtonItem() const { return backItem_; }
    void setBackBarButtonItem(BarItemPtr item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);
    // Whether the left items go beside the back button rather than replace it.
    bool leftItemsSupplementBackButton() const { return leftItemsSupplementBackButton_; }
    void setLeftItemsSupplementBackButton(bool supplements);

private:
    friend class NavigationBar;
    void changed();

    std::string title_;
    std::shared_ptr<View> titleView_;
    std::vector<BarItemPtr> leftItems_;
    std::vector<BarItemPtr> rightItems_;
    BarItemPtr backItem_;
    bool hidesBackButton_ = false;
    bool leftItemsSupplementBackButton_ = false;
    // The bar that shows this item, to be told of changes.
    std::weak_ptr<NavigationBar> bar_;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

}  // namespace ui
