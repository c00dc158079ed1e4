#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/SettingsKey.h"
#include "app/core/settings/SettingsStores.h"
#include "platform/foundation/Date.h"

namespace fnd {
struct Notification;
}

// The app-wide keys, each declared once (see SettingsKey); all in the inner store unless
// declared in the outer one. The outer store spells "notifiedSettings", "autoUpdateCurrency" and
// "RepeatTransactionsCount" as the inner one does; "OuterLanguage" is InterfaceLanguage's. The
// keys of later layers kept in the inner store are declared here too, so that every key is
// spelled once and checked with the others.
// clang-format off
#define ORV_APP_WIDE_SETTINGS_KEYS(KEY)                                                            \
    KEY(kNotifiedSettings, int64_t, inner(OVUserDefaults::kNotifiedSettingsKey).byDefault(3))     \
    KEY(kShowLocalNotifications, bool, inner("showLocalNotifications"))                            \
    /* Registered as the text "YES", as the older editions did */                                 \
    KEY(kInnerAutoUpdateCurrency, bool,                                                            \
        inner(OVUserDefaults::kAutoUpdateCurrencyKey).byDefault(true).registeredAs("YES"))        \
    KEY(kUseiCloud, bool, inner("useiCloud").byDefault(false))                                     \
    KEY(kAskUseiCloud, bool, inner("AskUseiCloud").synchronizedBeforeRead())                       \
    KEY(kiCloudNotAvailable, bool, inner("iCloudNotAvaliableKey").synchronizedBeforeRead())        \
    KEY(kLastWhatsNewAppVersion, std::optional<std::string>,                                       \
        inner("lastWhatsNewAppVersion").synchronizedBeforeRead())                                  \
    KEY(kFirstRunGuideShowed, bool, inner("firstRunGuideShowed"))                                  \
    KEY(kRepeatTransactionsCount, int64_t,                                                         \
        inner("RepeatTransactionsCount").byDefault(2).synchronizedBeforeRead())                    \
    /* The edition flags, mirrored from the iCloud key-value store (NO when absent there) */      \
    KEY(kiPhoneVersion, bool, inner("iPhoneVersionKey").byDefault(false).synchronizedBeforeRead()) \
    KEY(kiPhoneFreeVersion, bool, like(kiPhoneVersion).renamed("iPhoneFreeVersionKey"))            \
    KEY(kiPadVersion, bool, like(kiPhoneVersion).renamed("iPadVersionKey"))                        \
    KEY(kiPadFreeVersion, bool, like(kiPhoneVersion).renamed("iPadFreeVersionKey"))                \
    KEY(kMacVersion, bool, like(kiPhoneVersion).renamed("MacVersionKey"))                          \
    KEY(kAskTransferFromOldOrvane, bool,                                                           \
        inner("AskTransferFromOldOrvane").synchronizedBeforeRead())                                \
    KEY(kForceTouchSettings, fnd::Value, inner("ForceTouchSettings").synchronizedBeforeRead())     \
    KEY(kAddiCalNotification, bool, inner("AddiCalNotification").synchronizedBeforeRead())        \
    KEY(kDecimalsForTransaction, bool, inner("alwaysDisplayDecimalFractionPartForTransaction"))    \
    KEY(kDecimalsOnBalance, bool, inner("alwaysDisplayDecimalFractionPartOnBalance"))              \
    KEY(kDecimalsOnBudget, bool,                                                                   \
        inner("alwaysDisplayDecimalFractionPartOnBudget").byDefault(true))                         \
    KEY(kDecimalsOnReports, bool, inner("alwaysDisplayDecimalFractionPartOnReports"))              \
    /* Per profile: "LastBackup#<profile key>"; "LastBackup" alone without a profile */            \
    KEY(kLastBackup, std::optional<fnd::Date>,                                                     \
        inner("LastBackup").synchronizedBeforeRead().atRunTimeNames())                             \
    /* The base address of the exchange-rate interface (CurrencyLogic) */                          \
    KEY(kExchangeRatesBaseURL, std::optional<std::string>, inner("ExchangeRatesBaseURL"))          \
    /* The user's analytics choice (AnalyticsManager): off while absent */                        \
    KEY(kAnalyticsEnabled, bool, inner("FlurryStateKey").byDefault(false))                        \
    /* Seconds since 1970 of the last successful analytics upload (OVAWSAnalyticsSystem) */      \
    KEY(kAnalyticsLastSendDataDate, fnd::Value, inner("OVAWSAnalyticsSystemLastSendDataDate"))   \
    /* The theme in use (ThemeManager) */                                                          \
    KEY(kCurrentTheme, std::optional<std::string>, inner(OVUserDefaults::kCurrentThemeKey))        \
    /* Failed password attempts, "PasswordAttempts#<profile key>" (PasswordAttemptLimiter) */      \
    KEY(kPasswordAttempts, fnd::Value, inner("PasswordAttempts").atRunTimeNames())                 \
                                                                                                   \
    KEY(kOuterVersion, std::string, outer("Version").byDefault("1.0"))                             \
    KEY(kOuterNotifiedSettings, int64_t, like(kNotifiedSettings).movedTo(SettingsStore::Outer))    \
    KEY(kOuterAutoUpdateCurrency, bool, outer(OVUserDefaults::kAutoUpdateCurrencyKey))             \
    KEY(kOuterRepeatTransactionsCount, int64_t,                                                    \
        like(kRepeatTransactionsCount).movedTo(SettingsStore::Outer))
