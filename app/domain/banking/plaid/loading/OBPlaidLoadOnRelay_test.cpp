// Loads of a connected Plaid item through the relay of a running orvane-cloud, on both store
// back ends: a first sync over several pages, changes from the stored cursor, a mutation in the
// middle of a sync, compared by SQL with the relay's own live set.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <mutex>
#include <set>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/import/testing/PythonRows.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelayFiguresProvider.h"
#include "app/domain/banking/plaid/loading/testing/PlaidScriptedReplies.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// Used both to connect the item at the relay and as the bank code of the ledger's accounts and
// loads, which have to agree.
constexpr const char* kHarborBank = "ins_orv_harbor";

// What one load answered. The final answers are counted so that a test can notice a second one.
// `partials` is keyed by the ledger account's primary key: an account that reported nothing has no
// entry, which is different from an entry without an error.
struct RelayLoadOutcome {
    int completions = 0;
    std::optional<fnd::Error> completion;
    std::map<std::string, std::optional<fnd::Error>> partials;
};

// The Plaid load logic over the relay's client and the profile's database, its figures from
// the relay's account list of the item.
std::shared_ptr<PlaidLoadTransactionsLogic> relayPlaidLogic(const std::shared_ptr<OVAPIClient>& client,
                                                            const std::shared_ptr<BaseProvider>& database,
                                                            const std::shared_ptr<OBBankProviderProtocol>& figures) {
    // The environment's database lookup is a lambda that owns the given database, so the logic
    // keeps it alive. That is why the tests drop the logic before they close the profile.
    auto made = std::make_shared<PlaidLoadTransactionsLogic>(
        client, nullptr, std::make_shared<testing::StatusRecorder>(), OBPlaidHelper{},
        OBSaltedgeLoadingEnvironment{client, [database] { return database; }});
    made->setBankProvider(figures);
    return made;
}

// One load of the accounts, waited for until both queues are idle.
RelayLoadOutcome runRelayLoad(PlaidLoadTransactionsLogic& logic, const std::vector<std::shared_ptr<Balance>>& accounts,
                              const std::shared_ptr<UserAccount>& profile, const std::string& itemId) {
    // The callbacks own this state together with the function, because they may run on other
    // threads and could still come after a timed-out wait has returned.
    auto outcome = std::make_shared<RelayLoadOutcome>();
    auto mutex = std::make_shared<std::mutex>();
    auto ended = std::make_shared<std::promise<void>>();
    logic.loadTransactions(
        accounts, profile, false, itemId, kHarborBank,
        [outcome, mutex](const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
            std::lock_guard lock(*mutex);
            outcome->partials[balance->primaryKey()] = error;
        },
        [outcome, mutex, ended](const std::optional<fnd::Error>& error) {
            std::lock_guard lock(*mutex);
            // A promise can be set once and throws the second time, so only the first final answer
            // sets it; later ones are still counted.
            if (++outcome->completions == 1) {
                outcome->completion = error;
                ended->set_value();
            }
        });
    // A non-fatal check, since a fatal one cannot be used in a function that returns a value.
    EXPECT_EQ(ended->get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready);
    // The final answer can arrive while an operation is still finishing, as the import answers
    // before its last log line. Waiting for both queues lets a late second answer be counted and
    // leaves no work running against the database.
    logic.loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    logic.importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(*mutex);
    return *outcome;
}

