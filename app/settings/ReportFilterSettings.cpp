#include "app/settings/ReportFilterSettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/foundation/dates/OVDatePeriods.h"
#include "app/foundation/dates/OVDateTexts.h"
#include "app/model/BDateRange.h"
#include "app/model/Balance.h"
#include "app/model/Categories.h"
#include "app/model/ClassType.h"
#include "app/model/ModelLogicHooks.h"
#include "app/model/Payee.h"
#include "app/model/TransactionType.h"
#include "app/model/User.h"
#include "app/settings/ProfileSettingsKeys.h"
#include "app/settings/SettingsAccountLogicHooks.h"
#include "app/settings/SettingsEnvironment.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace reportfilters {

using Keys = ProfileSettingsKeys;

constexpr int64_t kGroupByUser = 3;
constexpr int64_t kDebtBalanceDefaultPeriodType = 7;
// The period type of each stored index -1 to 4 of the debt-balance report.
constexpr int64_t kDebtBalancePeriodTypes[] = {0, 1, 3, 6, 7, 15};

// The export dates' text: the instant in UTC, so every time zone reads the same instant.
std::string utcText(fnd::Date date) {
    fnd::DateFormatter formatter;
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setTimeZone(fnd::TimeZone::utc());
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss ZZ");
    return formatter.stringFromDate(date);
}

fnd::Date exportDate(const fnd::Value& stored, const SettingsKey& key) {
    const std::string* text = stored.string();
    if (text != nullptr && !text->empty()) {
        if (auto parsed = OVDateTexts::dateWithString(*text)) {
            return OVDatePeriods::calendarDate(*parsed);
        }
    }
    return *key.dateFrom(fnd::Value());
}

void setExportDate(ReportFilterSettings& settings, const SettingsKey& key,
                   const std::optional<fnd::Date>& date) {
    settings.setSetting(
        key, fnd::Value(date ? utcText(OVDatePeriods::calendarDate(*date)) : std::string()));
}

std::optional<fnd::Date> debtBalanceDate(const fnd::Value& stored) {
    if (!stored.isNumber() || stored.isBool()) {
        return fnd::Date::now();
    }
    const double seconds = stored.doubleValue();
    if (seconds == 0) {
        return std::nullopt;
    }
    return fnd::Date(seconds);
}

fnd::Value debtBalanceSeconds(const std::optional<fnd::Date>& date) {
    return fnd::Value(date ? std::floor(date->timeIntervalSince1970()) : 0.0);
}

template <typename T>
bool hasEntries(const SettingsRecords::List<T>& list) {
    return list && !list->empty();
}

}  // namespace reportfilters

using namespace reportfilters;

// MARK: Helpers

int64_t ReportFilterSettings::integerSetting(const SettingsKey& key) const {
    return key.integerFrom(setting(key));
}

void ReportFilterSettings::setIntegerSetting(const SettingsKey& key, int64_t value) {
    setSetting(key, key.encode(value));
}

bool ReportFilterSettings::flagSetting(const SettingsKey& key) const {
    return key.flagFrom(setting(key));
}

