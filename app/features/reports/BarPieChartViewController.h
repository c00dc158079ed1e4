#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/charts/BarChartTransitionScreen.h"
#include "app/kit/charts/XYPieChartDataSource.h"
#include "app/kit/charts/XYPieChartDelegate.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "app/features/reports/ReportViewController.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/TableView.h"

namespace fnd {
class Operation;
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
class Label;
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

class PieChartLegendTableViewCell;
class ReportFactTableViewCell;
class ReportTypeButton;
class TransactionLogic;
class XYPieChart;

// The base screen of the reports whose rows are parts of a whole: the rows of one level as a
// ring with a legend beside or under it, or as a list of bars, with a morphing switch between the
// two ("report.switch"). A slice, legend row or bar opens the row's details (the subclass decides
// what they are); a drilled-down level shows its title and total in the ring's hole, and a tap
// there goes back one level. The base computes no rows: a subclass delivers `reportItems` with
// `maxValue`, `minValue` and `legendMaxValueWidth`, and gives the colours.
//
// Loading: `setNeedReloadData` reloads at once when the screen is on display or lies deeper in
// its stack than the first report level, else when the screen appears. The top level computes on
// the screen's serial load queue (a new reload cancels the older ones), drilled levels on the
// calling thread. Rows, flags and views change on the main thread only.
//
// Ids: "report.switch", "report.ring", "report.total", "report.legend.<i>", "report.bar.<i>",
// "report.noData".
class BarPieChartViewController : public ReportViewController,
                                  public ui::TableViewDataSource,
                                  public ui::TableViewDelegate,
                                  public XYPieChartDataSource,
                                  public XYPieChartDelegate,
                                  public BarChartTransitionScreen,
                                  public ReportTableCarrying {
public:
    static constexpr const char* kClassName = "BarPieChartViewController";
    static constexpr double kSwitchDuration = 0.5;
    // The bars' grow-in, kept as the single-precision 0.4 it was always stored as.
    static constexpr double kGrowInDuration = static_cast<double>(0.4f);
    // The bar list's container fades its rows out under its top edge.
    static constexpr double kMaskFadeStart = 40;
    static constexpr double kMaskFadeEnd = 55;

    using Completion = std::function<void()>;

    using ReportViewController::ReportViewController;
    ~BarPieChartViewController() override;

    // MARK: Outlets
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    std::shared_ptr<ui::TableView> reportRowsTableView() const override { return tableView(); }
    std::shared_ptr<XYPieChart> pieChartView() const { return pieChartView_.lock(); }
    std::shared_ptr<ui::TableView> pieChartLegend() const { return pieChartLegend_.lock(); }
    std::shared_ptr<ui::View> noDataView() const { return noDataView_.lock(); }
    std::shared_ptr<ui::View> pieChartTotalPlaceholder() const {
        return pieChartTotalPlaceholder_.lock();
    }
    std::shared_ptr<ui::Label> pieChartTotalValueLabel() const {
        return pieChartTotalValueLabel_.lock();
    }
    std::shared_ptr<ui::Label> pieChartTotalTitleLabel() const {
        return pieChartTotalTitleLabel_.lock();
    }
    std::shared_ptr<ui::View> pieChartPlaceholder() const { return pieChartPlaceholder_.lock(); }
    std::shared_ptr<ui::View> tableViewPlaceholder() const { return tableViewPlaceholder_.lock(); }
    const std::shared_ptr<ui::BarButtonItem>& switchButton() const { return switchButton_; }
    std::shared_ptr<ui::LayoutConstraint> pieChartPlaceholderHeightConstraint() const {
        return placeholderHeight_.lock();
    }
    // What the layout builder hands over.
    struct Outlets {
        std::shared_ptr<ui::TableView> tableView;
        std::shared_ptr<XYPieChart> pieChartView;
        std::shared_ptr<ui::TableView> pieChartLegend;
        std::shared_ptr<ui::View> noDataView;
        std::shared_ptr<ui::View> pieChartTotalPlaceholder;
        std::shared_ptr<ui::Label> pieChartTotalValueLabel;
        std::shared_ptr<ui::Label> pieChartTotalTitleLabel;
        std::shared_ptr<ui::View> pieChartPlaceholder;
        std::shared_ptr<ui::View> tableViewPlaceholder;
        std::shared_ptr<ui::View> topBar;
        std::shared_ptr<ui::LayoutConstraint> pieChartPlaceholderHeight;
    };
    void setOutlets(const Outlets& outlets);
    // The layout every pie and bar report screen is made from, registered under `name`.
    static void registerLayout(const std::string& name);

    // MARK: State
    const ReportItemPtr& rootItem() const { return rootItem_; }
    void setRootItem(ReportItemPtr item) { rootItem_ = std::move(item); }
    bool showPieChart() const override { return showPieChart_; }
    // Stores the mode and shows the other mode's picture on the switch button.
    void setShowPieChart(bool show);
    bool isEmpty() const { return isEmpty_; }
    void setIsEmpty(bool empty) { isEmpty_ = empty; }
    bool showFromBalanceTab() const { return showFromBalanceTab_; }
    void setShowFromBalanceTab(bool show) { showFromBalanceTab_ = show; }
    const ReportItem::Items& reportItems() const { return reportItems_; }
    void setReportItems(ReportItem::Items items) { reportItems_ = std::move(items); }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double legendMaxValueWidth() const { return legendMaxValueWidth_; }
    void setLegendMaxValueWidth(double width) { legendMaxValueWidth_ = width; }
    bool needReloadView() const { return needReloadView_; }
    bool needReloadData() const { return needReloadData_; }
    const std::vector<double>& cellBarViewWidths() const { return cellBarViewWidths_; }
    bool pieChartEmpty() const { return pieChartEmpty_; }
    const fnd::Rect& popoverRect() const { return popoverRect_; }
    std::shared_ptr<ui::View> popoverView() const { return popoverView_.lock(); }
    std::shared_ptr<ReportTypeButton> dropDownButton() const { return dropDownButton_.lock(); }
    void setDropDownButton(const std::shared_ptr<ReportTypeButton>& button) {
        dropDownButton_ = button;
    }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraints() const {
        return constraints_;
    }
    double tableViewWidth() const { return tableViewWidth_; }
    // The accounts tab's decimal setting when opened from there, else the reports' one.
    bool alwaysDisplayDecimalFractionPart() const;
    // How many reloads the load queue ran (for tests of the reload rule).
    int64_t reloadsRun() const { return reloadsRun_; }
    // Whether the screen counts as the first report level of its stack: 1 screen on a tablet,
    // 2 on a phone (the report list below it).
    bool isFirstReportLevel() const;
    // Whether the screen lies deeper than the first report level.
    bool isBelowFirstReportLevel() const;
    // The row of the index, none past the rows.
    ReportItemPtr itemAtIndex(int64_t index) const;

    // MARK: Hooks of the subclasses
    // Computes the rows: on the load queue with its operation, or directly with none. Must end
    // by delivering the rows on the main thread (deliverRows).
    virtual void reloadDataInBackgroundOperation(const std::shared_ptr<fnd::Operation>& operation);
    virtual void updatePieChartTotal() {}
    virtual void showDetailsForItem(const ReportItemPtr& item);
    virtual std::shared_ptr<ui::ViewController> detailsViewControllerForItem(
        const ReportItemPtr& item);
    // Whether a tap on the item's row, slice or bar opens something (`showDetailsForItem` then
    // shows a screen): its rows show the disclosure arrow. None here.
    virtual bool opensDetailsForItem(const ReportItem& /*item*/) const { return false; }
    virtual void configureTableViews() {}
    virtual void configureBarReportCell(ReportFactTableViewCell& cell,
                                        const ui::IndexPath& indexPath);
    virtual void configurePieChartLegendCell(PieChartLegendTableViewCell& cell,
                                             const ui::IndexPath& indexPath);
    // The figure a row shows (its value here).
    virtual double displayedValue(const ReportItem& item) const { return item.value(); }
    // The colour of row i: every subclass gives it.
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& pieChart,
                                                  uint64_t index) override = 0;

