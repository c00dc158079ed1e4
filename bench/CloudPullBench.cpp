// The cloud engine's incoming path at 10,000 items: 1,000 cash accounts and 9,000 expenses in
// them, as the server's pull replies bring them (pages of 500, the last one without
// "ItemsQueued"), applied by the engine's pull and items steps to a profile made from the
// template through the journal's merge. The first expense of each account comes before its
// account, so a tenth of the items arrive ahead of their dependency, wait in the engine's store
// and are applied right after their account. The floor, in the same run: plain SQLite
// inserting into a fresh profile the rows the merge inserted (read back from the profile),
// committing as often as the engine commits (once a page); "ratio" is the engine's time over
// the floor's (the goal is 3 or less), "ratio_one_transaction" the same against one transaction
// for all the rows.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/engine/OVCSyncEngineSteps.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/testing/ScriptedAPIClient.h"
#include "app/domain/sync/cloud/engine/testing/SignedInTestSession.h"
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "bench/BenchReceivedChanges.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Feeds a prepared series of pull replies to the cloud engine and measures how long it takes to
// apply them to a profile. pulledItems makes the other device's objects, pullItemOf wraps each in
// the server's item form, and pullReplyOf cuts the list into pages that a scripted client hands
// out. The benchmark then runs a pull and an items step per page on the engine's processing queue
// while the calling thread serves the main queue. The rows gained are read through a second
// connection, checked, and inserted again with plain SQLite for the floor times. The environment,
// sync record and replies must all be in place before the first pull.
constexpr int kPullAccounts = 1'000;
constexpr int kPullExpensesPerAccount = 9;
// An account and its nine expenses make ten items, so 1,000 * (1 + 9) = 10,000.
constexpr int kPullItems = kPullAccounts * (1 + kPullExpensesPerAccount);
// Ten items per account put exactly 50 whole accounts on a page, so an expense that arrives ahead
// of its account finds it on the same page. A page size that is no multiple of ten would split
// some accounts across two pulls.
constexpr size_t kPullPage = 500;
// Goes into each pulled item and into the profile's sync record, so both sides carry the same
// restore date.
constexpr int64_t kPullRestore = 1'700'000'000'000;

// The bench's profile is the open one, as the program's profile list makes it for the records'
// references (the engine checks an item's references through them).
class PullBenchEnvironment : public orv::ModelEnvironment {
public:
    // The environment shares ownership of the provider, so the provider cannot go away while
    // records still look up references through this object.
    explicit PullBenchEnvironment(std::shared_ptr<orv::BaseProvider> provider)
        : provider_(std::move(provider)) {}
    std::shared_ptr<orv::BaseProvider> openProfileProvider() override { return provider_; }

private:
    std::shared_ptr<orv::BaseProvider> provider_;
};

// Builds one entry of a reply's "Items". The UID is derived from the profile, table and primary
// key, so the same table name must be used for the UID and for "DataType", as it is here. The
// object must have a JSON form: the result of jsonTextOfObject is dereferenced without a test.
json pullItemOf(const std::shared_ptr<orv::BaseObject>& object, const char* table,
                const std::string& profileId, int64_t modifiedMs, int64_t serverMs) {
    return {{"ObjectUID", orv::OVCObjectSyncRecord::objectUIDFor(profileId, table,
                                                                 object->primaryKey())},
            {"ProfileId", profileId},
            {"DataType", table},
            {"ObjectId", object->primaryKey()},
            {"Object", *orv::OVCObjectSyncRecord::jsonTextOfObject(object)},
            {"EncryptedDataUID", json::object()},
            {"LocalModificationDate", modifiedMs},
            {"LocalRestoreDate", kPullRestore},
            {"SyncAction", 1},
            {"Version", 5},
            {"ServerModificationDate", serverMs},
            {"LastModifiedUserId", "u-bench"},
            {"LastModifiedUserName", "Bench"},
            {"LastModifiedDeviceId", "BENCH-TABLET"}};
}

