// The reconnect, rebind and bank-migration view models against the banking relay, on a real
// profile ledger: the session each asks for, what the accepted connection does to the ledger's
// accounts, the old connection and the loads, and an account write that fails halfway.

#include <gtest/gtest.h>

#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/saltedge/OBSaltEdgeCommonServiceProvider.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/features/banking/saltedge/OBBanksMigrationViewModel.h"
#include "app/features/banking/saltedge/OBSaltedgeReconnectViewModel.h"
#include "app/features/banking/saltedge/testing/ConnectPageRelayTest.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
// Its listed accounts include "Everyday checking" and "Savings"; the rebind test also relies on it
// having no "Travel card".
constexpr const char* kThreeAccountsBank = "fakebank_three_xf";

// Adds a recording screen and owner to the relay fixture, along with the path the flows share:
// prepared() wires a view model, runPage() drives it until its owner is told to close, and
// accountKeysWaiting() shows which ledger accounts were reached by a load.
class ExistingConnectionTest : public testing::ConnectPageRelayTest {
protected:
    OBSaltedgeExistingConnectionViewModel::Ledger ledger() { return {balances, profile_, nullptr}; }

    template <typename T>
    std::shared_ptr<T> prepared(std::shared_ptr<T> made) {
        // The open profile is read through the fixture each time it is asked for, so the view
        // model must not outlive the test.
        std::shared_ptr<OBSaltedgeBaseLoginViewModel> base = made;
        base->setOpenProfileSource([this] { return profile_; });
        made->setLoginViewModelUIDelegate(screen_);
        return made;
    }

    // Shows the page the view model asks for, follows it, and hands the callback back; waits
    // until the owner was told to close the page.
    void runPage(OBSaltedgeBaseLoginViewModel& viewModel) {
        // Earlier waits may have moved the manual clock past real time. Put back, it shows the
        // page before the relay's next stamp, so the connection counts as updated since.
        rewindClock();
        viewModel.startConnect();
        // An alert ends the wait too, so a refused session fails at the next assertion with its
        // message instead of running into the timeout.
        ASSERT_TRUE(waitFor([&] { return !screen_->lastPage().empty() || screen_->alert; }));
        ASSERT_FALSE(screen_->alert) << screen_->alert->message().value_or("");
        const std::string callback = follow(screen_->lastPage());
        ASSERT_NE(callback.find("connection_id="), std::string::npos) << callback;
        viewModel.didHandleRequestUrl(callback);
        ASSERT_TRUE(waitFor([&] { return owner_->cancels > 0; }));
    }

    // Lists the keys that were given at least one status, whichever it was. The result follows the
    // fixed order of the list below, not the order in which the loads were queued, so comparisons
    // are stable.
    std::vector<std::string> accountKeysWaiting() {
        std::vector<std::string> keys;
        for (const auto& key : {"a-check", "a-save", "a-card", "old-check", "old-save"})
            if (!statuses_->of(key).empty())
                keys.push_back(key);
        return keys;
    }

    std::shared_ptr<testing::RecordingLoginScreen> screen_ =
        std::make_shared<testing::RecordingLoginScreen>();
    std::shared_ptr<testing::RecordingOwner> owner_ = std::make_shared<testing::RecordingOwner>();
};

