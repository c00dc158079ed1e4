// banking_import_bench: the import of loaded bank transactions, each against a floor measured in
// the same run ("ratio": ours over the floor).
// - 5,000 loaded transactions of one account (3% with import ids an earlier load already
//   stored, 5% matching transactions the user typed in by hand, 40 provider categories of which
//   half are known to the shipped mapping and half to 200 learnt matches) imported through
//   `OBImportTransactionsLogic` into a bound account of the ledger bench profile (100,000
//   transactions); against plain prepared inserts of the very rows the import wrote (every
//   table: transactions, split lines, the bank's view of each, journal rows), with the same keys,
//   in one transaction on a copy of the profile as the import found it (the goal is 3 or less).
// - What a pending transaction passes to its posted form: 300 pending transactions against
//   5,000 new ones, against the same comparisons (sum, description, income flag, no category
//   yet) of every pending one with every new one over plain structs (the goal is 2 or less).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/import/BankingImportRegistration.h"
#include "app/domain/banking/import/OBImportTransactionsLogic.h"
#include "app/domain/banking/import/OBPendingTransactionLogic.h"
#include "app/domain/banking/import/testing/LoadedTransactionBuilder.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "bench/BenchMain.h"
#include "bench/BenchRatio.h"
#include "bench/BenchReceivedChanges.h"
#include "bench/BenchSQLite.h"
#include "bench/BenchTwoInstances.h"
#include "bench/LedgerBenchProfile.h"

namespace orv::bench {
namespace {

constexpr int kImportLoaded = 5000;
constexpr int kImportRepeated = kImportLoaded * 3 / 100;
constexpr int kImportHandEntered = kImportLoaded * 5 / 100;
constexpr int kImportLearnt = 200;
constexpr int kImportPending = 300;
constexpr const char* kImportAccount = "BANK-IMPORT";
constexpr const char* kImportBankCode = "bench_import_xf";

// Twenty bank categories the shipped mapping knows, and twenty it does not (learnt matches name
// them).
const std::vector<std::string>& providerCategories() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made = {"groceries", "restaurants", "cafes_and_restaurants", "alcohol_and_bars",
                                         "fast_food", "coffee", "cafes", "home_services", "rent",
                                         "home_improvement", "home_maintenance", "furniture", "home_supplies",
                                         "utilities", "food_and_dining", "refunds", "benefits", "pension",
                                         "income", "other_income"};
        for (int i = 0; i < 20; ++i) made.push_back("bench_learnt_" + std::to_string(i));
        return made;
    }();
    return names;
}

// The transactions typed in by hand are the oldest: the import takes what the bank dated after
// the last of them as new, and hands older ones to their likely duplicates.
bool isHandEntered(int i) { return i >= kImportRepeated && i < kImportRepeated + kImportHandEntered; }
double dayOf(int i) {
    if (isHandEntered(i)) return kBenchProfileNow - 90 * 86400.0 - 3600.0 * (i % 20);
    return kBenchProfileNow - (1 + i % 60) * 86400.0 - 3600.0 * (i % 7);
}

testing::LoadedTransactionBuilder loadedTransaction(int i) {
    const auto& categories = providerCategories();
    const bool income = i % 10 == 0;
    return testing::LoadedTransactionBuilder("bench-import-" + std::to_string(i))
        .sum(income ? 1200.0 + i % 300 : 1.0 + (i * 37) % 2000 / 10.0)
        .income(income)
        .date(dayOf(i))
        .description((income ? "SALARY " : "CARD PAYMENT ") + std::to_string(i))
        .category(categories[static_cast<size_t>(i) % categories.size()])
        .providerIds("bench-provider-account", "bench-tx-" + std::to_string(i));
}

// A new account of the profile bound to an online account of the bench bank, in the currency of
// the profile's first; none when the profile cannot take it.
std::shared_ptr<Balance> boundAccount(LedgerBenchProfile& bench) {
    const auto first = std::dynamic_pointer_cast<Balance>(bench.balances()->getObject("ACCOUNT-0"));
    if (!first) return nullptr;
    auto account = Balance::create();
    account->setPrimaryKey(kImportAccount);
    account->setName("Bank import");
    account->setBalanceType(Balance::kCashFlow);
    account->setCurrencyKey(first->currencyKey());
    if (!bench.balances()->addObject(account).ok()) return nullptr;
    OBAccountValues values;
    values.identifier = "bench-provider-account";
    values.name = "Bench current account";
    values.type = "checking";
    values.bankName = "Bench Import Bank";
    values.bankCode = kImportBankCode;
    values.source = static_cast<int32_t>(OBBankHelper::kSaltedge);
    account->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    return bench.balances()->editObject(account).ok() ? account : nullptr;
}

// The user's own typing: an expense of the account with a loaded transaction's sum and day.
bool addHandEntered(LedgerBenchProfile& bench, const std::shared_ptr<Balance>& account, int i) {
    auto typed = Transaction::create();
    typed->setTransactionClassType(Transaction::kClassRegistered);
    typed->setTransactionTypeIdentifier(Transaction::kExpense);
    typed->setSum(1.0 + (i * 37) % 2000 / 10.0);
    typed->setDate(fnd::Date(dayOf(i)));
    typed->setDescription("typed " + std::to_string(i));
    typed->setCashFlow(account);
    return bench.transactions()->addObject(typed).ok();
}

