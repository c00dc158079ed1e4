/*
 * Exercises the application-wide settings that are kept in two stores at once: an inner one
 * belonging to the application, and an outer one whose file the Settings application can edit.
 * SetUp registers defaults in both, after which the tests write values, edit the outer file or
 * change the state behind env(), and then call updateOuterSettings() as an activation would. That
 * call brings the two stores into agreement, so most checks read one side after changing the
 * other. Notification counters show whether a change was announced and how often, and the last two
 * tests add the iCloud key-value store as a third source.
 */
#include "app/core/settings/AppWideSettings.h"

#include <gtest/gtest.h>

#include "app/core/settings/FamilySyncSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/SettingsStores.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

using testing::NotificationCounter;
using testing::SettingsTest;

class AppWideSettingsTest : public SettingsTest {
protected:
    // The base fixture has to be ready first, because both registrations write into the stores it
    // prepares. Tests therefore begin with defaults in place and no values of their own stored.
    void SetUp() override {
        SettingsTest::SetUp();
        AppWideSettings::registerInnerSettings();
        AppWideSettings::registerOuterSettings();
    }
    // The two accessors differ only in the class they go through: OVUserDefaults is the inner
    // store, fnd::UserDefaults the outer one. Mixing them up still compiles, so the tests use
    // these names.
    OVUserDefaults& inner() { return OVUserDefaults::standardUserDefaults(); }
    fnd::UserDefaults& outer() { return fnd::UserDefaults::standardUserDefaults(); }
};

TEST_F(AppWideSettingsTest, FreshInstallationAnswersTheDefaults) {
    EXPECT_EQ(AppWideSettings::notificationSettings(), 3);
    EXPECT_TRUE(AppWideSettings::useLocalNotification());
    EXPECT_EQ(AppWideSettings::repeatTransactionsCount(), 2);
    EXPECT_FALSE(AppWideSettings::useiCloudFromUserDefaults());
    EXPECT_TRUE(AppWideSettings::alwaysDisplayDecimalFractionPartOnBudget());
    EXPECT_FALSE(AppWideSettings::alwaysDisplayDecimalFractionPartForTransaction());
    EXPECT_FALSE(AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance());
    EXPECT_FALSE(AppWideSettings::alwaysDisplayDecimalFractionPartOnReports());
    // The getter is the inverse of the stored flag "firstRunGuideShowed", so an absent flag means
    // the guide is still due.
    EXPECT_TRUE(AppWideSettings::firstRunGuideNeedShow());
    EXPECT_FALSE(AppWideSettings::lastWhatsNewAppVersion().has_value());
    // The inner copy is registered as the text "YES" and reads as true; the
    // answer is the system record's.
    EXPECT_EQ(inner().objectForKey("autoUpdateCurrency"), fnd::Value("YES"));
    EXPECT_TRUE(inner().boolForKey("autoUpdateCurrency"));
    // The inner copy still reads true here, so the false answer below can only come from the
    // system record.
    env().systemRateUpdate = false;
    EXPECT_FALSE(AppWideSettings::autoUpdateCurrency());
    EXPECT_EQ(AppWideSettings::outerVersion(), "1.0");
    // Registered defaults never reach the file.
    inner().synchronize();
    // The file check applies only when the inner store is backed by a file; with another kind of
    // storage the cast gives null and the block is skipped.
    if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(inner().storage())) {
        // Writing may still be in progress after synchronize(), so the file is read only once
        // pending work has finished.
        file->waitForPendingWork();
        EXPECT_EQ(OVUserDefaultsFile::readSettingFromFile(file->path()).count("autoUpdateCurrency"),
                  0u);
    }
}

