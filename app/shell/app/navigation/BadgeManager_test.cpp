/*
 * Checks when BadgeManager shows each badge, what its counts add up to and when it posts or logs a
 * change. The fixture supplies fake session, cloud store and sync hooks, profile sources read from
 * its own members, and a manual clock that starts from the first-run date. A test sets those
 * members or the stored defaults, usually picks an age with runForDays, and asks the manager
 * again. The same manager serves the whole test, so the answers must follow the changed inputs.
 * TabBadges is checked alongside it, as it turns the manager's answers into tab values.
 */
#include "app/kit/services/BadgeManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/core/services/AppSessionSettingsSource.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/navigation/TabBadges.h"
#include "app/kit/services/BadgeHooks.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Environment.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace orv {
namespace {

constexpr double kBadgeDay = 86400;

// Starts signed out, with a verified address and no new sign-in needed, so the session adds no
// badge until a test changes a field.
class FakeSession : public BadgeAccountSessionHook {
public:
    bool isLoggedIn() const override { return loggedIn; }
    bool isEmailVerified() const override { return emailVerified; }
    bool needsReLogIn() const override { return relogin; }
    bool loggedIn = false;
    bool emailVerified = true;
    bool relogin = false;
};

// Answers with the same record and owner whatever profile is asked for, and notes the asked keys.
// The user is \"ME\", so a profile with any other owner counts as shared by someone else.
class FakeCloudStore : public BadgeCloudStoreHook {
public:
    std::optional<CloudProfileRecord> fetchProfileRecordWithProfileID(
        const std::string& profileID) override {
        asked.push_back(profileID);
        return record;
    }
    std::optional<std::string> fetchOwnerForProfileID(const std::string&) override { return owner; }
    std::string userID() const override { return "ME"; }
    std::optional<CloudProfileRecord> record;
    std::optional<std::string> owner;
    std::vector<std::string> asked;
};

// Only serviceType matters to these tests; the other calls do nothing. The type decides whether
// the sync row is considered at all.
class FakeCloudSync : public CloudSyncHook {
public:
    void initialSubscriptionsAndSync(const std::shared_ptr<OVAppSessionSettings>&) override {}
    void interceptDidFinishLaunching() override {}
    void startCloudKitSync() override {}
    void handleRemoteNotification(const fnd::Value&) override {}
    int64_t serviceType() const override { return type; }
    void registerForRemoteNotifications() override {}
    int64_t type = 0;
};

ui::Environment forceTouchPhone() {
    ui::Environment environment = ui::Environment::phone();
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    return environment;
}

class BadgeManagerTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Both hook sets are shared by the process, so leftovers are cleared before the fakes go
        // in, and TearDown clears them again because the lambdas below capture this fixture.
        BadgeHooks::reset();
        ShellHooks::reset();
        BadgeHooks::shared().accountSession = session;
        BadgeHooks::shared().cloudStore = store;
        // The lambda reads the member at each call, so a test can switch search on after the
        // manager was made.
        BadgeHooks::shared().searchIndexingAvailable = [this] { return searchAvailable; };
        BadgeHooks::shared().cloudKitSyncEnabled = [this] { return cloudKitSync; };
        ShellHooks::shared().cloudSync = cloudSync;
        BadgeManager::Sources sources;
        sources.profileKeys = [] { return std::vector<std::string>{"P1", "P2", "P3"}; };
        // Membership in newProfiles marks a profile as new, but only P1, P2 and P3 are offered as
        // profiles, so other keys in the set have no effect.
        sources.isMarkedAsNewProfile = [this](const std::string& key) {
            return newProfiles.count(key) != 0;
        };
        sources.lastProfileKey = [this] { return lastProfile; };
        manager = BadgeManager::create(sessionSettings, sources);
        // The first-run date is taken from the documents folder, so the folder has to exist before
        // the question below.
        std::filesystem::create_directories(fnd::Sandbox::documents());
        // The first question fixes the first-run date; the clock then runs from it.
        firstRun = manager->dateFirstRunApplication();
        // Installed last, so that the first-run date above is not taken from the manual clock.
        fnd::Clock::install(clock);
    }
    void TearDown() override {
        // Takes the manual clock out of use, so later tests do not run on this fixture's time.
        fnd::Clock::install(nullptr);
        BadgeHooks::reset();
        ShellHooks::reset();
        SettingsTest::TearDown();
    }

    // Now is that many days and an hour after the first run.
    void runForDays(int days) {
        // The extra hour keeps the age clear of the day boundary: two days give 2 * 86400 + 3600 =
        // 176400 seconds, or 49 hours, which the feature tests still expect to be too young.
        clock->setNow(fnd::Date(firstRun.timeIntervalSince1970() + days * kBadgeDay + 3600));
    }
    OVUserDefaults& defaults() { return OVUserDefaults::standardUserDefaults(); }

    // The default device is a phone with force touch, so that badge is part of the counts unless a
    // test changes the environment.
    ui::testing::EnvironmentScope environment{forceTouchPhone()};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<FakeCloudStore> store = std::make_shared<FakeCloudStore>();
    std::shared_ptr<FakeCloudSync> cloudSync = std::make_shared<FakeCloudSync>();
    std::shared_ptr<OVAppSessionSettings> sessionSettings = OVAppSessionSettings::create();
    std::shared_ptr<fnd::ManualClock> clock = std::make_shared<fnd::ManualClock>();
    std::shared_ptr<BadgeManager> manager;
    std::set<std::string> newProfiles;
    std::optional<std::string> lastProfile = "P1";
    bool searchAvailable = false;
    bool cloudKitSync = false;
    fnd::Date firstRun;
};