// Starts a relay on the back end named by the parameter, connects one Plaid item and gives the
// ledger an account for each of the item's accounts. accounts_[i] and relayIds_[i] describe the
// same account. The tests change the item through the relay's control calls, load, and compare the
// ledger with the relay's live set, both written as texts of the same form.
class PlaidLoadOnRelayTest : public testing::BankAccountImportTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        // A fatal failure in the base class only leaves the base's own SetUp, so it has to be
        // asked about here before going on.
        if (HasFatalFailure()) return;
        OVUserDefaults::resetStandardUserDefaults();
        testing::startRelayServer(GetParam(), store_, server_);
        // The same holds for the helper: it may have skipped the test or failed, and then there is
        // no server to use.
        if (IsSkipped() || HasFatalFailure()) return;
        testing::useCloudServicesOf(*server_);
        // The back end's name in the subject gives each run of the suite its own user.
        user_ = testing::cloudTestUser(*server_, "plaid2-" + GetParam());
        itemId_ = testing::connectPlaidItem(*server_, user_, kHarborBank);
        ASSERT_FALSE(itemId_.empty());
        const auto listed = std::dynamic_pointer_cast<OVOBAPIPlaidAccountsListResponse>(testing::sendToRelay(
            *user_.client, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId_, std::vector<std::string>{})));
        // A reply of another class makes the cast null, so this catches a failed request as well
        // as a reply without a list.
        ASSERT_TRUE(listed && listed->accountsList());
        const auto bank = banking::OBBank::bankWithBankCode(std::string(kHarborBank), std::string("Harbor Federal Bank"),
                                                            OBBankHelper::kPlaid);
        for (const auto& account : *listed->accountsList()) {
            auto online = OBPlaidModels::initWithPlaidAccount(account, bank);
            ASSERT_TRUE(online);
            // The ledger key is derived from the relay's account id. The online side is attached
            // afterwards, so a second save is needed for the child processes to find it in the
            // database.
            auto ledger = addAccount("acct-" + account->accountId(), online->balanceType(), 0);
            ledger->setOnlineAccount(online);
            ASSERT_TRUE(balances->editObject(ledger).ok());
            accounts_.push_back(ledger);
            relayIds_.push_back(account->accountId());
        }
        // The kill counts and the expected numbers of changed accounts in the tests below are
        // worked out for three accounts.
        ASSERT_EQ(accounts_.size(), 3u);
        profile_ = std::make_shared<UserAccount>();
        // The import uses the profile's primary key for its bookkeeping, so an otherwise empty
        // profile will do.
        profile_->setPrimaryKey("profile-plaid2");
        figures_ = std::make_shared<testing::PlaidRelayFiguresProvider>(user_.client, itemId_);
        logic_ = relayPlaidLogic(user_.client, provider, figures_);
    }
    void TearDown() override {
        // The logic goes first because it holds the client and the database. Work left on the main
        // run loop then runs while the server still exists, and the server goes before the store
        // it runs on.
        logic_.reset();
        fnd::RunLoop::main().runUntilIdle();
        server_.reset();
        store_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    RelayLoadOutcome load() { return runRelayLoad(*logic_, accounts_, profile_, itemId_); }

    // "id:amount[:pending]|day|description|category" of every live transaction, by relay
    // account id: the relay's, and the ledger's (by SQL), the amounts as magnitudes (the ledger
    // keeps the direction in the type), the day as days since 1970 in UTC (Plaid's days are UTC
    // days; the seconds within the day are the converter's counters), the description as the
    // converter writes it and the category of the bank's category record.
    std::map<std::string, std::set<std::string>> relayLive() {
        std::map<std::string, std::set<std::string>> live;
        // The relay's own view of the item, read apart from the client code under test.
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& transaction : oracle["transactions"]) {
            std::string description = transaction["name"].get<std::string>();
            if (transaction.contains("original_description") && transaction["original_description"].is_string()) {
                description += "\n" + transaction["original_description"].get<std::string>();
            }
            const auto& category = transaction["personal_finance_category"];
            // Both sides format the amount through fnd::Value, so equal figures give equal texts.
            // A transaction of 2024-03-05 carries the day 19787.
            live[transaction["account_id"].get<std::string>()].insert(
                transaction["transaction_id"].get<std::string>() + ":" +
                fnd::Value(std::fabs(transaction["amount"].get<double>())).description() +
                (transaction["pending"].get<bool>() ? ":pending" : "") + "|" +
                std::to_string(unixDay(transaction["date"].get<std::string>())) + "|" + description + "|" +
                // A transaction without Plaid's category has a record with an empty one.
                (category.is_object() && category["detailed"].is_string() ? category["detailed"].get<std::string>()
                                                                            : std::string()));
        }
        return live;
    }
    // Days since 1970 of a "yyyy-MM-dd" day.
    static long long unixDay(const std::string& day) {
        std::tm parts{};
        EXPECT_EQ(std::sscanf(day.c_str(), "%d-%d-%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday), 3) << day;
        // tm counts years from 1900 and months from 0: 2024-03-05 becomes 124, 2 and 5.
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
        // timegm reads the parts as UTC, where mktime would shift them by the machine's zone. With
        // the time left at midnight the division is exact: 1709596800 / 86400 = 19787.
        return static_cast<long long>(timegm(&parts)) / 86400;
    }
    // The account's live bank rows, by SQL.
    std::string bankRowsOf(const std::string& columns, size_t i, const std::string& order = "") {
        // An account can stand on either side of a row, so both key columns are compared. The
        // parentheses around the OR are needed: without them a row matched by its second key would
        // escape the other filters. `columns` and `order` are pasted in as SQL and may use the
        // alias t.
        return "SELECT " + columns +
               " FROM transactions t WHERE t.isDeleted = 0 AND t.transactionClassType = 3 AND t.transactionType NOT IN "
               "(7, 8) AND (t.cashFlowPrimaryKey = '" +
               accounts_[i]->primaryKey() + "' OR t.secondCashFlowPrimaryKey = '" + accounts_[i]->primaryKey() + "')" +
               order;
    }
    std::map<std::string, std::set<std::string>> ledgerLive() {
        std::map<std::string, std::set<std::string>> live;
        for (size_t i = 0; i < accounts_.size(); ++i) {
            // The newest category record of a transaction counts. One without any record reads
            // "(none)", which cannot equal the empty category the relay's side writes, so a record
            // that was never made shows up as a difference.
            StatementPtr statement = provider->prepareStatement(bankRowsOf(
                "t.obTransactionId, t.sum + t.secondSum, t.isPending, t.date, IFNULL(t.description, ''), "
                "IFNULL((SELECT c.category FROM onlineCategories c WHERE c.transactionId = t.obTransactionId AND "
                "c.isDeleted = 0 ORDER BY c.rowid DESC LIMIT 1), '(none)')",
                i));
            // A second handle to the same statement, so that its columns can be read and it can be
            // finalized whatever stepping does to the first.
            const StatementPtr keep = statement;
            while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
                const std::string id = statementColumnString(keep, 0);
                // Drops the seconds within the day, which are not Plaid's and are tested on their
                // own further down.
                const auto day = static_cast<long long>(std::floor(statementColumnDouble(keep, 3) / 86400));
                // A set would swallow a repeated entry without a word, so the result of the insert
                // is checked: a transaction imported twice fails here.
                EXPECT_TRUE(live[relayIds_[i]]
                                .insert(id + ":" + fnd::Value(std::fabs(statementColumnDouble(keep, 1))).description() +
                                        (statementColumnInt64(keep, 2) ? ":pending" : "") + "|" +
                                        std::to_string(day) + "|" + statementColumnString(keep, 4) + "|" +
                                        statementColumnString(keep, 5))
                                .second)
                    << "twice: " << id;
            }
            provider->sqlite_finalize(keep);
            // Looking an account up creates its entry. An empty one is taken out again because the
            // relay's map has none for an account without transactions.
            if (live[relayIds_[i]].empty()) live.erase(relayIds_[i]);
        }
        return live;
    }
    // The seconds within its UTC day of each of the account's bank rows, by provider id.
    std::map<std::string, long long> secondsOfDay(size_t i) {
        std::map<std::string, long long> seconds;
        StatementPtr statement = provider->prepareStatement(bankRowsOf("t.obTransactionId, t.date", i));
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            const double date = statementColumnDouble(keep, 1);
            // The date less the start of its UTC day: 1709596807 gives 7.
            seconds[statementColumnString(keep, 0)] = static_cast<long long>(date - std::floor(date / 86400) * 86400);
        }
        provider->sqlite_finalize(keep);
        return seconds;
    }
    // The ledger holds exactly the relay's live set: what either has that the other lacks.
    void expectLedgerIsRelay() {
        const auto ledger = ledgerLive();
        const auto relay = relayLive();
        for (const auto& id : relayIds_) {
            SCOPED_TRACE(id);
            // The choice yields a temporary set, which the reference keeps alive until the end of
            // this pass.
            const auto& held = ledger.count(id) ? ledger.at(id) : std::set<std::string>{};
            const auto& live = relay.count(id) ? relay.at(id) : std::set<std::string>{};
            std::vector<std::string> missing, extra;
            // Needs sorted ranges, which std::set provides. It runs in both directions, so a
            // transaction that differs in one part appears twice: as the relay has it under
            // missing, as the ledger has it under extra.
            std::set_difference(live.begin(), live.end(), held.begin(), held.end(), std::back_inserter(missing));
            std::set_difference(held.begin(), held.end(), live.begin(), live.end(), std::back_inserter(extra));
            EXPECT_TRUE(missing.empty() && extra.empty())
                << "missing: " << ::testing::PrintToString(missing) << "\nextra: " << ::testing::PrintToString(extra);
        }
    }
    // In the order of accounts_, and taken from storage; the cursors held by the account objects
    // are compared with these where both matter.
    std::vector<std::string> storedCursors() {
        std::vector<std::string> cursors;
        for (const auto& account : accounts_) cursors.push_back(storedCursor(account));
        return cursors;
    }
    // Counts the syncs the relay recorded for the item since it was connected, so tests compare
    // the count before and after. A request answered by an armed fault is not among them.
    size_t syncCalls() {
        size_t count = 0;
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& call : oracle["calls"]) {
            count += call.get<std::string>() == "Transactions/Sync";
        }
        return count;
    }

    // The profile's database file, for the child runs.
    std::filesystem::path databaseFile() const {
        return fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    }
    // Closes the profile and keeps a copy of its database as it is now.
    std::filesystem::path closeAndKeepPristine(const std::string& name) {
        // The logic's lambda holds the database, so it is dropped before the profile is closed,
        // and the file is copied only once it is closed. Afterwards `provider` and `logic_` are
        // null: the test can look at the data only through the Python reader and load only through
        // a child.
        logic_.reset();
        testing::closeProfileAndSettle(provider);
        provider.reset();
        // Two levels up is the documents folder, outside the profile's own, so replacing the
        // database leaves the copy alone.
        const auto pristine = databaseFile().parent_path().parent_path() / name;
        std::filesystem::copy_file(databaseFile(), pristine, std::filesystem::copy_options::overwrite_existing);
        return pristine;
    }
    void restorePristine(const std::filesystem::path& pristine) {
        // A killed child can leave a journal or write-ahead log behind, and SQLite would apply it
        // to the fresh copy. The database itself has to go as well, because the copy below does
        // not overwrite. Removing a file that is not there is no error.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::filesystem::remove(databaseFile().string() + suffix);
        }
        std::filesystem::copy_file(pristine, databaseFile());
    }
    // A child loads every account from what the database holds, killed at the count-th time it
    // reaches `point` (no point: to the end, which must succeed).
    void runKillChild(const std::string& point, int count) {
        // Joined with commas, the form in which the child splits them again.
        std::string keys;
        for (const auto& account : accounts_) keys += (keys.empty() ? "" : ",") + account->primaryKey();
        // Runs the disabled test of this file in a process of its own, which is what makes killing
        // it possible. All it needs travels in the environment: the data folder, the keys of
        // profile and accounts, where to die, and how to reach this test's relay.
        fnd::testing::ChildTestProcess child(
            "PlaidLoadKillChild.DISABLED_LoadUntilKilled",
            {{"ORV_KILL_ROOT", fnd::Sandbox::root().string()},
             {"ORV_KILL_KEY", profileKey},
             {"ORV_KILL_PROFILE", profile_->primaryKey()},
             {"ORV_KILL_ACCOUNTS", keys},
             {"ORV_KILL_POINT", point},
             {"ORV_KILL_COUNT", std::to_string(count)},
             {"ORV_RELAY_URL", server_->url()},
             {"ORV_RELAY_CA", server_->caFile()},
             {"ORV_RELAY_POOL", server_->clientConfig("AWS_IDENTITY_POOL_ID")},
             {"ORV_RELAY_ENDPOINT", server_->clientConfig("AWS_ENDPOINT_URL")},
             {"ORV_RELAY_SUBJECT", user_.subject},
             {"ORV_RELAY_ITEM", itemId_}});
        ASSERT_TRUE(child.started());
        // Without a point the child must succeed, with one it must not. A child that never reaches
        // its point loads to the end and succeeds, so a count set too high fails here.
        EXPECT_EQ(child.wait(), point.empty()) << "killed: " << !point.empty();
    }
    // What an independent reader of the closed database says of an account: its live bank rows
    // ("id|cents|description", by id) and its stored cursor.
    std::string pythonBankRows(size_t i) {
        // Whole cents keep both sides free of differences in how fractions are printed: 12.25
        // reads as 1225. The order by id makes the text comparable as a whole.
        return testing::pythonRows(
            databaseFile(),
            bankRowsOf("t.obTransactionId, CAST(ROUND(ABS(t.sum + t.secondSum) * 100) AS INTEGER), t.description", i,
                       " ORDER BY t.obTransactionId"));
    }
    std::string pythonCursor(size_t i) {
        return testing::pythonRows(databaseFile(),
                                   "SELECT obCursor FROM balance WHERE primaryKey = '" + accounts_[i]->primaryKey() + "'");
    }
    // The relay's live set per account in the form pythonBankRows prints.
    std::vector<std::string> relayRowsAsPythonPrints() {
        std::map<std::string, std::map<std::string, std::string>> byAccount;
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& transaction : oracle["transactions"]) {
            std::string description = transaction["name"].get<std::string>();
            if (transaction.contains("original_description") && transaction["original_description"].is_string()) {
                description += "\n" + transaction["original_description"].get<std::string>();
            }
            const std::string id = transaction["transaction_id"].get<std::string>();
            // The inner map is keyed by id, so its rows come out in the order the SQL sorts them
            // in. The newline ends a row as the Python reader prints it.
            byAccount[transaction["account_id"].get<std::string>()][id] =
                id + "|" + std::to_string(std::llround(std::fabs(transaction["amount"].get<double>()) * 100)) + "|" +
                description + "\n";
        }
        std::vector<std::string> rows;
        // Goes by relayIds_, so index i is the same account as in accounts_; one without
        // transactions gives an empty text.
        for (const auto& id : relayIds_) {
            std::string all;
            for (const auto& [key, row] : byAccount[id]) all += row;
            rows.push_back(all);
        }
        return rows;
    }
    // Arms the next sync's third page to answer `fault` (the control endpoint's fault JSON
    // without its match): the first two pages pass untouched. Nothing but the sync asks the
    // relay until its pages are read.
    void armThirdPage(nlohmann::json fault) {
        const nlohmann::json match = {{"method", "POST"}, {"path", "/api/ob/plaid/request-to-provider/a"}};
        // A delay of 0 ms changes nothing but is used up by the first two matching requests, which
        // leaves the third for the fault armed after it.
        ASSERT_TRUE(server_->armFault(nlohmann::json{{"match", match}, {"action", "delay"}, {"ms", 0}, {"times", 2}}.dump()));
        fault["match"] = match;
        ASSERT_TRUE(server_->armFault(fault.dump()));
    }

    // Declared before the server, so it is destroyed after it even when TearDown has not reset
    // them.
    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    testing::CloudTestUser user_;
    std::string itemId_;
    std::vector<std::shared_ptr<Balance>> accounts_;
    std::vector<std::string> relayIds_;
    std::shared_ptr<UserAccount> profile_;
    std::shared_ptr<testing::PlaidRelayFiguresProvider> figures_;
    std::shared_ptr<PlaidLoadTransactionsLogic> logic_;
};

