// The quick save of the Today extension and the watch (TransactionLogic::saveTransactionEditValue,
// in test mode so the save runs on the caller's thread) on the shared ledger profile with 300
// planned series added: 1,000 saves of expenses, incomes and transfers, a tenth of them planned,
// each timed on its own. In the same run the same rows are written by plain prepared SQLite
// statements, one transaction each: the transaction row, its split lines and a journal row.
// Printed: the 50th and 95th percentiles of both, and their ratios ("p50_ratio",
// "p95_ratio"). After the run every saved row is checked: its split lines add up to its sum.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "bench/LedgerBenchProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"

namespace {

using Clock = std::chrono::steady_clock;

// With index % 10 == 0 marking the planned ones in editedValues, 1,000 saves hold 100 planned
// expenses. The other 900 split evenly by index % 3, 300 for each remainder.
constexpr int kSaves = 1000;
constexpr int kAddedPlans = 300;
// Dates of the saves: 2025 (the profile's last year); planned ones in 2027, so none is overdue.
constexpr double kYear2025 = 1735689600;
constexpr double kYear2027 = 1798761600;

// Measures on the steady clock, so a change of the system time during a run cannot bend a sample.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool runSQL(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Reads the first column of the result as text. A statement that fails to prepare leaves select
// null, so the loop is skipped and the answer is an empty list, which callers have to test for.
// The column must not be NULL, because a std::string is built straight from the pointer.
std::vector<std::string> keysOf(sqlite3* db, const char* sql) {
    std::vector<std::string> keys;
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
    while (select && sqlite3_step(select) == SQLITE_ROW) {
        keys.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
    }
    sqlite3_finalize(select);
    return keys;
}

// 300 monthly planned expenses of one line each, on live cash-flow accounts.
bool addPlans(const std::filesystem::path& database) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, and that handle still has
        // to be closed.
        sqlite3_close(db);
        return false;
    }
    // Sorted by key, so that the same profile gives the same account to the same plan in each run.
    const auto accounts = keysOf(db,
                                 "SELECT primaryKey FROM balance WHERE balanceType = 0 AND "
                                 "isDeleted = 0 ORDER BY primaryKey");
    const auto categories = keysOf(db,
                                   "SELECT primaryKey FROM category WHERE flowType = 2 AND "
                                   "parentPrimaryKey <> '' ORDER BY primaryKey");
    // The short circuit matters: the loop below takes index modulo both list sizes, so an empty
    // list has to stop it before it divides by zero. BEGIN puts the 300 plans into one
    // transaction, which spares a commit per row.
    bool ok = !accounts.empty() && !categories.empty() && runSQL(db, "BEGIN");
    sqlite3_stmt* rule = nullptr;
    sqlite3_stmt* plan = nullptr;
    sqlite3_stmt* line = nullptr;
    // There is no column list, so the five values must match the table's columns in number and
    // order. The second is the periodicity type; 4 is also what editedValues gives its monthly
    // rule.
    sqlite3_prepare_v2(db, "INSERT INTO periodicity VALUES(?, 4, 0, 1, 0)", -1, &rule, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO transactions (primaryKey, sum, date, transactionType, "
                       "cashFlowPrimaryKey, transactionClassType, periodicityPrimaryKey) "
                       "VALUES (?, ?, ?, 0, ?, 1, ?)",
                       -1, &plan, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                       "categoryPrimaryKey, sum, `index`) VALUES (?, ?, ?, ?, 0)",
                       -1, &line, nullptr);
    // A failed prepare leaves its statement null, and this keeps the loop from running with it.
    ok = ok && rule && plan && line;
    for (int index = 0; ok && index < kAddedPlans; ++index) {
        const std::string key = "bench-plan-" + std::to_string(index);
        const std::string ruleKey = "rule-" + key;
        // Sums run from 20 to 69 and then repeat: plan 73 gets 20 + 23 = 43. The plan row and its
        // single line are both given this value, so they agree.
        const double sum = 20 + index % 50;
        sqlite3_bind_text(rule, 1, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        // Assigning without "ok &&" loses no earlier failure, since the loop condition has just
        // required ok to be true.
        ok = sqlite3_step(rule) == SQLITE_DONE;
        // A statement must be reset before its parameters can be bound again in the next round.
        sqlite3_reset(rule);
        sqlite3_bind_text(plan, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(plan, 2, sum);
        // One plan a day from 1 January 2025. The last, index 299, falls on 27 October, so all
        // start dates stay within that year.
        sqlite3_bind_int64(plan, 3, int64_t(kYear2025) + index * 86400);
        sqlite3_bind_text(plan, 4, accounts[index % accounts.size()].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(plan, 5, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && sqlite3_step(plan) == SQLITE_DONE;
        sqlite3_reset(plan);
        const std::string lineKey = "line-" + key;
        sqlite3_bind_text(line, 1, lineKey.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, categories[index % categories.size()].c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 4, sum);
        ok = ok && sqlite3_step(line) == SQLITE_DONE;
        sqlite3_reset(line);
    }
    // Finalized ahead of the close, because sqlite3_close refuses a connection that still has live
    // statements. Finalizing a null statement does nothing.
    sqlite3_finalize(rule);
    sqlite3_finalize(plan);
    sqlite3_finalize(line);
    // If BEGIN never ran there is nothing to roll back; the statement then fails without effect
    // and its result is ignored.
    runSQL(db, ok ? "COMMIT" : "ROLLBACK");
    sqlite3_close(db);
    return ok;
}

// The rows a plain writer stores for one save, by the same columns as the transaction logic.
class PlainWriter {
public:
    explicit PlainWriter(const std::filesystem::path& database) {
        sqlite3_open(database.c_str(), &db_);
        // Ten columns are bound and the rest are constants. The parameter numbers in write()
        // follow the question marks, not the column positions: secondSum is the tenth column but
        // parameter 8.
        sqlite3_prepare_v2(
            db_,
            "INSERT INTO transactions (primaryKey, sum, description, date, transactionType, "
            "cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
            "liabilitiesPrimaryKey, secondSum, classTypePrimaryKey, interest, principal, "
            "extraPayment, payeePrimaryKey, transactionClassType, isBalanceChange, "
            "periodicityPrimaryKey, planPrimaryKey, planDate, isDeleted, isCleared, checkNumber, "
            "balanceAdjasmentPK, userId, importId, importType, isPending, obCashFlowPrimaryKey, "
            "obSecondCashFlowPrimaryKey, obSum, obSecondSum, isIncome, isHidden, obTransactionId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, '', '', ?, '', 0, 0, 0, '', ?, 0, ?, '', 0, 0, 1, '', "
            "'', '', '', 0, 0, '', '', 0, 0, 0, 0, '')",
            -1, &row_, nullptr);
        sqlite3_prepare_v2(db_, "INSERT INTO periodicity VALUES(?, ?, 0, 1, 0)", -1, &rule_,
                           nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT INTO splitTransaction (primaryKey, transactionsPrimaryKey, "
                           "categoryPrimaryKey, sum, `index`) VALUES (?, ?, ?, ?, ?)",
                           -1, &line_, nullptr);
        sqlite3_prepare_v2(db_,
                           "INSERT OR REPLACE INTO sync (itemId, tableName, action, systemDate, "
                           "syncCount, sourceID) VALUES (?, 'transactions', 1, ?, 0, 'APP')",
                           -1, &journal_, nullptr);
    }
    // Statements go before the connection, which would otherwise refuse to close. Null ones from a
    // failed prepare are harmless here.
    ~PlainWriter() {
        for (sqlite3_stmt* statement : {row_, rule_, line_, journal_}) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }
    bool ok() const { return row_ && rule_ && line_ && journal_; }

    // Stores one edited value in its own transaction: rule, row, lines, journal entry. After the
    // first failed step, the "ok &&" chain skips the remaining steps and the end rolls back. The
    // value must have a date, which is dereferenced unchecked.
    bool write(const orv::Transaction& t) {
        // A fresh prefixed key keeps this row apart from the one the transaction logic saves for
        // the same value.
        const std::string key = "plain-" + fnd::makeUUIDString();
        const std::string ruleKey = "plain-rule-" + key;
        bool ok = runSQL(db_, "BEGIN");
        const auto rule = t.periodicity();
        bind(rule_, {ruleKey});
        // A rule row is written for unplanned values too, with type 0 when the value has no
        // periodicity.
        sqlite3_bind_int64(rule_, 2, rule ? rule->periodicityType() : 0);
        ok = ok && step(rule_);
        bind(row_, {key});
        sqlite3_bind_double(row_, 2, t.sum());
        sqlite3_bind_text(row_, 3, t.description().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row_, 4, static_cast<int64_t>(t.date()->timeIntervalSince1970()));
        sqlite3_bind_int(row_, 5, t.transactionTypeIdentifier());
        sqlite3_bind_text(row_, 6, t.cashFlowPrimaryKey().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row_, 7, t.secondCashFlowPrimaryKey().c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(row_, 8, t.secondSum());
        sqlite3_bind_int(row_, 9, t.transactionClassType());
        sqlite3_bind_text(row_, 10, ruleKey.c_str(), -1, SQLITE_TRANSIENT);
        ok = ok && step(row_);
        int index = 0;
        for (const auto& split : t.splitArray()) {
            const std::string lineKey = key + "-" + std::to_string(index);
            bind(line_, {lineKey, key, split->categoryPrimaryKey().value_or("")});
            sqlite3_bind_double(line_, 4, split->sum());
            // The index moves on here, after lineKey has used it, so the key's suffix and the
            // stored index are the same number.
            sqlite3_bind_int(line_, 5, index++);
            ok = ok && step(line_);
        }
        bind(journal_, {key});
        sqlite3_bind_double(journal_, 2, fnd::Date::now().timeIntervalSince1970());
        ok = ok && step(journal_);
        // True needs both all steps done and a successful COMMIT; a rollback that succeeds still
        // answers false.
        return runSQL(db_, ok ? "COMMIT" : "ROLLBACK") && ok;
    }

private:
    // Fills parameters from 1 upwards, so the texts must be the statement's leading parameters.
    // SQLITE_TRANSIENT makes SQLite copy them, which is needed because callers pass a temporary
    // list that is gone before the step.
    static void bind(sqlite3_stmt* statement, const std::vector<std::string>& texts) {
        int position = 1;
        for (const std::string& text : texts) {
            sqlite3_bind_text(statement, position++, text.c_str(), -1, SQLITE_TRANSIENT);
        }
    }
    // Resets right after the step, whether it worked or not, so the next bind is accepted. Bound
    // values survive a reset.
    static bool step(sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* row_ = nullptr;
    sqlite3_stmt* rule_ = nullptr;
    sqlite3_stmt* line_ = nullptr;
    sqlite3_stmt* journal_ = nullptr;
};

// The edited values of the run: expenses of one to three lines, incomes and transfers between
// live cash-flow accounts of one currency; every tenth a monthly planned expense.
std::vector<std::shared_ptr<orv::Transaction>> editedValues(
    const std::vector<std::shared_ptr<orv::Balance>>& accounts,
    const std::vector<std::shared_ptr<orv::Categories>>& expenses,
    const std::vector<std::shared_ptr<orv::Categories>>& incomes) {
    // A fixed seed with plain modulo instead of a library distribution gives the same draws on any
    // standard library. The primary keys are still new in each run.
    std::mt19937 random(20301);
    std::vector<std::shared_ptr<orv::Transaction>> values;
    for (int index = 0; index < kSaves; ++index) {
        auto t = orv::Transaction::create();
        t->setPrimaryKey(fnd::makeUUIDString());
        t->setSplitArray({});
        t->setCashFlow(accounts[random() % accounts.size()]);
        t->setDescription("bench " + std::to_string(index));
        // 360 days from 1 January end on 26 December, so the date cannot leave 2025.
        t->setDate(fnd::Date(kYear2025 + double(random() % (360 * 86400))));
        // A draw of 12345 becomes 12.345; the range is 0 to 99.999.
        const double amount = double(random() % 100000) / 1000;  // three decimals
        // Index 0 and 10 give -1, index 1 gives 1, index 12 gives 0. The -1 matches neither test
        // below and so falls into the expense branch, and later marks the value as planned.
        const int kind = index % 10 == 0 ? -1 : index % 3;
        if (kind == orv::Transaction::kTransfer) {
            t->setTransactionTypeIdentifier(orv::Transaction::kTransfer);
            auto other = accounts[random() % accounts.size()];
            t->setSecondCashFlow(other == t->cashFlow() ? accounts.front() : other);
            t->setSum(amount);
            // The same amount on both sides needs no conversion, as the caller passes accounts of
            // a single currency.
            t->setSecondSum(amount);
        } else if (kind == orv::Transaction::kIncome) {
            t->setTransactionTypeIdentifier(orv::Transaction::kIncome);
            t->addCategories(incomes[random() % incomes.size()])->setSum(amount);
        } else {
            t->setTransactionTypeIdentifier(orv::Transaction::kExpense);
            const int lines = 1 + int(random() % 3);
            for (int line = 0; line < lines; ++line) {
                // Lines differ by one unit: an amount of 12.345 on three lines gives 12.345,
                // 13.345 and 14.345, together 40.035.
                t->addCategories(expenses[random() % expenses.size()])->setSum(amount + line);
            }
        }
        t->setTransactionClassType(kind == -1 ? orv::Transaction::kClassPlanned
                                              : orv::Transaction::kClassRegistered);
        if (kind == -1) {
            // Replaces the 2025 date set above. 300 days from 1 January 2027 reach 27 October.
            t->setDate(fnd::Date(kYear2027 + double(random() % (300 * 86400))));
            auto rule = orv::Periodicity::create();
            rule->setPeriodicityType(4);
            t->setPeriodicity(rule);
        }
        // Expenses and incomes have had amounts put on their lines but no sum of their own. It has
        // to be in place before the run, because the plain writer stores t.sum() as it finds it.
        t->calculateSumFromSplit();
        values.push_back(t);
    }
    return values;
}

// Takes the samples by value, so sorting leaves the caller's order alone. The index is the
// fraction times the count, cut to a whole number: 0.95 of 1,000 samples picks index 950. The
// clamp keeps a fraction of 1 inside the list.
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const size_t index =
        std::min(samples.size() - 1, static_cast<size_t>(fraction * double(samples.size())));
    return samples[index];
}

// Empty when every saved row's lines add up to its sum.
std::string differencesOfLines(sqlite3* db) {
    // The plain writer copies the description, so its rows match 'bench %' and are checked along
    // with the saved ones. Type 2 is left out because transfers are given no lines.
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT t.primaryKey, t.sum, TOTAL(s.sum) FROM transactions t JOIN "
                       "splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey WHERE "
                       "t.description LIKE 'bench %' AND t.transactionType <> 2 GROUP BY "
                       "t.primaryKey",
                       -1, &select, nullptr);
    std::string differences;
    int rows = 0;
    while (select && sqlite3_step(select) == SQLITE_ROW) {
        ++rows;
        // Sums of decimal fractions in doubles carry rounding errors, so equality is tested within
        // a small tolerance.
        if (std::fabs(sqlite3_column_double(select, 1) - sqlite3_column_double(select, 2)) > 1e-9) {
            differences = std::string("lines do not add up for ") +
                          reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        }
    }
    sqlite3_finalize(select);
    // An empty result, also after a failed prepare, is reported instead of passing as a match.
    // With several mismatches the text names the last one read.
    return rows == 0 ? "nothing saved" : differences;
}

void BM_QuickSave(benchmark::State& state) {
    orv::bench::LedgerBenchProfile profile(ORVANE_BENCH_CACHE, addPlans);
    if (!profile.ok()) {
        state.SkipWithError("no profile");
        return;
    }
    profile.provider()->setTestMode(true);
    auto transactions = profile.transactions();
    std::vector<std::shared_ptr<orv::Balance>> accounts;
    std::string currency;
    for (const auto& account : profile.accounts()) {
        if (account->balanceType() != orv::Balance::kCashFlow || account->isDeleted()) {
            continue;
        }
        // The first live cash-flow account settles the currency, and accounts in another one are
        // dropped.
        if (currency.empty()) {
            currency = account->currencyKey();
        }
        if (account->currencyKey() == currency) {
            accounts.push_back(account);
        }
    }
    auto categoryLogic = profile.provider()->getLogic<orv::CategoryLogic>();
    std::vector<std::shared_ptr<orv::Categories>> expenses, incomes;
    // A separate connection for reading category keys now and checking the lines after the run. It
    // stays open until then, so each early return from here on has to close it.
    sqlite3* plain = nullptr;
    sqlite3_open(profile.databasePath().c_str(), &plain);
    for (const auto& [flow, list] : {std::pair{2, &expenses}, std::pair{1, &incomes}}) {
        const std::string sql =
            "SELECT primaryKey FROM category WHERE parentPrimaryKey <> '' "
            "AND isDeleted = 0 AND hidden = 0 AND flowType = " +
            std::to_string(flow);
        for (const auto& key : keysOf(plain, sql.c_str())) {
            // Keys the logic does not resolve to an object are left out, so a list can be shorter
            // than the query's result.
            if (auto category = categoryLogic ? categoryLogic->getCategory(key) : nullptr) {
                list->push_back(category);
            }
        }
    }
    // Transfers need two accounts, and editedValues takes random numbers modulo each list's size,
    // so none may be empty.
    if (accounts.size() < 2 || expenses.empty() || incomes.empty()) {
        sqlite3_close(plain);
        state.SkipWithError("the profile lacks accounts or categories");
        return;
    }
    // Built before the loop, so making the values costs no measured time.
    const auto values = editedValues(accounts, expenses, incomes);
    PlainWriter writer(profile.databasePath());
    if (!writer.ok()) {
        sqlite3_close(plain);
        state.SkipWithError("plain statements failed");
        return;
    }
    std::vector<double> saveSeconds, plainSeconds;
    for (auto _ : state) {
        for (size_t index = 0; index < values.size(); ++index) {
            // Both writers take the same value back to back, so they meet the same machine load
            // and a database of about the same size. The plain transaction has ended before the
            // save starts and holds no lock against it.
            Clock::time_point start = Clock::now();
            const bool written = writer.write(*values[index]);
            plainSeconds.push_back(secondsSince(start));
            start = Clock::now();
            const bool saved = transactions->saveTransactionEditValue(nullptr, values[index]);
            const double elapsed = secondsSince(start);
            saveSeconds.push_back(elapsed);
            if (!written || !saved) {
                state.SkipWithError(written ? "a quick save failed" : "a plain write failed");
                // Leaves the inner loop only; the code after it still runs, including the closing
                // of the connection.
                break;
            }
            // True at index 99, 199 and so on up to 999, ten times in a full pass.
            if (index % 100 == 99) {
                // The observers' calls wait on the main queue, outside the timings.
                fnd::RunLoop::main().runUntilIdle();
            }
        }
        // Reports the quick saves alone as the iteration's time; plain writes and the main queue's
        // work are not in it.
        state.SetIterationTime(std::accumulate(saveSeconds.begin(), saveSeconds.end(), 0.0));
    }
    // Needed when a failure broke the loop between two of the drains above and calls are still
    // queued.
    fnd::RunLoop::main().runUntilIdle();
    if (const std::string differences = differencesOfLines(plain); !differences.empty()) {
        state.SkipWithError(differences.c_str());
    }
    sqlite3_close(plain);
    const double saveP50 = percentile(saveSeconds, 0.50);
    const double saveP95 = percentile(saveSeconds, 0.95);
    const double plainP50 = percentile(plainSeconds, 0.50);
    const double plainP95 = percentile(plainSeconds, 0.95);
    state.counters["saves"] = static_cast<double>(saveSeconds.size());
    state.counters["p50_save_ms"] = saveP50 * 1000;
    state.counters["p95_save_ms"] = saveP95 * 1000;
    state.counters["p50_plain_ms"] = plainP50 * 1000;
    state.counters["p95_plain_ms"] = plainP95 * 1000;
    // With no samples percentile answers 0, and the ratio is then given as 0 instead of dividing
    // by it.
    state.counters["p50_ratio"] = plainP50 > 0 ? saveP50 / plainP50 : 0;
    state.counters["p95_ratio"] = plainP95 > 0 ? saveP95 / plainP95 : 0;
}
// Manual time makes the library use SetIterationTime. A single iteration is fixed because a second
// pass would save the same values, with the same primary keys, again.
BENCHMARK(BM_QuickSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

ORVANE_BENCH_MAIN(save_bench) {
    // Comes before the benchmarks run, since BM_QuickSave asks the profile's provider for its
    // logics.
    orv::bench::LedgerBenchProfile::registerLogics();
    return orv::bench::runBenchmarks(argc, argv);
}
