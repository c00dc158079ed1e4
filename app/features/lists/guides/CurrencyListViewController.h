#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/features/lists/guides/ReferenceListPickers.h"
#include "app/core/storage/LogicObserver.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/kit/uikit/controllers/ScreenConnections.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/TableView.h"

namespace ui {
class BarButtonItem;
class RefreshControl;
}  // namespace ui

namespace orv {

class Currency;
class CurrencyButton;
class CurrencyLogic;

// The open profile's currencies in three groups (favourites, general, other), each with its
// rate against the base currency. Pulling the list down updates every rate. Opened from the
// More menu, a tap makes the currency the base currency and closes the list; as a picker
// (returnValueHandler set) a tap hands the currency back and closes the list; otherwise a tap
// opens the editor.
//
// The groups are read one after another on the screen's serial queue and shown as they come,
// on the main queue.
class CurrencyListViewController : public ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public CurrencyLogicDelegate,
                                   public CurrencyListPicking,
                                   public LogicObserver,
                                   public OVLoadQueues {
public:
    static constexpr const char* kClassName = "CurrencyListViewController";
    // The navigation controller holding the list, for a tablet's More menu.
    static constexpr const char* kNavigationControllerID = "CurrencyListViewControllerID";
    static constexpr const char* kSegue = "CurrencyListViewController";
    static constexpr const char* kEditorSegue = "CurrencyViewController";
    static constexpr const char* kHelpSegue = "HelpSegue";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kHeaderHeight = 40;
    static constexpr double kPickerHeaderInset = 18;
    static constexpr double kHeaderInset = 31;
    static constexpr double kRateLabelRightSpace = 47;
    static constexpr double kDimmedAlpha = 0.6;
    // The brief run-loop turn that lets the wait view draw before the synchronous write.
    static constexpr double kDrawTurn = 0.0001;

    using CurrencyList = std::vector<std::shared_ptr<Currency>>;
    using DidFinishHandler = std::function<void()>;

    using ViewController::ViewController;
    ~CurrencyListViewController() override;

    // MARK: set by the opener

    const ReturnValueHandler& returnValueHandler() const { return returnValueHandler_; }
    void setReturnValueHandler(ReturnValueHandler handler) override {
        returnValueHandler_ = std::move(handler);
    }
    void setDidFinishHandler(DidFinishHandler handler) { didFinishHandler_ = std::move(handler); }
    bool showFromMore() const { return showFromMore_; }
    void setShowFromMore(bool fromMore) { showFromMore_ = fromMore; }
    bool isPicker() const { return static_cast<bool>(returnValueHandler_); }

    // MARK: state

    std::shared_ptr<CurrencyLogic> logic() const { return logic_.lock(); }
    const std::vector<CurrencyList>& groups() const { return groups_; }
    const std::shared_ptr<Currency>& editCurrency() const { return editCurrency_; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table) { tableView_ = table; }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refreshControl_; }
    const std::shared_ptr<ui::BarButtonItem>& helpBarButtonItem() const { return helpItem_; }

    // MARK: actions

    void loadData();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void helpButtonClick();
    void backButtonClick();
    void currencyButtonClick(CurrencyButton& sender);
    // Makes the currency the base currency (the More menu's tap) and closes the list; a write
    // that fails puts the currency's values back and shows the error instead.
    void makeBaseCurrency(const std::shared_ptr<Currency>& currency);
    // Waits until the loads queued so far have read their groups (tests).
    void waitForLoads();

    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const std::string& description) override;

    // MARK: controller

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;

    // MARK: table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    std::string className() const override { return kClassName; }

    // The title key of a group's header.
    static const char* groupTitleKey(int64_t section);

private:
    std::shared_ptr<Currency> currencyAt(const ui::IndexPath& path) const;
    void selectCurrency(const std::shared_ptr<Currency>& currency);
    void stopObservingLogic();
    void showError(const std::string& description);

    ReturnValueHandler returnValueHandler_;
    DidFinishHandler didFinishHandler_;
    bool showFromMore_ = false;

    std::weak_ptr<CurrencyLogic> logic_;
    bool observing_ = false;
    std::vector<CurrencyList> groups_;
    std::shared_ptr<Currency> editCurrency_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    std::shared_ptr<ui::BarButtonItem> helpItem_;
    std::shared_ptr<ui::BarButtonItem> backItem_;
    ScreenConnections connections_;
};

}  // namespace orv
