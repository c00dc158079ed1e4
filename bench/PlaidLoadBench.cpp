// plaid_load_bench: the Plaid load and its import, each against a floor measured in the same run.
// - One first sync (`PlaidLoadTransactionsLogic` with the relay figures provider of its tests) of
//   an item of three accounts, 40 pages of 250 from the Plaid relay of a running orvane-cloud
//   with 50 ms added to every relay call (a "delay" fault of the control endpoint), into a
//   profile made from the template; against 40 times the round trip of one page through the
//   same client with the same latency plus the plain inserts of the very rows the load wrote
//   (read back from the profile, inserted into a copy of the profile as it was before, one
//   commit an account's worth), as "ratio" (the goal is 1.5 or less).
// - 5,000 sync changes of one account (80% added, 15% modified, 5% removed) imported through
//   `OBImportTransactionsLogic` into an account of the ledger bench profile (100,000
//   transactions) that holds the modified and removed ones from an earlier import; against the
//   plain inserts of the rows the import wrote plus plain updates and deletes of the others by
//   their provider transaction id, on a copy of the profile as the import found it, as "ratio"
//   (the goal is 3 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/import/BankingImportRegistration.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelayFiguresProvider.h"
#include "app/domain/banking/saltedge/loading/testing/StatusRecorder.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchReceivedChanges.h"
#include "bench/BenchTwoInstances.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::bench {
namespace {

// The 10,000 transactions don't divide evenly by three: the first account gets 3,334 and the other
// two 3,333 each. The bench therefore checks the total that was imported, not a figure per
// account.
constexpr int kPlaidLoadAccounts = 3;
constexpr int kPlaidLoadPages = 40;
// Used twice: with the page count it sizes the fixture (40 * 250 = 10,000), and it is the count
// asked for when one page is timed. The floor prices 40 pages of this size, so the comparison
// holds only while the load asks for pages of the same size.
constexpr int kPlaidLoadPageCount = 250;
constexpr int kPlaidLoadLatencyMs = 50;
// Pages timed one after another for the round trip.
constexpr int kPlaidLoadRoundTrips = 10;
constexpr const char* kPlaidLoadInstitution = "ins_bench_load";

constexpr int kPlaidChanges = 5000;
// Of 5,000 changes 4,000 are added, 750 modified and 250 removed. The removed ones take the
// remainder, so the three sum to kPlaidChanges even when the integer division of the other two
// rounds down.
constexpr int kPlaidAdded = kPlaidChanges * 80 / 100;
constexpr int kPlaidModified = kPlaidChanges * 15 / 100;
constexpr int kPlaidRemoved = kPlaidChanges - kPlaidAdded - kPlaidModified;
// Primary key of the ledger account the changes go into. The floor's statements and the final
// count find the account's rows by it through `cashFlowPrimaryKey`.
constexpr const char* kPlaidImportAccount = "PLAID-IMPORT";
// Given both to the account's online values and to the converter. The two must stay the same, as
// must the "bench-import-account" identifier, which `plaidChange` writes into each record.
constexpr const char* kPlaidImportBankCode = "ins_bench_import";

// The one institution of the load: three accounts sharing 10,000 transactions, 40 sync pages.
nlohmann::json plaidLoadFixture() {
    constexpr int total = kPlaidLoadPages * kPlaidLoadPageCount;
    nlohmann::json accounts = nlohmann::json::array();
    for (int account = 0; account < kPlaidLoadAccounts; ++account) {
        nlohmann::json transactions = nlohmann::json::array();
        // Deals the indexes out in turn, like cards: account 0 takes 0, 3, 6 up to 9,999, account
        // 1 takes 1, 4, 7 and so on. Each index is used once, so the names "CARD PAYMENT i" are
        // unique across the accounts.
        for (int i = account; i < total; i += kPlaidLoadAccounts) {
            // Days and amounts repeat with different periods, so the rows vary without a random
            // source and each run loads the same data. For i = 400 the day is -35 and the amount 1
            // + 12 = 13.
            transactions.push_back({{"day", -(i % 365)},
                                    {"amount", 1.0 + (i % 97)},
                                    {"name", "CARD PAYMENT " + std::to_string(i)},
                                    {"merchant_name", "Shop " + std::to_string(i % 50)},
                                    {"category", {"Shops"}},
                                    {"personal_finance_category",
                                     {{"primary", "GENERAL_MERCHANDISE"}, {"detailed", "GENERAL_MERCHANDISE_OTHER"}}},
                                    {"payment_channel", "in store"}});
        }
        accounts.push_back({{"name", "Load account " + std::to_string(account)},
                            {"type", "depository"},
                            {"subtype", "checking"},
                            {"balances", {{"current", 1.0}, {"available", 1.0}, {"iso_currency_code", "USD"}}},
                            {"transactions", transactions}});
    }
    // The braces matter: nlohmann reads a list of string-keyed pairs as an object and other lists
    // as an array. The additional pair around the institution is what makes "institutions" an
    // array with one object in it.
    return {{"institutions",
             {{{"institution", {{"institution_id", kPlaidLoadInstitution}, {"name", "Bench Load Bank"}}},
               {"accounts", accounts}}}}};
}

// One load of the accounts, waited for until both of the logic's queues are idle; what went
// wrong (the load's error, or that it never ended), empty when it loaded.
std::string loadOnce(PlaidLoadTransactionsLogic& logic, const std::vector<std::shared_ptr<Balance>>& accounts,
                     const std::shared_ptr<UserAccount>& profile, const std::string& itemId) {
    // The promise and the flag are shared with the callback, not kept on the stack, because this
    // function may give up waiting and return while the load still holds the callback.
    auto done = std::make_shared<std::promise<std::string>>();
    auto ended = std::make_shared<std::once_flag>();
    logic.loadTransactions(
        accounts, profile, false, itemId, kPlaidLoadInstitution,
        [](const std::shared_ptr<Balance>&, const std::optional<fnd::Error>&) {},
        [done, ended](const std::optional<fnd::Error>& error) {
            // A promise takes one value and throws on a second, so only the first answer of the
            // load counts. Success is the empty string, a failure the error's domain and code.
            std::call_once(*ended, [&] {
                done->set_value(error ? error->domain + " " + std::to_string(error->code) : std::string());
            });
        });
    auto future = done->get_future();
    // This thread just blocks here and runs no run loop, so the final callback has to come from
    // another thread, or before `loadTransactions` returned. An answer given before the future was
    // taken is not lost, since the promise keeps it.
    const bool answered = future.wait_for(std::chrono::minutes(10)) == std::future_status::ready;
    // The load queue is drained first: an import that a load operation still adds would otherwise
    // arrive after the import queue had been found idle. The caller stops its clock after this
    // function returns, so the draining counts as part of the load's time.
    logic.loadTransactionsQueue()->waitUntilAllOperationsAreFinished();
    logic.importTransactionsQueue()->waitUntilAllOperationsAreFinished();
    return answered ? future.get() : "the load did not end";
}

// The mean seconds of the item's first sync page through `client`, asked one after another.
double pageRoundTrip(OVAPIClientProtocol& client, const std::string& itemId) {
    // The empty cursor makes each of the ten requests ask for the same first page, so the item's
    // sync does not move on and the load that follows still begins at the start. Whatever latency
    // is armed at the time is part of the mean.
    const auto start = BenchClock::now();
    for (int i = 0; i < kPlaidLoadRoundTrips; ++i) {
        (void)testing::sendToRelay(
            client, std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>(itemId, "", kPlaidLoadPageCount));
    }
    return secondsFrom(start) / kPlaidLoadRoundTrips;
}

// Sets up one server, fixture, user and item, then in each round opens a profile, binds its
// accounts, copies the database, arms the delay, times a page and the load, and finally replays
// the written rows on the copy. Only the load's seconds become the iteration time; the rest feeds
// the floor.
void BM_PlaidLoadAgainstItsFloor(benchmark::State& state) {
    const std::filesystem::path folder = startReceivingSandbox("orvane-plaid-load-bench-");
    registerBankingImport();
    {
        // The server lives in a block of its own, as do the user's client and the profiles, so
        // they are gone before the sandbox folder is deleted below.
        fnd::testing::CloudServerProcess server;
        if (server.url().empty()) {
            state.SkipWithError(("orvane-cloud did not start: " + server.startError()).c_str());
            return;
        }
        // The server must know the institution before `connectPlaidItem` asks for it, so the
        // fixture is posted first.
        const auto fixture = server.control(
            "POST", "/banking/plaid/fixtures",
            nlohmann::json{{"name", "bench-load"}, {"document", plaidLoadFixture()}}.dump());
        if (fixture.status != 200) {
            state.SkipWithError(("the fixture was refused: " + fixture.body).c_str());
            return;
        }
        testing::useCloudServicesOf(server);
        const auto user = testing::cloudTestUser(server, "plaid-load-bench");
        const std::string itemId = testing::connectPlaidItem(server, user, kPlaidLoadInstitution);
        // An empty item id, a missing reply and a reply of another type all end as a null pointer
        // here, which lets the single check below cover them together with a wrong number of
        // accounts.
        const auto listed = itemId.empty() ? nullptr
                                           : std::dynamic_pointer_cast<OVOBAPIPlaidAccountsListResponse>(
                                                 testing::sendToRelay(*user.client,
                                                                      std::make_shared<OVOBAPIPlaidAccountsListRequest>(
                                                                          itemId, std::vector<std::string>{})));
        if (!listed || !listed->accountsList() || listed->accountsList()->size() != kPlaidLoadAccounts) {
            state.SkipWithError("the relay did not list the item's accounts");
            return;
        }
        const auto bank = banking::OBBank::bankWithBankCode(std::string(kPlaidLoadInstitution),
                                                            std::string("Bench Load Bank"), OBBankHelper::kPlaid);

        // With manual time the costly setup inside the loop stays out of the result; only what is
        // passed to `SetIterationTime` is reported.
        for (auto _ : state) {
            const std::filesystem::path round = folder / ("round-" + std::to_string(state.iterations()));
            std::filesystem::create_directories(round);
            ReceivingProfile profile = openReceivingProfile(round);
            if (!profile.error.empty()) {
                state.SkipWithError(profile.error.c_str());
                break;
            }
            auto balances = profile.provider->getLogic<BalanceLogic>();
            auto currencies = profile.provider->getLogic<CurrencyLogic>();
            if (!balances || !currencies) {
                state.SkipWithError("the profile has no accounts or currencies logic");
                break;
            }
            // The template holds no currency: the profile's default is the dollar.
            auto currency = currencies->getDefaultCurrency();
            if (!currency) {
                profile.provider->executeSQL(
                    "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`) "
                    "VALUES ('USD', 'US Dollar', '$', 1, 1, 1)");
                currency = currencies->getDefaultCurrency();
            }
            if (!currency) {
                state.SkipWithError("the profile has no default currency");
                break;
            }
            profile.provider->setDefaultCurrency(currency);
            // The ledger's accounts, each bound to one of the item's, as the connection binds them.
            std::vector<std::shared_ptr<Balance>> accounts;
            // A failed step breaks out of the loop and leaves `accounts` short, which the size
            // check after the loop turns into the error. The ledger account is stored first and
            // then edited with its online account attached.
            for (const auto& account : *listed->accountsList()) {
                auto online = OBPlaidModels::initWithPlaidAccount(account, bank);
                auto ledger = Balance::create();
                // The "load-" prefix is what the count after the load selects on, so a change here
                // needs the same change in that query.
                ledger->setPrimaryKey("load-" + account->accountId());
                ledger->setName(account->accountId());
                // `online` may be null here; the fallback type only keeps this line valid, since
                // the check two lines below leaves the loop before such an account is stored.
                ledger->setBalanceType(online ? online->balanceType() : Balance::kCashFlow);
                ledger->setCurrencyKey(currency->key());
                if (!online || !balances->addObject(ledger).ok()) break;
                ledger->setOnlineAccount(online);
                if (!balances->editObject(ledger).ok()) break;
                accounts.push_back(ledger);
            }
            if (accounts.size() != kPlaidLoadAccounts) {
                state.SkipWithError("the ledger's accounts could not be bound");
                break;
            }
            // The profile as the load finds it, for the plain inserts' copy.
            profile.provider->executeSQL("PRAGMA wal_checkpoint(TRUNCATE)");
            // Only the main database file is copied. The checkpoint above has moved the pages of
            // the write-ahead log into it; without that the copy could lack the accounts and the
            // currency just written.
            const std::filesystem::path before = round / "before.sql";
            std::filesystem::copy_file(profile.database, before);
            sqlite3* reader = nullptr;
            sqlite3_open(profile.database.c_str(), &reader);
            // These marks have to be taken before the load starts: `rowsInsertedSince` later
            // compares against them to tell the load's rows from the ones the profile already had.
            const auto since = lastRowIDs(reader);

            // The environment's lambda captures the database provider by shared pointer, so the
            // logic keeps that provider alive. That is why the logic is let go before the database
            // is closed at the end of the round.
            auto logic = std::make_shared<PlaidLoadTransactionsLogic>(
                user.client, nullptr, std::make_shared<testing::StatusRecorder>(), OBPlaidHelper{},
                OBSaltedgeLoadingEnvironment{user.client, [provider = profile.provider] { return provider; }});
            // The logic holds its provider weakly, as the provider that owns it would.
            const auto figures = std::make_shared<testing::PlaidRelayFiguresProvider>(user.client, itemId);
            logic->setBankProvider(figures);

            // Every relay call from here on answers 50 ms late.
            server.armFault(nlohmann::json{{"match", {{"path", "*request-to-provider*"}}},
                                           {"action", "delay"},
                                           {"ms", kPlaidLoadLatencyMs},
                                           {"times", 1000000}}
                                .dump());
            // Timed after the delay is armed, so the floor carries the same 50 ms a page as the
            // load. Forty pages thus put at least 2 seconds of latency into the floor.
            const double roundTrip = pageRoundTrip(*user.client, itemId);
            const auto start = BenchClock::now();
            const std::string failed = loadOnce(*logic, accounts, profile.profile, itemId);
            const double loadSeconds = secondsFrom(start);
            // Lifts the delay once the load is timed, so that it does not slow a later round's
            // setup.
            server.control("DELETE", "/faults");

            // Counts live rows in the bound accounts only. Fewer than 10,000 fails the bench,
            // because a load that skipped transactions would look fast against the floor.
            const int64_t imported = countOf(profile.database,
                                             "SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` LIKE "
                                             "'load-%' AND `isDeleted` = 0 AND `transactionClassType` = 3 AND "
                                             "`transactionType` NOT IN (7, 8)");
            // Read while the untouched copy still lacks these rows. They span several tables, so
            // `rows` can be larger than the number of transactions.
            const auto inserted = rowsInsertedSince(reader, since);
            sqlite3_close(reader);
            size_t rows = 0;
            for (const auto& table : inserted) rows += table.rows.size();
            if (!failed.empty() || imported < kPlaidLoadPages * kPlaidLoadPageCount) {
                state.SkipWithError(("the load did not import every transaction (" + std::to_string(imported) +
                                     "): " + failed)
                                        .c_str());
                break;
            }
            // The commit size is a third of the rows, so 30,000 rows would go in as three commits
            // of 10,000. The lower bound of 1 keeps the size from becoming zero when there are
            // fewer rows than accounts.
            const double plainSeconds = insertPlainly(inserted, before, std::max<size_t>(1, rows / kPlaidLoadAccounts));
            // One cursor: the pages come one after another.
            const double floor = kPlaidLoadPages * roundTrip + plainSeconds;
            // The ratio below divides these seconds by the floor. With a round trip of 60 ms and
            // 1.6 s of plain inserts the floor is 40 * 0.06 + 1.6 = 4 s, so a load of 6 s gives a
            // ratio of 1.5.
            state.SetIterationTime(loadSeconds);
            state.counters["load_s"] = loadSeconds;
            state.counters["round_trip_ms"] = roundTrip * 1e3;
            state.counters["plain_insert_s"] = plainSeconds;
            state.counters["floor_s"] = floor;
            state.counters["rows"] = static_cast<double>(rows);
            state.counters["ratio"] = floor > 0 ? loadSeconds / floor : 0;
            // Teardown goes from user to owner: first the logic that holds the provider, then the
            // profiles' reference to it, and the database is closed last.
            logic.reset();
            profile.profiles->setDataProvider(nullptr);
            profile.provider->closeDatabase();
        }
        // Lets work still queued on the main run loop finish while the server and the client
        // exist.
        fnd::RunLoop::main().runUntilIdle();
    }
    // The overload with an error code does not throw, so a folder that can't be removed does not
    // end the bench.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PlaidLoadAgainstItsFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A Plaid transaction of the import account as a sync page carries it, `days` before the
// profile's now; a removed one carries its ids only.
std::shared_ptr<OVPlaidTransaction> plaidChange(const std::string& id, int days, double amount,
                                                const std::string& name, bool idsOnly) {
    // The account id has to equal the identifier of the online account the bench binds. A removed
    // change stops at these two fields.
    nlohmann::json record = {{"transaction_id", id}, {"account_id", "bench-import-account"}};
    if (!idsOnly) {
        char day[16];
        // The day is counted back from the profile's fixed now and written in UTC, so it depends
        // neither on the date of the run nor on the machine's time zone.
        const std::time_t when = static_cast<std::time_t>(kBenchProfileNow) - days * 86400;
        std::tm parts{};
        gmtime_r(&when, &parts);
        std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
        // `update` merges the fields into the record and keeps the two ids. The null values become
        // JSON nulls, so those keys are present but empty.
        record.update({{"amount", amount},
                       {"iso_currency_code", "USD"},
                       {"date", day},
                       {"datetime", nullptr},
                       {"name", name},
                       {"merchant_name", nullptr},
                       {"pending", false},
                       {"pending_transaction_id", nullptr},
                       {"category", {"Shops"}},
                       {"category_id", "19000000"},
                       {"payment_channel", "in store"},
                       {"personal_finance_category",
                        {{"primary", "GENERAL_MERCHANDISE"}, {"detailed", "GENERAL_MERCHANDISE_OTHER"}}},
                       {"payment_meta", nlohmann::json::object()},
                       {"location", nlohmann::json::object()}});
    }
    // The record goes through text and the app's own parser, so the transaction is built by the
    // mapping in `fromDictionary` instead of being filled in by hand. Text that does not parse
    // gives null.
    const auto json = OVJSON::jsonWithJSONString(record.dump());
    return json.ok() ? OVPlaidTransaction::fromDictionary(json.value()->jsonObject()) : nullptr;
}

// One account's changes as the sync operation hands them over: added, modified, removed.
std::vector<std::shared_ptr<OBTransaction>> convertedChanges(
    const std::vector<std::shared_ptr<OVPlaidTransaction>>& added,
    const std::vector<std::shared_ptr<OVPlaidTransaction>>& modified,
    const std::vector<std::shared_ptr<OVPlaidTransaction>>& removed, const std::optional<fnd::Date>& lastImport) {
    std::vector<std::shared_ptr<OBTransaction>> all;
    // Pairs each list with the action its transactions are tagged with. The pointers refer to the
    // parameters, so nothing is copied, and the order of the array is the order of the result.
    const std::pair<const std::vector<std::shared_ptr<OVPlaidTransaction>>*, uint64_t> parts[] = {
        {&added, OBTransaction::kActionImport},
        {&modified, OBTransaction::kActionUpdate},
        {&removed, OBTransaction::kActionDelete}};
    for (const auto& [list, action] : parts) {
        auto converted = OBPlaidTransactionsConverter::convertToOBTransactions(*list, kPlaidImportBankCode,
                                                                               lastImport, action);
        all.insert(all.end(), converted.begin(), converted.end());
    }
    return all;
}

// The floor's updates and deletes by provider transaction id on the copy, one commit; answers
// the seconds taken.
double updateAndDeletePlainly(const std::filesystem::path& file,
                              const std::vector<std::shared_ptr<OVPlaidTransaction>>& modified,
                              const std::vector<std::shared_ptr<OVPlaidTransaction>>& removed) {
    // Opening and closing the file stay outside the clock; preparing the statements, running them
    // and the commit are inside it.
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const auto start = BenchClock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE `transactions` SET `sum` = ?1, `description` = ?2 WHERE `obTransactionId` = ?3 "
                       "AND `cashFlowPrimaryKey` = ?4 AND `isDeleted` = 0",
                       -1, &update, nullptr);
    // One prepared statement serves all changes. A reset keeps the old bindings, so each round
    // binds all four parameters anew.
    for (const auto& change : modified) {
        // The floor writes the magnitude of the amount, without its sign.
        sqlite3_bind_double(update, 1, std::fabs(change->amount()));
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the string behind `c_str()` need
        // not outlive the call. The account key is a constant that lives as long as the program
        // and can be bound as static.
        sqlite3_bind_text(update, 2, change->name().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 3, change->transactionId().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 4, kPlaidImportAccount, -1, SQLITE_STATIC);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM `transactions` WHERE `obTransactionId` = ?1 AND `cashFlowPrimaryKey` = ?2",
                       -1, &remove, nullptr);
    for (const auto& change : removed) {
        sqlite3_bind_text(remove, 1, change->transactionId().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(remove, 2, kPlaidImportAccount, -1, SQLITE_STATIC);
        sqlite3_step(remove);
        sqlite3_reset(remove);
    }
    sqlite3_finalize(remove);
    // The commit belongs to the measured time, since it is where the collected changes become
    // permanent.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = secondsFrom(start);
    sqlite3_close(db);
    return seconds;
}

// Seeds an account through a first import, converts the second sync's changes ahead of time, and
// times only their import. The rows it wrote are then inserted plainly into a copy taken just
// before, along with plain updates and deletes of the seeds.
void BM_PlaidSyncChangesImportAgainstItsFloor(benchmark::State& state) {
    // The profile's fixed clock must be in place before the profile is opened. It is taken out
    // again on each way out, so that a later benchmark sees the usual clock.
    fnd::Clock::install(std::make_shared<BenchProfileClock>());
    {
        LedgerBenchProfile bench(ORVANE_BENCH_CACHE);
        // A new account of the profile (no manual transaction of its own bounds the import),
        // in the currency of the profile's first.
        const auto first = bench.ok() ? std::dynamic_pointer_cast<Balance>(bench.balances()->getObject("ACCOUNT-0"))
                                      : nullptr;
        auto account = Balance::create();
        account->setPrimaryKey(kPlaidImportAccount);
        account->setName("Plaid import");
        account->setBalanceType(Balance::kCashFlow);
        // The comma expression sets the currency and then adds the account, and runs only when the
        // first account was found. A missing profile, a missing account and a refused add all end
        // in the same skip.
        if (!first || (account->setCurrencyKey(first->currencyKey()), !bench.balances()->addObject(account).ok())) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        OBAccountValues values;
        values.identifier = "bench-import-account";
        values.name = "Bench import";
        values.type = "checking";
        values.bankName = "Bench Import Bank";
        values.bankCode = kPlaidImportBankCode;
        values.source = static_cast<int32_t>(OBBankHelper::kPlaid);
        account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
        // Setup failures gather in `failed` and are reported inside the loop; once it is set, the
        // imports that follow are not run.
        bool failed = !bench.balances()->editObject(account).ok();

        // The transactions a later sync modifies or removes, imported by an earlier one.
        std::vector<std::shared_ptr<OVPlaidTransaction>> earlier, added, modified, removed;
        // Seeds 0 to 749 are modified later and 750 to 999 removed. They lie 30 to 59 days back,
        // before all added ones, which fall in the last 30 days.
        for (int i = 0; i < kPlaidModified + kPlaidRemoved; ++i) {
            earlier.push_back(plaidChange("bench-seed-" + std::to_string(i), 30 + i % 30, 5.0 + i % 40,
                                          "SEED PAYMENT " + std::to_string(i), false));
        }
        for (int i = 0; i < kPlaidAdded; ++i) {
            added.push_back(plaidChange("bench-new-" + std::to_string(i), i % 30, 1.0 + i % 97,
                                        "CARD PAYMENT " + std::to_string(i), false));
        }
        // Uses the ids and days of the seeds, so each change meets an existing row, but with a new
        // name and 2.50 more. Seed 12 goes from 17.00 to 19.50, still 42 days back.
        for (int i = 0; i < kPlaidModified; ++i) {
            modified.push_back(plaidChange("bench-seed-" + std::to_string(i), 30 + i % 30, 7.5 + i % 40,
                                           "CHANGED PAYMENT " + std::to_string(i), false));
        }
        for (int i = kPlaidModified; i < kPlaidModified + kPlaidRemoved; ++i) {
            removed.push_back(plaidChange("bench-seed-" + std::to_string(i), 0, 0, "", true));
        }
        OBImportTransactionsLogic importer(bench.provider());
        failed = failed || !importer
                                .importTransactions(convertedChanges(earlier, {}, {}, std::nullopt), account, 0, 0,
                                                    "", nullptr, std::string("bench-cursor-1"))
                                .ok();
        // Has to follow the seed import, because the date it looks up comes from the transactions
        // already stored for this bank account. The converter gets it for the second sync, while
        // the first had none.
        const auto lastImport =
            bench.transactions()->getLastOBTransactionDateForAccount("bench-import-account", kPlaidImportBankCode, false);
        const auto changes = convertedChanges(added, modified, removed, lastImport);

        // The profile as the import finds it, for the floor's copy.
        const ProfileBeforeWrite before(*bench.provider(), bench.databasePath(), "before-plaid-import.sql");

        for (auto _ : state) {
            const auto start = BenchClock::now();
            failed = failed ||
                     !importer.importTransactions(changes, account, 0, 0, "", nullptr, std::string("bench-cursor-2")).ok();
            const double importSeconds = secondsFrom(start);
            const auto inserted = before.inserted();
            size_t rows = 0;
            for (const auto& table : inserted) rows += table.rows.size();
            // Expects 4,000 + 750 = 4,750 live rows. Seeds and added ones share the "bench-"
            // prefix, so a removed seed that stayed or a modified one that was stored twice
            // changes the count and fails the bench.
            const int64_t live = countOf(bench.databasePath(),
                                         "SELECT COUNT(*) FROM `transactions` WHERE `cashFlowPrimaryKey` = '" +
                                             std::string(kPlaidImportAccount) +
                                             "' AND `importType` = 5 AND `isDeleted` = 0 AND `obTransactionId` LIKE "
                                             "'bench-%'");
            if (failed || live != kPlaidAdded + kPlaidModified) {
                state.SkipWithError(("the import did not leave every change (" + std::to_string(live) + ")").c_str());
                break;
            }
            // The import is one savepoint: the floor is one commit too.
            const double plainSeconds = insertPlainly(inserted, before.copy(), std::max<size_t>(1, rows)) +
                                        updateAndDeletePlainly(before.copy(), modified, removed);
            state.SetIterationTime(importSeconds);
            state.counters["import_s"] = importSeconds;
            state.counters["floor_s"] = plainSeconds;
            state.counters["rows"] = static_cast<double>(rows);
            state.counters["ratio"] = plainSeconds > 0 ? importSeconds / plainSeconds : 0;
        }
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_PlaidSyncChangesImportAgainstItsFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace orv::bench

// The registrations come before the benchmarks run, because both open profiles and use the logics
// and classes registered here.
ORVANE_BENCH_MAIN(plaid_load_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::OBCategoryObject::registerClass();
    orv::banking::OBAccount::registerClass();
    orv::registerBankingImport();
    return orv::bench::runBenchmarks(argc, argv);
}
