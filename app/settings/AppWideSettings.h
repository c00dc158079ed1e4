#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/settings/SettingsKey.h"
#include "platform/foundation/Date.h"

namespace fnd {
struct Notification;
}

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
    // The keys, each declared once with its store and default (SettingsKey). The outer store
    // spells "notifiedSettings", "autoUpdateCurrency" and "RepeatTransactionsCount" as the
    // inner one does; "OuterLanguage" is InterfaceLanguage's.
    static constexpr SettingsKey kNotifiedSettings =
        SettingsKey::inner("notifiedSettings").as(SettingsKind::Int64).byDefault(3);
    static constexpr SettingsKey kShowLocalNotifications =
        SettingsKey::inner("showLocalNotifications").as(SettingsKind::Bool);
    static constexpr SettingsKey kInnerAutoUpdateCurrency =
        SettingsKey::inner("autoUpdateCurrency").as(SettingsKind::Bool).byDefault("YES");
    static constexpr SettingsKey kUseiCloud =
        SettingsKey::inner("useiCloud").as(SettingsKind::Bool).byDefault(false);
    static constexpr SettingsKey kAskUseiCloud =
        SettingsKey::inner("AskUseiCloud").as(SettingsKind::Bool).synchronizedBeforeRead();
    static constexpr SettingsKey kiCloudNotAvailable =
        SettingsKey::inner("iCloudNotAvaliableKey").as(SettingsKind::Bool).synchronizedBeforeRead();
    static constexpr SettingsKey kLastWhatsNewAppVersion =
        SettingsKey::inner("lastWhatsNewAppVersion").synchronizedBeforeRead();
    static constexpr SettingsKey kFirstRunGuideShowed =
        SettingsKey::inner("firstRunGuideShowed").as(SettingsKind::Bool);
    static constexpr SettingsKey kRepeatTransactionsCount =
        SettingsKey::inner("RepeatTransactionsCount")
            .as(SettingsKind::Int64)
            .byDefault(2)
            .synchronizedBeforeRead();
    // The edition flags, mirrored from the iCloud key-value store (NO when absent there).
    static constexpr SettingsKey kiPhoneVersion = SettingsKey::inner("iPhoneVersionKey")
                                                      .as(SettingsKind::Bool)
                                                      .byDefault(false)
                                                      .synchronizedBeforeRead();
    static constexpr SettingsKey kiPhoneFreeVersion =
        kiPhoneVersion.renamed("iPhoneFreeVersionKey");
    static constexpr SettingsKey kiPadVersion = kiPhoneVersion.renamed("iPadVersionKey");
    static constexpr SettingsKey kiPadFreeVersion = kiPhoneVersion.renamed("iPadFreeVersionKey");
    static constexpr SettingsKey kMacVersion = kiPhoneVersion.renamed("MacVersionKey");
    static constexpr const char* kiPhoneVersionKey = kiPhoneVersion.name;
    static constexpr const char* kiPhoneFreeVersionKey = kiPhoneFreeVersion.name;
    static constexpr const char* kiPadVersionKey = kiPadVersion.name;
    static constexpr const char* kiPadFreeVersionKey = kiPadFreeVersion.name;
    static constexpr const char* kMacVersionKey = kMacVersion.name;
    static constexpr const char* kBuildNumberSuffix = "_buildNumber";
    static constexpr SettingsKey kAskTransferFromOldOrvane =
        SettingsKey::inner("AskTransferFromOldOrvane")
            .as(SettingsKind::Bool)
            .synchronizedBeforeRead();
    static constexpr SettingsKey kForceTouchSettings =
        SettingsKey::inner("ForceTouchSettings").synchronizedBeforeRead();
    static constexpr const char* kForceTouchSettingsKey = kForceTouchSettings.name;
    static constexpr SettingsKey kAddiCalNotification =
        SettingsKey::inner("AddiCalNotification").as(SettingsKind::Bool).synchronizedBeforeRead();
    static constexpr SettingsKey kDecimalsForTransaction =
        SettingsKey::inner("alwaysDisplayDecimalFractionPartForTransaction").as(SettingsKind::Bool);
    static constexpr SettingsKey kDecimalsOnBalance =
        SettingsKey::inner("alwaysDisplayDecimalFractionPartOnBalance").as(SettingsKind::Bool);
    static constexpr SettingsKey kDecimalsOnBudget =
        SettingsKey::inner("alwaysDisplayDecimalFractionPartOnBudget")
            .as(SettingsKind::Bool)
            .byDefault(true);
    static constexpr SettingsKey kDecimalsOnReports =
        SettingsKey::inner("alwaysDisplayDecimalFractionPartOnReports").as(SettingsKind::Bool);
    // Per profile: "LastBackup#<profile key>"; "LastBackup" alone without a profile.
    static constexpr SettingsKey kLastBackup =
        SettingsKey::inner("LastBackup").synchronizedBeforeRead();

    static constexpr SettingsKey kOuterVersion = SettingsKey::outer("Version").byDefault("1.0");
    static constexpr SettingsKey kOuterNotifiedSettings =
        kNotifiedSettings.movedTo(SettingsStore::Outer);
    static constexpr SettingsKey kOuterAutoUpdateCurrency =
        SettingsKey::outer(kInnerAutoUpdateCurrency.name).as(SettingsKind::Bool);
    static constexpr SettingsKey kOuterRepeatTransactionsCount =
        kRepeatTransactionsCount.movedTo(SettingsStore::Outer);

    static constexpr const char* kChangeNotificationDaysNotification =
        "ChangeNotificationDaysSettingsNotification";
    static constexpr const char* kChangeRepeatTransactionCountNotification =
        "ChangeRepeatTransactionCountNotification";
    static constexpr const char* kChangeUseriCloudNotification = "ChangeUseriCloudNotification";

    // The calendar units of convertFiltrType, and its not-found marker.
    static constexpr int64_t kCalendarUnitDay = 16;
    static constexpr int64_t kCalendarUnitWeekOfYear = 8192;
    static constexpr int64_t kCalendarUnitMonth = 8;
    static constexpr int64_t kCalendarUnitYear = 4;
    static constexpr int64_t kNotFound = INT64_MAX;

    // Reminders: -1 never, 0 a week before, 1 five days, 2 three days, 3 one
    // day (default), 4 the same day.
    static int64_t notificationSettings();
    static void setNotificationSettings(int64_t value);
    static bool useLocalNotification();
    static void setUseLocalNotification(bool value);
    static std::string currentNotificationSettingsName();

    // The system record's switch; the setter also keeps the inner copy and
    // the outer value.
    static bool autoUpdateCurrency();
    static void setAutoUpdateCurrency(bool value);

    static int64_t repeatTransactionsCount();
    static void setRepeatTransactionsCount(int64_t count);
    static std::string repeatTransactionCountName();
    static void checkRepeatTransactionCountChanges();
    // Hands the stored count to the open profile's working copy; when that held another count,
    // posts kChangeRepeatTransactionCountNotification (the planner screens ask again).
    static void passRepeatTransactionsCountToOpenProfile();

    static std::string useiCloudKey() { return kUseiCloud.name; }
    static bool useiCloudFromUserDefaults();
    // May be called on any thread: the notice and the remote-notification
    // registration run on the main thread, the family-sync name clearing on
    // a background queue.
    static void setUseiCloudFromUserDefaults(bool value);
    static bool useiCloud();
    static void setUseiCloud(bool value);
    static bool askedUseiCloud();
    static void setAskedUseiCloud(bool value);
    static bool showiCloudNotAvalibleMessage();
    static void setShowiCloudNotAvalibleMessage(bool value);

    // Start-up.
    static void registerInnerSettings();
    static void registerOuterSettings();
    // Run each time the application becomes active.
    static void updateOuterSettings();
    static void sendUsingVersionToiCloud();
    // Mirrors the edition flags; with a notification (an external change of
    // the key-value store) the open profile also adopts its budget periods.
    static void updateFromiCloud(const fnd::Notification* notification);

    static std::optional<std::string> lastWhatsNewAppVersion();
    static void setLastWhatsNewAppVersion(const std::optional<std::string>& version);
    static bool firstRunGuideNeedShow();
    static void setFirstRunGuideNeedShow(bool value);

    static bool useiPhoneVersion();
    static bool useiPhoneFreeVersion();
    static bool useiPadVersion();
    static bool useiPadFreeVersion();
    static bool useMacVersion();
    static bool checkUseVersionByKey(const std::string& key);

    // The older edition.
    static std::optional<std::string> installedOldOrvaneURIType();
    static bool needAskTransferFromOldOrvane();
    static void askedTransferFromOldOrvane();

    // Quick actions; NO (and nothing stored) for a none profile.
    static bool forceTouchPlannedEnabledForAccount(
        const std::optional<QuickActionProfile>& account);
    static bool forceTouchRecurringEnabledForAccount(
        const std::optional<QuickActionProfile>& account);
    static void setForceTouchPlannedEnabled(bool enabled,
                                            const std::optional<QuickActionProfile>& account);
    static void setForceTouchRecurringEnabled(bool enabled,
                                              const std::optional<QuickActionProfile>& account);

    static bool alwaysDisplayDecimalFractionPartForTransaction();
    static void setAlwaysDisplayDecimalFractionPartForTransaction(bool value);
    static bool alwaysDisplayDecimalFractionPartOnBalance();
    static void setAlwaysDisplayDecimalFractionPartOnBalance(bool value);
    static bool alwaysDisplayDecimalFractionPartOnBudget();
    static void setAlwaysDisplayDecimalFractionPartOnBudget(bool value);
    static bool alwaysDisplayDecimalFractionPartOnReports();
    static void setAlwaysDisplayDecimalFractionPartOnReports(bool value);

    static std::string lastShowBackupKey(const std::optional<std::string>& profileKey);
    static std::optional<fnd::Date> lastBackupDate(const std::optional<std::string>& profileKey);
    static void setLastBackupDate(const std::optional<fnd::Date>& date,
                                  const std::optional<std::string>& profileKey);

    static bool isAddingiCalNotification();
    static void setAddiCalNotification();

    static int64_t convertFiltrType(int64_t filterType);

    // Outer store.
    static std::string outerVersion();
    static void setOuterVersion(const std::optional<std::string>& version);
    static int64_t outerNotificationSettings();
    static void setOuterNotificationSettings(int64_t value);
    static bool outerAutoUpdateCurrency();
    static void setOuterAutoUpdateCurrency(bool value);
    static int64_t outerRepeatTransactionsCount();
    static void setOuterRepeatTransactionsCount(int64_t count);

    // Numeric comparison of version texts: runs of digits compare as numbers
    // ("2.10" is later than "2.9.5"). Negative, zero or positive.
    static int compareVersions(const std::string& a, const std::string& b);

protected:
    AppWideSettings() = default;
    ~AppWideSettings() = default;
};

}  // namespace orv
