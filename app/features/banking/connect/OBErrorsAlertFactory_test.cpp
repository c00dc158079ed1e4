// The error alert on a real ledger: each error's message and buttons, and what each repair does
// to the ledger, the stored errors, the providers and the coordinator's flows.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBBankMigrationItem.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/banking/base/OBBankListViewController.h"
#include "app/features/banking/base/OBErrorAlertMaker.h"
#include "app/features/banking/connect/OBErrorsAlertFactory.h"
#include "app/features/banking/flow/OBAvailabilityChecker.h"
#include "app/features/banking/flow/OBConnectionsCoordinator.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/SaltedgeScreens.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
using testing::ScriptedBankProvider;

// Keeps the connection delegate a connect is handed.
class LinkingProvider : public ScriptedBankProvider {
public:
    using ScriptedBankProvider::ScriptedBankProvider;
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>& delegate) override {
        // The base class still records the call, which lets a test count the connects as well as
        // inspect the delegate.
        ScriptedBankProvider::connectBankWithBank(bank, delegate);
        flow = delegate;
    }
    // Held weakly so that the fake does not prolong the life of the coordinator; a test must lock
    // it before comparing.
    std::weak_ptr<OBConnectionDelegate> flow;
};

// Builds the error from the case alone, so its description is the one the provider error class
// supplies.
fnd::Error providerError(Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

// Gives full control of domain, code and description, for errors whose text the tests must know
// exactly or whose domain is not that of the provider errors.
fnd::Error describedError(std::string domain, int64_t code, const std::string& text) {
    return fnd::Error(std::move(domain), code, {{fnd::kLocalizedDescriptionKey, fnd::Value(text)}});
}

// Sets up three scripted providers, a real router and ledger logic over them, and a coordinator on
// a window. Four bound accounts cover the scopes a repair can have: two share a bank, a third has
// another bank at the same source, and the fourth belongs to another source. What stays bound or
// keeps its error therefore shows how far an action reached.
class ErrorsAlertLedgerTest : public testing::RouterProfileTest {
protected:
    void SetUp() override {
        // The base fixture comes first, because the profile, the account list and the balance
        // logic used below are inherited from it.
        RouterProfileTest::SetUp();
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        // The wait view lives in a shared instance, so a state left by an earlier test would
        // mislead the waiting in run().
        ActivityManager::resetSharedInstance();
        OnlineBankingFlowScreens::registerServices();
        SaltedgeScreens::registerServices();
        // The same provider objects go to the router, the banks logic and the accounts logic, so a
        // call made through any of them is recorded on the one fake the test inspects.
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{direct, partners, plaid};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, accountList), nullptr);
        // The factory reaches the router and the error store only through the manager, so both
        // have to be set here.
        manager->setObProvidersLogic(router);
        manager->setErrorStorage(errors);

        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        OBConnectionsCoordinator::Environment made;
        // With this callback and the next one set, the factory takes the profile and the balance
        // logic of the fixture instead of falling back to the shared ones.
        made.openProfile = [this] { return profile; };
        made.balanceLogic = [this] { return balances; };
        made.transactionsDelegate = [] { return std::shared_ptr<OBTransactionsDelegate>(); };
        made.apiClient = [] { return std::shared_ptr<OVAPIClientProtocol>(); };
        coordinator = OBConnectionsCoordinator::initWithWindow(window_, manager, made);

        // The last number is the source and the word before it the bank code. Unbinding harbour-a
        // alone touches one account, unbinding the bank harbour two, and disconnecting source 1
        // three, with plaid-card left in each case.
        harbourA = onlineBalance("harbour-a", "harbour", 1);
        harbourB = onlineBalance("harbour-b", "harbour", 1);
        cove = onlineBalance("cove", "cove", 1);
        plaidCard = onlineBalance("plaid-card", "ins_1", 3, Balance::kCreditCard);
        // All four start with the same stored error, so one that is gone later was cleared by the
        // action under test.
        for (const auto& account : {harbourA, harbourB, cove, plaidCard})
            errors->addErrorForAccount(onlineOf(account).get(), stored);
    }
    void TearDown() override {
        // The maker is shared by the whole process and may hold a closure over this fixture, so it
        // must go before the fixture does.
        OBErrorAlertMaker::setMaker(nullptr);
        // The screens are taken down from the inside out: the coordinator, the root controller,
        // then the window. Pending interface work is drained afterwards, before the shared wait
        // view and the sandbox folder are reset.
        coordinator.reset();
        window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
        RouterProfileTest::TearDown();
    }

    // Reads the coordinator member at each call, so a test that replaces the coordinator gets
    // alerts bound to the new one.
    std::shared_ptr<OVAlertModel> alertFor(const fnd::Error& error,
                                           const std::shared_ptr<Balance>& account,
                                           const fnd::ObjectPtr& item = nullptr) {
        return OBErrorsAlertFactory::alertModelForError(error, account, manager, coordinator, item);
    }
    // Keeps the order of the buttons, because the tests compare positions as well as texts.
    static std::vector<std::string> titlesOf(const OVAlertModel& alert) {
        std::vector<std::string> titles;
        for (const auto& action : alert.actions())
            titles.push_back(action->title());
        return titles;
    }
    // Runs the action as its button would and waits for the work it started in the background
    // to end (the wait view hidden again on the main queue).
    void run(const OVAlertModel& alert, size_t index) {
        const auto actions = alert.actions();
        // A failure here leaves only this helper, not the calling test, so the checks after the
        // call still run.
        ASSERT_LT(index, actions.size());
        actions[index]->handler()(*actions[index]);
        // This wait cannot end too early: a background repair shows the wait view before its
        // handler returns. An action without background work leaves it hidden, and the condition
        // holds at once.
        ASSERT_TRUE(settle([] { return !ActivityManager::sharedInstance().activityIsShown(); }));
    }
    // Drives the main run loop instead of blocking, since hiding the wait view and opening screens
    // are posted to the main queue and would otherwise never run. The result is false if the
    // condition does not come true within the limit.
    bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil(
            [&] {
                ui::testing::runUntilIdle();
                return condition();
            },
            20);
    }
    // Asks the error store, not the ledger, so clearing an error and unbinding an account can be
    // checked apart.
    bool hasStoredError(const std::shared_ptr<Balance>& account) const {
        return errors->getErrorForAccount(onlineOf(account).get()).has_value();
    }
    // Finds a screen only when it is on top of a navigation controller presented over the root.
    // Nothing presented, another container or another screen type gives null, so it can serve as a
    // condition for settle().
    template <typename Screen>
    std::shared_ptr<Screen> shownScreen() const {
        const auto stack =
            std::dynamic_pointer_cast<ui::NavigationController>(root_->presentedViewController());
        return stack ? std::dynamic_pointer_cast<Screen>(stack->topViewController()) : nullptr;
    }

    fnd::testing::SandboxFolder sandbox_;
    ui::testing::EnvironmentScope scope_;
    // Sources 1 and 2 are the two Salt Edge ones and source 3 is Plaid; the accounts refer to
    // their provider by this number.
    std::shared_ptr<LinkingProvider> direct = std::make_shared<LinkingProvider>(1, "orvane-se");
    std::shared_ptr<LinkingProvider> partners = std::make_shared<LinkingProvider>(2, "orvane-sep");
    std::shared_ptr<LinkingProvider> plaid = std::make_shared<LinkingProvider>(3, "orvane-plaid");
    std::shared_ptr<OBCommonProvidersLogic> router;
    std::shared_ptr<OBConfigurationManager> manager = std::make_shared<OBConfigurationManager>(nullptr);
    std::shared_ptr<OBErrorStorage> errors = std::make_shared<OBErrorStorage>();
    std::shared_ptr<OBConnectionsCoordinator> coordinator;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    // Domain and code differ from the errors the tests raise, so acknowledging a raised error must
    // not remove this one.
    const fnd::Error stored = describedError("OrvaneTestErrorDomain", 9, "Stored.");
    std::shared_ptr<Balance> harbourA, harbourB, cove, plaidCard;
};

