/*
 * Follows widget links from the URL to the planner screen. GoalWidgetsService turns a link it
 * claims into a coordinator, which the fake delegate keeps; the coordinator acts on the planner
 * the delegate hands it, or waits while the password screen is up or no profile is open. The
 * planner and the delegate are fakes, while the service, the accounts and the permission store are
 * real. Actions cross the main queue, so open() and performWaiting() run it until idle before
 * anything is checked. The final test sends the widgets' analytics through the same service.
 */
#include "app/domain/goals/GoalsWidgetActionViewCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/goals/GoalWidgetsService.h"
#include "app/domain/goals/GoalsWidgetDataManager.h"
#include "app/domain/goals/GoalsWidgetDataProvider.h"
#include "app/domain/goals/GoalsWidgetEventHandler.h"
#include "app/domain/goals/GoalsWidgetOpenUrlHandler.h"
#include "app/domain/goals/WidgetsAnalyticDataSource.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace orv {
namespace {

// The planner's root screen on a phone, recording what the widget links ask of it.
class FakePlanner : public ui::ViewController, public MainBillsScreen {
public:
    // The coordinator accepts the planner by this class name; OnlyTheDevicesPlannerActs shows a
    // screen with the pad's name being passed over.
    std::string className() const override { return MainBillsScreen::kPhoneClassName; }
    void setSelectedCategory(const fnd::ObjectPtr&) override {}
    void setSelectedItem(const fnd::ObjectPtr&) override {}
    void addNewGoal() override { ++newGoals; }
    void showReportWithGoalId(const std::string& goalKey) override { reports.push_back(goalKey); }

    int newGoals = 0;
    std::vector<std::string> reports;
};

// The application delegate's side: the password screen flag, the planner brought forward on
// the main queue, and the coordinator it keeps.
class FakeAppDelegate : public GoalsWidgetNavigating {
public:
    bool isShownAuthView() const override { return authShown; }
    void goto_mainBills(ScreenBlock block) override {
        // Counted at once, while the screen is handed over later, so a test can tell whether the
        // planner was asked for even when nothing was done with it.
        ++plannerRequests;
        // The block takes its own pointer, so it doesn't depend on the delegate or on its planner
        // member by the time the main queue runs it.
        auto screen = planner;
        fnd::DispatchQueue::main().async([screen, block] {
            if (block) {
                block(screen);
            }
        });
    }

    bool authShown = false;
    int plannerRequests = 0;
    std::shared_ptr<ui::ViewController> planner;
    std::shared_ptr<GoalsWidgetActionViewCoordinating> kept;
};

// Tests begin with an unprotected profile open, no password screen, and the planner as the root of
// a visible window, which gives alerts a screen to appear on. The event handler exists but has not
// been notified, so it has no data manager until a test calls notify().
class GoalsWidgetLinksTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // A failed ASSERT in the base class returns only from its own SetUp(), so without this
        // check the set-up would go on with a half-made fixture.
        if (HasFatalFailure()) {
            return;
        }
        // The widget center is shared by the whole process; without a reset, reload counts and
        // configurations from an earlier test would carry over.
        wk::WidgetCenter::shared().reset();
        accounts = AccountDataProvider::create();
        ASSERT_TRUE(accounts);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        accounts->setLastAccount(profile);
        accounts->setDataProvider(provider);
        service.initWidgetEventHandler(accounts, nullptr);