TEST_P(PlaidLoadOnRelayTest, AFirstSyncThenTheChangesFromTheCursorLeaveTheLedgerAsTheRelaysLiveSet) {
    const RelayLoadOutcome first = load();
    EXPECT_EQ(first.completions, 1);
    ASSERT_FALSE(first.completion) << first.completion->localizedDescription();
    for (const auto& [key, error] : first.partials) EXPECT_FALSE(error) << key;
    // Two full pages and one of 100. It also shows that the accounts share one sync of the item,
    // as a full sync for each of the three would make nine calls.
    EXPECT_EQ(syncCalls(), 3u) << "600 transactions in pages of 250";
    expectLedgerIsRelay();
    const auto afterFirst = storedCursors();
    EXPECT_FALSE(afterFirst.front().empty());
    // The one sync ends in one cursor, and each of the accounts stores it.
    EXPECT_EQ(std::set<std::string>(afterFirst.begin(), afterFirst.end()).size(), 1u);

    // Changes at the bank: two purchases, one changed, one removed, a pending one posted.
    const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
    // Takes the first pending transaction and the first two posted ones. The else branches keep
    // the changed and the removed one apart: the second posted one is reached only once changedId
    // is filled.
    std::string pendingId, changedId, removedId;
    for (const auto& transaction : oracle["transactions"]) {
        if (transaction["pending"].get<bool>() && pendingId.empty()) pendingId = transaction["transaction_id"];
        else if (!transaction["pending"].get<bool>() && changedId.empty()) changedId = transaction["transaction_id"];
        else if (!transaction["pending"].get<bool>() && removedId.empty()) removedId = transaction["transaction_id"];
    }
    ASSERT_FALSE(pendingId.empty() || changedId.empty() || removedId.empty());
    // The two purchases are alike in amount and name and differ only by their ids. A ledger that
    // matched transactions by content would drop one, and the comparison would list it as missing.
    testing::plaidControl(*server_, user_, itemId_, "transactions",
                          {{"transactions", nlohmann::json::array({{{"amount", 4.25}, {"name", "Corner Cafe"}},
                                                                   {{"amount", 4.25}, {"name", "Corner Cafe"}}})}});
    testing::plaidControl(*server_, user_, itemId_, "modify",
                          {{"transaction_id", changedId}, {"changes", {{"amount", 99.5}}}});
    testing::plaidControl(*server_, user_, itemId_, "remove-transaction", {{"transaction_id", removedId}});
    testing::plaidControl(*server_, user_, itemId_, "post-pending", {{"transaction_id", pendingId}});

    // Starts from the stored cursor, so the additions, the change, the removal and the posting
    // arrive as differences to what the ledger already holds.
    const RelayLoadOutcome second = load();
    ASSERT_FALSE(second.completion);
    expectLedgerIsRelay();
    EXPECT_NE(storedCursors(), afterFirst);
}