void ReportFilterSettings::setFlagSetting(const SettingsKey& key, bool value) {
    setSetting(key, key.encodeFlag(value));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::accounts(const SettingsKey& key,
                                                                   bool showHidden) const {
    return SettingsRecords::findAll<Balance>(
        SettingsRecords::kBalanceClass, setting(key), true,
        [showHidden](const Balance& account) { return showHidden || !account.isHidden(); });
}

// MARK: Filter state

bool ReportFilterSettings::isReportFilterSetted(int64_t reportType) {
    if (reportType == 8) {
        return hasEntries(netWorthBalanceArray());
    }
    if (reportType == 9) {
        return hasEntries(reportsPlannedCashFlow()) || hasEntries(reportsPlannedCategory()) ||
               hasEntries(reportsPlannedPayee()) || hasEntries(reportsPlannedClassType()) ||
               hasEntries(reportsPlannedTransactionType()) || reportsPlannedClearedType() != 0;
    }
    const auto accountList = reportType == 4 ? futureBalanceArray() : reportsCashFlow();
    return hasEntries(accountList) || hasEntries(reportsCategory()) || hasEntries(reportsPayee()) ||
           hasEntries(reportsUser()) || hasEntries(reportsClassType()) ||
           hasEntries(reportsTransactionType()) || reportsClearedType() != 0 || reportsGroup() != 0;
}

void ReportFilterSettings::clearReportFilter(int64_t reportType) {
    if (reportType == 8) {
        setNetWorthBalanceArray({});
        return;
    }
    if (reportType == 9) {
        setReportsPlannedCashFlow({});
        setReportsPlannedCategory({});
        setReportsPlannedClearedType(0);
        setReportsPlannedTransactionType({});
        setReportsPlannedClassType({});
        setReportsPlannedPayee({});
        return;
    }
    if (reportType == 4) {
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
    setReportsGroup(0);
}

bool ReportFilterSettings::isFutureBalanceReportFilterSetted() {
    return hasEntries(futureBalanceArray()) || futureBalanceShowMergedData();
}

void ReportFilterSettings::clearFutureBalanceReportFilter() {
    setFutureBalanceArray({});
    setFutureBalanceShowMergedData(false);
}

bool ReportFilterSettings::isReportFilterByUserEnabled() const {
    return SettingsEnvironment::shared()->isCurrentProfileShared();
}

std::optional<fnd::Date> ReportFilterSettings::savedReportBeginDate() {
    int64_t type = reportsPeriodType();
    if (type == 0 && setting(Keys::kReportsCustomBeginDate).isDate()) {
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
    if (type == 0 && setting(Keys::kReportsCustomEndDate).isDate()) {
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
    return accounts(Keys::kReportsCashFlow, true);
}

void ReportFilterSettings::setReportsCashFlow(const Accounts& accounts) {
    // Stored without a save of its own: the future-balance accounts save right after.
    setValueForKey(SettingsRecords::keysOf(accounts), Keys::kReportsCashFlow.name);
    setFutureBalanceArray(accounts);
    saveFor(Keys::kReportsCashFlow);
}

ReportFilterSettings::List<Balance> ReportFilterSettings::futureBalanceArray() const {
    return accounts(Keys::kFutureBalanceArray, reportsShowHiddenAccounts());
}

void ReportFilterSettings::setFutureBalanceArray(const Accounts& accounts) {
    setSetting(Keys::kFutureBalanceArray, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::Accounts ReportFilterSettings::futureBalanceStart() const {
    if (auto stored = futureBalanceArray()) {
        return *stored;
    }
    Accounts start;
    if (auto logic = modelLogicFor<SettingsAccountLogicHooks>(SettingsRecords::kBalanceClass)) {
        start = logic->arrayCashAssets();
        const Accounts liabilities = logic->arrayCashLiabilities();
        start.insert(start.end(), liabilities.begin(), liabilities.end());
    }
    return start;
}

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
    auto it = std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<Balance>& entry) {
        return entry == account ||
               (entry && account && entry->primaryKey() == account->primaryKey());
    });
    if (it != list.end()) {
        list.erase(it);
    }
    setFutureBalanceArray(list);
}

ReportFilterSettings::List<Balance> ReportFilterSettings::netWorthBalanceArray() const {
    return accounts(Keys::kNetWorthBalanceArray, reportsShowHiddenAccounts());
}

void ReportFilterSettings::setNetWorthBalanceArray(const Accounts& accounts) {
    setSetting(Keys::kNetWorthBalanceArray, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::reportsPlannedCashFlow() const {
    return accounts(Keys::kReportsPlannedCashFlow, true);
}

void ReportFilterSettings::setReportsPlannedCashFlow(const Accounts& accounts) {
    setSetting(Keys::kReportsPlannedCashFlow, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::debtBalanceReportBalances() const {
    return accounts(Keys::kDebtBalanceArray, debtBalanceReportShowHiddenAccounts());
}

void ReportFilterSettings::setDebtBalanceReportBalances(const Accounts& accounts) {
    setSetting(Keys::kDebtBalanceArray, SettingsRecords::keysOf(accounts));
}

ReportFilterSettings::List<Balance> ReportFilterSettings::exportCashFlow() const {
    return accounts(Keys::kExportCashFlow, true);
}

void ReportFilterSettings::setExportCashFlow(const Accounts& accounts) {
    setSetting(Keys::kExportCashFlow, SettingsRecords::keysOf(accounts));
}

// MARK: Other lists

#define ORV_SETTINGS_RECORD_LIST(Type, className, getter, setter, key)                     \
    ReportFilterSettings::List<Type> ReportFilterSettings::getter() const {                \
        return SettingsRecords::findAll<Type>(className, setting(key), false);             \
    }                                                                                      \
    void ReportFilterSettings::setter(const std::vector<std::shared_ptr<Type>>& records) { \
        setSetting(key, SettingsRecords::keysOf(records));                                 \
    }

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
    if (!isReportFilterByUserEnabled()) {
        return std::vector<std::shared_ptr<User>>{};
    }
    return SettingsRecords::findAll<User>(SettingsRecords::kUserClass, setting(Keys::kReportsUser),
                                          false);
}

void ReportFilterSettings::setReportsUser(const std::vector<std::shared_ptr<User>>& users) {
    setSetting(Keys::kReportsUser, SettingsRecords::keysOf(users));
}

// MARK: Single values and options

int64_t ReportFilterSettings::reportsClearedType() const {
    return integerSetting(Keys::kReportsClearedType);
}
void ReportFilterSettings::setReportsClearedType(int64_t type) {
    setIntegerSetting(Keys::kReportsClearedType, type);
}
int64_t ReportFilterSettings::reportsPlannedClearedType() const {
    return integerSetting(Keys::kReportsPlannedClearedType);
}
void ReportFilterSettings::setReportsPlannedClearedType(int64_t type) {
    setIntegerSetting(Keys::kReportsPlannedClearedType, type);
}

int64_t ReportFilterSettings::reportsGroup() {
    const int64_t group = integerSetting(Keys::kReportsGroup);
    if (group == kGroupByUser && !isReportFilterByUserEnabled()) {
        setReportsGroup(0);
        return 0;
    }
    return group;
}
void ReportFilterSettings::setReportsGroup(int64_t group) {
    setIntegerSetting(Keys::kReportsGroup, group);
}

bool ReportFilterSettings::reportsShowHiddenAccounts() const {
    return flagSetting(Keys::kReportsShowHiddenAccounts);
}
void ReportFilterSettings::setReportsShowHiddenAccounts(bool show) {
    setFlagSetting(Keys::kReportsShowHiddenAccounts, show);
}
bool ReportFilterSettings::futureBalanceShowMergedData() const {
    return flagSetting(Keys::kFutureBalanceShowMergedData);
}
void ReportFilterSettings::setFutureBalanceShowMergedData(bool show) {
    setFlagSetting(Keys::kFutureBalanceShowMergedData, show);
}
int64_t ReportFilterSettings::exportType() const {
    return integerSetting(Keys::kExportType);
}
void ReportFilterSettings::setExportType(int64_t type) {
    setIntegerSetting(Keys::kExportType, type);
}
int64_t ReportFilterSettings::exportClearedType() const {
    return integerSetting(Keys::kExportClearedType);
}
void ReportFilterSettings::setExportClearedType(int64_t type) {
    setIntegerSetting(Keys::kExportClearedType, type);
}
int64_t ReportFilterSettings::qifAccountType() const {
    return integerSetting(Keys::kQifAccountType);
}
void ReportFilterSettings::setQifAccountType(int64_t type) {
    setIntegerSetting(Keys::kQifAccountType, type);
}
int64_t ReportFilterSettings::qifDateFormatType() const {
    return integerSetting(Keys::kQifDateFormatType);
}
void ReportFilterSettings::setQifDateFormatType(int64_t type) {
    setIntegerSetting(Keys::kQifDateFormatType, type);
}

// MARK: Periods

int64_t ReportFilterSettings::reportsPeriodType() const {
    return integerSetting(Keys::kReportsPeriodType);
}
void ReportFilterSettings::setReportsPeriodType(int64_t type) {
    setIntegerSetting(Keys::kReportsPeriodType, type);
}

std::optional<fnd::Date> ReportFilterSettings::reportsCustomBeginDate() const {
    auto date = Keys::kReportsCustomBeginDate.dateFrom(setting(Keys::kReportsCustomBeginDate));
    return date ? std::optional(OVDatePeriods::calendarDate(*date)) : std::nullopt;
}
void ReportFilterSettings::setReportsCustomBeginDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kReportsCustomBeginDate, fnd::Value(*date));
    }
}
std::optional<fnd::Date> ReportFilterSettings::reportsCustomEndDate() const {
    auto date = Keys::kReportsCustomEndDate.dateFrom(setting(Keys::kReportsCustomEndDate));
    return date ? std::optional(OVDateBounds::endOfDay(*date)) : std::nullopt;
}
void ReportFilterSettings::setReportsCustomEndDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kReportsCustomEndDate, fnd::Value(*date));
    }
}

