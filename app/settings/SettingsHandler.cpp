#include "app/settings/SettingsHandler.h"

#include "app/foundation/dates/OVDateBounds.h"
#include "app/model/DeviceSync.h"
#include "app/model/Periodicity.h"
#include "app/model/TransactionType.h"
#include "app/model/Categories.h"
#include "app/model/Balance.h"
#include "app/settings/BudgetPeriodNames.h"
#include "app/settings/ProfileSettingsKeys.h"
#include "app/settings/SettingsEnvironment.h"
#include "app/settings/SettingsStores.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {
namespace profilesettings {

using Keys = ProfileSettingsKeys;

// The app-load count stops here, and is counted only with this many transactions.
constexpr int64_t kMaxCountOfAppLoads = 4;
constexpr int64_t kTransactionsForAppLoads = 5;
// The first budget period type, and the last (1 day ... 6 quarter).
constexpr int64_t kFirstBudgetPeriodType = 1;
constexpr int64_t kLastBudgetPeriodType = 6;

// The calendar days from `begin` to `end` in the current calendar.
int64_t calendarDays(fnd::Date begin, fnd::Date end) {
    return fnd::Calendar::currentCalendar()
        ->components(fnd::CalendarUnitDay, begin, end)
        .day.value_or(0);
}

std::string joined(const char* first, const std::string& second) {
    return std::string(first) + "_" + second;
}

}  // namespace profilesettings

using namespace profilesettings;

std::shared_ptr<SettingsHandler> SettingsHandler::initWithSettingsFilePath(
    std::filesystem::path path) {
    std::shared_ptr<SettingsHandler> handler(new SettingsHandler());
    handler->load(std::move(path));
    return handler;
}