// The four package entries (the first the default one), none seen: three new packages.
TEST_F(BadgeManagerTest, TheThemesBadgeCountsNewPackagesButNotTheDefaultOne) {
    runForDays(4);
    EXPECT_TRUE(manager->showBadgeThemesNow());
    EXPECT_EQ(manager->countOfNewPackages(), "3");
    EXPECT_EQ(manager->localCountOfNewPackages(), "3");
    // The More tab adds the force-touch feature of this phone.
    EXPECT_EQ(TabBadges::badgeValueForTab(TabBadges::kMoreTab, *manager), "4");

    // With 3 stored, the badge still shows while the count is already none, so the two answers
    // cannot be derived from each other.
    defaults().setInteger(3, BadgeManager::kOldPackCountKey);
    EXPECT_TRUE(manager->showBadgeThemesNow());
    EXPECT_EQ(manager->countOfNewPackages(), std::nullopt);

    // Stores 4, the number of package entries, as the new minimum; the badge then goes off in both
    // its plain and its local form.
    manager->themesWereShowed();
    EXPECT_EQ(manager->minNewPackageNumber(), 4);
    EXPECT_FALSE(manager->showBadgeThemesNow());
    EXPECT_FALSE(manager->localShowBadgeThemesNow().value());
}

// The feature badges wait until the application is more than two days old, whatever the
// stored flags say, and go for good once their feature was seen.
TEST_F(BadgeManagerTest, FeatureBadgesNeedMoreThanTwoDaysAndStopOnceSeen) {
    searchAvailable = true;
    struct Case {
        int days;
        bool seen;
        bool shows;
    };
    // Crosses both ages with both seen states. Only four days and not seen may show; two days and
    // not seen proves that age alone can hold a badge back.
    for (const Case& c : {Case{2, false, false}, Case{4, false, true}, Case{2, true, false},
                          Case{4, true, false}}) {
        SCOPED_TRACE(std::to_string(c.days) + (c.seen ? " days, seen" : " days, not seen"));
        defaults().setBool(c.seen, BadgeManager::kSearchShowedKey);
        defaults().setBool(c.seen, BadgeManager::kForceTouchShowedKey);
        // 4 equals the number of package entries, the value themesWereShowed leaves behind, so it
        // stands for themes already seen; 0 stands for none seen.
        defaults().setInteger(c.seen ? 4 : 0, BadgeManager::kOldPackCountKey);
        runForDays(c.days);
        EXPECT_EQ(manager->showBadgeProfileSearchNow(), c.shows);
        EXPECT_EQ(manager->showBadgeProfileForceTouchNow(), c.shows);
        EXPECT_EQ(manager->showBadgeThemesNow(), c.shows);
        EXPECT_EQ(manager->showBadgeProfileNow(), c.shows);
        // The 2 is search plus force touch. The themes badge shows as well but is not part of the
        // profile count.
        EXPECT_EQ(manager->countProfileString(),
                  c.shows ? std::optional<std::string>("2") : std::nullopt);
    }

    // Seeing a feature stores it.
    defaults().setBool(false, BadgeManager::kSearchShowedKey);
    defaults().setBool(false, BadgeManager::kForceTouchShowedKey);
    // The loop ended at four days, so with both flags cleared both features show again. Marking
    // search as seen must put out only its own badge, and the profile badge goes off once both are
    // seen.
    manager->searchWasShowed();
    EXPECT_FALSE(manager->showBadgeProfileSearchNow());
    EXPECT_TRUE(manager->showBadgeProfileForceTouchNow());
    manager->forceTouchWasShowed();
    EXPECT_FALSE(manager->showBadgeProfileNow());
}