        planner = ui::create<FakePlanner>();
        appDelegate = std::make_shared<FakeAppDelegate>();
        appDelegate->planner = planner;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window->setRootViewController(planner);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window and screens go first, and the accounts let go of the provider before the base
        // class tears down the ledger.
        window.reset();
        planner.reset();
        appDelegate.reset();
        // Null when SetUp() stopped before making it; TearDown() runs even then.
        if (accounts) {
            accounts->setDataProvider(nullptr);
        }
        wk::WidgetCenter::shared().reset();
        LedgerTest::TearDown();
    }

    static std::string link(const std::string& rest) {
        // The scheme comes from the bundle, so the tests use the one the application is built
        // with: link("addGoal") is that scheme, then "://", then addGoal.
        return fnd::Bundle::mainBundle()
                   .objectForInfoDictionaryKey("WIDGETKIT_URL_SCHEME")
                   .stringOr({}) +
               "://" + rest;
    }
    // The shell's part: a claimed link's coordinator is kept, replacing the one before.
    std::shared_ptr<GoalsWidgetActionViewCoordinator> open(const std::string& url) {
        // Null for a link the service doesn't claim; the coordinator kept before then stays in
        // place.
        auto coordinator = service.handleWidgetURL(url, appDelegate);
        if (coordinator) {
            appDelegate->kept = coordinator;
        }
        ui::testing::runUntilIdle();
        return coordinator;
    }
    void performWaiting() {
        // Gives the kept coordinator another chance to act without a new link, as after the
        // password has been entered or a profile opened.
        if (appDelegate->kept) {
            appDelegate->kept->performActionIfNeeded();
        }
        ui::testing::runUntilIdle();
    }
    fnd::Value permissions() {
        auto suite = fnd::UserDefaults::suiteNamed(
            fnd::Bundle::mainBundle()
                .objectForInfoDictionaryKey(GoalsWidgetDataProvider::kSuiteNameInfoKey)
                .stringOr({}));
        // Reads the file and not the defaults object, so it sees what a widget process would. A
        // file that can't be read or has no such key gives a null value, which tests can tell from
        // a stored false.
        auto file = fnd::PropertyList::readFile(suite->path()).valueOr({});
        const fnd::Value* value = file.find(GoalsWidgetDataProvider::kProfilesPermissionKey);
        return value ? *value : fnd::Value();
    }

    // Declared first and so destroyed last, after the members that hold screens and the window.
    ui::testing::EnvironmentScope uiScope;
    GoalWidgetsService service;
    std::shared_ptr<AccountDataProvider> accounts;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<FakePlanner> planner;
    std::shared_ptr<FakeAppDelegate> appDelegate;
    std::shared_ptr<ui::Window> window;
};

TEST_F(GoalsWidgetLinksTest, LinksAreClaimedByTheirSchemeAndExactHost) {
    // A link is claimed by its scheme and host alone, so one without its query item still returns
    // a coordinator that then does nothing. That is why claimed is kept apart from the expected
    // calls on the planner.
    struct Case {
        const char* name;
        std::string url;
        bool claimed;
        int newGoals;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"add goal", link("addGoal"), true, 1, {}},
        {"add goal with a query", link("addGoal?profileId=x"), true, 1, {}},
        {"report", link("showReport?goalId=G1"), true, 0, {"G1"}},
        {"report without its item", link("showReport?profileId=G1"), true, 0, {}},
        {"access without its item", link("grantAccessToData"), true, 0, {}},
        {"host in another case", link("AddGoal"), false, 0, {}},
        {"unknown host", link("openGoal"), false, 0, {}},
        {"the Today links' scheme", "orvane-today://addGoal", false, 0, {}},
        {"a web link", "https://example.com/addGoal", false, 0, {}},
        {"no link at all", "add goal", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one planner, so its records are cleared to count only the current link.
        planner->newGoals = 0;
        planner->reports.clear();
        auto coordinator = open(c.url);
        EXPECT_EQ(coordinator != nullptr, c.claimed);
        EXPECT_EQ(planner->newGoals, c.newGoals);
        EXPECT_EQ(planner->reports, c.reports);
        EXPECT_FALSE(ui::testing::presentedAlert());
        if (coordinator) {
            // The profile is open and no password screen is up, so a claimed link is dealt with at
            // once, even if there was nothing to do, and leaves no action waiting.
            EXPECT_FALSE(coordinator->actionWithTypeRequired());
        }
    }
}

