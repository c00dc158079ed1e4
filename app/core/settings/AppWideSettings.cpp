/*
 * Keeps the installation's settings in step between the inner store, the outer store that the
 * system's Settings application edits, the environment's system record and the iCloud key-value
 * store. The setters of values kept in both stores write the inner one first and the outer one
 * last. updateOuterSettings works the other way at each activation: it reads the outer values and
 * hands those that differ to the same setters, so an edit made outside wins. The edition flags
 * flow from iCloud into the inner store, at start-up and again whenever the observer reports an
 * external change.
 */
#include "app/core/settings/AppWideSettings.h"

#include <cctype>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {
namespace {

constexpr const char* kUpgradeVersion = "2.9.5";
constexpr const char* kPlannedSuffix = " Planned";
constexpr const char* kRecurringSuffix = " Recurring";

// The older edition's URL schemes, in the order they are tried (tablet,
// phone, free tablet, free phone), and the host every test URL names.
constexpr const char* kOldEditionSchemes[] = {"orvane-classic-tablet", "orvane-classic",
                                              "orvane-classic-tablet-free", "orvane-classic-free"};
constexpr const char* kOldEditionHost = "transfer";

constexpr const SettingsKey<bool>* kEditionKeys[] = {
    &AppWideSettings::kiPhoneVersion, &AppWideSettings::kiPhoneFreeVersion,
    &AppWideSettings::kiPadVersion, &AppWideSettings::kiPadFreeVersion,
    &AppWideSettings::kMacVersion};

OVUserDefaults& inner() {
    return SettingsStores::inner();
}

std::shared_ptr<SettingsEnvironment> environment() {
    return SettingsEnvironment::shared();
}

std::string bundleInfoText(const char* key) {
    const std::string* text =
        environment()->applicationBundle()->objectForInfoDictionaryKey(key).string();
    return text != nullptr ? *text : std::string();
}

// Registers the declared defaults of the keys in the inner store.
template <typename... Keys>
void registerDefaultsOf(const Keys&... keys) {
    fnd::Value::Dictionary defaults;
    ((defaults[keys.name] = keys.registeredDefault()), ...);
    inner().registerDefaults(defaults);
}

void postNotification(const char* name) {
    fnd::NotificationCenter::defaultCenter().post(name);
}

// The observer of the key-value store's external changes: one per run, for
// the store that is the default one (tests replace it).
std::mutex gObserverMutex;
// The token and the store change together under gObserverMutex. The store is held weakly, so the
// registration does not keep a replaced store alive.
fnd::NotificationObserverToken gObserverToken;
std::weak_ptr<fnd::UbiquitousKeyValueStore> gObservedStore;

void observeKeyValueStore(const std::shared_ptr<fnd::UbiquitousKeyValueStore>& store) {
    std::lock_guard lock(gObserverMutex);
    // A second observer on the same store would mirror each change twice. A store that has died
    // locks to null, so a new one at the same address is not mistaken for it.
    if (gObserverToken && gObservedStore.lock() == store) {
        return;
    }
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (gObserverToken) {
        center.removeObserver(gObserverToken);
    }
    gObservedStore = store;
    gObserverToken =
        center.addObserver(fnd::kUbiquitousKeyValueStoreDidChangeExternallyNotification,
                           store.get(), nullptr, [](const fnd::Notification& notification) {
                               AppWideSettings::updateFromiCloud(&notification);
                           });
}

bool forceTouchEnabled(const std::optional<QuickActionProfile>& account, const char* suffix) {
    if (!account) {
        return false;
    }
    // All profiles share one dictionary, told apart by key: a profile "p1" has the entries "p1
    // Planned" and "p1 Recurring".
    const std::string entryKey = account->primaryKey + suffix;
    const fnd::Value settings = SettingsStores::get(AppWideSettings::kForceTouchSettings);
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
    fnd::Value settings = SettingsStores::get(AppWideSettings::kForceTouchSettings);
    if (settings.isDictionary()) {
        (*settings.dictionary())[account->primaryKey + suffix] = fnd::Value(enabled);
    } else {
        // With no dictionary stored yet, the other switch gets its default along with this one:
        // turning Planned off for a profile without a password stores Planned false and Recurring
        // true.
        settings = fnd::Value::dictionary(
            {{account->primaryKey + suffix, fnd::Value(enabled)},
             {account->primaryKey + otherSuffix, fnd::Value(!account->hasPassword)}});
    }
    SettingsStores::set(AppWideSettings::kForceTouchSettings, settings);
}

}  // namespace

