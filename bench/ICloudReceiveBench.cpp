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

// Every table's largest row id.
std::map<std::string, int64_t> lastRowIDs(sqlite3* db) {
    std::map<std::string, int64_t> last;
    std::vector<std::string> tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                       "'sqlite_%'",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    for (const auto& table : tables) {
        sqlite3_stmt* max = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT IFNULL(MAX(rowid), 0) FROM \"" + table + "\"").c_str(),
                               -1, &max, nullptr) == SQLITE_OK &&
            sqlite3_step(max) == SQLITE_ROW) {
            last[table] = sqlite3_column_int64(max, 0);
        }
        sqlite3_finalize(max);
    }
    return last;
}

// The rows a table gained after `since`, as INSERT statements' texts with their values.
struct InsertedRows {
    std::string sql;
    std::vector<std::vector<fnd::Value>> rows;
};

std::vector<InsertedRows> rowsInsertedSince(sqlite3* db, const std::map<std::string, int64_t>& since) {
    std::vector<InsertedRows> inserted;
    for (const auto& [table, last] : since) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               ("SELECT * FROM \"" + table + "\" WHERE rowid > " +
                                std::to_string(last) + " ORDER BY rowid")
                                   .c_str(),
                               -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            continue;
        }
        InsertedRows rows;
        const int columns = sqlite3_column_count(statement);
        std::string names;
        std::string marks;
        for (int i = 0; i < columns; ++i) {
            names += (i ? ", \"" : "\"") + std::string(sqlite3_column_name(statement, i)) + "\"";
            marks += i ? ", ?" : "?";
        }
        rows.sql = "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")";
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<fnd::Value> values;
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        values.push_back(fnd::Value::integer(sqlite3_column_int64(statement, i)));
                        break;
                    case SQLITE_FLOAT:
                        values.push_back(fnd::Value(sqlite3_column_double(statement, i)));
                        break;
                    case SQLITE_TEXT:
                        values.push_back(fnd::Value(std::string(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, i)))));
                        break;
                    case SQLITE_BLOB:
                        values.push_back(fnd::Value(fnd::Data(
                            static_cast<const uint8_t*>(sqlite3_column_blob(statement, i)),
                            static_cast<size_t>(sqlite3_column_bytes(statement, i)))));
                        break;
                    default:
                        values.push_back(fnd::Value());
                }
            }
            rows.rows.push_back(std::move(values));
        }
        sqlite3_finalize(statement);
        if (!rows.rows.empty()) {
            inserted.push_back(std::move(rows));
        }
    }
    return inserted;
}

// The floor: the rows into a fresh profile with prepared statements, a commit every
// `rowsPerCommit` rows. Answers the seconds taken.
double insertPlainly(const std::vector<InsertedRows>& inserted, const fs::path& file,
                     size_t rowsPerCommit) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The profile's own settings: its journal mode and flushing are the template's.
    const auto start = orv::bench::BenchClock::now();
    size_t inTransaction = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& table : inserted) {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, table.sql.c_str(), -1, &insert, nullptr);
        for (const auto& row : table.rows) {
            for (size_t i = 0; i < row.size(); ++i) {
                const int at = static_cast<int>(i) + 1;
                const fnd::Value& value = row[i];
                if (value.isNull()) {
                    sqlite3_bind_null(insert, at);
                } else if (value.isString()) {
                    sqlite3_bind_text(insert, at, value.string()->c_str(), -1, SQLITE_STATIC);
                } else if (value.data()) {
                    sqlite3_bind_blob(insert, at, value.data()->bytes(),
                                      static_cast<int>(value.data()->length()), SQLITE_STATIC);
                } else if (value.isInteger()) {
                    sqlite3_bind_int64(insert, at, value.integerValue());
                } else {
                    sqlite3_bind_double(insert, at, value.doubleValue());
                }
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if (++inTransaction >= rowsPerCommit) {
                sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
                inTransaction = 0;
            }
        }
        sqlite3_finalize(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = orv::bench::secondsFrom(start);
    sqlite3_close(db);
    return seconds;
}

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
    const fs::path folder = fs::temp_directory_path() /
                            ("orvane-icloud-receive-bench-" + orvc::hexLower(orvc::randomBytes(6)));
    fs::create_directories(folder);
    fnd::Sandbox::setRoot(folder / "data");
    orv::OVUserDefaults::resetStandardUserDefaults();
    orv::registerModelClasses();
    orv::SyncLogic::registerLogic();
    orv::registerAccountLogics();
    orv::registerBudgetLogics();
    orv::registerTransactionLogics();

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
        const std::string key = fnd::makeUUIDString();
        const fs::path database = fnd::Sandbox::documents() / ("." + key) / "database.sql";
        fs::create_directories(database.parent_path());
        if (!orv::DatabaseTemplate::createDatabaseFromResource("database", database).ok()) {
            state.SkipWithError("the profile could not be made");
            break;
        }
        const fs::path pristine = roundFolder / "pristine.sql";
        fs::copy_file(database, pristine);
        auto provider = std::make_shared<orv::DatabaseProvider>();
        provider->setAccountPrimaryKey(key);
        // Opened again, the profile reads its version and settings as the program's opening does.
        if (!provider->initializeDatabase() || !provider->reopenDatabase() ||
            !provider->systemInfo()) {
            state.SkipWithError("the profile did not open");
            break;
        }
        auto profiles = orv::AccountDataProvider::create();
        auto profileStore =
            std::dynamic_pointer_cast<orv::UserAccountSyncLogic>(profiles->accountLogic());
        auto profile = orv::UserAccount::create();
        profile->setPrimaryKey(key);
        profile->setName("Bench");
        profileStore->addAccount(profile, false, true);
        profiles->setLastAccount(profile);
        profiles->setDataProvider(provider);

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
        const auto before = lastRowIDs(plain);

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

        const auto inserted = rowsInsertedSince(plain, before);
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
        floorSeconds += insertPlainly(inserted, floorFile, rowsPerCommit);
        const fs::path oneFile = roundFolder / "one.sql";
        fs::copy_file(pristine, oneFile);
        oneTransactionSeconds += insertPlainly(inserted, oneFile, rows + 1);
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
