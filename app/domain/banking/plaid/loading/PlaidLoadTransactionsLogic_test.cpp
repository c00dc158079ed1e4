// The load logic over scripted relay replies and a real profile database: which account is
// synced and which listed, where each cursor is stored, and what a failure of one step leaves.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/plaid/loading/OBPlaidImportTransactionsOperation.h"
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidScriptedReplies.h"
#include "app/domain/banking/providers/testing/RecordingBankProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

using testing::PlaidRow;

// Answers the figures with the accounts set on it.
class FiguresProvider : public testing::RecordingBankProvider {
public:
    // Answers before it returns, on the caller's thread, so a test can read what the completion
    // stored right after the call. The bank is ignored: the same list goes back for each bank.
    void loadAccountsWithBank(const BankPtr&, bool reloading, AccountsCompletion completion) override {
        {
            std::lock_guard lock(mutex);
            reloadingSeen.push_back(reloading);
        }
        // Runs after the lock's scope has closed, so a completion that calls back into this
        // provider can't deadlock on `mutex`.
        completion(accounts, errorAnswer);
    }
    // Guards `reloadingSeen` only. `accounts` is read without it, so a test sets the accounts
    // before it starts a load.
    std::mutex mutex;
    std::vector<bool> reloadingSeen;
    // An unset optional stands for a list that failed, which is not the same as a bank with an
    // empty list.
    std::optional<std::vector<std::shared_ptr<banking::OBAccount>>> accounts;
};

// Makes one account as the provider would list it, at the bank "fakebank_xf". The defaults give a
// Plaid account that is no card; the card cases pass another type, and another source where the
// Plaid rule must not apply.
std::shared_ptr<banking::OBAccount> figure(const std::string& identifier, double balance, int32_t source = 3,
                                           const std::string& type = "depository") {
    OBAccountValues values;
    values.identifier = identifier;
    values.name = identifier;
    values.type = type;
    values.bankName = "Fixture Bank";
    values.bankCode = "fakebank_xf";
    values.source = source;
    auto made = std::dynamic_pointer_cast<banking::OBAccount>(banking::OBAccount::accountWithValues(values));
    made->setBalance(balance);
    return made;
}

// What one load reported. `completions` goes on counting after the first, so a load that ends
// twice is seen, while `completion` keeps the first answer. Each account has a list of outcomes: a
// size of 1 proves it was reported once, and a missing key proves it was not reported.
struct LoadOutcome {
    int completions = 0;
    std::optional<fnd::Error> completion;
    std::map<std::string, std::vector<std::optional<fnd::Error>>> partials;  // by balance key
};

