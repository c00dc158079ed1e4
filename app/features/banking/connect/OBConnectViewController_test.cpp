// The connect screen over scripted connection-list services, a router of scripted providers and
// a checker that records what it is asked: the rows for each state of the list, signing in, the
// taps that start a check and what a check's answer leads to, the Salt Edge branch and the
// provider panel's choice.

#include <gtest/gtest.h>

#include "app/core/model/Balance.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/features/banking/base/OBAccountListViewController.h"
#include "app/features/banking/connect/OBConnectScreens.h"
#include "app/features/banking/connect/OBConnectView.h"
#include "app/features/banking/connect/OBConnectViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ScriptedConnectionService;

// Records each check and keeps its completion for the test to answer.
class RecordingChecker : public OBRequirementsChecker {
public:
    // Nothing is answered here. The record takes the bank and the renewal flag as they stand at
    // the moment of the call, so what the screen sets on the checker must be set before it asks.
    // Without a bank the record reads "?" and -1, which can't be confused with the fresh Plaid
    // bank, whose code is "" and source 3.
    void checkRequirements(uint64_t requirements, Completion completion) override {
        checks.push_back({requirements, bank() ? bank()->bankCode() : "?",
                          bank() ? bank()->source() : -1, needsRenewConnectionOnError()});
        // One completion is kept at a time: a second check made before the first is answered
        // replaces it, and the first is then never called.
        completion_ = std::move(completion);
    }
    // Recorded as set 0, the same value as kAllRequirements, so both ways of asking for everything
    // look alike in `checks`.
    void checkAllRequirementsWithCompletionBlock(Completion completion) override {
        checkRequirements(0, std::move(completion));
    }
    // Ends the waiting check the way a test wants it. A false `result` with an error stands for a
    // failure, a false `result` without one for a cancel.
    void answer(bool result, bool reselect, std::optional<fnd::Error> error,
                std::optional<std::string> code) {
        // Taken out of the member before it runs, so a completion that starts another check can
        // store the next one without replacing the function being executed.
        auto completion = std::move(completion_);
        // A failed assertion leaves only this function; the test that called it goes on.
        ASSERT_TRUE(completion) << "no check is waiting";
        completion(result, reselect, error, code);
    }
    // The fields are filled by position in checkRequirements, so their order here and there has to
    // change together.
    struct Check {
        uint64_t requirements;
        std::string bankCode;
        int64_t source;
        bool renews;
    };
    std::vector<Check> checks;

private:
    Completion completion_;
};

// The name is what the row shows and what rows() returns; the code is what a tap has to bring to
// the check. The codes in use are also in the scripted providers' caches, so the router has a bank
// for a tapped row.
std::shared_ptr<OBConnection> connectionOf(const std::string& service, const std::string& code,
                                           const std::string& name) {
    auto connection = std::make_shared<OBConnection>();
    connection->serviceProviderId = service;
    connection->connectionId = "conn-" + code;
    connection->bankCode = code;
    connection->bankName = name;
    connection->status = "active";
    return connection;
}

