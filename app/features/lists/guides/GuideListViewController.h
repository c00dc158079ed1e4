#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/core/storage/LogicObserver.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class Button;
}  // namespace ui

namespace orv {

class BaseGuideObject;
class GuideItemLogic;
class SearchBar;

// The list of a reference class whose items carry only a name (payees, classes): pick one (the
// list closes, then hands it back), search by name, quick-add the search text, and in editing
// mode add, rename (through GuideViewController) and delete items. The items come from the open
// profile's logic of `objectClass`; the list reloads whenever that logic reports a change.
//
// Loading reads on the screen's own serial queue (q_loadData) and installs on the main queue,
// the only thread the table and the search read the lists on.
class GuideListViewController : public BaseListViewController,
                                public ui::TableViewDelegate,
                                public ui::SearchBarDelegate,
                                public LogicObserver,
                                public OVLoadQueues,
                                public GuideListPicking {
public:
    static constexpr const char* kClassName = "GuideListViewController";
    // How the transaction editor opens the list for payees and for classes.
    static constexpr const char* kPayeeSegue = "PayeeListViewController";
    static constexpr const char* kClassTypeSegue = "ClassTypeListViewController";
    // The item editor, to add and to edit.
    static constexpr const char* kAddSegue = "GuideAddViewController";
    static constexpr const char* kEditSegue = "GuideViewController";
    static constexpr double kSearchBarHeight = 44;
    static constexpr double kSearchViewHeight = 56;
    static constexpr double kSearchViewHeightWithButton = 96;
    static constexpr double kSearchDelay = 0.01;
    // More items than this put the keyboard on the search bar when the list first appears.
    static constexpr size_t kActivateSearchItemCount = 10;
    static constexpr double kFastButtonCornerRadius = 3;

    using ReturnHandler = GuideListPicking::ReturnHandler;
    using ItemList = std::vector<std::shared_ptr<BaseGuideObject>>;

    using BaseListViewController::BaseListViewController;
    ~GuideListViewController() override;

    // MARK: set by the opener

    const std::string& objectClass() const { return objectClass_; }
    void setObjectClass(std::string objectClass) override { objectClass_ = std::move(objectClass); }
    void setReturnHandler(ReturnHandler handler) override { returnHandler_ = std::move(handler); }
    std::shared_ptr<BaseGuideObject> selectedObject() const { return selectedObject_.lock(); }
    void setSelectedObject(const std::shared_ptr<BaseGuideObject>& item) override {
        selectedObject_ = item;
    }
    bool showSearchBar() const { return showSearchBar_; }
    void setShowSearchBar(bool show) override { showSearchBar_ = show; }

    // MARK: state

    std::shared_ptr<GuideItemLogic> logic() const { return logic_.lock(); }
    // The rows shown: the search's items while the bar holds text, else every item.
    const ItemList& itemsArray() const;
    const ItemList& items() const { return items_; }
    const ItemList& searchArray() const { return searchArray_; }
    const std::optional<bool>& activateSearchWhenAppear() const {
        return activateSearchWhenAppear_;
    }
    std::shared_ptr<BaseGuideObject> showObject() const { return showObject_.lock(); }
    const std::shared_ptr<ui::BarButtonItem>& addBarButtonItem() const { return addItem_; }
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const { return editItem_; }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const { return doneItem_; }
    const std::shared_ptr<ui::BarButtonItem>& backBarButtonItem() const { return backItem_; }
    std::shared_ptr<ui::Button> fastButton() const { return fastButton_; }
    void setFastButton(std::shared_ptr<ui::Button> button) { fastButton_ = std::move(button); }
    std::shared_ptr<ui::View> searchView() const { return searchView_; }
    void setSearchView(std::shared_ptr<ui::View> view) { searchView_ = std::move(view); }
    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    // The search text, trimmed of white space and line breaks.
    std::string trimmedSearchText() const;

    // MARK: actions

    void loadData() override;
    void perfomSearch(const std::string& text);
    void checkActivateSearchBar();
    void hideFastAddButton();
    void showFastAddButton();
    void fastButtonClick();
    void editButtonClick();
    void addButtonClick();
    void backButtonClick();
    void loadSearchUI();
    void localizeSearchBar();
    // Waits until the loads queued so far have read their items (tests).
    void waitForLoads();

    // MARK: controller

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    // MARK: table and search bar

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<ui::TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void searchBarTextDidChange(ui::SearchBar& bar, const std::string& text) override;

    std::string className() const override { return kClassName; }

private:
    // Marks the item chosen, closes the list and hands the item to the opener.
    void pickItem(const std::shared_ptr<BaseGuideObject>& item);

    struct Loaded {
        ItemList items;
        std::vector<std::string> foldedNames;
    };

    void installLoaded(Loaded loaded);
    void setSearchViewHeight(double height);
    void resignSearchBar();
    std::shared_ptr<BaseGuideObject> itemAt(const ui::IndexPath& path) const;

    std::string objectClass_;
    ReturnHandler returnHandler_;
    std::weak_ptr<BaseGuideObject> selectedObject_;
    bool showSearchBar_ = false;
    std::weak_ptr<BaseGuideObject> showObject_;

    std::weak_ptr<GuideItemLogic> logic_;
    bool observing_ = false;
    ItemList items_;
    // The case- and diacritic-folded names of items_, made by the load.
    std::vector<std::string> foldedNames_;
    bool loaded_ = false;
    ItemList searchArray_;
    std::optional<bool> activateSearchWhenAppear_;
    // Each text change counts up; a scheduled search runs only if no later change came.
    uint64_t searchGeneration_ = 0;

    std::shared_ptr<ui::BarButtonItem> addItem_;
    std::shared_ptr<ui::BarButtonItem> editItem_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    std::shared_ptr<ui::Button> fastButton_;
    std::shared_ptr<ui::View> searchView_;
    std::shared_ptr<SearchBar> searchBar_;
    ScreenConnections connections_;
};

}  // namespace orv
