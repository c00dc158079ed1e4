// The iCloud channel's incoming path at 10,000 records: 1,000 cash accounts and 9,000 expenses
// in them, written by another device into the private database of orvane-cloud's handler in
// process over a SQLite store, then read by one pass of the sync manager (query pages of 200
// with their processing) and applied to a profile made from the template through the journal's
// merge. One expense of each account is dated before its account, so a tenth of the records
// arrive ahead of their dependency and are applied in the held-back rounds. The floor, in the
// same run: plain SQLite inserting into a fresh profile the rows the merge inserted (read back
// from the profile), committing as often as the merge commits (once an entry); "ratio" is the
// pass's time over the floor's (the goal is 3 or less), "ratio_one_transaction" the same against
// the rows inserted in one transaction.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/BudgetLogicRegistry.h"
#include "app/domain/ledger/transactions/TransactionLogicRegistry.h"
#include "app/domain/sync/icloud/CKSyncRecord.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/DataStateObject.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "bench/BenchMain.h"
#include "bench/BenchReceivedChanges.h"
#include "bench/BenchRatio.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/testing/InProcessTransport.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "server/clouddb/ClouddbService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReceiveAccounts = 1'000;
constexpr int kReceiveExpensesPerAccount = 9;
constexpr int kReceiveRecords = kReceiveAccounts * (1 + kReceiveExpensesPerAccount);
// Accounts written together with their expenses, one query page each.
constexpr int kReceiveAccountsPerWrite = 20;
constexpr const char* kReceiveContainer = "iCloud.bench.receive";
constexpr const char* kReceiveApiToken = "bench-receive-api-token";

// The other device's journal entries: per account its entry and its expenses', one of them
// dated a second before the account.
std::vector<orv::SyncPtr> receivedEntries(const std::shared_ptr<orv::Currency>& currency,
                                          int32_t version) {
    std::vector<orv::SyncPtr> entries;
    const double base = 1'765'000'000;
    const auto entryOf = [&](const std::shared_ptr<orv::BaseObject>& object, const char* table,
                             double seconds) {
        auto entry = orv::Sync::create();
        entry->setItemId(object->primaryKey());
        entry->setTableName(table);
        entry->setAction(orv::Sync::kActionAdd);
        entry->setSystemDate(fnd::Date(seconds));
        entry->setVersionDatabase(version);
        entry->setObject(object);
        entry->setSourceID("APP");
        return entry;
    };
    for (int i = 0; i < kReceiveAccounts; ++i) {
        const double accountDate = base + i * 20;
        auto account = orv::Balance::create();
        account->setName("Account " + std::to_string(i));
        account->setBalanceType(0);
        account->setCurrency(currency);
        entries.push_back(entryOf(account, "balance", accountDate));
        for (int e = 0; e < kReceiveExpensesPerAccount; ++e) {
            auto expense = orv::Transaction::create();
            expense->setTransactionTypeIdentifier(orv::Transaction::kExpense);
            expense->setTransactionClassType(orv::Transaction::kClassRegistered);
            expense->setCashFlow(account);
            expense->setDate(fnd::Date(accountDate));
            expense->setSplitArray({});
            expense->addCategories(nullptr)->setSum(1 + e);
            expense->setSum(1 + e);
            // The first one is dated before its account: it arrives ahead of it.
            entries.push_back(entryOf(expense, "transactions", accountDate + (e == 0 ? -1 : 1 + e)));
        }
    }
    return entries;
}

