/*
 * Works out which badges and counts the application shows, from stored defaults, the registered
 * hooks, the theme packages and the user's profiles. Apart from the goals flag, a question is
 * computed afresh and its answer passed to store(), which keeps it in a local property and logs a
 * change; the local getters return that last answer without computing anything. Composite
 * questions call the simple ones, so asking one can refresh several properties. Methods that mark
 * something as seen write the defaults and leave the local properties alone until the next
 * question. The mutex covers only those properties, not the hooks or the defaults.
 */
#include "app/kit/services/BadgeManager.h"

#include <mutex>
#include <sstream>
#include <type_traits>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/core/services/AppSessionSettingsSource.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Environment.h"

namespace orv {

namespace {

// The observable properties' key paths, as the change log names them.
constexpr const char* kShowBadgeNewProfilePath = "localShowBadgeNewProfile";
constexpr const char* kShowBadgeBankingPath = "localShowBadgeBanking";
constexpr const char* kShowBadgeBankingInTabbarPath = "localShowBadgeBankingInTabbar";
constexpr const char* kShowBadgeProfileNowPath = "localShowBadgeProfileNow";
constexpr const char* kShowBadgeProfileSearchNowPath = "localShowBadgeProfileSearchNow";
constexpr const char* kShowBadgeProfileForceTouchNowPath = "localShowBadgeProfileForceTouchNow";
constexpr const char* kShowBadgeThemesNowPath = "localShowBadgeThemesNow";
constexpr const char* kShowVerifyEmailBadgePath = "localShowOrvaneSyncUserVerifyEmailBadge";
constexpr const char* kShowNeedsReloginBadgePath = "localShowNeedsReloginBadge";
constexpr const char* kNeedsShowDeprecatedApiBadgePath = "localNeedsShowDeprecatedApiBadge";
constexpr const char* kShowAnyBadgeNowPath = "localShowAnyBadgeNow";
constexpr const char* kShowARBadgePath = "localShowARBadge";
constexpr const char* kShowARBannerPath = "localShowARBanner";
constexpr const char* kCountOfNewPackagesPath = "localCountOfNewPackages";
constexpr const char* kCountOverallStringPath = "localCountOverallString";
constexpr const char* kCountAllProfileStringPath = "localCountAllProfileString";
constexpr const char* kCountProfileStringPath = "localCountProfileString";
constexpr const char* kSyncCellBadgeCountPath = "localSyncCellBadgeCount";
constexpr const char* kShowSyncCellBadgePath = "localShowSyncCellBadge";
constexpr const char* kSyncCellBadgeStringPath = "localSyncCellBadgeString";

// The describe() overloads must stay above store(): their arguments are standard library types, so
// a template finds them only if they are declared before it. An empty optional prints as "(null)",
// which keeps it apart from false ("0") and from an empty string.
std::string describe(const std::optional<bool>& value) {
    return value ? (*value ? "1" : "0") : "(null)";
}
std::string describe(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : "(null)";
}
std::string describe(const std::optional<std::string>& value) {
    return value ? *value : "(null)";
}

OVUserDefaults& defaults() {
    return OVUserDefaults::standardUserDefaults();
}

// Default for Sources::profileKeys. A missing provider, logic or list gives an empty result, which
// showBadgeNewProfile() takes as no new profile.
std::vector<std::string> sharedProfileKeys() {
    std::vector<std::string> keys;
    auto accounts = AccountDataProvider::sharedProvider();
    auto logic = accounts ? accounts->accountLogic() : nullptr;
    auto list = logic ? logic->arrayObject() : nullptr;
    if (!list) {
        return keys;
    }
    for (const auto& object : list->snapshot()) {
        // The list holds general objects; those that are not user accounts are skipped.
        if (auto profile = std::dynamic_pointer_cast<UserAccountRecord>(object)) {
            keys.push_back(profile->primaryKey());
        }
    }
    return keys;
}

// Default for Sources::isMarkedAsNewProfile. Without a settings handler no profile counts as new.
bool openProfileMarksAsNew(const std::string& primaryKey) {
    auto settings = BaseSettingsHandler::defaultBaseSettingHandler();
    return settings && settings->isMarkedAsNewProfileWithPrimaryKey(primaryKey);
}

// Default for Sources::lastProfileKey. An empty result makes syncCellBadgeCount() answer 0, unless
// a needed sign-in has already made it 1.
std::optional<std::string> sharedLastProfileKey() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto profile = accounts ? accounts->lastAccount() : nullptr;
    if (!profile) {
        return std::nullopt;
    }
    return profile->primaryKey();
}

}  // namespace

