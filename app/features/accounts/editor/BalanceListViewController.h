#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/common/AccountPicking.h"
#include "app/core/storage/LogicObserver.h"
#include "app/kit/uikit/controllers/BaseScreen.h"
#include "platform/foundation/Date.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"

namespace fnd {
class DispatchQueue;
}

namespace ui {
class BarButtonItem;
}

namespace orv {

class Balance;
class BalanceLogic;

// The list from which a screen picks one or several accounts, and a small account manager: in
// edit mode it also lists the hidden accounts (dimmed, after the visible ones of their kind),
// reorders accounts within a section, hides or deletes one, opens the account editor and adds
// accounts of the kinds it lists.
//
// Loading runs on the picker's own serial queue, one load at a time with a rerun flag of its
// own (two pickers never share it); the lists a load reads are installed on the main queue, the
// only thread the table reads them on.
class BalanceListViewController : public BaseScreen,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public LogicObserver,
                                  public AccountPicking {
public:
    static constexpr const char* kClassName = "BalanceListViewController";
    static constexpr const char* kAddSegue = "BalanceAddSegueId";
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kHiddenRowAlpha = 0.6;
    // The shortest time between two light reloads.
    static constexpr double kLiteReloadInterval = 3;

    using AccountList = std::vector<std::shared_ptr<Balance>>;
    using BalanceHandler = std::function<void(const std::shared_ptr<Balance>&)>;

    using BaseScreen::BaseScreen;
    ~BalanceListViewController() override;

    // The kinds listed (0 to 8), as `sectionKinds` maps them.
    static std::vector<int32_t> sectionKinds(int32_t selectType);
    // The kinds the add button offers; select type 1 opens the editor without a sheet.
    static std::vector<int32_t> addKinds(int32_t selectType);
    static std::string sectionTitleKey(int32_t kind);

    // MARK: settings of the caller

    int32_t selectType() const { return selectType_; }
    void setSelectType(int32_t type) override { selectType_ = type; }
    const AccountList& selectedBalances() const { return selectedBalances_; }
    void setSelectedBalances(AccountList accounts) { selectedBalances_ = std::move(accounts); }
    bool notCloseWhenSelect() const { return notCloseWhenSelect_; }
    void setNotCloseWhenSelect(bool value) { notCloseWhenSelect_ = value; }
    bool exceptOnlineAccounts() const { return exceptOnlineAccounts_; }
    void setExceptOnlineAccounts(bool value) { exceptOnlineAccounts_ = value; }
    void setSelectBalanceHandler(BalanceHandler handler) override {
        selectHandler_ = std::move(handler);
    }
    void setDeselectBalanceHandler(BalanceHandler handler) {
        deselectHandler_ = std::move(handler);
    }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // MARK: state

    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    const std::vector<AccountList>& sectionDataSources() const { return sectionDataSources_; }
    const std::vector<AccountList>& sectionHiddenDataSources() const {
        return sectionHiddenDataSources_;
    }
    bool needLoadData() const { return needLoadData_; }
    bool isEditingList() const;
    std::shared_ptr<ui::TableView> tableView() const { return tableView_; }
    const std::shared_ptr<ui::BarButtonItem>& addBarButtonItem() const { return addItem_; }
    const std::shared_ptr<ui::BarButtonItem>& editBarButtonItem() const { return editItem_; }
    const std::shared_ptr<ui::BarButtonItem>& doneBarButtonItem() const { return doneItem_; }
    // The account of a row; none past the section's rows.
    std::shared_ptr<Balance> objectForIndexPath(const ui::IndexPath& path) const;

    // MARK: actions

    void loadData();
    void liteSelectorPerformLogic() override;
    void liteDataReload();
    void editButtonClick();
    void doneButtonClick();
    void addButtonClick();
    void addBalanceOfType(int32_t kind);
    void backButtonClick() override;
    void closeButtonClick() override;
    void deselectBalance(const std::shared_ptr<Balance>& account);
    // Waits until the loads and sum requests queued so far have run (tests).
    void waitForLoads();
    // Called on the load queue before each read of the lists (tests hold a load there).
    void setWillReadHandler(std::function<void()> handler) { willRead_ = std::move(handler); }

    // MARK: controller

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

    // MARK: table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& table, const ui::IndexPath& from,
                                     const ui::IndexPath& to) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& proposed) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<ui::TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& path) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

    std::string className() const override { return kClassName; }

protected:
    BackButton backButtonStyle() const override { return BackButton::None; }
    void loadContent() override;
    void relabel() override;

private:
    struct Loaded {
        std::vector<AccountList> visible;
        std::vector<AccountList> hidden;
    };

    std::shared_ptr<BalanceListViewController> me();
    bool onPad() const;
    bool isTopOfStack() const;
    void loadDataFromDatabase();
    Loaded readLists() const;
    void installLoaded(Loaded loaded);
    void requestSums(AccountList visible, AccountList hidden);
    AccountList allHidden() const;
    void showLeftItems();
    void chooseRow(const ui::IndexPath& path);
    void presentDeleteSheet(const std::shared_ptr<Balance>& account,
                            const std::shared_ptr<ui::TableViewCell>& cell);
    void fullDeleteBalance(const std::shared_ptr<Balance>& account);
    void toggleEditing();
    bool isChosen(const Balance& account) const;

    int32_t selectType_ = 0;
    AccountList selectedBalances_;
    bool notCloseWhenSelect_ = false;
    bool exceptOnlineAccounts_ = false;
    BalanceHandler selectHandler_;
    BalanceHandler deselectHandler_;
    std::function<void()> closeHandler_;

    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::vector<std::string> sectionTitles_;
    std::vector<AccountList> sectionDataSources_;
    std::vector<AccountList> sectionHiddenDataSources_;
    std::shared_ptr<Balance> addBalance_;
    std::shared_ptr<Balance> selectedBalance_;
    // Cleared by the load on its queue, read on the main thread.
    std::atomic<bool> needLoadData_{false};
    std::atomic<bool> needCalcHideBalance_{false};
    std::optional<fnd::Date> lastLitePerform_;
    bool startLitePerform_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> addItem_;
    std::shared_ptr<ui::BarButtonItem> editItem_;
    std::shared_ptr<ui::BarButtonItem> doneItem_;

    // This picker's one-load-at-a-time rule: a load asked for while one runs sets the rerun
    // flag, and the running load reads again before it finishes.
    std::shared_ptr<fnd::DispatchQueue> loadQueue_;
    std::mutex loadMutex_;
    bool isLoading_ = false;
    bool needRerun_ = false;
    std::function<void()> willRead_;
};

}  // namespace orv
