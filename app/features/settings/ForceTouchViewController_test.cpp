/*
 * Checks the quick-action switches of a profile from the first look to the rebuild after leaving.
 * Screens are pushed through the segue with the profile handed over on the way, and the results
 * are read back from the app-wide settings rather than from the screen alone. The rebuild test
 * also holds the global execution queue, so that a request can be counted before it runs. The
 * remaining tests cover the tablet's offset, the back item and its tint, and pictures for both
 * devices.
 */
#include "app/features/settings/ForceTouchViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/features/settings/testing/SettingsPushHost.h"
#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVUpdateApplicationShortcutsGlobalOperation.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using QuickActionScreen = ForceTouchViewController;

// Builds the same key and password pair that the screen passes to the settings, so both address
// the same entries.
QuickActionProfile quickActionsOf(const UserAccountPtr& profile) {
    return QuickActionProfile{profile->primaryKey(), profile->hasPassword()};
}

// How many quick-action switches are stored for the profile.
size_t storedQuickActionSwitches(const UserAccountPtr& profile) {
    // The switches of all profiles share one dictionary whose keys start with the profile's key
    // and a space. The space matters: without it the key "1" would also count the entries of "12".
    // A missing dictionary counts as zero.
    const fnd::Value settings = AppWideSettings::kForceTouchSettings.value();
    size_t count = 0;
    if (const auto* entries = settings.dictionary()) {
        for (const auto& [key, value] : *entries) {
            count += key.rfind(profile->primaryKey() + " ", 0) == 0 ? 1 : 0;
        }
    }
    return count;
}

class ForceTouchTest : public testing::SettingsScreensTest {
protected:
    using SettingsScreensTest::SettingsScreensTest;

    // The screen of `profile`, pushed as the profile screen pushes it: the profile is handed
    // over to whatever editing screen the segue opens.
    std::shared_ptr<QuickActionScreen> show(testing::SettingsPushHost& host,
                                            const UserAccountPtr& profile) {
        return host.push<QuickActionScreen>(
            QuickActionScreen::kSegueIdentifier, [&profile](QuickActionScreen& screen) {
                // Goes through the ProfileEditingScreen interface, so the test also fails if the
                // screen stops implementing it.
                if (auto editing = dynamic_cast<ProfileEditingScreen*>(&screen)) {
                    editing->setProfile(profile);
                }
            });
    }

    // A missing control is reported as a failure but does not end the test, so the null check is
    // still needed before isOn.
    static bool isOn(const std::string& identifier) {
        auto control = std::dynamic_pointer_cast<ui::Switch>(ui::testing::findView(identifier));
        EXPECT_TRUE(control) << identifier;
        return control && control->isOn();
    }
};