// clang-format on

namespace orv {

// What the quick-action switches need of a profile.
struct QuickActionProfile {
    std::string primaryKey;
    bool hasPassword = false;
};

// The settings of the installation rather than of one profile, as class
// operations over the stores (see SettingsStores): reminders, automatic
// rate update, the iCloud switch, repeated transactions, what's-new and
// first-run state, the edition flags mirrored through the iCloud key-value
// store, quick actions, decimals, last backups, the older edition's
// question, and the reconciliation with the outer store that the platform's
// Settings application edits. Inner setters write and synchronize at once.
class AppWideSettings {
public:
    ORV_SETTINGS_KEYS(ORV_APP_WIDE_SETTINGS_KEYS)

    static constexpr const char* kiPhoneVersionKey = kiPhoneVersion.name;
    static constexpr const char* kiPhoneFreeVersionKey = kiPhoneFreeVersion.name;
    static constexpr const char* kiPadVersionKey = kiPadVersion.name;
    static constexpr const char* kiPadFreeVersionKey = kiPadFreeVersion.name;
    static constexpr const char* kMacVersionKey = kMacVersion.name;
    static constexpr const char* kBuildNumberSuffix = "_buildNumber";

    static constexpr NotificationName kChangeNotificationDaysNotification =
        notifications::kChangeNotificationDaysSettingsNotification;
    static constexpr NotificationName kChangeRepeatTransactionCountNotification =
        notifications::kChangeRepeatTransactionCountNotification;
    static constexpr NotificationName kChangeUseriCloudNotification =
        notifications::kChangeUseriCloudNotification;
    // Posted by the decimals screen after a visit that changed at least one of its switches.
    static constexpr NotificationName kDecimalSettingsDidChangedNotification =
        notifications::kOVDecimalSettingsDidChangedNotification;

    // The calendar units of convertFiltrType, and its not-found marker.
    static constexpr int64_t kCalendarUnitDay = 16;
    static constexpr int64_t kCalendarUnitWeekOfYear = 8192;
    static constexpr int64_t kCalendarUnitMonth = 8;
    static constexpr int64_t kCalendarUnitYear = 4;
    static constexpr int64_t kNotFound = INT64_MAX;

    // Reminders: -1 never, 0 a week before, 1 five days, 2 three days, 3 one
    // day (default), 4 the same day.
    static int64_t notificationSettings() { return SettingsStores::get(kNotifiedSettings); }
    static void setNotificationSettings(int64_t value);
    static bool useLocalNotification();
    static void setUseLocalNotification(bool value) {
        SettingsStores::set(kShowLocalNotifications, value);
    }
    static std::string currentNotificationSettingsName();

    // The system record's switch; the setter also keeps the inner copy and
    // the outer value.
    static bool autoUpdateCurrency();
    static void setAutoUpdateCurrency(bool value);

    static int64_t repeatTransactionsCount() {
        return SettingsStores::get(kRepeatTransactionsCount);
    }
    static void setRepeatTransactionsCount(int64_t count);
    static std::string repeatTransactionCountName();
    static void checkRepeatTransactionCountChanges();
    // Hands the stored count to the open profile's working copy; when that held another count,
    // posts kChangeRepeatTransactionCountNotification (the planner screens ask again).
    static void passRepeatTransactionsCountToOpenProfile();

    static std::string useiCloudKey() { return kUseiCloud.name; }
    static bool useiCloudFromUserDefaults() { return SettingsStores::get(kUseiCloud); }
    // May be called on any thread: the notice and the remote-notification
    // registration run on the main thread, the family-sync name clearing on
    // a background queue.
    static void setUseiCloudFromUserDefaults(bool value);
    static bool useiCloud();
    static void setUseiCloud(bool value);
    static bool askedUseiCloud() { return SettingsStores::get(kAskUseiCloud); }
    static void setAskedUseiCloud(bool value) { SettingsStores::set(kAskUseiCloud, value); }
    static bool showiCloudNotAvalibleMessage() { return SettingsStores::get(kiCloudNotAvailable); }
    static void setShowiCloudNotAvalibleMessage(bool value) {
        SettingsStores::set(kiCloudNotAvailable, value);
    }

    // Start-up.
    static void registerInnerSettings();
    static void registerOuterSettings();
    // Run each time the application becomes active.
    static void updateOuterSettings();
    static void sendUsingVersionToiCloud();
    // Mirrors the edition flags; with a notification (an external change of
    // the key-value store) the open profile also adopts its budget periods.
    static void updateFromiCloud(const fnd::Notification* notification);