void BM_ICloudReceive(benchmark::State& state) {
    const fs::path folder = orv::bench::startReceivingSandbox("orvane-icloud-receive-bench-");

    double channelSeconds = 0;
    double floorSeconds = 0;
    double oneTransactionSeconds = 0;
    int64_t applied = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path roundFolder = folder / ("round-" + std::to_string(round++));
        fs::create_directories(roundFolder);
        auto store = orvc::SqlStore::open("sqlite:" + (roundFolder / "store.db").string(),
                                          roundFolder);
        orvc::ClouddbService service(*store, {kReceiveContainer, kReceiveApiToken, roundFolder});
        auto transport = std::make_shared<ck::testing::InProcessTransport>(service);

        // The open profile, made from the template, the last one of a profile list.
        auto receiving = orv::bench::openReceivingProfile(roundFolder);
        if (!receiving.error.empty()) {
            state.SkipWithError(receiving.error.c_str());
            break;
        }
        const std::string& key = receiving.key;
        const fs::path& database = receiving.database;
        const fs::path& pristine = receiving.pristine;
        auto provider = receiving.provider;
        auto profiles = receiving.profiles;
        auto profile = receiving.profile;

        orv::AppWideSettings::setUseiCloudFromUserDefaults(true);
        orv::CloudKitSyncManager::Configuration configuration;
        configuration.container = ck::testing::makeInProcessContainer(
            service, transport, roundFolder / "phone", "bench", kReceiveContainer,
            kReceiveApiToken);
        configuration.documentsFolder = roundFolder / "phone/Documents";
        configuration.deviceID = "BENCH-PHONE";
        configuration.profileList = profiles;
        auto manager = orv::CloudKitSyncManager::make(configuration);
        manager->updateAccountStatus();
        if (!fnd::testing::runMainUntil([&] { return manager->isActive(); }, 30)) {
            state.SkipWithError("the manager did not become active");
            break;
        }
        const std::string owner = manager->userRecordName();

        // The other device's records, one write (a query page) per 20 accounts.
        auto tablet = ck::testing::makeInProcessContainer(service, transport, roundFolder / "tablet",
                                                          "bench", kReceiveContainer,
                                                          kReceiveApiToken)
                          ->privateCloudDatabase();
        auto currencies = provider->getLogic<orv::CurrencyLogic>();
        const auto entries =
            receivedEntries(currencies->getDefaultCurrency(), provider->systemInfo()->versionNumber());
        const size_t perWrite = kReceiveAccountsPerWrite * (1 + kReceiveExpensesPerAccount);
        for (size_t first = 0; first < entries.size(); first += perWrite) {
            std::vector<std::shared_ptr<ck::Record>> records;
            for (size_t i = first; i < entries.size() && i < first + perWrite; ++i) {
                auto made = orv::CKSyncRecord::syncRecordWithItem(
                    fnd::ArchiveValue(entries[i]), owner, key, owner, key, std::nullopt,
                    "BENCH-TABLET");
                auto record = made ? made->record() : nullptr;
                if (record) {
                    record->setObject("version", int64_t{0});
                    records.push_back(record);
                }
            }
            auto save = orv::ModifyRecordsOperation::make(records);
            tablet->addOperation(save);
            fnd::testing::runMainUntil([&] { return save->isFinished(); }, 60);
        }

        sqlite3* plain = nullptr;
        sqlite3_open(database.c_str(), &plain);
        const auto before = orv::bench::lastRowIDs(plain);

        // One pass, as the state's change block starts it.
        const auto start = orv::bench::BenchClock::now();
        manager->privateSyncRecordsState()->setUpdating();
        manager->checkPrivateSyncRecordsUpdateForProfile(profile, std::nullopt,
                                                         fnd::Date::now().addingTimeInterval(-600));
        const bool passed = fnd::testing::runMainUntil(
            [&] {
                return !manager->privateSyncRecordsState()->isUpdating();
            },
            3600);
        const double seconds = orv::bench::secondsFrom(start);
        fnd::testing::settleQueues();
        const uint64_t ended = manager->privateSyncRecordsState()->dataState();

        const auto inserted = orv::bench::rowsInsertedSince(plain, before);
        sqlite3_close(plain);
        std::map<std::string, size_t> gained;
        for (const auto& table : inserted) {
            gained[table.sql.substr(13, table.sql.find('"', 13) - 13)] = table.rows.size();
        }
        // Each account's row comes with an opening-balance transaction the account logic adds.
        applied = static_cast<int64_t>(gained["balance"] +
                                       std::min<size_t>(gained["transactions"],
                                                        kReceiveAccounts * kReceiveExpensesPerAccount));
        manager->shutDown();
        fnd::testing::settleQueues();
        manager.reset();
        profiles->setDataProvider(nullptr);
        provider->closeDatabase();
        if (!passed || ended != orv::DataStateObject::kSuccessfullyUpdated) {
            state.SkipWithError("the pass did not end well");
            break;
        }
        if (applied != kReceiveRecords) {
            const std::string message = "not every record was applied: " +
                                        std::to_string(gained["balance"]) + " accounts, " +
                                        std::to_string(gained["transactions"]) + " transactions";
            state.SkipWithError(message.c_str());
            break;
        }
        channelSeconds += seconds;
        state.SetIterationTime(seconds);

        size_t rows = 0;
        for (const auto& table : inserted) {
            rows += table.rows.size();
        }
        const size_t rowsPerCommit = std::max<size_t>(1, rows / kReceiveRecords);
        const fs::path floorFile = roundFolder / "floor.sql";
        fs::copy_file(pristine, floorFile);
        floorSeconds += orv::bench::insertPlainly(inserted, floorFile, rowsPerCommit);
        const fs::path oneFile = roundFolder / "one.sql";
        fs::copy_file(pristine, oneFile);
        oneTransactionSeconds += orv::bench::insertPlainly(inserted, oneFile, rows + 1);
        state.counters["rows_inserted"] = static_cast<double>(rows);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (state.iterations() == 0 || channelSeconds <= 0) {
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["records"] = kReceiveRecords;
    state.counters["accounts_and_transactions"] = static_cast<double>(applied);
    state.counters["channel_s"] = channelSeconds / iterations;
    state.counters["sqlite_s"] = floorSeconds / iterations;
    state.counters["ratio"] = floorSeconds > 0 ? channelSeconds / floorSeconds : 0;
    state.counters["ratio_one_transaction"] =
        oneTransactionSeconds > 0 ? channelSeconds / oneTransactionSeconds : 0;
}
BENCHMARK(BM_ICloudReceive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(icloud_receive_bench) {
    // The manager and the settings post to the main queue; this thread runs it while waiting.
    fnd::RunLoop::main().bindCurrentThread();
    return orv::bench::runBenchmarks(argc, argv);
}