// The functions handed to the checker factory, the panel's environment and the screen capture the
// fixture and read its members when called. A test can therefore change `country` or `signedIn`
// without installing anything again, but the two global hooks must not outlive the fixture.
class ConnectScreenTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        ActivityManager::resetSharedInstance();
        SaltedgeScreens::registerServices();
        OBConnectScreens::registerServices();
        checker = std::make_shared<RecordingChecker>();
        // The factory gives out the same checker every time, so a test that shows the screen more
        // than once finds all the checks in one list and clears it between rounds.
        OBRequirementsChecker::setFactory([this] { return checker; });
        settings = SettingsHandler::initWithSettingsFilePath(folder.path() / "settings.plist");
        // With no provider stored, the country decides which one the panel starts with.
        settings->setCurrentOBProvider(std::nullopt);
        OBConnectView::setEnvironment({[this] { return settings; }, [this] { return country; }});
        // These are the banks the router can find: "harbor_se" at source 1 and two banks at source
        // 3. The code "ins_unknown", which one case below reports, is in neither cache.
        saltEdge->cacheAnswer = {testing::testBankOf("harbor_se", 1)};
        plaid->cacheAnswer = {testing::testBankOf("ins_orv_harbor", 3),
                              testing::testBankOf("ins_orv_cove", 3)};
        // The router, its banks logic and its accounts logic share the same two provider objects,
        // so a script set on one of them is seen along each path.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{saltEdge, plaid};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager->setObProvidersLogic(router);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
    }
    // The factory and the environment hold `this` and are taken back first. The loop is drained
    // after the window is released, while the fixture's members still exist, so work left for a
    // next turn doesn't run on destroyed objects.
    void TearDown() override {
        OBRequirementsChecker::setFactory(nullptr);
        OBConnectView::setEnvironment({});
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
    }

    // The screen first in a presented stack over a list of the two services, signed in or not.
    std::shared_ptr<OBConnectViewController> show(std::shared_ptr<Balance> balance = nullptr) {
        // Each call makes a new list and a new screen over the same two services, so their scripts
        // and call counts carry over. A signed-in screen starts its load during this call, which
        // is why tests script the services before it.
        list = OBConnectionListController::make({first, second});
        screen = ui::create<OBConnectViewController>();
        // The mode stays "add accounts" even when an account is passed; the account alone is what
        // turns the next screen's mode into another one.
        screen->setMode(OBAccountListViewController::kModeAddAccounts);
        screen->setBalance(std::move(balance));
        screen->setObConfigurationManager(manager);
        screen->setProvidersLogic(router);
        screen->setConnectionListController(list);
        screen->setSignedInCheck([this] { return signedIn; });
        // The list reports to the screen from before it is presented, so the state changes of the
        // first load already reach its rows.
        list->setDelegate(screen);
        stack = ui::create<ui::NavigationController>(screen);
        window_->rootViewController()->presentViewController(stack, false, nullptr);
        ui::testing::runUntilIdle();
        // Rows and buttons get their frames here, before a test taps them.
        window_->layoutIfNeeded();
        return screen;
    }
    // The loop is drained before each look at the condition, so work put off to the next turn is
    // done by then. The result is false when the condition doesn't come true within the limit, so
    // callers assert on it.
    bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::runUntilIdle();
                return condition();
            },
            20);
    }
    // What each row is: "loading", "error", or the connection's bank name.
    std::vector<std::string> rows() const {
        // The general row is tried last, so a loading or error model is named by its own kind
        // first. A model of none of the three kinds is left out, which makes the result shorter
        // than the screen's array.
        std::vector<std::string> out;
        for (const auto& model : screen->viewModelsArray()) {
            if (std::dynamic_pointer_cast<LoadingIndicatorViewModel>(model)) {
                out.push_back("loading");
            } else if (std::dynamic_pointer_cast<ErrorViewModel>(model)) {
                out.push_back("error");
            } else if (const auto row = std::dynamic_pointer_cast<GeneralTableCellViewModel>(model)) {
                out.push_back(row->title());
            }
        }
        return out;
    }
    std::shared_ptr<ui::ViewController> top() const {
        return stack ? stack->topViewController() : nullptr;
    }
    // Follows the chain of presented controllers from the stack to its end. With nothing presented
    // the walk stops at the stack itself, which is no alert, so the result is null; the same goes
    // for any other controller on top.
    std::shared_ptr<ui::AlertController> shownAlert() const {
        std::shared_ptr<ui::ViewController> presented = stack;
        while (presented && presented->presentedViewController()) {
            presented = presented->presentedViewController();
        }
        return std::dynamic_pointer_cast<ui::AlertController>(presented);
    }

    fnd::testing::TemporaryFolder folder;
    std::shared_ptr<SettingsHandler> settings;
    std::string country = "DE";
    bool signedIn = true;
    std::shared_ptr<RecordingChecker> checker;
    // The first argument is the provider's source and matches the source of the banks it caches: 1
    // here, 3 for the Plaid script.
    std::shared_ptr<testing::ScriptedBankProvider> saltEdge =
        std::make_shared<testing::ScriptedBankProvider>(1, "orvane-se");
    std::shared_ptr<testing::ScriptedBankProvider> plaid =
        std::make_shared<testing::ScriptedBankProvider>(3, "orvane-plaid");
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::shared_ptr<OBConfigurationManager> manager = std::make_shared<OBConfigurationManager>(nullptr);
    // This service is handed to the list first, yet its rows come second, because "Plaid" sorts
    // before "Saltedge".
    std::shared_ptr<ScriptedConnectionService> first =
        std::make_shared<ScriptedConnectionService>("Saltedge");
    std::shared_ptr<ScriptedConnectionService> second =
        std::make_shared<ScriptedConnectionService>("Plaid");
    std::shared_ptr<OBConnectionListController> list;
    // The screen and its stack are those of the latest show(); an earlier pair is replaced.
    std::shared_ptr<OBConnectViewController> screen;
    std::shared_ptr<ui::NavigationController> stack;
    std::shared_ptr<ui::Window> window_;
};