// Every kind of error: its message and buttons, in order. Every alert is an alert without title
// whose buttons all have the default style.
TEST_F(ErrorsAlertLedgerTest, EachErrorGetsItsMessageAndButtons) {
    const std::string ok = localizedText("OkButtonTitle");
    const std::string cancel = localizedText("CancelButtonTitle");
    const std::string disconnect = localizedText("OBDisconnectButtonTitle");
    const std::string reconnect = localizedText("OBReconnectButtonTitle");
    const std::string renew = localizedText("OBRenewConnectionAlertTitle");
    // The texts are the bundle's, so that buttons of different keys differ.
    for (const auto& text : {ok, cancel, disconnect, reconnect, renew})
        ASSERT_FALSE(text.empty());
    // The fixture's banks are named "Bank " followed by their code, so the bank harbour appears as
    // "Bank harbour" in the expected texts.
    const std::string renewMessage =
        formatLocalized(localizedText("OBRenewConnectionAlertMessageFormat"), {"Bank harbour"});
    const auto describedBy = [](Case errorCase) { return providerError(errorCase).localizedDescription(); };
    // Carries its own %@ so that the row can prove the bank's name is filled into the description,
    // whatever the bundled text says.
    const auto partial = describedError(OBPartnersProviderError::kDomain,
                                        static_cast<int64_t>(Case::partialFetchConnection),
                                        "Only part of %@ was fetched.");
    // The account is part of a row because some messages contain the name of its bank.
    struct Row {
        const char* name;
        fnd::Error error;
        std::shared_ptr<Balance> account;
        std::string message;
        std::vector<std::string> titles;
    };
    // The consent row with a Plaid account still expects a reconnect button, as the source is
    // checked only on the tap. The interactive-stage row expects the description unfilled, which
    // holds as long as that text has no placeholder. The last row uses a known code in a foreign
    // domain and must get the OK alert.
    const std::vector<Row> rows{
        {"customer not found", providerError(Case::customerNotFound), harbourA,
         describedBy(Case::customerNotFound), {disconnect, cancel}},
        {"connection not found", providerError(Case::connectionNotFound), plaidCard,
         describedBy(Case::connectionNotFound), {reconnect, cancel}},
        {"connection inactive", providerError(Case::connectionInactive), harbourA,
         describedBy(Case::connectionInactive), {reconnect, cancel}},
        {"account not found", providerError(Case::accountNotFound), harbourA,
         describedBy(Case::accountNotFound), {disconnect, cancel}},
        {"consent expired", providerError(Case::aispConsentExpired), harbourA,
         describedBy(Case::aispConsentExpired), {reconnect, disconnect, cancel}},
        {"consent revoked of a Plaid bank", providerError(Case::aispConsentRevoked), plaidCard,
         describedBy(Case::aispConsentRevoked), {reconnect, disconnect, cancel}},
        {"bank disabled", providerError(Case::bankDisabled), harbourA, renewMessage,
         {renew, cancel}},
        {"partial fetch: the description as a format of the bank's name", partial, harbourA,
         "Only part of Bank harbour was fetched. " + localizedText("FSOtherError"), {ok}},
        {"balance not loaded", providerError(Case::cantLoadBalanceForAccount), plaidCard,
         formatLocalized(describedBy(Case::cantLoadBalanceForAccount), {"Bank ins_1"}) + " " +
             localizedText("FSOtherError"),
         {ok}},
        {"interactive stage", providerError(Case::interactiveStageRequired), harbourA,
         describedBy(Case::interactiveStageRequired) + " " + localizedText("FSOtherError"), {ok}},
        {"migration", providerError(Case::needsMigrateToBank), harbourA, renewMessage,
         {renew, cancel}},
        {"another provider case", providerError(Case::responseParsingError), harbourA,
         describedBy(Case::responseParsingError), {ok}},
        {"a Plaid relay error", describedError("Orvane.OVPlaidProviderError", 2, "Sync failed."),
         plaidCard, "Sync failed.", {ok}},
        {"the provider's code in another domain",
         describedError("OtherDomain", static_cast<int64_t>(Case::customerNotFound), "Other."),
         harbourA, "Other.", {ok}},
    };
    // The trace names the row in a failure message, since all rows share the same checks.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto alert = alertFor(row.error, row.account);
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->title());
        EXPECT_EQ(alert->preferredStyle(), OVAlertModel::Alert);
        EXPECT_EQ(alert->message().value_or(""), row.message);
        EXPECT_EQ(titlesOf(*alert), row.titles);
        for (const auto& action : alert->actions())
            EXPECT_EQ(action->style(), OVAlertAction::Default);
    }

    // A bank without a name fills the renewal's text with nothing.
    ASSERT_NE(renewMessage.find("Bank harbour"), std::string::npos);
    // Built by hand instead of through the helper, because the name has to be removed from the
    // bank before the account is attached.
    auto nameless = addAccount("nameless", Balance::kCashFlow, 0);
    OBAccountValues values;
    values.identifier = "prov-nameless";
    values.name = "nameless";
    values.type = "checking";
    values.bankName = "Quiet";
    values.bankCode = "quiet";
    values.source = 1;
    const auto online = banking::OBAccount::accountWithValues(values);
    ASSERT_TRUE(online && online->onlineBank());
    // Changes the bank object itself. This works because the online account hands out the same
    // bank when the factory asks for it later.
    online->onlineBank()->setName(std::nullopt);
    nameless->setOnlineAccount(online);
    // The question mark stands in for a missing message, so a missing one cannot be mistaken for
    // an empty one.
    EXPECT_EQ(alertFor(providerError(Case::bankDisabled), nameless)->message().value_or("?"),
              formatLocalized(localizedText("OBRenewConnectionAlertMessageFormat"), {""}));
}