    // MARK: Loading
    virtual void reloadData();
    virtual void reloadView();
    void setNeedReloadData();
    void setNeedReloadView();
    void loadEmptyData();
    // What a subclass delivers on the main thread once its rows are ready.
    struct Delivery {
        ReportItemPtr rootItem;
        bool setsRootItem = false;
        double maxValue = 0;
        double minValue = 0;
        double legendMaxValueWidth = 0;
        ReportItem::Items items;
    };
    void deliverRows(Delivery delivery);
    fnd::OperationQueue& loadQueue();

    // MARK: Mode switch and transitions
    void switchChartType();
    void switchChartTypeWithAnimationDuration(double duration, Completion completion);
    // A tap on the total: back one level from a drilled level.
    virtual void totalViewClick();
    void prepareFromTransitionForOperation(NavigationOperation operation) override;
    void animationBlockFromTransitionForOperation(NavigationOperation operation) override;
    void performAfterFromTransitionForOperation(NavigationOperation operation) override;
    void prepareToTransitionForOperation(NavigationOperation operation) override;
    void animationBlockToTransitionForOperation(NavigationOperation operation) override;
    void performAfterToTransitionForOperation(NavigationOperation operation) override;
    void prepareToTransitionWithoutAnimationForOperation(NavigationOperation operation) override;
    bool isSwitching() const { return switching_; }

