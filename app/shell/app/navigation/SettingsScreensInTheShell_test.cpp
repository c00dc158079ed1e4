// The settings screens under the shell's own navigation delegate and password screen: the tests
// of those screens that need the real ones (the screens' own test program has stand-ins).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/features/settings/SettingsViewController.h"
#include "app/features/settings/ThemeManagerViewController.h"
#include "app/features/settings/testing/SettingsScreenStandIns.h"
#include "app/features/settings/testing/SettingsViewControllerTestFixture.h"
#include "app/features/settings/testing/ThemeScreenTestFixture.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/shell/app/testing/LockTestFixture.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ProfileScreenStandIn;
using testing::ScopedStandInSegue;

// The settings screen with the profile lock in place: its password screen checks the profile.
class SettingsViewControllerTest : public testing::SettingsViewControllerFixture {
protected:
    // The password screen is reached through instance() and not owned by the fixture, so each test
    // hands it its own accounts here.
    void SetUp() override {
        testing::SettingsViewControllerFixture::SetUp();
        PasscodeViewController::instance()->setAccountsProvider(accounts_);
    }
    void TearDown() override {
        testing::SettingsViewControllerFixture::TearDown();
        // Clears what this test left on the shared password screen; otherwise a later test could
        // meet its accounts or run its success handler.
        PasscodeViewController::instance()->setAccountsProvider(nullptr);
        PasscodeViewController::instance()->setSuccessHandler(nullptr);
    }

    // Taps the digits on the password screen's keypad, then lets the check and a closing run.
    void enterSimple(const std::string& digits) {
        for (char digit : digits) {
            // A failed ASSERT returns from this helper only, so a missing key ends the typing but
            // the calling test goes on.
            ASSERT_TRUE(ui::testing::tap(std::string("keypad.") + digit)) << digit;
        }
        // The digits are checked only after this delay, with no OK button to tap, so the clock has
        // to pass it before the closing steps can run.
        ui::testing::advance(PasswordView::kValidationDelay);
        settlePasscode();
    }
    // Moves the clock through the step, prompt reset and handler delays in turn, then runs
    // whatever is still queued. A refused entry and an accepted one both come to rest this way, so
    // callers need not know which to expect.
    void settlePasscode() {
        ui::testing::advance(PasscodeViewController::kStepDelay);
        ui::testing::advance(PasscodeViewController::kPromptResetDelay);
        ui::testing::advance(PasscodeViewController::kHandlerDelay);
        ui::testing::runUntilIdle();
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans both uses of
    // the shared password screen.
    testing::ScopedLockScreens lock_;
};

using ThemeScreenTest = testing::ThemeScreenFixture;

// The delegate is on the navigation controller before the settings screen opens, and the table's
// pan must then wait for that delegate's own recognizer, not just some edge swipe.
TEST_F(SettingsViewControllerTest, TheTableWaitsForTheEdgeSwipeBack) {
    addProfile("Household", "");
    auto swipe = ui::create<NavigationControllerDelegate>();
    swipe->setNavigationController(navigation_);
    navigation_->setDelegate(swipe);
    // Stops the test here if there is no recognizer, since the last check dereferences it.
    ASSERT_TRUE(swipe->popRecognizer());
    auto settings = open();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(
        settings->tableView()->panGestureRecognizer()->requiresFailureOf(*swipe->popRecognizer()));
}

// Runs each kind of password through the whole path: tap the row, meet the password screen, fail
// once, then succeed and land on the profile screen.
TEST_F(SettingsViewControllerTest, AProtectedProfileOpensOnlyAfterTheRightPassword) {
    struct Case {
        const char* name;
        std::string password;
        bool simple;
        std::string wrong;
    };
    // The wrong free text differs from the right one only in the case of its last letter, so a
    // comparison that ignored case would let it through and fail the test.
    const Case cases[] = {
        {"four digits", "2580", true, "1111"},
        {"free text", "open sesame", false, "open sesamE"},
    };
    ScopedStandInSegue<ProfileScreenStandIn> profileSegue(SettingsViewController::kProfileSegue);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = addProfile(c.name, c.password, c.simple);
        auto settings = open();
        ASSERT_TRUE(settings);
        tapRow("settings.profile");
        auto passcode = PasscodeViewController::instance();
        ASSERT_TRUE(ui::testing::topPresentedViewController());
        ASSERT_TRUE(passcode->passcodeView());
        EXPECT_EQ(passcode->passcodeView()->isSimple(), c.simple);
        EXPECT_EQ(passcode->userAccount(), profile);

        // Digits go through the keypad and wait out the validation delay; free text is typed into
        // the field and confirmed with OK, so it only needs the closing delays.
        auto enter = [&](const std::string& entry) {
            if (c.simple) {
                enterSimple(entry);
            } else {
                ASSERT_TRUE(ui::testing::type("auth.password.field", entry));
                ASSERT_TRUE(ui::testing::tap("auth.password.ok"));
                settlePasscode();
            }
        };
        enter(c.wrong);
        // After the wrong entry nothing has been pushed and the password screen is still up, so
        // the second entry goes into the same screen.
        EXPECT_EQ(navigation_->topViewController(), settings);
        EXPECT_TRUE(ui::testing::topPresentedViewController());

        enter(c.password);
        EXPECT_FALSE(ui::testing::topPresentedViewController());
        auto screen =
            std::dynamic_pointer_cast<ProfileScreenStandIn>(navigation_->topViewController());
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->profile, profile);
        // A count of one shows that the profile was not handed over a second time while the
        // password screen closed.
        EXPECT_EQ(screen->profilesSet, 1);
        // Leaves the profile screen so that the next case can open the settings from the menu
        // again.
        backToMenu();
    }
}

// The pop gesture of the navigation stack goes first: the table's pan waits for it to fail.
TEST_F(ThemeScreenTest, TheTablePanWaitsForThePopGesture) {
    makeWindow();
    auto transitions = ui::create<NavigationControllerDelegate>();
    transitions->setNavigationController(root_);
    // Set before pushScreen, so the pop recognizer already exists when the theme screen arrives.
    root_->setDelegate(transitions);
    ASSERT_TRUE(transitions->popRecognizer());
    ASSERT_TRUE(pushScreen());
    EXPECT_TRUE(screen_->tableView()->panGestureRecognizer()->requiresFailureOf(
        *transitions->popRecognizer()));
}

}  // namespace
}  // namespace orv