// The description is the text the alert has to show word for word.
fnd::Error relayDown() {
    return fnd::Error("OrvaneErrorDomain", 2, {{fnd::kLocalizedDescriptionKey, fnd::Value("The relay is down")}});
}

// Each state of the connection list gives its rows, and a tap maps to the right connection.
TEST_F(ConnectScreenTest, RowsFollowTheListsStateAndATapOpensTheRowsConnection) {
    // The two flags choose the list's state: none set is a full load, one a partial load, both a
    // failure.
    struct Case {
        const char* name;
        bool firstFails;
        bool secondFails;
        std::vector<std::string> rows;
        // The bank a tap on the row opens ("" none).
        int64_t tappedRow;
        std::string opened;
    };
    // Traced for the partial load: Plaid fails, so the rows are the error and "Harbor Savings".
    // Row 1 less the error row is connection 0, "harbor_se", while row 0 has no connection and
    // starts no check. In a full load nothing is subtracted, so row 1 is connection 1, again
    // "harbor_se".
    const std::vector<Case> cases = {
        // The list merges the services' answers in the order of their ids.
        {"loaded", false, false, {"Harbor Plaid", "Harbor Savings"}, 0, "ins_orv_harbor"},
        {"loaded second row", false, false, {"Harbor Plaid", "Harbor Savings"}, 1, "harbor_se"},
        {"partial: the error row first", false, true, {"error", "Harbor Savings"}, 1, "harbor_se"},
        {"partial: the error row opens nothing", false, true, {"error", "Harbor Savings"}, 0, ""},
        {"failed: the error row alone", true, true, {"error"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists are filled again in every round, since a failing case before it emptied them.
        first->list = ScriptedConnectionService::ConnectionList{
            connectionOf("Saltedge", "harbor_se", "Harbor Savings")};
        second->list = ScriptedConnectionService::ConnectionList{
            connectionOf("Plaid", "ins_orv_harbor", "Harbor Plaid")};
        // A failing service answers an error and no list.
        if (c.firstFails) first->list.reset();
        if (c.secondFails) second->list.reset();
        // The error is set or cleared in each round too; one left over from a failing case would
        // spoil the next full load.
        first->error = c.firstFails ? std::optional(relayDown()) : std::nullopt;
        second->error = c.secondFails ? std::optional(relayDown()) : std::nullopt;
        checker->checks.clear();
        show();
        ASSERT_TRUE(settle([&] { return rows() == c.rows; })) << ::testing::PrintToString(rows());
        // The models alone don't prove that the table was reloaded, so its own row count is
        // compared as well.
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), int64_t(c.rows.size()));
        ASSERT_TRUE(ui::input::tapRow(screen->tableView(), {0, c.tappedRow}));
        ui::testing::runUntilIdle();
        if (c.opened.empty()) {
            EXPECT_TRUE(checker->checks.empty());
        } else {
            ASSERT_EQ(checker->checks.size(), 1u);
            EXPECT_EQ(checker->checks[0].bankCode, c.opened);
            EXPECT_EQ(checker->checks[0].requirements, 0u) << "a known bank needs every step";
            // The flag was recorded when the check was made, so this also shows that the screen
            // had set it before asking.
            EXPECT_TRUE(checker->checks[0].renews);
        }
        // The next show() presents on the same root controller, which can present only one
        // controller at a time, so this stack has to be gone first.
        window_->rootViewController()->dismissViewControllerAnimated(false, nullptr);
        ASSERT_TRUE(settle([&] { return !window_->rootViewController()->presentedViewController(); }));
    }
}