std::shared_ptr<BadgeManager> BadgeManager::sharedManager() {
    static std::once_flag once;
    static std::shared_ptr<BadgeManager> manager;
    // Concurrent first callers wait here and then share one manager. If create() throws, the flag
    // stays unset and the next call tries again.
    std::call_once(once,
                   [] { manager = create(AppSessionSettingsSource::sharedSessionSettings()); });
    return manager;
}

std::shared_ptr<BadgeManager> BadgeManager::create(
    std::shared_ptr<OVAppSessionSettings> appSessionSettings, Sources sources) {
    return std::make_shared<BadgeManager>(std::move(appSessionSettings), std::move(sources));
}

BadgeManager::BadgeManager(std::shared_ptr<OVAppSessionSettings> appSessionSettings,
                           Sources sources)
    : appSessionSettings_(std::move(appSessionSettings)), sources_(std::move(sources)) {
    // Each source left empty gets its default on its own, so a caller can replace one and keep the
    // rest. The methods below call these functions without checking them, which relies on this
    // step.
    if (!sources_.profileKeys) {
        sources_.profileKeys = sharedProfileKeys;
    }
    if (!sources_.isMarkedAsNewProfile) {
        sources_.isMarkedAsNewProfile = openProfileMarksAsNew;
    }
    if (!sources_.packageCount) {
        // Asks for the packages at each call rather than once here, so a package added later is
        // counted.
        sources_.packageCount = [] {
            return static_cast<int64_t>(ThemeManager::packages().size());
        };
    }
    if (!sources_.lastProfileKey) {
        sources_.lastProfileKey = sharedLastProfileKey;
    }
}

// MARK: Observable properties

template <typename T>
void BadgeManager::store(const char* keyPath, std::optional<T>& property,
                         std::type_identity_t<std::optional<T>> value) {
    // T is deduced from the property alone, so callers can pass a plain bool, number or string as
    // the value. The swap is done under the lock; comparing and logging use local copies after it,
    // so a slow log does not hold up readers. A first answer of false still differs from an empty
    // property and is logged as "(null)" to "0".
    std::optional<T> old;
    {
        std::lock_guard lock(propertiesMutex_);
        old = std::exchange(property, value);
    }
    if (old == value) {
        return;
    }
    OV_LOG_INFO(std::string("BadgeManager: Property \"") + keyPath +
                "\" was changed: oldValue = " + describe(old) + ", newValue = " + describe(value));
}

template <typename T>
std::optional<T> BadgeManager::read(const std::optional<T>& property) const {
    // Returns a copy made under the lock, since store() on another thread could replace a string
    // while it is being read.
    std::lock_guard lock(propertiesMutex_);
    return property;
}

