/*
 * Drives the decimal settings screen the way a user would: values are stored, the screen is pushed
 * onto a navigation stack, switches are tapped by identifier, and the screen is left again. One
 * index ties everything together: element i of DecimalValues, table row i and the control
 * "decimals.switch.i" belong to the same setting. Values are stored before the push, since the
 * screen takes its snapshot when it appears. Notices are posted later on the main queue, so the
 * tests run the queue until idle before counting them. The last test draws the screen into a
 * picture.
 */
#include "app/features/settings/DecimalSettingsViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/features/settings/testing/SettingsPushHost.h"
#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace orv {
namespace {

using DecimalScreen = DecimalSettingsViewController;
using DecimalValues = DecimalSettingsViewController::DecimalSettings;

// The element order is a contract shared with the rows: 0 is transactions, 1 balance, 2 budget, 3
// reports. Reordering these lines would make the row and notice tests compare the wrong settings.
void storeDecimalSwitches(const DecimalValues& settings) {
    AppWideSettings::setAlwaysDisplayDecimalFractionPartForTransaction(settings[0]);
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBalance(settings[1]);
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnBudget(settings[2]);
    AppWideSettings::setAlwaysDisplayDecimalFractionPartOnReports(settings[3]);
}

// Row 2 gives "decimals.switch.2", the identifier by which a tap finds the control.
std::string decimalSwitchIdentifier(size_t row) {
    return "decimals.switch." + std::to_string(row);
}

// Yields null when the table has no cell at that row or the cell is not a SwitchCell, so check the
// result where that would be a failure of the test.
std::shared_ptr<SwitchCell> decimalRowCell(DecimalScreen& screen, size_t row) {
    return std::dynamic_pointer_cast<SwitchCell>(
        screen.tableView()->cellForRowAtIndexPath(ui::IndexPath{0, static_cast<int64_t>(row)}));
}

class DecimalSettingsTest : public testing::SettingsScreensTest {
protected:
    using SettingsScreensTest::SettingsScreensTest;
};

// Each row shows its stored switch under its own title, in the title-cell font.
TEST_F(DecimalSettingsTest, RowsShowTheFourSwitchesInOrder) {
    const char* titles[] = {"TransactionsPageTitle", "HelpPageTitle3", "InOutcomePageTitle",
                            "ReportsPageTitle"};
    // The second pattern is the inverse of the first, so a row is seen both on and off.
    // Neighbouring rows differ in both patterns, so a row bound to its neighbour's setting fails.
    for (const DecimalValues& stored :
         {DecimalValues{true, false, true, false}, DecimalValues{false, true, false, true}}) {
        storeDecimalSwitches(stored);
        // A new host for each pattern makes the screen load again with the values just stored.
        testing::SettingsPushHost host;
        auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->title(), InterfaceLanguage::localizedString("DecimalSettingsTitle"));
        ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);
        EXPECT_EQ(screen->decimalSettings(), stored);
        for (size_t row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            auto cell = decimalRowCell(*screen, row);
            ASSERT_TRUE(cell);
            EXPECT_EQ(rowTitleLabel(*cell)->text(),
                      InterfaceLanguage::localizedString(titles[row]));
            EXPECT_EQ(rowTitleLabel(*cell)->font(), UIFontOrvane::titleCellFont());
            EXPECT_EQ(cell->switchControl()->isOn(), stored[row]);
            EXPECT_FALSE(cell->useCustomSelection());
        }
    }
}

