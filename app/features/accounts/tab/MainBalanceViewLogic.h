#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/settings/ReportType.h"
#include "app/features/accounts/views/ViewLogic.h"
#include "app/kit/charts/XYPieChartDataSource.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewControllerTransitioning.h"

namespace fnd {
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace cg {
class Image;
}

namespace ui {
class Button;
class LayoutConstraint;
class NavigationControllerDelegate;
class View;
class Window;
}  // namespace ui

namespace orv {

class Balance;
class BalanceHorizontalWidget;
class BalanceWidgetDetailView;
class XYPieChart;
class BalanceCell;
class BalanceHelpView;
class BalanceLogic;
class BalanceStatusView;
class BaseLogic;
class MainBalanceViewLogicDelegate;

// The logic of the accounts tab: the open profile's accounts in four sections by kind (visible
// ones, and the hidden ones shown while editing), the formatted sum of each section, the total
// assets and liabilities in the default currency and the totals cached for the next launch. It
// loads on a queue of its own, a newer request cancelling the older ones; the result is handed
// to the main thread whole and installed there. It is the table's data source and delegate,
// carries the tab's edit actions (add, reorder, hide, delete) and the rows' status actions
// (online-banking errors and refreshes, the status popup).
//
// Main thread only, except the load itself.
class MainBalanceViewLogic : public ViewLogic,
                             public ui::TableViewDataSource,
                             public ui::TableViewDelegate,
                             public XYPieChartDataSource,
                             public ui::ViewControllerTransitioningDelegate,
                             public ui::ViewControllerAnimatedTransitioning {
public:
    static constexpr const char* kClassName = "MainBalanceViewLogic";
    using AccountList = std::vector<std::shared_ptr<Balance>>;
    using SectionLists = std::array<AccountList, 4>;

    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 25;
    static constexpr double kTopTransparentOffset = 18;
    static constexpr double kHiddenRowAlpha = 0.6;
    static constexpr double kCellsRefreshInterval = 60;
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderIdentifier = "SectionHeader";
    // The report the header opens, and where it is opened from, for the analytics.
    static constexpr ReportType kAssetsLiabilitiesReportType = ReportType::AssetsLiabilities;
    static constexpr const char* kReportSource = "BalanceTab";
    static constexpr float kReportTransitionDuration = 0.35f;
    static constexpr double kOfxHeaderAnimationDuration = 0.25;

    // What one load delivers, installed on the main thread in one step.
    struct LoadResult {
        SectionLists visible;
        SectionLists hidden;
    };

    MainBalanceViewLogic();
    ~MainBalanceViewLogic() override;

    std::shared_ptr<MainBalanceViewLogicDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MainBalanceViewLogicDelegate>& delegate) {
        delegate_ = delegate;
    }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    void setTableView(const std::shared_ptr<ui::TableView>& table);
    const std::shared_ptr<BalanceHelpView>& helpView() const { return helpView_; }

    // MARK: Life cycle

    void didLoad() override;
    // The screen's layout pass: when the table's frame changed since it was last seen, its rows
    // and headers fade again for the new edges. Platform views announce no frame changes, so
    // the screen calls this from `viewDidLayoutSubviews`.
    void didLayoutSubviews();
    void loadInterface() override;
    void didAppear() override;
    void didDisappear() override;
    void localize() override;
    void processChangeProfile() override;
    void clearTargets() override;
    void applyTheme() override;
    void liteDataReload() override;

    // MARK: Data

    void loadData();
    void loadEmptyData();
    void reloadTotalValues();
    void loadSectionHeaders();
    void reloadSectionLocation(bool includeHiddenOnly);
    void calcSumForHiddenBalance();
    void reloadTableIfShown();
    void reloadTableIfNeed();
    void updateCells();
    // Blocks until the queued loads and sum requests have run (their main-queue steps are
    // still to come).
    void waitForLoads();

