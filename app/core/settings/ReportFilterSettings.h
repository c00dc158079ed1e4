#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportGrouping.h"
#include "app/core/settings/ReportType.h"
#include "app/core/settings/SettingsRecords.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;
class User;

// The report and export filters of a profile, kept in its settings file: the account,
// category, payee, class, user and type lists of each report, the cleared state, the grouping,
// the periods, the export options and the debt-balance report's own filter; whether a report's
// filter is set, and what clearing it resets.
//
// Lists are stored as primary-key texts and answered as the records the open profile still
// has: keys whose records are gone are skipped. Account lists answer null rather than an
// empty list (readers take null for all accounts); the other lists answer null while nothing
// is stored. Setters take the records (an empty list for none). The keys, their defaults and
// how each setter saves are declared in ProfileSettingsKeys.
class ReportFilterSettings : public BaseSettingsHandler {
    using Keys = ProfileSettingsKeys;

public:
    template <typename T>
    using List = SettingsRecords::List<T>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;

    // MARK: Filter state

    bool isReportFilterSetted(ReportType reportType);
    // Resets the type's filter, step by step through the setters (each saves and posts as it
    // declares).
    void clearReportFilter(ReportType reportType);
    bool isFutureBalanceReportFilterSetted();
    void clearFutureBalanceReportFilter();
    // Whether the open profile is shared with other users; filtering and grouping by user exist
    // only then.
    bool isReportFilterByUserEnabled() const;

    // The bounds of the saved report period; a custom period without its date turns into
    // "this month" (type 1), stored.
    std::optional<fnd::Date> savedReportBeginDate();
    std::optional<fnd::Date> savedReportEndDate();

    // MARK: Account lists

    List<Balance> reportsCashFlow() const;
    // Also sets the future-balance accounts, then posts the filter notice once more.
    void setReportsCashFlow(const Accounts& accounts);
    List<Balance> futureBalanceArray() const;
    void setFutureBalanceArray(const Accounts& accounts);
    // Starting from the stored list, or from all cash assets then cash liabilities when none
    // is stored: appends the account (no duplicate check), or removes its first entry.
    void futureBalanceArrayAddItem(const std::shared_ptr<Balance>& account);
    void futureBalanceArrayRemoveItem(const std::shared_ptr<Balance>& account);
    List<Balance> netWorthBalanceArray() const;
    void setNetWorthBalanceArray(const Accounts& accounts);
    List<Balance> reportsPlannedCashFlow() const;
    void setReportsPlannedCashFlow(const Accounts& accounts);
    List<Balance> debtBalanceReportBalances() const;
    void setDebtBalanceReportBalances(const Accounts& accounts);
    List<Balance> exportCashFlow() const;
    void setExportCashFlow(const Accounts& accounts);

    // MARK: Other lists

    List<Categories> reportsCategory() const;
    void setReportsCategory(const std::vector<std::shared_ptr<Categories>>& categories);
    List<Payee> reportsPayee() const;
    void setReportsPayee(const std::vector<std::shared_ptr<Payee>>& payees);
    List<ClassType> reportsClassType() const;
    void setReportsClassType(const std::vector<std::shared_ptr<ClassType>>& classes);
    // The empty list whenever filtering by user is off, whatever is stored.
    List<User> reportsUser() const;
    void setReportsUser(const std::vector<std::shared_ptr<User>>& users);
    List<TransactionType> reportsTransactionType() const;
    void setReportsTransactionType(const std::vector<std::shared_ptr<TransactionType>>& types);
    List<Categories> reportsPlannedCategory() const;
    void setReportsPlannedCategory(const std::vector<std::shared_ptr<Categories>>& categories);
    List<Payee> reportsPlannedPayee() const;
    void setReportsPlannedPayee(const std::vector<std::shared_ptr<Payee>>& payees);
    List<ClassType> reportsPlannedClassType() const;
    void setReportsPlannedClassType(const std::vector<std::shared_ptr<ClassType>>& classes);
    List<TransactionType> reportsPlannedTransactionType() const;
    void setReportsPlannedTransactionType(
        const std::vector<std::shared_ptr<TransactionType>>& types);
    List<Categories> exportCategory() const;
    void setExportCategory(const std::vector<std::shared_ptr<Categories>>& categories);
    List<Payee> exportPayee() const;
    void setExportPayee(const std::vector<std::shared_ptr<Payee>>& payees);
    List<ClassType> exportClassType() const;
    void setExportClassType(const std::vector<std::shared_ptr<ClassType>>& classes);
    List<User> exportUser() const;
    void setExportUser(const std::vector<std::shared_ptr<User>>& users);
    List<TransactionType> exportTransactionType() const;
    void setExportTransactionType(const std::vector<std::shared_ptr<TransactionType>>& types);

    // MARK: Single values and options