// A tablet never shows or counts the force-touch badge, even with force touch reported; a
// phone without force touch neither.
TEST_F(BadgeManagerTest, OnlyAPhoneWithForceTouchShowsAndCountsTheForceTouchBadge) {
    searchAvailable = true;
    runForDays(4);
    struct Case {
        const char* name;
        ui::Environment environment;
        bool forceTouch;
        const char* overall;
        const char* profile;
    };
    // The tablet reports force touch on purpose, so the result shows that the kind of device
    // decides and not the capability alone.
    ui::Environment pad = ui::Environment::pad();
    pad.forceTouchCapability = ui::ForceTouchCapability::Available;
    for (const Case& c : {Case{"force-touch phone", forceTouchPhone(), true, "5", "2"},
                          Case{"tablet", pad, false, "4", "1"},
                          Case{"phone", ui::Environment::phone(), false, "4", "1"}}) {
        SCOPED_TRACE(c.name);
        // The manager is not made again, so it has to read the device environment at each
        // question.
        environment.setEnvironment(c.environment);
        EXPECT_EQ(manager->showBadgeProfileForceTouchNow(), c.forceTouch);
        // Three packages and search, and force touch where it counts.
        EXPECT_EQ(manager->countOverallString(), c.overall);
        // The profile count is search plus force touch, so 1 + 1 = 2 on the first phone and 1
        // elsewhere. The overall count adds the three packages, giving 5 or 4. Both profile counts
        // agree because no profile is marked new.
        EXPECT_EQ(manager->countProfileString(), c.profile);
        EXPECT_EQ(manager->countAllProfileString(), c.profile);
    }
}

// The deprecated interface opens the overall count but adds nothing: alone it gives none,
// while the More tab still shows a badge.
TEST_F(BadgeManagerTest, TheDeprecatedInterfaceAloneGivesNoOverallCount) {
    // At one day the search, force-touch and themes badges are still held back, so the counts
    // below come from the session alone.
    runForDays(1);
    session->loggedIn = true;
    sessionSettings->setApiDeprecated(true);
    EXPECT_TRUE(manager->needsShowDeprecateApiBadge());
    EXPECT_TRUE(manager->showAnyBadgeNow());
    EXPECT_EQ(manager->countOverallString(), std::nullopt);
    EXPECT_EQ(manager->localCountOverallString(), std::nullopt);
    EXPECT_EQ(TabBadges::badgeValueForTab(TabBadges::kMoreTab, *manager), std::nullopt);

    // Signed in, the sessions's own badges count one each.
    session->emailVerified = false;
    session->relogin = true;
    // The unverified address and the needed sign-in make 2; the deprecated interface, still set,
    // adds nothing to it.
    EXPECT_EQ(manager->countOverallString(), "2");
    // Signing out silences all three, although the fields behind them stay set.
    session->loggedIn = false;
    EXPECT_FALSE(manager->needsShowDeprecateApiBadge());
    EXPECT_FALSE(manager->showAnyBadgeNow());
}

// A manager made without session settings of its own (the process-wide one may be made before
// the application launches) asks the launched application's at each question.
TEST_F(BadgeManagerTest, WithoutSessionSettingsOfItsOwnItAsksTheLaunchedApplication) {
    struct LaunchedApplication final : AppSessionSettingsSource {
        std::shared_ptr<OVAppSessionSettings> appSessionSettings() override { return settings; }
        std::shared_ptr<OVAppSessionSettings> settings = std::make_shared<OVAppSessionSettings>();
    };
    runForDays(1);
    session->loggedIn = true;
    auto bare = BadgeManager::create(nullptr);
    // Clears the shared source, so an application registered earlier cannot answer in place of the
    // missing one.
    AppSessionSettingsSource::setShared({});
    EXPECT_FALSE(bare->needsShowDeprecateApiBadge()) << "no application yet";
    auto application = std::make_shared<LaunchedApplication>();
    AppSessionSettingsSource::setShared(application);
    application->settings->setApiDeprecated(true);
    EXPECT_TRUE(bare->needsShowDeprecateApiBadge());
    // Drops the test's own pointer. The badge goes off only because the registration does not keep
    // the application alive.
    application.reset();
    EXPECT_FALSE(bare->needsShowDeprecateApiBadge()) << "the application is gone";
}