// Every button is known by the action it runs, whatever its title: the renewal and the move
// share their title, reconnecting and rebinding theirs.
TEST_F(ErrorsAlertLedgerTest, EachButtonIsNamedByItsAction) {
    // Lists the identifiers in button order; they depend on the error case alone, so one account
    // is enough for all rows.
    struct Row {
        Case errorCase;
        std::vector<std::string> ids;
    };
    const std::vector<Row> rows{
        {Case::customerNotFound, {"oberror.disconnect", "oberror.cancel"}},
        {Case::connectionNotFound, {"oberror.reconnect", "oberror.cancel"}},
        {Case::connectionInactive, {"oberror.reconnect", "oberror.cancel"}},
        {Case::accountNotFound, {"oberror.disconnect", "oberror.cancel"}},
        {Case::aispConsentRevoked, {"oberror.reconnect", "oberror.disconnect", "oberror.cancel"}},
        {Case::bankDisabled, {"oberror.renew", "oberror.cancel"}},
        {Case::interactiveStageRequired, {"oberror.ok"}},
        {Case::needsMigrateToBank, {"oberror.move", "oberror.cancel"}},
        {Case::responseParsingError, {"oberror.ok"}},
    };
    // Uses harbourA for each case, including the move without a migration item: the button is
    // still made when no item is passed.
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.errorCase));
        const auto alert = alertFor(providerError(row.errorCase), harbourA);
        ASSERT_TRUE(alert);
        std::vector<std::string> ids;
        for (const auto& action : alert->actions())
            ids.push_back(action->accessibilityIdentifier());
        EXPECT_EQ(ids, row.ids);
    }
}