TEST_F(ConnectScreenTest, TheErrorRowsRetryReloadsAndAHeldListShowsOneLoadingRow) {
    // Both services must fail here: with only one failing, the other's connections would follow
    // the error row.
    first->list.reset();
    second->list.reset();
    first->error = relayDown();
    second->error = relayDown();
    show();
    ASSERT_TRUE(settle([&] { return rows() == std::vector<std::string>{"error"}; }));
    // One call shows that a failed load isn't repeated on its own; the second has to come from the
    // retry.
    EXPECT_EQ(first->listCalls, 1);
    // The retry: a second load, held, shows the loading row alone; released, the connections.
    first->error.reset();
    // The new answers are in place before the tap, because the retry asks the services again at
    // once.
    second->error.reset();
    first->list = ScriptedConnectionService::ConnectionList{
        connectionOf("Saltedge", "harbor_se", "Harbor Savings")};
    // An empty list without an error is a good answer that adds no row, so the final state is a
    // full load and not a partial one.
    second->list = ScriptedConnectionService::ConnectionList{};
    // Only one service is held. That is enough to keep the whole list loading, so no connections
    // appear until it is released.
    first->hold = true;
    const auto retry = ui::input::findView("obconnect.row.0.retry");
    ASSERT_TRUE(retry);
    ui::input::tap(retry);
    ASSERT_TRUE(settle([&] { return rows() == std::vector<std::string>{"loading"}; }))
        << ::testing::PrintToString(rows());
    EXPECT_EQ(first->listCalls, 2);
    first->release();
    EXPECT_TRUE(settle([&] { return rows() == std::vector<std::string>{"Harbor Savings"}; }))
        << ::testing::PrintToString(rows());
}