// MARK: Reminders

void AppWideSettings::setNotificationSettings(int64_t value) {
    // The old value must be read before the write, as it alone tells whether the notification is
    // due. The outer copy is written even when nothing changed, which updateOuterSettings relies
    // on to push the inner value out after an upgrade.
    const int64_t old = notificationSettings();
    SettingsStores::set(kNotifiedSettings, value);
    if (old != value) {
        postNotification(kChangeNotificationDaysNotification);
    }
    setOuterNotificationSettings(value);
}

bool AppWideSettings::useLocalNotification() {
    return notificationSettings() != -1;
}

std::string AppWideSettings::currentNotificationSettingsName() {
    static constexpr const char* kNames[] = {"NotifiedSettingsWeek", "NotifiedSettings5Day",
                                             "NotifiedSettings3Day", "NotifiedSettings1Day",
                                             "NotifiedSettingsSameDay"};
    const int64_t value = notificationSettings();
    // The value is the index into the names: 0 gives "NotifiedSettingsWeek" and 4 gives
    // "NotifiedSettingsSameDay". The range check keeps -1 and other numbers from reaching past the
    // array.
    const char* key = value >= 0 && value <= 4 ? kNames[value] : "NotifiedSettingsNever";
    return InterfaceLanguage::localizedString(key);
}

// MARK: Automatic rate update

bool AppWideSettings::autoUpdateCurrency() {
    return environment()->systemAutoUpdateCurrency();
}

void AppWideSettings::setAutoUpdateCurrency(bool value) {
    SettingsStores::set(kInnerAutoUpdateCurrency, value);
    auto env = environment();
    env->setSystemAutoUpdateCurrency(value);
    env->updateSystemInfo();
    setOuterAutoUpdateCurrency(value);
}

// MARK: Repeated transactions

void AppWideSettings::setRepeatTransactionsCount(int64_t count) {
    SettingsStores::set(kRepeatTransactionsCount, count);
    setOuterRepeatTransactionsCount(count);
}

std::string AppWideSettings::repeatTransactionCountName() {
    const int64_t count = repeatTransactionsCount();
    return count == 0 ? InterfaceLanguage::localizedString("RepeatSettings0")
                      : std::to_string(count);
}

void AppWideSettings::checkRepeatTransactionCountChanges() {
    // The outer count wins: with 5 outside and 2 inside, the setter stores 5 in both. The open
    // profile is brought up to date even when the two agree, since its working copy may still hold
    // another count.
    const int64_t outerCount = outerRepeatTransactionsCount();
    if (outerCount != repeatTransactionsCount()) {
        setRepeatTransactionsCount(outerCount);
    }
    passRepeatTransactionsCountToOpenProfile();
}

void AppWideSettings::passRepeatTransactionsCountToOpenProfile() {
    const int64_t count = repeatTransactionsCount();
    auto env = environment();
    auto providerCount = env->openProfileRepeatTransactionsCount();
    // None means that no profile count is available, and nothing is posted. An equal count is
    // skipped too, so repeated activations do not make the screens reload for nothing.
    if (providerCount && *providerCount != count) {
        env->setOpenProfileRepeatTransactionsCount(count);
        postNotification(kChangeRepeatTransactionCountNotification);
    }
}

// MARK: iCloud switch