// The bank is really connected and marked as used first, because startConnect takes the reconnect
// branch only when isBankConnectedForBank answers true. Without bankUsedWithBank the test would
// not set up that state itself, since connect() works through the provider alone.
TEST_P(ExistingConnectionTest, AReconnectRenewsTheStoredConnectionAndLoadsItsAccountsAgain) {
    const std::string id = connect(direct_, kThreeAccountsBank);
    ASSERT_FALSE(id.empty());
    boundTo("a-check", kThreeAccountsBank, 1, "Everyday checking", "checking", "x1");
    direct_->bankUsedWithBank(bankOf(kThreeAccountsBank), profile_);
    ASSERT_TRUE(direct_->isBankConnectedForBank(bankOf(kThreeAccountsBank), profile_));

    // Marks the end of the log, so the session request made by connect() above is not counted
    // below.
    const auto before = server_->requestLogEnd();
    auto viewModel = prepared(std::make_shared<OBSaltedgeReconnectViewModel>(
        ledger(), bankOf(kThreeAccountsBank), manager_, direct_, owner_));
    runPage(*viewModel);
    EXPECT_EQ(server_->requestsTo("/api/ob/session-reconnect", before), 1);
    EXPECT_EQ(server_->requestsTo("/api/ob/session", before), 0);
    EXPECT_TRUE(viewModel->isSuccessFinished());
    // The activity indicator must start first and stop next, before the screen is asked for
    // anything else.
    EXPECT_EQ(screen_->calls.front(), "activity");
    EXPECT_EQ(screen_->calls.at(1), "idle");
    EXPECT_EQ(owner_->cancels, 1);
    // The bank's account was queued for a load.
    EXPECT_EQ(accountKeysWaiting(), std::vector<std::string>{"a-check"});
    EXPECT_EQ(statuses_->of("a-check").front(), OBLoadTransactionsStatus::waiting);
    // The same single identifier as before: the renewal left no second connection at the relay.
    EXPECT_EQ(relayConnectionIds("Saltedge"), std::vector<std::string>{id});
}

// Nothing is connected beforehand, so the inherited startConnect takes its other branch and asks
// for a new session. The "gone-" identifiers exist only in the ledger, which makes it visible
// afterwards which accounts were rewritten.
TEST_P(ExistingConnectionTest, ARebindGivesTheLedgersAccountsTheNewIdentifiersByName) {
    // The ledger's accounts still carry the identifiers of a connection the relay no longer has.
    boundTo("a-check", kThreeAccountsBank, 1, "Everyday checking", "checking", "gone-1");
    boundTo("a-save", kThreeAccountsBank, 1, "Savings", "savings", "gone-2");
    boundTo("a-card", kThreeAccountsBank, 1, "Travel card", "credit_card",
            "gone-3");  // no such name listed
    auto viewModel = prepared(std::make_shared<OBSaltedgeRebindAccountViewModel>(
        ledger(), bankOf(kThreeAccountsBank), manager_, direct_, owner_));
    const auto before = server_->requestLogEnd();
    runPage(*viewModel);
    // One plain session request shows that the new-connection branch was taken.
    EXPECT_EQ(server_->requestsTo("/api/ob/session", before), 1);
    EXPECT_TRUE(viewModel->isSuccessFinished());

    const auto ids = relayConnectionIds("Saltedge");
    ASSERT_EQ(ids.size(), 1u);
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> listed;
    // The listing supplies the expected identifiers, so the test need not know what the relay
    // assigned.
    direct_->loadAccountsWithBank(bankOf(kThreeAccountsBank), false,
                                  [&](const auto& accounts, const auto&) { listed = accounts; });
    ASSERT_TRUE(waitFor([&] { return listed.has_value(); }));
    // Keyed by name, so a repeated name would keep its last account here while the rebind takes
    // the first; the comparison needs distinct names.
    std::map<std::string, std::string> byName;
    for (const auto& account : *listed)
        byName[account->name().value_or("")] = account->identifier().value_or("");
    // Read back from the ledger: matched names took the new identifiers, the other kept its own.
    EXPECT_EQ(
        storedOnlineAccountOf("a-check"),
        std::string(kThreeAccountsBank) + "/" + byName["Everyday checking"] + "/Everyday checking");
    EXPECT_EQ(storedOnlineAccountOf("a-save"),
              std::string(kThreeAccountsBank) + "/" + byName["Savings"] + "/Savings");
    EXPECT_EQ(storedOnlineAccountOf("a-card"),
              std::string(kThreeAccountsBank) + "/gone-3/Travel card");
    // Every account of the bank loads; the bank is stored as connected for the profile.
    EXPECT_EQ(accountKeysWaiting(), (std::vector<std::string>{"a-check", "a-save", "a-card"}));
    EXPECT_TRUE(direct_->isBankConnectedForBank(bankOf(kThreeAccountsBank), profile_));
    EXPECT_EQ(owner_->cancels, 1);
}