void SettingsHandler::registerWithProfileDatabases() {
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.makeSettingsHandler =
        [](const std::filesystem::path& path) -> std::shared_ptr<ProfileSettingsStore> {
        return initWithSettingsFilePath(path);
    };
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

void SettingsHandler::saveDataQuiet() {
    writeFile();
}

// MARK: Helpers

std::optional<fnd::Date> SettingsHandler::storedDate(const SettingsKey& key) const {
    return key.dateFrom(setting(key));
}

// A date, or "" for none.
void SettingsHandler::setOptionalDate(const SettingsKey& key,
                                      const std::optional<fnd::Date>& date) {
    setSetting(key, date ? fnd::Value(*date) : fnd::Value(""));
}

std::shared_ptr<Categories> SettingsHandler::category(const SettingsKey& key) const {
    return SettingsRecords::find<Categories>(SettingsRecords::kCategoriesClass, setting(key));
}

void SettingsHandler::setCategory(const SettingsKey& key,
                                  const std::shared_ptr<Categories>& category) {
    const bool keyed = category && !category->primaryKey().empty();
    setSetting(key, keyed ? fnd::Value(category->primaryKey()) : fnd::Value());
}

// MARK: Review bookkeeping and the app-load count

std::optional<fnd::Date> SettingsHandler::dateOfFirstAskForReview() const {
    return storedDate(Keys::kDateOfFirstAskForReview);
}

void SettingsHandler::setDateOfFirstAskForReview(const std::optional<fnd::Date>& date) {
    setOptionalDate(Keys::kDateOfFirstAskForReview, date);
    setRateAppearForProfile(date);
}

bool SettingsHandler::needReviewAppear() const {
    return flagSetting(Keys::kNeedReviewAppear);
}

void SettingsHandler::setNeedReviewAppear(bool value) {
    setFlagSetting(Keys::kNeedReviewAppear, value);
}

std::optional<fnd::Date> SettingsHandler::dateOfLastAppLoads() const {
    return storedDate(Keys::kDateOfLastAppLoads);
}

void SettingsHandler::setDateOfLastAppLoads(const std::optional<fnd::Date>& date) {
    setOptionalDate(Keys::kDateOfLastAppLoads, date);
    setRateAppearForProfile(date);
}

int64_t SettingsHandler::countOfAppLoads() {
    return integerSetting(Keys::kCountOfAppLoads);
}

void SettingsHandler::setCountOfAppLoads(int64_t count) {
    setIntegerSetting(Keys::kCountOfAppLoads, count);
    setDateOfLastAppLoads(count != 0 ? std::optional(fnd::Date::now()) : std::nullopt);
}

void SettingsHandler::incCountOfAppLoads() {
    int64_t count = countOfAppLoads();
    const fnd::Date now = fnd::Date::now();
    const auto last = dateOfLastAppLoads();
    const bool sameDay = last && OVDateBounds::startOfDay(*last) == OVDateBounds::startOfDay(now);
    if (!sameDay &&
        SettingsEnvironment::shared()->openProfileTransactionsCount() >= kTransactionsForAppLoads) {
        ++count;
        setDateOfLastAppLoads(now);
        setCountOfAppLoads(count);
    }
    // Someone who uses the desktop edition and the other device's edition has seen enough of
    // the application to be asked at once.
    const bool otherEdition = fnd::Device::isPad() ? useiPhoneVersion() || useiPhoneFreeVersion()
                                                   : useiPadVersion() || useiPadFreeVersion();
    if (useMacVersion() && otherEdition) {
        setCountOfAppLoads(kMaxCountOfAppLoads);
    }
    if (count > kMaxCountOfAppLoads) {
        setCountOfAppLoads(kMaxCountOfAppLoads);
    }
}

void SettingsHandler::setRateAppearForProfile(const std::optional<fnd::Date>& date) {
    if (!date) {
        return;
    }
    const std::string profile = SettingsEnvironment::shared()->lastOpenedProfileKey();
    if (profile.empty()) {
        return;
    }
    Keys::kRateAppearForProfile.set(fnd::Value(*date), profile);
}

std::optional<fnd::Date> SettingsHandler::getRateAppearForProfile() const {
    const std::string profile = SettingsEnvironment::shared()->lastOpenedProfileKey();
    if (profile.empty()) {
        return std::nullopt;
    }
    const auto& key = Keys::kRateAppearForProfile;
    return key.dateFrom(key.value(profile));
}

void SettingsHandler::setRated() {
    const auto& key = Keys::kReviewRecord;
    const std::string device = DeviceGetId::getDeviceId();
    const fnd::Date now = fnd::Date::now();
    SettingsStores::keyValueStore()->synchronize();
    fnd::Value record = key.value(device);
    if (!record.isDictionary()) {
        record = fnd::Value(fnd::Value::Dictionary{});
    }
    (*record.dictionary())[Keys::kReviewCanReview] = fnd::Value(1);
    (*record.dictionary())[Keys::kReviewFailureDate] = fnd::Value(now);
    setDateOfFirstAskForReview(now);
    setNeedReviewAppear(false);
    key.set(record, device);
}

void SettingsHandler::clearDictionaryOfReviewiniCloud() {
    Keys::kOldReviewDictionary.set(fnd::Value());
    Keys::kReviewRecord.set(fnd::Value(), DeviceGetId::getDeviceId());
    Keys::kOldReviewFailureDate.set(fnd::Value());
    setDateOfFirstAskForReview(std::nullopt);
    setNeedReviewAppear(true);
}

std::optional<fnd::Date> SettingsHandler::lastDateOfAllReviewDates() const {
    auto store = SettingsStores::keyValueStore();
    store->synchronize();
    std::optional<fnd::Date> latest;
    for (const auto& [name, value] : store->dictionaryRepresentation()) {
        const fnd::Value* date = value.find(Keys::kReviewFailureDate);
        if (date == nullptr || date->date() == nullptr) {
            continue;
        }
        if (!latest || *date->date() > *latest) {
            latest = *date->date();
        }
    }
    return latest;
}

// MARK: Today widget

int64_t SettingsHandler::getTodayWidgetTransactionsCount() const {
    return integerSetting(Keys::kTodayWidgetTransactionsCount);
}

void SettingsHandler::setTodayWidgetTransactionsCount(int64_t count) {
    setIntegerSetting(Keys::kTodayWidgetTransactionsCount, count);
}

// MARK: Default categories, account and type

std::shared_ptr<Categories> SettingsHandler::incomeCategory() const {
    return category(Keys::kIncomeCategory);
}
void SettingsHandler::setIncomeCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kIncomeCategory, category);
}
std::shared_ptr<Categories> SettingsHandler::outcomeCategory() const {
    return category(Keys::kOutcomeCategory);
}
void SettingsHandler::setOutcomeCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kOutcomeCategory, category);
}
std::shared_ptr<Categories> SettingsHandler::saleAssetsCategory() const {
    return category(Keys::kSaleAssetsCategory);
}
void SettingsHandler::setSaleAssetsCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kSaleAssetsCategory, category);
}
std::shared_ptr<Categories> SettingsHandler::paidAssetsCategory() const {
    return category(Keys::kPaidAssetsCategory);
}
void SettingsHandler::setPaidAssetsCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kPaidAssetsCategory, category);
}
std::shared_ptr<Categories> SettingsHandler::saleLiabilitiesCategory() const {
    return category(Keys::kSaleLiabilitiesCategory);
}
void SettingsHandler::setSaleLiabilitiesCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kSaleLiabilitiesCategory, category);
}
std::shared_ptr<Categories> SettingsHandler::paidLiabilitiesCategory() const {
    return category(Keys::kPaidLiabilitiesCategory);
}
void SettingsHandler::setPaidLiabilitiesCategory(const std::shared_ptr<Categories>& category) {
    setCategory(Keys::kPaidLiabilitiesCategory, category);
}

