/*
 * Builds a complete little application around each backup test: a profile store with one open
 * profile, a fake shell and theme, and a key window showing a navigation controller. SetUp
 * replaces process-wide objects such as the time zone, shared theme, profile list and backup
 * hooks, and TearDown puts them back or clears them so that the next test starts from the same
 * state. Tests then add profiles, write backups dated in the past and wait for the screens' flows.
 * Time comes from the environment scope's manual clock, so waiting and dating move that clock and
 * not the real one.
 */
#pragma once

// Test support (header only): a sandbox with the backups' test profile on a real profile store,
// the open profile among them, and the UI environment of the kit's tests (fake shell, test theme,
// the bundle's pictures) with a phone window whose root is a navigation controller.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFlows.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/VolumeCapacity.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

// The base class supplies `profile_`, `documents()` and `storedBackups()`, so its SetUp has to run
// first and its TearDown last.
class BackupScreenTest : public BackupProfileTest {
protected:
    void SetUp() override {
        BackupProfileTest::SetUp();
        // A fixed zone and locale keep the dates and texts on the screens the same on whatever
        // machine runs the tests.
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        // `tablet_` is read here and again for the window size, so it must be set before SetUp
        // runs; changing it in a test body has no effect on either.
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(
            tablet_ ? ui::Environment::pad() : ui::Environment::phone(),
            ui::testing::EnvironmentScope::Measurer::Drawing);
        shell_ = std::make_shared<FakeShell>();
        theme_ = std::make_shared<TestThemeSource>();
        // Taken before the kit's pictures are registered, so that TearDown can put the earlier
        // folder list back.
        folders_ = cg::Image::namedImageFolders();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        UIKitViews::registerAssetPictures();
        UIImageOrvane::clearCache();
        theme_->current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        theme_->current().colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.18, 1);
        ActivityManager::resetSharedInstance();

        accounts_ = AccountDataProvider::create();
        ASSERT_TRUE(accounts_);
        store_ = std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts_->accountLogic());
        ASSERT_TRUE(store_);
        ASSERT_TRUE(store_->addAccount(profile_, false, false));
        // The last account is what the app's code takes for the open profile, so it is set once
        // the store knows the profile.
        accounts_->setLastAccount(profile_);
        Backuper::setProfileList(accounts_);
        BackupFlows::shared().reset();

        window = ui::create<ui::Window>(tablet_ ? fnd::Rect(0, 0, 768, 1024)
                                                : fnd::Rect(0, 0, 375, 667));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        shell_->setWindow(window);
    }

    void TearDown() override {
        // Pending work finishes first, while the window, hooks and profile list it may use are
        // still there.
        fnd::testing::settleQueues();
        ui::testing::runUntilIdle();
        BackupFlows::shared().reset();
        BackupFlows::shared().setHost(nullptr);
        // A test may replace hooks, fault points, the capacity source or the list of applications;
        // each goes back to its default here, whether or not the test touched it.
        BackupHooks::shared() = BackupHooks{};
        BackupFaultPoints::setHandler({});
        fnd::VolumeCapacity::setSource({});
        ui::DocumentInteractionController::setAvailableApplications({"Files"});
        navigation.reset();
        window.reset();
        // Runs what the release of the window left on the main queue before the theme and shell
        // are taken away.
        ui::testing::runUntilIdle();
        // The backuper lets go of the profile list before the list's database closes.
        Backuper::setProfileList(nullptr);
        accounts_->closeDatabase();
        ActivityManager::resetSharedInstance();
        UIImageOrvane::clearCache();
        cg::Image::setNamedImageFolders(folders_);
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
        BackupProfileTest::TearDown();
    }

    // Set by a fixture's constructor: the tablet's environment and window instead of the phone's.
    bool tablet_ = false;
    TestThemeSource& theme() { return *theme_; }

    // A second profile of the store with a database of its own.
    std::shared_ptr<UserAccount> addProfile(const std::string& key, const std::string& name) {
        auto profile = UserAccount::create();
        profile->setPrimaryKey(key);
        profile->setName(name);
        // The folder must exist before the database file can be created in it.
        std::filesystem::create_directories(profile->accountPath());
        EXPECT_TRUE(DatabaseTemplate::createDatabaseFromResource(
                        "database", profile->accountPath() / "database.sql")
                        .ok());
        EXPECT_TRUE(store_->addAccount(profile, false, false));
        return profile;
    }

    // A user (or automatic) backup of the profile made at `when`, renamed to `name`.
    std::filesystem::path backupOf(const std::shared_ptr<UserAccount>& profile, fnd::Date when,
                                   const std::string& name, bool automatic = false) {
        // The backuper picks the file name itself, so the new backup is found as the one name
        // missing from this earlier listing.
        std::vector<std::string> before = storedBackups();
        // The scope's manual clock shows `when` while the backup is written.
        const fnd::Date now = scope_->clock()->now();
        scope_->clock()->setNow(when);
        OVProfileBackuper backuper;
        const bool made = automatic ? backuper.createAutoBackup(profile)
                                    : backuper.createUserBackup(profile);
        // The clock goes back before the result is checked, so a failed backup leaves the test's
        // time unchanged too.
        scope_->clock()->setNow(now);
        EXPECT_TRUE(made);
        std::filesystem::path made_path;
        for (const std::string& file : storedBackups()) {
            if (std::find(before.begin(), before.end(), file) == before.end()) {
                made_path = documents() / file;
            }
        }
        const std::filesystem::path target = documents() / name;
        std::filesystem::rename(made_path, target);
        return target;
    }

    static fnd::Date daysAgo(int days) {
        // The extra minute puts the date safely past the full day: `daysAgo(2)` lies 172,860
        // seconds back, and `daysAgo(0)` is one minute ago.
        return fnd::Date::now().addingTimeInterval(-86400.0 * days - 60);
    }

    // Runs the main queue, lets the worker threads work and moves the manual clock on in small
    // steps (delayed steps of the flows fire) until `condition` holds; false after 30 s of the
    // manual clock.
    static bool waitFor(const std::function<bool()>& condition) {
        // 600 steps of 0.05 s make the 30 s. The condition is tested before the clock moves, so
        // one that already holds costs no manual time.
        for (int step = 0; step < 600; ++step) {
            ui::testing::runUntilIdle();
            if (condition()) {
                return true;
            }
            fnd::testing::settleQueues(0.2);
            ui::testing::advance(0.05);
        }
        // The last step moved the clock after its test, so the condition gets one more look.
        return condition();
    }

    std::shared_ptr<AccountDataProvider> accounts_;
    std::shared_ptr<UserAccountSyncLogic> store_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    // Held for the whole test: the scope also lends `backupOf` its clock, and the shell and theme
    // are the objects installed as shared ones.
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<FakeShell> shell_;
    std::shared_ptr<TestThemeSource> theme_;
    std::vector<std::filesystem::path> folders_;
};

}  // namespace orv::testing