// Pastes an underscore to the getter's name to reach its field, so the two names must match. These
// getters do not ask the question again: call the matching show or count method first when a
// current answer is needed.
#define ORV_BADGE_PROPERTY(type, name)               \
    std::optional<type> BadgeManager::name() const { \
        return read(name##_);                        \
    }
ORV_BADGE_PROPERTY(bool, localShowBadgeNewProfile)
ORV_BADGE_PROPERTY(bool, localShowBadgeBanking)
ORV_BADGE_PROPERTY(bool, localShowBadgeBankingInTabbar)
ORV_BADGE_PROPERTY(bool, localShowBadgeProfileNow)
ORV_BADGE_PROPERTY(bool, localShowBadgeProfileSearchNow)
ORV_BADGE_PROPERTY(bool, localShowBadgeProfileForceTouchNow)
ORV_BADGE_PROPERTY(bool, localShowBadgeThemesNow)
ORV_BADGE_PROPERTY(bool, localShowOrvaneSyncUserVerifyEmailBadge)
ORV_BADGE_PROPERTY(bool, localShowNeedsReloginBadge)
ORV_BADGE_PROPERTY(bool, localNeedsShowDeprecatedApiBadge)
ORV_BADGE_PROPERTY(bool, localShowAnyBadgeNow)
ORV_BADGE_PROPERTY(bool, localShowARBadge)
ORV_BADGE_PROPERTY(bool, localShowARBanner)
ORV_BADGE_PROPERTY(std::string, localCountOfNewPackages)
ORV_BADGE_PROPERTY(std::string, localCountOverallString)
ORV_BADGE_PROPERTY(std::string, localCountAllProfileString)
ORV_BADGE_PROPERTY(std::string, localCountProfileString)
ORV_BADGE_PROPERTY(int64_t, localSyncCellBadgeCount)
ORV_BADGE_PROPERTY(bool, localShowSyncCellBadge)
ORV_BADGE_PROPERTY(std::string, localSyncCellBadgeString)
#undef ORV_BADGE_PROPERTY

// MARK: Stored flags

bool BadgeManager::boolForKey(const char* key, bool missing) {
    // Reads the object rather than a bool so that a flag that was never stored can be told from a
    // stored false. The AR flags depend on this, since for them a missing value means true.
    const fnd::Value value = defaults().objectForKey(key);
    return value.isNull() ? missing : value.boolValue();
}

void BadgeManager::setBoolForKey(bool value, const char* key) {
    defaults().setBool(value, key);
    defaults().synchronize();
}

void BadgeManager::postDidChange() {
    // Called by the setters that announce their change, not by store(): recomputing a badge posts
    // nothing, so an observer may ask questions without setting off another notification.
    fnd::NotificationCenter::defaultCenter().post(kBadgeManagerDidChangedNotification);
}

bool BadgeManager::needShowBankingBages() {
    return boolForKey(kBankingNeedShowKey, false);
}

bool BadgeManager::needShowBankingBageInTabbar() {
    return boolForKey(kBankingNeedShowInTabbarKey, false);
}

bool BadgeManager::needShowARBage() {
    // A missing value means the badge is still due; ARWasShowed() stores false to end it.
    return boolForKey(kARNeedShowKey, true);
}

bool BadgeManager::needShowARBanner() {
    return boolForKey(kARBannerNeedShowKey, true);
}

bool BadgeManager::isSearchShowed() {
    defaults().synchronize();
    return boolForKey(kSearchShowedKey, false);
}

bool BadgeManager::isForceTouchShowed() {
    defaults().synchronize();
    return boolForKey(kForceTouchShowedKey, false);
}

int64_t BadgeManager::minNewPackageNumber() {
    // The package count recorded by the last themesWereShowed(), not a count of new packages.
    return defaults().integerForKey(kOldPackCountKey);
}

int64_t BadgeManager::packageCount() {
    return sources_.packageCount();
}

// MARK: First run

fnd::Date BadgeManager::firstRunDate(bool folderReadable, std::optional<fnd::Date> birthTime) {
    // Tries the folder's birth time, then the recorded date, then records the present moment. The
    // same value is both stored and returned, so this run and later ones agree.
    const fnd::Date now = fnd::Date::now();
    // An unreadable folder gives an age of zero for this call only. Nothing is recorded, so a
    // passing failure cannot fix a wrong first-run date.
    if (!folderReadable) {
        return now;
    }
    if (birthTime) {
        return *birthTime;
    }
    const fnd::Value recorded = defaults().objectForKey(kFirstRunDateKey);
    // A stored value that is not a date is treated as missing and is replaced below.
    if (recorded.isDate()) {
        return *recorded.date();
    }
    defaults().setObject(fnd::Value(now), kFirstRunDateKey);
    defaults().synchronize();
    return now;
}

fnd::Date BadgeManager::dateFirstRunApplication() {
    // The Documents folder's birth time stands for the first run. File systems that do not report
    // one lead to the recorded date instead.
    auto attributes =
        fnd::FileManager::defaultManager().attributesOfItem(fnd::Sandbox::documents());
    if (!attributes.ok()) {
        return firstRunDate(false, std::nullopt);
    }
    return firstRunDate(true, attributes->birthDate);
}

int64_t BadgeManager::daysSinceFirstRun() {
    const fnd::DateComponents components = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitDay, dateFirstRunApplication(), fnd::Date::now());
    // A result without a day counts as age zero, which keeps the age-bound badges off.
    return components.day.value_or(0);
}

