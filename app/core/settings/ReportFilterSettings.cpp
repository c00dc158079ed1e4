/*
 * Turns the stored values of a profile's report and export filters into typed lists, dates and
 * options, and back again. Record lists go in as primary keys and are looked up again on reading.
 * The methods that test and clear a filter sit on top of these getters and setters and have to
 * cover the same fields for a report. The future-balance accounts are shared: the cash-flow report
 * filters by them too, and setReportsCashFlow overwrites them. Reading the saved period bounds or
 * the grouping can write a corrected value back, so those getters are not const.
 */
#include "app/core/settings/ReportFilterSettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsAccountLogicHooks.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace reportfilters {

// A period type, not a stored index: it is answered as it stands when the index is absent or
// outside -1 to 4. In the table below the same type sits at index 3.
constexpr int64_t kDebtBalanceDefaultPeriodType = 7;
// The period type of each stored index -1 to 4 of the debt-balance report.
constexpr int64_t kDebtBalancePeriodTypes[] = {0, 1, 3, 6, 7, 15};

// The export dates' text: the instant in UTC, so every time zone reads the same instant.
std::string utcText(fnd::Date date) {
    // The fixed locale and zone keep the text independent of the device's language and region, so
    // a stored text can be parsed after either has changed.
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setTimeZone(fnd::TimeZone::utc());
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
    return formatter.stringFromDate(date);
}

using ExportDateKey = SettingsKey<fnd::Value>;

// The stored text's day; the key's default (the current month's bound) for none, an empty or
// an unreadable text.
fnd::Date exportDate(const ReportFilterSettings& settings, const ExportDateKey& key) {
    // The value is held in a local because the text pointer below points into it.
    const fnd::Value stored = settings.get(key);
    const std::string* text = stored.string();
    if (text != nullptr && !text->empty()) {
        if (auto parsed = OVDateTexts::dateWithString(*text)) {
            // The parsed instant is cut to its day in the calendar used here. With a zone three
            // hours ahead of UTC, 5 March is written as 4 March 21:00 UTC and comes back as 5
            // March 00:00.
            return OVDatePeriods::calendarDate(*parsed);
        }
    }
    // The default is dereferenced unchecked, so a key passed here must have a date as its default.
    return *key.defaultValue().date();
}

// The date is cut to its day before it becomes text, so the time of day is not kept. None is
// written as an empty text, which exportDate answers with the key's default, so clearing a bound
// brings back the current month's.
void setExportDate(ReportFilterSettings& settings, const ExportDateKey& key,
                   const std::optional<fnd::Date>& date) {
    settings.set(key,
                 fnd::Value(date ? utcText(OVDatePeriods::calendarDate(*date)) : std::string()));
}

// Tells three cases apart: no usable number gives the current moment, 0 gives no date, and another
// number is taken as seconds since 1970.
std::optional<fnd::Date> debtBalanceDate(const fnd::Value& stored) {
    // Booleans are turned away by name, so that a stored true or false is not read as second 1 or
    // 0.
    if (!stored.isNumber() || stored.isBool()) {
        return fnd::Date::now();
    }
    const double seconds = stored.doubleValue();
    if (seconds == 0) {
        return std::nullopt;
    }
    return fnd::Date(seconds);
}

// The counterpart of debtBalanceDate. Rounding goes down, so 1000.9 is stored as 1000 and -0.5 as
// -1. Since 0 stands for none, a date within the first second of 1970 also reads back as none.
fnd::Value debtBalanceSeconds(const std::optional<fnd::Date>& date) {
    return fnd::Value(date ? std::floor(date->timeIntervalSince1970()) : 0.0);
}

// A null list and an empty one both count as no filter, so callers need not care which of the two
// a getter answers.
template <typename T>
bool hasEntries(const SettingsRecords::List<T>& list) {
    return list && !list->empty();
}

}  // namespace reportfilters

using namespace reportfilters;

// MARK: Helpers

ReportFilterSettings::List<Balance> ReportFilterSettings::accounts(const RecordList& key,
                                                                   bool showHidden) const {
    // The true passed here, where the other record lists pass false, is what makes an account list
    // without records come back as null. Hidden accounts are dropped from the answer only; the
    // stored keys stay as they are.
    return SettingsRecords::findAll<Balance>(
        SettingsRecords::kBalanceClass, get(key), true,
        [showHidden](const Balance& account) { return showHidden || !account.isHidden(); });
}