TEST_F(ConnectScreenTest, SignedOutNothingLoadsUntilTheUserSignsInAndThenOnce) {
    // Set before show(), which would otherwise load the list.
    signedIn = false;
    first->list = ScriptedConnectionService::ConnectionList{
        connectionOf("Saltedge", "harbor_se", "Harbor Savings")};
    second->list = ScriptedConnectionService::ConnectionList{};
    show();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(first->listCalls, 0);
    // The flag that allows a single load is still unused. If showing the screen while signed out
    // had set it, the later sign-in would load nothing.
    EXPECT_FALSE(screen->connectionStartLoad());
    // Another user change while still signed out loads nothing either.
    fnd::NotificationCenter::defaultCenter().post(OBConnectViewController::kUserChangedNotification);
    EXPECT_EQ(first->listCalls, 0);
    signedIn = true;
    // The notification says nothing about who is signed in; the screen asks its check again, so
    // `signedIn` has to change before the post.
    fnd::NotificationCenter::defaultCenter().post(OBConnectViewController::kUserChangedNotification);
    ASSERT_TRUE(settle([&] { return rows() == std::vector<std::string>{"Harbor Savings"}; }));
    fnd::NotificationCenter::defaultCenter().post(OBConnectViewController::kUserChangedNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(first->listCalls, 1) << "the list loads once";
}

// What the check's answer leads to: the pushed account selection and its mode, the reported
// bank, an alert for an error, nothing for a cancel.
TEST_F(ConnectScreenTest, ACheckedBankGoesOnToTheAccountSelectionWithItsMode) {
    // `reselect` and `reportedCode` are what the check answers, `bank` and `mode` what the pushed
    // selection must have.
    struct Case {
        const char* name;
        bool withAccount;
        bool result;
        bool reselect;
        std::optional<std::string> reportedCode;
        std::optional<fnd::Error> error;
        // The pushed selection's bank and mode, or "" when nothing is pushed.
        std::string bank;
        OBControllerMode mode;
        bool alert;
    };
    // The mode is 4 when accounts are added and 0 with an account, but 5 when the accounts must be
    // chosen again, even though that case has an account too. A reported code replaces the tapped
    // bank only if the router knows it: "ins_orv_cove" does, while "ins_unknown" leaves
    // "ins_orv_harbor". In the last two cases nothing is pushed and the mode isn't compared.
    const std::vector<Case> cases = {
        {"adding", false, true, false, std::nullopt, std::nullopt, "ins_orv_harbor", 4, false},
        {"for an account", true, true, false, std::nullopt, std::nullopt, "ins_orv_harbor", 0, false},
        {"renewed", true, true, true, std::nullopt, std::nullopt, "ins_orv_harbor", 5, false},
        {"the provider reports another bank", false, true, false, std::string("ins_orv_cove"),
         std::nullopt, "ins_orv_cove", 4, false},
        {"a reported bank the router lacks", false, true, false, std::string("ins_unknown"),
         std::nullopt, "ins_orv_harbor", 4, false},
        {"failed", false, false, false, std::nullopt, relayDown(), "", 4, true},
        {"cancelled", false, false, false, std::nullopt, std::nullopt, "", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first->list = ScriptedConnectionService::ConnectionList{};
        // Only this service has a connection, so row 0 is the Plaid bank in every case.
        second->list = ScriptedConnectionService::ConnectionList{
            connectionOf("Plaid", "ins_orv_harbor", "Harbor Plaid")};
        checker->checks.clear();
        show(c.withAccount ? Balance::create() : nullptr);
        ASSERT_TRUE(settle([&] { return rows().size() == 1; }));
        ASSERT_TRUE(ui::input::tapRow(screen->tableView(), {0, 0}));
        ui::testing::runUntilIdle();
        ASSERT_EQ(checker->checks.size(), 1u);
        checker->answer(c.result, c.reselect, c.error, c.reportedCode);
        if (c.bank.empty()) {
            ui::testing::runUntilIdle();
            EXPECT_EQ(top(), screen);
            // After a failure or a cancel the screen holds no chosen bank, so nothing of this
            // attempt remains for the next one.
            EXPECT_EQ(screen->selectedBank(), nullptr);
            // Both cases answer false; the error alone decides whether an alert comes up.
            EXPECT_EQ(shownAlert() != nullptr, c.alert);
            if (c.alert) {
                EXPECT_EQ(shownAlert()->message().value_or(""), "The relay is down");
            }
        } else {
            // The push happens on the turn after the answer, so it has to be waited for and can't
            // be checked straight away.
            ASSERT_TRUE(settle([&] {
                return std::dynamic_pointer_cast<OBAccountListViewController>(top()) != nullptr;
            }));
            const auto selection = std::dynamic_pointer_cast<OBAccountListViewController>(top());
            ASSERT_TRUE(selection->bank());
            EXPECT_EQ(selection->bank()->bankCode(), c.bank);
            EXPECT_EQ(selection->mode(), c.mode);
            EXPECT_EQ(selection->balance(), screen->balance());
            EXPECT_EQ(selection->obConfigurationManager(), manager);
            // With the screen as its delegate, the selection's requests to renew or reconnect a
            // bank come back here.
            EXPECT_EQ(selection->delegate(), screen);
        }
        window_->rootViewController()->dismissViewControllerAnimated(false, nullptr);
        ASSERT_TRUE(settle([&] { return !window_->rootViewController()->presentedViewController(); }));
    }
}

TEST_F(ConnectScreenTest, ConnectGoesThroughTheChosenProvider) {
    first->list = ScriptedConnectionService::ConnectionList{};
    second->list = ScriptedConnectionService::ConnectionList{};
    // Plaid: a fresh bank of empty code checked for the data provider and the connection only.
    country = "US";
    // The panel picks its provider while the screen is shown, so the country is set before this
    // call.
    show();
    ASSERT_EQ(screen->connectView()->currentProvider(), OBConnectView::kProviderPlaid);
    ui::input::tap(screen->connectView()->connectButton.lock());
    ASSERT_EQ(checker->checks.size(), 1u);
    EXPECT_EQ(checker->checks[0].requirements, OBConnectViewController::kProviderAndConnection);
    // The sum is written out as well (4 | 8 = 12), so a change to the constant doesn't go
    // unnoticed.
    EXPECT_EQ(checker->checks[0].requirements, 12u);
    // The empty code is that of a real bank object; with no bank at all the record would read "?".
    EXPECT_EQ(checker->checks[0].bankCode, "");
    EXPECT_EQ(checker->checks[0].source, 3);
    // The Link page's institution comes back as the check's bank code.
    checker->answer(true, false, std::nullopt, std::string("ins_orv_cove"));
    // The fresh bank has no code of its own, so the selection can only have got this one by
    // looking up the reported code in the router.
    ASSERT_TRUE(settle([&] {
        return std::dynamic_pointer_cast<OBAccountListViewController>(top()) != nullptr;
    }));
    EXPECT_EQ(std::dynamic_pointer_cast<OBAccountListViewController>(top())->bank()->bankCode(),
              "ins_orv_cove");
    window_->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !window_->rootViewController()->presentedViewController(); }));

    // Salt Edge, without an account, first in a presented stack: the Salt Edge bank list comes
    // onto that stack, adding accounts, and shows there (the white look's container keeps the
    // stack on screen); no check.
    country = "DE";
    // The Plaid check is removed, so that an empty list further down means that Salt Edge asked
    // for none.
    checker->checks.clear();
    show();
    ASSERT_EQ(screen->connectView()->currentProvider(), OBConnectView::kProviderSaltEdge);
    ui::input::tap(screen->connectView()->connectButton.lock());
    const auto saltEdgeList = [this] {
        return std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(top());
    };
    ASSERT_TRUE(settle([&] { return saltEdgeList() != nullptr; }));
    // The presented controller is still the same stack, so the bank list was pushed onto it and
    // not presented over it.
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), stack);
    EXPECT_EQ(saltEdgeList()->mode(), OBAccountListViewController::kModeAddAccounts);
    EXPECT_EQ(saltEdgeList()->balance(), nullptr);
    EXPECT_EQ(saltEdgeList()->view()->window(), window_) << "the list is not on screen";
    EXPECT_TRUE(checker->checks.empty());
    window_->rootViewController()->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !window_->rootViewController()->presentedViewController(); }));

    // Pushed onto another screen's stack (the phone's accounts tab), with an account: the Salt
    // Edge list comes above the connect screen, binding that account.
    const auto account = Balance::create();
    show(account);
    auto below = ui::create<ui::ViewController>();
    // show() makes the screen the first in its stack, so another controller is put below it
    // afterwards to get the pushed arrangement.
    stack->setViewControllers({below, screen}, false);
    ui::testing::runUntilIdle();
    ui::input::tap(screen->connectView()->connectButton.lock());
    ASSERT_TRUE(settle([&] { return saltEdgeList() != nullptr; }));
    // The whole stack is compared, since a list that replaced the connect screen would also be on
    // top.
    EXPECT_EQ(stack->viewControllers(),
              (std::vector<std::shared_ptr<ui::ViewController>>{below, screen, saltEdgeList()}));
    // The screen itself was set to add accounts; the account it holds turns that into binding.
    EXPECT_EQ(saltEdgeList()->mode(), OBAccountListViewController::kModeBindAccount);
    EXPECT_EQ(saltEdgeList()->balance(), account);
    EXPECT_EQ(saltEdgeList()->view()->window(), window_) << "the list is not on screen";
}