TEST_F(AppWideSettingsTest, ReminderSettingNotifiesOnChangeAndAlwaysMirrorsOutward) {
    NotificationCounter changes(AppWideSettings::kChangeNotificationDaysNotification);
    AppWideSettings::setNotificationSettings(3);
    // 3 is already the value in force, so setting it again announces nothing, yet the next check
    // finds it written to the outer store.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(outer().integerForKey("notifiedSettings"), 3);
    AppWideSettings::setNotificationSettings(-1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(outer().integerForKey("notifiedSettings"), -1);
    // -1 is the value that switches local reminders off; with the default of 3 the same getter
    // answers true.
    EXPECT_FALSE(AppWideSettings::useLocalNotification());

    struct Case {
        int64_t value;
        const char* text;
    };
    // 7 matches no named choice and falls back to the same text as -1.
    for (const Case& c : {Case{-1, "Never"}, Case{7, "Never"}, Case{3, "1 day before"}}) {
        AppWideSettings::setNotificationSettings(c.value);
        EXPECT_EQ(AppWideSettings::currentNotificationSettingsName(), c.text) << c.value;
    }
}

// With no version stored, outerVersion() answers "1.0", which counts as older than 2.9.5, so this
// activation takes the upgrade path and copies the inner values outward.
TEST_F(AppWideSettingsTest, FirstActivationCopiesInnerValuesOutAndRecordsTheVersion) {
    env().systemRateUpdate = true;
    AppWideSettings::updateOuterSettings();
    // The running version replaces the old one, which keeps the next activation from copying again
    // over values edited outside.
    EXPECT_EQ(AppWideSettings::outerVersion(), "3.1");
    EXPECT_EQ(outer().integerForKey("notifiedSettings"), 3);
    EXPECT_EQ(outer().integerForKey("RepeatTransactionsCount"), 2);
    EXPECT_TRUE(outer().boolForKey("autoUpdateCurrency"));
    EXPECT_EQ(outer().stringForKey("OuterLanguage"), "en");
    // Activation mirrors the system record outward and must leave the record itself as it was.
    EXPECT_TRUE(env().systemRateUpdate);
}

// For "2.9.4" the inner 5 is copied out and survives reconciliation. For "2.10" and "3.0" nothing
// is copied, the outer store answers its default of 2, and that replaces the inner 5.
TEST_F(AppWideSettingsTest, UpgradeCopiesOnlyFromVersionsBefore295) {
    struct Case {
        const char* previous;
        bool copies;
    };
    for (const Case& c : {Case{"2.9.4", true}, Case{"2.10", false}, Case{"3.0", false}}) {
        SCOPED_TRACE(c.previous);
        // The previous round leaves a count in the outer store; if it stayed, it would decide the
        // result instead of the copy.
        outer().removeObjectForKey("RepeatTransactionsCount");
        outer().setObject(fnd::Value(c.previous), "Version");
        outer().synchronize();
        // 5 differs from the default of 2, so the final count tells whether the copy took place.
        inner().setInteger(5, "RepeatTransactionsCount");
        AppWideSettings::updateOuterSettings();
        EXPECT_EQ(AppWideSettings::outerVersion(), "3.1");
        // Without the copy the outer count (absent: 2) wins at reconciliation.
        EXPECT_EQ(AppWideSettings::repeatTransactionsCount(), c.copies ? 5 : 2);
    }
    // Compared as text, "2.10" would sort before "2.9.5"; the parts have to be compared as
    // numbers.
    EXPECT_LT(AppWideSettings::compareVersions("2.9.5", "2.10"), 0);
}

TEST_F(AppWideSettingsTest, ValuesEditedInTheSettingsApplicationAreFollowedOnActivation) {
    // This first activation records version 3.1. Without it the next one would count as an upgrade
    // and overwrite the edits below with the inner values.
    AppWideSettings::updateOuterSettings();
    NotificationCounter reminders(AppWideSettings::kChangeNotificationDaysNotification);
    NotificationCounter repeats(AppWideSettings::kChangeRepeatTransactionCountNotification);
    // The record starts out true so that the false edited outside has something to change.
    env().systemRateUpdate = true;
    editOuterFile({{"notifiedSettings", fnd::Value::integer(0)},
                   {"autoUpdateCurrency", fnd::Value(false)},
                   {"RepeatTransactionsCount", fnd::Value::integer(7)}});
    AppWideSettings::updateOuterSettings();
    EXPECT_EQ(AppWideSettings::notificationSettings(), 0);
    // The reminder moves from 3 to 0, a single change and so a single notice.
    EXPECT_EQ(reminders.count, 1);
    EXPECT_FALSE(AppWideSettings::autoUpdateCurrency());
    EXPECT_EQ(AppWideSettings::repeatTransactionsCount(), 7);
    // No profile open: the inner value only.
    EXPECT_EQ(repeats.count, 0);

    // A provider count stands for an open profile. It starts at 7, equal to the inner value, so
    // the edit to 1 is a real change that has to reach the provider and be announced once.
    env().providerRepeatCount = 7;
    editOuterFile({{"RepeatTransactionsCount", fnd::Value::integer(1)}});
    AppWideSettings::updateOuterSettings();
    EXPECT_EQ(env().providerRepeatCount, 1);
    EXPECT_EQ(repeats.count, 1);
    EXPECT_EQ(AppWideSettings::repeatTransactionCountName(), "1");
    // Zero is shown as the word "None", while other counts such as 1 are shown as digits.
    AppWideSettings::setRepeatTransactionsCount(0);
    EXPECT_EQ(AppWideSettings::repeatTransactionCountName(), "None");
}

TEST_F(AppWideSettingsTest, LanguagePickedInTheSettingsApplicationIsAppliedAndKept) {
    // Settles the language and the version before the counter exists, so only the later changes
    // are counted.
    AppWideSettings::updateOuterSettings();
    NotificationCounter languageChanges(InterfaceLanguage::kChangeLanguageNotification);
    editOuterFile({{"OuterLanguage", fnd::Value("de")}});
    AppWideSettings::updateOuterSettings();
    // The outer choice has to reach the stored language, the language in use and the texts looked
    // up, which the next two lines check.
    EXPECT_EQ(InterfaceLanguage::localeLanguage(), "de");
    EXPECT_EQ(InterfaceLanguage::currentLanguage(), "de");
    EXPECT_EQ(InterfaceLanguage::localizedString("Hello"), "Hallo");
    EXPECT_EQ(languageChanges.count, 1);

    // Chosen in the application: shown outside, taken over at the next
    // activation and applied once more.
    InterfaceLanguage::setLanguage("zh-Hant");
    EXPECT_EQ(InterfaceLanguage::outerLanguage(), "zh-Hant");
    AppWideSettings::updateOuterSettings();
    EXPECT_EQ(InterfaceLanguage::localeLanguage(), "zh-Hant");
    // One notice for "de", one for setLanguage() and one for the activation that takes "zh-Hant"
    // over again.
    EXPECT_EQ(languageChanges.count, 3);
}

TEST_F(AppWideSettingsTest, FirstRunsSettleTheLanguageOnTheDevicesOrEnglish) {
    struct Case {
        std::vector<std::string> device;
        std::string language;
        int notices;
    };
    // A device language the application lacks gives English, which the
    // stores already hold: nothing to announce.
    for (const Case& c : {Case{{"de-DE"}, "de", 1}, Case{{"ja-JP"}, "en", 0}}) {
        SCOPED_TRACE(c.language);
        // Each round has to look like a first run, so the language is cleared from the inner store
        // under both its keys and from the outer store as well.
        inner().removeObjectForKey("localizedBundle");
        inner().removeObjectForKey("LocaleLanguage");
        outer().removeObjectForKey("OuterLanguage");
        outer().setObject(fnd::Value("3.1"), "Version");  // no upgrade copy
        env().preferred = c.device;
        // Comes after the keys are cleared and the device list is replaced, so that bundles loaded
        // for the previous language do not carry over.
        InterfaceLanguage::resetLocalizedBundles();
        // Created after the preparation, so it counts only what the activation itself posts.
        NotificationCounter languageChanges(InterfaceLanguage::kChangeLanguageNotification);
        AppWideSettings::updateOuterSettings();
        EXPECT_EQ(InterfaceLanguage::outerLanguage(), c.language);
        EXPECT_EQ(InterfaceLanguage::localeLanguage(), c.language);
        EXPECT_EQ(languageChanges.count, c.notices);
    }
}

TEST_F(AppWideSettingsTest, TurningiCloudOnTwiceActsOnceButNotifiesEachTime) {
    // Both names are filled in so that their removal can be observed after iCloud is switched on.
    FamilySyncSettings::setFamilySyncUserName("Ann");
    FamilySyncSettings::setOldFamilySyncUserName("Bob");
    NotificationCounter switches(AppWideSettings::kChangeUseriCloudNotification);
    AppWideSettings::setUseiCloudFromUserDefaults(true);
    AppWideSettings::setUseiCloudFromUserDefaults(true);
    EXPECT_EQ(switches.count, 2);
    // Registration and the activity indicator belong to the change from off to on, so the second
    // call repeats neither, although it does post its notice.
    EXPECT_EQ(env().remoteRegistrations, 1);
    EXPECT_EQ(env().activityIndicatorShows, 1);
    EXPECT_TRUE(AppWideSettings::askedUseiCloud());
    // The names are cleared later on the main loop, not inside the setter, so the test has to let
    // the loop run until they are gone.
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [] { return !FamilySyncSettings::oldFamilySyncUserName().has_value(); }));
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [] { return !FamilySyncSettings::familySyncUserName().has_value(); }));

    AppWideSettings::setUseiCloudFromUserDefaults(false);
    // Switching off undoes the registration once and posts the third notice.
    EXPECT_EQ(env().remoteUnregistrations, 1);
    EXPECT_EQ(switches.count, 3);
}