TEST_F(GoalsWidgetLinksTest, ActionsWaitForTheProfileInOneSlot) {
    struct Case {
        const char* name;
        bool authShown;
        bool profileOpen;
    };
    // Each case blocks the action in one way only, which shows that either condition alone makes
    // it wait.
    const Case cases[] = {
        {"password screen up", true, true},
        {"no profile open", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        planner->newGoals = 0;
        planner->reports.clear();
        appDelegate->authShown = c.authShown;
        accounts->setDataProvider(c.profileOpen ? provider : nullptr);

        // Two add-goal links, then a report: each link replaces the waiting one.
        open(link("addGoal"));
        auto second = open(link("addGoal"));
        ASSERT_TRUE(second);
        // The link was claimed but not carried out, so its action is still held by the
        // coordinator.
        EXPECT_EQ(second->actionWithTypeRequired(), WKGoalsUrlType::addGoal);
        performWaiting();  // still not ready: it keeps waiting
        EXPECT_EQ(second->actionWithTypeRequired(), WKGoalsUrlType::addGoal);
        EXPECT_EQ(planner->newGoals, 0);

        // Clears both obstacles, so the same steps serve either case.
        appDelegate->authShown = false;
        accounts->setDataProvider(provider);
        // The first call performs the action and empties the slot; the second must find nothing to
        // do. Two links were opened but one goal is added, since the second coordinator took the
        // place of the first.
        performWaiting();
        performWaiting();
        EXPECT_EQ(planner->newGoals, 1);
        EXPECT_FALSE(second->actionWithTypeRequired());

        // The profile is open in both cases now, so the password screen alone holds back the
        // report.
        appDelegate->authShown = true;
        auto report = open(link("showReport?goalId=G7"));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->goalId(), "G7");
        EXPECT_TRUE(planner->reports.empty());
        appDelegate->authShown = false;
        performWaiting();
        EXPECT_EQ(planner->reports, std::vector<std::string>{"G7"});
        // The goal's key is dropped together with the action, so a later call can't show the
        // report again.
        EXPECT_FALSE(report->goalId());
        // Still the one from before: performing the report must not bring back the earlier
        // add-goal action.
        EXPECT_EQ(planner->newGoals, 1);
    }
}

TEST_F(GoalsWidgetLinksTest, AccessForAProtectedProfileWaitsForTheCodeThenAsks) {
    profile->setPasswordHash(std::string("digest"));
    // Stores the false entry that opening a protected profile would write, so that a refusal can
    // be told from a missing entry.
    GoalsWidgetDataManager::initWithDefaultDataProvider()->updateAccessForProfileId(profileKey,
                                                                                    false);
    const fnd::Value denied = fnd::Value::dictionary({{profileKey, fnd::Value(false)}});
    ASSERT_EQ(permissions(), denied);
    const std::string url = link("grantAccessToData?profileId=" + profileKey);

    // Locked: the request waits.
    appDelegate->authShown = true;
    auto coordinator = open(url);
    ASSERT_TRUE(coordinator);
    EXPECT_EQ(coordinator->actionWithTypeRequired(), WKGoalsUrlType::grantAccessToData);
    // The profile's key waits together with the action, because the question is asked only after
    // the password screen has gone.
    EXPECT_EQ(coordinator->profileId(), profileKey);
    EXPECT_FALSE(ui::testing::presentedAlert());

    // The code entered: the planner asks; cancel changes nothing.
    appDelegate->authShown = false;
    performWaiting();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "Show this profile's goals in the widgets?");
    // The action is used up when the question appears, not when it is answered. After Cancel
    // nothing is left waiting, and only a new link asks again.
    EXPECT_FALSE(coordinator->actionWithTypeRequired());
    ASSERT_TRUE(ui::testing::tapAlertButton("Cancel"));
    EXPECT_EQ(permissions(), denied);
    // Counted since SetUp(): neither writing the false entry nor cancelling reloads the widgets.
    EXPECT_EQ(wk::WidgetCenter::shared().reloadAllTimelinesCount(), 0u);

    // A later link asks again; allowing writes true and reloads the widgets once.
    open(url);
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton("Allow"));
    EXPECT_EQ(permissions(), fnd::Value::dictionary({{profileKey, fnd::Value(true)}}));
    EXPECT_EQ(wk::WidgetCenter::shared().reloadAllTimelinesCount(), 1u);
}

TEST_F(GoalsWidgetLinksTest, AccessForAnotherProfileOrWithoutManagerAsksNothing) {
    // Compared at the end, so the test also shows that the planner isn't brought forward when
    // there is nothing to ask.
    const int before = appDelegate->plannerRequests;
    // The key is not the last account's. The link is still claimed, but its action is dropped and
    // does not wait for that profile to open.
    auto coordinator = open(link("grantAccessToData?profileId=someone-else"));
    ASSERT_TRUE(coordinator);
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_FALSE(coordinator->actionWithTypeRequired());
    // No entry at all, not even a false one, is written for the other profile.
    EXPECT_TRUE(permissions().isNull());

    // The null is the data manager. The link below names the open profile, so the missing manager
    // is the only reason that no question appears.
    auto bare = std::make_shared<GoalsWidgetActionViewCoordinator>(appDelegate, nullptr, accounts);
    GoalsWidgetOpenUrlHandler handler;
    handler.setDelegate(bare);
    handler.handleUrl(link("grantAccessToData?profileId=" + profileKey));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_EQ(appDelegate->plannerRequests, before);
}

