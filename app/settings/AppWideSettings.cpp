/*
 * Reads and writes the application's settings in two stores, an inner one and an outer one that
 * the Settings application can change too. Settings kept in both are written to the inner side
 * first and then the outer, and updateOuterSettings compares the sides and lets the outer one win
 * where they differ. The iCloud switch and the automatic rate update also pass through
 * SettingsEnvironment. A third store, the iCloud key-value store, carries edition flags that
 * updateFromiCloud copies to the inner store, where the edition getters read them.
 */
#include "app/settings/AppWideSettings.h"

#include <cctype>
#include <mutex>

#include "app/Common/Logger/OVLog.h"
#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/foundation/objects/OVDispatch.h"
#include "app/settings/BaseSettingsHandler.h"
#include "app/settings/FamilySyncSettings.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/settings/SettingsEnvironment.h"
#include "app/settings/SettingsStores.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

constexpr int64_t kDefaultNotificationSettings = 3;
constexpr int64_t kDefaultRepeatTransactionsCount = 2;
// Taken as the outer version when none is stored. It compares below kUpgradeVersion, so such a run
// rewrites the shared settings in updateOuterSettings, unless the bundle itself is 1.0.
constexpr const char* kDefaultOuterVersion = "1.0";
constexpr const char* kUpgradeVersion = "2.9.5";
// Both suffixes, leading space included, are part of the entry names in the stored dictionary,
// such as "p1 Planned" for the primary key "p1"; changing one would leave stored choices unread.
constexpr const char* kPlannedSuffix = " Planned";
constexpr const char* kRecurringSuffix = " Recurring";

// The older edition's URL schemes, in the order they are tried (tablet,
// phone, free tablet, free phone), and the host every test URL names.
constexpr const char* kOldEditionSchemes[] = {"orvane-classic-tablet", "orvane-classic",
                                              "orvane-classic-tablet-free", "orvane-classic-free"};
constexpr const char* kOldEditionHost = "transfer";

// The flags updateFromiCloud copies to the inner store. A key left out here would not be copied,
// and checkUseVersionByKey would not see it change.
constexpr const char* kEditionKeys[] = {
    AppWideSettings::kiPhoneVersionKey, AppWideSettings::kiPhoneFreeVersionKey,
    AppWideSettings::kiPadVersionKey, AppWideSettings::kiPadFreeVersionKey,
    AppWideSettings::kMacVersionKey};

OVUserDefaults& inner() {
    return SettingsStores::inner();
}

fnd::UserDefaults& outer() {
    return SettingsStores::outer();
}

std::shared_ptr<SettingsEnvironment> environment() {
    return SettingsEnvironment::shared();
}

void storeInner(const fnd::Value& value, const char* key) {
    inner().setObject(value, key);
    inner().synchronize();
}

void storeOuter(const fnd::Value& value, const char* key) {
    outer().setObject(value, key);
    outer().synchronize();
}

// Tests for null before converting, so a stored 0 is kept and does not turn into the fallback. For
// the reminder days and the repeat count 0 is a real choice.
int64_t innerInteger(const char* key, int64_t fallback) {
    const fnd::Value value = inner().objectForKey(key);
    return value.isNull() ? fallback : value.integerValue();
}

int64_t outerInteger(const char* key, int64_t fallback) {
    const fnd::Value value = outer().objectForKey(key);
    return value.isNull() ? fallback : value.integerValue();
}

std::string bundleInfoText(const char* key) {
    const std::string* text =
        environment()->applicationBundle()->objectForInfoDictionaryKey(key).string();
    return text != nullptr ? *text : std::string();
}