    int64_t reportsClearedType() const { return get(Keys::kReportsClearedType); }
    void setReportsClearedType(int64_t type) { set(Keys::kReportsClearedType, type); }
    int64_t reportsPlannedClearedType() const { return get(Keys::kReportsPlannedClearedType); }
    void setReportsPlannedClearedType(int64_t type) { set(Keys::kReportsPlannedClearedType, type); }
    // A stored user grouping while filtering by user is off is stored back as by category and
    // answered as by category.
    ReportGrouping reportsGroup();
    void setReportsGroup(ReportGrouping group) { set(Keys::kReportsGroup, storedValue(group)); }
    bool reportsShowHiddenAccounts() const { return get(Keys::kReportsShowHiddenAccounts); }
    void setReportsShowHiddenAccounts(bool show) { set(Keys::kReportsShowHiddenAccounts, show); }
    bool futureBalanceShowMergedData() const { return get(Keys::kFutureBalanceShowMergedData); }
    void setFutureBalanceShowMergedData(bool show) {
        set(Keys::kFutureBalanceShowMergedData, show);
    }
    // 3 PDF, 0 CSV, 1 QIF.
    int64_t exportType() const { return get(Keys::kExportType); }
    void setExportType(int64_t type) { set(Keys::kExportType, type); }
    int64_t exportClearedType() const { return get(Keys::kExportClearedType); }
    void setExportClearedType(int64_t type) { set(Keys::kExportClearedType, type); }
    int64_t qifAccountType() const { return get(Keys::kQifAccountType); }
    void setQifAccountType(int64_t type) { set(Keys::kQifAccountType, type); }
    int64_t qifDateFormatType() const { return get(Keys::kQifDateFormatType); }
    void setQifDateFormatType(int64_t type) { set(Keys::kQifDateFormatType, type); }

    // MARK: Periods

    // Period types of BDateRange; -1 while none is chosen.
    int64_t reportsPeriodType() const { return get(Keys::kReportsPeriodType); }
    void setReportsPeriodType(int64_t type) { set(Keys::kReportsPeriodType, type); }
    // The stored day; the end date answers the end of its day. None is ignored by the setters.
    std::optional<fnd::Date> reportsCustomBeginDate() const {
        return dayBegin(get(Keys::kReportsCustomBeginDate));
    }
    void setReportsCustomBeginDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kReportsCustomBeginDate, date);
    }
    std::optional<fnd::Date> reportsCustomEndDate() const {
        return dayEnd(get(Keys::kReportsCustomEndDate));
    }
    void setReportsCustomEndDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kReportsCustomEndDate, date);
    }
    int64_t planTransactionsReportPeriodType() const {
        return get(Keys::kPlanTransactionsReportPeriodType);
    }
    void setPlanTransactionsReportPeriodType(int64_t type) {
        set(Keys::kPlanTransactionsReportPeriodType, type);
    }
    // As the report dates, but none removes the entry.
    std::optional<fnd::Date> planTransactionsReportCustomBeginDate() const {
        return dayBegin(get(Keys::kPlanTransactionsReportBeginDate));
    }
    void setPlanTransactionsReportCustomBeginDate(const std::optional<fnd::Date>& date) {
        set(Keys::kPlanTransactionsReportBeginDate, date);
    }
    std::optional<fnd::Date> planTransactionsReportCustomEndDate() const {
        return dayEnd(get(Keys::kPlanTransactionsReportEndDate));
    }
    void setPlanTransactionsReportCustomEndDate(const std::optional<fnd::Date>& date) {
        set(Keys::kPlanTransactionsReportEndDate, date);
    }
    // Stored as the day's text in UTC ("yyyy-MM-dd HH:mm:ss ZZ", "" for none) and read back at
    // the start of its day here; the current month's first and last day while absent, empty
    // or unreadable.
    fnd::Date exportBeginDate() const;
    void setExportBeginDate(const std::optional<fnd::Date>& date);
    fnd::Date exportEndDate() const;
    void setExportEndDate(const std::optional<fnd::Date>& date);

    // MARK: Debt-balance report

    // Whole seconds since 1970; none for a stored 0, now for a missing value or a non-number.
    std::optional<fnd::Date> debtBalanceReportBeginDate() const;
    void setDebtBalanceReportBeginDate(const std::optional<fnd::Date>& date);
    std::optional<fnd::Date> debtBalanceReportEndDate() const;
    void setDebtBalanceReportEndDate(const std::optional<fnd::Date>& date);
    // Period types 0, 1, 3, 6, 7 and 15 only (stored as an index); 7 while absent or unknown.
    // Any other type removes the entry.
    int64_t debtBalanceReportPeriodType() const;
    void setDebtBalanceReportPeriodType(int64_t type);
    bool debtBalanceReportShowMergedData() const { return get(Keys::kDebtBalanceShowMergedData); }
    void setDebtBalanceReportShowMergedData(bool show) {
        set(Keys::kDebtBalanceShowMergedData, show);
    }
    bool debtBalanceReportShowHiddenAccounts() const {
        return get(Keys::kDebtBalanceShowHiddenAccounts);
    }
    void setDebtBalanceReportShowHiddenAccounts(bool show) {
        set(Keys::kDebtBalanceShowHiddenAccounts, show);
    }
    // 0, 1 or 2; anything else (and none) removes the entry.
    std::optional<int64_t> debtBalanceReportPeriodicityType() const;
    void setDebtBalanceReportPeriodicityType(const std::optional<int64_t>& type);

protected:
    ReportFilterSettings() = default;

private:
    using RecordList = SettingsKey<fnd::Value>;
    // The stored account list (hidden accounts left out unless `showHidden`).
    List<Balance> accounts(const RecordList& key, bool showHidden) const;
    Accounts futureBalanceStart() const;
    // The stored day at the start, or at the end, of its day.
    static std::optional<fnd::Date> dayBegin(const std::optional<fnd::Date>& date);
    static std::optional<fnd::Date> dayEnd(const std::optional<fnd::Date>& date);
};

}  // namespace orv
