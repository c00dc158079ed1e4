// Loads of a connected fixture bank through the banking relay of a running orvane-cloud, on
// both store back ends: pages, cursors, failures of one account, of the account list, and
// cancellation, compared by SQL with the relay's own lists.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <sstream>
#include <thread>
#include <future>
#include <map>
#include <set>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/import/testing/PythonRows.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"
#include "app/domain/banking/import/testing/BankAccountImportTestSupport.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/banking/saltedge/loading/testing/RelayBankProvider.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/core/model/UserAccount.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// The connect page, the provider record given to the online accounts and the cursor lookups share
// this code. If they differed, storedCursor() would look under another bank and find nothing.
constexpr const char* kBankCode = "fakebank_three_xf";

// What one load reported.
struct LoadOutcome {
    // Tells a load that ended without an error from one that has not ended, since completion is
    // empty in both cases.
    bool ended = false;
    std::optional<fnd::Error> completion;
    // An entry holding no error means that the account was reported as done. An account that was
    // not reported has no entry, so at() throws for it.
    std::map<std::string, std::optional<fnd::Error>> partials;  // by balance key
    // Counted apart from the map because a second report for the same account would overwrite its
    // entry and leave the map's size unchanged.
    int partialCalls = 0;
};

// Writes the app-wide settings to their file and waits until the write has landed (the
// store writes on a queue of its own).
void settleSettingsFile() {
    OVUserDefaults::standardUserDefaults().synchronize();
    // Storage that is not file-backed gives a null cast here, and the function then ends after
    // synchronize() with nothing to wait for.
    if (const auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(OVUserDefaults::standardUserDefaults().storage())) {
        file->waitForPendingWork();
    }
}

// One load of the accounts, waited for until the logic's queues are idle.
LoadOutcome runLoad(OBSaltedgeLoadTransactionsLogic& logic, const std::vector<std::shared_ptr<Balance>>& accounts,
                    const std::shared_ptr<UserAccount>& profile, const std::string& connectionId, bool all = false,
                    const std::function<void()>& whileRunning = {}) {
    // The outcome, mutex and promise are shared with the callbacks, because after a timeout this
    // function can return while a callback is still to come. References to locals would dangle
    // then.
    auto outcome = std::make_shared<LoadOutcome>();
    auto mutex = std::make_shared<std::mutex>();
    auto done = std::make_shared<std::promise<void>>();
    logic.loadTransactions(
        accounts, profile, connectionId, all,
        [outcome, mutex](const std::shared_ptr<Balance>& balance, const std::optional<fnd::Error>& error) {
            std::lock_guard lock(*mutex);
            outcome->partials[balance->primaryKey()] = error;
            ++outcome->partialCalls;
        },
        [outcome, mutex, done](const std::optional<fnd::Error>& error) {
            {
                std::lock_guard lock(*mutex);
                // Besides failing this check, a second completion would make set_value() below
                // throw std::future_error, since a promise can be fulfilled once.
                EXPECT_FALSE(outcome->ended) << "the load ended twice";
                outcome->ended = true;
                outcome->completion = error;
            }
            done->set_value();
        });
    // Runs on the calling thread after loadTransactions() has returned, so a test can act on a
    // load in progress, for instance cancel it, before the wait begins.
    if (whileRunning) whileRunning();
    // A timeout is recorded as a failure but does not end the function. The completion alone is
    // not enough to inspect the ledger: the operations that delivered it may still be finishing,
    // hence the waits on both queues below.
    EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    logic.importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    logic.loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    // Copied under the lock because, after a timeout, a late callback could still be writing to
    // the outcome.
    std::lock_guard lock(*mutex);
    return *outcome;
}

// Passes calls on to the relay's client but holds every page of the accounts named until it is
// opened, on the calling thread as a slow reply would; after 30 s it lets them go and says so.
class HoldingClient : public OVAPIClientProtocol {
public:
    HoldingClient(std::shared_ptr<OVAPIClientProtocol> relay, std::set<std::string> heldAccounts)
        : relay_(std::move(relay)), held_(std::move(heldAccounts)) {}