    // MARK: Layout rules
    // The phone's snapping of a drag's target offset to whole rows.
    static double snappedOffset(double targetY, double rowHeight, double contentHeight,
                                double frameHeight, double topInset, double bottomInset);
    // The tablet's placement of the ring and the legend in a view of the size.
    struct TabletLayout {
        bool narrow = false;
        double containerHeight = 0;
        double margin = 0;
        double ringWidth = 0;
        double legendWidth = 0;
        // The visual format of the axis the ring and legend share.
        std::string format;
    };
    static TabletLayout tabletLayout(double width, double height, bool largeTablet);
    // The width of a legend value text in the monospaced-digit legend value font, as the shared
    // text measurer gives it. Widths are kept per text for the measurer and font they were
    // measured with, so a reload of amounts already shown measures nothing; callable from any
    // thread.
    static double legendValueTextWidth(const std::string& text);

    // MARK: Previews
    bool isSupportPreviewing() const override { return true; }
    std::shared_ptr<ui::ViewController> previewingContextViewControllerForLocation(
        ui::PreviewingContext& context, const fnd::Point& location) override;
    void previewingContextCommitViewController(ui::PreviewingContext& context,
                                               ui::ViewController& controller) override;

    // MARK: Lists and ring
    int64_t numberOfSectionsInTableView(ui::TableView& table) override;
    int64_t tableViewNumberOfRowsInSection(ui::TableView& table, int64_t section) override;
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                          const ui::IndexPath& indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    uint64_t numberOfSlicesInPieChart(XYPieChart& pieChart) override;
    double valueForSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;
    void didSelectSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;

    // MARK: Platform
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void applyTheme() override;
    void currencyDidChanged() override { setNeedReloadData(); }
    std::string className() const override { return kClassName; }

protected:
    // Schedules showDetailsForItem on the main queue (after the tap was handled).
    void showDetailsLater(const ReportItemPtr& item);
    // Whether this screen is in its navigation stack.
    bool isInNavigationStack() const;
    size_t stackDepth() const;
    void configurePieChart();
    // The tablet's constraints of the ring and the legend for the view's size.
    void installTabletConstraints();
    void applyModeVisibility();
    void createMask();
    ScreenConnections& barConnections() { return barConnections_; }

private:
    struct MorphSteps;
    void addMorphOfRow(const ui::IndexPath& path, bool fromPie, MorphSteps& steps);
    void saveVisibleBarWidths();
    void setVisibleBarTextsAlpha(double alpha);
    void setVisibleBarWidths(double width);
    void restoreVisibleBarWidths();
    void stopObservingLedger();

    std::weak_ptr<ui::TableView> tableView_;
    std::weak_ptr<XYPieChart> pieChartView_;
    std::weak_ptr<ui::TableView> pieChartLegend_;
    std::weak_ptr<ui::View> noDataView_;
    std::weak_ptr<ui::View> pieChartTotalPlaceholder_;
    std::weak_ptr<ui::Label> pieChartTotalValueLabel_;
    std::weak_ptr<ui::Label> pieChartTotalTitleLabel_;
    std::weak_ptr<ui::View> pieChartPlaceholder_;
    std::weak_ptr<ui::View> tableViewPlaceholder_;
    std::weak_ptr<ui::LayoutConstraint> placeholderHeight_;
    std::shared_ptr<ui::BarButtonItem> switchButton_;

    ReportItemPtr rootItem_;
    bool showPieChart_ = true;
    bool isEmpty_ = false;
    bool showFromBalanceTab_ = false;
    ReportItem::Items reportItems_;
    double maxValue_ = 0;
    double minValue_ = 0;
    double legendMaxValueWidth_ = 0;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    std::shared_ptr<fnd::Object> ledgerObserver_;
    bool needReloadView_ = false;
    bool needReloadData_ = false;
    std::vector<double> cellBarViewWidths_;
    bool pieChartEmpty_ = false;
    fnd::Rect popoverRect_;
    std::weak_ptr<ui::View> popoverView_;
    std::weak_ptr<ReportTypeButton> dropDownButton_;
    double tableViewWidth_ = 0;
    bool switching_ = false;
    std::vector<std::shared_ptr<ui::View>> morphViews_;
    std::shared_ptr<fnd::OperationQueue> loadQueue_;
    fnd::NotificationObserverToken decimalsObserver_;
    int64_t reloadsRun_ = 0;
    ScreenConnections barConnections_;
};

}  // namespace orv
