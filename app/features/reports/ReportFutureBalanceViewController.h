#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kit/charts/LineChartViewDataSource.h"
#include "app/domain/reports/engine/FutureBalanceReportItem.h"
#include "app/features/reports/ReportChartScreen.h"

namespace orv {

class Balance;
class DiagramReportItemLogic;
class LineChartView;

// The future balance report (ReportType::FutureBalance): the day-by-day balance of the chosen accounts over the
// saved report period, planned transactions included, one line per account or one merged
// line ("InOutcomeTotalTitle"). The days after today are drawn faded (the mask index is the
// last day not in the future). The filter is the plain account list of the future balance with its merge
// and hidden-accounts switches; the account list and both flags are taken when it opens and
// compared when it closes or the screen appears.
//
// A load runs the engine, the merge and the mask index in one operation on the screen's load
// queue; the result is applied on the main thread.
class ReportFutureBalanceViewController : public ReportChartScreen, public LineChartViewDataSource {
public:
    static constexpr const char* kClassName = "ReportFutureBalanceViewController";
    static constexpr const char* kFilterSegue = "GuideFilterListViewController";
    static constexpr const char* kFilterNavigationControllerId = "GuideFilterListViewControllerID";
    static constexpr ReportType kReportType = ReportType::FutureBalance;

    using Accounts = std::vector<std::shared_ptr<Balance>>;
    using Lines = std::vector<FutureBalanceReportItemPtr>;

    using ReportChartScreen::ReportChartScreen;

    static std::shared_ptr<ReportFutureBalanceViewController> instantiate();
    static void registerLayouts();

    std::shared_ptr<LineChartView> lineChartView() const;
    const Lines& itemsArray() const { return itemsArray_; }
    const Lines& futureBalanceData() const { return futureBalanceData_; }
    const std::optional<Accounts>& filteredBalances() const { return filteredBalances_; }
    bool showMergedData() const { return showMergedData_; }
    bool reportsShowHiddenAccounts() const { return reportsShowHiddenAccounts_; }

    // What one load computes, off the main thread: the engine's lines, merged when asked, and
    // the mask index against `today`.
    struct Computed {
        Lines engineLines;
        Lines lines;
        std::optional<int64_t> maskIndex;
    };
    static Computed compute(DiagramReportItemLogic& engine, bool merge, fnd::Date today);
    static std::optional<int64_t> maskIndexForLines(const Lines& lines, fnd::Date today);

    void loadData();
    void showEmptyState();
    void reloadView() override;
    void setNeedReloadData();
    void setNeedReloadView();
    void saveFilteSettings();
    bool isFilterChanged() const;
    void updateFilterBarItem();
    const char* filterSegueIdentifier() const override { return kFilterSegue; }
    bool isFilterActive() const override;
    void clearChartSelection() override;

    // MARK: Hooks of the base report screen
    std::string filterNavControllerId() const override { return kFilterNavigationControllerId; }
    void currencyDidChanged() override { setNeedReloadData(); }
    void filterDidClosed() override { updateFilterBarItem(); }
    void configureFilterViewController(ui::ViewController& filter) override;
    void viewControllerDidDismiss(ViewController& controller) override;

    // MARK: Line chart
    int64_t numberOfLinesInLineChartView(LineChartView& view) override;
    int64_t numberOfPointsInLineChartView(LineChartView& view) override;
    double valueForLine(LineChartView& view, int64_t line, int64_t pointIndex) override;
    std::string labelForPointIndex(LineChartView& view, int64_t pointIndex) override;
    cg::Color colorForLineIndex(LineChartView& view, int64_t line) override;
    std::string infoStringForLineIndexSet(LineChartView& view, const std::set<int64_t>& lines,
                                          int64_t pointIndex) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return kClassName; }

private:
    void periodChanged(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                       int64_t periodType);
    void readFlags();

    Lines futureBalanceData_;
    Lines itemsArray_;
    std::optional<Accounts> filteredBalances_;
    // Whether the filter was opened since the last comparison.
    bool snapshotHeld_ = false;
    bool showMergedData_ = false;
    bool reportsShowHiddenAccounts_ = true;
};

}  // namespace orv
