// 100,000 transactions added through the transaction logic to a new profile, as a ratio to the
// same rows written by plain prepared SQLite INSERTs into a copy of that profile in the same run
// (the counter "ratio"). The logic writes each transaction with its repetition rule, its split
// lines and its journal row, 1,000 in a savepoint, and files every record into the cached lists
// of its logic, which grow to hold them all; the plain writer inserts the same rows, 1,000 in a
// transaction. The rows are made 1,000 at a time and each batch is written both ways, one after
// the other, so the machine's load falls on both alike.
//
// "ratio_last" is the ratio over the last tenth of the adds alone: a cost that grows with the
// lists shows there first. "rows" and "plain_rows" count the rows each side wrote (SQLite's own
// count of changes): they must be equal, or the two sides do not do the same work.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/Date.h"

namespace {

using AddClock = std::chrono::steady_clock;

constexpr int kAddsPerBatch = 1000;

double secondsSince(AddClock::time_point start) {
    return std::chrono::duration<double>(AddClock::now() - start).count();
}

int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

// The rows the transaction logic writes for one new transaction, by plain prepared statements.
class PlainAdder {
public:
    explicit PlainAdder(const std::filesystem::path& database) {
        sqlite3_open(database.c_str(), &db_);
        // The same page cache as the program's connections (32 MiB), so that both sides keep
        // the same pages in memory as the file grows.
        sqlite3_exec(db_, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
        prepare(&row_,
                "INSERT INTO `transactions` (`primaryKey`, `sum`, `description`, `date`, "
                "`transactionType`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
                "`assetsPrimaryKey`, `liabilitiesPrimaryKey`, `secondSum`, `classTypePrimaryKey`, "
                "`interest`, `principal`, `extraPayment`, `payeePrimaryKey`, "
                "`transactionClassType`, `isBalanceChange`, `periodicityPrimaryKey`, "
                "`planPrimaryKey`, `planDate`, `isDeleted`, `balanceAdjasmentPK`, `isCleared`, "
                "`checkNumber`, `userId`, `importId`, `importType`, `isPending`, "
                "`obCashFlowPrimaryKey`, `obSecondCashFlowPrimaryKey`, `obSum`, `obSecondSum`, "
                "`isIncome`, `isHidden`, `obTransactionId`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        prepare(&rule_,
                "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
                "`endDate`) VALUES (?, ?, ?, ?, ?)");
        prepare(&line_,
                "INSERT INTO `splitTransaction` (`transactionsPrimaryKey`, `categoryPrimaryKey`, "
                "`sum`, `index`, `primaryKey`) VALUES (?, ?, ?, ?, ?)");
        prepare(&journal_,
                "INSERT INTO `sync` (`tableName`, `systemDate`, `action`, `syncCount`, `itemId`, "
                "`sourceID`) VALUES ('transactions', ?, 1, 0, ?, 'APP')");
    }
    ~PlainAdder() {
        for (sqlite3_stmt* statement : {row_, rule_, line_, journal_}) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    PlainAdder(const PlainAdder&) = delete;
    PlainAdder& operator=(const PlainAdder&) = delete;

    bool ok() const { return ok_; }
    int64_t rowsWritten() const { return db_ ? sqlite3_total_changes64(db_) : 0; }

    bool begin() { return sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool commit() { return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

    bool add(const orv::Transaction& t) {
        int column = 0;
        auto text = [&](sqlite3_stmt* statement, const std::string& value) {
            sqlite3_bind_text(statement, ++column, value.c_str(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        };
        auto real = [&](sqlite3_stmt* statement, double value) {
            sqlite3_bind_double(statement, ++column, value);
        };
        auto integer = [&](sqlite3_stmt* statement, int64_t value) {
            sqlite3_bind_int64(statement, ++column, value);
        };
        text(row_, t.primaryKey());
        real(row_, t.sum());
        text(row_, t.description());
        integer(row_, wholeSeconds(t.date()));
        integer(row_, t.transactionTypeIdentifier());
        text(row_, t.cashFlowPrimaryKey());
        text(row_, t.secondCashFlowPrimaryKey());
        text(row_, t.assetsPrimaryKey());
        text(row_, t.liabilitiesPrimaryKey());
        real(row_, t.secondSum());
        text(row_, t.classTypePrimaryKey());
        real(row_, t.interest());
        real(row_, t.principal());
        real(row_, t.extraPayment());
        text(row_, t.payeePrimaryKey());
        integer(row_, t.transactionClassType());
        integer(row_, t.isBalanceChange() ? 1 : 0);
        text(row_, t.periodicityPrimaryKey());
        text(row_, t.planPrimaryKey().value_or(std::string()));
        integer(row_, wholeSeconds(t.planDate()));
        integer(row_, t.isDeleted() ? 1 : 0);
        text(row_, t.balanceAdjasmentPK());
        integer(row_, t.isCleared() ? 1 : 0);
        text(row_, t.checkNumber());
        text(row_, t.userId());
        text(row_, t.importId().value_or(std::string()));
        integer(row_, t.importType());
        integer(row_, t.isPending() ? 1 : 0);
        text(row_, t.obCashFlowPrimaryKey());
        text(row_, t.obSecondCashFlowPrimaryKey());
        real(row_, t.obSum());
        real(row_, t.obSecondSum());
        integer(row_, t.isIncomeImport() ? 1 : 0);
        integer(row_, t.isHidden() ? 1 : 0);
        text(row_, t.obTransactionId());
        bool done = step(row_);
        if (const auto rule = t.periodicity()) {
            column = 0;
            text(rule_, rule->primaryKey());
            integer(rule_, rule->periodicityType());
            integer(rule_, rule->isCustom() ? 1 : 0);
            integer(rule_, rule->count());
            integer(rule_, wholeSeconds(rule->endDate()));
            done = step(rule_) && done;
        }
        int index = 0;
        for (const auto& line : t.splitArray()) {
            column = 0;
            text(line_, t.primaryKey());
            text(line_, line->categoryPrimaryKey().value_or(std::string()));
            real(line_, line->sum());
            integer(line_, index++);
            text(line_, line->primaryKey());
            done = step(line_) && done;
        }
        column = 0;
        real(journal_, fnd::Date::now().timeIntervalSince1970());
        text(journal_, t.primaryKey());
        return step(journal_) && done;
    }

private:
    void prepare(sqlite3_stmt** statement, const char* sql) {
        ok_ = db_ && sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) == SQLITE_OK && ok_;
    }
    static bool step(sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* row_ = nullptr;
    sqlite3_stmt* rule_ = nullptr;
    sqlite3_stmt* line_ = nullptr;
    sqlite3_stmt* journal_ = nullptr;
    bool ok_ = true;
};

void BM_AddTransactions(benchmark::State& state) {
    const int adds = static_cast<int>(state.range(0));
    for (auto _ : state) {
        orv::bench::LedgerBenchProfile profile(
            orv::bench::LedgerBenchProfile::ReferenceListsOnly{});
        if (!profile.ok()) {
            state.SkipWithError("no profile");
            return;
        }
        // The plain side writes into a copy of the same new profile.
        const std::filesystem::path plainPath = profile.databasePath().parent_path() / "plain.sql";
        std::filesystem::copy_file(profile.databasePath(), plainPath);
        PlainAdder plain(plainPath);
        if (!plain.ok()) {
            state.SkipWithError("the plain statements could not be prepared");
            return;
        }
        auto transactions = profile.transactions();
        auto provider = profile.provider();
        sqlite3* db = provider->connection()->pDb();
        orv::bench::LedgerBenchRows& rows = *profile.rows();
        const int64_t rowsBefore = sqlite3_total_changes64(db);
        const int64_t plainBefore = plain.rowsWritten();

        double logicSeconds = 0, plainSeconds = 0;
        double lastLogicSeconds = 0, lastPlainSeconds = 0;
        for (int done = 0; done < adds; done += kAddsPerBatch) {
            std::vector<std::shared_ptr<orv::Transaction>> batch;
            for (int i = 0; i < kAddsPerBatch && done + i < adds; ++i) {
                batch.push_back(rows.next());
            }

            AddClock::time_point start = AddClock::now();
            bool written = plain.begin();
            for (const auto& transaction : batch) {
                written = plain.add(*transaction) && written;
            }
            written = plain.commit() && written;
            const double plainBatch = secondsSince(start);

            start = AddClock::now();
            const fnd::Status added = orv::ledger_statements::inSavepoint(provider, "bench", [&] {
                for (const auto& transaction : batch) {
                    fnd::Status status = transactions->addObject(
                        transaction,
                        {.perform = false, .sendICloud = false, .checkOpening = false});
                    if (!status.ok()) {
                        return status;
                    }
                }
                return fnd::Status();
            });
            const double logicBatch = secondsSince(start);
            if (!written || !added.ok()) {
                state.SkipWithError("a write failed");
                return;
            }
            plainSeconds += plainBatch;
            logicSeconds += logicBatch;
            if (done >= adds - adds / 10) {
                lastPlainSeconds += plainBatch;
                lastLogicSeconds += logicBatch;
            }
        }
        state.SetIterationTime(logicSeconds);
        state.counters["adds"] = adds;
        state.counters["rows"] = static_cast<double>(sqlite3_total_changes64(db) - rowsBefore);
        state.counters["plain_rows"] = static_cast<double>(plain.rowsWritten() - plainBefore);
        state.counters["plain_s"] = plainSeconds;
        state.counters["ratio"] = plainSeconds > 0 ? logicSeconds / plainSeconds : 0;
        state.counters["ratio_last"] =
            lastPlainSeconds > 0 ? lastLogicSeconds / lastPlainSeconds : 0;
    }
}
// 10,000 for a quick look; 100,000 is the figure to keep.
BENCHMARK(BM_AddTransactions)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(add_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