// The alert is raised for harbour-a, yet harbour-b and cove must be unbound too, because the
// repair works on the provider of the source and not on the account.
TEST_F(ErrorsAlertLedgerTest, DisconnectingTheProviderUnbindsEveryAccountOfItsSourceOnly) {
    const auto alert = alertFor(providerError(Case::customerNotFound), harbourA);
    run(*alert, 0);
    for (const auto& key : {"harbour-a", "harbour-b", "cove"})
        EXPECT_FALSE(storedBound(key)) << key;
    // The Plaid account belongs to source 3 and marks the limit of the repair.
    EXPECT_TRUE(storedBound("plaid-card"));
    // Harbour has two accounts but is reported once: the report is made for a bank, not for each
    // of its accounts.
    EXPECT_EQ(direct->count("bankUnused harbour"), 1u);
    EXPECT_EQ(direct->count("bankUnused cove"), 1u);
    EXPECT_EQ(plaid->count("bankUnused"), 0u);
    // The source's stored errors go; the Plaid account keeps its own.
    EXPECT_FALSE(hasStoredError(harbourA));
    EXPECT_FALSE(hasStoredError(cove));
    EXPECT_TRUE(hasStoredError(plaidCard));
}

TEST_F(ErrorsAlertLedgerTest, DisconnectingAnAccountReportsItsBankUnusedOnlyWithTheLastAccount) {
    // Harbour keeps another bound account: not reported.
    run(*alertFor(providerError(Case::accountNotFound), harbourA), 0);
    // Only the account of the alert is unbound and loses its error; harbour-b has the same bank
    // and keeps both its binding and its error.
    EXPECT_FALSE(storedBound("harbour-a"));
    EXPECT_TRUE(storedBound("harbour-b"));
    EXPECT_FALSE(hasStoredError(harbourA));
    EXPECT_TRUE(hasStoredError(harbourB));
    EXPECT_EQ(direct->count("bankUnused"), 0u);
    // The consent alert's disconnect of cove, its bank's only account: reported once.
    run(*alertFor(providerError(Case::aispConsentExpired), cove), 1);
    // In the consent alert the disconnect button is at index 1, after reconnect, whereas the
    // account-not-found alert has it at index 0.
    EXPECT_FALSE(storedBound("cove"));
    EXPECT_EQ(direct->count("bankUnused cove"), 1u);
    // A Plaid account's revoked consent: reconnect does nothing, disconnect works.
    const auto revoked = alertFor(providerError(Case::aispConsentRevoked), plaidCard);
    // The same alert is used twice. Its context stays alive with it, so a second action still has
    // all it needs after the first.
    run(*revoked, 0);
    // Three signs that the tap did nothing: no screen was presented, no connect reached the
    // provider and the account is still bound.
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(plaid->count("connectBank"), 0u);
    EXPECT_TRUE(storedBound("plaid-card"));
    run(*revoked, 1);
    EXPECT_FALSE(storedBound("plaid-card"));
    EXPECT_EQ(plaid->count("bankUnused ins_1"), 1u);
}