std::optional<fnd::Date> ReportFilterSettings::dayBegin(const std::optional<fnd::Date>& date) {
    return date ? std::optional(OVDatePeriods::calendarDate(*date)) : std::nullopt;
}

// The end bound moves to the end of its day, so that a period ending on that day still covers what
// happened during it. None stays none.
std::optional<fnd::Date> ReportFilterSettings::dayEnd(const std::optional<fnd::Date>& date) {
    return date ? std::optional(OVDateBounds::endOfDay(*date)) : std::nullopt;
}

// MARK: Filter state

bool ReportFilterSettings::isReportFilterSetted(ReportType reportType) {
    // Must stay in step with clearReportFilter: a field tested here but not reset there would
    // leave the filter marked as set after clearing.
    if (reportType == ReportType::NetWorth) {
        return hasEntries(netWorthBalanceArray());
    }
    // Planned transactions have keys of their own and no user list or grouping, so filters of the
    // other reports do not show up here.
    if (reportType == ReportType::PlannedTransactions) {
        return hasEntries(reportsPlannedCashFlow()) || hasEntries(reportsPlannedCategory()) ||
               hasEntries(reportsPlannedPayee()) || hasEntries(reportsPlannedClassType()) ||
               hasEntries(reportsPlannedTransactionType()) || reportsPlannedClearedType() != 0;
    }
    // Cash flow takes its accounts from the future-balance list. The grouping is tested last, so
    // its possible write-back happens only when nothing before it was set.
    const auto accountList = reportType == ReportType::CashFlow ? futureBalanceArray() : reportsCashFlow();
    return hasEntries(accountList) || hasEntries(reportsCategory()) || hasEntries(reportsPayee()) ||
           hasEntries(reportsUser()) || hasEntries(reportsClassType()) ||
           hasEntries(reportsTransactionType()) || reportsClearedType() != 0 ||
           reportsGroup() != ReportGrouping::Category;
}

void ReportFilterSettings::clearReportFilter(ReportType reportType) {
    if (reportType == ReportType::NetWorth) {
        setNetWorthBalanceArray({});
        return;
    }
    if (reportType == ReportType::PlannedTransactions) {
        setReportsPlannedCashFlow({});
        setReportsPlannedCategory({});
        setReportsPlannedClearedType(0);
        setReportsPlannedTransactionType({});
        setReportsPlannedClassType({});
        setReportsPlannedPayee({});
        return;
    }
    // Clearing cash flow leaves the reportsCashFlow accounts alone. The other branch empties both
    // lists, because setReportsCashFlow passes its accounts on to the future-balance list.
    if (reportType == ReportType::CashFlow) {
        setFutureBalanceArray({});
    } else {
        setReportsCashFlow({});
    }
    setReportsCategory({});
    setReportsPayee({});
    setReportsUser({});
    setReportsClassType({});
    setReportsTransactionType({});
    setReportsClearedType(0);
    setReportsGroup(ReportGrouping::Category);
}

// The merged-data switch counts as part of this filter, although the cash-flow report, which
// shares the account list, does not look at it.
bool ReportFilterSettings::isFutureBalanceReportFilterSetted() {
    return hasEntries(futureBalanceArray()) || futureBalanceShowMergedData();
}

// The account list is shared, so this also removes the account part of the cash-flow report's
// filter.
void ReportFilterSettings::clearFutureBalanceReportFilter() {
    setFutureBalanceArray({});
    setFutureBalanceShowMergedData(false);
}

// Asked anew on every call, so the answer follows the profile that is open at that moment.
bool ReportFilterSettings::isReportFilterByUserEnabled() const {
    return SettingsEnvironment::shared()->isCurrentProfileShared();
}

// Type 0 is the custom period and -1 means none chosen. Both getters work from the same stored
// type, so when one of them falls back to type 1, the other answers for the current month from
// then on.
std::optional<fnd::Date> ReportFilterSettings::savedReportBeginDate() {
    int64_t type = reportsPeriodType();
    // The raw entry is checked for being a date, so a missing or mistyped one leads to the
    // fallback below.
    if (type == 0 && stored(Keys::kReportsCustomBeginDate).isDate()) {
        return reportsCustomBeginDate();
    }
    if (type == -1 || type == 0) {
        type = 1;
        setReportsPeriodType(type);
    }
    return BDateRange::dateRangeWithPeriodType(type)->startDate();
}