    const SectionLists& sectionDataSources() const { return sectionDataSources_; }
    const SectionLists& sectionHiddenDataSources() const { return sectionHiddenDataSources_; }
    const std::optional<SectionLists>& tmpSectionDataSources() const {
        return tmpSectionDataSources_;
    }
    const std::vector<int32_t>& sectionLocations() const { return sectionLocations_; }
    const std::array<std::string, 4>& sectionTitles() const { return sectionTitles_; }
    const std::array<std::string, 4>& sectionStringValues() const { return sectionStringValues_; }
    double totalAssets() const { return totalAssets_; }
    double totalLiabilities() const { return totalLiabilities_; }
    bool isCalculatingAssets() const { return isCalculatingAssets_; }
    bool isCalculatingLiabilities() const { return isCalculatingLiabilities_; }
    bool isDataLoaded() const { return isDataLoaded_; }
    bool needCalcHideBalance() const { return needCalcHideBalance_.load(); }
    bool isEditing() const { return isEditing_; }
    bool isOfxMode() const { return isOfxMode_; }
    const std::optional<ui::IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    void setSelectedIndexPath(std::optional<ui::IndexPath> path) { selectedIndexPath_ = path; }
    const std::optional<ui::IndexPath>& selectedOfxIndexPath() const {
        return selectedOfxIndexPath_;
    }
    const std::shared_ptr<Balance>& selectedBalance() const { return selectedBalance_; }
    void setSelectedBalance(std::shared_ptr<Balance> account) {
        selectedBalance_ = std::move(account);
    }
    bool tryDeleteBalance() const { return tryDeleteBalance_; }
    void setTryDeleteBalance(bool value) { tryDeleteBalance_ = value; }
    int balanceButtonIndex() const { return balanceButtonIndex_; }
    void setBalanceButtonIndex(int index) { balanceButtonIndex_ = index; }
    bool showBadgeOnCashCells() const { return showBadgeOnCashCells_; }
    void setShowBadgeOnCashCells(bool show) { showBadgeOnCashCells_ = show; }
    const std::shared_ptr<BalanceStatusView>& currentStatusView() const {
        return currentStatusView_;
    }
    const std::optional<ui::IndexPath>& statusCellIndexPath() const { return statusCellIndexPath_; }

    // Section queries by table section; nothing (or "") beyond the shown sections.
    AccountList arrayForSection(int64_t section) const;
    AccountList hiddenArrayForSection(int64_t section) const;
    std::string titleForSection(int64_t section) const;
    std::string amountStringFromSection(int64_t section) const;
    std::optional<ui::IndexPath> indexPathForBalance(const std::shared_ptr<Balance>& account) const;
    std::shared_ptr<Balance> objectForIndexPath(const ui::IndexPath& path) const;
    // The cached totals of the open profile, formatted; "" when none are stored.
    std::string cashAssetsString() const;
    std::string cashLiabilitiesString() const;
    // The app-wide settings keys of the cached totals.
    static std::string totalAssetsKey(const std::string& profileKey);
    static std::string totalLiabilitiesKey(const std::string& profileKey);

    // MARK: The header (a phone's totals bars, the detail view and the hidden pie chart)

    std::shared_ptr<ui::View> widgetView() const { return widgetView_.lock(); }
    void setWidgetView(const std::shared_ptr<ui::View>& view) { widgetView_ = view; }
    std::shared_ptr<BalanceHorizontalWidget> horizontalWidget() const {
        return horizontalWidget_.lock();
    }
    std::shared_ptr<BalanceWidgetDetailView> widgetDetailView() const {
        return widgetDetailView_.lock();
    }
    void setWidgetDetailView(const std::shared_ptr<BalanceWidgetDetailView>& view) {
        widgetDetailView_ = view;
    }
    std::shared_ptr<XYPieChart> pieChart() const { return pieChart_.lock(); }
    void setPieChart(const std::shared_ptr<XYPieChart>& chart) { pieChart_ = chart; }
    std::shared_ptr<ui::View> pieChartTitleSubstrate() const {
        return pieChartTitleSubstrate_.lock();
    }
    void setPieChartTitleSubstrate(const std::shared_ptr<ui::View>& view) {
        pieChartTitleSubstrate_ = view;
    }
    const std::shared_ptr<ui::LayoutConstraint>& widgetConstraint() const {
        return widgetConstraint_;
    }
    void setWidgetConstraint(std::shared_ptr<ui::LayoutConstraint> c) {
        widgetConstraint_ = std::move(c);
    }
    const std::shared_ptr<ui::LayoutConstraint>& tableConstraint() const {
        return tableConstraint_;
    }
    void setTableConstraint(std::shared_ptr<ui::LayoutConstraint> c) {
        tableConstraint_ = std::move(c);
    }
    bool presentingReportController() const { return presentingReportController_; }
    std::shared_ptr<ui::Window> reportWindow() const { return reportWindow_.lock(); }