TEST_F(GoalsWidgetLinksTest, OnlyTheDevicesPlannerActs) {
    // A screen of another class in the planner's place does nothing.
    class OtherScreen : public ui::ViewController, public MainBillsScreen {
    public:
        // The screen offers the same interface as the planner and could add a goal; only its class
        // name sets it apart on a phone.
        std::string className() const override { return MainBillsScreen::kPadClassName; }
        void setSelectedCategory(const fnd::ObjectPtr&) override {}
        void setSelectedItem(const fnd::ObjectPtr&) override {}
        void addNewGoal() override { ++newGoals; }
        int newGoals = 0;
    };
    auto other = ui::create<OtherScreen>();
    appDelegate->planner = other;
    open(link("addGoal"));
    EXPECT_EQ(other->newGoals, 0);
    // The real planner is still the window's root, but the coordinator uses only the screen that
    // the delegate hands over and doesn't go looking for another.
    EXPECT_EQ(planner->newGoals, 0);
}

TEST_F(GoalsWidgetLinksTest, TheCoordinatorGoesWithTheDelegateThatKeepsIt) {
    auto coordinator = open(link("addGoal"));
    ASSERT_TRUE(coordinator);
    std::weak_ptr<GoalsWidgetActionViewCoordinator> weakCoordinator = coordinator;
    std::weak_ptr<FakeAppDelegate> weakDelegate = appDelegate;
    // Drops the test's own reference, leaving the delegate's kept member as the owner.
    coordinator.reset();
    EXPECT_FALSE(weakCoordinator.expired());  // the delegate keeps it
    // Frees the delegate and, through it, the coordinator. If the coordinator held the delegate
    // strongly, the two would keep each other alive and neither pointer below would expire.
    appDelegate.reset();
    EXPECT_TRUE(weakDelegate.expired());
    EXPECT_TRUE(weakCoordinator.expired());
}

// Records what the widgets' analytics hands it.
class RecordingWidgetsAnalytics : public WidgetsAnalyticDataSource {
public:
    // A refresh has to clear first and update afterwards; the other way round the list would end
    // empty and the comparison with the placed widgets would fail.
    void clearWidgetsState() override {
        ++clears;
        widgets.clear();
    }
    void updateWidgetsState(const fnd::Result<std::vector<wk::WidgetInfo>>& answer) override {
        // A failed answer is counted too, but leaves the list as it was.
        ++updates;
        if (answer.ok()) {
            widgets = *answer;
        }
    }
    int clears = 0;
    int updates = 0;
    std::vector<wk::WidgetInfo> widgets;
};

TEST_F(GoalsWidgetLinksTest, AnalyticsReachTheRegisteredSourceOnceAProfileIsSetUp) {
    auto analytics = std::make_shared<RecordingWidgetsAnalytics>();
    // The shared source belongs to the whole process, so it is set back to null below to keep this
    // recorder out of later tests.
    WidgetsAnalyticDataSource::setShared(analytics);
    const std::vector<wk::WidgetInfo> placed{{"GoalWidget", wk::WidgetFamily::systemMedium}};
    wk::WidgetCenter::shared().setCurrentConfigurations(placed);

    // Before a profile is set up there is no data manager: nothing.
    service.updateWidgetsAnalytics();
    EXPECT_EQ(analytics->updates, 0);

    // The opening makes the data manager that updateWidgetsAnalytics() needs.
    service.eventHandler()->notify();
    // The opening also queued a goal list; waiting for it keeps that work from running on into the
    // checks or the teardown.
    fnd::testing::settleQueues();
    service.updateWidgetsAnalytics();
    // A second refresh must clear and update again, once each, which gives the counts of two
    // below.
    service.updateWidgetsAnalytics();
    WidgetsAnalyticDataSource::setShared(nullptr);
    EXPECT_EQ(analytics->clears, 2);
    EXPECT_EQ(analytics->updates, 2);
    EXPECT_EQ(analytics->widgets, placed);
    // The shared source is null by now, so this shows that the manager holds on to the one it was
    // given during a refresh.
    EXPECT_EQ(service.eventHandler()->goalsWidgetDataManager()->widgetsAnalyticDataSource(),
              analytics);
}

}  // namespace
}  // namespace orv
