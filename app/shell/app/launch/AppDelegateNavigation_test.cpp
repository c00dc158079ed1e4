/*
 * Drives the application delegate's navigation requests against fake tab roots and checks which
 * screen calls result, in which order, and which requests stay waiting. The fixture registers the
 * fakes before the launch and takes them out before the landing. The fakes and the recording
 * segues append to one process-wide list that tests compare as a whole. A typical test opens a
 * profile, optionally locks the delegate, makes requests, then unlocks or drains the main queue
 * before it looks at the list and the delegate's flags. The tests for banners, alerts and activity
 * counters use the same launched delegate but look at tabs, presented controllers and counts
 * instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/ledger/editing/EditorKit.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVTestAPIRequest.h"
#include "app/shell/app/launch/ShellUIKitEnvironment.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/ActivityIndicators.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/testing/DelegateTestSupport.h"
#include "app/shell/app/testing/ScreenRegistration.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// What the fake screens were asked to do, in order.
std::vector<std::string>& screenCalls() {
    // One list lives as long as the process, so entries outlast the test that made them.
    // beforeLaunch() clears it; without that, a comparison with the whole list would also see the
    // calls of earlier tests.
    static std::vector<std::string> calls;
    return calls;
}

// Gives "none" both for a null object and for one that is not a BaseObject, since the cast yields
// null in either case. A recorded "category none" therefore means that the planner was handed no
// category.
std::string keyOf(const fnd::ObjectPtr& object) {
    auto record = std::dynamic_pointer_cast<BaseObject>(object);
    return record ? record->primaryKey() : "none";
}

// Stand-ins for the planner's and the accounts tab's root screens of later libraries, known to
// the delegate by their registered class names.
class FakePlanner : public ViewController, public MainBillsScreen {
public:
    void setSelectedCategory(const fnd::ObjectPtr& category) override {
        screenCalls().push_back("category " + keyOf(category));
    }
    void setSelectedItem(const fnd::ObjectPtr& transaction) override {
        screenCalls().push_back("item " + keyOf(transaction));
    }
    // The "pad" entries mark the planner's own editor methods. The phone path runs a segue instead
    // and leaves a "segue ..." entry, so the list tells which of the two ways was taken.
    void gotoNewTransaction() override { screenCalls().push_back("pad new"); }
    void gotoEditTransaction(const fnd::ObjectPtr& transaction) override {
        screenCalls().push_back("pad edit " + keyOf(transaction));
    }
};
// A type of its own, so that the phone and the tablet class names can be registered side by side
// while both record in the same way.
class FakePadPlanner : public FakePlanner {};

class FakeAccounts : public ViewController, public MainBalanceScreen {
public:
    // The suffix appears only when editing was asked for, so an expected "account A1" also checks
    // that isEditing was false.
    void openEditViewControllerForBalance(const fnd::ObjectPtr& account, bool isEditing) override {
        screenCalls().push_back("account " + keyOf(account) + (isEditing ? " editing" : ""));
    }
};
class FakePadAccounts : public FakeAccounts {};

class FakePasscode : public ui::ViewController {};

class FakeMore : public ui::ViewController, public MoreScreen {
public:
    void openSyncController() override { screenCalls().push_back("sync"); }
    void openMFASettings() override { screenCalls().push_back("mfa"); }
    void openBackupListAndShareBackupViewController() override {
        screenCalls().push_back("backup");
    }
};

class FakeWhatsNew : public ui::ViewController, public WhatsNewScreen {
public:
    void bindNewViewModel() override { bound = true; }
    bool isWhatsNewChanged() const override { return changed; }
    // The handler is kept rather than run, so a test can call close() later as if the user had
    // closed the screen.
    void setCloseHandler(std::function<void()> handler) override { close = std::move(handler); }
    bool bound = false;
    bool changed = true;
    std::function<void()> close;
};

class FakeIndicator : public ICloudIndicatorDelegate {
public:
    void reloadSyncIndicator() override { ++reloads; }
    int reloads = 0;
};

class FakeGoalsCoordinator : public GoalsWidgetActionViewCoordinating {
public:
    void performActionIfNeeded() override { ++actions; }
    int actions = 0;
};

// An instance of the class registered under `name` (the real one when its library registered
// it in this program, else the fake).
std::shared_ptr<ui::ViewController> makeScreen(const char* name) {
    // Null comes back both when nothing is registered under the name and when the registered class
    // does not make a view controller, so a caller that needs the screen has to check it.
    const auto* info = fnd::ClassRegistry::shared().classNamed(name);
    return info ? std::dynamic_pointer_cast<ui::ViewController>(info->makeObject()) : nullptr;
}

// The delegate with the profile list left alone (it is shared by the whole process) and the
// open profile's database given by the test.
class NavigationAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<NavigationAppDelegate> make() {
        return std::shared_ptr<NavigationAppDelegate>(new NavigationAppDelegate());
    }
    void initialApplication() override {}
    void checkLocalNotification() override {}
    std::shared_ptr<BaseProvider> openProfileProvider() const override { return provider; }
    // Opens the delegate's own readiness check to the tests, which use it to see the change from
    // locked to unlocked.
    bool ready() const { return isReadyForNavigation(); }
    // Writes the member directly, so a test can have a cover controller in place without going
    // through whatever normally puts the cover up.
    void setBackBackgroundViewController(std::shared_ptr<ui::ViewController> controller) {
        backBackgroundViewController_ = std::move(controller);
    }

    // Null from the start, which the delegate sees as no open profile. Tests that want requests to
    // wait depend on this.
    std::shared_ptr<BaseProvider> provider;
};

// The environment is fixed at construction because beforeLaunch() reads it to choose between the
// phone and the tablet identifiers. A test that needs a tablet therefore takes the derived fixture
// instead of switching halfway.
class NavigationTest : public testing::LaunchedDelegateTest<NavigationAppDelegate> {
protected:
    explicit NavigationTest(const ui::Environment& environment = ui::Environment::phone())
        : LaunchedDelegateTest(environment) {}

    // The registrations have to be in place before the launch, because the tab bar's roots are
    // made through them. Tab 0 gets the planner and tab 1 the accounts screen.
    void beforeLaunch() override {
        registerBudgetLogics();
        registerTransactionLogics();
        screenCalls().clear();
        testing::registerScreen<FakePlanner>(MainBillsScreen::kPhoneClassName);
        testing::registerScreen<FakePadPlanner>(MainBillsScreen::kPadClassName);
        testing::registerScreen<FakeAccounts>(MainBalanceScreen::kPhoneClassName);
        testing::registerScreen<FakePadAccounts>(MainBalanceScreen::kPadClassName);
        testing::registerScreen<FakePasscode>(AppDelegate::kPasscodeClassName);
        // Captured by value below: the factories run after this method has returned, when a
        // reference to the local would no longer be valid.
        const bool pad = ui::Environment::current().isPad();
        ControllerRegistry::add(TabRoots::rootIdentifier(0, pad), [pad] {
            return makeScreen(pad ? MainBillsScreen::kPadClassName
                                  : MainBillsScreen::kPhoneClassName);
        });
        ControllerRegistry::add(TabRoots::rootIdentifier(1, pad), [pad] {
            return makeScreen(pad ? MainBalanceScreen::kPadClassName
                                  : MainBalanceScreen::kPhoneClassName);
        });
        for (const char* segue :
             {MainBillsScreen::kAddTransactionSegue, MainBillsScreen::kEditTransactionSegue}) {
            // The segue records its identifier and has no destination, so performing it leaves a
            // trace in the list without putting an editor on screen. For a phone's new transaction
            // the trace is "segue TransactionViewControllerAdd2".
            ui::Segues::add(segue, [segue](const std::shared_ptr<ui::ViewController>& source) {
                screenCalls().push_back(std::string("segue ") + segue);
                return ui::create<ui::StoryboardSegue>(segue, source, nullptr,
                                                       ui::StoryboardSegue::Kind::Custom);
            });
        }
    }
    // Undoes registrations that are shared by the whole process, so that the next test starts
    // without this one's factories.
    void beforeLanding() override {
        for (const char* segue :
             {MainBillsScreen::kAddTransactionSegue, MainBillsScreen::kEditTransactionSegue}) {
            ui::Segues::remove(segue);
        }
        // Both device kinds are removed although a test adds only one of them, which saves
        // remembering which environment was in use. This relies on remove() accepting an
        // identifier that was not added.
        for (bool pad : {false, true}) {
            ControllerRegistry::remove(TabRoots::rootIdentifier(0, pad));
            ControllerRegistry::remove(TabRoots::rootIdentifier(1, pad));
        }
        // These two are added by single tests, not by beforeLaunch(). The factory for the
        // what's-new screen holds references to locals of its test body, so it must not stay
        // registered once that test is over.
        ControllerRegistry::remove(WhatsNewScreen::kControllerID);
        ControllerRegistry::remove(kImageProcessingControllerID);
    }

    void lock() { testing::lockDelegate(*delegate_); }
    void unlock() { testing::unlockDelegate(*delegate_, true); }
    std::shared_ptr<ui::TabBarController> tabs() const {
        return std::dynamic_pointer_cast<ui::TabBarController>(delegate_->mainTabBarController());
    }
    // The index must name an existing tab, and the tab's navigation stack must not be empty, since
    // neither is checked. Null means that the tab holds something other than a navigation
    // controller.
    std::shared_ptr<ui::ViewController> rootOfTab(int64_t index) const {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            tabs()->viewControllers()[static_cast<size_t>(index)]);
        return navigation ? navigation->viewControllers().front() : nullptr;
    }
    // Needs an open profile, because the row goes straight into its database. SQLITE_DONE is what
    // SQLite reports for a statement that ran to its end. A failed ASSERT leaves only this helper,
    // so the calling test goes on and fails at its own checks.
    void insertCategory(const std::string& key) {
        ASSERT_EQ(profile_->executeSQL("INSERT INTO `category` (`primaryKey`, `name`, `flowType`, "
                                       "`parentPrimaryKey`) VALUES (?, 'Food', 2, '')",
                                       {fnd::Value(key)}),
                  SQLITE_DONE);
    }
    // A deleted transaction is still a row, with `isDeleted` set to 1. That lets a test tell a
    // transaction that is found but refused from one whose key has no row.
    void insertTransaction(const std::string& key, bool deleted = false) {
        ASSERT_EQ(profile_->executeSQL("INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, "
                                       "`isDeleted`) VALUES (?, 4.5, 1700000000, ?)",
                                       {fnd::Value(key), fnd::Value(int64_t{deleted ? 1 : 0})}),
                  SQLITE_DONE);
    }
};

// GoogleTest allows one fixture class per suite, so the tablet tests need their own type to get
// the other environment.
class PadNavigationTest : public NavigationTest {
protected:
    PadNavigationTest() : NavigationTest(ui::Environment::pad()) {}
};

using Calls = std::vector<std::string>;

// A new request for the new-transaction editor, the editor or the list clears the flags of the
// other two; only the last waits.
TEST_F(NavigationTest, EachEditorOrListRequestClearsTheOtherTwo) {
    // One row makes two requests and lists the three flags expected after the second. For "edit
    // then new" only newTransaction is true: the later request has set its own flag and cleared
    // the one set before it.
    struct Case {
        const char* name;
        std::function<void(AppDelegate&)> first;
        std::function<void(AppDelegate&)> second;
        bool newTransaction;
        bool edit;
        bool list;
    };
    auto toNew = [](AppDelegate& d) { d.goto_newTransaction(std::string("C1")); };
    auto toEdit = [](AppDelegate& d) { d.goto_editTransaction(); };
    auto toList = [](AppDelegate& d) { d.goto_allTransactions(); };
    const std::vector<Case> cases = {
        {"edit then new", toEdit, toNew, true, false, false},
        {"list then new", toList, toNew, true, false, false},
        {"new then edit", toNew, toEdit, false, true, false},
        {"list then edit", toList, toEdit, false, true, false},
        {"new then list", toNew, toList, false, false, true},
        {"edit then list", toEdit, toList, false, false, true},
    };
    // All rows run on the same delegate and nothing is served between them, so each row starts
    // with the flags left by the previous one. Row two, for instance, begins with the
    // new-transaction flag still set by row one.
    for (const auto& c : cases) {
        // No profile open: every request waits.
        c.first(*delegate_);
        c.second(*delegate_);
        EXPECT_EQ(delegate_->needGoToNewTransaction(), c.newTransaction) << c.name;
        EXPECT_EQ(delegate_->needGoToEditTransaction(), c.edit) << c.name;
        EXPECT_EQ(delegate_->needGoToAllTransactions(), c.list) << c.name;
        // A Spotlight request is independent of the three.
        delegate_->openTransactionFromSearch();
        // Repeating the second request while the Spotlight flag is set shows that clearing the
        // other two flags does not reach this one.
        c.second(*delegate_);
        EXPECT_TRUE(delegate_->needOpenTransactionFromSearch()) << c.name;
    }
    EXPECT_TRUE(screenCalls().empty());
}

// While locked nothing is shown; after the unlock the planner comes forward and the editor
// opens with the category that was asked for.
TEST_F(NavigationTest, ANewTransactionAskedForWhileLockedOpensAfterTheUnlock) {
    openProfile();
    insertCategory("FOOD");
    lock();
    // Any tab but the planner's would do. Starting elsewhere makes both halves visible: the
    // selection stays at 3 while locked and moves to the planner after the unlock.
    tabs()->setSelectedIndex(3);
    delegate_->goto_newTransaction(std::string("FOOD"));
    // Draining the queue first gives the check below its meaning: a request wrongly served while
    // locked would have been recorded by now.
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screenCalls().empty());
    EXPECT_TRUE(delegate_->needGoToNewTransaction());
    EXPECT_EQ(delegate_->selectedCategoryPK(), std::optional<std::string>("FOOD"));
    EXPECT_EQ(tabs()->selectedIndex(), 3);
    EXPECT_FALSE(delegate_->ready());

    unlock();
    EXPECT_TRUE(delegate_->ready());
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kPlannerTab);
    // The category has to reach the planner before the segue runs, so the order of the two entries
    // matters as much as their presence.
    EXPECT_EQ(screenCalls(), (Calls{"category FOOD", "segue TransactionViewControllerAdd2"}));
    EXPECT_FALSE(delegate_->needGoToNewTransaction());
    // The category is used up together with the request; if it stayed, a later request without a
    // category could open with "FOOD".
    EXPECT_FALSE(delegate_->selectedCategoryPK());
}

// Two requests while locked: only the later one is served after unlocking.
TEST_F(NavigationTest, OnlyTheLastOfTwoLockedRequestsIsServed) {
    openProfile();
    insertTransaction("T1");
    lock();
    delegate_->setTransactionForEdit(profile_->getLogicForType("Transaction")->getObject("T1"));
    delegate_->goto_editTransaction();
    // Made without a category key, so the planner is handed null and the list shows "category
    // none". T1 was set for editing but does not appear, because this request replaced the one to
    // edit it.
    delegate_->goto_newTransaction();
    unlock();
    EXPECT_EQ(screenCalls(), (Calls{"category none", "segue TransactionViewControllerAdd2"}));
    EXPECT_FALSE(delegate_->needGoToEditTransaction());
}

// A waiting Spotlight result goes first and leaves the new-transaction request for the next
// serving; a missing or deleted transaction opens nothing, and the flag is cleared all the same.
TEST_F(NavigationTest, ASpotlightResultGoesFirstAndOnlyLiveTransactionsOpen) {
    openProfile();
    insertTransaction("LIVE");
    insertTransaction("GONE", true);
    struct Case {
        const char* key;
        Calls expected;
    };
    // Only LIVE is expected to open. GONE has a row marked as deleted and MISSING has no row, and
    // both must leave the list empty while still using up the Spotlight request.
    const std::vector<Case> cases = {
        {"LIVE", {"item LIVE", "segue TransactionViewControllerEdit"}},
        {"GONE", {}},
        {"MISSING", {}},
    };
    for (const auto& c : cases) {
        screenCalls().clear();
        lock();
        // The new transaction is asked for before the Spotlight result, so the result coming first
        // shows a fixed priority and not the order of the requests.
        delegate_->goto_newTransaction();
        delegate_->setTransactionFromSearchPrimaryKey(std::string(c.key));
        delegate_->openTransactionFromSearch();
        unlock();
        EXPECT_EQ(screenCalls(), c.expected) << c.key;
        EXPECT_FALSE(delegate_->needOpenTransactionFromSearch()) << c.key;
        // One serving takes one of these two requests. After the unlock the Spotlight flag is down
        // and this one is still up, even when the result opened nothing.
        EXPECT_TRUE(delegate_->needGoToNewTransaction()) << c.key;
        // The next serving takes the new transaction.
        screenCalls().clear();
        // Serves what still waits without another lock and unlock. For "GONE" the unlock recorded
        // nothing, and this call then records the two entries of the new transaction.
        delegate_->dataProviderInitialized();
        ui::testing::runUntilIdle();
        EXPECT_EQ(screenCalls(), (Calls{"category none", "segue TransactionViewControllerAdd2"}))
            << c.key;
        EXPECT_FALSE(delegate_->needGoToNewTransaction()) << c.key;
    }
}

// The transaction to edit comes from the caller, else from the Today extension; with neither
// the planner comes forward and nothing opens.
TEST_F(NavigationTest, EditingTakesTheGivenOrTheTodayTransaction) {
    openProfile();
    insertTransaction("T1");
    insertTransaction("T2");
    auto transactions = profile_->getLogicForType("Transaction");
    // Tab 2 is selected so that the planner's coming forward can be seen even though no editor
    // opens.
    tabs()->setSelectedIndex(2);
    delegate_->goto_editTransaction();
    ui::testing::runUntilIdle();
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kPlannerTab);
    EXPECT_TRUE(screenCalls().empty());

    // From here on both sources can answer. The call with T1 must prefer the given transaction,
    // and the call without one must fall back to T2.
    NavigationServices::shared().todayTransactionForEdit = [&] {
        return transactions->getObject("T2");
    };
    delegate_->goto_editTransaction(transactions->getObject("T1"));
    ui::testing::runUntilIdle();
    // The given transaction is forgotten once it has been opened. Were it kept, the next call
    // without an argument would open T1 again instead of asking the Today extension.
    EXPECT_FALSE(delegate_->transactionForEdit());
    delegate_->goto_editTransaction();
    ui::testing::runUntilIdle();
    EXPECT_EQ(screenCalls(), (Calls{"item T1", "segue TransactionViewControllerEdit", "item T2",
                                    "segue TransactionViewControllerEdit"}));
}

// A password prompt over the planner's tab is dismissed and the block still runs.
TEST_F(NavigationTest, APasswordPromptOverThePlannerIsDismissedAndTheBlockRuns) {
    openProfile();
    auto planner = rootOfTab(0);
    auto prompt = makeScreen(AppDelegate::kPasscodeClassName);
    ASSERT_TRUE(prompt);
    // Full screen matters here: although the planner is asked to present, the window's root
    // controller becomes the presenter, as the assertion below confirms before the real check
    // starts.
    prompt->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    planner->presentViewController(prompt, false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_EQ(prompt->presentingViewController(), delegate_->window()->rootViewController());

    // Filled in by the block, so that the test can check both that the block ran and that it was
    // given the planner itself, not the prompt on top of it.
    std::shared_ptr<ui::ViewController> served;
    delegate_->goto_mainBills(
        [&](const std::shared_ptr<ui::ViewController>& screen) { served = screen; });
    ui::testing::runUntilIdle();
    EXPECT_EQ(served, planner);
    EXPECT_FALSE(planner->presentedViewController());
    // With the full-screen prompt gone, the planner's view has to be back in a window, which a
    // block that shows something from it depends on.
    EXPECT_TRUE(planner->view()->window());
}

// The account editor opens on a phone only; nil opens nothing.
TEST_F(NavigationTest, OpeningAnAccountOnAPhoneOpensItsEditor) {
    openProfile();
    // Built in memory with no database row, since the fake reads nothing but the key.
    auto account = std::make_shared<BaseObject>();
    account->setPrimaryKey("A1");
    // The null request comes first because the valid one selects the accounts tab; after that, the
    // check that null leaves the tab alone could no longer be made.
    delegate_->goto_openBalance(nullptr);
    ui::testing::runUntilIdle();
    EXPECT_NE(tabs()->selectedIndex(), AppDelegate::kAccountsTab);
    delegate_->goto_openBalance(account);
    ui::testing::runUntilIdle();
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kAccountsTab);
    EXPECT_EQ(screenCalls(), (Calls{"account A1"}));
}

TEST_F(PadNavigationTest, OpeningAnAccountOnATabletOnlyShowsTheTab) {
    openProfile();
    auto account = std::make_shared<BaseObject>();
    account->setPrimaryKey("A1");
    delegate_->goto_openBalance(account);
    ui::testing::runUntilIdle();
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kAccountsTab);
    // The tablet's fake inherits the recording editor method, so an empty list means that the
    // method was not called, not that nobody was listening.
    EXPECT_TRUE(screenCalls().empty());
}

// On a tablet the planner may appear only on a later try: the block runs then, and a new
// transaction goes to the tablet planner's own editor.
TEST_F(PadNavigationTest, TheBlockRunsWhenThePlannerAppearsOnALaterTry) {
    openProfile();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(tabs()->viewControllers().front());
    // Held here so that the planner stays alive while it is off the navigation stack and the same
    // object can be put back later.
    auto planner = navigation->viewControllers().front();
    // Another screen stands in the planner's place for a while.
    auto other = ui::create<ui::ViewController>();
    navigation->setViewControllers({other}, false);
    delegate_->goto_newTransaction();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screenCalls().empty());
    // Each advance lets one retry come due. All three find the substitute screen, so the request
    // has to survive them without being served or dropped.
    for (int retry = 0; retry < 3; ++retry) {
        ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    }
    EXPECT_TRUE(screenCalls().empty());
    navigation->setViewControllers({planner}, false);
    ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    // On a tablet the planner's own gotoNewTransaction() is used, hence "pad new" where a phone
    // would record a segue.
    EXPECT_EQ(screenCalls(), (Calls{"category none", "pad new"}));
    // Served once: no retry is left behind.
    for (int step = 0; step < 5; ++step) {
        ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    }
    EXPECT_EQ(screenCalls().size(), 2u);
}

// A placeholder root never becomes the planner: the tries stop after 50 with a WARN line.
TEST_F(PadNavigationTest, ThePlaceholderStopsTheTriesAfterFiftyWithAWarning) {
    openProfile();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(tabs()->viewControllers().front());
    // A plain view controller that stays in place for the whole test, so that none of the tries
    // can succeed.
    navigation->setViewControllers({ui::create<ui::ViewController>()}, false);
    testing::LogCapture log;
    int served = 0;
    delegate_->goto_mainBills([&](const std::shared_ptr<ui::ViewController>&) { ++served; });
    ui::testing::runUntilIdle();
    // The first try and 48 retries, 0.1 s apart.
    for (int retry = 1; retry <= 48; ++retry) {
        ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    }
    EXPECT_FALSE(log.contains("did not appear after"));
    // The first try and 48 retries make 49, still without a warning. This advance makes the 50th
    // try, the one that gives up and logs.
    ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    EXPECT_TRUE(log.contains("did not appear after 50 tries"));
    EXPECT_EQ(log.flagOf("did not appear after"), kLogFlagWarning);
    // Ten more delays would bring out a retry that was still scheduled, seen either as a served
    // block or as a second warning.
    for (int step = 0; step < 10; ++step) {
        ui::testing::advance(AppDelegate::kMainScreenRetryDelay);
    }
    EXPECT_EQ(served, 0);
    int warnings = 0;
    // Messages are counted because contains() cannot tell one warning from several.
    for (const auto& message : log.messages()) {
        warnings += message.find("did not appear after") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
}

// The waiting requests that are not about the editor: the sync settings wait for the profile
// and the goal widgets' action runs when nothing else waited.
TEST_F(NavigationTest, SyncSettingsAndTheGoalWidgetWaitForTheProfile) {
    auto more = ui::create<FakeMore>();
    delegate_->setMoreViewController(more);
    auto goals = std::make_shared<FakeGoalsCoordinator>();
    delegate_->setGoalsWidgetActionViewCoordinator(goals);
    // No profile is open yet, so the request is only noted in its flag, although the screen that
    // would serve it is already known to the delegate.
    delegate_->openSyncView();
    EXPECT_TRUE(delegate_->needOpenSyncView());
    EXPECT_TRUE(screenCalls().empty());
    openProfile();
    delegate_->dataProviderInitialized();
    ui::testing::runUntilIdle();
    EXPECT_EQ(screenCalls(), (Calls{"sync"}));
    EXPECT_FALSE(delegate_->needOpenSyncView());
    EXPECT_EQ(goals->actions, 1);
    // A waiting list request goes before the widget's action.
    lock();
    delegate_->goto_allTransactions();
    unlock();
    EXPECT_EQ(goals->actions, 1);
    // These two calls reach the screen directly: their entries are expected without draining the
    // queue in between.
    delegate_->openMFASettings();
    delegate_->showBackupListAndShareBackup();
    EXPECT_EQ(screenCalls(), (Calls{"sync", "mfa", "backup"}));
}

// The banners' notifications set the flags the screens honour and switch tabs.
TEST_F(NavigationTest, BannersSwitchToTheTabThatHonoursThem) {
    delegate_->setMainBalanceController(rootOfTab(1));
    delegate_->setMoreViewController(rootOfTab(4));
    // The flag and the tab are checked straight after the post with no draining, so the delegate
    // has to handle the notification within the post itself.
    fnd::NotificationCenter::defaultCenter().post(AppDelegate::kOnlineBankingBannerNotification);
    EXPECT_TRUE(delegate_->needShowOnlineBanking());
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kAccountsTab);
    fnd::NotificationCenter::defaultCenter().post(AppDelegate::kSyncBannerNotification);
    EXPECT_TRUE(delegate_->needShowSync());
    EXPECT_EQ(tabs()->selectedIndex(), AppDelegate::kMoreTab);
}

TEST_F(NavigationTest, SplitScreenChangesAreAnnouncedOnlyWhenTheyChange) {
    testing::NotificationCounter changes(CommonAppDelegate::kChangeSplitScreenModeNotification);
    // Starting from false, only the second value (false to true) and the fourth (true to false)
    // are changes, so five calls give two announcements. The first false also shows that setting
    // the initial value again counts as no change.
    for (bool split : {false, true, true, false, false}) {
        delegate_->setShowOnSplitScreen(split);
        EXPECT_EQ(UIKitEnvironment::shared()->showOnSplitScreen(), split);
    }
    EXPECT_EQ(changes.count, 2);
}

// Sync activities counted from worker threads never leave the count below 0, and the iCloud
// indicator hears of every change.
TEST_F(NavigationTest, SyncActivityCountsFromAnyThreadAndNeverDropsBelowZero) {
    auto indicator = std::make_shared<FakeIndicator>();
    delegate_->setICloudIndicatorDelegate(indicator);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        // Four threads with 25 calls each give 100 activities, enough for lost updates to show if
        // the count were changed on the workers without care.
        workers.emplace_back([] {
            for (int j = 0; j < 25; ++j) {
                beginSyncActivity();
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // The workers are done, yet the count is still 0: a call from another thread only queues its
    // change, and the main queue has not been drained.
    EXPECT_EQ(delegate_->indicatorShowSyncRun(), 0);
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->indicatorShowSyncRun(), 100);
    EXPECT_EQ(indicator->reloads, 100);
    std::thread worker([] {
        // Three more ends than the 100 begins, so without a floor the count would come to -3.
        for (int j = 0; j < 103; ++j) {
            endSyncActivity();
        }
    });
    worker.join();
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->indicatorShowSyncRun(), 0);
    // Shows that the floor applies to the stored count and not just to the value read. From 0 one
    // begin gives 1; from a hidden -3 it would give -2.
    beginSyncActivity();
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->indicatorShowSyncRun(), 1);
}

TEST_F(NavigationTest, TheNetworkIndicatorIsSetOnTheMainThread) {
    std::thread worker([] { showNetworkActivityIndicator(); });
    worker.join();
    // Still off after the worker has finished, because its call is only queued for the main thread
    // until the next line drains the queue.
    EXPECT_FALSE(app_->isNetworkActivityIndicatorVisible());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(app_->isNetworkActivityIndicatorVisible());
    // Called on the main thread, where the change takes effect at once, so no draining is needed
    // before the check.
    hideNetworkActivityIndicator();
    EXPECT_FALSE(app_->isNetworkActivityIndicatorVisible());
}

// Behind the password screen the iCloud question waits for it to close; without it the
// question counts as asked at once.
TEST_F(NavigationTest, TheFirstRunQuestionWaitsForThePasswordScreen) {
    lock();
    delegate_->showFirstRunAlert();
    EXPECT_TRUE(delegate_->needShowUseiCloud());
    EXPECT_FALSE(AppWideSettings::askedUseiCloud());
    // Stands for the password screen having closed. It has to come before the next call, which
    // looks at whether that screen is still there.
    delegate_->setAuthNavigationController(nullptr);
    delegate_->showUseiCloudIfNeed();
    EXPECT_FALSE(delegate_->needShowUseiCloud());
    EXPECT_TRUE(AppWideSettings::askedUseiCloud());
    // Nothing waited: nothing happens.
    AppWideSettings::setAskedUseiCloud(false);
    delegate_->showUseiCloudIfNeed();
    EXPECT_FALSE(AppWideSettings::askedUseiCloud());
}

TEST_F(NavigationTest, TheOutOfDateAlertOpensTheStoreOnlyWhenItCan) {
    for (bool canOpen : {false, true}) {
        app_->setCanOpenURLHandler([canOpen](const std::string&) { return canOpen; });
        // The application keeps a growing list of opened addresses, so each pass compares with the
        // count from before its own tap: no change when opening is refused, one more when it is
        // allowed.
        const size_t opened = app_->openedURLs().size();
        fnd::NotificationCenter::defaultCenter().post(AppDelegate::kDeprecatedApiNotification);
        ui::testing::runUntilIdle();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(
            delegate_->window()->rootViewController()->presentedViewController());
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->actions().size(), 2u);
        ui::testing::tapAlertButton(alert->actions()[1]->title());
        ui::testing::runUntilIdle();
        EXPECT_EQ(app_->openedURLs().size(), opened + (canOpen ? 1 : 0));
    }
    app_->setCanOpenURLHandler(nullptr);
}

// The launch installs the interface client's delegate over this launch's session settings; an
// out-of-date reply heard through it shows the update message once.
TEST_F(NavigationTest, TheLaunchInstallsTheInterfaceDelegateWhoseOutOfDateReplyShowsTheAlert) {
    auto installed = delegate_->apiClientDelegate();
    ASSERT_TRUE(installed);
    auto client = OVOrvaneCloudService::sharedInstance().apiClient();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->delegate(), installed);
    // The delegate and the installed interface delegate must share one settings object, because
    // the out-of-date state set through one is read through the other below.
    EXPECT_EQ(installed->settings(), delegate_->appSessionSettings());
    EXPECT_EQ(installed->cognitoCredentialsProvider(),
              OVOrvaneCloudService::sharedInstance().credentialsProvider());

    auto outOfDate = std::make_shared<OVAPIError>("App/NeedUpdateApp", std::nullopt, std::nullopt);
    // The same reply is delivered twice, as can happen when several requests are under way, before
    // the queue gets a chance to show anything.
    installed->apiClientDidReceiveAPIError(*client, outOfDate);
    installed->apiClientDidReceiveAPIError(*client, outOfDate);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(delegate_->appSessionSettings()->isAPIDeprecated());
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(
        delegate_->window()->rootViewController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>(
                                    InterfaceLanguage::localizedString("AppVersionIsOutOfDateMessage")));
    // Filled in by the refused call. Once the interface is marked as out of date, a further
    // request is turned down before it is sent, and the caller learns why through this error.
    std::optional<fnd::Error> refusal;
    EXPECT_FALSE(installed->apiClientShouldSendRequest(*client, OVTestAPIRequest(), refusal));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->domain, kOrvaneAccountErrorDomain);
}

// A failed replacement of the online-banking customer ends the wait view and shows the error;
// a successful one only ends the wait view.
TEST_F(NavigationTest, AReplacedCustomerShowsOnlyAnError) {
    auto root = delegate_->window()->rootViewController();
    // Posted without an object, which means success. The failing case below differs only in
    // carrying a NotificationError as its object.
    fnd::NotificationCenter::defaultCenter().post(AppDelegate::kOBReplaceCustomerNotification);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    fnd::Notification failed;
    failed.name = AppDelegate::kOBReplaceCustomerNotification.c_str();
    failed.object = std::make_shared<NotificationError>(fnd::Error(
        "Banking", 7, {{fnd::kLocalizedDescriptionKey, fnd::Value("The bank refused")}}));
    fnd::NotificationCenter::defaultCenter().post(failed);
    ui::testing::runUntilIdle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController());
    ASSERT_TRUE(alert);
    // The text comes from the error's localized description, not from its domain or code.
    EXPECT_EQ(alert->message(), std::optional<std::string>("The bank refused"));
}

TEST_F(NavigationTest, WhatsNewShowsOnlyAChangedText) {
    std::shared_ptr<FakeWhatsNew> screen;
    bool changed = false;
    // Every call makes a new screen and leaves it in `screen`. The locals are captured by
    // reference, so changing `changed` later affects the next screen without registering the
    // factory again.
    ControllerRegistry::add(WhatsNewScreen::kControllerID, [&] {
        screen = ui::create<FakeWhatsNew>();
        screen->changed = changed;
        return screen;
    });
    auto root = delegate_->window()->rootViewController();
    delegate_->showWhatsNewAlertIfNeed();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(screen);
    // The view model is bound even when nothing is shown, since the screen needs it before it can
    // say whether its text has changed.
    EXPECT_TRUE(screen->bound);
    EXPECT_FALSE(root->presentedViewController());

    changed = true;
    delegate_->showWhatsNewAlertIfNeed();
    ui::testing::runUntilIdle();
    auto sheet =
        std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(sheet->topViewController(), screen);
    // Runs the handler that the delegate gave to the screen. Had none been set, calling the empty
    // std::function would throw instead of quietly doing nothing.
    screen->close();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
}

// After an unlock of a protected profile the image service is asked; its answer from a worker
// thread presents the recompression screen on the main thread.
TEST_F(NavigationTest, TheRecompressionScreenFollowsTheServicesAnswer) {
    ControllerRegistry::add(kImageProcessingControllerID,
                            [] { return ui::create<ui::ViewController>(); });
    // The handlers are kept instead of being answered on the spot, so the test chooses when the
    // answer comes and from which thread.
    std::vector<std::function<void(bool)>> handlers;
    NavigationServices::shared().checkNeedForImageProcessing =
        [&](std::function<void(bool)> handler) { handlers.push_back(std::move(handler)); };
    auto root = delegate_->window()->rootViewController();
    delegate_->checkNeedForProcessing();
    ASSERT_EQ(handlers.size(), 1u);
    handlers[0](false);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->showImageProcessing());
    EXPECT_FALSE(root->presentedViewController());

    // The same handler is used a second time, now with a yes from another thread.
    std::thread service([&] { handlers[0](true); });
    service.join();
    // The flag is up as soon as the worker has answered, while the presentation waits for the main
    // queue. Code reading the flag may therefore see it before any sheet exists.
    EXPECT_TRUE(delegate_->showImageProcessing());
    EXPECT_FALSE(root->presentedViewController());
    ui::testing::runUntilIdle();
    auto sheet =
        std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isModalInPresentation());
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
}

TEST_F(NavigationTest, AppearanceFollowsLanguageAndTextSize) {
    // No language is really changed; the notification alone has to make the delegate apply the
    // texts again, so the title is compared with the current language.
    fnd::NotificationCenter::defaultCenter().post(InterfaceLanguage::kChangeLanguageNotification);
    // This title applies only to buttons inside a search bar, so other buttons keep their own. The
    // result is empty when no title was set for that combination.
    auto title = ui::Appearance::whenContainedInInstancesOfClass<ui::Button, ui::SearchBar>()
                     .get<std::string>("title");
    ASSERT_TRUE(title);
    EXPECT_EQ(*title, InterfaceLanguage::localizedString("CancelButtonTitle"));
}

// The tablet's shared keypad is the editor kit's "UICalculatorKeyboard", made on first read
// (none while the layout is not registered) and kept; the kit reaches it through the shell's
// environment.
TEST_F(NavigationTest, SharedObjectsAreMadeOnceAndKept) {
    // Another test in the same process may have registered the layout already, so it is removed
    // first to make sure that the first read finds none.
    ui::Layouts::remove(UICalculatorKeyboard::kClassName);
    EXPECT_FALSE(delegate_->keyboardForPopover());
    EditorKit::registerServices();
    // A failed read must not be remembered: the delegate answered with nothing a moment ago and
    // now, with the layout registered, has to make the keypad.
    auto keyboard = delegate_->keyboardForPopover();
    EXPECT_TRUE(std::dynamic_pointer_cast<UICalculatorKeyboard>(keyboard));
    EXPECT_EQ(delegate_->keyboardForPopover(), keyboard);
    // A newly made environment returns the very same keypad, so it takes it from the delegate
    // rather than making its own.
    EXPECT_EQ(ShellUIKitEnvironment(nullptr).calculatorKeyboard(), keyboard);
    EXPECT_EQ(delegate_->imagePickerController(),
              UIKitEnvironment::shared()->imagePickerController());
}

// On a tablet code without a screen presents from the tab bar controller, or from the cover's
// controller while the tab bar controller presents one.
TEST_F(PadNavigationTest, RootViewControllerOnATabletIsTheTabBarController) {
    EXPECT_EQ(delegate_->rootViewController(), delegate_->mainTabBarController());
    auto registered = ui::create<ui::TabBarController>();
    delegate_->setMainTabbarController(registered);
    EXPECT_EQ(delegate_->rootViewController(), registered);
    // The cover's controller is used only while the tab bar controller presents one.
    auto tabBar = tabs();
    delegate_->setMainTabbarController(tabBar);
    auto cover = ui::create<ui::ViewController>();
    delegate_->setBackBackgroundViewController(cover);
    // Having a cover controller is not enough: the tab bar controller presents nothing yet, so it
    // is still the one to present from.
    EXPECT_EQ(delegate_->rootViewController(), tabBar);
    // What is presented here is a third controller, not the cover, so the last check shows that
    // the answer is the stored cover and not whatever happens to be on top.
    tabBar->presentViewController(ui::create<ui::ViewController>(), false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(tabBar->presentedViewController());
    EXPECT_EQ(delegate_->rootViewController(), cover);
}

}  // namespace
}  // namespace orv