std::string SettingsHandler::incomeCategoryPrimaryKey() {
    return Keys::kIncomeCategory.textFrom(setting(Keys::kIncomeCategory)).value_or("");
}
void SettingsHandler::setIncomeCategoryPrimaryKey(const std::string& key) {
    setSetting(Keys::kIncomeCategory, key.empty() ? fnd::Value() : fnd::Value(key));
}
std::string SettingsHandler::outcomeCategoryPrimaryKey() {
    return Keys::kOutcomeCategory.textFrom(setting(Keys::kOutcomeCategory)).value_or("");
}
void SettingsHandler::setOutcomeCategoryPrimaryKey(const std::string& key) {
    setSetting(Keys::kOutcomeCategory, key.empty() ? fnd::Value() : fnd::Value(key));
}

std::shared_ptr<Balance> SettingsHandler::balance() const {
    return SettingsRecords::find<Balance>(SettingsRecords::kBalanceClass, setting(Keys::kBalance));
}

void SettingsHandler::setBalance(const std::shared_ptr<Balance>& account) {
    const bool keyed = account && !account->primaryKey().empty();
    setSetting(Keys::kBalance, keyed ? fnd::Value(account->primaryKey()) : fnd::Value());
}

std::shared_ptr<TransactionType> SettingsHandler::transactionType() const {
    if (auto stored = SettingsRecords::find<TransactionType>(SettingsRecords::kTransactionTypeClass,
                                                             setting(Keys::kTransactionType))) {
        return stored;
    }
    if (auto expenseKey = TransactionType::primaryKeyForIndentifier(0)) {
        if (auto expense = SettingsRecords::find<TransactionType>(
                SettingsRecords::kTransactionTypeClass, fnd::Value(*expenseKey))) {
            return expense;
        }
    }
    // No open profile to ask: the built-in expense type itself.
    return TransactionType::typeWithIdentifier(0);
}

void SettingsHandler::setTransactionType(const fnd::ObjectPtr& type) {
    auto transactionType = std::dynamic_pointer_cast<TransactionType>(type);
    if (!transactionType || transactionType->primaryKey().empty()) {
        return;
    }
    setSetting(Keys::kTransactionType, fnd::Value(transactionType->primaryKey()));
}

// MARK: Budget

int64_t SettingsHandler::budgetIncomeSorting() const {
    return integerSetting(Keys::kBudgetIncomeSorting);
}
void SettingsHandler::setBudgetIncomeSorting(int64_t sorting) {
    setIntegerSetting(Keys::kBudgetIncomeSorting, sorting);
}
int64_t SettingsHandler::budgetOutcomeSorting() const {
    return integerSetting(Keys::kBudgetOutcomeSorting);
}
void SettingsHandler::setBudgetOutcomeSorting(int64_t sorting) {
    setIntegerSetting(Keys::kBudgetOutcomeSorting, sorting);
}
int64_t SettingsHandler::budgetShowType() const {
    return integerSetting(Keys::kBudgetShowType);
}
void SettingsHandler::setBudgetShowType(int64_t type) {
    setIntegerSetting(Keys::kBudgetShowType, type);
}