bool BadgeManager::featureAgeReached() {
    // The comparison is strict: on the day the age equals the minimum the answer is still false,
    // and one day more makes it true.
    return daysSinceFirstRun() > kFeatureBadgeMinimumDays;
}

bool BadgeManager::isSearchSupported() {
    // Every supported system version is above 9.0; the index itself decides.
    const auto& available = BadgeHooks::shared().searchIndexingAvailable;
    return available && available();
}

bool BadgeManager::isForceTouchDevice() {
    const ui::Environment& environment = ui::Environment::current();
    // All three must hold, so an iPad answers false whatever touch capability the environment
    // reports.
    return !environment.isPad() && environment.isSystemVersionAtLeast(9.0) &&
           environment.forceTouchCapability == ui::ForceTouchCapability::Available;
}

// MARK: Feature flags

bool BadgeManager::showBadgeNewProfile() {
    bool result = false;
    // With iCloud sync off or its hook not registered, the profiles are not looked at and false is
    // stored, which also clears an earlier true.
    const auto& cloudKitSyncEnabled = BadgeHooks::shared().cloudKitSyncEnabled;
    if (cloudKitSyncEnabled && cloudKitSyncEnabled()) {
        for (const std::string& key : sources_.profileKeys()) {
            if (sources_.isMarkedAsNewProfile(key)) {
                result = true;
                // One marked profile is enough, because this badge is a yes or no and adds at most
                // 1 to the counts.
                break;
            }
        }
    }
    store(kShowBadgeNewProfilePath, localShowBadgeNewProfile_, result);
    return result;
}

bool BadgeManager::showBadgeBanking() {
    const bool result = needShowBankingBages();
    store(kShowBadgeBankingPath, localShowBadgeBanking_, result);
    return result;
}

bool BadgeManager::showBadgeBankingInTabbar() {
    const bool result = needShowBankingBageInTabbar();
    store(kShowBadgeBankingInTabbarPath, localShowBadgeBankingInTabbar_, result);
    return result;
}

bool BadgeManager::showARBadge() {
    const bool result = needShowARBage();
    store(kShowARBadgePath, localShowARBadge_, result);
    return result;
}

bool BadgeManager::showARBanner() {
    const bool result = needShowARBanner();
    store(kShowARBannerPath, localShowARBanner_, result);
    return result;
}

bool BadgeManager::showBadgeProfileSearchNow() {
    // The order matters: featureAgeReached() can record the first-run date as a side effect, and
    // it is asked only once the search index is available. The stored flag means "already shown",
    // hence the negation.
    const bool result = isSearchSupported() && featureAgeReached() && !isSearchShowed();
    store(kShowBadgeProfileSearchNowPath, localShowBadgeProfileSearchNow_, result);
    return result;
}

bool BadgeManager::showBadgeProfileForceTouchNow() {
    const bool result = isForceTouchDevice() && featureAgeReached() && !isForceTouchShowed();
    store(kShowBadgeProfileForceTouchNowPath, localShowBadgeProfileForceTouchNow_, result);
    return result;
}

bool BadgeManager::showBadgeProfileNow() {
    // When the force touch badge is on, the search question is skipped and
    // localShowBadgeProfileSearchNow keeps its previous answer.
    const bool result = showBadgeProfileForceTouchNow() || showBadgeProfileSearchNow();
    store(kShowBadgeProfileNowPath, localShowBadgeProfileNow_, result);
    return result;
}

bool BadgeManager::showBadgeThemesNow() {
    // With 3 packages recorded as seen and 5 present, 3 < 5 holds and the badge depends on the age
    // alone. After themesWereShowed() records 5, it stays off until a sixth package appears.
    const bool result = minNewPackageNumber() < packageCount() && featureAgeReached();
    store(kShowBadgeThemesNowPath, localShowBadgeThemesNow_, result);
    return result;
}