TEST_P(PlaidLoadOnRelayTest, AMutationMidSyncLeavesCursorsAndLedgerAndARerunCompletes) {
    ASSERT_FALSE(load().completion);
    const auto cursors = storedCursors();
    // The dump is compared as a whole later, so a stray write anywhere in it would show, not just
    // one in the transactions.
    const std::string before = profileDump();
    // Enough changes for two pages, and the item changing while page 2 is read.
    testing::plaidControl(*server_, user_, itemId_, "generate", {{"count", 900}});
    // Failing on page 2 means that page 1 has already been read, which is what makes a
    // half-imported sync possible at all.
    testing::plaidControl(*server_, user_, itemId_, "sync-fault", {{"kind", "mutation"}, {"page", 2}});
    const RelayLoadOutcome failed = load();
    EXPECT_EQ(failed.completions, 1);
    bool sawCode = false;
    // Looks through all the answers, as the test does not depend on which account reports the
    // failure. Plaid's own code travels in the error's userInfo.
    for (const auto& [key, error] : failed.partials) {
        sawCode = sawCode || (error && error->userInfo.count(plaid_reply::kErrorCodeKey) &&
                              error->userInfo.at(plaid_reply::kErrorCodeKey).stringOr("") ==
                                  plaid_reply::kMutationDuringPagination);
    }
    EXPECT_TRUE(sawCode);
    EXPECT_EQ(storedCursors(), cursors);
    EXPECT_EQ(profileDump(), before);
    // The account objects must agree with storage: a cursor moved on in memory alone would make
    // the rerun skip changes that were never imported.
    for (size_t i = 0; i < accounts_.size(); ++i) EXPECT_EQ(accounts_[i]->cursor(), cursors[i]);

    // Starts from the unchanged cursor, so the page that was read before the failure is read
    // again.
    const RelayLoadOutcome rerun = load();
    ASSERT_FALSE(rerun.completion);
    for (const auto& [key, error] : rerun.partials) EXPECT_FALSE(error) << key;
    expectLedgerIsRelay();
}

