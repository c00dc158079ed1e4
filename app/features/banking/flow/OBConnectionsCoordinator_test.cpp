// The connections coordinator over scripted providers: the operation table by source (each does
// nothing for the wrong source or without what it needs), Link in update mode and for a provider,
// a failed connection's alert, the Salt Edge pages, the migration's requirement check, the bank
// list for an account; and, on a real profile ledger, a created Plaid connection's rebind and
// reload (cursors emptied, the bank's errors cleared, every account of the bank queued).

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/ScriptedBankProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"
#include "app/features/banking/plaid-link/OBPlaidLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using testing::ScriptedBankProvider;

// Keeps the connection delegate it is handed and answers an account list.
class LinkingProvider : public ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;
    // The base class records the call for count(); the delegate is kept in addition, so a test can
    // compare it with the coordinator. No answer is sent: the test reports success or failure
    // itself.
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        ScriptedBankProvider::connectBankWithBank(bank, delegate);
        flow = delegate;
    }
    // The base is given an empty completion, so it only records the call and the real completion
    // runs once, from the queue below.
    void loadAccountsWithBank(const BankPtr& bank, bool reloading,
                              AccountsCompletion completion) override {
        ScriptedBankProvider::loadAccountsWithBank(bank, reloading,
                                                   [](const auto&, const auto&) {});
        // From a queue of the provider's own, as the relay's answers come.
        fnd::DispatchQueue::global().async([completion, accounts = accountsAnswer,
                                            error = errorAnswer] { completion(accounts, error); });
    }
    // Left unset it stands for an absent list, which the coordinator treats differently from an
    // empty one.
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> accountsAnswer;
    // Weak, so the fake provider does not keep the coordinator alive past its reset in the
    // teardown.
    std::weak_ptr<OBConnectionDelegate> flow;
};

// The name is derived from the code, so "ins_1" gives "Bank ins_1". The sources used here are 1
// and 2 for Salt Edge and 3 for Plaid, matching the providers in Routing.
std::shared_ptr<banking::OBBank> bankOf(OBBankSource source, const std::string& code) {
    return banking::OBBank::bankWithBankCode(code, "Bank " + code, source);
}

// Only the code varies, since it is the one field the coordinator reads from a connection.
std::shared_ptr<OVAPIOnlineBankingConnection> connection(const std::string& code) {
    return std::make_shared<OVAPIOnlineBankingConnection>(std::string("item-1"),
                                                          std::string("Plaid"), code);
}

// A real router over three scripted providers, one for each source, so the tests exercise the
// actual choice of provider and can still count the calls each one received.
struct Routing {
    std::shared_ptr<LinkingProvider> direct = std::make_shared<LinkingProvider>(1, "orvane-se");
    std::shared_ptr<LinkingProvider> partners = std::make_shared<LinkingProvider>(2, "orvane-sep");
    std::shared_ptr<LinkingProvider> plaid = std::make_shared<LinkingProvider>(3, "orvane-plaid");
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::shared_ptr<OBConfigurationManager> manager =
        std::make_shared<OBConfigurationManager>(nullptr);
    // The router, the banks logic and the accounts logic share the same provider objects; a call
    // made through any of them shows up in the same counts.
    Routing() {
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct, partners, plaid};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, nullptr), nullptr);
        manager->setObProvidersLogic(router);
    }
};