    // Refreshes the header from the totals (the cached ones while computing).
    void loadWidget();
    // While calculating the bars give way to the progress text; the pie chart stays hidden.
    void setHidenWidgetIndicator(bool calculating);
    // Opens the assets and liabilities report over the tab (nothing without a report screen).
    void openChartClick();

    uint64_t numberOfSlicesInPieChart(XYPieChart& chart) override;
    double valueForSliceAtIndex(XYPieChart& chart, uint64_t index) override;
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& chart, uint64_t index) override;

    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForPresentedController(
        const std::shared_ptr<ui::ViewController>& presented,
        const std::shared_ptr<ui::ViewController>& presenting,
        const std::shared_ptr<ui::ViewController>& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
    animationControllerForDismissedController(
        const std::shared_ptr<ui::ViewController>& dismissed) override;
    double transitionDuration(const ui::TransitionContext* context) const override;
    void animateTransition(ui::TransitionContext& context) override;

    // A later opening of a profile: the logic keeps its observers and views, takes the new
    // profile's ledger and loads again.
    void reloadForOpenedProfile();

    // MARK: Rows and selection

    void processSelectRowAtIndexPath(const ui::IndexPath& path);
    void selectCellAtIndexPath(const ui::IndexPath& path, bool needCloseSearch);
    // The observation of the transaction logic, suspended while a register toggles a row.
    void removeTransactionLogicTarget();
    void addTransactionLogicTarget();
    void startOfxMode();
    void endOfxMode();
    void updateTransactionsForBalance(const std::shared_ptr<Balance>& account);
    void updateTransactionsForBalance(const std::shared_ptr<Balance>& account,
                                      const std::shared_ptr<BalanceCell>& cell);
    void startLoadOBTransactionsForBalances(const AccountList& accounts);
    // The status icon or button of a row was tapped.
    void statusActionForBalance(const std::shared_ptr<Balance>& account,
                                const std::optional<ui::IndexPath>& path,
                                const std::shared_ptr<BalanceCell>& cell);

    // MARK: Edit actions

    void setEditing(bool editing);
    void addBalance();
    void addBalanceTypeNumber(int64_t number) { addBalanceWithType(int32_t(number)); }
    void addBalanceWithType(int32_t kind);
    static int32_t balanceTypeForIndex(int64_t index);
    void addOnlineAccounts();
    void fullDeleteBalance(const std::shared_ptr<Balance>& account);
    void setBarButtonItemsEnabled(bool enabled);

    // MARK: Table

    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override;
    bool tableViewCanMoveRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    void tableViewMoveRowAtIndexPath(ui::TableView& table, const ui::IndexPath& from,
                                     const ui::IndexPath& to) override;
    void tableViewCommitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
                                     const ui::IndexPath& path) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                           const ui::IndexPath& path) override;
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::optional<double> tableViewHeightForFooterInSection(ui::TableView& table,
                                                            int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table,
                                                              int64_t section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& table,
                                                              int64_t section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<ui::TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& path) override;
    bool tableViewShouldIndentWhileEditingRowAtIndexPath(ui::TableView& table,
                                                         const ui::IndexPath& path) override;
    // Rows and headers under the top offset fade while the table scrolls.
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    ui::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(
        ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& proposed) override;

    std::string className() const override { return kClassName; }