// A flip is stored at once; leaving posts one notice when the visit changed something, none when
// every switch ended where it started, and the notice comes on the next turn of the main queue.
TEST_F(DecimalSettingsTest, LeavingPostsOneNoticeOnlyAfterARealChange) {
    struct Case {
        const char* name;
        // Rows to tap, in this order; a row listed twice ends where it began.
        std::vector<size_t> flips;
        // Notices expected once the screen has been left and the main queue has run.
        int notices;
    };
    const Case cases[] = {
        {"nothing flipped", {}, 0},
        {"budget off and on again", {2, 2}, 0},
        {"two switches flipped twice", {0, 3, 3, 0}, 0},
        {"transactions flipped", {0}, 1},
        {"three switches flipped", {0, 1, 3}, 1},
        {"budget flipped three times", {2, 2, 2}, 1},
    };
    // Example from this start: {0, 3, 3, 0} takes rows 0 and 3 from false to true and back, so
    // nothing differs and no notice is due. {2, 2, 2} takes row 2 from true to false, true and
    // false again, so one notice is due.
    const DecimalValues start{false, true, true, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored switches outlive the host, so the flips of the previous case have to be
        // undone first.
        storeDecimalSwitches(start);
        testing::SettingsPushHost host;
        auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
        ASSERT_TRUE(screen);
        DecimalValues expected = start;
        for (size_t row : c.flips) {
            ASSERT_TRUE(ui::testing::tap(decimalSwitchIdentifier(row)));
            expected[row] = !expected[row];
            // Checked after each tap, while the screen is still up: saving must not wait until the
            // screen is left.
            EXPECT_EQ(DecimalScreen::currentDecimalSettings(), expected);
        }
        // Created after the taps and before the pop, so that it records what leaving posts.
        ui::testing::NotificationRecorder notices(
            {DecimalScreen::kDecimalSettingsDidChangedNotification});
        // Without animation the screen has disappeared by the time the call returns, which the
        // next check relies on.
        host.navigation()->popViewControllerAnimated(false);
        EXPECT_FALSE(screen->isViewAppeared());
        // Nothing may arrive within the pop itself; the notice is due once the queue runs below.
        EXPECT_TRUE(notices.notifications().empty());
        ui::testing::runUntilIdle();
        EXPECT_EQ(static_cast<int>(notices.notifications().size()), c.notices);
        for (const auto& notice : notices.notifications()) {
            // The notice names no sender.
            EXPECT_EQ(notice.object, nullptr);
        }
    }
}

// The snapshot is taken each time the screen appears: a second visit compares with what the
// first one left, not with what the screen first saw.
TEST_F(DecimalSettingsTest, EachVisitComparesWithWhatItFound) {
    // The stored values go from all off to row 1 on during the first visit. The second visit then
    // starts from {false, true, false, false} and changes nothing.
    storeDecimalSwitches({false, false, false, false});
    testing::SettingsPushHost host;
    auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(ui::testing::tap(decimalSwitchIdentifier(1)));
    // Something covers the screen and goes away again: a visit that changed a switch.
    auto cover = ui::create<ViewController>();
    ui::testing::NotificationRecorder notices(
        {DecimalScreen::kDecimalSettingsDidChangedNotification});
    // Covering the screen makes it disappear but keeps the same instance on the stack, so its
    // snapshot must be renewed when it comes back.
    host.navigation()->pushViewController(cover, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(notices.notifications().size(), 1u);
    host.navigation()->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->decimalSettings(), (DecimalValues{false, true, false, false}));
    // This visit leaves everything as it found it.
    host.pop();
    // Still the one notice of the first visit. A snapshot left at all off would differ from the
    // stored values here and post a second one.
    EXPECT_EQ(notices.notifications().size(), 1u);
}