int64_t ReportFilterSettings::planTransactionsReportPeriodType() const {
    return integerSetting(Keys::kPlanTransactionsReportPeriodType);
}
void ReportFilterSettings::setPlanTransactionsReportPeriodType(int64_t type) {
    setIntegerSetting(Keys::kPlanTransactionsReportPeriodType, type);
}
std::optional<fnd::Date> ReportFilterSettings::planTransactionsReportCustomBeginDate() const {
    const auto& key = Keys::kPlanTransactionsReportBeginDate;
    auto date = key.dateFrom(setting(key));
    return date ? std::optional(OVDatePeriods::calendarDate(*date)) : std::nullopt;
}
void ReportFilterSettings::setPlanTransactionsReportCustomBeginDate(
    const std::optional<fnd::Date>& date) {
    setSetting(Keys::kPlanTransactionsReportBeginDate, date ? fnd::Value(*date) : fnd::Value());
}
std::optional<fnd::Date> ReportFilterSettings::planTransactionsReportCustomEndDate() const {
    const auto& key = Keys::kPlanTransactionsReportEndDate;
    auto date = key.dateFrom(setting(key));
    return date ? std::optional(OVDateBounds::endOfDay(*date)) : std::nullopt;
}
void ReportFilterSettings::setPlanTransactionsReportCustomEndDate(
    const std::optional<fnd::Date>& date) {
    setSetting(Keys::kPlanTransactionsReportEndDate, date ? fnd::Value(*date) : fnd::Value());
}

