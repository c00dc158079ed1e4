// Keying and preparing the 10,000 lines of one statement on the ledger profile (100,000
// transactions) whose copy holds 5,000 earlier imports of the same statement, against the plain
// `importId` range look-ups those lines need (and the `ofx` row reads of the credit lines), in
// the same run. Every tenth line is a credit line; the first 5,000 lines come back imported.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxFileParser.h"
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

namespace {

// Writes the earlier imports straight into the profile's database through addImports, then
// measures two ways of finding them again. The first callback builds each line with lineOf, keys
// it and passes it to the parser's insertData; the second runs the range and row queries with keys
// computed from the same ids. The small helpers for id, amount, credit flag and memo are shared,
// so the stored rows and the new lines agree field by field. The account id, the FITID and the
// account key must stay the same on both sides, or no line would be recognised.
constexpr int kLines = 10000;
constexpr int kImported = 5000;
constexpr double kDay = 1733054400;  // 2024-12-01 12:00 GMT
const char* const kAccount = "ACCOUNT-0";

// Ids run from "F100000" to "F109999". The equal length means that no id is the beginning of
// another, which matters because the look-ups search by the leading part of a key.
std::string fitid(int i) {
    return "F" + std::to_string(100000 + i);
}
double amount(int i) {
    return -(10.0 + i % 500);
}
bool credit(int i) {
    return i % 10 == 0;
}
std::string memo(int i) {
    return "Purchase " + std::to_string(i);
}

// The earlier imports: a transaction and its stored line for each of the first lines.
bool addImports(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    // sqlite3_open usually hands back a connection even when it fails, so that path has to close
    // it too.
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* line = nullptr;
    // Each step runs only if the ones before it succeeded. The statements start as null, so
    // finalizing one that was never prepared does nothing.
    ok = ok &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO transactions (primaryKey, sum, date, transactionType, "
                            "cashFlowPrimaryKey, transactionClassType, importType, importId) "
                            "VALUES (?, ?, ?, 0, ?, 3, 1, ?)",
                            -1, &transaction, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO ofx (primaryKey, FITID, TRTYPE, MEMO, date, sum, "
                            "isCreditLine) VALUES (?, ?, 'DEBIT', ?, ?, ?, ?)",
                            -1, &line, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < kImported; ++i) {
        // Stored both as the transaction's importId and as the ofx row's primary key, so a look-up
        // by either leads to the same import.
        const std::string key =
            orv::OfxTransaction::primaryKeyForOfxAccountId("BENCH-1", fitid(i), kAccount);
        const std::string text = memo(i);
        sqlite3_reset(transaction);
        // The key text is a temporary that dies at the end of this statement, so SQLite must copy
        // it. kAccount below lasts for the whole program and can be bound without a copy.
        sqlite3_bind_text(transaction, 1, ("ofx-" + std::to_string(i)).c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_double(transaction, 2, -amount(i));
        sqlite3_bind_double(transaction, 3, kDay + i);
        sqlite3_bind_text(transaction, 4, kAccount, -1, SQLITE_STATIC);
        sqlite3_bind_text(transaction, 5, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_reset(line);
        sqlite3_bind_text(line, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, fitid(i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 4, kDay + i);
        sqlite3_bind_double(line, 5, amount(i));
        sqlite3_bind_int(line, 6, credit(i) ? 1 : 0);
        // The line is written only after its transaction went in, and the first failure ends the
        // loop, which leads to the rollback below.
        ok = sqlite3_step(transaction) == SQLITE_DONE && sqlite3_step(line) == SQLITE_DONE;
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(line);
    // ok is read twice: first to choose between commit and rollback, then to decide the answer. A
    // rollback that succeeds therefore still returns false, and a commit that fails does too.
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

// The new counterpart of what addImports stored: for i below 5,000 the account id and FITID match
// an existing row, from 5,000 on they match none.
std::shared_ptr<orv::Ofx> lineOf(int i) {
    auto line = orv::Ofx::create();
    line->setAccountId("BENCH-1");
    line->setFITID(fitid(i));
    line->setTRTYPE("DEBIT");
    line->setMEMO(memo(i));
    line->setPAYEE("Shop number " + std::to_string(i % 400));
    line->setDate(fnd::Date(kDay + i));
    line->setSum(amount(i));
    line->setIsCreditLine(credit(i));
    return line;
}

void BM_OfxKeyAndPrepare(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<orv::bench::BenchProfileClock>());
    // addImports is handed to the profile, and its rows have to be in the database before the
    // parser and the queries below look for them.
    orv::bench::LedgerBenchProfile bench(ORVANE_BENCH_CACHE, addImports);
    if (!bench.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    auto account = std::dynamic_pointer_cast<orv::Balance>(bench.balances()->getObject(kAccount));
    // The path only fills the constructor's argument: parse is not called here, and the lines go
    // in one by one through insertData.
    orv::OfxFileParser parser(std::filesystem::path("statement.ofx"), bench.provider());
    orv::bench::PlainQuery range(bench.databasePath(),
                                 "SELECT importId, 1 FROM transactions WHERE importId >= ? AND "
                                 "importId < ? AND importType = 1 AND isDeleted = 0 AND isHidden "
                                 "= 0 AND transactionType <> 7 AND transactionType <> 8");
    orv::bench::PlainQuery stored(bench.databasePath(),
                                  "SELECT primaryKey, sum FROM ofx WHERE primaryKey = ?");
    size_t imported = 0;
    orv::bench::measureRatio(
        state,
        [&] {
            // Starts again on every pass, so the counter shows the lines recognised in the last
            // pass and not a sum over the three.
            imported = 0;
            for (int i = 0; i < kLines; ++i) {
                auto pair = std::make_shared<orv::OfxTransaction>();
                auto line = lineOf(i);
                pair->setStatementLine(line);
                pair->transaction()->setSum(line->sum());
                pair->transaction()->setDate(line->date());
                pair->setPrimaryKeyForOfx(account, *bench.transactions());
                parser.insertData(pair);
                imported += pair->imported() ? 1 : 0;
            }
            return imported;
        },
        [&] {
            double total = 0;
            for (int i = 0; i < kLines; ++i) {
                const std::string shortKey =
                    orv::OfxTransaction::shortPrimaryKeyForOfxAccountId("BENCH-1", fitid(i));
                std::string upper = shortKey;
                // '$' follows '#' in ASCII. For a short key ending in '#', the range from the key
                // up to, but not including, this bound holds exactly the texts that begin with the
                // key, whatever account follows. The short key must not be empty, as back() needs
                // a character.
                upper.back() = '$';
                // Keying asks whether the line was imported (and, for a new line, whether its
                // FITID was); preparation asks for the stored transaction.
                const int lookups = i < kImported ? 2 : 3;
                // Over one pass this makes 5,000 x 2 + 5,000 x 3 = 25,000 range look-ups. The
                // credit lines, 500 in each half, add 500 x 2 + 500 x 3 = 2,500 row reads.
                for (int k = 0; k < lookups; ++k) {
                    total += range.run({}, {shortKey, upper});
                    if (credit(i)) {
                        total += stored.run({}, {orv::OfxTransaction::primaryKeyForOfxAccountId(
                                                    "BENCH-1", fitid(i), kAccount)});
                    }
                }
            }
            return total;
        });
    // Should read 5000. Any other number means the application's side took different paths from
    // those the look-up counts above assume, and the ratio would compare unlike work.
    state.counters["imported"] = static_cast<double>(imported);
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_OfxKeyAndPrepare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

ORVANE_BENCH_MAIN(ofx_match_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::registerOfxImport();
    return orv::bench::runBenchmarks(argc, argv);
}