bool BadgeManager::showOrvaneSyncUserVerifyEmailBadge() {
    // A reference into the shared hooks, taken without a lock, so registration has to be finished
    // before badges are asked for. A null session means no badge.
    const auto& session = BadgeHooks::shared().accountSession;
    const bool result = session && session->isLoggedIn() && !session->isEmailVerified();
    store(kShowVerifyEmailBadgePath, localShowOrvaneSyncUserVerifyEmailBadge_, result);
    return result;
}

bool BadgeManager::showNeedsReloginBadge() {
    const auto& session = BadgeHooks::shared().accountSession;
    // The login check comes first, so a user who is simply signed out gets no request to sign in
    // again.
    const bool result = session && session->isLoggedIn() && session->needsReLogIn();
    store(kShowNeedsReloginBadgePath, localShowNeedsReloginBadge_, result);
    return result;
}

bool BadgeManager::needsShowDeprecateApiBadge() {
    const auto& session = BadgeHooks::shared().accountSession;
    // A manager created without session settings looks up the shared ones at each call, so
    // settings that become available later are still found.
    auto settings = appSessionSettings_ ? appSessionSettings_
                                        : AppSessionSettingsSource::sharedSessionSettings();
    const bool result = session && session->isLoggedIn() && settings && settings->isAPIDeprecated();
    store(kNeedsShowDeprecatedApiBadgePath, localNeedsShowDeprecatedApiBadge_, result);
    return result;
}

bool BadgeManager::showSyncCellBadge() {
    // The count method also stores its own property, so this call refreshes both the number and
    // the flag of the sync row.
    const bool result = syncCellBadgeCount() > 0;
    store(kShowSyncCellBadgePath, localShowSyncCellBadge_, result);
    return result;
}

bool BadgeManager::showAnyBadgeNow() {
    // Stops at the first badge that is on, so the properties of the questions after it keep their
    // previous answers; a false result means all eight were asked. The banking, AR and goals flags
    // take no part, so a change to them does not alter this answer.
    const bool result = showBadgeProfileForceTouchNow() || showBadgeProfileSearchNow() ||
                        showBadgeThemesNow() || showSyncCellBadge() ||
                        showOrvaneSyncUserVerifyEmailBadge() || showNeedsReloginBadge() ||
                        needsShowDeprecateApiBadge() || showBadgeNewProfile();
    store(kShowAnyBadgeNowPath, localShowAnyBadgeNow_, result);
    return result;
}

bool BadgeManager::showBadgeNewGoals() {
    // Read straight from the defaults, with no local property and no change log.
    return boolForKey(kGoalsNeedShowNewBadgeKey, false);
}

// MARK: Counts

std::string BadgeManager::countText(int64_t count) {
    return CurrencyFormatter::numberDecimalFormatter(0)->stringFromNumber(
        static_cast<double>(count));
}

int64_t BadgeManager::syncCellBadgeCount() {
    // Answers 0 or 1, the first matching case deciding: another service or no login gives 0, a
    // needed sign-in gives 1, no last profile gives 0, and otherwise the profile's owner decides.
    // With the cloud service on and a session that needs a new sign-in the answer is 1, and the
    // profile and store are not consulted.
    int64_t count = 0;
    const BadgeHooks& hooks = BadgeHooks::shared();
    const bool cloudService = BadgeSyncService::serviceType() == kCloudServiceType;
    if (!cloudService || !hooks.accountSession || !hooks.accountSession->isLoggedIn()) {
        count = 0;
    } else if (showNeedsReloginBadge()) {
        count = 1;
    } else if (const auto profileKey = sources_.lastProfileKey(); !profileKey) {
        count = 0;
    } else {
        // Stays empty without a store, so the owner comparison further down, which calls the
        // store, is not reached with a null one.
        std::optional<CloudProfileRecord> record;
        if (hooks.cloudStore) {
            record = hooks.cloudStore->fetchProfileRecordWithProfileID(*profileKey);
            // The separate owner lookup is made only when a record exists but names no owner. It
            // fills this local copy; nothing is written back to the store.
            if (record && !record->ownerUserId) {
                record->ownerUserId = hooks.cloudStore->fetchOwnerForProfileID(*profileKey);
            }
        }
        // A profile another user shares with this one: its row shows its sync state.
        if (record && record->ownerUserId && *record->ownerUserId != hooks.cloudStore->userID()) {
            // Only state 1 counts, so a state of 0 or 2 gives no badge. The deprecated interface
            // is not asked about in this case.
            count = record->syncState == 1 ? 1 : 0;
        } else {
            // Reached for the user's own profile, and also when the record or its owner is
            // unknown.
            count = needsShowDeprecateApiBadge() ? 1 : 0;
        }
    }
    store(kSyncCellBadgeCountPath, localSyncCellBadgeCount_, count);
    return count;
}