// Three accounts under one Plaid item, a scripted relay client in place of the network and a
// provider with fixed figures. `load` blocks until the run has settled, so a test can compare the
// ledger, the stored cursors and the account objects straight after it.
class PlaidLoadLogicTest : public testing::BankAccountImportTest {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        checking = boundAccount("checking", Balance::kCashFlow, 3);
        savings = boundAccount("savings", Balance::kCashFlow, 3);
        card = boundAccount("card", Balance::kCashFlow, 3);
        accounts = {checking, savings, card};
        client = testing::plaidScriptedClient();
        figures = std::make_shared<FiguresProvider>();
        // The identifiers must match the provider ids used in the scripted rows ("prov-checking"
        // and so on), since an account without figures under its identifier is not imported.
        figures->accounts = std::vector{figure("prov-checking", 100), figure("prov-savings", 200), figure("prov-card", 300)};
        status = std::make_shared<testing::StatusRecorder>();
        profile = std::make_shared<UserAccount>();
        profile->setPrimaryKey("profile-plaid");
        // These tests run without the API client and the logins manager. The environment brings
        // the scripted client and a function that gives the fixture's database provider when
        // called, not when the logic is made.
        logic = std::make_shared<PlaidLoadTransactionsLogic>(
            nullptr, nullptr, status, OBPlaidHelper{},
            OBSaltedgeLoadingEnvironment{client, [this] { return provider; }});
        // The logic keeps only a weak reference, so the fixture's `figures` member is what keeps
        // the provider alive during a load.
        logic->setBankProvider(figures);
    }
    void TearDown() override {
        // The handler is static and outlives a test, so it is cleared here too, for a test that
        // ends before its own reset.
        BankingFaultPoints::setHandler(nullptr);
        // Goes before the base teardown, because the logic's environment reaches the database
        // provider through this fixture.
        logic.reset();
        BankAccountImportTest::TearDown();
    }

    // Runs one load to its end and returns a copy of what it reported. The outcome, the mutex and
    // the promise are shared with the callbacks, so a callback that comes after a timeout still
    // writes to live memory. `whileRunning` is called once the load has been started.
    LoadOutcome load(const std::vector<std::shared_ptr<Balance>>& balances,
                     const std::function<void()>& whileRunning = {}) {
        auto outcome = std::make_shared<LoadOutcome>();
        auto mutex = std::make_shared<std::mutex>();
        auto ended = std::make_shared<std::promise<void>>();
        logic->loadTransactions(
            balances, profile, false, "item-1", "fakebank_xf",
            [outcome, mutex](const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
                // Outcomes come from the queues' threads, so both callbacks and the final copy
                // take the same lock.
                std::lock_guard lock(*mutex);
                outcome->partials[balance->primaryKey()].push_back(error);
            },
            [outcome, mutex, ended](const std::optional<fnd::Error>& error) {
                std::lock_guard lock(*mutex);
                // Only the first completion fulfils the promise, as a second `set_value` would
                // throw. Later ones just raise the count for the test to check.
                if (++outcome->completions == 1) {
                    outcome->completion = error;
                    ended->set_value();
                }
            });
        if (whileRunning) whileRunning();
        EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // The completion may come before the last operation has left its queue. Draining both
        // queues, the loads first because they feed the imports, lets a late outcome or a second
        // completion land before the copy is taken.
        logic->loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
        logic->importTransactionsQueue()->waitUntilAllOperationsAreFinished();
        std::lock_guard lock(*mutex);
        return *outcome;
    }

    // The account's live Plaid transactions' ids, sorted, by SQL.
    std::vector<std::string> ledgerIds(const std::shared_ptr<Balance>& account) {
        std::vector<std::string> ids;
        StatementPtr statement = provider->prepareStatement(
            "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND transactionClassType = 3 AND "
            "transactionType NOT IN (7, 8) AND cashFlowPrimaryKey = '" + account->primaryKey() + "' ORDER BY obTransactionId");
        const StatementPtr keep = statement;
        // A null statement skips the loop and gives an empty list, so a check for an empty ledger
        // says more next to one that finds rows.
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(statementColumnString(keep, 0));
        }
        provider->sqlite_finalize(keep);
        return ids;
    }

    // A first sync of the three accounts from the empty cursor, ending at "c1".
    void firstSync() {
        // The page's lists are the added, the changed and the removed transactions, followed by
        // the cursor it ends at and whether another page follows. One row for each account means
        // that all three are imported and take "c1" with their rows.
        client->add("Sync ''", testing::syncPage({{"ch1", "prov-checking", 5, "2026-11-02"},
                                                 {"sa1", "prov-savings", 6, "2026-11-03"},
                                                 {"ca1", "prov-card", 7, "2026-11-04"}},
                                                {}, {}, "c1", false));
        const LoadOutcome outcome = load(accounts);
        // A fatal failure here leaves only this helper, not the test that called it.
        ASSERT_EQ(outcome.completions, 1);
        ASSERT_FALSE(outcome.completion);
        for (const auto& account : accounts) {
            ASSERT_EQ(storedCursor(account), "c1");
        }
    }

    std::shared_ptr<Balance> checking, savings, card;
    std::vector<std::shared_ptr<Balance>> accounts;
    std::shared_ptr<testing::ScriptedRelayClient> client;
    std::shared_ptr<FiguresProvider> figures;
    std::shared_ptr<testing::StatusRecorder> status;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<PlaidLoadTransactionsLogic> logic;
};

