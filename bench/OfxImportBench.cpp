// Importing the 10,000 lines of one statement into an account of the ledger profile (100,000
// transactions): transactions with their split lines, statement lines, log records and journal
// entries, one savepoint a line. Against the plain prepared inserts of the same rows (the
// transaction, its split line, the statement line, the log record and three journal rows) in
// one transaction, in the same run. Every iteration imports new lines. The plain rows carry
// record keys of the form the import's rows carry (random UUIDs, made before the timing):
// where each new key lands in the key indexes decides how many pages an insert touches.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/import/ofx/OfxImportRegistration.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/UUID.h"

namespace {

// Prepares three rounds of statement lines and, for the plain side, three rounds of record keys
// before anything is timed, then hands measureRatio two callbacks. One passes a ready round to
// importArray; the other runs PlainInserts over its own SQLite connection to the same database
// file. Both sides derive sums, dates and texts from the line number, and the round number keeps
// the ids of one round apart from those of the next. Each callback also adds its thread's
// processor time to a total, which gives cpu_ratio. Failures are kept in flags and reported once
// the measuring is over.
constexpr int kLines = 10000;
constexpr int kIterations = 3;
constexpr double kDay = 1733054400;  // 2024-12-01 12:00 GMT
const char* const kAccount = "ACCOUNT-0";

std::string fitid(int round, int i) {
    std::string id = "R";
    id += std::to_string(round);
    id += '-';
    id += std::to_string(100000 + i);
    return id;
}

// Pairs each statement line with the transaction it is to become, filled in as a chosen line of
// the import would be. Nothing is imported here, so a round can be built ahead of the timing and
// handed over whole.
std::vector<std::shared_ptr<orv::OfxTransaction>> statement(
    int round, const std::shared_ptr<orv::Balance>& account, orv::TransactionLogic& matching) {
    std::vector<std::shared_ptr<orv::OfxTransaction>> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        auto line = orv::Ofx::create();
        line->setAccountId("BENCH-IMPORT");
        line->setFITID(fitid(round, i));
        line->setTRTYPE("DEBIT");
        line->setMEMO("Purchase " + std::to_string(i));
        line->setDate(fnd::Date(kDay + i));
        line->setSum(-(10.0 + i % 500));
        auto pair = std::make_shared<orv::OfxTransaction>();
        pair->setStatementLine(line);
        auto transaction = pair->transaction();
        transaction->setTransactionTypeIdentifier(orv::Transaction::kExpense);
        transaction->setTransactionClassType(orv::Transaction::kClassImported);
        transaction->setImportType(orv::Transaction::kImportOFX);
        transaction->setSum(10.0 + i % 500);
        transaction->setDate(line->date());
        // One split line carries the full sum, which matches the single splitTransaction row the
        // plain side writes for a line.
        transaction->addCategories(nullptr)->setSum(transaction->sum());
        pair->setOfxCashFlow(account, matching);
        pair->fillDescriptionAndOfxId();
        pair->setSelected(true);
        lines.push_back(pair);
    }
    return lines;
}