std::string BadgeManager::syncCellBadgeString() {
    const int64_t count = syncCellBadgeCount();
    // Zero becomes an empty string, not an empty optional as in the other count texts, so callers
    // have to test for emptiness.
    std::string text = count > 0 ? std::to_string(count) : std::string();
    store(kSyncCellBadgeStringPath, localSyncCellBadgeString_, text);
    return text;
}

std::optional<std::string> BadgeManager::countOfNewPackages() {
    std::optional<std::string> result;
    // Also refreshes the themes property. The result stays empty when that badge is off, including
    // while the application is too new.
    if (showBadgeThemesNow()) {
        // The first package is the default one, which is never new.
        const int64_t count = packageCount() - minNewPackageNumber() - 1;
        // With 6 packages and 0 recorded, 6 - 0 - 1 = 5 is shown. With only the default package, 1
        // - 0 - 1 = 0 and the result stays empty although the themes badge is on.
        if (count > 0) {
            result = countText(count);
        }
    }
    store(kCountOfNewPackagesPath, localCountOfNewPackages_, result);
    return result;
}

std::optional<std::string> BadgeManager::countOverallString() {
    // All eight questions are asked up front, without stopping at the first yes as
    // showAnyBadgeNow() does, so each of their properties is refreshed by this call.
    const bool themes = showBadgeThemesNow();
    const bool search = showBadgeProfileSearchNow();
    const bool forceTouch = showBadgeProfileForceTouchNow();
    const bool syncCell = showSyncCellBadge();
    const bool newProfile = showBadgeNewProfile();
    const bool verifyEmail = showOrvaneSyncUserVerifyEmailBadge();
    const bool relogin = showNeedsReloginBadge();
    const bool deprecatedApi = needsShowDeprecateApiBadge();

    // With 4 packages and 0 recorded, the search badge on and one or more new profiles, the sum is
    // 3 + 1 + 1 = 5. New profiles add 1 together, however many there are.
    std::optional<std::string> result;
    if (themes || search || forceTouch || syncCell || newProfile || verifyEmail || relogin ||
        deprecatedApi) {
        // The deprecated interface opens the count but adds nothing of its own: it reaches the
        // sum only through the sync row.
        int64_t sum = 0;
        const int64_t packages = packageCount();
        const int64_t seen = minNewPackageNumber();
        // Requiring packages > seen keeps this share from going below zero: the smallest
        // difference, 1, adds 0.
        if (themes && packages > seen) {
            sum += packages - seen - 1;
        }
        // The flag is read again here, so a search marked as shown since the question above is
        // left out of the sum.
        if (search && isSearchSupported() && !isSearchShowed()) {
            ++sum;
        }
        if (forceTouch && isForceTouchDevice() && !isForceTouchShowed()) {
            ++sum;
        }
        if (syncCell) {
            // Only the yes or no was kept above, so the number is worked out again, which also
            // asks the sync service source once more.
            sum += syncCellBadgeCount();
        }
        sum += (verifyEmail ? 1 : 0) + (relogin ? 1 : 0) + (newProfile ? 1 : 0);
        // The sum can be 0 with a badge on, for example when the default package is the only new
        // one; the text is then empty rather than "0".
        if (sum > 0) {
            result = countText(sum);
        }
    }
    store(kCountOverallStringPath, localCountOverallString_, result);
    return result;
}