TEST_F(AppWideSettingsTest, SystemRecordSwitchesWriteTheRecordBack) {
    AppWideSettings::setUseiCloud(true);
    EXPECT_TRUE(AppWideSettings::useiCloud());
    EXPECT_TRUE(AppWideSettings::askedUseiCloud());
    AppWideSettings::setAutoUpdateCurrency(false);
    EXPECT_FALSE(AppWideSettings::autoUpdateCurrency());
    // The switch is stored in the record and mirrored to both stores, so all three have to agree.
    EXPECT_FALSE(inner().boolForKey("autoUpdateCurrency"));
    EXPECT_FALSE(outer().boolForKey("autoUpdateCurrency"));
    // One write of the record for each of the two setters called above.
    EXPECT_EQ(env().systemInfoWrites, 2);
}

TEST_F(AppWideSettingsTest, QuickActionSwitchesStartFromThePasswordState) {
    struct Case {
        bool hasPassword;
        bool enabled;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        // The two cases use different keys, because a profile that already has stored entries
        // would no longer start from its password state.
        const QuickActionProfile profile{c.hasPassword ? "P1" : "P2", c.hasPassword};
        EXPECT_EQ(AppWideSettings::forceTouchPlannedEnabledForAccount(profile), c.enabled);
        const fnd::Value stored = inner().objectForKey("ForceTouchSettings");
        // Asking for the Planned switch alone is enough to store both entries, each with the
        // opposite of the password state.
        EXPECT_EQ(stored[profile.primaryKey + " Planned"], fnd::Value(c.enabled));
        EXPECT_EQ(stored[profile.primaryKey + " Recurring"], fnd::Value(c.enabled));
    }
    // P1 was stored with both switches off in the loop, so turning Recurring on must leave Planned
    // off.
    const QuickActionProfile locked{"P1", true};
    AppWideSettings::setForceTouchRecurringEnabled(true, locked);
    EXPECT_TRUE(AppWideSettings::forceTouchRecurringEnabledForAccount(locked));
    EXPECT_FALSE(AppWideSettings::forceTouchPlannedEnabledForAccount(locked));
    // With no profile there is no key to look up, and the answer is false. The setter on the next
    // line has to accept the same input.
    EXPECT_FALSE(AppWideSettings::forceTouchPlannedEnabledForAccount(std::nullopt));
    AppWideSettings::setForceTouchPlannedEnabled(true, std::nullopt);

    // Without a stored dictionary the other entry starts from the password
    // state.
    inner().removeObjectForKey("ForceTouchSettings");
    AppWideSettings::setForceTouchPlannedEnabled(true, locked);
    EXPECT_EQ(inner().objectForKey("ForceTouchSettings"),
              fnd::Value::dictionary({{"P1 Planned", true}, {"P1 Recurring", false}}));
}