void AppWideSettings::setUseiCloudFromUserDefaults(bool value) {
    // Read before the write, because the difference decides about the log line, the clearing of
    // the names and the remote-notification registration.
    const bool previous = useiCloudFromUserDefaults();
    if (value) {
        // Turning the switch on also counts as having answered the iCloud question; turning it off
        // leaves that answer as it was.
        setAskedUseiCloud(true);
    }
    SettingsStores::set(kUseiCloud, value);
    const bool changed = previous != value;
    if (changed) {
        OV_LOG_INFO(std::string("Set Using Cloud : ") + (value ? "1" : "0"));
        if (value) {
            environment()->showNetworkActivityIndicator();
            dispatchAfterOnHighPriorityQueue(0, [] {
                FamilySyncSettings::setFamilySyncUserName(std::nullopt);
                FamilySyncSettings::setOldFamilySyncUserName(std::nullopt);
            });
        }
    }
    // The caller blocks until this has run, so it must not hold a lock that the main thread may be
    // waiting for. The value is already stored when observers hear of it. They are told even if it
    // stayed the same, while the registration follows real changes only.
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
    auto env = environment();
    // This switch lives in the system record. The inner store's value, set by
    // setUseiCloudFromUserDefaults, is not touched here, so a caller that wants both has to set
    // both.
    env->setSystemUseiCloud(value);
    env->updateSystemInfo();
}

// MARK: Start-up

void AppWideSettings::registerInnerSettings() {
    BaseSettingsHandler::initialize();
    registerDefaultsOf(kUseiCloud, kDecimalsOnBudget);
}

void AppWideSettings::registerOuterSettings() {
    BaseSettingsHandler::initialize();
    // Into the inner store, as the outer one's defaults have always been registered.
    registerDefaultsOf(kOuterVersion, kInnerAutoUpdateCurrency, kNotifiedSettings,
                       kRepeatTransactionsCount, InterfaceLanguage::kLocaleLanguage,
                       InterfaceLanguage::kOuterLanguage);
}