    // Opening is for good: opened_ is not set back, so held pages requested later pass without
    // waiting.
    void open() {
        std::lock_guard lock(mutex_);
        opened_ = true;
        changed_.notify_all();
    }
    bool timedOut() {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

    // Requests other than transaction pages, and pages of accounts not named, go straight to the
    // relay's client. A held page blocks its calling thread, so open() has to come from a
    // different one.
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request, OVAPICompletion completion) override {
        // The pending-transactions request converts to this type, as relayTransactions() shows, so
        // the cast catches pending pages as well as posted ones.
        const auto* page = dynamic_cast<const OVOBAPISaltedgeGetTransactionsRequest*>(request.get());
        if (page && held_.count(page->accountId()) != 0) {
            std::unique_lock lock(mutex_);
            // The predicate makes an open() that came before the wait count, so no wake-up is
            // lost. On a timeout the request is still forwarded and the load can go on; as opened_
            // stays false, the next held page waits up to 30 s again.
            if (!changed_.wait_for(lock, std::chrono::seconds(30), [this] { return opened_; })) {
                timedOut_ = true;
            }
        }
        relay_->sendRequest(request, std::move(completion));
    }
    // The delegate lives in the wrapped client alone, so code that sets or reads it through this
    // wrapper sees the same one as code using the relay's client directly.
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return relay_->delegate(); }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) override { relay_->setDelegate(delegate); }

private:
    std::shared_ptr<OVAPIClientProtocol> relay_;
    // Not changed after construction, so sendRequest() reads it without the lock. The mutex guards
    // opened_ and timedOut_, which are written and read from different threads.
    std::set<std::string> held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false;
    bool timedOut_ = false;
};

// The Salt Edge load logic of source 1 over the relay's client and the profile's database.
std::shared_ptr<OBSaltedgeLoadTransactionsLogic> relayLogic(
    const std::shared_ptr<OVAPIClientProtocol>& client, const std::shared_ptr<BaseProvider>& database,
    const std::shared_ptr<OBLoadTransactionsStatusDelegate>& status,
    const std::shared_ptr<OBBankProviderProtocol>& bankProvider) {
    // Source 1 must match the source passed to initWithSaltageAccount() in SetUp() and the one in
    // the cursor lookups. The lambda owns a reference to the database, which therefore stays open
    // while the logic keeps its environment; callers release the logic before they close the
    // profile.
    auto made = std::make_shared<OBSaltedgeLoadTransactionsLogic>(
        nullptr, status, OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1},
        OBSaltedgeLoadingEnvironment{client, [database] { return database; }});
    made->setBankProvider(bankProvider);
    return made;
}