// The provider: stored first, else by country without storing; a choice is stored.
TEST_F(ConnectScreenTest, TheProviderIsTheStoredOneElseTheCountrysAndAChoiceIsKept) {
    // `title` is only the beginning of the button's title. The space in "Plaid " belongs to it and
    // leaves room for text after the name.
    struct Case {
        const char* country;
        std::optional<std::string> stored;
        std::string provider;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"CA", std::nullopt, "Plaid", "Plaid "},
        {"US", std::nullopt, "Plaid", "Plaid "},
        {"GB", std::nullopt, "SaltEdge", "Salt Edge"},
        {"US", std::string("SaltEdge"), "SaltEdge", "Salt Edge"},
        {"DE", std::string("Plaid"), "Plaid", "Plaid "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + " " + c.stored.value_or("-"));
        country = c.country;
        settings->setCurrentOBProvider(c.stored);
        // The panel is loaded by itself, without a screen, and after the country and the stored
        // value are set, because it reads both through the environment.
        auto panel = OBConnectView::loadFromNib();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->currentProvider(), c.provider);
        const auto button = panel->selectProviderButton.lock();
        EXPECT_FALSE(button->isHidden());
        EXPECT_FALSE(panel->arrowImageView.lock()->isHidden());
        EXPECT_TRUE(panel->activityIndicatorView.lock()->isHidden());
        // With position 0, rfind can match only at the very start, so this is a prefix test.
        EXPECT_EQ(button->titleForState(ui::ControlStates::Normal).value_or("").rfind(c.title, 0), 0u)
            << button->titleForState(ui::ControlStates::Normal).value_or("");
        // A case without a stored value must still have none, or the country would no longer count
        // from then on.
        EXPECT_EQ(settings->currentOBProvider(), c.stored) << "the default is never stored";
    }

    // Choosing through the sheet stores the choice and retitles the panel.
    settings->setCurrentOBProvider(std::nullopt);
    // Canada starts with Plaid, so choosing Salt Edge is a real change, and the check on the panel
    // below proves that the choice outweighs the country.
    country = "CA";
    first->list = ScriptedConnectionService::ConnectionList{};
    second->list = ScriptedConnectionService::ConnectionList{};
    show();
    ui::input::tap(screen->connectView()->selectProviderButton.lock());
    ASSERT_TRUE(settle([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(shownAlert()->actions().size(), 3u);
    ASSERT_TRUE(ui::input::findView("obconnect.provider.saltedge"));
    ui::input::tap("obconnect.provider.saltedge");
    ASSERT_TRUE(settle([&] { return shownAlert() == nullptr; }));
    EXPECT_EQ(settings->currentOBProvider(), std::optional<std::string>("SaltEdge"));
    EXPECT_EQ(screen->connectView()->currentProvider(), OBConnectView::kProviderSaltEdge);
    EXPECT_EQ(screen->connectView()->selectProviderButton.lock()->titleForState(
                  ui::ControlStates::Normal),
              std::optional<std::string>("Salt Edge"));
    // Cancel changes nothing.
    ui::input::tap(screen->connectView()->selectProviderButton.lock());
    ASSERT_TRUE(settle([&] { return shownAlert() != nullptr; }));
    ui::input::tap("obconnect.provider.cancel");
    ASSERT_TRUE(settle([&] { return shownAlert() == nullptr; }));
    // The stored value is Salt Edge from the choice before, so a cancel that cleared it or went
    // back to the country's provider would show here.
    EXPECT_EQ(settings->currentOBProvider(), std::optional<std::string>("SaltEdge"));
}

// The account selection's requests: a renewal through the router with the coordinator, a
// lost connection connected again through the check.
TEST_F(ConnectScreenTest, TheAccountSelectionsRequestsReachTheRouterAndTheCheck) {
    // No rows are needed, as the requests below are made straight on the screen, the way an
    // account selection makes them to its delegate.
    first->list = ScriptedConnectionService::ConnectionList{};
    second->list = ScriptedConnectionService::ConnectionList{};
    show();
    screen->needReconnectBank(testing::testBankOf("harbor_se", 1));
    ASSERT_EQ(checker->checks.size(), 1u);
    EXPECT_EQ(checker->checks[0].bankCode, "harbor_se");
    // Set 0 means that a lost connection goes through every requirement, like a tapped row and
    // unlike the fresh Plaid bank.
    EXPECT_EQ(checker->checks[0].requirements, 0u);
    // Without a registered coordinator a renewal reaches nobody.
    OBConnectViewController::setConnectionsCoordinatorSource(nullptr);
    screen->needUpdateBankConnection(testing::testBankOf("harbor_se", 1));
    // The bank's source is 1, so this script is the one a renewal would reach; a count of 0 shows
    // that the request ended before it.
    EXPECT_EQ(saltEdge->count("reconnectBank"), 0u);
}

}  // namespace
}  // namespace orv