// The other device's items in the server's order: per account, its first expense, the
// account, then its other expenses.
std::vector<json> pulledItems(const std::shared_ptr<orv::Currency>& currency,
                              const std::string& profileId) {
    std::vector<json> items;
    // Accounts lie 20,000 ms apart, and expense e of an account is modified 1000 * (1 + e) ms
    // after it. For account 2 that gives base + 40,000, its first expense base + 41,000 and its
    // ninth base + 49,000, still before account 3 at base + 60,000.
    const int64_t base = 1'765'000'000'000;
    int64_t server = 0;
    for (int i = 0; i < kPullAccounts; ++i) {
        const int64_t accountMs = base + i * 20'000;
        auto account = orv::Balance::create();
        account->setName("Account " + std::to_string(i));
        account->setBalanceType(0);
        account->setCurrency(currency);
        std::vector<json> expenses;
        for (int e = 0; e < kPullExpensesPerAccount; ++e) {
            auto expense = orv::Transaction::create();
            expense->setTransactionTypeIdentifier(orv::Transaction::kExpense);
            expense->setTransactionClassType(orv::Transaction::kClassRegistered);
            expense->setCashFlow(account);
            expense->setDate(fnd::Date(accountMs / 1000.0));
            expense->setSplitArray({});
            // The single category gets the same sum as the whole expense, so the parts add up to
            // the total: expense 3 has 4 in both places.
            expense->addCategories(nullptr)->setSum(1 + e);
            expense->setSum(1 + e);
            expenses.push_back(pullItemOf(expense, "transactions", profileId,
                                          accountMs + 1000 * (1 + e), 0));
        }
        // The first expense goes in ahead of the account it refers to, which is what forces the
        // engine to hold it back. The other eight follow the account and find their reference
        // already there.
        items.push_back(expenses[0]);
        items.push_back(pullItemOf(account, "balance", profileId, accountMs, 0));
        items.insert(items.end(), expenses.begin() + 1, expenses.end());
    }
    // The server dates are set in a second pass because the objects are built in another order
    // than they are sent. Numbering the finished list makes the dates rise strictly with the
    // position: the first expense gets 1, its account 2, and the last item 10,000.
    for (auto& item : items) {
        item["ServerModificationDate"] = ++server;
    }
    return items;
}

// `first` is the index of the page's first item, not a page number. "ItemsQueued" is true while
// items remain after this page: at 9,000 the test is 9,500 < 10,000, at 9,500 it is 10,000 <
// 10,000, which is false and marks the last page.
std::string pullReplyOf(const std::vector<json>& items, size_t first) {
    // Starting from json::array() makes a page without items serialize as [] and not as null.
    json page = json::array();
    for (size_t i = first; i < items.size() && i < first + kPullPage; ++i) {
        page.push_back(items[i]);
    }
    return json{{"Status", 0},
                {"Error", nullptr},
                {"Response",
                 {{"Users", json::array()},
                  {"Profiles", json::array()},
                  {"SyncStates", json::object()},
                  {"Items", page},
                  {"ItemsQueued", first + kPullPage < items.size()}}}}
        .dump();
}