// Connects a new user to the fixture bank and mirrors its three relay accounts as ledger accounts,
// so that a test can run a load and compare ledger rows and stored cursors with what the relay
// lists when asked directly. The parameter names the relay's store back end. accounts_ and
// relayIds_ are parallel: index i is the same account in both.
class SaltedgeLoadOnRelayTest : public testing::BankAccountImportTest,
                                public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        BankAccountImportTest::SetUp();
        // A fatal assertion in the base's SetUp() returns from that function alone, so this one
        // has to look for it and stop by itself.
        if (HasFatalFailure()) {
            return;
        }
        OVUserDefaults::resetStandardUserDefaults();
        testing::startRelayServer(GetParam(), store_, server_);
        // The helper can skip the test or fail without leaving this function. Going on would
        // dereference server_ below although no server may have been started.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        testing::useCloudServicesOf(*server_);
        OBSaltedgeModels::registerRecordFactories();
        // The back end's name is part of the user's name, so the sqlite and postgresql runs work
        // with different users, such as "salt2-sqlite".
        user_ = testing::cloudTestUser(*server_, "salt2-" + GetParam());
        connectionId_ = testing::connectThroughPage(*server_, *user_.client,
                                                    std::make_shared<testing::NewConnectionSession>(kBankCode));
        ASSERT_FALSE(connectionId_.empty());
        // The relay moves an attempt one stage a fetch.
        for (int call = 0; call < 12; ++call) {
            const auto shown = std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(testing::sendToRelay(
                *user_.client, std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId_)));
            ASSERT_TRUE(shown && shown->connection());
            // Twelve fetches that all report progress end the loop without a failure of their own;
            // an attempt that is still unfinished then shows up in the account checks below.
            if (!shown->connection()->inProgress) break;
        }
        const auto listed = std::dynamic_pointer_cast<OVOBAPISaltedgeGetAccountsResponse>(testing::sendToRelay(
            *user_.client, std::make_shared<OVOBAPISaltedgeGetAccountsRequest>("Saltedge", connectionId_)));
        ASSERT_TRUE(listed && listed->accountsListResponse());
        const auto record = std::make_shared<OVSaltedgeProvider>();
        // The load has to find this code on the account's bank, because storedCursor() asks for
        // cursors under kBankCode.
        record->setCode(std::string(kBankCode));
        record->setName(std::string("Fake Three Accounts Bank"));
        for (const auto& account : listed->accountsListResponse()->accountsList) {
            auto online = OBSaltedgeModels::initWithSaltageAccount(account, record, 1);
            ASSERT_TRUE(online);
            // The ledger key is made different from the relay's id: relay account "42" becomes
            // "acct-42". Ledger queries and partial results use the ledger key, relay requests and
            // cursors the relay's id.
            const std::string key = "acct-" + account->id();
            auto ledger = addAccount(key, online->balanceType(), 0);
            ledger->setOnlineAccount(online);
            // Written to the database and not just kept in memory, since the child process of the
            // kill test reads the accounts and their online part back from the file.
            ASSERT_TRUE(balances->editObject(ledger).ok());
            accounts_.push_back(ledger);
            relayIds_.push_back(account->id());
        }
        // The tests address accounts by the indexes 0 to 2, so any other number has to stop them
        // here.
        ASSERT_EQ(accounts_.size(), 3u);
        profile_ = std::make_shared<UserAccount>();
        profile_->setPrimaryKey("profile-salt2");
        bankProvider_ = std::make_shared<testing::RelayBankProvider>(user_.client, connectionId_);
        status_ = std::make_shared<testing::StatusRecorder>();
        logic_ = makeLogic();
    }
    void TearDown() override {
        // The logic goes first because it holds the database that the base closes later. The two
        // factories are process-wide and would otherwise outlast this test. The main run loop is
        // drained while the server still exists, and the server goes before the store it was
        // started with. This also runs after SetUp() returned early, when several of these
        // pointers are still null.
        logic_.reset();
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        fnd::RunLoop::main().runUntilIdle();
        server_.reset();
        store_.reset();
        OVUserDefaults::resetStandardUserDefaults();
        BankAccountImportTest::TearDown();
    }

    // Gives a logic with queues of its own over the plain client, which a test needs after it has
    // cancelled the queues of the previous one or put a HoldingClient in front of the relay.
    std::shared_ptr<OBSaltedgeLoadTransactionsLogic> makeLogic() {
        return relayLogic(user_.client, provider, status_, bankProvider_);
    }

    // One load of all three accounts, waited for.
    LoadOutcome load(bool all = false, const std::function<void()>& whileRunning = {}) {
        return runLoad(*logic_, accounts_, profile_, connectionId_, all, whileRunning);
    }

    // The relay's own posted or pending ids of an account, in order.
    std::vector<std::string> relayTransactions(const std::string& accountId, bool pending) {
        // Follows the relay's cursors from the first page, independently of the logic under test:
        // the first request has no cursor, and each later one carries the next id of the reply
        // before it.
        std::vector<std::string> ids;
        std::optional<std::string> cursor;
        // The bound keeps a relay that repeats its cursor from looping for ever. A list longer
        // than 50 pages would be cut there without a failure.
        for (int page = 0; page < 50; ++page) {
            std::shared_ptr<OVOBAPISaltedgeGetTransactionsRequest> request =
                pending ? std::make_shared<OVOBAPISaltedgeGetPendingTransactionsRequest>("Saltedge", connectionId_,
                                                                                        accountId, cursor)
                        : std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", connectionId_,
                                                                                 accountId, cursor);
            const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(
                testing::sendToRelay(*user_.client, request));
            // The failure is recorded and the ids gathered so far are returned, so a caller's
            // comparison may fail as well.
            if (!reply || !reply->transactionsListProviderResponse()) {
                ADD_FAILURE() << "the relay did not list";
                break;
            }
            const auto& body = *reply->transactionsListProviderResponse();
            for (const auto& transaction : body.transactionsList) ids.push_back(transaction->id());
            // A reply without meta data counts as the last page, just like one whose meta data has
            // no next id.
            cursor = body.meta ? body.meta->nextId : std::nullopt;
            if (!cursor) break;
        }
        return ids;
    }

    // The provider ids of the ledger account's bank transactions as "id" or "id:pending", by SQL.
    std::vector<std::string> ledgerTransactions(const std::shared_ptr<Balance>& account) {
        std::vector<std::string> ids;
        // The ids are sorted as numbers because as text "10" would come before "9". expectedRows()
        // sorts the same way, and the two lists are compared element by element.
        StatementPtr statement = provider->prepareStatement(
            "SELECT o.transactionId, t.isPending FROM transactions t JOIN onlineCategories o ON "
            "o.primaryKey = t.importId WHERE t.isDeleted = 0 AND t.transactionClassType = 3 AND "
            "t.cashFlowPrimaryKey = ?1 ORDER BY CAST(o.transactionId AS INTEGER)");
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(account->primaryKey())});
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            ids.push_back(statementColumnString(keep, 0) + (statementColumnInt64(keep, 1) ? ":pending" : ""));
        }
        provider->sqlite_finalize(keep);
        return ids;
    }

    // What the relay lists for the account, in the ledger's form: posted ids, then pending ones.
    std::vector<std::string> expectedRows(size_t index) {
        std::vector<std::string> rows = relayTransactions(relayIds_[index], false);
        for (const auto& id : relayTransactions(relayIds_[index], true)) rows.push_back(id + ":pending");
        // Posted and pending ids are merged by number: posted 3 and 12 with pending 7 give "3",
        // "7:pending", "12". std::stoll stops at the colon, so the suffix does not matter, but an
        // id that does not start with a number would throw.
        std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a) < std::stoll(b);
        });
        return rows;
    }

    // Posted and pending lists have separate cursors, filed under bank code, source, the relay's
    // account id and the profile's key. The result is empty when nothing has been stored.
    std::optional<std::string> storedCursor(size_t index, bool pending = false) {
        OBTransactionDataManager store;
        if (pending) {
            return store.pendingNextIdForBank(kBankCode, 1, relayIds_[index], profile_->primaryKey());
        }
        return store.nextIdForBank(kBankCode, 1, relayIds_[index], profile_->primaryKey());
    }

    // The result is returned as well because the EXPECT here only records the failure; callers
    // wrap the call in ASSERT_TRUE to stop a test whose preparation did not work.
    bool control(const std::string& path, const std::string& body) {
        const auto reply = server_->control("POST", "/banking" + path, body);
        EXPECT_EQ(reply.status, 200) << path << " " << reply.body;
        return reply.status == 200;
    }
    std::string identity() const { return user_.credentials->identityId(); }

    // Declared before server_, so that plain member destruction, which runs in reverse order, also
    // lets go of the server before its store.
    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    testing::CloudTestUser user_;
    std::string connectionId_;
    std::vector<std::shared_ptr<Balance>> accounts_;
    std::vector<std::string> relayIds_;
    std::shared_ptr<UserAccount> profile_;
    // Must be kept here because the logic does not keep it alive. Tests flip its switches, such as
    // failAccountList, and a logic made earlier sees the change since it uses this same object.
    std::shared_ptr<testing::RelayBankProvider> bankProvider_;
    std::shared_ptr<testing::StatusRecorder> status_;
    std::shared_ptr<OBSaltedgeLoadTransactionsLogic> logic_;
};