TEST_F(PlaidLoadLogicTest, AccountsAreSyncedOncePerCursorOrListedAndEachTakesItsCursorWithItsImport) {
    firstSync();
    // One request for three accounts: they start with the same stored cursor, so they share a
    // single sync.
    EXPECT_EQ(client->calls(), (std::vector<std::string>{"Sync '' 250"}));
    EXPECT_EQ(ledgerIds(checking), (std::vector<std::string>{"ch1"}));
    EXPECT_EQ(status->sequence("checking"),
              (std::vector{OBLoadTransactionsStatus::loadingTranactions, OBLoadTransactionsStatus::loadingBalance,
                           OBLoadTransactionsStatus::importTransactions}));

    // The card was disconnected and bound again: imported before, without a cursor.
    card->setCursor("");
    // The cleared cursor is saved as well as set, so the object and the ledger agree. The card
    // still has "ca1" from the first sync, which makes it an account imported before, and so one
    // to list.
    ASSERT_TRUE(balances->editObject(card).ok());
    client->add("Sync 'c1'", testing::syncPage({{"ch2", "prov-checking", 8, "2026-11-05"}}, {}, {}, "c2", false));
    // "ca1" is listed again although the ledger has it. The check further down expects "ca1" and
    // "ca2" once each, so the import must match a listed row to its stored one.
    client->add("List prov-card 0", testing::listPage({{"ca2", "prov-card", 9, "2026-11-06"},
                                                      {"ca1", "prov-card", 7, "2026-11-04"}}, 2));
    // This reply carries no rows, only the item's current cursor "head". The card's rows come from
    // the list, and later loads can sync it from "head".
    client->add("Sync 'now'", testing::syncPage({}, {}, {}, "head", false));
    const LoadOutcome outcome = load(accounts);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_FALSE(outcome.completion);
    // The loads run side by side, so the order of the calls isn't fixed. Each call is counted
    // instead of comparing the whole list.
    const auto calls = client->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sync 'c1' 250"), 1) << "one sync for the shared cursor";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "List prov-card 0 -"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Sync 'now' 250"), 1);
    EXPECT_EQ(storedCursor(checking), "c2");
    EXPECT_EQ(storedCursor(savings), "c2") << "the account the sync brought nothing for";
    // What is stored is the cursor the "now" sync answered with, not the word "now" it was asked
    // with.
    EXPECT_EQ(storedCursor(card), "head");
    EXPECT_EQ(checking->cursor(), "c2");
    EXPECT_EQ(card->cursor(), "head");
    EXPECT_EQ(ledgerIds(checking), (std::vector<std::string>{"ch1", "ch2"}));
    EXPECT_EQ(ledgerIds(card), (std::vector<std::string>{"ca1", "ca2"}));
    EXPECT_EQ(ledgerIds(savings), (std::vector<std::string>{"sa1"}));
    // Savings had no changes: no result, no outcome.
    EXPECT_EQ(outcome.partials.count("savings"), 0u);
    ASSERT_EQ(outcome.partials.at("checking").size(), 1u);
    EXPECT_FALSE(outcome.partials.at("checking").front());
}

TEST_F(PlaidLoadLogicTest, AFailedListKeepsTheNowCursorOutOfTheAccount) {
    firstSync();
    card->setCursor("");
    ASSERT_TRUE(balances->editObject(card).ok());
    // Nothing new and the same cursor "c1", so checking and savings stay as they are and the card
    // is the one account under test.
    client->add("Sync 'c1'", testing::syncPage({}, {}, {}, "c1", false));
    client->add("List prov-card 0", testing::plaidFailure("ITEM_ERROR", "INTERNAL_SERVER_ERROR"));
    // The "now" sync succeeds, so "head" is at hand and only the failed list keeps it from the
    // card. With "head" stored, later syncs would start after the rows the list never brought, and
    // those would be lost.
    client->add("Sync 'now'", testing::syncPage({}, {}, {}, "head", false));
    const LoadOutcome outcome = load(accounts);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(storedCursor(card), "");
    // The object is checked besides the ledger: had it taken "head", the next save of the account
    // would write that cursor.
    EXPECT_EQ(card->cursor(), "");
    ASSERT_EQ(outcome.partials.at("card").size(), 1u);
    ASSERT_TRUE(outcome.partials.at("card").front());
    EXPECT_EQ(outcome.partials.at("card").front()->userInfo.at(plaid_reply::kErrorCodeKey).stringOr(""),
              "INTERNAL_SERVER_ERROR");
    // A later save of the account keeps its ledger's cursor.
    ASSERT_TRUE(balances->editObject(card).ok());
    EXPECT_EQ(storedCursor(card), "");
}