std::optional<fnd::Date> ReportFilterSettings::savedReportEndDate() {
    int64_t type = reportsPeriodType();
    // Only the end date is checked here; the begin date has its own check in savedReportBeginDate.
    if (type == 0 && stored(Keys::kReportsCustomEndDate).isDate()) {
        return reportsCustomEndDate();
    }
    if (type == -1 || type == 0) {
        type = 1;
        setReportsPeriodType(type);
    }
    return BDateRange::dateRangeWithPeriodType(type)->endDate();
}

// MARK: Account lists

ReportFilterSettings::List<Balance> ReportFilterSettings::reportsCashFlow() const {
    // Hidden accounts stay in this list whatever the show-hidden setting says, unlike in
    // futureBalanceArray.
    return accounts(Keys::kReportsCashFlow, true);
}

void ReportFilterSettings::setReportsCashFlow(const Accounts& accounts) {
    // Stored without a save of its own: the future-balance accounts save right after.
    setValueForKey(SettingsRecords::keysOf(accounts), Keys::kReportsCashFlow.name);
    // The copy goes one way: setFutureBalanceArray on its own leaves the reportsCashFlow entry
    // untouched.
    setFutureBalanceArray(accounts);
    saveFor(Keys::kReportsCashFlow);
}

ReportFilterSettings::List<Balance> ReportFilterSettings::futureBalanceArray() const {
    // The show-hidden setting is read on each call, so switching it changes the answer without a
    // change to the stored list.
    return accounts(Keys::kFutureBalanceArray, reportsShowHiddenAccounts());
}

void ReportFilterSettings::setFutureBalanceArray(const Accounts& accounts) {
    set(Keys::kFutureBalanceArray, SettingsRecords::keysOf(accounts));
}

// Null stands for all accounts, so before one can be added or removed that implied set has to be
// spelled out. With assets A and B and liability C, removing B from an unset list stores A and C.
// Without registered account logic the start is empty.
ReportFilterSettings::Accounts ReportFilterSettings::futureBalanceStart() const {
    if (auto list = futureBalanceArray()) {
        return *list;
    }
    Accounts start;
    if (auto logic = modelLogicFor<SettingsAccountLogicHooks>(SettingsRecords::kBalanceClass)) {
        start = logic->arrayCashAssets();
        const Accounts liabilities = logic->arrayCashLiabilities();
        start.insert(start.end(), liabilities.begin(), liabilities.end());
    }
    return start;
}

// A null account returns before anything is written, so an unset list stays unset.
void ReportFilterSettings::futureBalanceArrayAddItem(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return;
    }
    Accounts list = futureBalanceStart();
    list.push_back(account);
    setFutureBalanceArray(list);
}

void ReportFilterSettings::futureBalanceArrayRemoveItem(const std::shared_ptr<Balance>& account) {
    Accounts list = futureBalanceStart();
    // Accounts match by object or by primary key, since the same record may be held by two
    // different objects. The null checks guard the key comparison.
    auto it = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<Balance>& entry) {
        return entry == account ||
               (entry && account && entry->primaryKey() == account->primaryKey());
    });
    if (it != list.end()) {
        list.erase(it);
    }
    // Stored even when nothing matched, which turns an unset list into an explicit one. Removing
    // the last account stores an empty list, which the getter answers as null, that is, all
    // accounts.
    setFutureBalanceArray(list);
}

ReportFilterSettings::List<Balance> ReportFilterSettings::netWorthBalanceArray() const {
    // Uses the same show-hidden setting as the future-balance list, so one switch affects both.
    return accounts(Keys::kNetWorthBalanceArray, reportsShowHiddenAccounts());
}