int64_t SettingsHandler::budgetFiltrPeriod() const {
    return integerSetting(Keys::kBudgetPeriod);
}

void SettingsHandler::setBudgetFiltrPeriod(int64_t type) {
    const auto& mirror = Keys::kMirroredBudgetPeriod;
    setValueForKey(Keys::kBudgetPeriod.encode(type), Keys::kBudgetPeriod.name);
    mirror.set(mirror.encode(type), joined(mirror.name, accountPrimaryKey()));
    saveFor(Keys::kBudgetPeriod);
}

std::string SettingsHandler::budgetPeriodBeginDateKey(int64_t type) const {
    return joined(Keys::kBudgetPeriodBeginDate.name,
                  BudgetPeriodNames::keyForPeriodicityType(type));
}

std::string SettingsHandler::mirroredBudgetPeriodBeginDateKey(const std::string& accountPK,
                                                              int64_t type) const {
    return joined(Keys::kMirroredBudgetPeriodBeginDate.name,
                  joined(accountPK.c_str(), BudgetPeriodNames::shortKeyForPeriodicityType(type)));
}

std::optional<fnd::Date> SettingsHandler::budgetPeriodBeginDate(int64_t type) {
    const auto& key = Keys::kBudgetPeriodBeginDate;
    const fnd::Value typed = setting(key, budgetPeriodBeginDateKey(type));
    if (const fnd::Date* date = typed.date()) {
        return OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*date));
    }
    const fnd::Value older = setting(key);
    if (const fnd::Date* date = older.date()) {
        // The older single begin date becomes this type's (which removes it and saves).
        setBudgetPeriodBeginDate(*date, type);
        return OVDateBounds::startOfDay(*date);
    }
    return std::nullopt;
}

void SettingsHandler::setBudgetPeriodBeginDate(const std::optional<fnd::Date>& date, int64_t type) {
    if (!date) {
        return;
    }
    const auto& key = Keys::kBudgetPeriodBeginDate;
    const fnd::Value global(OVDateBounds::toGlobalTime(*date));
    setValueForKey(global, budgetPeriodBeginDateKey(type));
    Keys::kMirroredBudgetPeriodBeginDate.set(
        global, mirroredBudgetPeriodBeginDateKey(accountPrimaryKey(), type));
    setValueForKey(fnd::Value(), key.name);
    saveFor(key);
}

void SettingsHandler::removeBudgetPeriodBeginDateForPeriodType(int64_t type) {
    setSetting(Keys::kBudgetPeriodBeginDate, budgetPeriodBeginDateKey(type), fnd::Value());
}

