// watch_data_bench: the watch exchange's two hot paths on the bench profile opened as the
// application's profile, both sides timed in the same run, each as "ratio":
//
// - a generation run (`generateDataForWatchInOperation`: currencies, accounts, categories, the
//   expense and income pages, net worth, the planned and the paid transactions, each encoded as
//   BSON) on the profile cut to its 50,000 newest registered transactions (the others marked
//   deleted); against selecting those 50,000 rows and their split lines with plain SQL, making
//   the same dictionaries the paid list holds (the same keys, names looked up in maps of the
//   accounts and categories read by plain SQL) and BSON-encoding them; the run first checks that
//   the two encodings are the same bytes. The watch is not paired,
//   so nothing is sent or saved: both sides end with the encoded data. The goal is 3 or less.
// - 1,000 single "transaction" requests from the watch (`handleWatchKitExtensionRequest`, each
//   answered once stored) against saving the same 1,000 expenses (same accounts, categories,
//   sums and dates, keys of their own) through `TransactionLogic::saveTransaction` directly.
//   The goal is 1.5 or less.
//
// "rows" counts the paid list's entries (it must be 50,000) and the requests answered "Ok".

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/core/foundation/mapping/BSONSerialization.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/watch/Session.h"

namespace {

namespace fs = std::filesystem;
using orv::Transaction;

constexpr int kWatchRegistered = 50000;
constexpr int kWatchRequests = 1000;

// Keeps the newest `kWatchRegistered` registered transactions live and marks the others deleted.
bool keepNewestRegistered(const fs::path& database) {
    // `sqlite3_open` can hand back a handle even when it fails, so the failing path closes it too
    // before returning false.
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The subquery ranks the live rows of class type 0 by date, newest first, and breaks ties on
    // equal dates by primary key, so the cut picks the same rows on every run. Rows of other class
    // types are left as they are. With fewer than 50,000 live rows the subquery names them all and
    // nothing is marked, which the count check in `BM_WatchGeneration` then reports.
    const std::string sql =
        "UPDATE `transactions` SET `isDeleted` = 1 WHERE `transactionClassType` = 0 AND "
        "`isDeleted` = 0 AND `primaryKey` NOT IN (SELECT `primaryKey` FROM `transactions` WHERE "
        "`transactionClassType` = 0 AND `isDeleted` = 0 ORDER BY `date` DESC, `primaryKey` LIMIT " +
        std::to_string(kWatchRegistered) + ")";
    const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The paid list made the plain way: the transactions and their lines by two plain statements,
// the names from maps of the accounts and categories, the same dictionaries, one BSON encoding.
class PlainPaidList {
public:
    PlainPaidList(const fs::path& database, std::map<int32_t, std::string> typeNames)
        : typeNames_(std::move(typeNames)) {
        sqlite3_open(database.c_str(), &db_);
        // A negative `cache_size` is counted in KiB, so this gives the connection a page cache of
        // 32 MiB (32768 KiB). It stays with the connection, so repeated calls of `run` share it.
        sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    }
    ~PlainPaidList() { sqlite3_close(db_); }
    // The object owns the connection and its destructor closes it; a copy would close the same
    // handle twice.
    PlainPaidList(const PlainPaidList&) = delete;
    PlainPaidList& operator=(const PlainPaidList&) = delete;

    // The encoded list; `entries` is how many it holds.
    fnd::Data run(size_t& entries) {
        // Both maps are read again on each call, so the timed plain side pays for the name lookups
        // too. A key stays in its map even when its name is empty: `count` tells whether the row
        // exists, while `nameOf` gives an empty string both for a missing row and for an unnamed
        // one.
        std::map<std::string, std::string> accounts = names("SELECT `primaryKey`, `name` FROM `balance`");
        std::map<std::string, std::string> categories =
            names("SELECT `primaryKey`, `name` FROM `category`");
        struct Line {
            std::string category;
            double sum = 0;
        };
        std::map<std::string, std::vector<Line>> lines;
        // Ordering by `index` within a transaction keeps each vector in split order. The joined
        // name, the leading category and the split array below all take the lines as they come, so
        // another order would change the encoded bytes.
        each("SELECT `transactionsPrimaryKey`, `categoryPrimaryKey`, `sum` FROM `splitTransaction` "
             "ORDER BY `transactionsPrimaryKey`, `index`",
             [&](sqlite3_stmt* s) {
                 lines[text(s, 0)].push_back({text(s, 1), sqlite3_column_double(s, 2)});
             });
        auto nameOf = [](const std::map<std::string, std::string>& map, const std::string& key) {
            const auto found = map.find(key);
            return found == map.end() ? std::string() : found->second;
        };
        fnd::Value::Array list;
        // The statement sets no order, so the entries follow the order in which SQLite steps
        // through the rows. The list is later compared byte for byte with the one
        // `TransactionLogic` enumerates, so a change here that makes SQLite visit the rows
        // differently can break the match although the entries are the same.
        each("SELECT `primaryKey`, `sum`, `date`, `transactionType`, `cashFlowPrimaryKey`, "
             "`secondCashFlowPrimaryKey`, `assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, "
             "`principal`, `extraPayment`, `isBalanceChange` FROM `transactions` WHERE "
             "(`transactionClassType` = 0 OR `transactionClassType` = 3) AND `isDeleted` = 0",
             [&](sqlite3_stmt* s) {
                 const std::string key = text(s, 0);
                 const double sum = sqlite3_column_double(s, 1);
                 const int32_t type = sqlite3_column_int(s, 3);
                 const std::string account = text(s, 4);
                 // Transfers, opening balances and balance adjustments never look at split lines,
                 // even if the table holds some for their key. `lines.end()` then stands for "no
                 // lines", just as a failed lookup does.
                 const bool withLines = type != Transaction::kTransfer &&
                                        type != Transaction::kOpeningBalance &&
                                        type != Transaction::kBalanceAdjustment;
                 // One shared empty vector lets `rowLines` be a reference in both cases, so no row
                 // copies its lines.
                 static const std::vector<Line> none;
                 const auto found = withLines ? lines.find(key) : lines.end();
                 const std::vector<Line>& rowLines = found == lines.end() ? none : found->second;
                 std::string name;
                 std::string second;
                 double secondSum = 0;
                 const bool balanceChange = sqlite3_column_int(s, 11) != 0;
                 switch (type) {
                     case Transaction::kTransfer: {
                         const std::string from = nameOf(accounts, account);
                         const std::string to = nameOf(accounts, text(s, 5));
                         // A side whose account is missing or unnamed shows as three dots: from
                         // "Cash" to an unknown account gives "Cash > ...". The name of a transfer
                         // is therefore never empty and never falls back to the type name below.
                         name = (from.empty() ? "..." : from) + " > " + (to.empty() ? "..." : to);
                         second = text(s, 5);
                         secondSum = sqlite3_column_double(s, 8);
                         break;
                     }
                     case Transaction::kAssetIn:
                     case Transaction::kAssetOut:
                         second = text(s, 6);
                         name = nameOf(accounts, second);
                         // The condition groups as (asset out or balance change). An asset-out row
                         // of 100 has a second sum of 100 in either case; an asset-in row of 100
                         // has it only when flagged as a balance change, and 0 otherwise.
                         secondSum = type == Transaction::kAssetOut || balanceChange ? sum : 0;
                         break;
                     case Transaction::kLiabilityGrows:
                     case Transaction::kLiabilityPayment:
                         second = text(s, 7);
                         name = nameOf(accounts, second);
                         // A payment counts what goes to the principal plus the extra payment: 80
                         // and 20 give 100, whatever the row's own sum. A growing liability uses
                         // the row's sum only when it is flagged as a balance change, and 0
                         // otherwise.
                         secondSum = type == Transaction::kLiabilityPayment
                                         ? sqlite3_column_double(s, 9) + sqlite3_column_double(s, 10)
                                         : (balanceChange ? sum : 0);
                         break;
                     case Transaction::kExpense:
                     case Transaction::kIncome:
                         // One name per line, joined with a comma and a space and with none after
                         // the last. A line whose category is missing or unnamed takes the type's
                         // name instead, so a line in "Food" followed by an unknown one gives
                         // "Food, " and then the type name. A row without lines leaves the name
                         // empty for the fallback after the switch.
                         for (size_t i = 0; i < rowLines.size(); ++i) {
                             const std::string category = nameOf(categories, rowLines[i].category);
                             name += category.empty() ? typeNames_[type] : category;
                             if (i + 1 < rowLines.size()) name += ", ";
                         }
                         break;
                     default:
                         break;
                 }
                 // Catches the types the switch doesn't name, expenses and incomes without lines,
                 // and asset or liability rows whose account is missing or unnamed.
                 if (name.empty()) name = typeNames_[type];
                 // The result is compared as encoded bytes, so the kind of each value matters as
                 // much as its content: signed for `isRegistered`, unsigned for the type. An
                 // account key with no row in `balance` is written as an empty string, not left
                 // out.
                 fnd::Value::Dictionary entry{
                     {"primaryKey", fnd::Value(key)},
                     {"name", fnd::Value(name)},
                     {"isRegistered", fnd::Value::integer(1)},
                     {"transactionTypeIdentifier", fnd::Value::unsignedInteger(static_cast<uint64_t>(type))},
                     {"cashFlowPrimaryKey", fnd::Value(accounts.count(account) ? account : std::string())},
                     {"date", fnd::Value(fnd::Date(sqlite3_column_double(s, 2)))},
                     {"sum", fnd::Value(sum)},
                 };
                 // The range test relies on the numeric order of the type constants: a type added
                 // between these two would gain both keys. The second account follows the same
                 // rule as the first, with an empty string for an unknown key.
                 if (type >= Transaction::kTransfer && type <= Transaction::kLiabilityPayment) {
                     entry["secondCashFlowPrimaryKey"] = fnd::Value(accounts.count(second) ? second : std::string());
                     entry["secondSum"] = fnd::Value(secondSum);
                 }
                 // The leading category comes from the first line only, and its key is left out
                 // when that category is unknown. Inside the split array an unknown category is
                 // kept as an empty string instead, so that its sum isn't lost.
                 if (withLines && type <= Transaction::kLiabilityPayment && !rowLines.empty()) {
                     if (categories.count(rowLines.front().category)) {
                         entry["categoryPrimaryKey"] = fnd::Value(rowLines.front().category);
                     }
                     // A single line makes no split array. With two lines the entry holds the
                     // first line's category and also an array of both lines, the first one
                     // included.
                     if (rowLines.size() >= 2) {
                         fnd::Value::Array split;
                         for (const auto& line : rowLines) {
                             split.push_back(fnd::Value::dictionary(
                                 {{"categoryPrimaryKey",
                                   fnd::Value(categories.count(line.category) ? line.category : std::string())},
                                  {"sum", fnd::Value(line.sum)}}));
                         }
                         entry["splitArray"] = fnd::Value(std::move(split));
                     }
                 }
                 list.push_back(fnd::Value(std::move(entry)));
             });
        entries = list.size();
        return orv::BSONSerialization::BSONDataFromArray(list);
    }

private:
    static std::string text(sqlite3_stmt* s, int column) {
        // SQLite returns null for a NULL column, which becomes an empty string here. The returned
        // buffer lasts only until the statement is stepped again or finalized, so the text is
        // copied out at once.
        const auto* bytes = sqlite3_column_text(s, column);
        return bytes ? reinterpret_cast<const char*>(bytes) : "";
    }
    template <typename Visit>
    void each(const char* sql, Visit visit) {
        // Stays null when the statement can't be prepared. The loop then doesn't run, and
        // finalizing null does nothing, so a failed query looks like an empty table; in this
        // benchmark it shows up as a difference between the two lists. Any step result other than
        // a row, an error included, ends the loop.
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) visit(statement);
        sqlite3_finalize(statement);
    }
    std::map<std::string, std::string> names(const char* sql) {
        std::map<std::string, std::string> map;
        each(sql, [&](sqlite3_stmt* s) { map[text(s, 0)] = text(s, 1); });
        return map;
    }

    sqlite3* db_ = nullptr;
    std::map<int32_t, std::string> typeNames_;
};

// The cut bench profile as the application's open profile, a watch session over a folder of
// its own (no watch paired) and the exchange's controller over it.
class WatchBenchFixture {
public:
    // Each early return leaves `ok_` false and the later members null, which the destructor allows
    // for. `controller()` dereferences its pointer unchecked, so it may be called only after
    // `ok()` has returned true.
    WatchBenchFixture() : ledger_(ORVANE_BENCH_CACHE, keepNewestRegistered) {
        if (!ledger_.ok()) return;
        provider_ = ledger_.provider();
        accounts_ = orv::AccountDataProvider::initSharedProvider();
        if (!accounts_) return;
        auto profile = orv::UserAccount::create();
        profile->setPrimaryKey(provider_->accountPrimaryKey());
        profile->setName("Bench");
        accounts_->setLastAccount(profile);
        accounts_->setDataProvider(provider_);
        // The hooks are shared by the whole process, so they are put back to their defaults before
        // the controller is made; otherwise hooks set earlier would still apply to it.
        orv::WatchControllerHooks::shared() = orv::WatchControllerHooks{};
        // The process id in the name keeps two benchmark processes running at once out of each
        // other's folder.
        folder_ = fs::temp_directory_path() / ("orvane-watch-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        session_ = wc::Session::make(folder_);
        controller_ = orv::WatchExtensiontDataController::makeWithSession(session_);
        ok_ = controller_ != nullptr;
    }
    ~WatchBenchFixture() {
        // The order matters. The controller finishes its work while the session is still valid,
        // then both are let go, and only after that is the main queue drained. The shared account
        // provider still points at the bench profile during the drain, so blocks queued earlier
        // can still reach it.
        if (controller_) controller_->waitUntilIdle();
        if (session_) session_->invalidate();
        controller_.reset();
        session_.reset();
        fnd::RunLoop::main().runUntilIdle();
        if (accounts_) {
            // The account provider is shared and may outlive the fixture, so it must not keep
            // pointing at a profile that is about to go.
            accounts_->setDataProvider(nullptr);
            accounts_->setLastAccount(nullptr);
        }
        // The overload taking an error code reports a failed removal without throwing, which
        // matters in a destructor. When the constructor returned early the path is empty.
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    WatchBenchFixture(const WatchBenchFixture&) = delete;
    WatchBenchFixture& operator=(const WatchBenchFixture&) = delete;

    bool ok() const { return ok_; }
    orv::WatchExtensiontDataController& controller() const { return *controller_; }
    orv::DatabaseProvider& provider() const { return *provider_; }
    const fs::path& database() const { return ledger_.databasePath(); }

private:
    // Declared first, so it is built before the members that use the profile and destroyed after
    // all of them.
    orv::bench::LedgerBenchProfile ledger_;
    std::shared_ptr<orv::DatabaseProvider> provider_;
    std::shared_ptr<orv::AccountDataProvider> accounts_;
    fs::path folder_;
    std::shared_ptr<wc::Session> session_;
    std::shared_ptr<orv::WatchExtensiontDataController> controller_;
    bool ok_ = false;
};

void BM_WatchGeneration(benchmark::State& state) {
    orv::bench::onBenchProfile<WatchBenchFixture>(state, [&](WatchBenchFixture& fixture) {
        auto& controller = fixture.controller();
        std::map<int32_t, std::string> typeNames;
        auto types = fixture.provider().getLogic<orv::TransactionTypeLogic>();
        // The identifiers run from 0 through `kBalanceAdjustment`, both included. The names come
        // from the profile itself, so the plain side falls back to the names stored there. An
        // unknown type gets an empty name.
        for (int32_t type = 0; type <= Transaction::kBalanceAdjustment; ++type) {
            auto found = types ? types->getTransactionTypeByIdentifier(type) : nullptr;
            typeNames[type] = found ? found->name() : "";
        }
        PlainPaidList plain(fixture.database(), typeNames);
        size_t plainEntries = 0;
        // This run is outside the timing. It provides the bytes for the check and leaves the plain
        // connection's page cache filled for the timed runs.
        const fnd::Data plainData = plain.run(plainEntries);
        const size_t plainBytes = plainData.length();
        // The paid list the generation makes, read the way it reads it.
        fnd::Value::Array paidList;
        fixture.provider().getLogic<orv::TransactionLogic>()->enumerateAllTransactionsForWatchKitUsingBlock(
            [&paidList](const fnd::Value& entry, bool*) { paidList.push_back(entry); });
        const size_t paid = paidList.size();
        const fnd::Data paidData = orv::BSONSerialization::BSONDataFromArray(paidList);
        const size_t paidBytes = paidData.length();
        // The floor must make the very bytes the generation sends.
        if (paid != static_cast<size_t>(kWatchRegistered) || plainEntries != paid ||
            !(paidData == plainData)) {
            // The four numbers help to tell the causes apart. Counts other than 50,000 point to
            // the cut or to a query; equal counts with different sizes point to the fields of some
            // entries; when everything agrees, the difference is in the values or in the order of
            // the entries.
            state.SkipWithError(("the paid lists differ: " + std::to_string(paid) + " and " +
                                 std::to_string(plainEntries) + " entries, " +
                                 std::to_string(paidBytes) + " and " + std::to_string(plainBytes) +
                                 " bytes").c_str());
            return;
        }
        // An operation with an empty block, needed only as the argument of the generation. It is
        // never cancelled here, and one object serves all the runs.
        const auto operation = fnd::BlockOperation::make([] {});
        // The first callback returns the count taken before the timing, so "rows" is that of the
        // checked list and not a recount of each generation. The plain callback encodes the whole
        // list again on each call and returns its length, so the result is used.
        orv::bench::measureRatio(
            state,
            [&] {
                controller.generateDataForWatchInOperation(operation);
                return paid;
            },
            [&] {
                size_t entries = 0;
                return static_cast<double>(plain.run(entries).length());
            },
            [] { fnd::RunLoop::main().runUntilIdle(); });
        state.counters["plain_kb"] = static_cast<double>(plainBytes) / 1024.0;
    });
}
BENCHMARK(BM_WatchGeneration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// An expense the watch sends, on the profile's accounts and categories in turn.
fnd::Value::Dictionary expenseRequest(const std::string& key, const std::string& account,
                                      const std::string& category, double sum, double date) {
    // The request names one category and carries no split array, matching the single line the
    // plain side adds to its transaction.
    return {{"request", "transaction"},
            {"transaction", fnd::Value::dictionary({{"primaryKey", key},
                                                    {"transactionTypeIdentifier", 0},
                                                    {"cashFlowPrimaryKey", account},
                                                    {"categoryPrimaryKey", category},
                                                    {"date", fnd::Date(date)},
                                                    {"sum", sum}})}};
}

void BM_WatchTransactionRequests(benchmark::State& state) {
    orv::bench::onBenchProfile<WatchBenchFixture>(state, [&](WatchBenchFixture& fixture) {
        auto& provider = fixture.provider();
        auto balances = provider.getLogic<orv::BalanceLogic>();
        auto categories = provider.getLogic<orv::CategoryLogic>();
        auto transactions = provider.getLogic<orv::TransactionLogic>();
        std::vector<std::shared_ptr<orv::Balance>> accounts;
        // Null entries are dropped here and in the loop below, so the picks by index need no check
        // of their own.
        for (const auto& account : balances->getArrayByBalanceTypeIsList(0, false)) {
            if (account) accounts.push_back(account);
        }
        std::vector<std::shared_ptr<orv::Categories>> leaves;
        for (const auto& category : categories->getArrayForWidget()) {
            if (category) leaves.push_back(category);
        }
        // This also protects the remainders below, since taking `i` modulo an empty vector's size
        // would divide by zero.
        if (accounts.empty() || leaves.empty()) {
            state.SkipWithError("no account or category to spend from");
            return;
        }
        double requestSeconds = 0;
        double plainSeconds = 0;
        size_t answeredOk = 0;
        int round = 0;
        for (auto _ : state) {
            std::vector<fnd::Value::Dictionary> requests;
            std::vector<std::shared_ptr<Transaction>> plain;
            for (int i = 0; i < kWatchRequests; ++i) {
                const auto& account = accounts[i % accounts.size()];
                const auto& category = leaves[i % leaves.size()];
                // The sums repeat every 40 requests, from 1.25 up to 98.75 (1.25 + 39 * 2.5), then
                // start again at 1.25.
                const double sum = 1.25 + (i % 40) * 2.5;
                // One minute apart going back in time: the last request, `i` = 999, lies 59,940
                // seconds before the profile's "now", or 16 hours and 39 minutes.
                const double date = orv::bench::kBenchProfileNow - 60.0 * i;
                // The round is part of the key because the profile keeps the expenses of earlier
                // rounds. Without it the second round would send the keys of the first again.
                requests.push_back(expenseRequest("W-" + std::to_string(round) + "-" + std::to_string(i),
                                                  account->primaryKey(), category->primaryKey(), sum, date));
                auto transaction = Transaction::createClear();
                transaction->setPeriodicity(orv::Periodicity::create());
                transaction->setPrimaryKey(fnd::makeUUIDString());
                transaction->setCashFlow(account);
                // The line needs its sum before `calculateSumFromSplit` below, which takes the
                // transaction's total from its lines.
                if (auto line = transaction->addCategories(category)) line->setSum(sum);
                transaction->setDate(fnd::Date(date));
                transaction->calculateSumFromSplit();
                plain.push_back(transaction);
            }
            ++round;
            // Runs whatever is already queued on the main loop, so that it doesn't fall into the
            // timed part.
            fnd::RunLoop::main().runUntilIdle();

            auto start = orv::bench::BenchClock::now();
            size_t ok = 0;
            for (const auto& request : requests) {
                const auto reply = fixture.controller().handleWatchKitExtensionRequest(request);
                const auto status = reply.find("status");
                // The whole comparison is the condition of the `? :`, so a reply adds 1 or 0. A
                // reply without a status counts as refused.
                ok += status != reply.end() && status->second.stringOr("") == "Ok" ? 1 : 0;
            }
            // The clock is read as soon as the last reply is back. Work the controller still has
            // left is not counted, but it is waited for on the next lines so that it can't slow
            // the plain side.
            const double answered = orv::bench::secondsFrom(start);
            fixture.controller().waitUntilIdle();
            fnd::RunLoop::main().runUntilIdle();
            if (ok != requests.size()) {
                state.SkipWithError(("requests refused: " + std::to_string(requests.size() - ok)).c_str());
                return;
            }
            // Set anew each round, not added up, so "rows" reports 1,000 and not the 3,000 of all
            // three rounds.
            answeredOk = ok;

            start = orv::bench::BenchClock::now();
            bool saved = true;
            for (const auto& transaction : plain) {
                // The save stands left of `&&`, so it runs for every transaction even after one
                // has failed. With the operands swapped, the first failure would skip the rest.
                saved = transactions->saveTransaction(transaction, nullptr) && saved;
            }
            const double plainSaved = orv::bench::secondsFrom(start);
            fnd::RunLoop::main().runUntilIdle();
            if (!saved) {
                state.SkipWithError("a transaction could not be saved");
                return;
            }
            requestSeconds += answered;
            plainSeconds += plainSaved;
            // Only the request side becomes the benchmark's reported time; the plain side appears
            // in the counters.
            state.SetIterationTime(answered);
        }
        state.counters["rows"] = static_cast<double>(answeredOk);
        state.counters["plain_s"] = plainSeconds / static_cast<double>(state.iterations());
        // A ratio of the totals over all rounds, not an average of the ratios per round, so a slow
        // round weighs by its length.
        state.counters["ratio"] = plainSeconds > 0 ? requestSeconds / plainSeconds : 0;
    });
}
// Manual time makes the library use the value given to `SetIterationTime`, which leaves out
// building the requests and the plain saves. The count is fixed because each round adds 2,000
// expenses, so more rounds would measure a larger profile.
BENCHMARK(BM_WatchTransactionRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(watch_data_bench) {
    // Saves tell their observers on the main queue; this thread drains it between the timings.
    fnd::RunLoop::main().bindCurrentThread();
    // Comes before the benchmarks run, as both of them ask the provider for its logics by type.
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