void postNotification(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// The observer of the key-value store's external changes: one per run, for
// the store that is the default one (tests replace it).
std::mutex gObserverMutex;
fnd::NotificationObserverToken gObserverToken;
// Weak, so that observing a store does not keep it alive; once the store is gone, lock() gives
// null and the next call registers again.
std::weak_ptr<fnd::UbiquitousKeyValueStore> gObservedStore;

void observeKeyValueStore(const std::shared_ptr<fnd::UbiquitousKeyValueStore>& store) {
    std::lock_guard lock(gObserverMutex);
    if (gObserverToken && gObservedStore.lock() == store) {
        return;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    // The old observer goes before the new one is added; otherwise a replaced store that is still
    // alive would go on triggering updateFromiCloud, which reads the current store.
    if (gObserverToken) {
        center.removeObserver(gObserverToken);
    }
    gObservedStore = store;
    // The sender argument ties the observer to this store, and the callback captures nothing, so
    // it holds no reference to the store.
    gObserverToken =
        center.addObserver(fnd::kUbiquitousKeyValueStoreDidChangeExternallyNotification,
                           store.get(), nullptr, [](const fnd::Notification& notification) {
                               AppWideSettings::updateFromiCloud(&notification);
                           });
}

// Reads one profile's switch and, on a miss, writes the starting values before returning. With
// nothing stored, a profile "p1" without a password gets "p1 Planned" and "p1 Recurring" both
// true; with a password both are false. No profile gives false and writes nothing.
bool forceTouchEnabled(const std::optional<QuickActionProfile>& account, const char* suffix) {
    if (!account) {
        return false;
    }
    const std::string entryKey = account->primaryKey + suffix;
    inner().synchronize();
    const fnd::Value settings = inner().objectForKey(AppWideSettings::kForceTouchSettingsKey);
    if (const fnd::Value* entry = settings.find(entryKey)) {
        return entry->boolValue();
    }
    // First read: both switches start on, unless the profile has a password.
    const bool enabled = !account->hasPassword;
    AppWideSettings::setForceTouchPlannedEnabled(enabled, account);
    AppWideSettings::setForceTouchRecurringEnabled(enabled, account);
    return enabled;
}

void setForceTouchEnabled(bool enabled, const std::optional<QuickActionProfile>& account,
                          const char* suffix, const char* otherSuffix) {
    if (!account) {
        return;
    }
    inner().synchronize();
    fnd::Value settings = inner().objectForKey(AppWideSettings::kForceTouchSettingsKey);
    if (settings.isDictionary()) {
        (*settings.dictionary())[account->primaryKey + suffix] = fnd::Value(enabled);
    } else {
        // With no dictionary yet, the other switch is written too, at its starting value. Turning
        // planned off for "p1" without a password stores "p1 Planned" false and "p1 Recurring"
        // true.
        settings = fnd::Value::dictionary(
            {{account->primaryKey + suffix, fnd::Value(enabled)},
             {account->primaryKey + otherSuffix, fnd::Value(!account->hasPassword)}});
    }
    storeInner(settings, AppWideSettings::kForceTouchSettingsKey);
}

}  // namespace

// MARK: Reminders

int64_t AppWideSettings::notificationSettings() {
    return innerInteger(kNotifiedSettingsKey, kDefaultNotificationSettings);
}

// The old value has to be read before the store is written, or the comparison would find no change
// and the notification would not be posted. The outer copy is written even when the value is the
// same, which updateOuterSettings relies on to fill the outer store.
void AppWideSettings::setNotificationSettings(int64_t value) {
    const int64_t old = notificationSettings();
    storeInner(fnd::Value::integer(value), kNotifiedSettingsKey);
    if (old != value) {
        postNotification(kChangeNotificationDaysNotification);
    }
    setOuterNotificationSettings(value);
}

bool AppWideSettings::useLocalNotification() {
    return notificationSettings() != -1;
}

void AppWideSettings::setUseLocalNotification(bool value) {
    storeInner(fnd::Value(value), kShowLocalNotificationsKey);
}

std::string AppWideSettings::currentNotificationSettingsName() {
    static constexpr const char* kNames[] = {"NotifiedSettingsWeek", "NotifiedSettings5Day",
                                             "NotifiedSettings3Day", "NotifiedSettings1Day",
                                             "NotifiedSettingsSameDay"};
    const int64_t value = notificationSettings();
    // The range test protects the array index: 0 gives the week name and 4 the same-day name,
    // while -1 and numbers above 4 give "NotifiedSettingsNever".
    const char* key = value >= 0 && value <= 4 ? kNames[value] : "NotifiedSettingsNever";
    return InterfaceLanguage::localizedString(key);
}

// MARK: Automatic rate update

bool AppWideSettings::autoUpdateCurrency() {
    return environment()->systemAutoUpdateCurrency();
}

void AppWideSettings::setAutoUpdateCurrency(bool value) {
    storeInner(fnd::Value(value), kAutoUpdateCurrencyKey);
    // The same environment object takes the new value and then the updateSystemInfo call. The
    // getter reads from it, not from the inner store.
    auto env = environment();
    env->setSystemAutoUpdateCurrency(value);
    env->updateSystemInfo();
    setOuterAutoUpdateCurrency(value);
}

// MARK: Repeated transactions

int64_t AppWideSettings::repeatTransactionsCount() {
    inner().synchronize();
    return innerInteger(kRepeatTransactionsCountKey, kDefaultRepeatTransactionsCount);
}

void AppWideSettings::setRepeatTransactionsCount(int64_t count) {
    storeInner(fnd::Value::integer(count), kRepeatTransactionsCountKey);
    setOuterRepeatTransactionsCount(count);
}

std::string AppWideSettings::repeatTransactionCountName() {
    const int64_t count = repeatTransactionsCount();
    return count == 0 ? InterfaceLanguage::localizedString("RepeatSettings0")
                      : std::to_string(count);
}

// Brings three copies of the count into step, the outer store leading. With 5 outside, 2 inside
// and 2 in the open profile, the inner store becomes 5, then the profile becomes 5 and the
// notification is posted. If the environment gives no profile count, the work ends once the stores
// agree.
void AppWideSettings::checkRepeatTransactionCountChanges() {
    const int64_t outerCount = outerRepeatTransactionsCount();
    if (outerCount != repeatTransactionsCount()) {
        setRepeatTransactionsCount(outerCount);
    }
    const int64_t count = repeatTransactionsCount();
    auto env = environment();
    auto providerCount = env->openProfileRepeatTransactionsCount();
    if (providerCount && *providerCount != count) {
        env->setOpenProfileRepeatTransactionsCount(count);
        postNotification(kChangeRepeatTransactionCountNotification);
    }
}

// MARK: iCloud switch

bool AppWideSettings::useiCloudFromUserDefaults() {
    return inner().boolForKey(kUseiCloudKey);
}

// Posts the change notification on every call, but touches remote notifications and the family
// sync names only when the value changes, which is why the previous value is read before storing.
// Turning the switch on also records that the question was asked, even if it was on already.
void AppWideSettings::setUseiCloudFromUserDefaults(bool value) {
    const bool previous = useiCloudFromUserDefaults();
    if (value) {
        setAskedUseiCloud(true);
    }
    storeInner(fnd::Value(value), kUseiCloudKey);
    const bool changed = previous != value;
    if (changed) {
        OV_LOG_INFO(std::string("Set Using Cloud : ") + (value ? "1" : "0"));
        if (value) {
            environment()->showNetworkActivityIndicator();
            // Handed to another queue so that the caller does not wait while the family sync names
            // are cleared; code after this must not count on them being gone.
            dispatchAfterOnHighPriorityQueue(0, [] {
                FamilySyncSettings::setFamilySyncUserName(std::nullopt);
                FamilySyncSettings::setOldFamilySyncUserName(std::nullopt);
            });
        }
    }
    dispatchSyncOnMainQueue([changed, value] {
        postNotification(kChangeUseriCloudNotification);
        if (!changed) {
            return;
        }
        if (value) {
            environment()->registerForRemoteNotifications();
        } else {
            environment()->unregisterForRemoteNotifications();
        }
    });
}

bool AppWideSettings::useiCloud() {
    return environment()->systemUseiCloud();
}

void AppWideSettings::setUseiCloud(bool value) {
    if (value) {
        setAskedUseiCloud(true);
    }
    // Goes through the environment and leaves kUseiCloudKey alone, unlike
    // setUseiCloudFromUserDefaults, and posts no notification itself.
    auto env = environment();
    env->setSystemUseiCloud(value);
    env->updateSystemInfo();
}

bool AppWideSettings::askedUseiCloud() {
    inner().synchronize();
    return inner().boolForKey(kAskUseiCloudKey);
}

void AppWideSettings::setAskedUseiCloud(bool value) {
    storeInner(fnd::Value(value), kAskUseiCloudKey);
}

bool AppWideSettings::showiCloudNotAvalibleMessage() {
    inner().synchronize();
    return inner().boolForKey(kiCloudNotAvailableKey);
}

void AppWideSettings::setShowiCloudNotAvalibleMessage(bool value) {
    storeInner(fnd::Value(value), kiCloudNotAvailableKey);
}

// MARK: Start-up

void AppWideSettings::registerInnerSettings() {
    BaseSettingsHandler::initialize();
    inner().registerDefaults(
        {{kUseiCloudKey, fnd::Value(false)}, {kDecimalsOnBudgetKey, fnd::Value(true)}});
}

void AppWideSettings::registerOuterSettings() {
    BaseSettingsHandler::initialize();
    inner().registerDefaults(
        {{kOuterVersionKey, fnd::Value(kDefaultOuterVersion)},
         {kAutoUpdateCurrencyKey, fnd::Value("YES")},
         {kNotifiedSettingsKey, fnd::Value::integer(kDefaultNotificationSettings)},
         {kRepeatTransactionsCountKey, fnd::Value::integer(kDefaultRepeatTransactionsCount)},
         {InterfaceLanguage::kLocaleLanguageKey, fnd::Value("en")},
         {InterfaceLanguage::kOuterLanguageKey, fnd::Value("en")}});
}

// Reconciles the stores after the Settings application may have changed the outer one. The order
// matters: the version step first fills the outer store from the current settings when needed,
// then outer values are taken over. Were the comparisons to run first, missing outer values could
// overwrite the user's choices.
void AppWideSettings::updateOuterSettings() {
    inner().synchronize();
    // Take in what the Settings application changed in the outer file.
    outer().synchronize();
    const std::string previousOuterVersion = outerVersion();
    const std::string bundleVersion = bundleInfoText("CFBundleShortVersionString");

    if (previousOuterVersion != bundleVersion) {
        setOuterVersion(bundleVersion);
        // The rewrite happens when the bundle is 2.9.5 or the stored version is older than that:
        // coming from "2.9.4" it happens, while going from "3.0" to "3.1" just stores the version.
        if (bundleVersion == kUpgradeVersion ||
            compareVersions(previousOuterVersion, kUpgradeVersion) < 0) {
            // The setters are given the current values. The last three also write the outer store,
            // so their comparisons further down find both sides equal.
            InterfaceLanguage::setLocaleLanguage(InterfaceLanguage::localeLanguage());
            InterfaceLanguage::setLanguage(InterfaceLanguage::currentLanguage());
            setNotificationSettings(notificationSettings());
            setAutoUpdateCurrency(autoUpdateCurrency());
            setRepeatTransactionsCount(repeatTransactionsCount());
        }
    }

    const std::string outerLanguage = InterfaceLanguage::outerLanguage();
    const std::string innerLanguage = InterfaceLanguage::localeLanguage();
    if (outerLanguage == innerLanguage) {
        const bool chosenInApplication =
            !inner().objectForKey(InterfaceLanguage::kLocalizedBundleKey).isNull();
        if (!chosenInApplication) {
            std::string language = InterfaceLanguage::currentLanguage();
            const bool hasLanguage = InterfaceLanguage::hasLanguage(language);
            // With "en" on both sides and an available current language "fr", both sides become
            // "fr" and the change is announced. An unavailable language is replaced by "en", and
            // that path is taken even if the outer side is "en" already.
            if (outerLanguage != language || !hasLanguage) {
                if (!hasLanguage) {
                    InterfaceLanguage::setLanguage("en");
                    language = "en";
                }
                InterfaceLanguage::setOuterLanguage(language);
                InterfaceLanguage::setLocaleLanguage(language);
                InterfaceLanguage::setNeedsReloadLocalizedBundle();
                postNotification(InterfaceLanguage::kChangeLanguageNotification);
            }
        }
    } else {
        // The sides differ, so the outer language wins and becomes both the stored and the used
        // one.
        InterfaceLanguage::setLocaleLanguage(outerLanguage);
        InterfaceLanguage::setLanguage(outerLanguage);
    }

    InterfaceLanguage::updateCurrentLocale();

    const int64_t outerNotification = outerNotificationSettings();
    // The setter writes the same number back to the outer store, so the next run finds both sides
    // equal.
    if (outerNotification != notificationSettings()) {
        setNotificationSettings(outerNotification);
    }
    const bool outerRateUpdate = outerAutoUpdateCurrency();
    if (outerRateUpdate != autoUpdateCurrency()) {
        setAutoUpdateCurrency(outerRateUpdate);
    }
    checkRepeatTransactionCountChanges();
}

void AppWideSettings::sendUsingVersionToiCloud() {
    updateFromiCloud(nullptr);
    auto store = SettingsStores::keyValueStore();
    // Observing starts before the first synchronize, so a change that it brings in is not missed.
    observeKeyValueStore(store);
    store->synchronize();
    store->setBool(true, kiPhoneVersionKey);
    const std::string build = bundleInfoText("CFBundleVersion");
    if (!build.empty()) {
        store->setObject(fnd::Value(build), std::string(kiPhoneVersionKey) + kBuildNumberSuffix);
    }
    store->synchronize();
}

// Copies the edition flags from iCloud to the inner store. A null notification marks the direct
// call from sendUsingVersionToiCloud, which stops after the copying; a change reported by the
// store goes on to update the open profile's budget period.
void AppWideSettings::updateFromiCloud(const fnd::Notification* notification) {
    const fnd::Value::Dictionary mirrored =
        SettingsStores::keyValueStore()->dictionaryRepresentation();
    for (const char* key : kEditionKeys) {
        auto it = mirrored.find(key);
        // A flag absent from iCloud is written as false, so an earlier true does not linger in the
        // inner store.
        inner().setObject(it != mirrored.end() ? it->second : fnd::Value(false), key);
    }
    inner().synchronize();
    if (notification == nullptr) {
        return;
    }
    auto env = environment();
    auto settings = env->openProfileSettingsHandler();
    auto primaryKey = env->openProfilePrimaryKey();
    if (settings && primaryKey) {
        settings->updateBudgetPeriodFromiCloud(true, *primaryKey);
    }
}

std::optional<std::string> AppWideSettings::lastWhatsNewAppVersion() {
    inner().synchronize();
    return inner().stringForKey(kLastWhatsNewAppVersionKey);
}

void AppWideSettings::setLastWhatsNewAppVersion(const std::optional<std::string>& version) {
    storeInner(version ? fnd::Value(*version) : fnd::Value(), kLastWhatsNewAppVersionKey);
}

bool AppWideSettings::firstRunGuideNeedShow() {
    return !inner().boolForKey(kFirstRunGuideShowedKey);
}

// The store keeps the opposite fact, that the guide was shown: asking for the guide with true
// stores false.
void AppWideSettings::setFirstRunGuideNeedShow(bool value) {
    storeInner(fnd::Value(!value), kFirstRunGuideShowedKey);
}

// MARK: Edition flags

bool AppWideSettings::useiPhoneVersion() {
    return checkUseVersionByKey(kiPhoneVersionKey);
}
bool AppWideSettings::useiPhoneFreeVersion() {
    return checkUseVersionByKey(kiPhoneFreeVersionKey);
}
bool AppWideSettings::useiPadVersion() {
    return checkUseVersionByKey(kiPadVersionKey);
}
bool AppWideSettings::useiPadFreeVersion() {
    return checkUseVersionByKey(kiPadFreeVersionKey);
}
bool AppWideSettings::useMacVersion() {
    return checkUseVersionByKey(kMacVersionKey);
}

// Reads the copy made by updateFromiCloud, so the answer is as fresh as the last copy.
bool AppWideSettings::checkUseVersionByKey(const std::string& key) {
    inner().synchronize();
    return inner().objectForKey(key).boolValue();
}

// MARK: Older edition

std::optional<std::string> AppWideSettings::installedOldOrvaneURIType() {
    auto env = environment();
    for (const char* scheme : kOldEditionSchemes) {
        std::string url = std::string(scheme) + "://" + kOldEditionHost;
        if (env->canOpenURL(url)) {
            return url;
        }
    }
    return std::nullopt;
}

bool AppWideSettings::needAskTransferFromOldOrvane() {
    inner().synchronize();
    // A stored value of either kind counts as having asked, and the URLs are tried only if there
    // is none.
    return inner().objectForKey(kAskTransferFromOldOrvaneKey).isNull() &&
           installedOldOrvaneURIType().has_value();
}

void AppWideSettings::askedTransferFromOldOrvane() {
    storeInner(fnd::Value(true), kAskTransferFromOldOrvaneKey);
}

// MARK: Quick actions

bool AppWideSettings::forceTouchPlannedEnabledForAccount(
    const std::optional<QuickActionProfile>& account) {
    return forceTouchEnabled(account, kPlannedSuffix);
}

bool AppWideSettings::forceTouchRecurringEnabledForAccount(
    const std::optional<QuickActionProfile>& account) {
    return forceTouchEnabled(account, kRecurringSuffix);
}

void AppWideSettings::setForceTouchPlannedEnabled(
    bool enabled, const std::optional<QuickActionProfile>& account) {
    setForceTouchEnabled(enabled, account, kPlannedSuffix, kRecurringSuffix);
}

void AppWideSettings::setForceTouchRecurringEnabled(
    bool enabled, const std::optional<QuickActionProfile>& account) {
    setForceTouchEnabled(enabled, account, kRecurringSuffix, kPlannedSuffix);
}

// MARK: Decimals

bool AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction() {
    return inner().boolForKey(kDecimalsForTransactionKey);
}
void AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction(bool value) {
    storeInner(fnd::Value(value), kDecimalsForTransactionKey);
}
bool AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance() {
    return inner().boolForKey(kDecimalsOnBalanceKey);
}
void AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(bool value) {
    storeInner(fnd::Value(value), kDecimalsOnBalanceKey);
}
// Reads true until a value is stored, once registerInnerSettings has registered its default.
bool AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget() {
    return inner().boolForKey(kDecimalsOnBudgetKey);
}
void AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBudget(bool value) {
    storeInner(fnd::Value(value), kDecimalsOnBudgetKey);
}
bool AppWideSettings::alwaysDisplayDecimalFractionPartOnReports() {
    return inner().boolForKey(kDecimalsOnReportsKey);
}
void AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(bool value) {
    storeInner(fnd::Value(value), kDecimalsOnReportsKey);
}

// MARK: Backups and calendar

std::string AppWideSettings::lastShowBackupKey(const std::optional<std::string>& profileKey) {
    // A missing profile key and an empty one share the plain key; for "p1" the key ends in "#p1",
    // which keeps the profiles' backup dates apart.
    if (!profileKey || profileKey->empty()) {
        return kLastBackupKey;
    }
    return std::string(kLastBackupKey) + "#" + *profileKey;
}

std::optional<fnd::Date> AppWideSettings::lastBackupDate(
    const std::optional<std::string>& profileKey) {
    inner().synchronize();
    const fnd::Value value = inner().objectForKey(lastShowBackupKey(profileKey));
    if (const fnd::Date* date = value.date()) {
        return *date;
    }
    return std::nullopt;
}

void AppWideSettings::setLastBackupDate(const std::optional<fnd::Date>& date,
                                        const std::optional<std::string>& profileKey) {
    const std::string key = lastShowBackupKey(profileKey);
    // A missing date is stored as a null value under the same key that lastBackupDate reads.
    inner().setObject(date ? fnd::Value(*date) : fnd::Value(), key);
    inner().synchronize();
}

bool AppWideSettings::isAddingiCalNotification() {
    inner().synchronize();
    return inner().boolForKey(kAddiCalNotificationKey);
}

void AppWideSettings::setAddiCalNotification() {
    storeInner(fnd::Value(true), kAddiCalNotificationKey);
}

// Turns 0 to 3 into calendar units, so 2 gives kCalendarUnitMonth. Other numbers, negative ones
// included, give kNotFound, which callers have to test for before using the result as a unit.
int64_t AppWideSettings::convertFiltrType(int64_t filterType) {
    switch (filterType) {
        case 0:
            return kCalendarUnitDay;
        case 1:
            return kCalendarUnitWeekOfYear;
        case 2:
            return kCalendarUnitMonth;
        case 3:
            return kCalendarUnitYear;
        default:
            return kNotFound;
    }
}

// MARK: Outer store

std::string AppWideSettings::outerVersion() {
    return outer().stringForKey(kOuterVersionKey).value_or(kDefaultOuterVersion);
}

void AppWideSettings::setOuterVersion(const std::optional<std::string>& version) {
    // A missing version leaves the stored one as it is.
    if (version) {
        storeOuter(fnd::Value(*version), kOuterVersionKey);
    }
}

int64_t AppWideSettings::outerNotificationSettings() {
    return outerInteger(kNotifiedSettingsKey, kDefaultNotificationSettings);
}

void AppWideSettings::setOuterNotificationSettings(int64_t value) {
    storeOuter(fnd::Value::integer(value), kNotifiedSettingsKey);
}

bool AppWideSettings::outerAutoUpdateCurrency() {
    return outer().boolForKey(kAutoUpdateCurrencyKey);
}

void AppWideSettings::setOuterAutoUpdateCurrency(bool value) {
    storeOuter(fnd::Value(value), kAutoUpdateCurrencyKey);
}

int64_t AppWideSettings::outerRepeatTransactionsCount() {
    return outerInteger(kRepeatTransactionsCountKey, kDefaultRepeatTransactionsCount);
}

void AppWideSettings::setOuterRepeatTransactionsCount(int64_t count) {
    storeOuter(fnd::Value::integer(count), kRepeatTransactionsCountKey);
}

// Orders versions by their numbers, not letter by letter: "2.9.5" against "2.10" matches 2 and the
// point, then 9 against 10 gives -1, where plain text order would put "2.10" first. The result is
// -1, 0 or 1.
int AppWideSettings::compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the two digit runs as numbers: skip leading zeros, then
            // the longer run is larger, else the first differing digit decides.
            while (i < a.size() && a[i] == '0') {
                ++i;
            }
            while (j < b.size() && b[j] == '0') {
                ++j;
            }
            // A part made of zeros leaves an empty run: "0" against "5" is length 0 against 1 and
            // gives -1, while "02" and "2" leave equal runs. Nothing is converted to an integer,
            // so a long run cannot overflow.
            size_t runA = i;
            size_t runB = j;
            while (runA < a.size() && isDigit(a[runA])) {
                ++runA;
            }
            while (runB < b.size() && isDigit(b[runB])) {
                ++runB;
            }
            if (runA - i != runB - j) {
                return runA - i < runB - j ? -1 : 1;
            }
            for (; i < runA; ++i, ++j) {
                if (a[i] != b[j]) {
                    return a[i] < b[j] ? -1 : 1;
                }
            }
            // Both indexes now stand just past their runs, so the steps at the loop's end must be
            // skipped or they would pass over an uncompared character.
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text is used up and the one with characters left counts as newer, so "3.0" against "3"
    // gives 1 even though the extra part is zero.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

}  // namespace orv
