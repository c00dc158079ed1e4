#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/logic/TodayWidgetLogic.h"
#include "extensions/today/views/TodayActionSheetView.h"
#include "extensions/today/views/TodayAddTableViewCell.h"
#include "extensions/today/views/TodayTableViewCell.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/today/WidgetProviding.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

namespace today {
class CategoryView;
class WidgetBalanceView;
}  // namespace today

// The Today widget: the quick-add strip with its account-and-amount panel, today's planned
// payments with their row actions and action sheet, and the unlock cover while the device is
// locked. It reads and records only through TodayWidgetLogic and TodayWidgetAddLogic and opens
// the application through links; it never opens a profile database. Everything runs on the
// main thread except the host update's load, which hands its result to the main queue.
class TodayViewController : public ui::ViewController,
                            public nc::WidgetProviding,
                            public ui::TableViewDataSource,
                            public ui::TableViewDelegate,
                            public today::TodayTableViewCellDelegate,
                            public today::TodayAddTableViewCellDelegate,
                            public today::TodayActionSheetViewDelegate {
public:
    static constexpr const char* kClassName = "TodayViewController";
    static constexpr const char* kLayoutName = "TodayViewController";
    static constexpr double kPanelDuration = 0.25;
    static constexpr double kRenumberDelay = 0.3;

    TodayViewController();

    // "GROUP_CONTAINER_ID" of the bundle; none when it is not a string.
    static std::optional<std::string> readSharedDataGroup();

    const std::optional<std::string>& sharedDataGroup() const { return sharedDataGroup_; }
    double minimumHeight() const { return minimumHeight_; }
    double cellHeight() const { return cellHeight_; }
    const std::vector<std::shared_ptr<TodayTransaction>>& transactionsArray() const {
        return transactionsArray_;
    }
    const std::shared_ptr<today::TodayTableViewCell>& lastExpandedCell() const {
        return lastExpandedCell_;
    }
    const std::shared_ptr<today::TodayActionSheetView>& actionSheet() const {
        return actionSheet_;
    }
    double maxSumLength() const { return maxSumLength_; }
    const std::shared_ptr<TodayTransaction>& currentTransaction() const {
        return currentTransaction_;
    }
    const std::optional<TodayTransactionAction>& currentAction() const { return currentAction_; }
    const TodayTransactionsCount& transactionCount() const { return transactionCount_; }
    const std::optional<fnd::Date>& lastUpdateDate() const { return lastUpdateDate_; }
    const std::vector<std::shared_ptr<TodayCategory>>& categoryArray() const {
        return categoryArray_;
    }
    bool isDataLoaded() const { return isDataLoaded_; }

    std::shared_ptr<ui::TableView> mainTableView() const { return mainTableView_.lock(); }
    std::shared_ptr<ui::Label> emptyLabel() const { return emptyLabel_.lock(); }
    std::shared_ptr<ui::Button> addButton() const { return addButton_.lock(); }
    std::shared_ptr<today::CategoryView> categoryView() const { return categoryView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> tableHeightConstraint() const {
        return tableHeightConstraint_.lock();
    }
    std::shared_ptr<ui::LayoutConstraint> categoryBottomConstraint() const {
        return categoryBottomConstraint_.lock();
    }
    std::shared_ptr<ui::View> unlockView() const { return unlockView_.lock(); }
    std::shared_ptr<ui::Label> unlockLabel() const { return unlockLabel_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> leftConstraint() const { return leftConstraint_.lock(); }
    std::shared_ptr<today::WidgetBalanceView> balanceView() const { return balanceView_.lock(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void widgetPerformUpdate(std::function<void(nc::UpdateResult)> completion) override;
    void widgetActiveDisplayModeDidChange(nc::DisplayMode mode,
                                          const fnd::Size& maximumSize) override;

    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

    void addButtonClick();
    void todayAddCellDidTapAdd(today::TodayAddTableViewCell& cell) override;

    // Row actions.
    void todayCellDidExpand(today::TodayTableViewCell& cell) override;
    void todayCell(today::TodayTableViewCell& cell, const TodayTransactionAction& action) override;
    void actionSheetDidSelectButton(int64_t button) override;
    void showActionSheet(const TodayTransactionAction& action);
    void closeActionSheet();
    void removeTransactionRow(const TodayTransaction& transaction);

    void loadTodayData(bool refreshView);
    void refreshViewOnMainThread();
    void refreshView();
    void updateMaxSumLength();
    void updateLayout();
    int64_t visibleRowCount() const;
    // The transactions the setting lets the list show.
    int64_t visibleCount() const;
    void openNewTransaction();
    void showBalanceView(const std::shared_ptr<TodayCategory>& category);
    void setPanelAlpha(double balanceViewAlpha, double listsAlpha);

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    friend struct TodayControllerLayout;

    // What one load reads from the shared files and suite, made anywhere and installed on the
    // main thread.
    struct Loaded {
        std::vector<std::shared_ptr<TodayTransaction>> transactions;
        std::optional<fnd::Date> lastUpdateDate;
        std::vector<std::shared_ptr<TodayCategory>> categories;
        int64_t theme = 0;
    };
    static Loaded load(const TodayTransactionsCount& count);
    void install(Loaded loaded);
    bool isCompact() const;
    nc::ExtensionContext* context() const;
    void slidePanelBack();
    void attachRootTheme();

    std::optional<std::string> sharedDataGroup_;
    double minimumHeight_ = 220;
    double cellHeight_ = 49;
    std::string tableViewTransactionReuseIdentifier_ = "transactionCell";
    std::string tableViewAddReuseIdentifier_ = "addCell";
    std::vector<std::shared_ptr<TodayTransaction>> transactionsArray_;
    std::shared_ptr<today::TodayTableViewCell> lastExpandedCell_;
    std::shared_ptr<today::TodayActionSheetView> actionSheet_;
    double maxSumLength_ = 50;
    // The badge widths of amounts measured before, with the measurer that measured them: a
    // reload mostly shows the amounts it showed.
    std::shared_ptr<const fnd::TextMeasurer> sumWidthsMeasurer_;
    std::unordered_map<std::string, double> sumWidths_;
    std::shared_ptr<TodayTransaction> currentTransaction_;
    std::optional<TodayTransactionAction> currentAction_;
    TodayTransactionsCount transactionCount_ = TodayTransactionsCount::custom(3);
    std::optional<fnd::Date> lastUpdateDate_;
    std::vector<std::shared_ptr<TodayCategory>> categoryArray_;
    bool isDataLoaded_ = false;
    std::weak_ptr<ui::TableView> mainTableView_;
    std::weak_ptr<ui::Label> emptyLabel_;
    std::weak_ptr<ui::Button> addButton_;
    std::weak_ptr<today::CategoryView> categoryView_;
    std::weak_ptr<ui::LayoutConstraint> tableHeightConstraint_;
    std::weak_ptr<ui::LayoutConstraint> categoryBottomConstraint_;
    std::weak_ptr<ui::View> unlockView_;
    std::weak_ptr<ui::Label> unlockLabel_;
    std::weak_ptr<ui::LayoutConstraint> leftConstraint_;
    std::weak_ptr<today::WidgetBalanceView> balanceView_;
    // The strip's own height, which follows its display (100 compact, 200 expanded).
    std::weak_ptr<ui::LayoutConstraint> stripHeightConstraint_;
};

// Registers the extension's classes by name (the host makes its principal controller so).
void registerTodayExtensionClasses();

}  // namespace orv