TEST_F(PlaidLoadLogicTest, AMutationMidSyncLeavesTheCursorAndTheLedgerAndARerunCompletes) {
    firstSync();
    // The first page brings "ch2" and says more follows, so the sync already holds a row when its
    // second page fails.
    client->add("Sync 'c1'", testing::syncPage({{"ch2", "prov-checking", 8, "2026-11-05"}}, {}, {}, "c1b", true));
    client->add("Sync 'c1b'", testing::plaidFailure("TRANSACTIONS_ERROR", plaid_reply::kMutationDuringPagination));
    // The rows of the first page must be dropped with the failed sync. The ledger keeps only "ch1"
    // and the accounts stay at "c1": neither "ch2" nor the page cursor "c1b" is stored.
    const LoadOutcome failed = load(accounts);
    EXPECT_EQ(failed.completions, 1);
    EXPECT_FALSE(failed.completion) << "nothing was loaded";
    ASSERT_EQ(failed.partials.at("checking").size(), 1u);
    ASSERT_TRUE(failed.partials.at("checking").front());
    EXPECT_EQ(failed.partials.at("checking").front()->userInfo.at(plaid_reply::kErrorCodeKey).stringOr(""),
              plaid_reply::kMutationDuringPagination);
    for (const auto& account : accounts) {
        EXPECT_EQ(storedCursor(account), "c1");
        EXPECT_EQ(account->cursor(), "c1");
    }
    EXPECT_EQ(ledgerIds(checking), (std::vector<std::string>{"ch1"}));

    // The rerun starts from "c1" and not from "c1b", so the first page is scripted a second time.
    client->add("Sync 'c1'", testing::syncPage({{"ch2", "prov-checking", 8, "2026-11-05"}}, {}, {}, "c1b", true));
    // The second page changes a row added by the first page of the same sync: "ch2" goes from 8 to
    // 8.5 before it is ever stored. It also removes "ca1", the card's only row, which leaves that
    // ledger empty while its cursor still moves to "c2".
    client->add("Sync 'c1b'", testing::syncPage({{"sa2", "prov-savings", 4, "2026-11-06"}},
                                               {{"ch2", "prov-checking", 8.5, "2026-11-05"}}, {{"ca1", "prov-card"}},
                                               "c2", false));
    const LoadOutcome rerun = load(accounts);
    EXPECT_FALSE(rerun.completion);
    EXPECT_EQ(ledgerIds(checking), (std::vector<std::string>{"ch1", "ch2"}));
    EXPECT_EQ(ledgerIds(savings), (std::vector<std::string>{"sa1", "sa2"}));
    EXPECT_TRUE(ledgerIds(card).empty());
    // The change reached the stored transaction (an expense of 8.5).
    EXPECT_DOUBLE_EQ(firstDouble("SELECT sum FROM transactions WHERE obTransactionId = 'ch2' AND isDeleted = 0"), 8.5);
    for (const auto& account : accounts) {
        EXPECT_EQ(storedCursor(account), "c2");
    }
}

TEST_F(PlaidLoadLogicTest, AnAccountMissingFromTheFiguresOrFailingItsImportKeepsItsCursor) {
    firstSync();
    // Savings is left out of the figures, so its synced row "sa2" has no balance to be imported
    // with. It must end with `cantLoadBalanceForAccount` and keep its cursor.
    figures->accounts = std::vector{figure("prov-checking", 100), figure("prov-card", 300)};
    client->add("Sync 'c1'", testing::syncPage({{"ch2", "prov-checking", 8, "2026-11-05"},
                                               {"sa2", "prov-savings", 4, "2026-11-06"},
                                               {"ca2", "prov-card", 3, "2026-11-07"}},
                                              {}, {}, "c2", false));
    // The card's import (the first: results follow the account ids) fails before its commit;
    // the checking account's goes through.
    std::atomic<int> commits{0};
    BankingFaultPoints::setHandler([&commits](const std::string& point) {
        // Returning false makes the step fail. At the first commit the counter is 0, so the result
        // is false; at the second it is 1, so the commit goes on. Other points return true without
        // touching the counter, as the name is compared first.
        return !(point == banking_fault_points::kBeforeCommit && commits++ == 0);
    });
    const LoadOutcome outcome = load(accounts);
    // The handler refers to the local `commits`, so it must be gone before the test returns.
    // `load` has drained both queues, so no import is still using it.
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_EQ(outcome.completions, 1);
    // Failures of single accounts go to their own outcomes and don't turn the load into a failed
    // one.
    EXPECT_FALSE(outcome.completion);
    ASSERT_EQ(outcome.partials.at("savings").size(), 1u);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.partials.at("savings").front())->errorCase(),
              OBPartnersProviderError::Case::cantLoadBalanceForAccount);
    ASSERT_EQ(outcome.partials.at("card").size(), 1u);
    EXPECT_TRUE(outcome.partials.at("card").front());
    EXPECT_EQ(storedCursor(checking), "c2");
    // The accounts now stand at different cursors. Those left at "c1" can still be brought "sa2"
    // and "ca2" by a later sync, which would not be so had they taken "c2".
    EXPECT_EQ(storedCursor(savings), "c1");
    EXPECT_EQ(storedCursor(card), "c1");
    EXPECT_EQ(card->cursor(), "c1");
    EXPECT_EQ(ledgerIds(card), (std::vector<std::string>{"ca1"}));
    EXPECT_EQ(ledgerIds(savings), (std::vector<std::string>{"sa1"}));
}

