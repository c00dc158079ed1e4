#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/domain/reports/engine/DebtBalanceReportFilter.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/NotificationCenter.h"

namespace fnd {
class Object;
}

namespace orv {

class Balance;
class BalanceLogic;
class DatabaseProvider;
class DebtBalanceReportFilterController;
class ReportFilterSettings;
class TransactionLogic;

class DebtBalanceReportFilterControllerDelegate {
public:
    virtual ~DebtBalanceReportFilterControllerDelegate() = default;
    virtual void debtBalanceReportFilterControllerDidUpdateReportFilter(
        DebtBalanceReportFilterController& controller) = 0;
};

// The debt-balance report's filter, built from the profile's stored debt settings: the period
// (a stored kind, or custom dates; "all" spans the accounts' first to last transaction), the
// liability accounts (all of them while none is chosen), the merged-data flag and the grouping
// step (stored, or by the period's length: under 70 days by day, under 210 by week, else by
// month). It rebuilds on every "reportFilterUpdateNotification", on the main thread whatever
// thread posted it, and tells its delegate on the main queue after each rebuild but the first:
// a rebuilt filter is a new object, so every rebuild counts as a change.
//
// While the period is "all", new transactions or accounts may widen it: the controller then
// listens to the balance and transaction logic as well.
class DebtBalanceReportFilterController
    : public std::enable_shared_from_this<DebtBalanceReportFilterController> {
public:
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    // Grouping steps: by day, week or month.
    static constexpr int64_t kPeriodicityDays = 0;
    static constexpr int64_t kPeriodicityWeeks = 1;
    static constexpr int64_t kPeriodicityMonths = 2;
    // The period lengths (in whole days) from which the automatic step grows.
    static constexpr int64_t kWeeksFromDays = 70;
    static constexpr int64_t kMonthsFromDays = 210;

    // Builds the first filter at once, without telling anybody.
    static std::shared_ptr<DebtBalanceReportFilterController> initWithProvider(
        std::shared_ptr<DatabaseProvider> provider);
    ~DebtBalanceReportFilterController();
    DebtBalanceReportFilterController(const DebtBalanceReportFilterController&) = delete;
    DebtBalanceReportFilterController& operator=(const DebtBalanceReportFilterController&) = delete;

    const std::shared_ptr<DebtBalanceReportFilter>& reportFilter() const { return reportFilter_; }
    // Stores the filter; a different one after a first tells the delegate on the main queue.
    void setReportFilter(std::shared_ptr<DebtBalanceReportFilter> filter);
    std::shared_ptr<DebtBalanceReportFilterControllerDelegate> delegate() const {
        return delegate_.lock();
    }
    void setDelegate(std::weak_ptr<DebtBalanceReportFilterControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<DatabaseProvider>& provider() const { return provider_; }

    // Rebuilds the filter from the stored settings (main thread).
    void reloadData();

    // The period kinds the report offers: last 30 and 90 days, this month, this year, all, and
    // custom except on a tablet.
    static std::vector<int64_t> supportedDateRangeTypes();
    int64_t dateRangeType() const;
    bool showHiddenAccounts() const;
    // A period kind; the grouping step goes back to automatic.
    void setDateRangeType(int64_t type);
    // A custom period; the grouping step goes back to automatic.
    void setBeginDate(std::optional<fnd::Date> begin, std::optional<fnd::Date> end);
    // The default filter for the current period: automatic step, merged, no hidden accounts,
    // every liability account.
    void resetToDefault();
    bool isDefault() const;
    // Credit cards, then other liabilities, then (when asked) the hidden ones of both by name.
    Accounts allLiabilitiesWithHiddenAccounts(bool withHidden) const;
    // The automatic grouping step of a period of `days` whole days.
    static int64_t periodicityForLengthInDays(int64_t days);
    // Whether the controller listens to the ledger for a widening "all" period.
    bool isObservingLedger() const { return observingLedger_; }

private:
    explicit DebtBalanceReportFilterController(std::shared_ptr<DatabaseProvider> provider);
    std::shared_ptr<ReportFilterSettings> settings() const;
    void stopObservingLedger();
    void observeLedger();

    std::shared_ptr<DatabaseProvider> provider_;
    std::shared_ptr<DebtBalanceReportFilter> reportFilter_;
    std::weak_ptr<DebtBalanceReportFilterControllerDelegate> delegate_;
    // The identity the controller registers with on the logic objects.
    std::shared_ptr<fnd::Object> ledgerTarget_;
    std::weak_ptr<BalanceLogic> balanceLogic_;
    std::weak_ptr<TransactionLogic> transactionLogic_;
    bool observingLedger_ = false;
    fnd::NotificationObserverToken filterObserver_;
};

}  // namespace orv