// Calls the failure handler directly, without a page run before it, and sends two failures in a
// row to the same view model. The first must lead to a fresh page, the second must end the flow.
TEST_P(ExistingConnectionTest, ARebindWhoseReconnectFindsNoConnectionConnectsAnewOnTheSamePage) {
    auto viewModel = prepared(std::make_shared<OBSaltedgeRebindAccountViewModel>(
        ledger(), bankOf(kThreeAccountsBank), manager_, direct_, owner_));
    viewModel->failedCreateConnectionWithError(
        OBPartnersProviderError(Case::connectionNotFound).error());
    ASSERT_TRUE(waitFor([&] { return !screen_->lastPage().empty() || screen_->alert; }));
    EXPECT_FALSE(screen_->alert);
    // The owner is not told to close, because the new session is shown on the page that is already
    // open.
    EXPECT_EQ(owner_->cancels, 0);
    // The view model must still be the provider's delegate, or the outcome of the new session
    // would not reach it.
    EXPECT_EQ(direct_->connectionDelegate(),
              std::static_pointer_cast<OBConnectionDelegate>(viewModel));
    // Any other failure ends in the alert.
    viewModel->failedCreateConnectionWithError(
        OBPartnersProviderError(Case::connectionInactive).error());
    ASSERT_TRUE(waitFor([&] { return screen_->alert != nullptr; }));
    EXPECT_FALSE(direct_->connectionDelegate());
}

// Spans both providers: the old bank belongs to direct_ with source 1, the new one to partners_
// with source 2. "Old checking" ends up on "New checking" although the names differ, so the match
// rests on equal types and account names; boundTo sets no account name, and two absent ones agree.
TEST_P(ExistingConnectionTest,
       AMigrationMovesTheAccountsDeletesTheOldConnectionAndReleasesTheOldBank) {
    const std::string oldId = connect(direct_, "fakebank_old_xf");
    ASSERT_FALSE(oldId.empty());
    boundTo("old-check", "fakebank_old_xf", 1, "Old checking", "account", "o1");
    boundTo("old-save", "fakebank_old_xf", 1, "Old savings", "savings",
            "o2");  // no listed type matches
    direct_->bankUsedWithBank(bankOf("fakebank_old_xf"), profile_);
    ASSERT_EQ(relayConnectionIds("Saltedge"), std::vector<std::string>{oldId});

    // The old connection lives with the direct service, so the list has to include that service
    // for the migration to find and delete it.
    const auto list = OBConnectionListController::make(
        {std::make_shared<OBSaltEdgeServiceProvider>(user_.client),
         std::make_shared<OBSaltEdgePartnersServiceProvider>(user_.client)});
    auto viewModel = prepared(std::make_shared<OBBanksMigrationViewModel>(
        ledger(), bankOf("fakebank_old_xf"), bankOf("partnerbank_new_xf", 2), list, manager_,
        partners_, owner_));
    const auto before = server_->requestLogEnd();
    runPage(*viewModel);
    EXPECT_EQ(server_->requestsTo("/api/ob/lead-session", before), 1);
    EXPECT_TRUE(viewModel->isSuccessFinished());
    // Waited for instead of checked at once, because the deletion at the relay may still be under
    // way when the owner is told to close.
    ASSERT_TRUE(waitFor([&] { return relayConnectionIds("Saltedge").empty(); }));
    EXPECT_EQ(relayConnectionIds("SaltedgePartners").size(), 1u);

    // The stored text reads "bank code/identifier/name". Cutting at the first slash gives the bank
    // and after the last slash the name; the identifier in between is the relay's choice and is
    // not compared.
    const std::string moved = storedOnlineAccountOf("old-check");
    EXPECT_EQ(moved.substr(0, moved.find('/')), "partnerbank_new_xf");
    EXPECT_EQ(moved.substr(moved.rfind('/') + 1), "New checking");
    // The account without a match was detached with the old bank.
    EXPECT_EQ(storedOnlineAccountOf("old-save"), "//");
    // Each provider is asked about its own bank: the old one has let go of it, the new one holds
    // it.
    EXPECT_FALSE(direct_->isBankConnectedForBank(bankOf("fakebank_old_xf"), profile_));
    EXPECT_TRUE(partners_->isBankConnectedForBank(bankOf("partnerbank_new_xf", 2), profile_));
    EXPECT_EQ(accountKeysWaiting(), std::vector<std::string>{"old-check"});
}