private:
    std::shared_ptr<MainBalanceViewLogic> self();
    // Runs on the load queue; the result goes to the main thread unless cancelled.
    void loadDataFromDatabaseInOperation(const std::shared_ptr<fnd::Operation>& operation);
    void installLoad(LoadResult result);
    void requestSums(const std::shared_ptr<fnd::Operation>& operation);
    AccountList hiddenAccounts() const;
    void configureCell(BalanceCell& cell, const std::shared_ptr<Balance>& account,
                       const ui::IndexPath& path, ui::TableView& table);
    void showStatusView(const std::shared_ptr<Balance>& account, const ui::IndexPath& path,
                        const std::shared_ptr<BalanceCell>& cell);
    void presentDeleteSheet(const std::shared_ptr<Balance>& account,
                            const std::shared_ptr<ui::TableViewCell>& cell);
    void toggleTableEditing();
    void reloadHelpViewFooter();
    int32_t kindAt(int64_t section) const;
    std::string profileKey() const;
    std::shared_ptr<BaseLogic> logicFor(const std::string& modelClass) const;
    void setUpWidget();
    void removeLogicTargets();
    void collapseHeader(bool collapse);

    std::weak_ptr<MainBalanceViewLogicDelegate> delegate_;
    std::weak_ptr<ui::TableView> tableView_;
    std::shared_ptr<BalanceHelpView> helpView_;
    std::shared_ptr<BalanceLogic> balanceLogic_;
    std::shared_ptr<BaseLogic> transactionLogic_;
    std::shared_ptr<BaseLogic> currencyLogic_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
    std::shared_ptr<fnd::DispatchQueue> loadDataSerialQueue_;
    std::shared_ptr<fnd::Operation> lastLoad_;

    SectionLists sectionDataSources_;
    SectionLists sectionHiddenDataSources_;
    std::optional<SectionLists> tmpSectionDataSources_;
    std::vector<int32_t> sectionLocations_;
    std::array<std::string, 4> sectionTitles_;
    std::array<std::string, 4> sectionStringValues_;
    double totalAssets_ = 0;
    double totalLiabilities_ = 0;
    bool isCalculatingAssets_ = true;
    bool isCalculatingLiabilities_ = true;
    bool isDataLoaded_ = false;
    std::atomic<bool> needCalcHideBalance_{false};
    bool needResetCachedValue_ = false;
    bool isEditing_ = false;
    bool isOfxMode_ = false;
    std::optional<ui::IndexPath> selectedOfxIndexPath_;
    std::optional<ui::IndexPath> selectedIndexPath_;
    std::shared_ptr<Balance> selectedBalance_;
    bool tryDeleteBalance_ = false;
    int balanceButtonIndex_ = -1;
    bool showBadgeOnCashCells_ = false;
    std::shared_ptr<BalanceStatusView> currentStatusView_;
    std::optional<ui::IndexPath> statusCellIndexPath_;
    // The table's frame as last seen; none before `didLoad` and after `clearTargets`.
    std::optional<fnd::Rect> observedTableFrame_;
    fnd::NotificationObserverToken decimalObserver_;
    fnd::NotificationObserverToken didBecomeActiveObserver_;
    std::weak_ptr<ui::View> widgetView_;
    std::weak_ptr<BalanceHorizontalWidget> horizontalWidget_;
    std::weak_ptr<BalanceWidgetDetailView> widgetDetailView_;
    std::weak_ptr<XYPieChart> pieChart_;
    std::weak_ptr<ui::View> pieChartTitleSubstrate_;
    std::shared_ptr<ui::LayoutConstraint> widgetConstraint_;
    std::shared_ptr<ui::LayoutConstraint> tableConstraint_;
    double widgetHeight_ = 0;
    bool presentingReportController_ = false;
    std::weak_ptr<ui::Window> reportWindow_;
    std::shared_ptr<fnd::Object> reportNavigationDelegate_;
    // The shell's navigation delegate of the report's stack when the hooks give none.
    std::shared_ptr<ui::NavigationControllerDelegate> reportStackDelegate_;
    // Made once for the process by the screen; renewed while the report shows.
    std::shared_ptr<cg::Image> backgroundChartImage_;
    bool didLoadOnce_ = false;
    // The minute refresh of the rows: only the chain armed last goes on.
    uint64_t updateCellsGeneration_ = 0;
};

}  // namespace orv