void SettingsHandler::updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK) {
    if (accountPK.empty()) {
        return;
    }
    SettingsStores::keyValueStore()->synchronize();
    const auto& period = Keys::kMirroredBudgetPeriod;
    const fnd::Value mirroredPeriod = period.value(joined(period.name, accountPK));
    std::optional<int64_t> mirroredType;
    bool changed = false;
    if (mirroredPeriod.isNumber()) {
        mirroredType = period.integerFrom(mirroredPeriod);
        if (*mirroredType != budgetFiltrPeriod()) {
            setBudgetFiltrPeriod(*mirroredType);
            changed = true;
        }
    }
    for (int64_t type = kFirstBudgetPeriodType; type <= kLastBudgetPeriodType; ++type) {
        const fnd::Value mirrored = Keys::kMirroredBudgetPeriodBeginDate.value(
            mirroredBudgetPeriodBeginDateKey(accountPK, type));
        const fnd::Date* mirroredDate = mirrored.date();
        if (mirroredDate == nullptr) {
            continue;
        }
        // Both are in global time.
        const fnd::Value local =
            setting(Keys::kBudgetPeriodBeginDate, budgetPeriodBeginDateKey(type));
        if (local.date() != nullptr && *local.date() == *mirroredDate) {
            continue;
        }
        setBudgetPeriodBeginDate(OVDateBounds::toLocalTime(*mirroredDate), type);
        if (mirroredType && *mirroredType == type) {
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    if (notify) {
        fnd::NotificationCenter::defaultCenter().post(kDidChangeBudgetPeriodNotification);
    }
    saveData(true);
}

std::shared_ptr<Periodicity> SettingsHandler::periodicityType() const {
    auto periodicity = Periodicity::create();
    const fnd::Value stored = setting(Keys::kPeriodicity);
    if (const fnd::Value::Dictionary* entries = stored.dictionary()) {
        auto entry = [entries](const char* name) -> int32_t {
            auto it = entries->find(name);
            return it == entries->end() ? 0 : static_cast<int32_t>(it->second.integerValue());
        };
        periodicity->setPeriodicityType(entry(Keys::kPeriodicityType));
        periodicity->setIsCustom(entry(Keys::kPeriodicityCustom) != 0);
        periodicity->setCount(entry(Keys::kPeriodicityCount));
        return periodicity;
    }
    const auto& older = Keys::kOldPeriodicityType;
    const fnd::Value olderType = setting(older);
    if (olderType.isNull()) {
        periodicity->setPeriodicityType(older.integerFrom(olderType));
        return periodicity;
    }
    // The older form kept only types above 2 (compared unsigned); anything else is weekly.
    const auto type = static_cast<uint32_t>(older.integerFrom(olderType));
    periodicity->setPeriodicityType(type > 2 ? static_cast<int32_t>(type) : 2);
    return periodicity;
}

void SettingsHandler::setPeriodicityType(const std::shared_ptr<Periodicity>& periodicity) {
    if (!periodicity) {
        return;
    }
    const bool custom = periodicity->isCustom();
    fnd::Value::Dictionary entries{
        {Keys::kPeriodicityType, fnd::Value::integer(periodicity->periodicityType())},
        {Keys::kPeriodicityCustom, fnd::Value(static_cast<int32_t>(custom ? 1 : 0))},
        {Keys::kPeriodicityCount, fnd::Value(custom ? periodicity->count() : 1)}};
    setSetting(Keys::kPeriodicity, fnd::Value(std::move(entries)));
}

// MARK: Transaction-list period and calendars

int64_t SettingsHandler::transactionFiltrPeriod() const {
    return integerSetting(Keys::kTransactionFiltrPeriod);
}
void SettingsHandler::setTransactionFiltrPeriod(int64_t type) {
    setIntegerSetting(Keys::kTransactionFiltrPeriod, type);
}
fnd::Date SettingsHandler::transactionPeriodBeginDate() const {
    return *storedDate(Keys::kTransactionPeriodBeginDate);
}
void SettingsHandler::setTransactionPeriodBeginDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kTransactionPeriodBeginDate, fnd::Value(*date));
    }
}
fnd::Date SettingsHandler::transactionPeriodEndDate() const {
    return *storedDate(Keys::kTransactionPeriodEndDate);
}
void SettingsHandler::setTransactionPeriodEndDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kTransactionPeriodEndDate, fnd::Value(*date));
    }
}
int64_t SettingsHandler::transactionPeriodLenght() const {
    return periodLenght(transactionPeriodBeginDate(), transactionPeriodEndDate());
}
bool SettingsHandler::showCalendar() const {
    return flagSetting(Keys::kShowCalendar);
}
void SettingsHandler::setShowCalendar(bool show) {
    setFlagSetting(Keys::kShowCalendar, show);
}
bool SettingsHandler::showBillMainderCalendar() const {
    return flagSetting(Keys::kShowBillMainderCalendar);
}
void SettingsHandler::setShowBillMainderCalendar(bool show) {
    setFlagSetting(Keys::kShowBillMainderCalendar, show);
}

// MARK: Other periods, list flags and hints