TEST_F(AppWideSettingsTest, SmallOperationsByTable) {
    // A missing key and an empty one both give the plain name, without the "#" separator.
    for (auto key : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_EQ(AppWideSettings::lastShowBackupKey(key), "LastBackup");
    }
    EXPECT_EQ(AppWideSettings::lastShowBackupKey("K1"), "LastBackup#K1");
    AppWideSettings::setLastBackupDate(fnd::Date(1000.0), "K1");
    EXPECT_EQ(AppWideSettings::lastBackupDate("K1"), fnd::Date(1000.0));
    // Dates are kept per key, so the one stored for K1 does not show up when no key is given.
    EXPECT_FALSE(AppWideSettings::lastBackupDate(std::nullopt).has_value());

    // Types 0 to 3 have a unit of their own; values on either side, such as 4 and -1, give
    // INT64_MAX.
    const std::pair<int64_t, int64_t> units[] = {{0, 16}, {1, 8192},      {2, 8},
                                                 {3, 4},  {4, INT64_MAX}, {-1, INT64_MAX}};
    for (const auto& [type, unit] : units) {
        EXPECT_EQ(AppWideSettings::convertFiltrType(type), unit) << type;
    }

    struct Versions {
        const char* a;
        const char* b;
        int order;
    };
    // A missing part ranks below a present one, so "2.9" comes before "2.9.5", and leading zeros
    // do not count, so "2.09" equals "2.9". The result is exactly -1, 0 or 1.
    const Versions versions[] = {{"2.10", "2.9.5", 1}, {"2.9.4", "2.9.5", -1}, {"2.9", "2.9.5", -1},
                                 {"2.09", "2.9", 0},   {"1.0", "1.0", 0},      {"10.0", "9.9", 1}};
    for (const Versions& v : versions) {
        EXPECT_EQ(AppWideSettings::compareVersions(v.a, v.b), v.order) << v.a << " " << v.b;
    }

    AppWideSettings::setFirstRunGuideNeedShow(false);
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
    // Stored inverted: "need show" set to false is kept as "showed" set to true.
    EXPECT_TRUE(inner().boolForKey("firstRunGuideShowed"));
    AppWideSettings::setAddiCalNotification();
    EXPECT_TRUE(AppWideSettings::isAddingiCalNotification());
}

