/*
 * Keeps a profile's settings that need more than a plain read or write of one key; the keys
 * themselves supply store, default and save mode. A handler is made by the factory, which loads
 * the file before anyone gets the object, and profile databases reach that factory through a
 * registered hook. Budget periods and their begin dates are written twice, to the profile's own
 * settings and to an iCloud mirror named by account, and the update method brings mirrored values
 * back through the same setters. Review dates and load counts also leave marks outside the file,
 * under the last opened profile or this device. Default categories, account and transaction type
 * are stored as primary keys and looked up as records on each read.
 */
#include "app/core/settings/SettingsHandler.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/DeviceSync.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Balance.h"
#include "app/core/settings/BudgetPeriodNames.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {
namespace profilesettings {

// The app-load count stops here, and is counted only with this many transactions.
constexpr int64_t kMaxCountOfAppLoads = 4;
constexpr int64_t kTransactionsForAppLoads = 5;
// The first budget period type, and the last (1 day ... 6 quarter).
constexpr int64_t kFirstBudgetPeriodType = 1;
// Bounds the loop that adopts mirrored begin dates; a period type above it would be mirrored by
// the setter but not picked up from other devices.
constexpr int64_t kLastBudgetPeriodType = 6;

// The calendar days from `begin` to `end` in the current calendar.
int64_t calendarDays(fnd::Date begin, fnd::Date end) {
    // A result without a day component counts as 0, which periodLenght turns into a length of 1.
    return fnd::Calendar::currentCalendar()
        ->components(fnd::CalendarUnitDay, begin, end)
        .day.value_or(0);
}

// Builds names of stored entries, for example "a" and "b" give "a_b". Changing the separator would
// make entries already saved under the old names unreachable.
std::string joined(const char* first, const std::string& second) {
    return std::string(first) + "_" + second;
}

}  // namespace profilesettings

using namespace profilesettings;

std::shared_ptr<SettingsHandler> SettingsHandler::initWithSettingsFilePath(
    std::filesystem::path path) {
    // The constructor is protected, so std::make_shared cannot be used here. The shared pointer
    // owns the object before load runs, because shared_from_this works only on an owned object.
    std::shared_ptr<SettingsHandler> handler(new SettingsHandler());
    handler->load(std::move(path));
    return handler;
}