TEST_F(PlaidLoadLogicTest, CancellingBothQueuesMidPageEndsTheLoadOnceWithNothingImported) {
    firstSync();
    // The whole profile is compared, not just the cursors and ids, so that any write made by a
    // cancelled load shows up.
    const std::string before = profileDump();
    client->add("Sync 'c1'", testing::syncPage({{"ch2", "prov-checking", 8, "2026-11-05"}}, {}, {}, "c1b", true));
    // Scripted so that a load which wrongly went on would have its reply and could reach the
    // import, where the checks below would see it.
    client->add("Sync 'c1b'", testing::syncPage({}, {}, {}, "c2", false));
    // Cancels while a request is waiting for its answer, so the sync has to notice it between
    // pages. Both queues are cancelled, as the provider does through the same accessors.
    client->beforeAnswer = [this] {
        logic->loadTransactionsQueue()->cancelAllOperations();
        logic->importTransactionsQueue()->cancelAllOperations();
    };
    const LoadOutcome outcome = load(accounts);
    EXPECT_EQ(outcome.completions, 1);
    ASSERT_TRUE(outcome.completion);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.completion)->errorCase(),
              OBPartnersProviderError::Case::operationsCancelled);
    EXPECT_EQ(profileDump(), before);
    EXPECT_EQ(checking->cursor(), "c1");
}

TEST_F(PlaidLoadLogicTest, ALoadWithoutAccountsOrWithAnUnboundOneEndsWithoutError) {
    // With no accounts the load must still call its completion, or `load` would wait out its 30
    // seconds.
    EXPECT_FALSE(load({}).completion);
    auto unbound = addAccount("unbound", Balance::kCashFlow, 0);
    const LoadOutcome outcome = load({unbound});
    EXPECT_FALSE(outcome.completion);
    ASSERT_EQ(outcome.partials.at("unbound").size(), 1u);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.partials.at("unbound").front())->errorCase(),
              OBPartnersProviderError::Case::connectionNotFound);
    // Covers both loads: neither the empty one nor the one with the unbound account may send a
    // request.
    EXPECT_TRUE(client->calls().empty());
}

TEST_F(PlaidLoadLogicTest, TheFiguresFollowEachAccountsSourceAndTheLaterOfAnIdentifierWins) {
    testing::LogCapture log;
    // A card of source 3 keeps its reported 250, though its limit of 5000 is known.
    auto plaidCard = figure("plaid-card", 250, 3, "credit");
    plaidCard->setLimit(5000);
    // For a card of another source the reported 120 is not used: the limit 1000 less the available
    // 400 gives 600.
    auto otherCard = figure("other-card", 120, 1, "credit_card");
    otherCard->setLimit(1000);
    otherCard->setAvaliableAmount(400);
    otherCard->setExistAvaliableAmountAndLimit(true);
    // Without a limit and an available amount the reported 80 changes sign and becomes -80.
    auto plainCard = figure("plain-card", 80, 1, "credit_card");
    figures->accounts = std::vector{plaidCard, otherCard, plainCard, figure("checking", 10), figure("checking", 15)};
    std::optional<PlaidLoadTransactionsLogic::AccountActuals> actuals;
    // The provider answers within the call, so the callback can hold the locals by reference and
    // `actuals` can be read on the next line.
    logic->loadAccountsActuals(std::dynamic_pointer_cast<banking::OBBank>(plaidCard->bank()), true,
                               [&](const auto& map, const auto&) { actuals = map; });
    ASSERT_TRUE(actuals);
    struct Row {
        const char* identifier;
        double balanceSum;
        double limitSum;
    };
    for (const Row& row : {Row{"plaid-card", 250, 5000}, Row{"other-card", 600, 1000}, Row{"plain-card", -80, 0},
                           Row{"checking", 15, 0}}) {
        SCOPED_TRACE(row.identifier);
        ASSERT_EQ(actuals->count(row.identifier), 1u);
        EXPECT_DOUBLE_EQ(actuals->at(row.identifier).balanceSum, row.balanceSum);
        EXPECT_DOUBLE_EQ(actuals->at(row.identifier).limitSum, row.limitSum);
        EXPECT_EQ(actuals->at(row.identifier).institutionId, "fakebank_xf");
    }
    // Five accounts were listed under four identifiers. The two "checking" ones, 10 and then 15,
    // become one entry with 15.
    EXPECT_EQ(actuals->size(), 4u);
    EXPECT_EQ(figures->reloadingSeen, std::vector<bool>{true});
    EXPECT_EQ(log.flagOf("PlaidProvider: Credit card balance loaded by limit and balance (account_id = "
                         "Optional(\"plaid-card\"), bank_id = Optional(\"fakebank_xf\"))"),
              kLogFlagInfo);

    // `actuals` still holds the earlier map, so finding it empty below proves that the callback
    // ran and passed no figures. No error is set on the provider here, so the logic has to supply
    // one itself.
    figures->accounts.reset();
    std::optional<fnd::Error> failure;
    logic->loadAccountsActuals(std::dynamic_pointer_cast<banking::OBBank>(plaidCard->bank()), false,
                               [&](const auto& map, const auto& error) {
                                   actuals = map;
                                   failure = error;
                               });
    EXPECT_FALSE(actuals);
    ASSERT_TRUE(failure) << "a failed list is never a success";
}