TEST_F(AppWideSettingsTest, OlderEditionIsAskedAboutOnceWhenInstalled) {
    EXPECT_FALSE(AppWideSettings::installedOldOrvaneURIType().has_value());
    EXPECT_FALSE(AppWideSettings::needAskTransferFromOldOrvane());
    // The free edition is listed first on purpose, so the answer below reflects the lookup's own
    // order and not the order of this list.
    env().openableURLs = {"orvane-classic-free://transfer", "orvane-classic://transfer"};
    // The phone edition is tried before the free one.
    EXPECT_EQ(AppWideSettings::installedOldOrvaneURIType(), "orvane-classic://transfer");
    EXPECT_TRUE(AppWideSettings::needAskTransferFromOldOrvane());
    AppWideSettings::askedTransferFromOldOrvane();
    // The older edition is still installed; only the record of having asked changes the answer.
    EXPECT_FALSE(AppWideSettings::needAskTransferFromOldOrvane());
}

// Two data folders on one machine, signed in to the same iCloud account,
// stand for two devices.
TEST_F(AppWideSettingsTest, EditionFlagsAndBudgetPeriodsFollowAnotherDevicesChange) {
    fnd::testing::TemporaryFolder iCloud;
    fnd::testing::TemporaryFolder otherDevice;
    const fnd::Value configuration = fnd::Value::dictionary(
        {{"AccountIdentifier", "ann@example.com"}, {"StorageFolder", iCloud.path().string()}});
    // Both folders get the same account file pointing at one storage folder, which is what joins
    // them. It has to be in place before either key-value store is used.
    for (const auto& folder : {root(), otherDevice.path()}) {
        std::filesystem::create_directories(folder / "Library" / "Preferences");
        ASSERT_TRUE(fnd::PropertyList::writeFile(
                        configuration, folder / "Library" / "Preferences" / "iCloudAccount.plist")
                        .ok());
    }

    // Records the calls instead of acting on them, so the test can check how often the handler was
    // asked and with which arguments.
    struct Recorder : SettingsHandler {
        void updateBudgetPeriodFromiCloud(bool notify, const std::string& key) override {
            calls.emplace_back(notify, key);
        }
        std::vector<std::pair<bool, std::string>> calls;
    };
    auto settings = std::make_shared<Recorder>();
    env().settings = settings;
    env().profileKey = "PROFILE1";

    AppWideSettings::sendUsingVersionToiCloud();
    EXPECT_FALSE(AppWideSettings::useMacVersion());
    // Sending this device's own edition is not a change from elsewhere, so the budget periods are
    // not refreshed.
    EXPECT_TRUE(settings->calls.empty());

    auto desktop = fnd::UbiquitousKeyValueStore::storeForDataFolder(otherDevice.path());
    // The other device sees the phone edition's flag and, under the same key with a suffix, its
    // build number.
    EXPECT_TRUE(desktop->boolForKey("iPhoneVersionKey"));
    EXPECT_EQ(desktop->stringForKey("iPhoneVersionKey_buildNumber"), "417");
    desktop->setBool(true, "MacVersionKey");
    // Puts the flag into the shared folder; until then this device has nothing to pick up.
    ASSERT_TRUE(desktop->synchronize());

    // The platform delivers the change; here the store is synchronized.
    fnd::UbiquitousKeyValueStore::defaultStore()->synchronize();
    EXPECT_TRUE(fnd::testing::runMainUntil([] { return AppWideSettings::useMacVersion(); }));
    // One change from outside gives one refresh, with notify set and the key of the open profile.
    ASSERT_EQ(settings->calls.size(), 1u);
    EXPECT_TRUE(settings->calls[0].first);
    EXPECT_EQ(settings->calls[0].second, "PROFILE1");
    EXPECT_FALSE(AppWideSettings::useiPadVersion());
}