int64_t SettingsHandler::filtrPeriod() const {
    return integerSetting(Keys::kFiltrPeriod);
}
void SettingsHandler::setFiltrPeriod(int64_t period) {
    setIntegerSetting(Keys::kFiltrPeriod, period);
}
fnd::Date SettingsHandler::periodBeginDate() const {
    return *storedDate(Keys::kPeriodBeginDate);
}
void SettingsHandler::setPeriodBeginDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kPeriodBeginDate, fnd::Value(*date));
    }
}
fnd::Date SettingsHandler::periodEndDate() const {
    return *storedDate(Keys::kPeriodEndDate);
}
void SettingsHandler::setPeriodEndDate(const std::optional<fnd::Date>& date) {
    if (date) {
        setSetting(Keys::kPeriodEndDate, fnd::Value(*date));
    }
}
int64_t SettingsHandler::periodLenght() const {
    return periodLenght(periodBeginDate(), periodEndDate());
}
int64_t SettingsHandler::periodLenght(fnd::Date beginDate,
                                      const std::optional<fnd::Date>& endDate) {
    return endDate ? calendarDays(beginDate, *endDate) + 1 : 1;
}
int64_t SettingsHandler::searchType() const {
    return integerSetting(Keys::kSearchType);
}
void SettingsHandler::setSearchType(int64_t type) {
    setIntegerSetting(Keys::kSearchType, type);
}
bool SettingsHandler::showDeletedRecords() const {
    return flagSetting(Keys::kShowDeletedRecords);
}
void SettingsHandler::setShowDeletedRecords(bool show) {
    setFlagSetting(Keys::kShowDeletedRecords, show);
}
bool SettingsHandler::showBalanceAdjasment() const {
    // Registers always show their balance adjustments; the stored value is not read.
    return true;
}
void SettingsHandler::setShowBalanceAdjasment(bool show) {
    setFlagSetting(Keys::kShowBalanceAdjasment, show);
}
bool SettingsHandler::showPlanTransactions() const {
    return flagSetting(Keys::kShowPlanTransactions);
}
void SettingsHandler::setShowPlanTransactions(bool show) {
    setFlagSetting(Keys::kShowPlanTransactions, show);
}
bool SettingsHandler::showEmailMessage() const {
    return flagSetting(Keys::kShowEmailMessage);
}
void SettingsHandler::setShowEmailMessage(bool show) {
    setFlagSetting(Keys::kShowEmailMessage, show);
}
bool SettingsHandler::isGoalsNewBadgeHidden() const {
    return flagSetting(Keys::kGoalsNewBadgeHidden);
}
void SettingsHandler::setGoalsNewBadgeHidden(bool hidden) {
    setFlagSetting(Keys::kGoalsNewBadgeHidden, hidden);
}
bool SettingsHandler::isGoalsSectionHintHidden() const {
    return flagSetting(Keys::kGoalsSectionHintHidden);
}
void SettingsHandler::setGoalsSectionHintHidden(bool hidden) {
    setFlagSetting(Keys::kGoalsSectionHintHidden, hidden);
    fnd::NotificationCenter::defaultCenter().post(kGoalsSectionHintHiddenDidChangeNotification,
                                                  shared_from_this());
}
bool SettingsHandler::isOnlineBankingHintHidden() const {
    return flagSetting(Keys::kOnlineBankingHintHidden);
}
void SettingsHandler::setOnlineBankingHintHidden(bool hidden) {
    setFlagSetting(Keys::kOnlineBankingHintHidden, hidden);
}
bool SettingsHandler::isSyncHintHidden() const {
    return flagSetting(Keys::kSyncHintHidden);
}
void SettingsHandler::setSyncHintHidden(bool hidden) {
    setFlagSetting(Keys::kSyncHintHidden, hidden);
}
bool SettingsHandler::isTipsAndRecommendationsEnabled() {
    return Keys::kTipsAndRecommendationsEnabled.flagValue();
}
void SettingsHandler::setIsTipsAndRecommendationsEnabled(bool enabled) {
    Keys::kTipsAndRecommendationsEnabled.setFlag(enabled);
}

// MARK: Online banking and planned-transaction clean-up

std::optional<std::string> SettingsHandler::currentOBProvider() const {
    return Keys::kCurrentOBProvider.textFrom(setting(Keys::kCurrentOBProvider));
}
void SettingsHandler::setCurrentOBProvider(const std::optional<std::string>& provider) {
    setSetting(Keys::kCurrentOBProvider, provider ? fnd::Value(*provider) : fnd::Value());
}
std::optional<fnd::Date> SettingsHandler::lastOptimizePlanTransactionsDate() const {
    const fnd::Value stored = setting(Keys::kLastOptimizePlanTransactionsDate);
    if (!stored.isNumber() || stored.isBool()) {
        return std::nullopt;
    }
    return fnd::Date(stored.doubleValue());
}
void SettingsHandler::setLastOptimizePlanTransactionsDate(const std::optional<fnd::Date>& date) {
    setSetting(Keys::kLastOptimizePlanTransactionsDate,
               date ? fnd::Value(date->timeIntervalSince1970()) : fnd::Value());
}

// MARK: Other per-profile values