// Run only as a child: loads the accounts ORV_KILL_ACCOUNTS (ledger keys, comma-separated) of
// the profile ORV_KILL_KEY in the data folder ORV_KILL_ROOT from the item ORV_RELAY_ITEM through
// the relay named by the ORV_RELAY_* values, killed at the ORV_KILL_COUNT-th time the load
// reaches ORV_KILL_POINT (no point: loads to the end, which must succeed).
TEST(PlaidLoadKillChild, DISABLED_LoadUntilKilled) {
    const auto env = [](const char* name) { return fnd::testing::childEnvironment(name); };
    // Held in an optional so that the profile can be closed by hand at the end, after the logic
    // that uses its database is gone.
    std::optional<testing::ProfileOfFolder> opened;
    opened.emplace(std::filesystem::path(env("ORV_KILL_ROOT")), env("ORV_KILL_KEY"));
    ASSERT_TRUE(opened->provider);
    testing::useDefaultCurrency(*opened->provider);
    // Built from plain values because the server belongs to the parent process; the child is just
    // another client of it.
    const auto user = testing::cloudTestUser(env("ORV_RELAY_URL"), env("ORV_RELAY_CA"), env("ORV_RELAY_POOL"),
                                             env("ORV_RELAY_ENDPOINT"), env("ORV_RELAY_SUBJECT"));
    const std::string itemId = env("ORV_RELAY_ITEM");
    std::vector<std::shared_ptr<Balance>> accounts;
    std::stringstream keys(env("ORV_KILL_ACCOUNTS"));
    for (std::string key; std::getline(keys, key, ',');) {
        // The account is read from the database, so the child starts from what an earlier run left
        // there and not from objects of the parent.
        auto account = opened->provider->getLogic<BalanceLogic>()->sharedAccount(key);
        ASSERT_TRUE(account && account->onlineAccount()) << key;
        accounts.push_back(account);
    }
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey(env("ORV_KILL_PROFILE"));
    const std::string point = env("ORV_KILL_POINT");
    const int count = std::atoi(env("ORV_KILL_COUNT").c_str());
    // Answering true lets the load go on. The counter is atomic because the points may be reached
    // on queue threads, and shared because a std::function must be copyable, which an atomic is
    // not.
    BankingFaultPoints::setHandler([point, count, reached = std::make_shared<std::atomic<int>>(0)](const std::string& name) {
        // SIGKILL cannot be caught: no destructor runs, no transaction is rolled back and the
        // database is not closed, as in a real crash. The counter moves only for the wanted point,
        // so other points do not disturb the count.
        if (name == point && ++*reached == count) std::raise(SIGKILL);
        return true;
    });
    const auto figures = std::make_shared<testing::PlaidRelayFiguresProvider>(user.client, itemId);
    auto logic = relayPlaidLogic(user.client, opened->provider, figures);
    const auto outcome = runRelayLoad(*logic, accounts, profile, itemId);
    BankingFaultPoints::setHandler(nullptr);
    // Reached only when nothing killed the child. A failed check here makes the process fail,
    // which the parent sees.
    EXPECT_FALSE(outcome.completion) << outcome.completion->localizedDescription();
    for (const auto& [key, error] : outcome.partials) EXPECT_FALSE(error) << key << " " << error->localizedDescription();
    // First the logic, which owns the database too, then the profile.
    logic.reset();
    opened.reset();
}

// Covers a first load, where the state before it is an account with no bank rows and no cursor.
// After each kill the database must show either that state or the finished one for each account,
// and a restart must complete the rest without doubling anything.
TEST_P(PlaidLoadOnRelayTest, AChildKilledAtEachLoadPointThenRestartedHoldsEveryLiveTransactionOnce) {
    const auto database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    std::vector<std::string> expected;  // per account, the live ids as python prints them
    const auto live = relayLive();
    for (const auto& id : relayIds_) {
        std::string rows;
        if (live.count(id)) {
            // Cuts the entry back to the id in front of the first colon, since this test compares
            // ids alone.
            for (const auto& row : live.at(id)) rows += row.substr(0, row.find(':')) + "\n";
        }
        expected.push_back(rows);
    }
    logic_.reset();
    testing::closeProfileAndSettle(provider);
    provider.reset();
    const auto pristine = database.parent_path().parent_path() / "pristine-plaid2.sql";
    // Taken before any load, so each kill starts from accounts that have never been synced.
    std::filesystem::copy_file(database, pristine, std::filesystem::copy_options::overwrite_existing);

    const auto rowsOf = [&](size_t i) {
        return testing::pythonRows(database,
                                   "SELECT obTransactionId FROM transactions WHERE isDeleted = 0 AND "
                                   "transactionClassType = 3 AND transactionType NOT IN (7, 8) AND (cashFlowPrimaryKey = '" +
                                       accounts_[i]->primaryKey() + "' OR secondCashFlowPrimaryKey = '" +
                                       accounts_[i]->primaryKey() + "') ORDER BY obTransactionId");
    };
    const auto cursorOf = [&](size_t i) {
        return testing::pythonRows(database, "SELECT obCursor FROM balance WHERE primaryKey = '" +
                                                 accounts_[i]->primaryKey() + "'");
    };
    // The count runs over the whole child and not per account: kBeforeCommit at 2 lets the first
    // account's import commit and dies in the second.
    struct Kill {
        const char* point;
        int count;
    };
    // The accounts import one after the other: the counts reach into the later accounts too.
    const std::vector<Kill> kills = {
        {banking_fault_points::kAfterSyncLastPage, 1}, {banking_fault_points::kAfterTransaction, 1},
        {banking_fault_points::kAfterTransaction, 260}, {banking_fault_points::kBeforeCommit, 2},
        {banking_fault_points::kAfterCommit, 1},        {banking_fault_points::kBetweenImports, 1},
        {banking_fault_points::kBeforeLoadBookkeeping, 2},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(kill.point) + " #" + std::to_string(kill.count));
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(database.string() + suffix);
        std::filesystem::copy_file(pristine, database);
        runKillChild(kill.point, kill.count);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            const std::string rows = rowsOf(i);
            const std::string cursor = cursorOf(i);
            // Holds because an import goes in as one unit; a kill after the 260th transaction must
            // leave no part of the account it was in.
            EXPECT_TRUE(rows.empty() || rows == expected[i]) << "an account is imported whole or not at all";
            if (rows != expected[i]) {
                // The reader prints an empty cursor as a bare newline. A cursor stored without its
                // transactions would make the next sync skip them for good.
                EXPECT_EQ(cursor, "\n") << "a cursor is never ahead of the ledger";
            }
        }
        // Continues on the database just as the kill left it. An account that was already whole
        // must not be imported twice, or its ids would be printed twice below.
        runKillChild("", 0);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            EXPECT_EQ(rowsOf(i), expected[i]);
            EXPECT_NE(cursorOf(i), "\n");
        }
    }
}

