#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryReports.h"
#include "app/kit/charts/LineChartViewDataSource.h"
#include "app/features/reports/ReportChartScreen.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BaseProvider;
class CategoryLogic;
class DateReportItem;
class LineChartView;
class ReportFilterSettings;

// The cash flow report (ReportType::CashFlow): one line of the running net flow (income less expenses from
// zero) of the filtered transactions over the saved report period, by day, or by month from
// 61 days of 24 hours on. Fewer than two rows draw no line and show the no-data notice. The
// filter is the report filter of the cash flow; its nine stored values are taken when the filter
// opens and compared when it closes or the screen appears, and only a change reloads.
// Popup texts are made once per row and kept until the next load.
class ReportCashFlowViewController : public ReportChartScreen, public LineChartViewDataSource {
public:
    static constexpr const char* kClassName = "ReportCashFlowViewController";
    static constexpr const char* kFilterSegue = "ReportFilterViewController";
    static constexpr ReportType kReportType = ReportType::CashFlow;
    // From this span of seconds on, the rows are months.
    static constexpr double kMonthlyFromSeconds = 5270400;

    using Accounts = std::vector<std::shared_ptr<Balance>>;

    using ReportChartScreen::ReportChartScreen;

    static std::shared_ptr<ReportCashFlowViewController> instantiate();
    static void registerLayouts();
    // The stored settings the filter snapshot keeps.
    static const std::vector<std::string>& filterKeys();

    std::shared_ptr<LineChartView> lineChartView() const;
    const std::vector<std::shared_ptr<DateReportItem>>& itemsArray() const { return itemsArray_; }
    const std::optional<fnd::Value::Dictionary>& filterSettings() const { return filterSettings_; }

    void loadData();
    void loadEmptyData();
    void loadDataFromDatabaseInOperation(const fnd::Operation& operation);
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
    // The report filter of the cash flow as the ledger's cash-flow series takes it: the stored
    // lists and cleared state, the report's accounts while none is chosen, from zero.
    static CategoryReports::CashFlowGraphFilter cashFlowFilter(ReportFilterSettings& store,
                                                               BaseProvider& provider);
    // The rows from `from` to `to`: by month from 61 days of 24 hours on, else by day.
    static std::vector<std::shared_ptr<DateReportItem>> cashFlowRows(
        CategoryLogic& logic, CategoryReports::CashFlowGraphFilter filter, fnd::Date from,
        fnd::Date to);
    // A row's label: the medium date under 2 calendar days, else month and year.
    static std::string labelForRow(const DateReportItem& row);

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return kClassName; }

private:
    void periodChanged(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                       int64_t periodType);

    std::vector<std::shared_ptr<DateReportItem>> itemsArray_;
    std::optional<fnd::Value::Dictionary> filterSettings_;
};

}  // namespace orv