// Between the other two scopes: renewing unbinds all accounts of the bank, but not those of
// another bank at the same source.
TEST_F(ErrorsAlertLedgerTest, RenewingUnbindsTheBanksAccountsThenOpensTheBankListForTheAccount) {
    const auto alert = alertFor(providerError(Case::bankDisabled), harbourA);
    run(*alert, 0);
    EXPECT_FALSE(storedBound("harbour-a"));
    EXPECT_FALSE(storedBound("harbour-b"));
    // Cove shares source 1 with harbour, so this tells the renewal apart from disconnecting the
    // provider.
    EXPECT_TRUE(storedBound("cove"));
    // One report for the bank, although two accounts were unbound.
    EXPECT_EQ(direct->count("bankUnused harbour"), 1u);
    EXPECT_FALSE(hasStoredError(harbourA));
    // Helper run() waits only for the wait view to go, and the bank list is opened after that, so
    // its appearance needs a wait of its own.
    ASSERT_TRUE(settle([&] { return shownScreen<OBBankListViewController>() != nullptr; }));
    const auto list = shownScreen<OBBankListViewController>();
    EXPECT_EQ(list->mode(), 0u);
    // Compares the balance object itself: the list must serve the very account the alert was made
    // for, even though that account has just been unbound.
    EXPECT_EQ(list->balance(), harbourA);
}

TEST_F(ErrorsAlertLedgerTest, WithoutARouterTheWaitViewStillEndsAndTheBankListStillOpens) {
    // Removed before the tap. The context asks the manager for the router when the action runs, so
    // the ledger step finds none.
    manager->setObProvidersLogic(nullptr);
    run(*alertFor(providerError(Case::bankDisabled), harbourA), 0);
    // The account stays bound because the ledger step was skipped, while its error is gone because
    // the clearing comes before that check.
    EXPECT_TRUE(storedBound("harbour-a"));
    EXPECT_FALSE(hasStoredError(harbourA));
    // The follow-up does not depend on the ledger step, so the list opens all the same.
    EXPECT_TRUE(settle([&] { return shownScreen<OBBankListViewController>() != nullptr; }));
}

TEST_F(ErrorsAlertLedgerTest, ReconnectingRebindsThroughThePagesOrLinkByTheBanksSource) {
    // Plaid: Link through the provider, the coordinator as the connection's delegate.
    run(*alertFor(providerError(Case::connectionNotFound), plaidCard), 0);
    // Shows that the coordinator is in its rebinding flow and not in an ordinary connect.
    EXPECT_TRUE(coordinator->rebindAccounts());
    EXPECT_EQ(plaid->count("connectBank ins_1"), 1u);
    // Compares identity: the delegate handed to the provider must be this coordinator, or the
    // result of the connection would reach another object.
    EXPECT_EQ(plaid->flow.lock(), coordinator);
    // The scripted Plaid provider shows nothing itself, so no page may appear over the root
    // either.
    EXPECT_FALSE(root_->presentedViewController());

    // Salt Edge: the rebinding page for an inactive connection, the reconnect page for a
    // consent; both over the window, for the account's bank.
    for (const auto errorCase : {Case::connectionInactive, Case::aispConsentExpired}) {
        SCOPED_TRACE(static_cast<int>(errorCase));
        run(*alertFor(providerError(errorCase), harbourA), 0);
        // The page appears through the main queue, so it is awaited and not read right after the
        // tap.
        ASSERT_TRUE(settle([&] { return shownScreen<OBSaltedgeLoginViewController>() != nullptr; }));
        const auto page = shownScreen<OBSaltedgeLoginViewController>();
        ASSERT_TRUE(page->viewModel());
        // Checks that the page serves the bank of the alert's account and not just that a page is
        // open.
        EXPECT_EQ(page->viewModel()->bank()->bankCode(), "harbour");
        // Closes the page before the next round; if it stayed open, the second error could pass by
        // finding the first one's page.
        coordinator->loginViewControllerDidCancel();
        ASSERT_TRUE(settle([&] { return !root_->presentedViewController(); }));
    }
    // Neither touched the ledger.
    EXPECT_TRUE(storedBound("harbour-a"));
    EXPECT_TRUE(storedBound("plaid-card"));
}