TEST_P(PlaidLoadOnRelayTest, AThirdPageFailingThroughTheRelayLeavesCursorsAndLedgerAndARerunCompletes) {
    ASSERT_FALSE(load().completion);
    const auto cursors = storedCursors();
    const std::string before = profileDump();
    // Changes for four pages of the next sync.
    testing::plaidControl(*server_, user_, itemId_, "generate", {{"count", 1200}});
    // Gives the provider error's case, or none when the error is not of that kind, so the
    // comparison below simply fails for a foreign error.
    const auto providerCase = [](const fnd::Error& error) {
        const auto read = OBPartnersProviderError::fromError(error);
        return read ? std::optional(read->errorCase()) : std::nullopt;
    };
    // A std::function and not a plain pointer, because one of the checks captures providerCase.
    struct Case {
        const char* label;
        nlohmann::json fault;
        std::function<void(const fnd::Error&)> check;
    };
    const std::vector<Case> cases = {
        {"HTTP 500",
         {{"action", "status"}, {"status", 500}, {"body", R"({"message": "Internal server error"})"}},
         [](const fnd::Error& error) {
             // A failed HTTP status is the client's own error; the body is not read as a reply of
             // the relay.
             EXPECT_EQ(error.domain, OVAPIClient::kErrorDomain);
             EXPECT_EQ(error.code, OVAPIClient::kErrorServerStatus);
         }},
        {"the relay's failure (Status 1)",
         {{"action", "status"},
          {"status", 200},
          {"body", R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/UnknownError", "Message": "down", "Line": 9}})"}},
         [](const fnd::Error& error) {
             ASSERT_TRUE(error.userInfo.count("ErrorType"));
             EXPECT_EQ(error.userInfo.at("ErrorType").stringOr(""), "ObBase/UnknownError");
             // The absence of Plaid's code is what tells a failure of the relay from one that
             // Plaid reported through it.
             EXPECT_FALSE(error.userInfo.count(plaid_reply::kErrorCodeKey));
         }},
        {"Plaid's failure",
         {{"action", "status"}, {"status", 200}, {"body", testing::plaidFailure("ITEM_ERROR", "ITEM_LOGIN_REQUIRED")}},
         [](const fnd::Error& error) {
             ASSERT_TRUE(error.userInfo.count(plaid_reply::kErrorCodeKey));
             EXPECT_EQ(error.userInfo.at(plaid_reply::kErrorCodeKey).stringOr(""), "ITEM_LOGIN_REQUIRED");
         }},
        {"a page without its cursor",
         {{"action", "status"},
          {"status", 200},
          {"body", R"({"Status": 0, "Error": null, "Response": {"added": [], "modified": [], "removed": [], "has_more": false}})"}},
         [&](const fnd::Error& error) {
             // The page says it is the last one and is well formed otherwise. Without a cursor it
             // must still fail, as there would be nothing to store for the next sync.
             EXPECT_EQ(providerCase(error), OBPartnersProviderError::Case::responseParsingError);
         }},
        {"a page that is no JSON",
         {{"action", "status"}, {"status", 200}, {"body", "<html>busy</html>"}},
         [](const fnd::Error& error) { EXPECT_NE(error.domain, plaid_reply::kErrorDomain); }},
    };
    // The cases share one `cursors` and one `before`, which works only because each failure has to
    // leave the profile exactly as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t callsBefore = syncCalls();
        armThirdPage(c.fault);
        const RelayLoadOutcome failed = load();
        // Takes away what is left of the armed faults, so that they cannot reach the next case or
        // the rerun.
        server_->control("DELETE", "/faults");
        EXPECT_EQ(failed.completions, 1);
        EXPECT_EQ(syncCalls(), callsBefore + 2) << "the third page never reached the relay";
        // The failed sync of a cursor is reported once, with the first account that started
        // from it; the others of that cursor report nothing (none succeeded).
        ASSERT_EQ(failed.partials.size(), 1u);
        const auto partial = failed.partials.find(accounts_[0]->primaryKey());
        // Both parts are needed before the check: the account must have an entry, and the entry
        // must hold an error.
        ASSERT_TRUE(partial != failed.partials.end() && partial->second);
        c.check(*partial->second);
        EXPECT_EQ(storedCursors(), cursors);
        EXPECT_EQ(profileDump(), before) << "nothing of the pages read is imported";
        for (size_t i = 0; i < accounts_.size(); ++i) EXPECT_EQ(accounts_[i]->cursor(), cursors[i]);
    }

    const RelayLoadOutcome rerun = load();
    ASSERT_FALSE(rerun.completion);
    for (const auto& [key, error] : rerun.partials) EXPECT_FALSE(error) << key;
    expectLedgerIsRelay();
    // The rerun is not just free of errors, it has also moved past the changes the failed loads
    // stopped at.
    EXPECT_NE(storedCursors(), cursors);
}