// Runs the import operation alone on a queue of its own, to reach the moment between its commit
// and its end, which a whole load doesn't expose.
TEST_F(PlaidLoadLogicTest, TheImportTakesTheInstitutionIdAndACancelAfterItsCommitKeepsTheLoadDate) {
    testing::LogCapture log;
    OBLoadTransactionsResult loaded;
    loaded.balancePrimaryKey = "checking";
    // An empty list, not a missing one: the load succeeded with no transactions, so there is still
    // a cursor and a balance to store.
    loaded.obTransactions = std::vector<std::shared_ptr<OBTransaction>>{};
    loaded.cursor = "c-import";
    // Reads the account's bank code at each call, so after the second import it looks under the
    // new institution id.
    const auto lastLoad = [this] {
        return OBTransactionDataManager().lastLoadDateForBank(onlineOf(checking).bank()->bankCode(), 3, "prov-checking",
                                                            profile->primaryKey());
    };
    // Runs one import to its end and returns every answer it gave, so a second answer would show.
    // `answers` is captured by reference, which holds because the queue is drained before the
    // return.
    const auto runImport = [&](std::optional<OBLoadTransactionsResult> result, std::optional<OBAccountActual> actual) {
        std::vector<std::optional<fnd::Error>> answers;
        auto import = std::make_shared<OBPlaidImportTransactionsOperation>(
            checking, profile, std::move(result), std::move(actual), OBPlaidHelper{},
            [&answers](const std::optional<fnd::Error>& error) { answers.push_back(error); },
            OBSaltedgeLoadingEnvironment{client, [this] { return provider; }});
        // Cancels the import right after its commit and returns true, so no step is made to fail.
        // The handler shares ownership of the operation until it is cleared below.
        BankingFaultPoints::setHandler([import](const std::string& point) {
            if (point == banking_fault_points::kAfterCommit) import->cancel();
            return true;
        });
        auto queue = fnd::OperationQueue::make("plaid-import-test");
        queue->addOperation(import);
        queue->waitUntilAllOperationsAreFinished();
        BankingFaultPoints::setHandler(nullptr);
        return answers;
    };

    // Without figures: a success after the error line, nothing stored.
    auto answers = runImport(loaded, std::nullopt);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers.front());
    EXPECT_EQ(log.flagOf("PlaidProvider: End import transactions for account prov-checking. (Transactions or "
                         "balances can't load!)"),
              kLogFlagError);
    // An answer without an error doesn't mean the cursor moved: with the balance missing,
    // "c-import" is held back along with the transactions.
    EXPECT_EQ(storedCursor(checking), "");

    // Cancelled after the commit: the cursor went with the import, the last load date did not.
    answers = runImport(loaded, OBAccountActual{100, 0, "ins_moved"});
    // The answer is a cancellation although the commit went through, so a caller can't take
    // `operationsCancelled` to mean that nothing was stored. The new bank code and the cursor are
    // both in the ledger.
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers.front());
    EXPECT_EQ(OBPartnersProviderError::fromError(*answers.front())->errorCase(),
              OBPartnersProviderError::Case::operationsCancelled);
    EXPECT_EQ(onlineOf(checking).bank()->bankCode(), "ins_moved");
    EXPECT_EQ(storedCursor(checking), "c-import");
    EXPECT_FALSE(lastLoad());
}

}  // namespace
}  // namespace orv