TEST_F(ErrorsAlertLedgerTest, AMoveGoesOnlyToASaltEdgeProvider) {
    // Pairs the provider word of the migration item with whether a move may begin.
    struct Move {
        const char* providerTo;
        bool started;
    };
    // One word that leads to no Salt Edge source and two that do, each leading to a different one.
    for (const auto& move : {Move{"other", false}, Move{"partners", true}, Move{"v5", true}}) {
        SCOPED_TRACE(move.providerTo);
        // A fresh coordinator for each round, so that a checker left by the previous move is not
        // taken for a new one. The environment is read from the old coordinator before it is
        // replaced.
        coordinator = OBConnectionsCoordinator::initWithWindow(window_, manager,
                                                               coordinator->environment());
        // The two bank codes differ, so the checks below can tell the target bank from the present
        // one.
        const auto item = std::make_shared<OBBankMigrationItem>("harbour", "harbour-new", "v5",
                                                                move.providerTo);
        run(*alertFor(providerError(Case::needsMigrateToBank), harbourA, item), 0);
        // The coordinator creates this checker when a move starts, so its absence shows that the
        // tap was ignored.
        const auto checker = coordinator->obAvailabilityChecker();
        EXPECT_EQ(checker != nullptr, move.started);
        if (checker) {
            // The flow must run for the target, harbour-new. The word "v5" gives source 1 and
            // "partners" gives source 2.
            EXPECT_EQ(checker->bank()->bankCode(), "harbour-new");
            EXPECT_EQ(checker->bank()->bankSource(),
                      std::string(move.providerTo) == "v5" ? 1 : 2);
            // Ends the flow that was started, so that its screens are gone before the next round.
            if (const auto flow = checker->onlineBankingCoordinator())
                flow->cancel();
            // Only cleans up between rounds, which is why the result is not asserted.
            settle([&] { return !root_->presentedViewController(); });
        }
    }
}

// Two conditions must both hold for an error to be cleared, the same bank and an equal error; each
// account that keeps its error fails one of them.
TEST_F(ErrorsAlertLedgerTest, AcknowledgingClearsOnlyTheBanksErrorsEqualToIt) {
    const auto shown = describedError("Orvane.OVPlaidProviderError", 2, "Sync failed.");
    // Gives harbour-a the error that the alert will show, so it meets both conditions.
    errors->addErrorForAccount(onlineOf(harbourA).get(), shown);
    errors->addErrorForAccount(onlineOf(plaidCard).get(), shown);
    // harbour-b keeps an error of another code; cove, of another bank, keeps the same error.
    errors->addErrorForAccount(onlineOf(cove).get(), shown);
    const auto alert = alertFor(shown, harbourA);
    run(*alert, 0);
    EXPECT_FALSE(hasStoredError(harbourA));
    // Same bank, but the stored error has code 9 and not code 2, so it stays.
    EXPECT_TRUE(hasStoredError(harbourB));
    // Cove and the Plaid card hold an equal error under other banks, so the bank condition alone
    // protects them.
    EXPECT_TRUE(hasStoredError(cove));
    EXPECT_TRUE(hasStoredError(plaidCard));
    // Acknowledging works on stored errors and the display, never on the binding of the account.
    EXPECT_TRUE(storedBound("harbour-a"));
}

TEST_F(ErrorsAlertLedgerTest, TheSeamAnswersWithTheFactorysAlertOnceRegistered) {
    // Without a maker the seam gives no alert. This relies on each test's teardown resetting the
    // shared maker.
    EXPECT_FALSE(OBErrorAlertMaker::alertModelForError(stored, harbourA, manager));
    // The closure reads the coordinator member when an alert is made and captures the fixture, so
    // it must not outlive the test.
    OBErrorsAlertFactory::registerMaker([this] { return coordinator; });
    const auto alert =
        OBErrorAlertMaker::alertModelForError(providerError(Case::accountNotFound), harbourA, manager);
    // Stops here on null, since the next line dereferences the alert.
    ASSERT_TRUE(alert);
    // The account-not-found alert has exactly two buttons, disconnect and Cancel, whereas the OK
    // alert would have one.
    EXPECT_EQ(alert->actions().size(), 2u);
}

}  // namespace
}  // namespace orv
