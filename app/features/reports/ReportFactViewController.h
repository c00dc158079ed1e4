#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/reports/engine/ReportDataSource.h"
#include "app/features/reports/BarPieChartViewController.h"
#include "platform/foundation/Value.h"

namespace orv {

class DateRangeView;
class ReportFactTransactionListViewController;

// The income and expense report (ReportType::IncomeExpense) for the saved report period, chosen in the date range
// control above it. The top level shows the income total and the expense total ("52B22FC3-…" and
// "FF4F0C7A-…", both kept when 0) in the theme's positive and negative colours, with the profit
// or loss in the ring's hole; a row with sub-rows opens its categories on a new screen of this
// class sharing the data source (coloured from the chart colours, rows of no amount left out), a
// row with transactions only opens them in the drill-down list (a popover on the tablet).
//
// The data source is made when the top level first appears and dropped when the screen is
// popped; a screen left for another tab only marks the source's reloads.
class ReportFactViewController : public BarPieChartViewController,
                                 public ReportDataSourceTarget,
                                 public ViewControllerDelegate {
public:
    static constexpr const char* kClassName = "ReportFactViewController";
    static constexpr const char* kIncomeKey = "52B22FC3-E2D0-4F36-BFE7-6EE18D1330A5";
    static constexpr const char* kExpenseKey = "FF4F0C7A-3EEF-46DB-B04A-A8E0944101C8";
    static constexpr const char* kFilterSegue = "ReportFilterViewController";
    static constexpr const char* kTransactionListSegue = "ReportFactTransactionListViewController";
    // The report filter's stored settings, whose values the filter snapshot keeps.
    static const std::vector<std::string>& filterKeys();

    using BarPieChartViewController::BarPieChartViewController;
    ~ReportFactViewController() override;

    static std::shared_ptr<ReportFactViewController> instantiate();
    static void registerLayouts();

    // MARK: State
    const std::vector<std::string>& rootItemPath() const { return rootItemPath_; }
    void setRootItemPath(std::vector<std::string> path) { rootItemPath_ = std::move(path); }
    const std::shared_ptr<ReportFactDataSource>& dataSource() const { return dataSource_; }
    // Leaves the old source's targets, joins the new one's (which answers at once) and asks
    // for a reload.
    void setDataSource(std::shared_ptr<ReportFactDataSource> source);
    bool needReviewAppearLogic() const { return needReviewAppearLogic_; }
    void setNeedReviewAppearLogic(bool need) { needReviewAppearLogic_ = need; }
    std::shared_ptr<DateRangeView> dateRangeView() const { return dateRangeView_.lock(); }
    const std::optional<fnd::Value::Dictionary>& filterSettings() const { return filterSettings_; }
    const ReportItemPtr& selectedItem() const { return selectedItem_; }
    void setSelectedItem(ReportItemPtr item) { selectedItem_ = std::move(item); }

    // MARK: Filter
    void saveFilteSettings();
    bool isFilterChanged() const;
    void updateFilterBarItem();
    void filterButtonClick();
    void configureFilterViewController(ui::ViewController& filter) override;
    void filterDidClosed() override;
    void viewControllerDidDismiss(ViewController& controller) override;

    // MARK: Date range
    void configureDateRangeView();

    // MARK: Hooks of the base
    void reloadData() override;
    void reloadDataInBackgroundOperation(const std::shared_ptr<fnd::Operation>& operation) override;
    void updatePieChartTotal() override;
    void showDetailsForItem(const ReportItemPtr& item) override;
    std::shared_ptr<ui::ViewController> detailsViewControllerForItem(
        const ReportItemPtr& item) override;
    // An item with parts opens its next level; one without, its transactions when it has any.
    bool opensDetailsForItem(const ReportItem& item) const override;
    void configureTableViews() override;
    double displayedValue(const ReportItem& item) const override;
    std::optional<cg::Color> colorForSliceAtIndex(XYPieChart& pieChart, uint64_t index) override;

    void reportDataSourceWillStartReloadData(ReportDataSource& source) override;
    void reportDataSourceDidFinishReloadData(ReportDataSource& source) override;

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;
    void applyTheme() override;
    std::string className() const override { return kClassName; }

    // The width the legend gives a value text: the single-precision width rounded up.
    static double legendWidthOfText(const std::string& text);

private:
    void updateTabbarImages();
    void localize();
    void leaveDataSource();
    // The list of the row's transactions, sharing this screen's data source.
    void configureTransactionList(ReportFactTransactionListViewController& list,
                                  const ReportItemPtr& item);

    std::vector<std::string> rootItemPath_;
    bool needReviewAppearLogic_ = false;
    std::weak_ptr<DateRangeView> dateRangeView_;
    bool disableObservers_ = false;
    std::optional<fnd::Value::Dictionary> filterSettings_;
    std::shared_ptr<ReportFactDataSource> dataSource_;
    ReportItemPtr selectedItem_;
    std::shared_ptr<ui::BarButtonItem> filterButton_;
};

}  // namespace orv