// Covers what appears on screen. It has no ledger, so a success reported here can find a bank only
// through the provider's cache.
class ConnectionsCoordinatorScreensTest : public testing::UIKitTest {
protected:
    // Shared defaults and the shared activity manager outlive a test, so they are reset on the way
    // in as well as on the way out.
    ConnectionsCoordinatorScreensTest() {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        ActivityManager::resetSharedInstance();
        OnlineBankingFlowScreens::registerServices();
        SaltedgeScreens::registerServices();
    }
    ~ConnectionsCoordinatorScreensTest() override {
        // The coordinator goes before the run loop is drained: blocks still queued then find their
        // weak pointers empty and do nothing. The shared objects are reset only after that.
        coordinator_.reset();
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    void SetUp() override { showWindow(ui::Environment::phone()); }
    // Builds a new window, root and coordinator each time, so a test can switch from phone to
    // tablet midway without carrying over a presented page.
    void showWindow(const ui::Environment& environment) {
        setEnvironment(environment);
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        OBConnectionsCoordinator::Environment made;
        // Reads the member at each call, so a test that clears profile_ changes what the existing
        // coordinator sees.
        made.openProfile = [this] { return profile_; };
        // No ledger at all: reloads and the lookup of bound accounts end early in this fixture.
        made.balanceLogic = [] { return std::shared_ptr<BalanceLogic>(); };
        made.transactionsDelegate = [] { return std::shared_ptr<OBTransactionsDelegate>(); };
        made.apiClient = [] { return std::shared_ptr<OVAPIClientProtocol>(); };
        coordinator_ = OBConnectionsCoordinator::initWithWindow(window_, routing_.manager, made);
    }
    // Drains the pending interface work before each look at the condition, because presentations
    // and dismissals finish over several turns. The result has to be checked by the caller: false
    // means the condition was never met.
    bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::runUntilIdle();
                return condition();
            },
            20);
    }
    // The coordinator wraps each page in a navigation controller, so an alert, which is presented
    // bare, gives null here.
    std::shared_ptr<ui::NavigationController> shown() const {
        return std::dynamic_pointer_cast<ui::NavigationController>(
            root_->presentedViewController());
    }
    // Null when nothing is presented and also when another kind of screen is on top, so it serves
    // as a check of the screen's type.
    template <typename Screen>
    std::shared_ptr<Screen> shownScreen() const {
        const auto stack = shown();
        return stack ? std::dynamic_pointer_cast<Screen>(stack->topViewController()) : nullptr;
    }

    fnd::testing::SandboxFolder sandbox_;
    Routing routing_;
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<OBConnectionsCoordinator> coordinator_;
};