// The key-value store is the one source of the edition flags: a flag it does not hold (an
// edition no device uses any more) is mirrored as NO, never left at what was mirrored before.
TEST_F(AppWideSettingsTest, EditionFlagsMissingFromTheKeyValueStoreAreMirroredAsNo) {
    // Pairs a key with its getter, so that the stored value and the public answer can be checked
    // together.
    struct Flag {
        const char* key;
        bool (*use)();
    };
    const Flag flags[] = {
        {AppWideSettings::kiPhoneVersionKey, AppWideSettings::useiPhoneVersion},
        {AppWideSettings::kiPhoneFreeVersionKey, AppWideSettings::useiPhoneFreeVersion},
        {AppWideSettings::kiPadVersionKey, AppWideSettings::useiPadVersion},
        {AppWideSettings::kiPadFreeVersionKey, AppWideSettings::useiPadFreeVersion},
        {AppWideSettings::kMacVersionKey, AppWideSettings::useMacVersion},
    };
    // Mirrored earlier: every edition in use.
    for (const Flag& flag : flags) {
        // Starting from true everywhere makes a flag that is merely left alone show up as a
        // failure.
        inner().setObject(fnd::Value(true), flag.key);
    }
    // Now the store holds the phone edition alone.
    SettingsStores::keyValueStore()->setBool(true, AppWideSettings::kiPhoneVersionKey);

    AppWideSettings::updateFromiCloud(nullptr);
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.key);
        // Built as a string so that the texts are compared and not the pointers.
        const bool inStore = std::string(flag.key) == AppWideSettings::kiPhoneVersionKey;
        EXPECT_EQ(flag.use(), inStore);
        // The stored object is compared too, because a key that had been removed could also read
        // as false.
        EXPECT_EQ(inner().objectForKey(flag.key), fnd::Value(inStore));
    }
}

}  // namespace
}  // namespace orv