bool SettingsHandler::showNotificationCountMessage() const {
    return flagSetting(Keys::kShowNotificationCountMessage);
}
void SettingsHandler::setShowNotificationCountMessage(bool show) {
    setFlagSetting(Keys::kShowNotificationCountMessage, show);
}
bool SettingsHandler::showNotificationPeriodicityMessage() const {
    return !setting(Keys::kShowNotificationPeriodicityMessage).isNull();
}
void SettingsHandler::setShowNotificationPeriodicityMessage(bool show) {
    setFlagSetting(Keys::kShowNotificationPeriodicityMessage, show);
}
fnd::Value SettingsHandler::dateSendFlurryStatistics() const {
    return setting(Keys::kDateSendFlurryStatistics);
}
void SettingsHandler::setDateSendFlurryStatistics(const std::optional<fnd::Date>& date) {
    setSetting(Keys::kDateSendFlurryStatistics, date ? fnd::Value(*date) : fnd::Value());
}
fnd::Value SettingsHandler::lastUpdateBankInfoAppVersion() const {
    return setting(Keys::kLastUpdateBankInfoAppVersion);
}
void SettingsHandler::setLastUpdateBankInfoAppVersion(const std::optional<std::string>& version) {
    setSetting(Keys::kLastUpdateBankInfoAppVersion, version ? fnd::Value(*version) : fnd::Value());
}
std::string SettingsHandler::lastDirectConnectKey(const std::string& accountKey) {
    return Keys::kLastDirectConnectDate.name + accountKey;
}
fnd::Value SettingsHandler::lastDirectConnectDateForCashFlowPK(
    const std::string& accountKey) const {
    return setting(Keys::kLastDirectConnectDate, lastDirectConnectKey(accountKey));
}
void SettingsHandler::setLastDirectConnectDate(const std::optional<fnd::Date>& date,
                                               const std::string& accountKey) {
    setSetting(Keys::kLastDirectConnectDate, lastDirectConnectKey(accountKey),
               date ? fnd::Value(*date) : fnd::Value());
}
bool SettingsHandler::openMoreSectionInTransaction() const {
    return flagSetting(Keys::kOpenMoreSectionInTransaction);
}
void SettingsHandler::setOpenMoreSectionInTransaction(bool open) {
    setFlagSetting(Keys::kOpenMoreSectionInTransaction, open);
}
int64_t SettingsHandler::countDirectConnectButtonTap() const {
    return integerSetting(Keys::kCountDirectConnectButtonTap);
}
void SettingsHandler::setCountDirectConnectButtonTap(int64_t count) {
    setIntegerSetting(Keys::kCountDirectConnectButtonTap, count);
}
std::optional<std::string> SettingsHandler::lastVersionNumber() {
    return Keys::kLastVersionNumber.textFrom(setting(Keys::kLastVersionNumber));
}
void SettingsHandler::setLastVersionNumber(const std::string& version) {
    setSetting(Keys::kLastVersionNumber, fnd::Value(version));
}

// MARK: What the profile's database provider asks of its settings store

void SettingsHandler::setFirstRunGuideNeedShow(bool show) {
    AppWideSettings::setFirstRunGuideNeedShow(show);
}
void SettingsHandler::setShowiCloudVersionWarning(bool show) {
    BaseSettingsHandler::setShowiCloudVersionWarning(show);
}
void SettingsHandler::setShowiCloudLabelTitle(bool show) {
    showiCloudLabelTitle_ = show;
}
bool SettingsHandler::showiCloudLabelTitle() const {
    return showiCloudLabelTitle_;
}
bool SettingsHandler::autoUpdateCurrency() {
    return AppWideSettings::autoUpdateCurrency();
}
void SettingsHandler::setAutoUpdateCurrency(bool value) {
    AppWideSettings::setAutoUpdateCurrency(value);
}
int32_t SettingsHandler::repeatTransactionsCount() {
    return static_cast<int32_t>(AppWideSettings::repeatTransactionsCount());
}
void SettingsHandler::setLanguage(const std::string& languageCode) {
    InterfaceLanguage::setLanguage(languageCode);
}
std::string SettingsHandler::currentLocaleIdentifier() {
    return InterfaceLanguage::currentLocale().localeIdentifier();
}

}  // namespace orv
