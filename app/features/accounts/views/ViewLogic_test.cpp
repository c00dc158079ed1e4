/*
 * Drives the load and refresh decisions of an account screen's logic through a small app: a window
 * whose root is a tab bar with two navigation controllers, the screen under test in the second.
 * Tests change the selected tab, the presented screens, the environment or the clock, then read
 * the recorder's refresh times and its count of profile changes. Presentations and posted notices
 * are settled with runUntilIdle before a result is read.
 */
#include "app/features/accounts/views/ViewLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/features/accounts/views/testing/AccountsViewsTestFixture.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Stand-ins for the screens canLoadData knows by class name.
class RegisterScreen : public ui::ViewController {};
class StatementImportScreen : public ui::ViewController {};

// Records when the light refresh ran (seconds since the test started) and profile changes.
class RecordingLogic : public ViewLogic {
public:
    void liteDataReload() override {
        ViewLogic::liteDataReload();
        refreshes.push_back(fnd::Date::now().timeIntervalSince1970() - start);
    }
    void processChangeProfile() override { ++profileChanges; }
    // Taken when the logic is constructed, so a refresh before time advances is recorded as
    // exactly 0.
    double start = fnd::Date::now().timeIntervalSince1970();
    std::vector<double> refreshes;
    int profileChanges = 0;
};

class ViewLogicTest : public testing::AccountsViewsTest {
protected:
    ViewLogicTest() {
        // The constructor runs for each test while the class registry is shared, so the names are
        // registered once; they are registered here as a pair, so looking up one is enough.
        if (!fnd::ClassRegistry::shared().classNamed("BalanceViewController")) {
            ui::registerClass<RegisterScreen, ui::ViewController>("BalanceViewController");
            ui::registerClass<StatementImportScreen, ui::ViewController>("MainOfxViewController");
        }
        window = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        screen = ui::create<ui::ViewController>();
        otherTab = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        screenTab = ui::create<ui::NavigationController>(screen);
        tabs = ui::create<ui::TabBarController>();
        // Index 0 is the other tab and index 1 the screen's; the tests switch by these numbers.
        tabs->setViewControllers({otherTab, screenTab}, false);
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        shell().setWindow(window);
        logic = std::make_shared<RecordingLogic>();
        logic->setViewController(screen);
        ui::testing::runUntilIdle();
    }