TEST_P(PlaidLoadOnRelayTest, AListWindowIsReadByOffsetsAndTakesTheNowCursorWithItsImport) {
    ASSERT_FALSE(load().completion);
    // Accounts imported before and without a cursor are listed: the cursors go.
    provider->executeSQL("UPDATE balance SET obCursor = '' WHERE obCursor <> ''");
    // The statement above clears storage only. The same account objects go into the next load, so
    // their cursors are cleared as well.
    for (const auto& account : accounts_) account->setCursor("");
    // 120 of today on the first account: only its window brings them, over two pages of 100.
    nlohmann::json added = nlohmann::json::array();
    // The amounts run from 3 to 122 and the names are numbered, so no two of the 120 look alike.
    for (int i = 0; i < 120; ++i) added.push_back({{"amount", 3.0 + i}, {"name", "MARKET " + std::to_string(i)}});
    testing::plaidControl(*server_, user_, itemId_, "transactions", {{"account_id", relayIds_[0]}, {"transactions", added}});
    const auto callCount = [&](const std::string& name) {
        size_t count = 0;
        const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
        for (const auto& call : oracle["calls"]) count += call.get<std::string>() == name;
        return count;
    };
    // The load at the start has already made calls, so the checks below work with differences.
    const size_t listsBefore = callCount("Transactions/List");
    const size_t syncsBefore = callCount("Transactions/Sync");

    const RelayLoadOutcome listed = load();
    ASSERT_FALSE(listed.completion) << listed.completion->localizedDescription();
    for (const auto& [key, error] : listed.partials) EXPECT_FALSE(error) << key;
    // At least four: one list for each of the three accounts and a second for the first one, whose
    // 120 new transactions do not fit a page of 100. More are allowed, as the windows also bring
    // older transactions.
    EXPECT_GE(callCount("Transactions/List") - listsBefore, accounts_.size() + 1) << "offsets 0 and 100 on the first";
    EXPECT_EQ(callCount("Transactions/Sync") - syncsBefore, accounts_.size()) << "one sync from \"now\" an account";
    // The windows list transactions that the ledger already holds from the first load, so this
    // also shows that they are not imported twice.
    expectLedgerIsRelay();
    const auto cursors = storedCursors();
    for (size_t i = 0; i < accounts_.size(); ++i) {
        EXPECT_FALSE(cursors[i].empty());
        EXPECT_EQ(accounts_[i]->cursor(), cursors[i]);
    }

    // From the "now" cursor on, the accounts are synced: a purchase made since arrives by it.
    testing::plaidControl(*server_, user_, itemId_, "transactions",
                          {{"account_id", relayIds_[1]}, {"transactions", nlohmann::json::array({{{"amount", 8.5}, {"name", "LATER"}}})}});
    const size_t listsThen = callCount("Transactions/List");
    ASSERT_FALSE(load().completion);
    // No further list call means that the accounts were synced from their cursors, and the
    // comparison after it shows that the purchase still arrived.
    EXPECT_EQ(callCount("Transactions/List"), listsThen);
    expectLedgerIsRelay();
}

TEST_P(PlaidLoadOnRelayTest, TheConvertersCountersAreSeenInStoredDates) {
    // The order the relay's pages bring a first sync's additions in, by account.
    std::map<std::string, std::vector<std::string>> pageOrder;
    // Reads the item's pages directly, from an empty cursor until no more are announced. This is
    // done before the load, so the order noted here is the one the load will meet.
    for (std::string cursor;;) {
        const auto page = std::dynamic_pointer_cast<OVOBAPIPlaidTransactionsSyncResponse>(testing::sendToRelay(
            *user_.client, std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>(itemId_, cursor, 250)));
        ASSERT_TRUE(page && page->isComplete());
        for (const auto& added : page->addedTransactions()) pageOrder[added->accountId()].push_back(added->transactionId());
        if (!page->hasMore()) break;
        cursor = page->nextCursor();
    }
    ASSERT_FALSE(load().completion);
    // Day-only transactions of a first sync count from second 0 of their days, one a
    // transaction of the account, in page order.
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        const auto seconds = secondsOfDay(i);
        const auto& order = pageOrder[relayIds_[i]];
        // Equal sizes first: together with the lookups below this means that both sides hold the
        // same ids.
        ASSERT_EQ(seconds.size(), order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            ASSERT_TRUE(seconds.count(order[k])) << order[k];
            // The counter belongs to the account and not to the day: the third transaction of an
            // account gets second 2 even when the two before it fall on other days.
            EXPECT_EQ(seconds.at(order[k]), static_cast<long long>(k)) << order[k];
        }
    }

    // A later sync: the first account's last import, as the ledger holds it.
    StatementPtr statement = provider->prepareStatement(bankRowsOf("MAX(t.date)", 0));
    const StatementPtr keep = statement;
    ASSERT_TRUE(statement && provider->sqlite3_step(statement) == SQLITE_ROW);
    // Rounded down to a whole second, the unit the counters work in.
    const auto lastImport = static_cast<std::time_t>(std::floor(statementColumnDouble(keep, 0)));
    provider->sqlite_finalize(keep);
    std::tm local{};
    // The converter goes on from the local time of day, so this must not be gmtime; the two agree
    // only where the zone is UTC.
    localtime_r(&lastImport, &local);
    // 19:00:05 gives 19 * 3600 + 5 = 68405.
    const long long lastImportTimeOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Two changed transactions dated before it (both after one another in the pages), and two
    // new ones of today.
    std::vector<std::string> changed;
    const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
    for (const auto& transaction : oracle["transactions"]) {
        // Takes the first two posted transactions of the first account that lie more than a day
        // before the last import, so the time zone cannot put them on the other side of it.
        if (transaction["account_id"] == relayIds_[0] && !transaction["pending"].get<bool>() &&
            unixDay(transaction["date"].get<std::string>()) * 86400 < lastImport - 86400 && changed.size() < 2) {
            changed.push_back(transaction["transaction_id"].get<std::string>());
        }
    }
    ASSERT_EQ(changed.size(), 2u);
    for (const auto& id : changed) {
        testing::plaidControl(*server_, user_, itemId_, "modify", {{"transaction_id", id}, {"changes", {{"amount", 42.25}}}});
    }
    const auto made = testing::plaidControl(
        *server_, user_, itemId_, "transactions",
        {{"account_id", relayIds_[0]},
         {"transactions", nlohmann::json::array({{{"amount", 1.5}, {"name", "NEW ONE"}}, {{"amount", 2.5}, {"name", "NEW TWO"}}})}});
    // The ids come back from the control call, and their order is used as the order of the new
    // transactions below.
    ASSERT_EQ(made["ids"].size(), 2u);
    ASSERT_FALSE(load().completion);
    expectLedgerIsRelay();
    const auto seconds = secondsOfDay(0);
    // Those dated before the last import count on from its local time of day (wrapping after
    // the day's last second), the others from 0; each batch (added, modified) counts anew.
    const auto expectedFrom = [&](long long start, size_t k) { return (start + static_cast<long long>(k)) % 86400; };
    for (size_t k = 0; k < changed.size(); ++k) {
        // With a last import at 23:59:59 the first change gets 86399 and the second wraps to 0.
        EXPECT_EQ(seconds.at(changed[k]), expectedFrom(lastImportTimeOfDay, k)) << "changed " << k;
    }
    // Whole division cuts the present time down to midnight UTC, the moment that stands for
    // today's date.
    const time_t today = time(nullptr) / 86400 * 86400;
    for (size_t k = 0; k < 2; ++k) {
        const std::string id = made["ids"][k];
        // The new ones are dated today. They count from 0 unless the first sync already held a
        // transaction from after that midnight; then they too go on from its time of day. The
        // index starts at 0 again because additions and changes are counted apart.
        EXPECT_EQ(seconds.at(id), expectedFrom(lastImport > today ? lastImportTimeOfDay : 0, k)) << "new " << k;
    }
}