TEST_P(SaltedgeLoadOnRelayTest, LoadsEveryPageThenOnlyWhatTheRelayAppended) {
    const auto first = load();
    ASSERT_TRUE(first.ended);
    // The streamed text is evaluated only when the check fails, so the empty completion is not
    // dereferenced on success.
    EXPECT_FALSE(first.completion) << first.completion->localizedDescription();
    EXPECT_EQ(first.partialCalls, 3);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        EXPECT_FALSE(first.partials.at(accounts_[i]->primaryKey()));
        const auto posted = relayTransactions(relayIds_[i], false);
        const auto pending = relayTransactions(relayIds_[i], true);
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
        // The last page brings no next id, so the cursor expected afterwards is the last id
        // listed. An account with no rows of a kind has no cursor for that kind.
        EXPECT_EQ(storedCursor(i), posted.empty() ? std::nullopt : std::optional(posted.back()));
        EXPECT_EQ(storedCursor(i, true), pending.empty() ? std::nullopt : std::optional(pending.back()));
    }
    EXPECT_EQ(status_->sequence(accounts_[0]->primaryKey()),
              (std::vector<OBLoadTransactionsStatus>{OBLoadTransactionsStatus::loadingTranactions,
                                                      OBLoadTransactionsStatus::loadingBalance,
                                                      OBLoadTransactionsStatus::importTransactions}));
    // Checks the premise of the test: were the list to fit in one page, the load above would say
    // nothing about following cursors.
    EXPECT_GE(relayTransactions(relayIds_[0], false).size(), 11u) << "the checking account spans pages";

    // The relay appends beyond the cursor: the next load adds those and nothing twice.
    ASSERT_TRUE(control("/transactions",
                        R"({"identity":")" + identity() + R"(","connection_id":")" + connectionId_ +
                            R"(","account_id":")" + relayIds_[0] +
                            R"(","transactions":[{"amount":-4.5,"description":"Kiosk"},{"amount":-7,"description":"Bakery"},{"amount":20,"description":"Refund"}]})"));
    const auto second = load();
    ASSERT_TRUE(second.ended);
    EXPECT_FALSE(second.completion);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        // expectedRows() asks the relay again and so includes the three new rows for the first
        // account. A row imported twice would make the ledger's list longer and fail the
        // comparison.
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
    }
    const auto posted = relayTransactions(relayIds_[0], false);
    EXPECT_EQ(storedCursor(0), posted.back());
}