// Works in two steps: after certain version changes the inner values are pushed out, then both
// sides are compared and differing outer values are taken in. The push has to come first, or the
// comparison would take a stale outer value for a choice made by the user.
void AppWideSettings::updateOuterSettings() {
    inner().synchronize();
    // Take in what the Settings application changed in the outer file.
    SettingsStores::outer().synchronize();
    const std::string previousOuterVersion = outerVersion();
    const std::string bundleVersion = bundleInfoText("CFBundleShortVersionString");

    if (previousOuterVersion != bundleVersion) {
        // Storing the new version at once makes this branch run once per version change, not at
        // each activation.
        setOuterVersion(bundleVersion);
        // The push is due on arriving at 2.9.5 itself or when coming from anything older: from
        // "2.9.4" to "2.10" it runs, from "2.9.6" to "2.10" it does not.
        if (bundleVersion == kUpgradeVersion ||
            compareVersions(previousOuterVersion, kUpgradeVersion) < 0) {
            InterfaceLanguage::setLocaleLanguage(InterfaceLanguage::localeLanguage());
            InterfaceLanguage::setLanguage(InterfaceLanguage::currentLanguage());
            // This call and the next two set values that are already current, for the sake of the
            // outer copy that each setter also writes.
            setNotificationSettings(notificationSettings());
            setAutoUpdateCurrency(autoUpdateCurrency());
            setRepeatTransactionsCount(repeatTransactionsCount());
        }
    }

    const std::string outerLanguage = InterfaceLanguage::outerLanguage();
    const std::string innerLanguage = InterfaceLanguage::localeLanguage();
    // Equal values mean that there is no outside edit to adopt. If no language was chosen in the
    // application either, both stores follow the current language: with "de" stored and "fr"
    // current, both become "fr", or "en" when "fr" is not available.
    if (outerLanguage == innerLanguage) {
        const bool chosenInApplication = !InterfaceLanguage::kLocalizedBundle.value().isNull();
        if (!chosenInApplication) {
            std::string language = InterfaceLanguage::currentLanguage();
            const bool hasLanguage = InterfaceLanguage::hasLanguage(language);
            // An unavailable language enters this branch even if both stores already name it, so
            // that "en" can replace it.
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
        InterfaceLanguage::setLocaleLanguage(outerLanguage);
        InterfaceLanguage::setLanguage(outerLanguage);
    }

    InterfaceLanguage::updateCurrentLocale();

    // From here on a differing outer value replaces the inner one. Testing for a difference first
    // spares an ordinary activation the writes and the system record update that the setters
    // bring.
    const int64_t outerNotification = outerNotificationSettings();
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
    // Mirrors the current flags once; the observer added next takes care of later external
    // changes.
    updateFromiCloud(nullptr);
    auto store = SettingsStores::keyValueStore();
    observeKeyValueStore(store);
    store->synchronize();
    store->setBool(true, kiPhoneVersion.name);
    const std::string build = bundleInfoText("CFBundleVersion");
    // Without a build number in the bundle, one stored earlier stays as it is instead of being
    // overwritten with an empty text.
    if (!build.empty()) {
        store->setObject(fnd::Value(build), std::string(kiPhoneVersion.name) + kBuildNumberSuffix);
    }
    store->synchronize();
}

void AppWideSettings::updateFromiCloud(const fnd::Notification* notification) {
    const fnd::Value::Dictionary mirrored =
        SettingsStores::keyValueStore()->dictionaryRepresentation();
    // Each edition key is written, with its default of false when iCloud lacks it. Copying only
    // the keys that are present would leave a flag set here after it has gone there.
    for (const SettingsKey<bool>* key : kEditionKeys) {
        auto it = mirrored.find(key->name);
        inner().setObject(it != mirrored.end() ? it->second : key->registeredDefault(), key->name);
    }
    inner().synchronize();
    // Null marks the start-up call, which stops after mirroring; an external change goes on to the
    // open profile's budget periods.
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
    // Only the presence of the answer counts, not its value. It is tested first, so once the
    // question has been answered no URL is tried.
    return kAskTransferFromOldOrvane.value().isNull() && installedOldOrvaneURIType().has_value();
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

// MARK: Backups and calendar

std::string AppWideSettings::lastShowBackupKey(const std::optional<std::string>& profileKey) {
    // An empty key is treated like none; otherwise it would get a separate entry named
    // "LastBackup#".
    if (!profileKey || profileKey->empty()) {
        return kLastBackup.name;
    }
    return std::string(kLastBackup.name) + "#" + *profileKey;
}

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
            // The marker is INT64_MAX, so a caller must test for it before using the result as a
            // calendar unit.
            return kNotFound;
    }
}

int AppWideSettings::compareVersions(const std::string& a, const std::string& b) {
    size_t i = 0;
    size_t j = 0;
    // The cast is needed because std::isdigit is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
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
            size_t runA = i;
            size_t runB = j;
            while (runA < a.size() && isDigit(a[runA])) {
                ++runA;
            }
            while (runB < b.size() && isDigit(b[runB])) {
                ++runB;
            }
            // With leading zeros gone, length settles most cases: "2.10" against "2.9" compares
            // runs of 2 and 1 digits and gives 1. Nothing is converted to an integer, so a very
            // long run cannot overflow.
            if (runA - i != runB - j) {
                return runA - i < runB - j ? -1 : 1;
            }
            for (; i < runA; ++i, ++j) {
                if (a[i] != b[j]) {
                    return a[i] < b[j] ? -1 : 1;
                }
            }
            // Both positions already stand behind their equal runs and may be at the end, so the
            // loop condition has to be checked again before another character is read. Runs of
            // zeros alone, such as "0" and "00", also arrive here as equal.
            continue;
        }
        // Also reached when just one side is a digit; the byte values then decide, so "2.9" sorts
        // before "2.b".
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // One text is used up and all before was equal, so the one with characters left is later:
    // "2.9" comes before "2.9.0", even though the extra part is zero.
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

}  // namespace orv