// The cloud service's sync row: a profile another user shares shows its sync state; otherwise
// the new sign-in or the deprecated interface decides.
TEST_F(BadgeManagerTest, TheSyncRowShowsTheStateOfAProfileSharedByAnotherUser) {
    runForDays(1);
    session->loggedIn = true;
    cloudSync->type = BadgeManager::kCloudServiceType;
    struct Case {
        const char* name;
        std::optional<CloudProfileRecord> record;
        std::optional<std::string> storedOwner;
        bool deprecated;
        std::string expected;
    };
    // The settled case is marked deprecated yet expects an empty string: for a shared profile its
    // own state wins and the deprecated interface is not considered. In the third case the record
    // names no owner, so the store's \"OTHER\" makes the profile shared. An owner of \"ME\" makes
    // it the user's own, and then only the deprecated flag yields \"1\".
    const std::vector<Case> cases = {
        {"shared, waiting", CloudProfileRecord{1, "OTHER"}, std::nullopt, false, "1"},
        {"shared, settled", CloudProfileRecord{0, "OTHER"}, std::nullopt, true, ""},
        {"owner from the store", CloudProfileRecord{1, std::nullopt}, "OTHER", false, "1"},
        {"own profile", CloudProfileRecord{1, "ME"}, std::nullopt, false, ""},
        {"own profile, deprecated", CloudProfileRecord{1, "ME"}, std::nullopt, true, "1"},
        {"no record, deprecated", std::nullopt, std::nullopt, true, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->record = c.record;
        store->owner = c.storedOwner;
        sessionSettings->setApiDeprecated(c.deprecated);
        EXPECT_EQ(manager->syncCellBadgeString(), c.expected);
        EXPECT_EQ(manager->showSyncCellBadge(), !c.expected.empty());
    }
    // The record was asked for under the last profile's key, not under another of the three
    // profiles.
    EXPECT_EQ(store->asked.back(), "P1");

    // A new sign-in needed shows at once; another service or no profile shows nothing.
    store->record = CloudProfileRecord{1, "OTHER"};
    session->relogin = true;
    // With no last profile there is no record to look up, so the 1 below can only come from the
    // needed sign-in.
    lastProfile.reset();
    EXPECT_EQ(manager->syncCellBadgeCount(), 1);
    session->relogin = false;
    EXPECT_EQ(manager->syncCellBadgeCount(), 0);
    lastProfile = "P1";
    // The last case left the interface marked as deprecated and the profile is shared and waiting,
    // yet a different service type still gives 0.
    cloudSync->type = 1;
    EXPECT_EQ(manager->syncCellBadgeCount(), 0);
}

TEST_F(BadgeManagerTest, NewProfilesShowOnlyWithICloudSync) {
    newProfiles = {"P3"};
    EXPECT_FALSE(manager->showBadgeNewProfile()) << "iCloud sync off";
    cloudKitSync = true;
    EXPECT_TRUE(manager->showBadgeNewProfile());
    // A new profile counts in the all-profile count but not in the plain profile count.
    EXPECT_EQ(manager->countAllProfileString(), "1");
    EXPECT_EQ(manager->countProfileString(), std::nullopt);
    // A key marked as new counts only if it is also among the profile keys, and this one is not.
    newProfiles = {"ELSEWHERE"};
    EXPECT_FALSE(manager->showBadgeNewProfile());
}

// The stored flags: their defaults, who posts the change notification and who does not.
TEST_F(BadgeManagerTest, SeenAndSetChangeTheStoredFlagsAndPostOnlyOnChange) {
    ui::testing::NotificationRecorder posts({BadgeManager::kBadgeManagerDidChangedNotification});
    EXPECT_TRUE(manager->showARBadge()) << "missing flag";
    EXPECT_TRUE(manager->showARBanner());
    manager->ARWasShowed();
    manager->ARBannerWasShowed();
    EXPECT_FALSE(manager->showARBadge());
    EXPECT_FALSE(manager->showARBanner());
    // One post for each of the two flags; the questions asked before and after post nothing.
    EXPECT_EQ(posts.notifications().size(), 2u);
    posts.clear();

    manager->setNeedShowBankingBages(false);
    EXPECT_TRUE(posts.notifications().empty()) << "the current value posts nothing";
    // Raises two answers with one post: the banking badge itself and its copy in the tab bar.
    // Seeing the tab bar later clears only the copy.
    manager->setNeedShowBankingBages(true);
    EXPECT_EQ(posts.notifications().size(), 1u);
    EXPECT_TRUE(manager->showBadgeBanking());
    EXPECT_TRUE(manager->showBadgeBankingInTabbar());
    EXPECT_EQ(TabBadges::badgeValueForTab(TabBadges::kAccountsTab, *manager), "1");
    manager->bankingInTabbarWasShowed();
    EXPECT_TRUE(manager->showBadgeBanking());
    EXPECT_FALSE(manager->showBadgeBankingInTabbar());
    EXPECT_EQ(TabBadges::badgeValueForTab(TabBadges::kAccountsTab, *manager), std::nullopt);
    EXPECT_EQ(posts.notifications().size(), 1u) << "clearing the tab badge posts nothing";
    posts.clear();

    // The first call fills the missing flag with true, so the second finds a value and leaves it
    // alone.
    manager->setShowBadgeNewGoalsInitialValue(true);
    manager->setShowBadgeNewGoalsInitialValue(false);
    EXPECT_TRUE(manager->showBadgeNewGoals()) << "only a missing flag takes the initial value";
    manager->userDidInteractWithGoals();
    manager->userDidInteractWithGoals();
    EXPECT_FALSE(manager->showBadgeNewGoals());
    // One post covers all four calls above, so neither a rejected initial value nor the repeated
    // interaction posts.
    EXPECT_EQ(posts.notifications().size(), 1u);
}

TEST_F(BadgeManagerTest, AChangedAnswerIsLoggedOnce) {
    testing::LogCapture log;
    manager->showARBadge();
    manager->showARBadge();
    manager->ARWasShowed();
    manager->showARBadge();
    // The first answer is logged as a change because nothing was remembered before it. The
    // repeated question adds nothing, and the answer after ARWasShowed goes from 1 to 0, which
    // makes two.
    int changes = 0;
    for (const auto& message : log.messages()) {
        if (message.find("BadgeManager: Property \"localShowARBadge\" was changed") !=
            std::string::npos) {
            ++changes;
        }
    }
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(log.contains(
        "BadgeManager: Property \"localShowARBadge\" was changed: oldValue = 1, newValue = 0"));
}

// Where the documents folder keeps no birth time the first question records the date once.
TEST_F(BadgeManagerTest, TheFirstRunDateFallsBackToADateRecordedOnce) {
    // Removes any date recorded while the fixture was set up, so the checks below start without
    // one.
    defaults().removeObjectForKey(BadgeManager::kFirstRunDateKey);
    // The birth time and the clock lie far apart, so each result shows which of the two it came
    // from.
    const fnd::Date birth(1'600'000'000);
    clock->setNow(fnd::Date(1'700'000'000));
    EXPECT_EQ(BadgeManager::firstRunDate(true, birth), birth);
    EXPECT_FALSE(defaults().objectForKey(BadgeManager::kFirstRunDateKey).isDate());
    EXPECT_EQ(BadgeManager::firstRunDate(false, std::nullopt), fnd::Date(1'700'000'000))
        << "an unreadable folder: now, nothing recorded";
    EXPECT_FALSE(defaults().objectForKey(BadgeManager::kFirstRunDateKey).isDate());

    EXPECT_EQ(BadgeManager::firstRunDate(true, std::nullopt), fnd::Date(1'700'000'000));
    // Five days later the clock reads 1,700,432,000, but the answer stays at 1,700,000,000,
    // because the recorded date is used in place of the current time.
    clock->advance(5 * kBadgeDay);
    EXPECT_EQ(BadgeManager::firstRunDate(true, std::nullopt), fnd::Date(1'700'000'000));
}

}  // namespace
}  // namespace orv