TEST_P(SaltedgeLoadOnRelayTest, AnErrorOnThirdPageLeavesThatAccountAsItWasAndTheNextLoadCompletesIt) {
    // The fault hits page 3, when two pages of the account have already arrived. These must be
    // dropped, which the empty ledger and the missing cursors below show.
    ASSERT_TRUE(control("/faults", R"({"identity":")" + identity() + R"(","kind":"list-error","account_id":")" +
                                       relayIds_[0] + R"(","page":3,"class":"ProviderUnavailable","message":"down"})"));
    const auto failed = load();
    ASSERT_TRUE(failed.ended);
    // One account's failure belongs to its partial result; the load as a whole still ends without
    // an error, and the other two accounts are imported.
    EXPECT_FALSE(failed.completion);
    ASSERT_TRUE(failed.partials.at(accounts_[0]->primaryKey()));
    EXPECT_TRUE(OBPartnersProviderError::isProviderError(*failed.partials.at(accounts_[0]->primaryKey())));
    EXPECT_TRUE(ledgerTransactions(accounts_[0]).empty());
    // A cursor left behind for the two pages that did arrive would make the next load start after
    // them, and their rows would be missing from the ledger.
    EXPECT_FALSE(storedCursor(0));
    EXPECT_FALSE(storedCursor(0, true));
    for (size_t i = 1; i < accounts_.size(); ++i) {
        EXPECT_FALSE(failed.partials.at(accounts_[i]->primaryKey()));
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
    }

    const auto again = load();
    EXPECT_FALSE(again.completion);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        EXPECT_FALSE(again.partials.at(accounts_[i]->primaryKey()));
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
    }
    EXPECT_EQ(storedCursor(0), relayTransactions(relayIds_[0], false).back());
}

TEST_P(SaltedgeLoadOnRelayTest, AFailedImportKeepsThatAccountsCursorsAndTheNextLoadCompletesIt) {
    // The second account's import fails just before its commit; the others commit.
    int commits = 0;
    // Returning false makes the import fail at that point. The || counts only arrivals at
    // kBeforeCommit: the first gives 1 and passes, the second gives 2 and fails, the third gives 3
    // and passes. The handler refers to the local counter, so it has to be removed before this
    // test ends.
    BankingFaultPoints::setHandler([&commits](const std::string& point) {
        return point != banking_fault_points::kBeforeCommit || ++commits != 2;
    });
    const auto failed = load();
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_FALSE(failed.completion);
    EXPECT_EQ(failed.partialCalls, 3);
    // The handler picks the second import to reach its commit, whichever account that is, so the
    // test counts failures instead of naming an index.
    int failedImports = 0;
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        if (failed.partials.at(accounts_[i]->primaryKey())) {
            ++failedImports;
            EXPECT_TRUE(ledgerTransactions(accounts_[i]).empty());
            EXPECT_FALSE(storedCursor(i));
            EXPECT_FALSE(storedCursor(i, true));
        } else {
            EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
            EXPECT_TRUE(storedCursor(i));
        }
    }
    EXPECT_EQ(failedImports, 1);

    const auto again = load();
    EXPECT_FALSE(again.completion);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        EXPECT_FALSE(again.partials.at(accounts_[i]->primaryKey()));
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
    }
}

TEST_P(SaltedgeLoadOnRelayTest, AFailedAccountListImportsNothing) {
    // Without the account list no account can be handled, so the error comes as the completion and
    // there is not a single partial report.
    bankProvider_->failAccountList = true;
    const auto outcome = load();
    ASSERT_TRUE(outcome.completion);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.completion)->errorCase(),
              OBPartnersProviderError::Case::cantLoadAccounts);
    EXPECT_EQ(outcome.partialCalls, 0);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        EXPECT_TRUE(ledgerTransactions(accounts_[i]).empty());
        EXPECT_FALSE(storedCursor(i));
    }
}

TEST_P(SaltedgeLoadOnRelayTest, AnAccountMissingFromTheListIsNotImported) {
    // Leaves the account out of the bank provider's list while the relay still has its
    // transactions. Having no balance for it must be enough to keep its rows and cursor out,
    // without touching its neighbours.
    bankProvider_->leftOut = {relayIds_[1]};
    const auto outcome = load();
    EXPECT_FALSE(outcome.completion);
    ASSERT_TRUE(outcome.partials.at(accounts_[1]->primaryKey()));
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.partials.at(accounts_[1]->primaryKey()))->errorCase(),
              OBPartnersProviderError::Case::cantLoadBalanceForAccount);
    EXPECT_TRUE(ledgerTransactions(accounts_[1]).empty());
    EXPECT_FALSE(storedCursor(1));
    EXPECT_EQ(ledgerTransactions(accounts_[0]), expectedRows(0));
    EXPECT_EQ(ledgerTransactions(accounts_[2]), expectedRows(2));
}