void ReportFilterSettings::setNetWorthBalanceArray(const Accounts& accounts) {
    set(Keys::kNetWorthBalanceArray, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::reportsPlannedCashFlow() const {
    return accounts(Keys::kReportsPlannedCashFlow, true);
}

void ReportFilterSettings::setReportsPlannedCashFlow(const Accounts& accounts) {
    set(Keys::kReportsPlannedCashFlow, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::debtBalanceReportBalances() const {
    // The debt-balance report has its own show-hidden switch, independent of the one for the other
    // reports.
    return accounts(Keys::kDebtBalanceArray, debtBalanceReportShowHiddenAccounts());
}

void ReportFilterSettings::setDebtBalanceReportBalances(const Accounts& accounts) {
    set(Keys::kDebtBalanceArray, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::exportCashFlow() const {
    return accounts(Keys::kExportCashFlow, true);
}

void ReportFilterSettings::setExportCashFlow(const Accounts& accounts) {
    set(Keys::kExportCashFlow, SettingsRecords::keysOf(accounts));
}

// MARK: Other lists

#define ORV_SETTINGS_RECORD_LIST(Type, className, getter, setter, key)                     \
    ReportFilterSettings::List<Type> ReportFilterSettings::getter() const {                \
        return SettingsRecords::findAll<Type>(className, get(key), false);                 \
    }                                                                                      \
    void ReportFilterSettings::setter(const std::vector<std::shared_ptr<Type>>& records) { \
        set(key, SettingsRecords::keysOf(records));                                        \
    }

// Each use defines one getter and its setter. The false inside the macro lets a stored list whose
// records are all gone come back empty instead of null. The reportsUser getter is written by hand
// below because it depends on the profile being shared; exportUser has no such condition.
ORV_SETTINGS_RECORD_LIST(Categories, SettingsRecords::kCategoriesClass, reportsCategory,
                         setReportsCategory, Keys::kReportsCategory)
ORV_SETTINGS_RECORD_LIST(Payee, SettingsRecords::kPayeeClass, reportsPayee, setReportsPayee,
                         Keys::kReportsPayee)
ORV_SETTINGS_RECORD_LIST(ClassType, SettingsRecords::kClassTypeClass, reportsClassType,
                         setReportsClassType, Keys::kReportsClassType)
ORV_SETTINGS_RECORD_LIST(TransactionType, SettingsRecords::kTransactionTypeClass,
                         reportsTransactionType, setReportsTransactionType,
                         Keys::kReportsTransactionType)
ORV_SETTINGS_RECORD_LIST(Categories, SettingsRecords::kCategoriesClass, reportsPlannedCategory,
                         setReportsPlannedCategory, Keys::kReportsPlannedCategory)
ORV_SETTINGS_RECORD_LIST(Payee, SettingsRecords::kPayeeClass, reportsPlannedPayee,
                         setReportsPlannedPayee, Keys::kReportsPlannedPayee)
ORV_SETTINGS_RECORD_LIST(ClassType, SettingsRecords::kClassTypeClass, reportsPlannedClassType,
                         setReportsPlannedClassType, Keys::kReportsPlannedClassType)
ORV_SETTINGS_RECORD_LIST(TransactionType, SettingsRecords::kTransactionTypeClass,
                         reportsPlannedTransactionType, setReportsPlannedTransactionType,
                         Keys::kReportsPlannedTransactionType)
ORV_SETTINGS_RECORD_LIST(Categories, SettingsRecords::kCategoriesClass, exportCategory,
                         setExportCategory, Keys::kExportCategory)
ORV_SETTINGS_RECORD_LIST(Payee, SettingsRecords::kPayeeClass, exportPayee, setExportPayee,
                         Keys::kExportPayee)
ORV_SETTINGS_RECORD_LIST(ClassType, SettingsRecords::kClassTypeClass, exportClassType,
                         setExportClassType, Keys::kExportClassType)
ORV_SETTINGS_RECORD_LIST(User, SettingsRecords::kUserClass, exportUser, setExportUser,
                         Keys::kExportUser)
ORV_SETTINGS_RECORD_LIST(TransactionType, SettingsRecords::kTransactionTypeClass,
                         exportTransactionType, setExportTransactionType,
                         Keys::kExportTransactionType)

#undef ORV_SETTINGS_RECORD_LIST

ReportFilterSettings::List<User> ReportFilterSettings::reportsUser() const {
    // The stored users are not erased, so the filter applies again once the profile is shared. The
    // setter stores users without this check.
    if (!isReportFilterByUserEnabled()) {
        return std::vector<std::shared_ptr<User>>{};
    }
    return SettingsRecords::findAll<User>(SettingsRecords::kUserClass, get(Keys::kReportsUser),
                                          false);
}

void ReportFilterSettings::setReportsUser(const std::vector<std::shared_ptr<User>>& users) {
    set(Keys::kReportsUser, SettingsRecords::keysOf(users));
}

// MARK: Single values and options

ReportGrouping ReportFilterSettings::reportsGroup() {
    // An unknown stored number is kept as it is, not turned into Category, so isReportFilterSetted
    // counts it as a set filter.
    const ReportGrouping group = reportGroupingFromStored(get(Keys::kReportsGroup));
    if (group == ReportGrouping::User && !isReportFilterByUserEnabled()) {
        // Unlike the user list, the stored grouping is really replaced: it stays Category even if
        // the profile is shared again later.
        setReportsGroup(ReportGrouping::Category);
        return ReportGrouping::Category;
    }
    return group;
}

// MARK: Periods

fnd::Date ReportFilterSettings::exportBeginDate() const {
    return exportDate(*this, Keys::kExportBeginDate);
}
void ReportFilterSettings::setExportBeginDate(const std::optional<fnd::Date>& date) {
    setExportDate(*this, Keys::kExportBeginDate, date);
}
fnd::Date ReportFilterSettings::exportEndDate() const {
    return exportDate(*this, Keys::kExportEndDate);
}
void ReportFilterSettings::setExportEndDate(const std::optional<fnd::Date>& date) {
    setExportDate(*this, Keys::kExportEndDate, date);
}

// MARK: Debt-balance report

std::optional<fnd::Date> ReportFilterSettings::debtBalanceReportBeginDate() const {
    return debtBalanceDate(get(Keys::kDebtBalanceBeginDate));
}
void ReportFilterSettings::setDebtBalanceReportBeginDate(const std::optional<fnd::Date>& date) {
    set(Keys::kDebtBalanceBeginDate, debtBalanceSeconds(date));
}
std::optional<fnd::Date> ReportFilterSettings::debtBalanceReportEndDate() const {
    return debtBalanceDate(get(Keys::kDebtBalanceEndDate));
}
void ReportFilterSettings::setDebtBalanceReportEndDate(const std::optional<fnd::Date>& date) {
    set(Keys::kDebtBalanceEndDate, debtBalanceSeconds(date));
}

// The index starts at -1, hence the shift by one: stored -1 gives type 0, 2 gives 6 and 4 gives
// 15. The range check comes first because it keeps the array access within its six entries.
int64_t ReportFilterSettings::debtBalanceReportPeriodType() const {
    const std::optional<int64_t> index = get(Keys::kDebtBalancePeriodType);
    if (!index || *index < -1 || *index > 4) {
        return kDebtBalanceDefaultPeriodType;
    }
    return kDebtBalancePeriodTypes[*index + 1];
}

// Searches the table backwards from type to index: type 6 is at position 3 and is stored as 2. A
// type not in the table leaves the index empty, and the next read then answers 7.
void ReportFilterSettings::setDebtBalanceReportPeriodType(int64_t type) {
    std::optional<int64_t> index;
    // The types in the table are distinct, so at most one position matches and the loop needs no
    // early exit. A duplicate would make the last position win.
    for (int64_t i = 0; i < static_cast<int64_t>(std::size(kDebtBalancePeriodTypes)); ++i) {
        if (kDebtBalancePeriodTypes[i] == type) {
            index = i - 1;
        }
    }
    set(Keys::kDebtBalancePeriodType, index);
}

// Unlike the period type, a value out of range has no default here, so callers must handle none.
std::optional<int64_t> ReportFilterSettings::debtBalanceReportPeriodicityType() const {
    const std::optional<int64_t> type = get(Keys::kDebtBalancePeriodicity);
    return type && *type >= 0 && *type <= 2 ? type : std::nullopt;
}

// Applies the same 0 to 2 range as the getter, so the two have to change together when a value is
// added.
void ReportFilterSettings::setDebtBalanceReportPeriodicityType(const std::optional<int64_t>& type) {
    const bool known = type && *type >= 0 && *type <= 2;
    set(Keys::kDebtBalancePeriodicity, known ? type : std::nullopt);
}

}  // namespace orv