// Runs a table of mismatched operations, then takes away the profile and finally the router. In
// each state nothing may be presented.
TEST_F(ConnectionsCoordinatorScreensTest,
       OperationsForTheWrongSourceOrWithoutWhatTheyNeedDoNothing) {
    struct Case {
        const char* name;
        std::function<void(OBConnectionsCoordinator&)> operation;
    };
    const auto plaid = bankOf(3, "ins_1");
    const auto saltedge = bankOf(1, "fakebank_xf");
    const std::vector<Case> cases = {
        {"refresh page without a URL",
         [&](auto& c) { c.refreshConnectionWithBank(saltedge, std::nullopt); }},
        {"refresh page of a Plaid bank",
         [&](auto& c) { c.refreshConnectionWithBank(plaid, std::string("https://x")); }},
        {"Link update of a Salt Edge bank",
         [&](auto& c) { c.refreshConnectionWithBankLinkToken(saltedge, "t"); }},
        {"reconnect of a Plaid bank", [&](auto& c) { c.reconnectWithBank(plaid); }},
        {"migration to a Plaid bank", [&](auto& c) { c.migrateBankFromBank(saltedge, plaid); }},
        {"rebind of a bank of no source",
         [&](auto& c) { c.rebindAccountsWithBank(bankOf(0, "none")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.operation(*coordinator_);
        // Several turns, because an operation may queue work that queues more; a single turn could
        // miss a page that appears late.
        for (int turn = 0; turn < 3; ++turn)
            ui::testing::runUntilIdle();
        EXPECT_FALSE(root_->presentedViewController());
        // The migration has to be refused before its checker is made, not after a check has
        // started.
        EXPECT_FALSE(coordinator_->obAvailabilityChecker());
    }
    // No open profile: the Salt Edge pages that write the ledger are not shown.
    profile_ = nullptr;
    // The banks are valid this time, so the missing profile is the only reason for these three to
    // stop.
    coordinator_->reconnectWithBank(saltedge);
    coordinator_->rebindAccountsWithBank(saltedge);
    coordinator_->migrateBankFromBank(saltedge, bankOf(2, "partnerbank_xf"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root_->presentedViewController());
    // No router: nothing either.
    routing_.manager->setObProvidersLogic(nullptr);
    // The source and the URL are fine and a refresh needs no profile, so it is the missing router
    // that stops it.
    coordinator_->refreshConnectionWithBank(saltedge, std::string("https://page.example/connect"));
    coordinator_->rebindAccountsWithBank(plaid);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root_->presentedViewController());
    // The Plaid branch of the rebind does not look at the profile; this shows that it stops for
    // want of a router before reaching a provider.
    EXPECT_EQ(routing_.plaid->count("connectBank"), 0u);
}

// Opens Link with a token taken from a load and follows it through to a connect that no provider
// is waiting for.
TEST_F(ConnectionsCoordinatorScreensTest, ALoadsHandOffShowsLinkInUpdateMode) {
    coordinator_->refreshConnectionWithBankLinkToken(bankOf(3, "ins_1"), "link-update");
    ASSERT_TRUE(
        settle([&] { return shownScreen<banking::OBPlaidLoginViewController>() != nullptr; }));
    const auto page = shownScreen<banking::OBPlaidLoginViewController>();
    EXPECT_EQ(page->viewModel()->linkToken(), "link-update");
    EXPECT_EQ(shown()->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    // The bar is hidden because the page was asked for as a form sheet.
    EXPECT_TRUE(shown()->isNavigationBarHidden());
    EXPECT_FALSE(coordinator_->rebindAccounts());
    // "connect" in update mode: no provider waits for it, so the page only closes.
    coordinator_->didConnect(*page->viewModel(), "public-u", "ins_1", "Bank", {});
    EXPECT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    // A connect alone starts no account load; that would take a reported success with the rebind
    // flag set.
    EXPECT_EQ(routing_.plaid->count("loadAccounts"), 0u);
}

// Follows one provider's Link through the hand-over of its answer and a failure, then reports a
// success for a bank that nobody knows.
TEST_F(ConnectionsCoordinatorScreensTest,
       AProvidersLinkHandsItsAnswerOnAndAFailureClosesWithAnAlert) {
    std::vector<std::string> handed;
    coordinator_->openPlaidWithLinkToken(
        "link-new", [&](const std::string& token, const std::string& institution,
                        const std::string&, const std::vector<fnd::Value>& ids) {
            // Joins the token, the institution and the number of identifiers, so the single
            // account "a" gives "public-n/ins_9/1".
            handed.push_back(token + "/" + institution + "/" + std::to_string(ids.size()));
        });
    ASSERT_TRUE(
        settle([&] { return shownScreen<banking::OBPlaidLoginViewController>() != nullptr; }));
    // Set on the main queue together with the handler, so it can be checked only once the page is
    // up.
    EXPECT_TRUE(coordinator_->rebindAccounts());
    const auto page = shownScreen<banking::OBPlaidLoginViewController>();
    coordinator_->didConnect(*page->viewModel(), "public-n", "ins_9", "Bank", {"a"});
    EXPECT_EQ(handed, std::vector<std::string>{"public-n/ins_9/1"});
    // The handler stays after it has been called and the page stays open, because the provider has
    // yet to report how its exchange went.
    EXPECT_TRUE(coordinator_->hasPlaidHandler());
    EXPECT_TRUE(shown());
    // The exchange fails: the page closes and the error shows over what is left.
    coordinator_->failedCreateConnectionWithError(fnd::Error("OrvaneTestErrorDomain", 3));
    ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
    // The alert comes after the page has been dismissed, not on top of it.
    EXPECT_FALSE(shownScreen<banking::OBPlaidLoginViewController>());
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    EXPECT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    // A connection whose bank is not in the Plaid cache: closed, nothing else.
    coordinator_->successCreateConnectionWithConnection(connection("ins_unknown"));
    for (int turn = 0; turn < 3; ++turn)
        ui::testing::runUntilIdle();
    // The cache was searched once and had no such bank. The fallback finds nothing either, as this
    // fixture has no ledger, so no account load follows.
    EXPECT_EQ(routing_.plaid->count("searchBankFromCache ins_unknown"), 1u);
    EXPECT_EQ(routing_.plaid->count("loadAccounts"), 0u);
}

// Goes through an update first, which leaves the flag false, so that the true seen afterwards can
// only come from the rebind.
TEST_F(ConnectionsCoordinatorScreensTest, APlaidRebindConnectsWithTheCoordinatorAsDelegate) {
    coordinator_->refreshConnectionWithBankLinkToken(bankOf(3, "ins_1"), "t");
    ASSERT_TRUE(settle([&] { return shown() != nullptr; }));
    root_->dismissViewControllerAnimated(false, nullptr);
    ASSERT_TRUE(settle([&] { return !shown(); }));
    EXPECT_FALSE(coordinator_->rebindAccounts());
    coordinator_->rebindAccountsWithBank(bankOf(3, "ins_1"));
    EXPECT_TRUE(coordinator_->rebindAccounts());
    EXPECT_EQ(routing_.plaid->count("connectBank ins_1"), 1u);
    // The provider must receive this very coordinator, since the later success is reported to its
    // delegate.
    EXPECT_EQ(routing_.plaid->flow.lock(), coordinator_);
}

// The three operations share one way of presenting, so one table checks the page, its bank, the
// full-screen style and the visible bar for each.
TEST_F(ConnectionsCoordinatorScreensTest, SaltEdgePagesOpenFullScreenForRefreshReconnectAndRebind) {
    struct Case {
        const char* name;
        std::function<void(OBConnectionsCoordinator&)> operation;
    };
    const auto bank = bankOf(1, "fakebank_xf");
    for (const Case& c :
         {Case{"refresh",
               [&](auto& co) { co.refreshConnectionWithBank(bank, std::string("https://p/x")); }},
          Case{"reconnect", [&](auto& co) { co.reconnectWithBank(bank); }},
          Case{"rebind", [&](auto& co) { co.rebindAccountsWithBank(bank); }}}) {
        SCOPED_TRACE(c.name);
        c.operation(*coordinator_);
        ASSERT_TRUE(
            settle([&] { return shownScreen<OBSaltedgeLoginViewController>() != nullptr; }));
        const auto page = shownScreen<OBSaltedgeLoginViewController>();
        ASSERT_TRUE(page->viewModel());
        EXPECT_EQ(page->viewModel()->bank()->bankCode(), "fakebank_xf");
        EXPECT_EQ(shown()->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
        EXPECT_FALSE(shown()->isNavigationBarHidden());
        // The view model's "done or cancelled" closes the page.
        coordinator_->loginViewControllerDidCancel();
        // The page has to be gone before the next case, which would otherwise present over it and
        // leave shown() looking at the old one.
        ASSERT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    }
}

// The migration page must not appear until the check is passed. Cancelling the check has to leave
// nothing behind: no page, no checker and no connection.
TEST_F(ConnectionsCoordinatorScreensTest, AMigrationChecksTheAccountAndTheProviderFirst) {
    coordinator_->migrateBankFromBank(bankOf(1, "oldbank_xf"), bankOf(2, "partnerbank_xf"));
    ASSERT_TRUE(coordinator_->obAvailabilityChecker());
    EXPECT_FALSE(coordinator_->obAvailabilityChecker()->needsCreateConnection());
    // Nobody is signed in here: the account step shows over the top controller.
    ASSERT_TRUE(settle([&] {
        const auto stack = shown();
        return stack && std::dynamic_pointer_cast<OnlineBankingRequirementsViewController>(
                            stack->topViewController());
    }));
    const auto flow = coordinator_->obAvailabilityChecker()->onlineBankingCoordinator();
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->requirements(),
              OnlineBankingRequirementAccount | OnlineBankingRequirementServiceProvider);
    // Cancelling ends the check without success, so the migration page is not opened.
    flow->cancel();
    // Waited for rather than checked at once: the checker is released on a later turn than the
    // completion that reports the cancel.
    ASSERT_TRUE(settle([&] {
        return !coordinator_->obAvailabilityChecker() && !root_->presentedViewController();
    }));
    EXPECT_EQ(routing_.partners->count("connectBank"), 0u);
}

// Shows the same list on a phone and on a tablet. The request is full screen in both, and the
// tablet turns it into a form sheet.
TEST_F(ConnectionsCoordinatorScreensTest, TheBankListForAnAccountBindsThatAccount) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        showWindow(pad ? ui::Environment::pad() : ui::Environment::phone());
        auto account = std::make_shared<Balance>();
        coordinator_->connectBankWithBalance(account);
        ASSERT_TRUE(settle([&] { return shownScreen<OBBankListViewController>() != nullptr; }));
        const auto list = shownScreen<OBBankListViewController>();
        EXPECT_EQ(list->mode(), 0);
        EXPECT_EQ(list->balance(), account);
        EXPECT_EQ(list->obConfigurationManager(), routing_.manager);
        EXPECT_EQ(shown()->modalPresentationStyle(), pad ? ui::ModalPresentationStyle::FormSheet
                                                         : ui::ModalPresentationStyle::FullScreen);
        if (pad) {
            EXPECT_EQ(shown()->preferredContentSize(), fnd::Size(375, 568));
        }
        // Presented over the root's presented controller, one level only.
        EXPECT_EQ(coordinator_->topController(), shown());
        // Taking the root away closes this pass. After the last pass the coordinator is left with
        // a window that has no root, which the check below the loop relies on.
        window_->setRootViewController(nullptr);
    }
    // Without a top controller nothing is shown.
    coordinator_->connectBankWithBalance(std::make_shared<Balance>());
    EXPECT_FALSE(coordinator_->topController());
}

// A created Plaid connection on a real profile ledger.
class ConnectionsCoordinatorLedgerTest : public testing::BankAccountImportTest {
protected:
    // The coordinator has no window here, so its pages and alerts are skipped and only the work on
    // the ledger runs.
    void SetUp() override {
        BankAccountImportTest::SetUp();
        OBConnectionsCoordinator::Environment made;
        made.openProfile = [this] { return profile_; };
        made.balanceLogic = [this] { return balances; };
        made.transactionsDelegate = [] { return std::shared_ptr<OBTransactionsDelegate>(); };
        made.apiClient = [] { return std::shared_ptr<OVAPIClientProtocol>(); };
        coordinator_ = OBConnectionsCoordinator::initWithWindow(nullptr, routing_.manager, made);
        // Lets the coordinator find the bank by its code in the cache, so the fallback to bound
        // ledger accounts is not needed.
        routing_.plaid->cacheAnswer = {bankOf(3, "ins_1")};
    }
    void TearDown() override {
        // The order matters: the coordinator is dropped and the queue drained while the ledger
        // still exists, so no late block reaches it after the base class has torn it down.
        coordinator_.reset();
        fnd::RunLoop::main().runUntilIdle();
        BankAccountImportTest::TearDown();
    }
    // Saves a ledger account already tied to an online account of "ins_1". The cursor is not
    // empty, for instance "cursor-a-check", so a reset can be told from a cursor that was never
    // set.
    std::shared_ptr<Balance> boundTo(const std::string& key, const std::string& name,
                                     const std::string& id) {
        auto account = addAccount(key, Balance::kCashFlow, 0);
        OBAccountValues values;
        values.identifier = id;
        values.name = name;
        values.type = "depository";
        values.bankName = "Bank ins_1";
        values.bankCode = "ins_1";
        values.source = 3;
        account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
        account->setCursor("cursor-" + key);
        EXPECT_TRUE(balances->editObject(account).ok());
        return account;
    }
    // An account as the provider would list it. It belongs to no ledger account and differs from
    // the stored one in its identifier only.
    static std::shared_ptr<banking::OBAccount> online(const std::string& name,
                                                      const std::string& id) {
        OBAccountValues values;
        values.identifier = id;
        values.name = name;
        values.type = "depository";
        values.bankName = "Bank ins_1";
        values.bankCode = "ins_1";
        values.source = 3;
        return banking::OBAccount::accountWithValues(values);
    }
    bool loaded(size_t n) {
        return fnd::RunLoop::main().runUntil(
            [&] { return routing_.plaid->count("loadTransactions") >= n; }, 20);
    }
    // Reads the stored row rather than the object in memory, so a rebind that was not saved would
    // be noticed. A missing identifier reads as empty text.
    std::string identifierOf(const std::string& key) {
        return text("SELECT IFNULL(obAccountIdentifier, '') FROM balance WHERE primaryKey = '" +
                    key + "'");
    }

    Routing routing_;
    std::shared_ptr<UserAccount> profile_ = std::make_shared<UserAccount>();
    std::shared_ptr<OBConnectionsCoordinator> coordinator_;
};

// Follows a rebind from its start to the reload: the list comes from the provider, identifiers are
// replaced, errors cleared, cursors emptied, and one load goes out.
TEST_F(ConnectionsCoordinatorLedgerTest,
       ARebindTakesTheNewIdentifiersByNameClearsTheErrorsAndReloadsFromTheStart) {
    boundTo("a-check", "Checking", "old-1");
    boundTo("a-save", "Savings", "old-2");
    auto errors = std::make_shared<OBErrorStorage>();
    routing_.manager->setErrorStorage(errors);
    // Carries the old identifier, so the error is filed under the account as it was before the
    // rebind and must still be found and cleared.
    const auto stored = online("Checking", "old-1");
    errors->addErrorForAccount(stored.get(), fnd::Error("OrvaneTestErrorDomain", 7));
    ASSERT_TRUE(errors->getErrorForAccount(stored.get()));
    // The order differs from the ledger's and one account is extra, so a match by position would
    // fail. By name, "Checking" goes from "old-1" to "new-1" and "Savings" from "old-2" to
    // "new-2".
    routing_.plaid->accountsAnswer = std::vector<std::shared_ptr<banking::OBAccount>>{
        online("Savings", "new-2"), online("Checking", "new-1"), online("Brokerage", "new-3")};
    coordinator_->rebindAccountsWithBank(bankOf(3, "ins_1"));
    ASSERT_TRUE(coordinator_->rebindAccounts());
    // The fake provider only stores its delegate, so the test reports the finished connection in
    // its place.
    coordinator_->successCreateConnectionWithConnection(connection("ins_1"));
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(routing_.plaid->count("loadAccounts ins_1"), 1u);
    EXPECT_EQ(identifierOf("a-check"), "new-1");
    EXPECT_EQ(identifierOf("a-save"), "new-2");
    EXPECT_FALSE(errors->getErrorForAccount(stored.get()));
    // Both accounts in one load of the bank, each starting over.
    const auto loads = routing_.plaid->loads();
    ASSERT_EQ(loads.size(), 1u);
    for (const auto& account : loads.front()->balances())
        EXPECT_EQ(account->cursor(), "") << account->primaryKey();
    // Two, not three: "Brokerage" matches no ledger account, and the rebind does not add one for
    // it.
    EXPECT_EQ(loads.front()->balances().size(), 2u);
}

// The provider answers with an error in place of a list. The stored identifier must stay as it
// was, and no transactions may be requested.
TEST_F(ConnectionsCoordinatorLedgerTest, AFailedAccountLoadOfARebindChangesNothing) {
    boundTo("a-check", "Checking", "old-1");
    routing_.plaid->errorAnswer = fnd::Error("OrvaneTestErrorDomain", 4);
    coordinator_->rebindAccountsWithBank(bankOf(3, "ins_1"));
    coordinator_->successCreateConnectionWithConnection(connection("ins_1"));
    ASSERT_TRUE(fnd::RunLoop::main().runUntil(
        [&] { return routing_.plaid->count("loadAccounts") == 1; }, 20));
    // The call is counted before its answer is sent from another queue, so the loop is given
    // further turns in which a wrong rebind or load could show up.
    for (int turn = 0; turn < 5; ++turn)
        fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(identifierOf("a-check"), "old-1");
    EXPECT_EQ(routing_.plaid->count("loadTransactions"), 0u);
}

// The counterpart of the rebind test: the same success, but with the flag cleared by the update,
// goes straight to the reload.
TEST_F(ConnectionsCoordinatorLedgerTest, AnUpdateModeConnectionReloadsWithoutRebinding) {
    boundTo("a-check", "Checking", "old-1");
    // Without a window no page appears, yet the flag is still cleared, and that is all this test
    // needs from the call.
    coordinator_->refreshConnectionWithBankLinkToken(bankOf(3, "ins_1"), "t");
    ASSERT_FALSE(coordinator_->rebindAccounts());
    coordinator_->successCreateConnectionWithConnection(connection("ins_1"));
    ASSERT_TRUE(loaded(1));
    // No account list is requested, so there is nothing to rebind from and the stored identifier
    // stays "old-1".
    EXPECT_EQ(routing_.plaid->count("loadAccounts"), 0u);
    EXPECT_EQ(identifierOf("a-check"), "old-1");
}

}  // namespace
}  // namespace orv