TEST_P(SaltedgeLoadOnRelayTest, ACancelledLoadEndsOnceWhenItsPageArrivesAndStoresNothing) {
    ASSERT_TRUE(server_->armFault(
        R"({"action":"delay","match":{"path":"/api/ob/request-to-provider/a"},"ms":1500,"times":3})"));
    const auto outcome = load(false, [this] {
        // At 300 ms the replies delayed by 1500 ms are still on their way, so the cancellation
        // meets a load that is waiting for a page. A pause close to the delay would make the
        // outcome depend on timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        logic_->loadTransactionsQueue()->cancelAllOperations();
        logic_->importTransactionsQueue()->cancelAllOperations();
    });
    ASSERT_TRUE(outcome.completion);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.completion)->errorCase(),
              OBPartnersProviderError::Case::operationsCancelled);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        EXPECT_TRUE(ledgerTransactions(accounts_[i]).empty());
        EXPECT_FALSE(storedCursor(i));
    }
}

TEST_P(SaltedgeLoadOnRelayTest, AnAccountIsImportedWhileAnotherAccountsPagesAreStillOnTheirWay) {
    // The third account's pages wait until an import has committed.
    const auto holding = std::make_shared<HoldingClient>(user_.client, std::set<std::string>{relayIds_[2]});
    logic_ = relayLogic(holding, provider, status_, bankProvider_);
    // The first commit releases the held pages. A logic that gathered the pages of all accounts
    // before importing would not reach that commit, the hold would run into its 30 s limit, and
    // timedOut() would report it.
    BankingFaultPoints::setHandler([holding](const std::string& point) {
        if (point == banking_fault_points::kAfterCommit) holding->open();
        return true;
    });
    const auto outcome = load();
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_FALSE(holding->timedOut()) << "no import committed while the third account was loading";
    ASSERT_TRUE(outcome.ended);
    EXPECT_FALSE(outcome.completion);
    EXPECT_EQ(outcome.partialCalls, 3);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        EXPECT_FALSE(outcome.partials.at(accounts_[i]->primaryKey()));
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
        // The relay is asked here through the user's own client, not through the holding one, so
        // these listings cannot be held up.
        EXPECT_EQ(storedCursor(i), relayTransactions(relayIds_[i], false).back());
        EXPECT_EQ(status_->sequence(accounts_[i]->primaryKey()),
                  (std::vector<OBLoadTransactionsStatus>{OBLoadTransactionsStatus::loadingTranactions,
                                                          OBLoadTransactionsStatus::loadingBalance,
                                                          OBLoadTransactionsStatus::importTransactions}));
    }
}

TEST_P(SaltedgeLoadOnRelayTest, ACancelAfterOneAccountCommittedKeepsItWholeAndStoresNothingOfTheOthers) {
    // Only the first account loads; at its commit the load is cancelled, then the others' pages
    // arrive.
    const auto holding =
        std::make_shared<HoldingClient>(user_.client, std::set<std::string>{relayIds_[1], relayIds_[2]});
    logic_ = relayLogic(holding, provider, status_, bankProvider_);
    // The handler is process-wide; a strong reference in it would keep the logic, and the database
    // with it, alive for as long as the handler stays set.
    const std::weak_ptr<OBSaltedgeLoadTransactionsLogic> logic = logic_;
    BankingFaultPoints::setHandler([holding, logic](const std::string& point) {
        if (point == banking_fault_points::kAfterCommit) {
            if (const auto held = logic.lock()) {
                // Both queues are cancelled before the held pages are let go. In the other order
                // the remaining accounts could load and commit before the cancellation took
                // effect.
                held->loadTransactionsQueue()->cancelAllOperations();
                held->importTransactionsQueue()->cancelAllOperations();
            }
            holding->open();
        }
        return true;
    });
    const auto outcome = load();
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_FALSE(holding->timedOut()) << "the first account was not imported before the others had loaded";
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(outcome.completion);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.completion)->errorCase(),
              OBPartnersProviderError::Case::operationsCancelled);
    // Committed before the cancellation: its rows and cursors stand together.
    EXPECT_EQ(ledgerTransactions(accounts_[0]), expectedRows(0));
    EXPECT_EQ(storedCursor(0), relayTransactions(relayIds_[0], false).back());
    for (size_t i = 1; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        EXPECT_TRUE(ledgerTransactions(accounts_[i]).empty());
        EXPECT_FALSE(storedCursor(i));
        EXPECT_FALSE(storedCursor(i, true));
    }

    // The next load brings the rest and nothing twice.
    logic_ = makeLogic();
    const auto again = load();
    EXPECT_FALSE(again.completion);
    for (size_t i = 0; i < accounts_.size(); ++i) {
        SCOPED_TRACE(relayIds_[i]);
        EXPECT_EQ(ledgerTransactions(accounts_[i]), expectedRows(i));
    }
}