// Covers the migration's halfway failure: the consent succeeds and the owner is told to close, yet
// the account must keep its old bank, identifier and name both in the store and in memory.
TEST_P(ExistingConnectionTest, AMigrationWhoseAccountWriteFailsLeavesThatAccountOnTheOldBank) {
    ASSERT_FALSE(connect(direct_, "fakebank_old_xf").empty());
    boundTo("old-check", "fakebank_old_xf", 1, "Old checking", "account", "o1");
    direct_->bankUsedWithBank(bankOf("fakebank_old_xf"), profile_);
    const auto list = OBConnectionListController::make(
        {std::make_shared<OBSaltEdgeServiceProvider>(user_.client)});
    auto viewModel = prepared(std::make_shared<OBBanksMigrationViewModel>(
        ledger(), bankOf("fakebank_old_xf"), bankOf("partnerbank_new_xf", 2), list, manager_,
        partners_, owner_));
    // Set only after the setup, whose own account writes must succeed, and lifted again before the
    // results are read.
    failWritesTo("balance", "UPDATE");
    runPage(*viewModel);
    allowWritesTo("balance", "UPDATE");
    EXPECT_EQ(storedOnlineAccountOf("old-check"), "fakebank_old_xf/o1/Old checking");
    // The account in memory is the stored one again: nothing loads for the new bank.
    EXPECT_TRUE(balances->arrayAllAccountForBank("partnerbank_new_xf").empty());
}

// Needs neither relay nor ledger, so it is a plain test that runs once, outside the store
// parameter. It pins the rule the migration uses to pair a listed account with a bound one.
TEST(BanksMigrationMatchTest, TypesMustAgreeThenNameOrAccountName) {
    auto account = [](std::optional<std::string> name, std::optional<std::string> accountName,
                      std::string type) {
        auto made = std::make_shared<banking::OBAccount>();
        made->setName(std::move(name));
        made->setAccountName(std::move(accountName));
        made->setType(std::move(type));
        return made;
    };
    struct Row {
        const char* name;
        std::shared_ptr<banking::OBAccount> listed, bound;
        bool matches;
    };
    // In the third row the names A and B differ, but both account names are "n", so the pair
    // matches. In the last row neither pair agrees: no name against B, and "n" against no account
    // name. An absent value therefore equals only another absent one.
    const std::vector<Row> rows = {
        {"same name and type", account("A", "x", "checking"), account("A", "y", "checking"), true},
        {"other type", account("A", "x", "savings"), account("A", "x", "checking"), false},
        {"account name suffices", account("A", "n", "checking"), account("B", "n", "checking"),
         true},
        {"two absent account names", account("A", std::nullopt, "checking"),
         account("B", std::nullopt, "checking"), true},
        {"absent against present", account(std::nullopt, "n", "checking"),
         account("B", std::nullopt, "checking"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(OBBanksMigrationViewModel::matches(*row.listed, *row.bound), row.matches);
    }
}

// Runs each TEST_P above twice; SetUp passes the value on to the relay server as the store to run
// on.
INSTANTIATE_TEST_SUITE_P(Stores, ExistingConnectionTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
