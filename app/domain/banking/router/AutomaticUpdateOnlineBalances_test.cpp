/*
 * Runs the update pass against scripted providers and a real profile store, with a manual clock
 * standing in for the delay. A test binds accounts, sets what the two providers answer, runs a
 * pass and then checks three traces: whether the stored account is still bound, which status lines
 * the delegate recorded, and which calls reached the provider. The provider counts and status
 * lines add up over a test, so a test with several passes has to compare against what was there
 * before.
 */
#include "app/domain/banking/router/AutomaticUpdateOnlineBalances.h"

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/router/testing/RouterQueueSupport.h"
#include "app/domain/banking/router/testing/RouterTestSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::relayConnection;
using testing::ScriptedBankProvider;

// The signed-in user "me" with own accounts of banks "alpha", "beta" and "gamma" and an account
// of "delta" another member connected, on a clock the test moves; the relay answers through the
// Salt Edge and Plaid providers.
class AutomaticUpdateTest : public testing::RouterProfileTest {
protected:
    // The manual clock is installed before a pass can be scheduled, because the delay is measured
    // on it and would not end by itself. Both the banks logic and the accounts logic get the same
    // provider list as the router, so a detachment made by the router's accounts logic shows up in
    // the counts of these scripted providers.
    void SetUp() override {
        RouterProfileTest::SetUp();
        clock = std::make_shared<fnd::ManualClock>();
        fnd::Clock::install(clock);
        CloudAccountSession::setShared(std::make_shared<testing::SignedInSession>("me"));
        saltedge = std::make_shared<ScriptedBankProvider>(OBBankHelper::kSaltedge);
        plaid = std::make_shared<ScriptedBankProvider>(OBBankHelper::kPlaid);
        const std::vector<OBCommonProvidersLogic::ProviderPtr> providers{saltedge, plaid};
        router = std::make_shared<OBCommonProvidersLogic>(
            providers, std::make_shared<OBBanksLogic>(providers),
            std::make_shared<OBAccountsLogic>(providers, accountList), statuses);
    }
    // Main-queue work still waiting runs first, while the session, the clock and the base
    // fixture's state are in place; only then are the shared objects taken away.
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        CloudAccountSession::setShared(nullptr);
        fnd::Clock::install(nullptr);
        RouterProfileTest::TearDown();
    }
    // Four accounts, all bound through Salt Edge. Account "b" carries no owner mark and still
    // takes part in a pass like the user's own; "d" is marked for another user and is left out.
    // Account "c" is a credit card, so the card type is covered too.
    void ownAndSharedAccounts() {
        onlineBalance("a", "alpha", OBBankHelper::kSaltedge, Balance::kCashFlow, std::string("me"));
        onlineBalance("b", "beta", OBBankHelper::kSaltedge);
        onlineBalance("c", "gamma", OBBankHelper::kSaltedge, Balance::kCreditCard,
                      std::string("me"));
        onlineBalance("d", "delta", OBBankHelper::kSaltedge, Balance::kCashFlow,
                      std::string("other"));
    }
    // One pass, run to its end: the delay passes, the relay answers, the main queue settles.
    void pass() {
        AutomaticUpdateOnlineBalances::processingWithProvidersLogic(router, profile, balances);
        // Advancing by exactly the delay makes the scheduled block due. The queues must then
        // settle before a test looks at results, since the pass hops from the background queue to
        // the main queue.
        clock->advance(AutomaticUpdateOnlineBalances::kDelaySeconds);
        EXPECT_TRUE(fnd::testing::settleQueues());
    }

    std::shared_ptr<fnd::ManualClock> clock;
    std::shared_ptr<ScriptedBankProvider> saltedge, plaid;
    std::shared_ptr<testing::RecordingStatusDelegate> statuses =
        std::make_shared<testing::RecordingStatusDelegate>();
    std::shared_ptr<OBCommonProvidersLogic> router;
};

// Two records in all, one from each provider, are just enough for the pass to go on. Account "a"
// matches an active record and is untouched, "b" matches an inactive one and gets the error -6,
// and "c" has no record and is detached. Gamma then has no account left, hence one call for an
// unused bank. The beta record comes from Plaid though "b" is bound through Salt Edge, which shows
// that only the code is compared.
TEST_F(AutomaticUpdateTest, TheGoneConnectionDetachesTheInactiveOneEndsAndTheSharedAccountStays) {
    ownAndSharedAccounts();
    saltedge->connectionsAnswer = {{relayConnection("alpha", "active")}};
    plaid->connectionsAnswer = {{relayConnection("beta", "inactive")}};
    testing::LogCapture log;
    pass();

    EXPECT_TRUE(storedBound("a"));
    EXPECT_TRUE(storedBound("b"));
    EXPECT_FALSE(storedBound("c"));
    EXPECT_TRUE(storedBound("d")) << "another member's account is not this user's to detach";
    EXPECT_EQ(statuses->lines(), (std::vector<std::string>{"b:ended:-6"}));
    ASSERT_EQ(statuses->errors().size(), 1u);
    EXPECT_EQ(statuses->errors()[0].domain, "OrvaneErrorDomain");
    EXPECT_EQ(saltedge->count("bankUnused"), 1u);
    EXPECT_TRUE(log.contains("AutomaticUpdateOnlineBalances: change balance(b) status, profile: " +
                             profileKey));
    EXPECT_TRUE(
        log.contains("AutomaticUpdateOnlineBalances: transfer the balance(c) to offline "
                     "mode, profile: " +
                     profileKey));
    EXPECT_FALSE(log.contains("balance(d)"));
}

