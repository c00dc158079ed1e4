#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/charts/BarChartViewDataSource.h"
#include "app/domain/reports/engine/FutureBalanceValueReportItem.h"
#include "app/features/reports/ReportChartScreen.h"
#include "platform/foundation/Value.h"

namespace orv {

class BalanceLogic;
class BarChartView;
class DiagramReportItemLogic;

// The net worth report (ReportType::NetWorth): one bar per day of the saved report period, the net worth
// at the end of that day; touching a bar shows its amount and the day's planned income and
// expense. The filter is the account list of the net worth with the hidden-accounts switch; its two
// stored values are taken when it opens and compared when it closes or the screen appears.
// An empty series hides the chart behind the no-data notice, so no figures of another period
// or filter stay on screen.
class ReportNetWorthViewController : public ReportChartScreen, public BarChartViewDataSource {
public:
    static constexpr const char* kClassName = "ReportNetWorthViewController";
    static constexpr const char* kFilterSegue = "GuideFilterListViewController";
    static constexpr const char* kFilterNavigationControllerId = "GuideFilterListViewControllerID";
    static constexpr ReportType kReportType = ReportType::NetWorth;
    static constexpr const char* kAccountsKey = "netWorthBalanceArray";
    static constexpr const char* kHiddenAccountsKey = "reportsShowHiddenAccounts";

    using Series = std::vector<FutureBalanceValueReportItemPtr>;

    using ReportChartScreen::ReportChartScreen;
    ~ReportNetWorthViewController() override;

    static std::shared_ptr<ReportNetWorthViewController> instantiate();
    static void registerLayouts();

    std::shared_ptr<BarChartView> barChartView() const;
    const Series& itemsArray() const { return itemsArray_; }
    const std::optional<fnd::Value::Dictionary>& filterSettings() const { return filterSettings_; }

    // What one load computes off the main thread: the net worth series, none as empty.
    static Series computeSeries(DiagramReportItemLogic& engine);

    void loadData();
    void loadEmptyData();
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

    // MARK: Bar chart
    int64_t numberOfBarsInBarChartView(BarChartView& view) override;
    double valueForBar(BarChartView& view, int64_t index) override;
    std::optional<std::string> labelForBarAtIndex(BarChartView& view, int64_t index) override;
    std::optional<std::string> infoStringForBarAtIndex(BarChartView& view, int64_t index) override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    std::string className() const override { return kClassName; }

private:
    void periodChanged(std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                       int64_t periodType);
    void resetDateRangeIfMoved();

    Series itemsArray_;
    std::optional<fnd::Value::Dictionary> filterSettings_;
    std::shared_ptr<fnd::Object> balanceTarget_;
    std::weak_ptr<BalanceLogic> balanceLogic_;
};

}  // namespace orv