std::optional<std::string> BadgeManager::countAllProfileString() {
    // Ranges from 0 to 3: search, force touch and new profiles add at most 1 each. Zero gives an
    // empty result, not the text "0".
    int64_t count = 0;
    if (showBadgeProfileSearchNow() && isSearchSupported()) {
        ++count;
    }
    if (showBadgeProfileForceTouchNow() && isForceTouchDevice()) {
        ++count;
    }
    if (showBadgeNewProfile()) {
        ++count;
    }
    std::optional<std::string> result;
    if (count > 0) {
        result = countText(count);
    }
    store(kCountAllProfileStringPath, localCountAllProfileString_, result);
    return result;
}

std::optional<std::string> BadgeManager::countProfileString() {
    // The same sum without new profiles, so it ranges from 0 to 2. Keep the two methods in step
    // when a profile feature is added.
    int64_t count = 0;
    if (showBadgeProfileSearchNow() && isSearchSupported()) {
        ++count;
    }
    if (showBadgeProfileForceTouchNow() && isForceTouchDevice()) {
        ++count;
    }
    std::optional<std::string> result;
    if (count > 0) {
        result = countText(count);
    }
    store(kCountProfileStringPath, localCountProfileString_, result);
    return result;
}

// MARK: Seen and set

void BadgeManager::setNeedShowBankingBages(bool value) {
    // Setting the current value again does nothing, and a missing value counts as false. This
    // keeps a repeated true from bringing back a tab bar badge the user has already seen; only a
    // change from false to true turns both on again.
    if (value == needShowBankingBages()) {
        return;
    }
    // Both keys are written before the single synchronize and the notification, so observers read
    // a matching pair.
    defaults().setBool(value, kBankingNeedShowKey);
    defaults().setBool(value, kBankingNeedShowInTabbarKey);
    defaults().synchronize();
    postDidChange();
}

void BadgeManager::bankingInTabbarWasShowed() {
    // Clears the tab bar flag only: the banking badge itself stays until
    // setNeedShowBankingBages(false). No notification is posted, so a visible tab bar has to ask
    // again.
    setBoolForKey(false, kBankingNeedShowInTabbarKey);
}

void BadgeManager::ARWasShowed() {
    // Stores an explicit false, because a missing value would read as true. Saving comes before
    // the notification so that observers already see the badge off.
    setBoolForKey(false, kARNeedShowKey);
    postDidChange();
}

void BadgeManager::ARBannerWasShowed() {
    setBoolForKey(false, kARBannerNeedShowKey);
    postDidChange();
}

void BadgeManager::themesWereShowed() {
    // Records the total number of packages, not the number of new ones, since showBadgeThemesNow()
    // compares totals. Posts no notification.
    defaults().setInteger(packageCount(), kOldPackCountKey);
    defaults().synchronize();
}

void BadgeManager::searchWasShowed() {
    // The true here means the feature has been shown, which turns the badge off for good: no
    // method in this class stores false again.
    setBoolForKey(true, kSearchShowedKey);
}

void BadgeManager::forceTouchWasShowed() {
    setBoolForKey(true, kForceTouchShowedKey);
}

void BadgeManager::setShowBadgeNewGoals(bool value) {
    // Saves without a notification; userDidInteractWithGoals() posts its own after calling this.
    setBoolForKey(value, kGoalsNeedShowNewBadgeKey);
}

void BadgeManager::setShowBadgeNewGoalsInitialValue(bool value) {
    // Tests for a stored value, not for true: a false left by userDidInteractWithGoals() must
    // survive, or the badge would return each time the initial value is set.
    if (!defaults().objectForKey(kGoalsNeedShowNewBadgeKey).isNull()) {
        return;
    }
    setShowBadgeNewGoals(value);
}

void BadgeManager::userDidInteractWithGoals() {
    // With the badge already off there is no write and no notification, so this can be called on
    // every interaction.
    if (!showBadgeNewGoals()) {
        return;
    }
    setShowBadgeNewGoals(false);
    postDidChange();
}

}  // namespace orv
