#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/features/reports/ReportViewController.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"

namespace fnd {
class Operation;
class OperationQueue;
}  // namespace fnd

namespace ui {
class BarButtonItem;
}

namespace orv {

class DateReportItem;
class DateRangeView;
class TransactionLogic;

// What the line and bar reports (cash flow, future balance, net worth, debt balance) share:
// the scene (the period control "report.dateRange" on top, the chart "report.chart" under it,
// the no-data notice "report.noData" over the chart), the chart's height rule, the serial load
// queue, the pending-reload flags, the filter button ("report.filter"), the tab bar item and
// the texts of the charts' labels and popups. Each report decides when it loads.
class ReportChartScreen : public ReportViewController, public ViewControllerDelegate {
public:
    static constexpr NotificationName kDecimalSettingsDidChangedNotification =
        notifications::kOVDecimalSettingsDidChangedNotification;
    // The chart keeps this much of the view's height for the period control and margins, and
    // this much more on a tablet or a phone.
    static constexpr double kChartHeightReserve = 68;
    static constexpr double kChartHeightReservePad = 80;
    static constexpr double kChartHeightReservePhone = 30;

    enum class ChartKind { Line, Bar };
    struct Outlets {
        std::shared_ptr<DateRangeView> dateRangeView;
        std::shared_ptr<ui::View> chartView;
        std::shared_ptr<ui::View> noDataView;
    };

    using ReportViewController::ReportViewController;
    ~ReportChartScreen() override;

    // Registers the scene under `name` with a chart of `kind`.
    static void registerSceneLayout(const std::string& name, ChartKind kind);
    void setOutlets(const Outlets& outlets);

    std::shared_ptr<DateRangeView> dateRangeView() const { return dateRangeView_.lock(); }
    std::shared_ptr<ui::View> chartView() const { return chartView_.lock(); }
    std::shared_ptr<ui::View> noDataView() const { return noDataView_.lock(); }
    std::shared_ptr<ui::BarButtonItem> filterButton() const { return filterButton_; }
    // The chart's height as the last layout set it.
    double lineChartViewHeight() const { return chartHeight_; }
    static double chartHeightForViewHeight(double viewHeight, bool pad);

    bool needReloadData() const { return needReloadData_; }
    bool needReloadView() const { return needReloadView_; }
    bool isEmpty() const { return isEmpty_; }
    // Loads run so far (queued ones included).
    int64_t loadsStarted() const { return loadsStarted_; }
    fnd::OperationQueue& loadDataQueue();

    // MARK: Texts
    // A point's label: its start in the medium style when it spans at most a day, as month
    // and year when it spans a month or more, else its start and end in the short style.
    static std::string rangeLabel(fnd::Date date, fnd::Date endDate);
    // An amount in the default currency, as the reports show amounts.
    static std::string amountText(double value);
    // The last point that is not in the future: one before the first point later than
    // `today` (-1 when the first already is), the last point when none is.
    static std::optional<int64_t> maskIndex(const std::vector<fnd::Date>& pointDates,
                                            fnd::Date today);

    // MARK: Hooks
    // Whether the filter button shows the active picture.
    virtual bool isFilterActive() const { return false; }
    // The segue the phone's filter button performs; none where a screen shows its filter itself.
    virtual const char* filterSegueIdentifier() const { return nullptr; }
    // The phone's filter button: performs the filter segue, the button off until it is prepared.
    virtual void filterButtonClick();
    virtual void clearChartSelection() {}
    virtual void reloadView() {}
    void updateFilterButtonImage();

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillTransitionToSize(
        const fnd::Size& size,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void applyTheme() override;
    // The filter segue: the filter screen (the top of a navigation controller) reports its
    // dismissal to this screen and is configured; the button is usable again.
    void prepareForSegue(ui::StoryboardSegue& segue,
                         const std::shared_ptr<ui::Object>& sender) override;

protected:
    // Runs `work` in one operation on the load queue after cancelling the queued ones; the
    // operation is handed over so that the work can check for cancellation.
    void enqueueLoad(std::function<void(ReportChartScreen&, const fnd::Operation&)> work);
    // The period control: offered kinds, kind and dates; `changed` hears the user's choices.
    using RangeChanged =
        std::function<void(std::optional<fnd::Date>, std::optional<fnd::Date>, int64_t)>;
    void configureDateRangeView(const std::vector<int64_t>& periodTypes, int64_t periodType,
                                std::optional<fnd::Date> start, std::optional<fnd::Date> end,
                                RangeChanged changed);
    // Observes the transaction logic of the open profile with `changed`.
    void observeTransactions(std::function<void()> changed);
    void observeDecimalSettings(std::function<void()> changed);
    // The screen's title: the report-type drop-down on a tablet's stack root, else `titleKey`.
    void setReportTitle(const char* titleKey);
    void showActivityIndicator(bool show);

    bool needReloadData_ = false;
    bool needReloadView_ = false;
    bool isEmpty_ = true;
    int64_t loadsStarted_ = 0;

private:
    void updateTabbarImages();

    std::weak_ptr<DateRangeView> dateRangeView_;
    std::weak_ptr<ui::View> chartView_;
    std::weak_ptr<ui::View> noDataView_;
    std::shared_ptr<ui::BarButtonItem> filterButton_;
    double chartHeight_ = 0;
    std::shared_ptr<fnd::OperationQueue> loadQueue_;
    std::shared_ptr<fnd::Object> transactionTarget_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    fnd::NotificationObserverToken decimalsObserver_;
};

}  // namespace orv
