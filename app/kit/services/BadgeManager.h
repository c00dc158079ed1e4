#pragma once

#include <cstdint>
#include "app/core/foundation/objects/NotificationNames.h"
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

class OVAppSessionSettings;

// Decides whether each badge of the application shows and what number it carries: new theme
// packages, new profiles shared through iCloud, the search and force-touch features, the cloud
// service's sync row, online banking, the augmented-reality reports and goals. Screens ask it
// when they appear and when kBadgeManagerDidChangedNotification is posted, and tell it when the
// user has seen a feature.
//
// The seen and shown flags live in the app-wide settings; every write is synchronised. Each
// question also stores its answer in an observable "local…" property, whose changes are logged.
// Screens ask on the main thread; the properties are kept under a small lock so that a question
// asked from another thread cannot tear them.
class BadgeManager : public fnd::Object {
public:
    static constexpr NotificationName kBadgeManagerDidChangedNotification =
        notifications::kBadgeManagerDidChangedNotification;

    static constexpr const char* kOldPackCountKey = "themeBadgeMngr_oldPackCount";
    static constexpr const char* kBankingNeedShowKey = "themeBadgeMngr_bankingNeedShow";
    static constexpr const char* kBankingNeedShowInTabbarKey =
        "themeBadgeMngr_bankingNeedShowInTabbar";
    static constexpr const char* kARNeedShowKey = "themeBadgeMngr_ARNeedShow";
    static constexpr const char* kARBannerNeedShowKey = "themeBadgeMngr_ARBannerNeedShow";
    static constexpr const char* kSearchShowedKey = "themeBadgeMngr_searchShowed";
    static constexpr const char* kForceTouchShowedKey = "themeBadgeMngr_forceTouchShowed";
    static constexpr const char* kGoalsNeedShowNewBadgeKey = "BadgeManager_Goals_NeedShowNewBadge";
    // The first-run date recorded once where the file system keeps no birth time of the
    // documents folder.
    static constexpr const char* kFirstRunDateKey = "BadgeManager_FirstRunDate";

    // The feature badges show once the application is more than this many days old.
    static constexpr int64_t kFeatureBadgeMinimumDays = 2;
    // The sync service whose row carries a badge (the cloud service).
    static constexpr int64_t kCloudServiceType = 2;

    // Where the manager reads the profile list, the open profile's new-profile marks and the
    // number of theme packages. An unset one reads the shared profile list, the open profile's
    // settings and the theme manager.
    struct Sources {
        std::function<std::vector<std::string>()> profileKeys;
        std::function<bool(const std::string&)> isMarkedAsNewProfile;
        std::function<int64_t()> packageCount;
        // The open profile's key; none without one.
        std::function<std::optional<std::string>()> lastProfileKey;
    };

    // The manager of the process, made once with the launched application's session settings
    // (AppSessionSettingsSource; asked again at each question when it had none yet).
    static std::shared_ptr<BadgeManager> sharedManager();
    // A manager of its own (tests, and sharedManager).
    static std::shared_ptr<BadgeManager> create(
        std::shared_ptr<OVAppSessionSettings> appSessionSettings, Sources sources = {});

    const std::shared_ptr<OVAppSessionSettings>& appSessionSettings() const {
        return appSessionSettings_;
    }

    // Feature flags: each computes, stores into its observable property and answers.
    bool showBadgeNewProfile();
    bool showBadgeBanking();
    bool showBadgeBankingInTabbar();
    bool showARBadge();
    bool showARBanner();
    bool showBadgeProfileNow();
    bool showBadgeProfileSearchNow();
    bool showBadgeProfileForceTouchNow();
    bool showBadgeThemesNow();
    bool showOrvaneSyncUserVerifyEmailBadge();
    bool showNeedsReloginBadge();
    bool needsShowDeprecateApiBadge();
    bool showAnyBadgeNow();
    bool showSyncCellBadge();
    // Read straight from the stored flag (no property).
    bool showBadgeNewGoals();

    // Counts as text (none for nothing to count).
    std::optional<std::string> countOfNewPackages();
    std::optional<std::string> countOverallString();
    std::optional<std::string> countAllProfileString();
    std::optional<std::string> countProfileString();
    int64_t syncCellBadgeCount();
    // "" for 0.
    std::string syncCellBadgeString();
    // The number of theme packages the user has seen.
    int64_t minNewPackageNumber();

    // The stored flags as they are.
    bool needShowBankingBages();
    bool needShowBankingBageInTabbar();
    bool needShowARBage();
    bool needShowARBanner();
    bool isSearchShowed();
    bool isForceTouchShowed();