fnd::Date ReportFilterSettings::exportBeginDate() const {
    return exportDate(setting(Keys::kExportBeginDate), Keys::kExportBeginDate);
}
void ReportFilterSettings::setExportBeginDate(const std::optional<fnd::Date>& date) {
    setExportDate(*this, Keys::kExportBeginDate, date);
}
fnd::Date ReportFilterSettings::exportEndDate() const {
    return exportDate(setting(Keys::kExportEndDate), Keys::kExportEndDate);
}
void ReportFilterSettings::setExportEndDate(const std::optional<fnd::Date>& date) {
    setExportDate(*this, Keys::kExportEndDate, date);
}

// MARK: Debt-balance report

std::optional<fnd::Date> ReportFilterSettings::debtBalanceReportBeginDate() const {
    return debtBalanceDate(setting(Keys::kDebtBalanceBeginDate));
}
void ReportFilterSettings::setDebtBalanceReportBeginDate(const std::optional<fnd::Date>& date) {
    setSetting(Keys::kDebtBalanceBeginDate, debtBalanceSeconds(date));
}
std::optional<fnd::Date> ReportFilterSettings::debtBalanceReportEndDate() const {
    return debtBalanceDate(setting(Keys::kDebtBalanceEndDate));
}
void ReportFilterSettings::setDebtBalanceReportEndDate(const std::optional<fnd::Date>& date) {
    setSetting(Keys::kDebtBalanceEndDate, debtBalanceSeconds(date));
}

int64_t ReportFilterSettings::debtBalanceReportPeriodType() const {
    const fnd::Value stored = setting(Keys::kDebtBalancePeriodType);
    if (!stored.isNumber() || stored.isBool()) {
        return kDebtBalanceDefaultPeriodType;
    }
    const int64_t index = static_cast<int32_t>(stored.integerValue());
    if (index < -1 || index > 4) {
        return kDebtBalanceDefaultPeriodType;
    }
    return kDebtBalancePeriodTypes[index + 1];
}

void ReportFilterSettings::setDebtBalanceReportPeriodType(int64_t type) {
    fnd::Value index;
    for (int64_t i = 0; i < static_cast<int64_t>(std::size(kDebtBalancePeriodTypes)); ++i) {
        if (kDebtBalancePeriodTypes[i] == type) {
            index = Keys::kDebtBalancePeriodType.encode(i - 1);
        }
    }
    setSetting(Keys::kDebtBalancePeriodType, index);
}

bool ReportFilterSettings::debtBalanceReportShowMergedData() const {
    return flagSetting(Keys::kDebtBalanceShowMergedData);
}
void ReportFilterSettings::setDebtBalanceReportShowMergedData(bool show) {
    setFlagSetting(Keys::kDebtBalanceShowMergedData, show);
}
bool ReportFilterSettings::debtBalanceReportShowHiddenAccounts() const {
    return flagSetting(Keys::kDebtBalanceShowHiddenAccounts);
}
void ReportFilterSettings::setDebtBalanceReportShowHiddenAccounts(bool show) {
    setFlagSetting(Keys::kDebtBalanceShowHiddenAccounts, show);
}

std::optional<int64_t> ReportFilterSettings::debtBalanceReportPeriodicityType() const {
    const fnd::Value stored = setting(Keys::kDebtBalancePeriodicity);
    if (!stored.isNumber() || stored.isBool()) {
        return std::nullopt;
    }
    const int64_t type = static_cast<int32_t>(stored.integerValue());
    return type >= 0 && type <= 2 ? std::optional(type) : std::nullopt;
}

void ReportFilterSettings::setDebtBalanceReportPeriodicityType(const std::optional<int64_t>& type) {
    const bool known = type && *type >= 0 && *type <= 2;
    setSetting(Keys::kDebtBalancePeriodicity,
               known ? Keys::kDebtBalancePeriodicity.encode(*type) : fnd::Value());
}

}  // namespace orv