    static std::optional<std::string> lastWhatsNewAppVersion() {
        return SettingsStores::get(kLastWhatsNewAppVersion);
    }
    static void setLastWhatsNewAppVersion(const std::optional<std::string>& version) {
        SettingsStores::set(kLastWhatsNewAppVersion, version);
    }
    static bool firstRunGuideNeedShow() { return !SettingsStores::get(kFirstRunGuideShowed); }
    static void setFirstRunGuideNeedShow(bool value) {
        SettingsStores::set(kFirstRunGuideShowed, !value);
    }

    static bool useiPhoneVersion() { return SettingsStores::get(kiPhoneVersion); }
    static bool useiPhoneFreeVersion() { return SettingsStores::get(kiPhoneFreeVersion); }
    static bool useiPadVersion() { return SettingsStores::get(kiPadVersion); }
    static bool useiPadFreeVersion() { return SettingsStores::get(kiPadFreeVersion); }
    static bool useMacVersion() { return SettingsStores::get(kMacVersion); }
    // Every edition flag is declared like the phone edition's.
    static bool checkUseVersionByKey(const std::string& key) {
        return SettingsStores::get(kiPhoneVersion, key);
    }

    // The older edition.
    static std::optional<std::string> installedOldOrvaneURIType();
    static bool needAskTransferFromOldOrvane();
    static void askedTransferFromOldOrvane() {
        SettingsStores::set(kAskTransferFromOldOrvane, true);
    }

    // Quick actions; NO (and nothing stored) for a none profile.
    static bool forceTouchPlannedEnabledForAccount(
        const std::optional<QuickActionProfile>& account);
    static bool forceTouchRecurringEnabledForAccount(
        const std::optional<QuickActionProfile>& account);
    static void setForceTouchPlannedEnabled(bool enabled,
                                            const std::optional<QuickActionProfile>& account);
    static void setForceTouchRecurringEnabled(bool enabled,
                                              const std::optional<QuickActionProfile>& account);

    static bool alwaysDisplayDecimalFractionPartForTransaction() {
        return SettingsStores::get(kDecimalsForTransaction);
    }
    static void setAlwaysDisplayDecimalFractionPartForTransaction(bool value) {
        SettingsStores::set(kDecimalsForTransaction, value);
    }
    static bool alwaysDisplayDecimalFractionPartOnBalance() {
        return SettingsStores::get(kDecimalsOnBalance);
    }
    static void setAlwaysDisplayDecimalFractionPartOnBalance(bool value) {
        SettingsStores::set(kDecimalsOnBalance, value);
    }
    static bool alwaysDisplayDecimalFractionPartOnBudget() {
        return SettingsStores::get(kDecimalsOnBudget);
    }
    static void setAlwaysDisplayDecimalFractionPartOnBudget(bool value) {
        SettingsStores::set(kDecimalsOnBudget, value);
    }
    static bool alwaysDisplayDecimalFractionPartOnReports() {
        return SettingsStores::get(kDecimalsOnReports);
    }
    static void setAlwaysDisplayDecimalFractionPartOnReports(bool value) {
        SettingsStores::set(kDecimalsOnReports, value);
    }

    static std::string lastShowBackupKey(const std::optional<std::string>& profileKey);
    static std::optional<fnd::Date> lastBackupDate(const std::optional<std::string>& profileKey) {
        return SettingsStores::get(kLastBackup, lastShowBackupKey(profileKey));
    }
    static void setLastBackupDate(const std::optional<fnd::Date>& date,
                                  const std::optional<std::string>& profileKey) {
        SettingsStores::set(kLastBackup, lastShowBackupKey(profileKey), date);
    }

    static bool isAddingiCalNotification() { return SettingsStores::get(kAddiCalNotification); }
    static void setAddiCalNotification() { SettingsStores::set(kAddiCalNotification, true); }

    static int64_t convertFiltrType(int64_t filterType);

    // Outer store.
    static std::string outerVersion() { return SettingsStores::get(kOuterVersion); }
    // None changes nothing.
    static void setOuterVersion(const std::optional<std::string>& version) {
        if (version) {
            SettingsStores::set(kOuterVersion, *version);
        }
    }
    static int64_t outerNotificationSettings() {
        return SettingsStores::get(kOuterNotifiedSettings);
    }
    static void setOuterNotificationSettings(int64_t value) {
        SettingsStores::set(kOuterNotifiedSettings, value);
    }
    static bool outerAutoUpdateCurrency() { return SettingsStores::get(kOuterAutoUpdateCurrency); }
    static void setOuterAutoUpdateCurrency(bool value) {
        SettingsStores::set(kOuterAutoUpdateCurrency, value);
    }
    static int64_t outerRepeatTransactionsCount() {
        return SettingsStores::get(kOuterRepeatTransactionsCount);
    }
    static void setOuterRepeatTransactionsCount(int64_t count) {
        SettingsStores::set(kOuterRepeatTransactionsCount, count);
    }

    // Numeric comparison of version texts: runs of digits compare as numbers
    // ("2.10" is later than "2.9.5"). Negative, zero or positive.
    static int compareVersions(const std::string& a, const std::string& b);

protected:
    AppWideSettings() = default;
    ~AppWideSettings() = default;
};

}  // namespace orv