// Pushed onto a stack, the screen leads back with the kit's back item; a new language relabels
// the title and the rows.
TEST_F(DecimalSettingsTest, PushedItLeadsBackAndFollowsTheLanguage) {
    testing::SettingsPushHost host;
    auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    auto back =
        std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(back);
    // The kit's back item is recognised by its width and by having no title.
    EXPECT_EQ(back->width(), 47);
    EXPECT_FALSE(back->title().has_value());

    // The language itself does not change in this test. Planting a wrong text in the row and the
    // title proves that the notification relabels them; otherwise the old texts would pass
    // unnoticed.
    rowTitleLabel(*decimalRowCell(*screen, 0))->setText("stale");
    screen->setTitle("stale");
    fnd::NotificationCenter::defaultCenter().post(InterfaceLanguage::kChangeLanguageNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->title(), InterfaceLanguage::localizedString("DecimalSettingsTitle"));
    EXPECT_EQ(rowTitleLabel(*decimalRowCell(*screen, 0))->text(),
              InterfaceLanguage::localizedString("TransactionsPageTitle"));
    // Relabelling must leave the back item without a title.
    EXPECT_FALSE(back->title().has_value());

    ui::testing::tap(back);
    ui::testing::runUntilIdle();
    // The screen is gone and the controller below it remains.
    EXPECT_EQ(host.navigation()->viewControllers().size(), 1u);
}

// Under the application's navigation delegate the list's pan waits for the edge swipe back.
TEST_F(DecimalSettingsTest, TheListWaitsForTheSwipeBack) {
    testing::SettingsPushHost host;
    // Set up before the push, so that the delegate is in place when the screen is shown.
    const auto& delegate = host.usePopGesture();
    ASSERT_TRUE(delegate->popRecognizer());
    auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    // With this requirement the list cannot start to scroll until the edge swipe has failed, so a
    // swipe from the edge goes back instead of moving the list.
    EXPECT_TRUE(
        screen->tableView()->panGestureRecognizer()->requiresFailureOf(*delegate->popRecognizer()));
}

// On a tablet a screen shown alone titles its close button in the interface language; the back
// item of a pushed one keeps its arrow only.
TEST_F(DecimalSettingsTest, OnATabletTheCloseButtonTakesTheLocalizedTitle) {
    // Set before the screen is created, so that it loads as a tablet screen.
    setEnvironment(ui::Environment::pad());
    auto screen = ui::create<DecimalScreen>();
    // The "x" is a placeholder: the test passes when the screen replaces it with the localized
    // title.
    auto close = ui::BarButtonItem::itemWithTitle(std::string("x"), ui::BarButtonItemStyle::Plain);
    close->setTarget(screen, &DecimalScreen::closeButtonClick);
    screen->navigationItem()->setLeftBarButtonItem(close);
    // As the root of its own navigation controller the screen has nothing to go back to, so it
    // keeps the close item given to it.
    auto navigation = ui::create<ui::NavigationController>(screen);
    testing::SettingsPushHost host;
    host.below()->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(close->title(), InterfaceLanguage::localizedString("CloseButtonTitle"));
    ui::testing::tap(close);
    ui::testing::runUntilIdle();
    // The tap on the close item has dismissed the presented navigation controller as a whole.
    EXPECT_FALSE(host.below()->presentedViewController());

    // The same host now pushes a second screen, which has to get the back item without a title
    // although the device is still a tablet.
    auto pushed = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
    ASSERT_TRUE(pushed);
    auto back =
        std::dynamic_pointer_cast<ui::BarButtonItem>(pushed->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->title().has_value());
}

// Runs the fixture with the drawing measurer and the drawing colours, for the test that writes a
// picture.
class DecimalSettingsRenderTest : public DecimalSettingsTest {
protected:
    DecimalSettingsRenderTest() : DecimalSettingsTest(Measurer::Drawing) {
        useSettingsDrawingColors();
    }
};

// The picture is not compared with a stored one; the test succeeds when the screen can be pushed
// and the file written.
TEST_F(DecimalSettingsRenderTest, PhoneScreen) {
    storeDecimalSwitches({true, false, true, false});
    testing::SettingsPushHost host;
    host.navigation()->view()->setBackgroundColor(cg::Color::white());
    auto screen = host.push<DecimalScreen>(DecimalScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    // Positions have to be settled before the renderer draws the window.
    host.window()->layoutIfNeeded();
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "DecimalSettings.png";
    // Creates the output folder when it is absent, so that writing does not fail for want of it.
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(ui::Renderer::writePNG(*host.window(), out, 2));
}

}  // namespace
}  // namespace orv