// Unlike the kills during a first load, these start from accounts that already hold rows and a
// cursor. An untouched account is therefore known by its earlier state and not by being empty.
TEST_P(PlaidLoadOnRelayTest, AChildKilledAtEachPointOfALaterSyncThenRestartedHoldsTheLiveSetOnce) {
    ASSERT_FALSE(load().completion);
    const auto firstCursors = storedCursors();
    // Changes across two pages from the stored cursor, on every account: additions, changes,
    // removals and a pending one posted.
    testing::plaidControl(*server_, user_, itemId_, "generate", {{"count", 450}});
    // Gives the second and third accounts additions of their own, again alike in amount and name,
    // so that no account is left without changes.
    for (size_t i = 1; i < relayIds_.size(); ++i) {
        testing::plaidControl(*server_, user_, itemId_, "transactions",
                              {{"account_id", relayIds_[i]},
                               {"transactions", nlohmann::json::array({{{"amount", 6.75}, {"name", "KIOSK"}},
                                                                       {{"amount", 6.75}, {"name", "KIOSK"}}})}});
    }
    std::string pendingId, changedId;
    const auto oracle = testing::plaidItemOracle(*server_, user_, itemId_);
    for (const auto& transaction : oracle["transactions"]) {
        if (transaction["pending"].get<bool>() && pendingId.empty()) pendingId = transaction["transaction_id"];
        if (!transaction["pending"].get<bool>() && transaction["account_id"] == relayIds_.back()) {
            // Each match overwrites the one before, so the last posted transaction of the last
            // account is the one changed.
            changedId = transaction["transaction_id"];
        }
    }
    ASSERT_FALSE(pendingId.empty() || changedId.empty());
    testing::plaidControl(*server_, user_, itemId_, "modify", {{"transaction_id", changedId}, {"changes", {{"amount", 77.7}}}});
    testing::plaidControl(*server_, user_, itemId_, "post-pending", {{"transaction_id", pendingId}});
    // Written in the Python reader's form, because once the profile is closed the results can be
    // read only that way.
    const auto expected = relayRowsAsPythonPrints();
    const auto pristine = closeAndKeepPristine("pristine-plaid2-later.sql");
    std::vector<std::string> before;
    for (size_t i = 0; i < accounts_.size(); ++i) {
        before.push_back(pythonBankRows(i));
        // Were the two equal, an untouched account could not be told from a finished one, and the
        // checks after a kill would prove nothing.
        ASSERT_NE(before.back(), expected[i]) << "every account has changes";
        ASSERT_EQ(pythonCursor(i), firstCursors[i] + "\n");
    }

    // Counts run over all accounts of the child. For example, kBeforeCommit at 2 dies with the
    // second account unsaved, so one account is changed, while kBeforeLoadBookkeeping at 3 comes
    // after the third commit, so all three are.
    struct Kill {
        const char* point;
        int count;
        // How many accounts hold their changes when the child dies (none: as many as the
        // accounts imported first, which go in the order of their random ids, hold).
        std::optional<size_t> changed;
    };
    // The accounts import one after the other: the counts reach into the later accounts too.
    const std::vector<Kill> kills = {
        {banking_fault_points::kAfterSyncLastPage, 1, 0}, {banking_fault_points::kAfterTransaction, 2, 0},
        {banking_fault_points::kAfterTransaction, 200, std::nullopt}, {banking_fault_points::kBeforeCommit, 1, 0},
        {banking_fault_points::kBeforeCommit, 2, 1},      {banking_fault_points::kAfterCommit, 1, 1},
        {banking_fault_points::kBetweenImports, 1, 1},    {banking_fault_points::kBetweenImports, 2, 2},
        {banking_fault_points::kBeforeLoadBookkeeping, 3, 3},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(kill.point) + " #" + std::to_string(kill.count));
        restorePristine(pristine);
        runKillChild(kill.point, kill.count);
        size_t changed = 0;
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            const std::string rows = pythonBankRows(i);
            const std::string cursor = pythonCursor(i);
            // Rows and cursor must tell the same story: old rows with the old cursor or, in the
            // other branch, all the changes with a new one.
            if (rows == before[i]) {
                EXPECT_EQ(cursor, firstCursors[i] + "\n") << "a cursor is never ahead of the ledger";
            } else {
                ++changed;
                EXPECT_EQ(rows, expected[i]) << "an account takes its changes whole or not at all";
                EXPECT_NE(cursor, firstCursors[i] + "\n") << "the changes came with their cursor";
            }
        }
        if (kill.changed) EXPECT_EQ(changed, *kill.changed);
        // Goes on from what the kill left. Accounts that were done start from their new cursor,
        // the others from the old one, and both must end at the same live set.
        runKillChild("", 0);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            EXPECT_EQ(pythonBankRows(i), expected[i]);
            // The cursors must have moved as well, or the next load would fetch the same changes
            // again.
            EXPECT_NE(pythonCursor(i), firstCursors[i] + "\n");
        }
    }
}

// Runs each test of the fixture once per back end; the text reaches startRelayServer through
// GetParam and becomes part of the user's subject.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidLoadOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