void BM_ImportIntoTheLedgerProfileAgainstPlainInserts(benchmark::State& state) {
    fnd::Clock::install(std::make_shared<BenchProfileClock>());
    {
        LedgerBenchProfile bench(ORVANE_BENCH_CACHE);
        const auto account = bench.ok() ? boundAccount(bench) : nullptr;
        if (!account) {
            state.SkipWithError("no profile");
            fnd::Clock::install(nullptr);
            return;
        }
        bool failed = false;
        // 200 learnt matches: the twenty unknown bank categories among them.
        sqlite3* db = nullptr;
        sqlite3_open(bench.databasePath().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        const auto expenseKeys = firstExpenseSubcategoryKeys(db, 40);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kImportLearnt && !expenseKeys.empty(); ++i) {
            const std::string name = "bench_learnt_" + std::to_string(i);
            const std::string sql = "INSERT INTO onlineCategoryMatch VALUES ('" + name + "', 0, '" +
                                    expenseKeys[static_cast<size_t>(i) % expenseKeys.size()] + "')";
            failed = failed || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        failed = failed || expenseKeys.size() < 40;

        // An earlier load stored the first 3%; the user typed 5% in by hand.
        OBImportTransactionsLogic importer(bench.provider());
        std::vector<std::shared_ptr<OBTransaction>> earlier;
        for (int i = 0; i < kImportRepeated; ++i) earlier.push_back(loadedTransaction(i).build());
        failed = failed || !importer.importTransactions(earlier, account, 0, 0, "", nullptr).ok();
        for (int i = kImportRepeated; i < kImportRepeated + kImportHandEntered; ++i) {
            failed = failed || !addHandEntered(bench, account, i);
        }
        std::vector<std::shared_ptr<OBTransaction>> load;
        for (int i = 0; i < kImportLoaded; ++i) load.push_back(loadedTransaction(i).build());

        const ProfileBeforeWrite before(*bench.provider(), bench.databasePath(), "before-bank-import.sql");

        for (auto _ : state) {
            const auto start = BenchClock::now();
            failed = failed || !importer.importTransactions(load, account, 0, 0, "", nullptr).ok();
            const double importSeconds = secondsFrom(start);
            const auto inserted = before.inserted();
            size_t rows = 0;
            for (const auto& table : inserted) rows += table.rows.size();
            const int64_t stored = countOf(bench.databasePath(),
                                           "SELECT COUNT(DISTINCT `importId`) FROM `transactions` WHERE "
                                           "`cashFlowPrimaryKey` = '" + std::string(kImportAccount) +
                                               "' AND `isDeleted` = 0 AND `importId` LIKE 'bench-import-%'");
            if (failed || stored < kImportLoaded - kImportHandEntered) {
                state.SkipWithError(("the import did not store the load (" + std::to_string(stored) + ")").c_str());
                break;
            }
            // The import is one savepoint: the floor is one commit too.
            const double plainSeconds = insertPlainly(inserted, before.copy(), std::max<size_t>(1, rows));
            state.SetIterationTime(importSeconds);
            state.counters["import_s"] = importSeconds;
            state.counters["floor_s"] = plainSeconds;
            state.counters["rows"] = static_cast<double>(rows);
            state.counters["stored"] = static_cast<double>(stored);
            state.counters["ratio"] = plainSeconds > 0 ? importSeconds / plainSeconds : 0;
        }
    }
    fnd::Clock::install(nullptr);
}
BENCHMARK(BM_ImportIntoTheLedgerProfileAgainstPlainInserts)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The pending side: what the comparison reads of each transaction, as plain values.
struct PlainForm {
    double sum;
    std::string description;
    bool isIncomeImport;
    bool hasCategory;
};

void BM_PendingAgainstNewTransactionsVersusPlainStructs(benchmark::State& state) {
    std::vector<std::shared_ptr<Transaction>> pending;
    std::vector<std::shared_ptr<OBTransaction>> fresh;
    std::vector<PlainForm> plainPending;
    std::vector<PlainForm> plainFresh;
    for (int i = 0; i < kImportPending; ++i) {
        auto made = loadedTransaction(i * 17).pending().build()->transaction();
        pending.push_back(made);
        plainPending.push_back({made->sum(), made->description(), made->isIncomeImport(), false});
    }
    for (int i = 0; i < kImportLoaded; ++i) {
        auto made = loadedTransaction(i).build();
        fresh.push_back(made);
        const auto& transaction = *made->transaction();
        plainFresh.push_back({transaction.sum(), transaction.description(), transaction.isIncomeImport(),
                              transaction.firstCategoryInSplit() != nullptr});
    }
    measureRatio(
        state,
        [&] {
            // Pending forms without a category give their posted forms only type and sums, so
            // every iteration finds the same matches.
            OBPendingTransactionLogic::copyCategoriesFromPendingTransactions(pending, fresh);
            return pending.size();
        },
        [&] {
            double same = 0;
            for (const auto& one : plainPending) {
                for (const auto& candidate : plainFresh) {
                    same += candidate.sum == one.sum && candidate.description == one.description &&
                                    candidate.isIncomeImport == one.isIncomeImport && !candidate.hasCategory
                                ? 1
                                : 0;
                }
            }
            return same;
        });
}
BENCHMARK(BM_PendingAgainstNewTransactionsVersusPlainStructs)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv::bench

ORVANE_BENCH_MAIN(banking_import_bench) {
    orv::bench::LedgerBenchProfile::registerLogics();
    orv::OBCategoryObject::registerClass();
    orv::banking::OBAccount::registerClass();
    orv::registerBankingImport();
    return orv::bench::runBenchmarks(argc, argv);
}