// Each round works in a folder and profile of its own. A round adds to the totals only after its
// result has been checked, so a failed one ends the loop without touching the engine's or the
// floor's time.
void BM_CloudPull(benchmark::State& state) {
    const fs::path folder = orv::bench::startReceivingSandbox("orvane-cloud-pull-bench-");

    double engineSeconds = 0;
    double floorSeconds = 0;
    double oneTransactionSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path roundFolder = folder / ("round-" + std::to_string(round++));
        fs::create_directories(roundFolder);
        auto receiving = orv::bench::openReceivingProfile(roundFolder);
        if (!receiving.error.empty()) {
            state.SkipWithError(receiving.error.c_str());
            break;
        }
        // These three are references into `receiving`, which therefore has to stay alive until the
        // round ends.
        const std::string& key = receiving.key;
        const fs::path& database = receiving.database;
        const fs::path& pristine = receiving.pristine;
        auto provider = receiving.provider;
        auto profiles = receiving.profiles;
        auto profile = receiving.profile;

        orv::ModelEnvironment::setShared(std::make_shared<PullBenchEnvironment>(provider));
        auto client = std::make_shared<orv::testing::ScriptedAPIClient>();
        auto engine = orv::OVCSyncManager::initWithAPIClient(client, profiles);
        engine->setOvcAuth(std::make_shared<orv::testing::SignedInTestSession>("u-bench"));
        auto parameters = std::make_shared<orv::OVCDeviceParameters>();
        parameters->deviceIdentifier = "BENCH-PHONE";
        engine->updateDeviceParameters(parameters);
        engine->setIterationSteps(std::make_shared<orv::OVCSyncEngineSteps>());
        auto record = orv::OVCProfileSyncRecord::newWithProfile(profile);
        record->setLocalRestoreDate(kPullRestore);
        record->setBackupUID("backup-bench");
        record->setBackupKeyId("key-bench");
        engine->store()->insertOrUpdateProfileRecord(record);

        auto currencies = provider->getLogic<orv::CurrencyLogic>();
        const auto items = pulledItems(currencies->getDefaultCurrency(), key);
        size_t pages = 0;
        // All replies are built and queued before the clock starts, so producing the JSON is not
        // counted as engine time. The loop makes 10,000 / 500 = 20 pages, and `pages` later sets
        // both the number of pulls and the commit size of the floor.
        for (size_t first = 0; first < items.size(); first += kPullPage) {
            client->answer(pullReplyOf(items, first));
            ++pages;
        }
        fnd::testing::settleQueues();

        // A separate connection to the same database file, used only to observe: it notes the last
        // row IDs before the pulls and reads the rows added after them. Anything written to the
        // profile before `before` is taken stays out of the floor.
        sqlite3* plain = nullptr;
        sqlite3_open(database.c_str(), &plain);
        const auto before = orv::bench::lastRowIDs(plain);

        // One pull and its items step a page, on the processing queue as an iteration runs them.
        const auto start = orv::bench::BenchClock::now();
        bool failed = false;
        // Only `done` is atomic. `failed` is written on the processing queue before `done` is set
        // and read by this thread after it has seen `done` true, and that order makes the plain
        // bool's value visible here.
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            for (size_t page = 0; page < pages && !failed; ++page) {
                // Every page gets a new iteration state, so an error belongs to one pull. No
                // state, or an error in either step, sets `failed` and stops the remaining pages.
                auto iteration = engine->createSyncIterationState();
                if (!iteration) {
                    failed = true;
                    break;
                }
                engine->pullChanges(iteration);
                if (!iteration->hasError()) {
                    engine->handleItemsChanges(iteration);
                }
                failed = iteration->hasError();
            }
            done = true;
        });
        fnd::testing::runMainUntil([&] { return done.load(); }, 3600);
        // The time is taken before the queues are settled, so work that trails behind the last
        // page is not charged to the engine.
        const double seconds = orv::bench::secondsFrom(start);
        fnd::testing::settleQueues();

        const auto inserted = orv::bench::rowsInsertedSince(plain, before);
        sqlite3_close(plain);
        // Looking up a table that gained no rows yields 0, so the checks below report a missing
        // table as a count of 0.
        std::map<std::string, size_t> gained;
        for (const auto& table : inserted) {
            // The text INSERT INTO followed by a space and the opening quote is 13 characters
            // long, so the table name starts at index 13 and runs to the next quote. For "balance"
            // the closing quote is at 20, and 20 - 13 = 7 characters are taken. The statements
            // must keep exactly this opening.
            gained[table.sql.substr(13, table.sql.find('"', 13) - 13)] = table.rows.size();
        }
        // Counts items whose dependencies are resolved but which still sit in the engine's store.
        // It has to be read before the engine is released in the next step.
        const auto parked = engine->store()->fetchObjectRecordsWithResolvedDependencies().size();
        // Everything that was given the provider lets go of it before the database closes. This
        // comes ahead of the result checks so that a round which failed is shut down as well.
        engine.reset();
        orv::ModelEnvironment::setShared(nullptr);
        profiles->setDataProvider(nullptr);
        provider->closeDatabase();
        if (failed) {
            state.SkipWithError("a pull failed");
            break;
        }
        // Each account's row comes with an opening-balance transaction the account logic adds.
        if (gained["balance"] != kPullAccounts ||
            gained["transactions"] < static_cast<size_t>(kPullAccounts * kPullExpensesPerAccount) ||
            parked != 0) {
            const std::string message = "not every item was applied: " +
                                        std::to_string(gained["balance"]) + " accounts, " +
                                        std::to_string(gained["transactions"]) +
                                        " transactions, " + std::to_string(parked) +
                                        " released but not applied";
            state.SkipWithError(message.c_str());
            break;
        }
        engineSeconds += seconds;
        state.SetIterationTime(seconds);

        size_t rows = 0;
        for (const auto& table : inserted) {
            rows += table.rows.size();
        }
        const fs::path floorFile = roundFolder / "floor.sql";
        fs::copy_file(pristine, floorFile);
        // Adding 1 after the integer division keeps the floor from committing more often than
        // there were pages. With 24,010 rows and 20 pages it is 1,200 + 1 = 1,201 rows a commit,
        // which makes 19 full groups and one of 1,191; groups of 1,200 would need a 21st commit.
        floorSeconds += orv::bench::insertPlainly(inserted, floorFile,
                                                  std::max<size_t>(1, rows / pages + 1));
        // The second floor run needs its own copy of the starting profile, because the first copy
        // already holds these rows.
        const fs::path oneFile = roundFolder / "one.sql";
        fs::copy_file(pristine, oneFile);
        // A commit size one above the row count is never reached, so all the rows fall into one
        // transaction.
        oneTransactionSeconds += orv::bench::insertPlainly(inserted, oneFile, rows + 1);
        state.counters["rows_inserted"] = static_cast<double>(rows);
        state.counters["pulls"] = static_cast<double>(pages);
    }
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // spoil the finished measurement.
    fs::remove_all(folder, ignored);
    // After a failed round there may be no engine time to average, and the counters below divide
    // by the iteration count, so they are left out.
    if (state.iterations() == 0 || engineSeconds <= 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["items"] = kPullItems;
    state.counters["engine_s"] = engineSeconds / iterations;
    state.counters["sqlite_s"] = floorSeconds / iterations;
    state.counters["ratio"] = floorSeconds > 0 ? engineSeconds / floorSeconds : 0;
    state.counters["ratio_one_transaction"] =
        oneTransactionSeconds > 0 ? engineSeconds / oneTransactionSeconds : 0;
}
// The reported time is the one passed to SetIterationTime, which leaves out building the items and
// both floor runs.
BENCHMARK(BM_CloudPull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(cloud_pull_bench) {
    // The engine posts to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