    // Seen and set.
    void setNeedShowBankingBages(bool value);
    void bankingInTabbarWasShowed();
    void ARWasShowed();
    void ARBannerWasShowed();
    void themesWereShowed();
    void searchWasShowed();
    void forceTouchWasShowed();
    void setShowBadgeNewGoals(bool value);
    // Stores the value only when the flag was never stored.
    void setShowBadgeNewGoalsInitialValue(bool value);
    void userDidInteractWithGoals();

    // The birth time of the documents folder; where the file system keeps none, a date recorded
    // once in the app-wide settings; now when the folder cannot be read.
    fnd::Date dateFirstRunApplication();
    // The first-run date from what the documents folder tells: its birth time when known, the
    // recorded date when it has none (recording now the first time), now when it is unreadable.
    static fnd::Date firstRunDate(bool folderReadable, std::optional<fnd::Date> birthTime);
    // Whole calendar days from the first run to now.
    int64_t daysSinceFirstRun();
    bool isSearchSupported();
    // A phone with force touch (a tablet never counts).
    static bool isForceTouchDevice();

    // The last answers (the observable properties).
    std::optional<bool> localShowBadgeNewProfile() const;
    std::optional<bool> localShowBadgeBanking() const;
    std::optional<bool> localShowBadgeBankingInTabbar() const;
    std::optional<bool> localShowBadgeProfileNow() const;
    std::optional<bool> localShowBadgeProfileSearchNow() const;
    std::optional<bool> localShowBadgeProfileForceTouchNow() const;
    std::optional<bool> localShowBadgeThemesNow() const;
    std::optional<bool> localShowOrvaneSyncUserVerifyEmailBadge() const;
    std::optional<bool> localShowNeedsReloginBadge() const;
    std::optional<bool> localNeedsShowDeprecatedApiBadge() const;
    std::optional<bool> localShowAnyBadgeNow() const;
    std::optional<bool> localShowARBadge() const;
    std::optional<bool> localShowARBanner() const;
    std::optional<std::string> localCountOfNewPackages() const;
    std::optional<std::string> localCountOverallString() const;
    std::optional<std::string> localCountAllProfileString() const;
    std::optional<std::string> localCountProfileString() const;
    std::optional<int64_t> localSyncCellBadgeCount() const;
    std::optional<bool> localShowSyncCellBadge() const;
    std::optional<std::string> localSyncCellBadgeString() const;

    std::string className() const override { return "BadgeManager"; }

    BadgeManager(std::shared_ptr<OVAppSessionSettings> appSessionSettings, Sources sources);

private:
    // Stores the answer under its key path; a new value is logged.
    template <typename T>
    void store(const char* keyPath, std::optional<T>& property,
               std::type_identity_t<std::optional<T>> value);
    template <typename T>
    std::optional<T> read(const std::optional<T>& property) const;

    bool boolForKey(const char* key, bool missing);
    void setBoolForKey(bool value, const char* key);
    bool featureAgeReached();
    int64_t packageCount();
    static std::string countText(int64_t count);
    static void postDidChange();

    const std::shared_ptr<OVAppSessionSettings> appSessionSettings_;
    Sources sources_;

    mutable std::mutex propertiesMutex_;
    std::optional<bool> localShowBadgeNewProfile_;
    std::optional<bool> localShowBadgeBanking_;
    std::optional<bool> localShowBadgeBankingInTabbar_;
    std::optional<bool> localShowBadgeProfileNow_;
    std::optional<bool> localShowBadgeProfileSearchNow_;
    std::optional<bool> localShowBadgeProfileForceTouchNow_;
    std::optional<bool> localShowBadgeThemesNow_;
    std::optional<bool> localShowOrvaneSyncUserVerifyEmailBadge_;
    std::optional<bool> localShowNeedsReloginBadge_;
    std::optional<bool> localNeedsShowDeprecatedApiBadge_;
    std::optional<bool> localShowAnyBadgeNow_;
    std::optional<bool> localShowARBadge_;
    std::optional<bool> localShowARBanner_;
    std::optional<std::string> localCountOfNewPackages_;
    std::optional<std::string> localCountOverallString_;
    std::optional<std::string> localCountAllProfileString_;
    std::optional<std::string> localCountProfileString_;
    std::optional<int64_t> localSyncCellBadgeCount_;
    std::optional<bool> localShowSyncCellBadge_;
    std::optional<std::string> localSyncCellBadgeString_;
};

}  // namespace orv
