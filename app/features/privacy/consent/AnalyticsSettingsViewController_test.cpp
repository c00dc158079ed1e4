/*
 * Drives the analytics setting through taps and notifications and checks the switch, the stored
 * choice and the consent record together. The fixture stands in for the analytics manager with a
 * plain bool, while consent goes to the shared GDPRManager because no isConsentAccepted is
 * supplied. A tap is followed by running the UI until idle, since dialogs and the switch are
 * checked only once pending work is done.
 */
#include "app/features/privacy/consent/AnalyticsSettingsViewController.h"

#include <gtest/gtest.h>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "app/features/privacy/consent/OVDataProtectionScreens.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/testing/AnalyticsSettingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The analytics setting pushed in a window, over an analytics choice the test keeps (posting
// the manager's notification on each change, as the manager does) and the real consent records.
class AnalyticsSettingsScreenTest : public testing::UIKitTest {
protected:
    // The dependencies capture the fixture, so the choice the model reads and writes is the
    // `enabled` field that the tests check and set.
    void SetUp() override {
        AnalyticsSettingsViewModel::Dependencies dependencies;
        dependencies.isAnalyticsEnabled = [this] { return enabled; };
        dependencies.setAnalyticsEnabled = [this](bool on) {
            // The value must change before the post, because the model's observer reads it back to
            // set the switch.
            enabled = on;
            ++changes;
            fnd::NotificationCenter::defaultCenter().post(
                notifications::kAnalyticsSystemChangeStateNotification);
        };
        pushed.setUp(ui::Environment::current().screenSize, dependencies);
        model = pushed.model;
        navigation = pushed.navigation;
        screen = pushed.screen;
    }
    // The fixture's own references go first, so that they do not keep the screen, model and
    // navigation alive past the teardown of `pushed`.
    void TearDown() override {
        screen.reset();
        model.reset();
        navigation.reset();
        pushed.tearDown();
    }

    // Also false when the view is not found or is not a switch, so only a true result proves that
    // the switch is there.
    bool switchShown() {
        auto view = ui::testing::findView("analytics.switch");
        auto control = std::dynamic_pointer_cast<ui::Switch>(view);
        return control && control->isOn();
    }
    // A failed ASSERT here leaves only this helper, not the calling test, which goes on to its
    // next check.
    void flip() {
        ASSERT_TRUE(ui::testing::tap("analytics.switch"));
        ui::testing::runUntilIdle();
    }
    // Null when the topmost presented controller is something else or there is none, so it serves
    // to check both that the dialog is up and that it has gone.
    std::shared_ptr<OVDataProtectionPurposeSmallViewController> dialog() {
        return std::dynamic_pointer_cast<OVDataProtectionPurposeSmallViewController>(
            ui::testing::topPresentedViewController());
    }

    testing::PushedAnalyticsSetting pushed;
    bool enabled = false;
    // Counts calls of the setter, which tells a choice that was never written from one written
    // with the same value.
    int changes = 0;
    std::shared_ptr<AnalyticsSettingsViewModel> model;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<AnalyticsSettingsViewController> screen;
};

TEST_F(AnalyticsSettingsScreenTest, AFreshInstallationShowsTheSwitchOff) {
    EXPECT_FALSE(switchShown());
    EXPECT_EQ(screen->navigationItem()->title(), InterfaceLanguage::localizedString("GDPRAnalyticCellTitle"));
}

TEST_F(AnalyticsSettingsScreenTest, SwitchingOnWithoutConsentAsksAndCancelLeavesItOff) {
    flip();
    auto shown = dialog();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(switchShown()) << "the switch stays as the user left it while asked";
    // The setter has not run yet: the model waits for the answer before it touches the choice.
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(ui::testing::tap("purposeDialog.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(switchShown());
    EXPECT_FALSE(enabled);
    // Cancelling must leave no consent behind, or the next flip would switch analytics on without
    // asking.
    EXPECT_FALSE(GDPRManager::sharedManager().isAgreementAcceptedWithType(0));
}

TEST_F(AnalyticsSettingsScreenTest, AgreeingRecordsTheConsentAndSwitchesAnalyticsOn) {
    flip();
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(ui::testing::tap("purposeDialog.agree"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(switchShown());
    EXPECT_TRUE(GDPRManager::sharedManager().isAgreementAcceptedWithType(0));

    // Off asks nothing; on again with the consent given asks nothing either.
    flip();
    // With switching off, the model skips the consent check altogether.
    EXPECT_FALSE(dialog());
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(switchShown());
    flip();
    EXPECT_FALSE(dialog());
    EXPECT_TRUE(enabled);
    // Three writes in all: on by agreeing, off by the second flip, on again by the third.
    EXPECT_EQ(changes, 3);
}

TEST_F(AnalyticsSettingsScreenTest, AChangeMadeElsewhereMovesTheSwitch) {
    // Set directly, past the setter, so that the notification alone has to move the switch.
    enabled = true;
    fnd::NotificationCenter::defaultCenter().post(
        notifications::kAnalyticsSystemChangeStateNotification);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(switchShown());
}

TEST_F(AnalyticsSettingsScreenTest, ShowDetailsOpensThePurposeAndDoneBringsTheDialogBack) {
    flip();
    ASSERT_TRUE(ui::testing::tap("purposeDialog.details"));
    ui::testing::runUntilIdle();
    // The details come up inside a navigation controller of their own, so the purpose screen is
    // looked for as its top controller rather than as the presented one.
    auto presented =
        std::dynamic_pointer_cast<ui::NavigationController>(ui::testing::topPresentedViewController());
    ASSERT_TRUE(presented);
    ASSERT_TRUE(std::dynamic_pointer_cast<OVDataProtectionItemViewController>(
        presented->topViewController()));
    ASSERT_TRUE(ui::testing::tap("purpose.done"));
    ui::testing::runUntilIdle();
    // Closing the details is not an answer: the dialog has to return, and only its cancel button
    // puts the switch back.
    ASSERT_TRUE(dialog());
    ASSERT_TRUE(ui::testing::tap("purposeDialog.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(switchShown());
}

}  // namespace
}  // namespace orv