// Run only as a child: loads the accounts ORV_KILL_ACCOUNTS (ledger keys, comma-separated) of
// the profile ORV_KILL_KEY in the data folder ORV_KILL_ROOT through the relay named by the
// ORV_RELAY_* values, killed at the ORV_KILL_COUNT-th time the import reaches ORV_KILL_POINT (no
// point: loads to the end, which must succeed).
TEST(SaltedgeLoadKillChild, DISABLED_LoadUntilKilled) {
    const auto env = [](const char* name) { return fnd::testing::childEnvironment(name); };
    // Held in an optional so that the profile can be closed at a chosen moment near the end, after
    // the logic that uses its database is gone.
    std::optional<testing::ProfileOfFolder> opened;
    opened.emplace(std::filesystem::path(env("ORV_KILL_ROOT")), env("ORV_KILL_KEY"));
    ASSERT_TRUE(opened->provider);
    testing::useDefaultCurrency(*opened->provider);
    OBSaltedgeModels::registerRecordFactories();
    const auto user = testing::cloudTestUser(env("ORV_RELAY_URL"), env("ORV_RELAY_CA"), env("ORV_RELAY_POOL"),
                                             env("ORV_RELAY_ENDPOINT"), env("ORV_RELAY_SUBJECT"));
    const std::string connectionId = env("ORV_RELAY_CONNECTION");
    std::vector<std::shared_ptr<Balance>> accounts;
    std::stringstream keys(env("ORV_KILL_ACCOUNTS"));
    for (std::string key; std::getline(keys, key, ',');) {
        auto account = opened->provider->getLogic<BalanceLogic>()->sharedAccount(key);
        ASSERT_TRUE(account && account->onlineAccount()) << key;
        // Checks that the stored online part came back as an account with its bank, from which the
        // load takes what it needs. The factories must have been registered before the accounts
        // are read.
        const auto* online = dynamic_cast<const banking::OBAccount*>(account->onlineAccount().get());
        ASSERT_TRUE(online && std::dynamic_pointer_cast<banking::OBBank>(online->bank())) << key;
        accounts.push_back(account);
    }
    auto profile = std::make_shared<UserAccount>();
    profile->setPrimaryKey(env("ORV_KILL_PROFILE"));
    const std::string point = env("ORV_KILL_POINT");
    // An unset count gives 0, which the handler's counter cannot equal, since it is raised to 1
    // before its first comparison.
    const int count = std::atoi(env("ORV_KILL_COUNT").c_str());
    BankingFaultPoints::setHandler([point, count, reached = 0](const std::string& name) mutable {
        // SIGKILL cannot be caught: no destructor runs and nothing buffered in the process is
        // written, so the files stay as they were at that instant. With a count of 16, fifteen
        // arrivals pass and the sixteenth ends the process.
        if (name == point && ++reached == count) std::raise(SIGKILL);
        return true;
    });
    // The logic holds its provider weakly.
    const auto bankProvider = std::make_shared<testing::RelayBankProvider>(user.client, connectionId);
    auto logic = relayLogic(user.client, opened->provider, std::make_shared<testing::StatusRecorder>(), bankProvider);
    const auto outcome = runLoad(*logic, accounts, profile, connectionId);
    BankingFaultPoints::setHandler(nullptr);
    EXPECT_FALSE(outcome.completion) << outcome.completion->domain << " " << outcome.completion->code << " "
                                     << outcome.completion->localizedDescription();
    for (const auto& [key, error] : outcome.partials) EXPECT_FALSE(error) << key << " " << error->localizedDescription();
    // The settings file as the program leaves it when it quits.
    settleSettingsFile();
    // The logic owns a reference to the database, so it has to go before the profile is closed.
    logic.reset();
    opened.reset();
    banking::OBBank::setSaltedgeRecordFactory(nullptr);
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
}