    void advance(double seconds) { ui::testing::advance(seconds); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> otherTab;
    std::shared_ptr<ui::NavigationController> screenTab;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<RecordingLogic> logic;
};

// Notices come at 0, 1 and 2 s. The first runs at once, the second books a delay of 3 - 1 = 2 s
// and the third joins it, so at 2.9 s there is one refresh and at 3 s there are two.
TEST_F(ViewLogicTest, BurstOfLightNoticesRefreshesAtOnceAndOnceMoreAfterThreeSeconds) {
    logic->liteSelectorPerformLogic();
    advance(1);
    logic->liteSelectorPerformLogic();
    advance(1);
    logic->liteSelectorPerformLogic();
    EXPECT_TRUE(logic->startLitePerform());
    advance(0.9);
    EXPECT_EQ(logic->refreshes, std::vector<double>{0});
    advance(0.1);
    ASSERT_EQ(logic->refreshes.size(), 2u);
    EXPECT_NEAR(logic->refreshes[1], 3, 1e-9);
    EXPECT_FALSE(logic->startLitePerform());
    // Quiet for three seconds: the next notice refreshes at once.
    advance(3);
    // Six seconds in, the last refresh is 3 s old, which is no longer under the limit.
    logic->liteSelectorPerformLogic();
    EXPECT_EQ(logic->refreshes.size(), 3u);
}

TEST_F(ViewLogicTest, AnotherTabRecordsTheRefreshForTheNextAppearance) {
    tabs->setSelectedIndex(0);
    logic->liteSelectorPerformLogic();
    // Waiting past the three-second interval shows that no delayed refresh was booked either.
    advance(5);
    EXPECT_TRUE(logic->refreshes.empty());
    EXPECT_TRUE(logic->needLiteDataReload());

    // Before the interface is loaded an appearance owes nothing yet.
    logic->didAppear();
    EXPECT_TRUE(logic->refreshes.empty());
    logic->loadInterface();
    logic->didAppear();
    // The first appearance cleared the flag, so the second one has nothing to run.
    logic->didAppear();
    EXPECT_EQ(logic->refreshes.size(), 1u);
    EXPECT_FALSE(logic->needLiteDataReload());
}

TEST_F(ViewLogicTest, ClockSetBackDoesNotHoldRefreshes) {
    logic->liteSelectorPerformLogic();
    // With the clock a minute back, the last refresh lies in the future in whole seconds, so it is
    // forgotten; the next notice runs at once and stores the new time.
    scope().clock()->setNow(fnd::Date::now().addingTimeInterval(-60));
    logic->liteSelectorPerformLogic();
    EXPECT_EQ(logic->refreshes.size(), 2u);
    // Within the same whole second the time is not in the future: throttled as usual.
    logic->liteSelectorPerformLogic();
    EXPECT_EQ(logic->refreshes.size(), 2u);
    EXPECT_TRUE(logic->startLitePerform());
}

TEST_F(ViewLogicTest, ALogicThatWentAwayIsNotRefreshedLater) {
    logic->liteSelectorPerformLogic();
    // This call falls within the interval and books the delayed refresh that outlives the logic.
    logic->liteSelectorPerformLogic();
    std::weak_ptr<RecordingLogic> weak = logic;
    logic.reset();
    EXPECT_TRUE(weak.expired()) << "the delayed refresh holds the logic weakly";
    // Passes the moment the delay ends, so the block runs and must find its weak pointer empty.
    advance(4);
}

TEST_F(ViewLogicTest, CanLoadDataFollowsTheSelectedTabAndTheStatementImport) {
    struct Case {
        const char* name;
        bool pad;
        int64_t selected;
        bool presentImport;
        bool importInNavigation;
        bool expected;
    };
    const Case cases[] = {
        {"phone, own tab", false, 1, false, false, true},
        {"phone, other tab", false, 0, false, false, false},
        {"phone, import over the tab", false, 1, true, false, false},
        {"phone, import in a navigation controller", false, 1, true, true, false},
        {"pad, own tab", true, 1, false, false, true},
        {"pad, other tab", true, 0, false, false, false},
        {"pad, import over the window", true, 1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
        // canLoadData reads the environment at the time of the call, so one set of screens serves
        // both phone and pad cases.
        setEnvironment(environment);
        tabs->setSelectedIndex(c.selected);
        ui::testing::runUntilIdle();
        std::shared_ptr<ui::ViewController> presented;
        if (c.presentImport) {
            auto import = ui::create<StatementImportScreen>();
            presented = c.importInNavigation ? std::static_pointer_cast<ui::ViewController>(
                                                   ui::create<ui::NavigationController>(import))
                                             : std::static_pointer_cast<ui::ViewController>(import);
            // The import goes where each branch looks for it: over the window's root on a pad,
            // over the tab's navigation controller on a phone.
            auto presenter = c.pad ? std::static_pointer_cast<ui::ViewController>(tabs)
                                   : std::static_pointer_cast<ui::ViewController>(screenTab);
            presenter->presentViewController(presented, false, nullptr);
            ui::testing::runUntilIdle();
        }
        EXPECT_EQ(logic->canLoadData(), c.expected);
        if (presented) {
            // The cases share their screens, so an import left in front would spoil the ones that
            // follow.
            presented->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
    }
}

TEST_F(ViewLogicTest, TheRegisterOnASplitScreenLoadsWhenPresentedOverTheWindow) {
    auto registerScreen = ui::create<RegisterScreen>();
    auto navigation = ui::create<ui::NavigationController>(registerScreen);
    auto registerLogic = std::make_shared<RecordingLogic>();
    registerLogic->setViewController(registerScreen);
    shell().setShowOnSplitScreen(true);
    // Nothing is presented over the window yet, so the register may not load even though it has a
    // navigation controller.
    EXPECT_FALSE(registerLogic->canLoadData());
    tabs->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(registerLogic->canLoadData());
    // Any other screen still follows its tab.
    EXPECT_TRUE(logic->canLoadData());
    shell().setShowOnSplitScreen(false);
}

TEST_F(ViewLogicTest, RestoredBackupChangesTheProfileUntilTheTargetsAreCleared) {
    logic->didLoad();
    EXPECT_TRUE(logic->isViewLoaded());
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(logic->profileChanges, 1);
    // Dropping the observer must be enough by itself: the second post leaves the count at 1.
    logic->clearTargets();
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(logic->profileChanges, 1);
}

}  // namespace
}  // namespace orv