// A profile without quick-action settings starts with both switches on, unless it has a
// password; the first look stores that, so that the quick actions read the same.
TEST_F(ForceTouchTest, WithoutStoredSettingsAPasswordTurnsBothSwitchesOff) {
    struct Case {
        const char* name;
        std::string password;
        bool on;
    };
    const Case cases[] = {{"no password", "", true}, {"password", "1234", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = addProfile(c.name, c.password);
        ASSERT_EQ(profile->hasPassword(), !c.password.empty());
        // Nothing is stored before the screen is shown and two switches are stored afterwards,
        // which shows that looking alone writes the defaults.
        ASSERT_EQ(storedQuickActionSwitches(profile), 0u);
        testing::SettingsPushHost host;
        auto screen = show(host, profile);
        ASSERT_TRUE(screen);
        EXPECT_EQ(isOn("forceTouch.planned"), c.on);
        EXPECT_EQ(isOn("forceTouch.recurring"), c.on);
        EXPECT_EQ(storedQuickActionSwitches(profile), 2u);
        EXPECT_EQ(screen->title(), InterfaceLanguage::localizedString("QuickActionsTitle"));
        EXPECT_EQ(rowTitleLabel(*screen->plannedCell())->text(),
                  InterfaceLanguage::localizedString("DuesoonTitle"));
        EXPECT_EQ(rowTitleLabel(*screen->recurringCell())->text(),
                  InterfaceLanguage::localizedString("FrequentTitle"));
    }
}

// Each switch is saved for the screen's profile the moment it is flipped; the other switch and
// the other profiles keep theirs.
TEST_F(ForceTouchTest, AFlipIsSavedForTheProfileAtOnce) {
    auto other = addProfile("Other", "", true, true, false);
    // Gives the other profile a known value, so that the last check can tell whether a flip for
    // "Home" reached it.
    AppWideSettings::setForceTouchPlannedEnabled(true, quickActionsOf(other));
    // Without a password both switches start on. The taps below then take planned from on to off,
    // recurring from on to off, and planned back to on.
    auto profile = addProfile("Home", "");
    testing::SettingsPushHost host;
    ASSERT_TRUE(show(host, profile));

    ASSERT_TRUE(ui::testing::tap("forceTouch.planned"));
    EXPECT_FALSE(AppWideSettings::forceTouchPlannedEnabledForAccount(quickActionsOf(profile)));
    // The second switch must keep its value when the first one is flipped.
    EXPECT_TRUE(AppWideSettings::forceTouchRecurringEnabledForAccount(quickActionsOf(profile)));
    ASSERT_TRUE(ui::testing::tap("forceTouch.recurring"));
    EXPECT_FALSE(AppWideSettings::forceTouchRecurringEnabledForAccount(quickActionsOf(profile)));
    ASSERT_TRUE(ui::testing::tap("forceTouch.planned"));
    EXPECT_TRUE(AppWideSettings::forceTouchPlannedEnabledForAccount(quickActionsOf(profile)));
    EXPECT_TRUE(AppWideSettings::forceTouchPlannedEnabledForAccount(quickActionsOf(other)));

    // A new visit shows what was saved.
    host.pop();
    // The host creates the screen again, so the switches shown must come from the settings:
    // planned on, recurring off.
    ASSERT_TRUE(show(host, profile));
    EXPECT_TRUE(isOn("forceTouch.planned"));
    EXPECT_FALSE(isOn("forceTouch.recurring"));
}

// Leaving asks the shortcut controller for a rebuild only when the screen's profile is the one
// opened last: the request reaches the global operation queue a second later.
TEST_F(ForceTouchTest, LeavingRebuildsTheQuickActionsOnlyForTheLastProfile) {
    auto manager = OVGlobalExecutionManager::sharedInstance();
    auto queue = manager->executionQueue();
    // Creates the controller and lets the queues settle before anything is counted, so that work
    // started along the way is not taken for a rebuild.
    ApplicationShortcutController::sharedInstance();
    fnd::testing::settleQueues();
    auto other = addProfile("Other", "", true, true, false);
    auto last = addProfile("Home", "");
    // The cases below rest on this: "Home" is the last-opened profile and "Other" is not.
    ASSERT_FALSE(other->isLast());
    ASSERT_TRUE(last->isLast());

    struct Case {
        const char* name;
        UserAccountPtr profile;
        // Operations expected in the held queue after the delay.
        size_t rebuilds;
    };
    const Case cases[] = {{"another profile", other, 0}, {"the last profile", last, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held, so that the queued rebuild stays countable.
        manager->lockExecution();
        {
            // The inner scope destroys the host before the clock is moved on, so the request must
            // outlive the screen that made it.
            testing::SettingsPushHost host;
            ASSERT_TRUE(show(host, c.profile));
            ASSERT_TRUE(ui::testing::tap("forceTouch.planned"));
            host.pop();
        }
        // Moves the test clock past the controller's delay; before that no request is due.
        ui::testing::advance(ApplicationShortcutController::kRebuildDelay);
        // The request is queued from a background queue: wait for it (at most about ten seconds).
        for (int i = 0; i < 10000 && queue->operationCount() < c.rebuilds; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        fnd::testing::settleQueues();
        EXPECT_EQ(queue->operationCount(), c.rebuilds);
        // Cancelled while execution is still locked, so the queued rebuild does not run for real.
        // Unlocking and waiting then leave an empty queue for the next case.
        manager->cancelOperationsWithClass<OVUpdateApplicationShortcutsGlobalOperation>();
        manager->unlockExecution();
        queue->waitUntilAllOperationsAreFinished();
    }
}

// On a tablet the list starts 10 points further down than on a phone: its header view.
TEST_F(ForceTouchTest, OnATabletTheListStartsTenPointsDown) {
    auto profile = addProfile("Home", "");
    // Measures the top of the first row in the table for one device. The environment is set first,
    // because the header is added while the table is being prepared.
    auto firstRowTop = [&](const ui::Environment& environment) {
        setEnvironment(environment);
        testing::SettingsPushHost host;
        auto screen = show(host, profile);
        EXPECT_TRUE(screen);
        // ASSERT_TRUE cannot be used in a lambda that returns a value, so a missing screen is
        // reported above and ends the measurement here with -1.
        if (!screen) {
            return -1.0;
        }
        host.window()->layoutIfNeeded();
        const auto& table = screen->tableView();
        // A phone has no header view and skips this block; the check inside fails if one appears
        // there.
        if (const auto& header = table->tableHeaderView()) {
            EXPECT_TRUE(environment.isPad());
            EXPECT_EQ(header->frame().size,
                      fnd::Size(table->bounds().size.width, QuickActionScreen::kPadHeaderHeight));
        }
        return table->rectForRowAtIndexPath(ui::IndexPath{0, 0}).origin.y;
    };
    const double phone = firstRowTop(ui::Environment::phone());
    const double pad = firstRowTop(ui::Environment::pad());
    // Only the difference counts: whatever offset the phone gives, the tablet must add exactly the
    // header's height of 10.
    EXPECT_EQ(pad, phone + QuickActionScreen::kPadHeaderHeight);
}

// The back item leads back and takes the theme's tint.
TEST_F(ForceTouchTest, TheBackItemPopsAndFollowsTheTheme) {
    auto profile = addProfile("Home", "");
    testing::SettingsPushHost host;
    auto screen = show(host, profile);
    ASSERT_TRUE(screen);
    const auto& back = screen->backButton();
    ASSERT_TRUE(back);
    // The button the screen keeps must be the very item in the navigation bar, or tinting it would
    // change nothing visible.
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), back);

    // Changing the colour alone does not reach the button; the notification posted next makes the
    // screen apply its colours again.
    theme().current().namedColors["tintColor"] = cg::Color(0.8, 0.1, 0.1, 1);
    fnd::NotificationCenter::defaultCenter().post("ThemeManagerThemeChanged");
    ui::testing::runUntilIdle();
    EXPECT_EQ(back->tintColor(), cg::Color(0.8, 0.1, 0.1, 1));

    ui::testing::tap(back);
    ui::testing::runUntilIdle();
    // The tap has popped the screen, leaving the controller below it.
    EXPECT_EQ(host.navigation()->viewControllers().size(), 1u);
}

// The same fixture with the drawing measurer and colours, for the test that writes pictures.
class ForceTouchRenderTest : public ForceTouchTest {
protected:
    ForceTouchRenderTest() : ForceTouchTest(Measurer::Drawing) { useSettingsDrawingColors(); }
};

TEST_F(ForceTouchRenderTest, PhoneAndTabletScreens) {
    auto profile = addProfile("Home", "");
    // Stored before the screen is shown, so that the recurring row is drawn switched off.
    AppWideSettings::setForceTouchRecurringEnabled(false, quickActionsOf(profile));
    // Phone first, then tablet. The file names differ, so the second picture does not overwrite
    // the first.
    for (const bool pad : {false, true}) {
        setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        testing::SettingsPushHost host;
        host.navigation()->view()->setBackgroundColor(cg::Color::white());
        ASSERT_TRUE(show(host, profile));
        // Lays the window out before it is drawn, so that the picture shows the final positions.
        host.window()->layoutIfNeeded();
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) /
                         (pad ? "ForceTouch_iPad.png" : "ForceTouch.png");
        std::filesystem::create_directories(out.parent_path());
        // Success means that the file was written; the picture is not compared with another.
        EXPECT_TRUE(ui::Renderer::writePNG(*host.window(), out, pad ? 1 : 2));
    }
}

}  // namespace
}  // namespace orv
