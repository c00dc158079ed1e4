#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kit/charts/LineChartViewDataSource.h"
#include "app/domain/reports/engine/FutureBalanceReportItem.h"
#include "app/features/reports/DebtBalanceReportFilterController.h"
#include "app/features/reports/ReportChartScreen.h"
#include "app/features/reports/ReportFilterViewController.h"

namespace orv {

class LineChartView;

// The debt balance report (ReportType::DebtBalance): the balances of the liability accounts over the debt
// report's own period, one line per account or one merged line, periods after today faded.
// Its filter (`DebtBalanceReportFilterController`) lives with the screen; the filter screen
// opens from the screen's own button (a popover in a navigation controller on a tablet), asks
// the screen whether the filter is the default and lets it reset the filter.
//
// A reload asked for while the screen is on display runs at once; otherwise it waits for the
// screen to appear. A change of the decimal setting reloads even while hidden.
class DebtBalanceReportViewController : public ReportChartScreen,
                                        public LineChartViewDataSource,
                                        public DebtBalanceReportFilterControllerDelegate,
                                        public ReportFilterViewControllerDelegate {
public:
    static constexpr const char* kClassName = "DebtBalanceReportViewController";
    static constexpr ReportType kReportType = ReportType::DebtBalance;

    using Lines = std::vector<FutureBalanceReportItemPtr>;

    using ReportChartScreen::ReportChartScreen;

    static std::shared_ptr<DebtBalanceReportViewController> instantiate();
    static void registerLayouts();

    std::shared_ptr<LineChartView> lineChartView() const;
    const std::shared_ptr<DebtBalanceReportFilterController>& reportFilterController() const {
        return reportFilterController_;
    }
    const Lines& itemsArray() const { return itemsArray_; }
    bool showMergedData() const { return showMergedData_; }

    void loadData();
    void showEmptyData();
    void reloadView() override;
    void setNeedReloadData();
    void setNeedReloadView();
    bool isFilterChanged() const;
    void updateFilterBarItem();
    bool isFilterActive() const override;
    void showFilterViewController(const std::shared_ptr<ui::BarButtonItem>& sender);
    void clearChartSelection() override;
    // A point's label: the start's month and year for a month or more, else the end's date.
    static std::string labelForPoint(fnd::Date date, fnd::Date endDate);

    // MARK: Hooks of the base report screen
    void currencyDidChanged() override { needReloadData_ = true; }
    void filterDidClosed() override { updateFilterBarItem(); }
    void configureFilterViewController(ui::ViewController& filter) override;
    void viewControllerDidDismiss(ViewController& controller) override;

    // MARK: Filter delegates
    void debtBalanceReportFilterControllerDidUpdateReportFilter(
        DebtBalanceReportFilterController& controller) override;
    std::optional<bool> reportFilterViewControllerResetFilter(
        ReportFilterViewController& filter) override;
    std::optional<bool> reportFilterViewControllerIsDefaultFilter(
        ReportFilterViewController& filter) override;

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
    void configureDateRange();

    std::shared_ptr<DebtBalanceReportFilterController> reportFilterController_;
    Lines reportData_;
    Lines itemsArray_;
    bool showMergedData_ = true;
    // Whether the filter of the last load named any debt (a liability account): without one the
    // empty chart says there are no debts rather than no transactions.
    bool hasDebts_ = true;
};

}  // namespace orv