// The rows an import of the lines writes, as plain prepared inserts in one transaction.
class PlainInserts {
public:
    // Opens a second connection to the file the profile already uses, hence the busy timeout: a
    // lock held by the other connection is waited for up to five seconds instead of failing at
    // once. The statements are prepared once here, so run pays only for binding and stepping.
    explicit PlainInserts(const std::filesystem::path& path) {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_busy_timeout(db_, 5000);
        prepare(transaction_,
                "INSERT INTO transactions (primaryKey, sum, description, date, transactionType, "
                "cashFlowPrimaryKey, transactionClassType, importType, importId, isCleared) "
                "VALUES (?1, ?2, ?3, ?4, 0, ?5, 3, 1, ?6, 1)");
        prepare(split_,
                "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                "categoryPrimaryKey, sum, `index`) VALUES (?1, ?2, '', ?3, 0)");
        prepare(line_,
                "INSERT INTO ofx (FITID, SIC, TRTYPE, PAYEEID, PAYEE, MEMO, date, primaryKey, sum, "
                "isCreditLine) VALUES (?1, '', 'DEBIT', '', '', ?2, ?3, ?4, ?5, 0)");
        prepare(log_,
                "INSERT INTO importedTransactionLog (transactionPrimaryKey, balancePrimaryKey, "
                "importedDate, primaryKey) VALUES (?1, ?2, ?3, ?4)");
        prepare(journal_,
                "INSERT OR REPLACE INTO sync (itemId, tableName, action, systemDate, syncCount) "
                "VALUES (?1, ?2, 1, ?3, ?4)");
    }
    // The statements have to be finalized first, because sqlite3_close refuses to close a
    // connection that still has prepared statements. Finalizing a null statement does nothing, so
    // one that was never prepared is no problem.
    ~PlainInserts() {
        for (auto* statement : {transaction_, split_, line_, log_, journal_}) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    // The record keys of one round's rows (transaction, split line, log record of each line),
    // made before the round is timed.
    struct RoundKeys {
        std::vector<std::string> transactions, splits, logs;
    };
    // Has to be called once, before run, with at least as many rounds as will be run. A second
    // call would append to the lists that are already there, and run would still read the first
    // 10,000 keys of each.
    void makeKeys(int rounds) {
        keys_.resize(static_cast<size_t>(rounds));
        for (auto& round : keys_) {
            for (auto* keys : {&round.transactions, &round.splits, &round.logs}) {
                keys->reserve(kLines);
                for (int i = 0; i < kLines; ++i) {
                    keys->push_back(fnd::makeUUIDString());
                }
            }
        }
    }

    // Writes one round and returns the number of rows that went in, 70,000 when every insert
    // succeeds. The round must have been covered by makeKeys; otherwise at() throws.
    double run(int round) {
        const RoundKeys& keys = keys_.at(static_cast<size_t>(round));
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        double rows = 0;
        for (int i = 0; i < kLines; ++i) {
            const auto line = static_cast<size_t>(i);
            const std::string& id = keys.transactions[line];
            const std::string& logId = keys.logs[line];
            const std::string key = "BENCH-PLAIN#" + fitid(round, i) + "#" + kAccount;
            const double sum = 10.0 + i % 500;
            rows += step(transaction_, {id, key, "Purchase " + std::to_string(i), kAccount},
                         {sum, kDay + i});
            rows += step(split_, {keys.splits[line], id}, {sum});
            rows += step(line_, {fitid(round, i), "Purchase " + std::to_string(i), key},
                         {kDay + i, -sum});
            rows += step(log_, {id, kAccount, logId}, {kDay});
            // The transaction, the statement line and the log record get a journal row each; the
            // split line gets none. With the four inserts above, that makes the seven rows a line
            // that the caller checks for.
            for (const auto& [item, table] : {std::pair{id, "transactions"}, std::pair{key, "ofx"},
                                              std::pair{logId, "importedTransactionLog"}}) {
                rows += step(journal_, {item, table}, {kDay, static_cast<double>(i)});
            }
        }
        // A failed commit gives 0 whatever was counted, so the caller's row check also catches a
        // round that was never stored.
        return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? rows : 0;
    }

private:
    void prepare(sqlite3_stmt*& statement, const char* sql) {
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    }
    // Texts bind to the text parameters in order (?1 ...), numbers after them.
    double step(sqlite3_stmt* statement, const std::vector<std::string>& texts,
                const std::vector<double>& numbers) {
        // SQLite rejects new bindings on a statement that has been stepped and not reset, so the
        // reset comes first. Clearing then sets the parameters to NULL, so no value of the
        // previous row can linger.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        int index = 1;
        // run passes the texts as key, import id, description, account and the numbers as sum,
        // date. The SQL mixes text and number parameters in another order, so each position is
        // written out; changing the SQL, the call or this branch means changing the other two.
        if (statement == transaction_) {
            // ?1 key, ?2 sum, ?3 description, ?4 date, ?5 account, ?6 import id
            sqlite3_bind_text(statement, 1, texts[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 2, numbers[0]);
            sqlite3_bind_text(statement, 3, texts[2].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 4, numbers[1]);
            sqlite3_bind_text(statement, 5, texts[3].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 6, texts[1].c_str(), -1, SQLITE_TRANSIENT);
        } else if (statement == line_) {
            // ?1 FITID, ?2 MEMO, ?3 date, ?4 key, ?5 sum
            sqlite3_bind_text(statement, 1, texts[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, texts[1].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 3, numbers[0]);
            sqlite3_bind_text(statement, 4, texts[2].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 5, numbers[1]);
        } else if (statement == log_) {
            // The date is ?3, between the account and the log record's own key, so texts[2] goes
            // to ?4 and the general loop below would not fit.
            sqlite3_bind_text(statement, 1, texts[0].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, texts[1].c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(statement, 3, numbers[0]);
            sqlite3_bind_text(statement, 4, texts[2].c_str(), -1, SQLITE_TRANSIENT);
        } else {
            // Serves the split and journal statements, whose text parameters come before the
            // numbers. The index runs on from one loop to the next: for a journal row the item and
            // table take ?1 and ?2, the date and count ?3 and ?4.
            for (const auto& text : texts) {
                // SQLITE_TRANSIENT makes SQLite copy the text. The strings live in the caller's
                // temporary vector, which is gone after the call, while the binding stays until
                // the next one.
                sqlite3_bind_text(statement, index++, text.c_str(), -1, SQLITE_TRANSIENT);
            }
            for (double number : numbers) {
                sqlite3_bind_double(statement, index++, number);
            }
        }
        // A refused insert, such as a duplicate key, counts as 0 and does not stop the round; it
        // shows up as a total below 70,000.
        return sqlite3_step(statement) == SQLITE_DONE ? 1 : 0;
    }

    std::vector<RoundKeys> keys_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* transaction_ = nullptr;
    sqlite3_stmt* split_ = nullptr;
    sqlite3_stmt* line_ = nullptr;
    sqlite3_stmt* log_ = nullptr;
    sqlite3_stmt* journal_ = nullptr;
};

// The calling thread's processor time in seconds: on a loaded machine the wall times of both
// sides stretch with the waiting, their processor times much less.
double threadSeconds() {
    timespec now{};
    // This clock counts the calling thread alone, so work done on another thread would not appear
    // in cpu_ratio.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_OfxImport(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    {
        orv::bench::LedgerBenchProfile bench(ORVANE_BENCH_CACHE);
        if (!bench.ok()) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        auto account =
            std::dynamic_pointer_cast<orv::Balance>(bench.balances()->getObject(kAccount));
        auto files = bench.provider()->getLogic<orv::OfxFileLogic>();
        std::vector<std::vector<std::shared_ptr<orv::OfxTransaction>>> rounds;
        // Every round is built before measureRatio starts, so making the lines is not part of
        // either side's time.
        for (int round = 0; round < kIterations; ++round) {
            rounds.push_back(statement(round, account, *bench.transactions()));
        }
        PlainInserts plain(bench.databasePath());
        plain.makeKeys(kIterations);
        int round = 0;
        int plainRound = 0;
        bool failed = false;
        bool plainFailed = false;
        double importCpu = 0;
        double plainCpu = 0;
        orv::bench::measureRatio(
            state,
            [&] {
                // The remainder keeps the index inside the prepared rounds. plainRound below is
                // not wrapped, so the plain callback can run at most kIterations times before at()
                // throws.
                const auto& lines = rounds[static_cast<size_t>(round++ % kIterations)];
                const double start = threadSeconds();
                // After one failure the short circuit skips the remaining imports; their times no
                // longer matter, since the benchmark ends with an error.
                failed = failed || !files
                                        ->importArray(lines, true, fnd::Date(kDay + 86400), account,
                                                      "BENCH-IMPORT", std::nullopt, 0)
                                        .ok();
                importCpu += threadSeconds() - start;
                return lines.size();
            },
            [&] {
                const double start = threadSeconds();
                const double rows = plain.run(plainRound++);
                // Seven rows a line; a refused insert would leave a cheaper floor.
                plainFailed = plainFailed || rows != 7.0 * kLines;
                plainCpu += threadSeconds() - start;
                return rows;
            });
        if (plainCpu > 0) {
            // Compares the totals over all measured rounds, not the average of each round's ratio;
            // the check above avoids dividing by zero.
            state.counters["cpu_ratio"] = importCpu / plainCpu;
        }
        if (failed) {
            state.SkipWithError("an import failed");
        } else if (plainFailed) {
            state.SkipWithError("a plain insert failed");
        }
    }
    // The block has ended by now, so the profile, the prepared lines and the plain connection are
    // gone before the clock they ran under is removed.
    fnd::Clock::install(nullptr);
}
// The iteration count is fixed to the number of prepared rounds; left to choose for itself, the
// library could ask for more rounds than there are lines and keys.
BENCHMARK(BM_OfxImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kIterations);

}  // namespace

// Both registrations come before the run because the benchmark opens a profile and asks its
// provider for OfxFileLogic.
ORVANE_BENCH_MAIN(ofx_import_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    return orv::bench::runBenchmarks(argc, argv);
}