TEST_P(SaltedgeLoadOnRelayTest, AChildKilledAtEachImportPointThenRestartedImportsEveryTransactionOnce) {
    const auto database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    std::vector<std::string> expected;  // per account, as python prints "id|pending"
    for (size_t i = 0; i < accounts_.size(); ++i) {
        // Gathered before the profile is closed, in the text form in which the rows are read back:
        // "12:pending" becomes "12|1" and "13" becomes "13|0", one per line.
        std::string rows;
        for (const auto& row : expectedRows(i)) {
            const bool pending = row.ends_with(":pending");
            rows += row.substr(0, row.find(':')) + (pending ? "|1\n" : "|0\n");
        }
        expected.push_back(rows);
    }
    std::string keys;
    for (const auto& account : accounts_) keys += (keys.empty() ? "" : ",") + account->primaryKey();
    // The logic's reference would keep the database open. It must be closed before the copy below,
    // which takes the main file alone, and before child processes open it. From here on the ledger
    // is read through rowsOf().
    logic_.reset();
    testing::closeProfileAndSettle(provider);
    provider.reset();
    // Two levels up from the database is the documents folder, so the copy lies outside the
    // profile's own folder.
    const auto pristine = database.parent_path().parent_path() / "pristine-salt2.sql";
    std::filesystem::copy_file(database, pristine, std::filesystem::copy_options::overwrite_existing);

    const auto rowsOf = [&](size_t i) {
        return testing::pythonRows(database,
                                   "SELECT o.transactionId, t.isPending FROM transactions t JOIN onlineCategories o "
                                   "ON o.primaryKey = t.importId WHERE t.isDeleted = 0 AND t.cashFlowPrimaryKey = '" +
                                       accounts_[i]->primaryKey() + "' ORDER BY CAST(o.transactionId AS INTEGER)");
    };
    const auto cursorInFile = [&](size_t i) {
        // Opens the settings file anew, because the settings held in this process's memory would
        // not show what the child wrote.
        auto file = OVUserDefaultsFile::initWithFile(OVFilesUtils::userDefaultsPath());
        return OBTransactionDataManager(*file).nextIdForBank(kBankCode, 1, relayIds_[i], profile_->primaryKey());
    };
    const auto runChild = [&](const std::string& point, int count) {
        fnd::testing::ChildTestProcess child(
            "SaltedgeLoadKillChild.DISABLED_LoadUntilKilled",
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
             {"ORV_RELAY_CONNECTION", connectionId_}});
        // A fatal failure here leaves just the lambda; the loop below goes on with its own checks.
        ASSERT_TRUE(child.started());
        // The child must end normally exactly when no point was given. A kill whose count is never
        // reached therefore fails the test instead of passing as a complete load.
        EXPECT_EQ(child.wait(), point.empty()) << "killed: " << !point.empty();
    };
    struct Kill {
        const char* point;
        int count;
    };
    // The accounts import one after the other: the counts reach into the second account too.
    const std::vector<Kill> kills = {
        {banking_fault_points::kAfterTransaction, 1},  {banking_fault_points::kAfterTransaction, 16},
        {banking_fault_points::kBeforeCommit, 1},      {banking_fault_points::kBeforeCommit, 2},
        {banking_fault_points::kAfterCommit, 1},       {banking_fault_points::kBeforeLoadBookkeeping, 2},
    };
    for (const Kill& kill : kills) {
        SCOPED_TRACE(std::string(kill.point) + " #" + std::to_string(kill.count));
        // A journal or write-ahead log left by the killed child would be applied by SQLite to the
        // fresh copy. Removing a file that does not exist is no error, while copy_file() below
        // would throw if the database were still there.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(database.string() + suffix);
        std::filesystem::copy_file(pristine, database);
        OVUserDefaults::resetStandardUserDefaults();
        // Cursors and load dates live in the settings, not in the database. Restoring the database
        // alone would leave cursors from the previous round ahead of an empty ledger, and the
        // child would not fetch the earlier rows.
        OBTransactionDataManager().removeNextIdForProfile(profile_->primaryKey());
        OBTransactionDataManager().removeLastLoadDateForProfile(profile_->primaryKey());
        settleSettingsFile();
        OVUserDefaults::resetStandardUserDefaults();

        runChild(kill.point, kill.count);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            const std::string rows = rowsOf(i);
            EXPECT_TRUE(rows.empty() || rows == expected[i]) << "an account is imported whole or not at all";
            if (rows.empty()) {
                // Rows and cursors are in different files, so a kill can fall between the two
                // writes. Rows without a cursor are accepted, as the next load can fetch them
                // again without adding them twice; a cursor without rows would lose transactions.
                EXPECT_FALSE(cursorInFile(i)) << "a cursor is never ahead of the ledger";
            }
        }
        // With no point to stop at, this child loads to the end on whatever the killed one left.
        // The exact comparison below catches missing rows and duplicates alike.
        runChild("", 0);
        for (size_t i = 0; i < accounts_.size(); ++i) {
            SCOPED_TRACE(relayIds_[i]);
            EXPECT_EQ(rowsOf(i), expected[i]);
            EXPECT_TRUE(cursorInFile(i));
        }
    }
}

// Runs each TEST_P above once per back end. The kill child is a plain TEST and takes no part in
// this; it gets its relay through its environment.
INSTANTIATE_TEST_SUITE_P(Stores, SaltedgeLoadOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