// No row detaches an account, so one set of accounts serves them all. The first row stops at the
// count of one record, although that record is inactive. In the second, gamma is missing from the
// lists but the error ends the pass, so "c" stays bound. The last row has four records, two of
// them for alpha and neither active, which gives two reports for "a".
TEST_F(AutomaticUpdateTest, RelayAnswersThatChangeNothingOrOnlyTheStatus) {
    const fnd::Error relayDown("OVAPIErrorDomain", 500);
    const struct {
        const char* name;
        OBBankProviderProtocol::ConnectionList saltedgeList;
        OBBankProviderProtocol::ConnectionList plaidList;
        std::optional<fnd::Error> plaidError;
        std::vector<std::string> statuses;
    } rows[] = {
        {"one record in all", {relayConnection("alpha", "inactive")}, {}, std::nullopt, {}},
        {"a provider failed",
         {relayConnection("alpha", "active")},
         {relayConnection("beta", "active")},
         relayDown,
         {}},
        {"\"Active\" is not active",
         {relayConnection("alpha", "Active"), relayConnection("beta", "active")},
         {relayConnection("gamma", "active")},
         std::nullopt,
         {"a:ended:-6"}},
        {"a bank of two records is reported twice",
         {relayConnection("alpha", "stopped"), relayConnection("alpha", "inactive")},
         {relayConnection("beta", "active"), relayConnection("gamma", "active")},
         std::nullopt,
         {"a:ended:-6", "a:ended:-6"}},
    };
    ownAndSharedAccounts();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        saltedge->connectionsAnswer = row.saltedgeList;
        plaid->connectionsAnswer = row.plaidList;
        plaid->errorAnswer = row.plaidError;
        // The delegate keeps the lines of earlier rows, so only those added after this point
        // belong to the current row.
        const auto before = statuses->lines().size();
        pass();
        const auto lines = statuses->lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  row.statuses);
        for (const auto& key : {"a", "b", "c", "d"}) {
            EXPECT_TRUE(storedBound(key)) << key;
        }
        EXPECT_EQ(saltedge->count("bankUnused"), 0u);
    }
}

// A detachment that fails at the account's save leaves that account bound with its pending
// transaction, reports no bank unused, and the pass goes on with the next account.
TEST_F(AutomaticUpdateTest, AFailedDetachmentLeavesItsAccountWhole) {
    ownAndSharedAccounts();
    const auto card = balances->sharedAccount("c");
    pendingExpense("pc", card, 12);
    saltedge->connectionsAnswer = {{relayConnection("alpha", "active")}};
    // The delta record brings the count to two so that the pass goes on, yet it matches none of
    // the compared accounts, because "d" was filtered out. That leaves "b" and "c" to be detached.
    plaid->connectionsAnswer = {{relayConnection("delta", "active")}};
    failWritesTo("balance", "UPDATE");
    pass();
    allowWritesTo("balance", "UPDATE");
    EXPECT_TRUE(storedBound("b"));
    EXPECT_TRUE(storedBound("c"));
    // The transaction was to be registered inside the savepoint that the failed save rolled back,
    // so it must be pending again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE primaryKey = 'pc' AND isPending = 1"),
              1);
    EXPECT_EQ(saltedge->count("bankUnused"), 0u);
    // The provider is told before the savepoint begins, so the call is counted even for a
    // detachment that fails.
    EXPECT_EQ(saltedge->count("disconnectAccount"), 2u) << "both unmatched accounts were tried";
}

// The only online account belongs to another user, so the filtered list is empty and the pass ends
// before the fetch. The short wait is expected to run out.
TEST_F(AutomaticUpdateTest, AProfileWithoutOwnOnlineAccountsDoesNotAskTheRelay) {
    onlineBalance("d", "delta", OBBankHelper::kSaltedge, Balance::kCashFlow, std::string("other"));
    AutomaticUpdateOnlineBalances::processingWithProvidersLogic(router, profile, balances);
    clock->advance(AutomaticUpdateOnlineBalances::kDelaySeconds);
    EXPECT_FALSE(saltedge->waitFor("loadConnections", 1, 0.3));
    EXPECT_TRUE(storedBound("d"));
}

// Before the delay has passed nothing is read or asked; two calls make two passes.
TEST_F(AutomaticUpdateTest, EachCallIsAPassOfItsOwnAfterTheDelay) {
    ownAndSharedAccounts();
    saltedge->connectionsAnswer = {{relayConnection("alpha", "active")}};
    // Every own account has an active record here, so the first pass leaves nothing changed that
    // could affect the second.
    plaid->connectionsAnswer = {
        {relayConnection("beta", "active"), relayConnection("gamma", "active")}};
    AutomaticUpdateOnlineBalances::processingWithProvidersLogic(router, profile, balances);
    AutomaticUpdateOnlineBalances::processingWithProvidersLogic(router, profile, balances);
    clock->advance(AutomaticUpdateOnlineBalances::kDelaySeconds / 2);
    EXPECT_FALSE(saltedge->waitFor("loadConnections", 1, 0.2));
    // The two halves add up to the full delay, and both scheduled passes become due together.
    clock->advance(AutomaticUpdateOnlineBalances::kDelaySeconds / 2);
    EXPECT_TRUE(saltedge->waitFor("loadConnections", 2));
}

}  // namespace
}  // namespace orv