void SettingsHandler::registerWithProfileDatabases() {
    // Starts from a copy of the current hooks and replaces one member, so hooks registered
    // elsewhere stay in place.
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

SettingsHandler::CategoryPtr SettingsHandler::category(const PrimaryKeyText& key) const {
    return SettingsRecords::find<Categories>(SettingsRecords::kCategoriesClass, stored(key));
}

void SettingsHandler::setCategory(const PrimaryKeyText& key, const CategoryPtr& category) {
    // A category without a primary key could not be found again, so it is treated like none and
    // clears the default.
    const bool keyed = category && !category->primaryKey().empty();
    set(key, keyed ? std::optional(category->primaryKey()) : std::nullopt);
}

// MARK: Review bookkeeping and the app-load count

void SettingsHandler::setDateOfFirstAskForReview(const std::optional<fnd::Date>& date) {
    set(Keys::kDateOfFirstAskForReview, date);
    // Passing none clears the date above but leaves the profile's last mark as it was, since
    // setRateAppearForProfile ignores none.
    setRateAppearForProfile(date);
}

void SettingsHandler::setDateOfLastAppLoads(const std::optional<fnd::Date>& date) {
    set(Keys::kDateOfLastAppLoads, date);
    setRateAppearForProfile(date);
}

void SettingsHandler::setCountOfAppLoads(int64_t count) {
    set(Keys::kCountOfAppLoads, count);
    // Clearing the date together with the count lets incCountOfAppLoads count again on the same
    // day, as it then finds no last load.
    setDateOfLastAppLoads(count != 0 ? std::optional(fnd::Date::now()) : std::nullopt);
}

void SettingsHandler::incCountOfAppLoads() {
    // This local copy is what the final cap tests; it does not follow the value stored by the
    // edition rule below.
    int64_t count = countOfAppLoads();
    const fnd::Date now = fnd::Date::now();
    const auto last = dateOfLastAppLoads();
    // Compares calendar days, not elapsed hours: loads at 23:50 and 00:10 are two days, loads at
    // 08:00 and 22:00 are one. Without a last date the load counts as a new day.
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
    // Runs on each call, whatever the day or the number of transactions, and through the setter
    // also moves the last load date to now.
    if (useMacVersion() && otherEdition) {
        setCountOfAppLoads(kMaxCountOfAppLoads);
    }
    // With 4 stored, a new day first stores 5 and this puts it back to 4, so the count stays at
    // the cap while the last load date still advances.
    if (count > kMaxCountOfAppLoads) {
        setCountOfAppLoads(kMaxCountOfAppLoads);
    }
}

void SettingsHandler::setRateAppearForProfile(const std::optional<fnd::Date>& date) {
    if (!date) {
        return;
    }
    const std::string profile = SettingsEnvironment::shared()->lastOpenedProfileKey();
    // Without a last opened profile there is no name to file the date under, so nothing is
    // recorded.
    if (profile.empty()) {
        return;
    }
    SettingsStores::set(Keys::kRateAppearForProfile, profile, date);
}

std::optional<fnd::Date> SettingsHandler::getRateAppearForProfile() const {
    const std::string profile = SettingsEnvironment::shared()->lastOpenedProfileKey();
    if (profile.empty()) {
        return std::nullopt;
    }
    return SettingsStores::get(Keys::kRateAppearForProfile, profile);
}

void SettingsHandler::setRated() {
    const auto& key = Keys::kReviewRecord;
    const std::string device = DeviceGetId::getDeviceId();
    const fnd::Date now = fnd::Date::now();
    // Synchronizes before the read, because the record is changed and written back whole.
    SettingsStores::keyValueStore()->synchronize();
    fnd::Value record = SettingsStores::get(key, device);
    // An absent record or one of another kind starts as an empty dictionary; an existing
    // dictionary keeps its other entries. The two writes below rely on dictionary() being present.
    if (!record.isDictionary()) {
        record = fnd::Value(fnd::Value::Dictionary{});
    }
    (*record.dictionary())[Keys::kReviewCanReview] = fnd::Value(1);
    (*record.dictionary())[Keys::kReviewFailureDate] = fnd::Value(now);
    // Uses the same moment as the record, and also marks the last opened profile with it.
    setDateOfFirstAskForReview(now);
    setNeedReviewAppear(false);
    SettingsStores::set(key, device, record);
}

void SettingsHandler::clearDictionaryOfReviewiniCloud() {
    SettingsStores::set(Keys::kOldReviewDictionary, fnd::Value());
    // Clears the record of this device only; records of other devices remain and still count in
    // lastDateOfAllReviewDates.
    SettingsStores::set(Keys::kReviewRecord, DeviceGetId::getDeviceId(), fnd::Value());
    SettingsStores::set(Keys::kOldReviewFailureDate, fnd::Value());
    // The profile's mark survives this, as none is not passed on to it.
    setDateOfFirstAskForReview(std::nullopt);
    setNeedReviewAppear(true);
}

std::optional<fnd::Date> SettingsHandler::lastDateOfAllReviewDates() const {
    auto store = SettingsStores::keyValueStore();
    store->synchronize();
    std::optional<fnd::Date> latest;
    for (const auto& [name, value] : store->dictionaryRepresentation()) {
        // Device identifiers of other devices are not known here, so records are recognised by
        // holding a date under this name, not by the name of the entry. Anything else in the store
        // is skipped.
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

// MARK: Default categories, account and type

std::shared_ptr<Balance> SettingsHandler::balance() const {
    return SettingsRecords::find<Balance>(SettingsRecords::kBalanceClass, stored(Keys::kBalance));
}

void SettingsHandler::setBalance(const std::shared_ptr<Balance>& account) {
    const bool keyed = account && !account->primaryKey().empty();
    set(Keys::kBalance, keyed ? std::optional(account->primaryKey()) : std::nullopt);
}

std::shared_ptr<TransactionType> SettingsHandler::transactionType() const {
    // Falls through to the expense type both when nothing is stored and when the stored key no
    // longer finds a record.
    if (auto found = SettingsRecords::find<TransactionType>(SettingsRecords::kTransactionTypeClass,
                                                            stored(Keys::kTransactionType))) {
        return found;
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
    // A null object, another class and a type without a key all end here and keep the previous
    // choice, whereas setBalance and setCategory clear theirs.
    if (!transactionType || transactionType->primaryKey().empty()) {
        return;
    }
    set(Keys::kTransactionType, transactionType->primaryKey());
}

// MARK: Budget

void SettingsHandler::setBudgetFiltrPeriod(int64_t type) {
    const auto& mirror = Keys::kMirroredBudgetPeriod;
    // Sets the value without going through set, so that saving happens once, at the end, after the
    // mirror is written too.
    setValueForKey(Keys::kBudgetPeriod.write(type), Keys::kBudgetPeriod.name);
    // The account's key is part of the name, so profiles of different accounts do not overwrite
    // each other's period.
    SettingsStores::set(mirror, joined(mirror.name, accountPrimaryKey()), type);
    saveFor(Keys::kBudgetPeriod);
}

std::string SettingsHandler::budgetPeriodBeginDateKey(int64_t type) const {
    return joined(Keys::kBudgetPeriodBeginDate.name,
                  BudgetPeriodNames::keyForPeriodicityType(type));
}

std::string SettingsHandler::mirroredBudgetPeriodBeginDateKey(const std::string& accountPK,
                                                              int64_t type) const {
    // Gives name, account and short type key joined by underscores. The short key differs from the
    // one used in the file, so the two names must not be exchanged.
    return joined(Keys::kMirroredBudgetPeriodBeginDate.name,
                  joined(accountPK.c_str(), BudgetPeriodNames::shortKeyForPeriodicityType(type)));
}

std::optional<fnd::Date> SettingsHandler::budgetPeriodBeginDate(int64_t type) {
    const auto& key = Keys::kBudgetPeriodBeginDate;
    // The typed entry wins. It is held in global time, so it is converted to local time before the
    // start of the day is taken; the other order could land on a neighbouring day.
    if (const auto typed = get(key, budgetPeriodBeginDateKey(type))) {
        return OVDateBounds::startOfDay(OVDateBounds::toLocalTime(*typed));
    }
    // The older date goes to whichever type is asked for first; after that it is gone, and other
    // types without their own date return none. This is why the getter is not const.
    if (const auto older = get(key)) {
        // The older single begin date becomes this type's (which removes it and saves).
        setBudgetPeriodBeginDate(*older, type);
        // The older date was not stored in global time, so it is used without conversion.
        return OVDateBounds::startOfDay(*older);
    }
    return std::nullopt;
}

void SettingsHandler::setBudgetPeriodBeginDate(const std::optional<fnd::Date>& date, int64_t type) {
    // None does not erase a date; removeBudgetPeriodBeginDateForPeriodType does that.
    if (!date) {
        return;
    }
    const auto& key = Keys::kBudgetPeriodBeginDate;
    // Callers pass local time, and both copies below get the same converted value, which lets
    // updateBudgetPeriodFromiCloud compare them directly.
    const fnd::Date global = OVDateBounds::toGlobalTime(*date);
    setValueForKey(key.write(global), budgetPeriodBeginDateKey(type));
    SettingsStores::set(Keys::kMirroredBudgetPeriodBeginDate,
                        mirroredBudgetPeriodBeginDateKey(accountPrimaryKey(), type), global);
    // Drops the older untyped date whichever type is being set, so it cannot later be handed to
    // another type.
    setValueForKey(fnd::Value(), key.name);
    saveFor(key);
}

void SettingsHandler::updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK) {
    if (accountPK.empty()) {
        return;
    }
    SettingsStores::keyValueStore()->synchronize();
    const auto& period = Keys::kMirroredBudgetPeriod;
    // Reads the raw value, so that a missing mirror can be told from a stored period and does not
    // replace the local choice with a default.
    const fnd::Value mirroredPeriod = period.value(joined(period.name, accountPK));
    std::optional<int64_t> mirroredType;
    bool changed = false;
    if (mirroredPeriod.isNumber()) {
        mirroredType = period.read(mirroredPeriod);
        if (*mirroredType != budgetFiltrPeriod()) {
            setBudgetFiltrPeriod(*mirroredType);
            changed = true;
        }
    }
    for (int64_t type = kFirstBudgetPeriodType; type <= kLastBudgetPeriodType; ++type) {
        // A begin date removed only from the file is still in the mirror, so it differs from none
        // here and is adopted again.
        const auto mirroredDate =
            SettingsStores::get(Keys::kMirroredBudgetPeriodBeginDate,
                                mirroredBudgetPeriodBeginDateKey(accountPK, type));
        if (!mirroredDate) {
            continue;
        }
        // Both are in global time.
        if (get(Keys::kBudgetPeriodBeginDate, budgetPeriodBeginDateKey(type)) == mirroredDate) {
            continue;
        }
        // Back to local time, because the setter converts to global again; passing the mirrored
        // date as it is would shift it twice.
        setBudgetPeriodBeginDate(OVDateBounds::toLocalTime(*mirroredDate), type);
        // Each differing date is adopted, but only the one of the mirrored period type counts as a
        // change. With type 2 mirrored and new dates for 2 and 5, both are stored and only 2 leads
        // to the notice. With no mirrored type, dates alone never do.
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
    const fnd::Value periodicityEntries = get(Keys::kPeriodicity);
    if (const fnd::Value::Dictionary* entries = periodicityEntries.dictionary()) {
        auto entry = [entries](const char* name) -> int32_t {
            auto it = entries->find(name);
            // A missing entry reads as 0, so a dictionary without the custom entry gives a
            // periodicity that is not custom.
            return it == entries->end() ? 0 : static_cast<int32_t>(it->second.integerValue());
        };
        periodicity->setPeriodicityType(entry(Keys::kPeriodicityType));
        periodicity->setIsCustom(entry(Keys::kPeriodicityCustom) != 0);
        periodicity->setCount(entry(Keys::kPeriodicityCount));
        return periodicity;
    }
    const auto& older = Keys::kOldPeriodicityType;
    const fnd::Value olderType = stored(older);
    if (olderType.isNull()) {
        // Reading the null value yields the key's default, which bypasses the weekly rule below.
        periodicity->setPeriodicityType(older.read(olderType));
        return periodicity;
    }
    // The older form kept only types above 2 (compared unsigned); anything else is weekly.
    const auto type = static_cast<uint32_t>(older.read(olderType));
    // For example 1 becomes 2 and 5 stays 5, while -1 is 4294967295 when unsigned, passes the test
    // and comes back as -1.
    periodicity->setPeriodicityType(type > 2 ? static_cast<int32_t>(type) : 2);
    return periodicity;
}

void SettingsHandler::setPeriodicityType(const std::shared_ptr<Periodicity>& periodicity) {
    if (!periodicity) {
        return;
    }
    const bool custom = periodicity->isCustom();
    // The dictionary is replaced whole. The older entry may stay behind, since periodicityType
    // looks at the dictionary first.
    fnd::Value::Dictionary entries{
        {Keys::kPeriodicityType, fnd::Value::integer(periodicity->periodicityType())},
        {Keys::kPeriodicityCustom, fnd::Value(static_cast<int32_t>(custom ? 1 : 0))},
        {Keys::kPeriodicityCount, fnd::Value(custom ? periodicity->count() : 1)}};
    set(Keys::kPeriodicity, fnd::Value(std::move(entries)));
}

// MARK: Other periods, list flags and hints

int64_t SettingsHandler::periodLenght(fnd::Date beginDate,
                                      const std::optional<fnd::Date>& endDate) {
    // From 1 March to 3 March is 2 days apart, so 3; the same day gives 1. An end before the begin
    // is not caught: 3 March to 1 March gives -1.
    return endDate ? calendarDays(beginDate, *endDate) + 1 : 1;
}

void SettingsHandler::setGoalsSectionHintHidden(bool hidden) {
    set(Keys::kGoalsSectionHintHidden, hidden);
    // Posted after the value is set, so observers read the new one, and also when the value did
    // not change. shared_from_this needs a handler owned by a shared pointer, as the factory makes
    // it.
    fnd::NotificationCenter::defaultCenter().post(kGoalsSectionHintHiddenDidChangeNotification,
                                                  shared_from_this());
}

// MARK: What the profile's database provider asks of its settings store

void SettingsHandler::setFirstRunGuideNeedShow(bool show) {
    // The class name in front is needed here and in the forwarders below: without it the call
    // would find this override and recurse endlessly.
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
    // The interface asks for 32 bits, so the app-wide count is narrowed.
    return static_cast<int32_t>(AppWideSettings::repeatTransactionsCount());
}
void SettingsHandler::setLanguage(const std::string& languageCode) {
    InterfaceLanguage::setLanguage(languageCode);
}
std::string SettingsHandler::currentLocaleIdentifier() {
    return InterfaceLanguage::currentLocale().localeIdentifier();
}

}  // namespace orv
