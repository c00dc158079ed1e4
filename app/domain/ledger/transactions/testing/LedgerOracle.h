#pragma once

// A seeded random walk over a profile's ledger for the oracle test. It works as a user does,
// through the operations the screens call: transactions saved, edited, deleted and toggled
// cleared through the transaction logic's user-level saves (types 0 to 6, transfers between
// currencies, split lines, loan payments with interest, principal and extra payment, asset
// buys and sells, liability growth), plans paid and unpaid, and accounts made, adjusted,
// hidden, restored and deleted through the account editor's and the account lists' calls.
// At every checkpoint three figures of each account must agree: the one the account logic
// holds in memory, the one a fresh open of the profile counts, and a count of the stored rows
// written here in plain SQL from the rules of what each transaction type does to each
// account kind (never through the code under test). A mismatch is told with the seed, the
// step, the account, the three figures and the last operations, so that it can be replayed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// Kinds of work the walk can leave out, each while the figures it moves are known to disagree
// between the registration, the recount and the stored rows. The walk releases a kind when it
// is not in OracleOptions::held.
enum class OracleHold {
    // Liability growth and loan payments between a cash account and a liability of another
    // currency: the registration converts the growth, the recount adds the raw amount, and a
    // payment's principal is converted by neither.
    OtherCurrencyLiabilityAmounts,
    // The cleared toggle of a loan payment whose liability reconciles: the toggle moves the
    // liability's cleared figure by the interest too, the registration by principal and extra
    // payment only.
    LoanPaymentClearedToggle,
    // Queued recounts running beside the next saves: a recount that reads a committed row
    // before its registration stores a figure that already holds it, and the registration
    // adds it again. Held, the walk lets every queue drain after each operation.
    OverlappingRecounts,
    // The next operations running before the background write of a cleared toggle: the write
    // stores the whole transaction as it was at the toggle, over a later edit. Held, the walk
    // lets the queues drain after each toggle.
    ClearedToggleWrites,
    // The in-memory figure of an account the user deleted: its system transactions leave
    // the count, its figure stays as it was.
    DeletedAccountFigure,
    // The check that every stored amount is at its currency's decimal places: a loan
    // payment's total (interest + principal + extra payment) is stored unrounded.
    StoredAmountsRounded,
};

inline const char* oracleHoldName(OracleHold hold) {
    switch (hold) {
        case OracleHold::OtherCurrencyLiabilityAmounts:
            return "other-currency-liabilities";
        case OracleHold::LoanPaymentClearedToggle:
            return "loan-payment-cleared-toggle";
        case OracleHold::OverlappingRecounts:
            return "overlapping-recounts";
        case OracleHold::ClearedToggleWrites:
            return "cleared-toggle-writes";
        case OracleHold::DeletedAccountFigure:
            return "deleted-account-figure";
        case OracleHold::StoredAmountsRounded:
            return "stored-amounts-rounded";
    }
    return "";
}

inline const std::vector<OracleHold>& allOracleHolds() {
    static const std::vector<OracleHold> all = {
        OracleHold::OtherCurrencyLiabilityAmounts, OracleHold::LoanPaymentClearedToggle,
        OracleHold::OverlappingRecounts, OracleHold::ClearedToggleWrites,
        OracleHold::DeletedAccountFigure, OracleHold::StoredAmountsRounded};
    return all;
}

// Work the walk takes from beyond the ledger's own screens: a statement import, run by the
// caller's code on the open profile. It is given the live cash accounts and cards (as the
// import's account lists offer them) and answers what it did and the accounts whose figures it
// stored with their rows; right after it, those accounts' stored, in-memory and counted
// figures must agree.
struct OracleImport {
    std::string note;
    std::vector<std::string> storedAccounts;
};
using OracleImportStep = std::function<OracleImport(
    const std::shared_ptr<DatabaseProvider>& provider, std::mt19937& random,
    const std::vector<std::shared_ptr<Balance>>& accounts)>;

struct OracleOptions {
    uint32_t seed = 1;
    int steps = 300;
    int checkEvery = 50;
    std::set<OracleHold> held;
    // After every step, print each account whose in-memory figure newly departs from the
    // count (or comes back to it); the walk goes on as without it.
    bool trace = false;
    // With an import step, that share of the steps are imports (none without one: the walk of
    // a seed stays the same).
    OracleImportStep importStep;
    double importShare = 0.06;
};

// MARK: The plain SQL count

// One account row as the count reads it.
struct OracleAccountRow {
    std::string key;
    std::string name;
    int64_t balanceType = 0;
    std::string currency;
    int64_t places = 2;
    bool reconciles = false;
    bool deleted = false;
    bool hidden = false;
};

struct OracleFigures {
    double sum = 0;
    double clearedSum = 0;
    // Some amount of the count was converted from another currency, so the exact figure has
    // more places than the account's currency (see OracleTolerance).
    bool converted = false;
};

// A connection of its own to the profile's file that never writes: what the count reads is
// what was committed, whatever the logic objects hold. It is opened for writing and made
// query-only, not opened read-only: when the profile's own connection closes while this one is
// open, the next read may have to rebuild the log's index, which a read-only connection cannot
// do ("attempt to write a readonly database").
class OracleDatabase {
public:
    explicit OracleDatabase(const std::filesystem::path& path) {
        if (sqlite3_open_v2(path.string().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(db_, "PRAGMA query_only = ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        if (db_) {
            sqlite3_busy_timeout(db_, 10000);
        }
    }
    ~OracleDatabase() { sqlite3_close(db_); }
    OracleDatabase(const OracleDatabase&) = delete;
    OracleDatabase& operator=(const OracleDatabase&) = delete;

    bool isOpen() const { return db_ != nullptr; }

    // Runs the query, ?1 ... bound to the texts, and hands each row to `row`; the error text
    // of a failure, else none.
    std::optional<std::string> each(const std::string& sql, const std::vector<std::string>& texts,
                                    const std::function<void(sqlite3_stmt*)>& row) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            return std::string(sqlite3_errmsg(db_)) + " in " + sql;
        }
        for (size_t i = 0; i < texts.size(); ++i) {
            sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        }
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            row(statement);
        }
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            return std::string(sqlite3_errmsg(db_)) + " in " + sql;
        }
        return std::nullopt;
    }

    std::vector<std::string> keys(const std::string& sql,
                                  const std::vector<std::string>& texts = {}) const {
        std::vector<std::string> found;
        const auto failed = each(sql, texts, [&](sqlite3_stmt* s) { found.push_back(text(s, 0)); });
        EXPECT_FALSE(failed) << *failed;
        return found;
    }

    static std::string text(sqlite3_stmt* statement, int column) {
        const unsigned char* value = sqlite3_column_text(statement, column);
        return value ? reinterpret_cast<const char*>(value) : "";
    }

private:
    sqlite3* db_ = nullptr;
};

// Every account of the `balance` table with its currency's decimal places (an unknown or empty
// currency key counts as the default currency).
inline std::vector<OracleAccountRow> oracleAccountRows(const OracleDatabase& database) {
    std::vector<OracleAccountRow> rows;
    const auto failed = database.each(
        "SELECT b.primaryKey, b.name, b.balanceType, "
        "COALESCE(c.key, (SELECT key FROM currency WHERE isDefault = 1)), "
        "COALESCE(c.decimalPlaces, (SELECT decimalPlaces FROM currency WHERE isDefault = 1), 2), "
        "b.useReconcile, b.isDeleted, b.isHidden "
        "FROM balance b LEFT JOIN currency c ON c.key = b.currencyKey ORDER BY b.rowid",
        {}, [&](sqlite3_stmt* s) {
            OracleAccountRow row;
            row.key = OracleDatabase::text(s, 0);
            row.name = OracleDatabase::text(s, 1);
            row.balanceType = sqlite3_column_int64(s, 2);
            row.currency = OracleDatabase::text(s, 3);
            row.places = sqlite3_column_int64(s, 4);
            row.reconciles = sqlite3_column_int64(s, 5) != 0;
            row.deleted = sqlite3_column_int64(s, 6) != 0;
            row.hidden = sqlite3_column_int64(s, 7) != 0;
            rows.push_back(row);
        });
    EXPECT_FALSE(failed) << *failed;
    return rows;
}

// The balance and cleared balance of every account, counted from the stored transactions by
// the rules of the ledger, written out here on their own:
// - only registered rows count (hand-entered or imported), and only live ones; a hidden
//   (closed) account also keeps its opening balances and adjustments that hiding marked
//   deleted;
// - a cash-flow account (0) gains incomes, asset sales, liability growth (1, 4, 5), opening
//   balances and adjustments (7, 8) and what a transfer brings in (its second amount), and
//   loses expenses, asset buys, loan payments (0, 3, 6) and what it transfers out;
// - a credit card (1) keeps what is owed: expenses, asset buys, loan payments, transfers out,
//   openings and adjustments add, incomes, asset sales, liability growth and transfers in
//   take off; as a liability it also grows by a growth that changes its balance and shrinks by
//   a payment's principal and extra payment (never its interest);
// - an other asset (2) grows by buys and shrinks by sales that change its balance, by
//   transfers in and out, openings and adjustments; it counts only from its latest sale that
//   leaves it (a sale without a balance change) on, and without one only dated rows;
// - an other liability (3) grows by growth that changes it, transfers out of it, openings and
//   adjustments, and shrinks by a payment's principal and extra payment and transfers into it;
// - the amounts an asset or a liability takes from a buy, sale, growth or payment (types 3 to
//   6) are in the currency of the transaction's cash-flow account (else its bank-bound
//   account, else the profile's currency), converted at the current rates when the two
//   currencies differ; a transfer's two sides carry their own amounts.
// The cleared balance counts the cleared rows alone (with the sale that resets an asset
// among them).
inline std::optional<std::string> countOracleFigures(const OracleDatabase& database,
                                                     std::map<std::string, OracleFigures>& out) {
    static const char* const kCount = R"SQL(
WITH acc AS (
    SELECT b.primaryKey AS k, b.balanceType AS bt,
           (b.isDeleted = 1 AND b.isHidden = 1) AS closed,
           COALESCE(NULLIF(b.currencyKey, ''), (SELECT key FROM currency WHERE isDefault = 1))
               AS cur
    FROM balance b),
rate AS (SELECT key AS cur, rate FROM currency),
tx AS (
    SELECT t.*,
        COALESCE((SELECT acc.cur FROM acc WHERE acc.k = COALESCE(NULLIF(t.cashFlowPrimaryKey, ''),
                                                          NULLIF(t.obCashFlowPrimaryKey, ''))),
                 (SELECT key FROM currency WHERE isDefault = 1)) AS fromCur
    FROM transactions t),
reset AS (
    SELECT acc.k AS k,
        (SELECT MAX(s.date) FROM transactions s WHERE s.assetsPrimaryKey = acc.k
            AND s.transactionType = 4 AND s.isBalanceChange = 0
            AND s.transactionClassType IN (0, 3) AND s.isDeleted = 0) AS fromAll,
        (SELECT MAX(s.date) FROM transactions s WHERE s.assetsPrimaryKey = acc.k
            AND s.transactionType = 4 AND s.isBalanceChange = 0
            AND s.transactionClassType IN (0, 3) AND s.isDeleted = 0 AND s.isCleared = 1)
            AS fromCleared
    FROM acc WHERE acc.bt = 2),
effect AS (
    SELECT acc.k AS k, acc.bt AS bt, t.date AS date, t.isCleared AS cleared,
        (CASE WHEN t.cashFlowPrimaryKey = acc.k THEN
            CASE
                WHEN t.transactionType IN (7, 8) THEN t.sum
                WHEN t.transactionType = 2 THEN
                    CASE WHEN acc.bt IN (1, 3) THEN t.sum ELSE -t.sum END
                WHEN t.transactionType IN (0, 3, 6) AND acc.bt = 0 THEN -t.sum
                WHEN t.transactionType IN (0, 3, 6) AND acc.bt = 1 THEN t.sum
                WHEN t.transactionType IN (1, 4, 5) AND acc.bt = 0 THEN t.sum
                WHEN t.transactionType IN (1, 4, 5) AND acc.bt = 1 THEN -t.sum
                ELSE 0 END
            ELSE 0 END)
      + (CASE WHEN t.secondCashFlowPrimaryKey = acc.k AND t.transactionType = 2 THEN
            CASE WHEN acc.bt IN (1, 3) THEN -t.secondSum ELSE t.secondSum END
            ELSE 0 END)
      + (CASE WHEN t.assetsPrimaryKey = acc.k AND acc.bt = 2 AND t.isBalanceChange = 1 THEN
            (CASE t.transactionType WHEN 3 THEN t.sum WHEN 4 THEN -t.sum ELSE 0 END)
            * (CASE WHEN t.fromCur = acc.cur THEN 1
                    ELSE (SELECT rate FROM rate WHERE rate.cur = acc.cur)
                       / (SELECT rate FROM rate WHERE rate.cur = t.fromCur) END)
            ELSE 0 END)
      + (CASE WHEN t.liabilitiesPrimaryKey = acc.k AND acc.bt IN (1, 3) THEN
            (CASE
                WHEN t.transactionType = 5 AND t.isBalanceChange = 1 THEN t.sum
                WHEN t.transactionType = 6 THEN -(t.principal + t.extraPayment)
                ELSE 0 END)
            * (CASE WHEN t.fromCur = acc.cur THEN 1
                    ELSE (SELECT rate FROM rate WHERE rate.cur = acc.cur)
                       / (SELECT rate FROM rate WHERE rate.cur = t.fromCur) END)
            ELSE 0 END) AS amount,
        (t.fromCur <> acc.cur
         AND ((t.assetsPrimaryKey = acc.k AND acc.bt = 2 AND t.isBalanceChange = 1
               AND t.transactionType IN (3, 4))
              OR (t.liabilitiesPrimaryKey = acc.k AND acc.bt IN (1, 3)
                  AND t.transactionType IN (5, 6)))) AS converted
    FROM acc
    JOIN tx t ON acc.k IN (t.cashFlowPrimaryKey, t.secondCashFlowPrimaryKey,
                                     t.assetsPrimaryKey, t.liabilitiesPrimaryKey)
    WHERE t.transactionClassType IN (0, 3)
      AND (t.isDeleted = 0
           OR (acc.closed AND t.isDeleted = 1 AND t.transactionType IN (7, 8)
               AND t.cashFlowPrimaryKey = acc.k)))
SELECT acc.k,
    TOTAL(CASE WHEN e.bt <> 2 OR (r.fromAll IS NULL AND e.date <> 0) OR e.date >= r.fromAll
               THEN e.amount END),
    TOTAL(CASE WHEN e.cleared = 1 AND (e.bt <> 2 OR (r.fromCleared IS NULL AND e.date <> 0)
                                       OR e.date >= r.fromCleared)
               THEN e.amount END),
    COALESCE(MAX(e.converted), 0)
FROM acc
LEFT JOIN effect e ON e.k = acc.k
LEFT JOIN reset r ON r.k = acc.k
GROUP BY acc.k
)SQL";
    out.clear();
    return database.each(kCount, {}, [&](sqlite3_stmt* s) {
        out[OracleDatabase::text(s, 0)] = {sqlite3_column_double(s, 1),
                                           sqlite3_column_double(s, 2),
                                           sqlite3_column_int64(s, 3) != 0};
    });
}

// A stored amount that is not at its currency's decimal places, as "key column value"; none
// when every amount of the live registered and planned rows is.
inline std::optional<std::string> unroundedStoredAmount(const OracleDatabase& database) {
    std::optional<std::string> found;
    const auto failed = database.each(
        "SELECT t.primaryKey, t.sum, t.interest, t.principal, t.extraPayment, t.secondSum, "
        "COALESCE(c1.decimalPlaces, 2), COALESCE(c2.decimalPlaces, 2), t.transactionType "
        "FROM transactions t "
        "LEFT JOIN balance b1 ON b1.primaryKey = t.cashFlowPrimaryKey "
        "LEFT JOIN currency c1 ON c1.key = b1.currencyKey "
        "LEFT JOIN balance b2 ON b2.primaryKey = t.secondCashFlowPrimaryKey "
        "LEFT JOIN currency c2 ON c2.key = b2.currencyKey "
        "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 1, 3) ORDER BY t.rowid",
        {}, [&](sqlite3_stmt* s) {
            if (found) {
                return;
            }
            static const char* const names[] = {"sum", "interest", "principal", "extraPayment",
                                                "secondSum"};
            for (int column = 1; column <= 5; ++column) {
                const double value = sqlite3_column_double(s, column);
                const double scale = std::pow(10.0, sqlite3_column_int64(s, column == 5 ? 7 : 6));
                if (std::round(value * scale) / scale != value) {
                    std::ostringstream text;
                    text.precision(17);
                    text << OracleDatabase::text(s, 0) << " (type " << sqlite3_column_int64(s, 8)
                         << ") " << names[column - 1] << " " << value;
                    found = text.str();
                    return;
                }
            }
        });
    EXPECT_FALSE(failed) << *failed;
    return found;
}

// MARK: The walk

class LedgerOracle {
public:
    // Closes the open profile and answers it opened again (the caller keeps it as its own).
    using Reopen = std::function<std::shared_ptr<DatabaseProvider>()>;

    LedgerOracle(OracleOptions options, std::shared_ptr<DatabaseProvider> provider,
                 std::filesystem::path databasePath, Reopen reopen)
        : options_(std::move(options)),
          provider_(std::move(provider)),
          database_(databasePath),
          reopen_(std::move(reopen)),
          random_(options_.seed) {}

    bool holds(OracleHold hold) const { return options_.held.count(hold) != 0; }

    // Currencies, categories and the first accounts, made as the editor makes them.
    void prepare() {
        ASSERT_TRUE(database_.isOpen());
        const char* const currencies[] = {
            "INSERT INTO currency (key, name, symbol, rate, isDefault, isFavorite, "
            "decimalPlaces) VALUES ('EUR', 'Euro', '€', 1, 1, 1, 2)",
            "INSERT INTO currency (key, name, symbol, rate, isDefault, isFavorite, "
            "decimalPlaces) VALUES ('USD', 'US Dollar', '$', 1.1, 0, 1, 2)",
            "INSERT INTO currency (key, name, symbol, rate, isDefault, isFavorite, "
            "decimalPlaces) VALUES ('JPY', 'Yen', '¥', 160, 0, 1, 0)",
        };
        for (const char* sql : currencies) {
            ASSERT_EQ(provider_->executeSQL(sql), SQLITE_DONE) << sql;
        }
        const std::pair<const char*, int> categories[] = {
            {"FOOD", 2}, {"RENT", 2}, {"FUN", 2}, {"SALARY", 1}, {"GIFTS", 1}};
        for (const auto& [key, flow] : categories) {
            ASSERT_EQ(provider_->executeSQL(
                          "INSERT INTO category (primaryKey, name, flowType) VALUES (?, ?, ?)",
                          {fnd::Value(key), fnd::Value(key), fnd::Value(int64_t(flow))}),
                      SQLITE_DONE);
        }
        adoptProvider();
        struct First {
            const char* key;
            int32_t type;
            const char* currency;
            bool reconciles;
            double opening;
            double limit;
        };
        const First first[] = {
            {"CASH-EUR", Balance::kCashFlow, "EUR", true, 1000, 0},
            {"BANK-USD", Balance::kCashFlow, "USD", false, 2500, 0},
            {"WALLET-JPY", Balance::kCashFlow, "JPY", true, 40000, 0},
            {"CARD-EUR", Balance::kCreditCard, "EUR", true, 120, 1500},
            {"CARD-USD", Balance::kCreditCard, "USD", false, 0, 800},
            {"HOUSE-EUR", Balance::kOtherAsset, "EUR", false, 5000, 0},
            {"CAR-USD", Balance::kOtherAsset, "USD", false, 900, 0},
            {"LOAN-EUR", Balance::kOtherLiability, "EUR", false, 3000, 0},
            {"LOAN-USD", Balance::kOtherLiability, "USD", false, 700, 0},
        };
        for (const First& account : first) {
            makeAccount(account.key, account.type, account.currency, account.reconciles,
                        account.opening, account.limit);
        }
        settle();
    }

    // Runs the steps; the report of the first checkpoint whose figures disagree, else none.
    std::optional<std::string> run() {
        for (step_ = 1; step_ <= options_.steps; ++step_) {
            const Operation operation = someOperation();
            note(perform(operation));
            if (!importMismatch_.empty()) {
                return report(importMismatch_);
            }
            if (holds(OracleHold::OverlappingRecounts) ||
                (operation == Operation::ToggleCleared &&
                 holds(OracleHold::ClearedToggleWrites))) {
                settle();
            }
            if (options_.trace) {
                trace();
            }
            if (step_ % options_.checkEvery == 0 || step_ == options_.steps) {
                if (auto mismatch = checkpoint()) {
                    return mismatch;
                }
            }
        }
        return std::nullopt;
    }

    const std::shared_ptr<DatabaseProvider>& provider() const { return provider_; }

private:
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    enum class Operation {
        Add,
        Edit,
        Delete,
        ToggleCleared,
        AddPlan,
        PayPlan,
        UnpayPlan,
        EditAccount,
        AddAccount,
        HideAccount,
        RestoreAccount,
        DeleteAccount,
        Import,
    };

    std::shared_ptr<BalanceLogic> balances() const { return provider_->getLogic<BalanceLogic>(); }
    std::shared_ptr<TransactionLogic> transactions() const {
        return provider_->getLogic<TransactionLogic>();
    }

    // What a freshly opened profile needs before the ledger's logics run: its default currency.
    void adoptProvider() {
        auto currencies = provider_->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        provider_->setDefaultCurrency(currencies->getDefaultCurrency());
    }

    // Every queue empty and the main queue run: the figures stand still.
    void settle() { EXPECT_TRUE(fnd::testing::settleQueues(60)) << "the queues did not settle"; }

    // MARK: Random choices

    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random_)];
    }
    // An amount with two decimals between `low` and `high`.
    double amount(double low, double high) {
        return std::round(std::uniform_real_distribution<double>(low, high)(random_) * 100) / 100;
    }
    // A day between a year before the profile's "now" and a month after it, at a whole second.
    fnd::Date someDate() {
        const double now = fnd::Date::now().timeIntervalSince1970();
        return fnd::Date(static_cast<double>(std::uniform_int_distribution<int64_t>(
            static_cast<int64_t>(now) - 365 * 86400, static_cast<int64_t>(now) + 30 * 86400)(
            random_)));
    }
    std::string newKey(const char* prefix) {
        std::ostringstream key;
        key << prefix << "-" << ++keys_;
        return key.str();
    }

    // The live accounts of the kinds, in table order (as the pickers list them).
    Accounts activeAccounts(const std::set<int32_t>& kinds) {
        Accounts found;
        auto logic = balances();
        for (const OracleAccountRow& row : oracleAccountRows(database_)) {
            if (!row.deleted && kinds.count(static_cast<int32_t>(row.balanceType)) != 0) {
                if (auto account = logic->sharedAccount(row.key)) {
                    found.push_back(account);
                }
            }
        }
        return found;
    }
    static std::string currencyOf(const Balance& account) {
        auto currency = account.currency();
        return currency ? currency->key() : "";
    }
    static double rateOf(const Balance& account) {
        auto currency = account.currency();
        return currency ? currency->rate() : 1;
    }
    static Accounts sameCurrency(const Accounts& accounts, const Balance& as) {
        Accounts found;
        for (const auto& account : accounts) {
            if (currencyOf(*account) == currencyOf(as)) {
                found.push_back(account);
            }
        }
        return found;
    }
    std::shared_ptr<Categories> category(bool income) {
        static const std::vector<std::string> expenses = {"FOOD", "RENT", "FUN"};
        static const std::vector<std::string> incomes = {"SALARY", "GIFTS"};
        if (chance(0.2)) {
            return nullptr;
        }
        auto logic = provider_->getLogic<CategoryLogic>();
        return logic->getCategory(pick(income ? incomes : expenses));
    }

    // MARK: Shaping a transaction as the editor does

    // Gives the transaction a type, its accounts and amounts from the live accounts; false
    // when the accounts it needs are missing.
    bool shape(Transaction& t, int32_t type) {
        const Accounts cash = activeAccounts({Balance::kCashFlow, Balance::kCreditCard});
        if (cash.empty()) {
            return false;
        }
        t.setTransactionTypeIdentifier(type);
        t.setCashFlow(nullptr);
        t.setSecondCashFlow(nullptr);
        t.setAssets(nullptr);
        t.setLiabilities(nullptr);
        t.setSplitArray({});
        t.setSecondSum(0);
        t.setInterest(0);
        t.setPrincipal(0);
        t.setExtraPayment(0);
        t.setIsBalanceChange(false);
        switch (type) {
            case Transaction::kExpense:
            case Transaction::kIncome: {
                t.setCashFlow(pick(cash));
                const int lines = std::uniform_int_distribution<int>(1, 3)(random_);
                for (int i = 0; i < lines; ++i) {
                    t.addCategories(category(type == Transaction::kIncome))
                        ->setSum(amount(0.5, 250));
                }
                break;
            }
            case Transaction::kTransfer: {
                const Accounts all = activeAccounts({0, 1, 2, 3});
                if (all.size() < 2) {
                    return false;
                }
                auto source = pick(all);
                auto destination = pick(all);
                while (destination == source) {
                    destination = pick(all);
                }
                t.setCashFlow(source);
                t.setSecondCashFlow(destination);
                t.setSum(amount(1, 600));
                // The editor proposes the converted amount; the user may change it a little.
                const double converted =
                    t.sum() / rateOf(*source) * rateOf(*destination) * (chance(0.3) ? 1.02 : 1);
                t.setSecondSum(std::round(converted * 100) / 100);
                break;
            }
            case Transaction::kAssetIn:
            case Transaction::kAssetOut: {
                const Accounts assets = activeAccounts({Balance::kOtherAsset});
                if (assets.empty()) {
                    return false;
                }
                t.setCashFlow(pick(cash));
                t.setAssets(pick(assets));
                // Now and then a sale leaves the asset (sold off).
                t.setIsBalanceChange(type == Transaction::kAssetIn ? chance(0.85) : chance(0.8));
                t.addCategories(nullptr)->setSum(amount(5, 900));
                break;
            }
            case Transaction::kLiabilityGrows:
            case Transaction::kLiabilityPayment: {
                const Accounts liabilities =
                    activeAccounts(chance(0.8) ? std::set<int32_t>{Balance::kOtherLiability}
                                               : std::set<int32_t>{Balance::kCreditCard});
                if (liabilities.empty()) {
                    return false;
                }
                auto liability = pick(liabilities);
                Accounts payers;
                for (const auto& account : cash) {
                    if (account != liability) {
                        payers.push_back(account);
                    }
                }
                if (holds(OracleHold::OtherCurrencyLiabilityAmounts)) {
                    payers = sameCurrency(payers, *liability);
                }
                if (payers.empty()) {
                    return false;
                }
                t.setCashFlow(pick(payers));
                t.setLiabilities(liability);
                t.setIsBalanceChange(type == Transaction::kLiabilityPayment || chance(0.8));
                if (type == Transaction::kLiabilityGrows) {
                    t.addCategories(nullptr)->setSum(amount(5, 500));
                    break;
                }
                t.setInterest(chance(0.8) ? amount(0.01, 30) : 0);
                t.setExtraPayment(chance(0.3) ? amount(0.01, 80) : 0);
                const double owed = liability->sum();
                // Now and then a payment pays the loan off.
                const bool payOff = owed > t.extraPayment() + 1 && chance(0.25);
                t.setPrincipal(payOff ? std::round((owed - t.extraPayment()) * 100) / 100
                                      : amount(1, 300));
                t.addCategories(nullptr)->setSum(t.interest() + t.principal() + t.extraPayment());
                break;
            }
            default:
                return false;
        }
        t.setIsCleared(chance(0.6));
        return true;
    }

    int32_t someType() {
        static const std::vector<int32_t> types = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 4, 4, 5, 5, 6, 6, 6};
        return pick(types);
    }

    // The same accounts and type with new amounts.
    void changeAmounts(Transaction& t) {
        switch (t.transactionTypeIdentifier()) {
            case Transaction::kTransfer: {
                const double factor = amount(0.2, 2);
                t.setSum(std::round(t.sum() * factor * 100) / 100);
                t.setSecondSum(std::round(t.secondSum() * factor * 100) / 100);
                break;
            }
            case Transaction::kLiabilityPayment:
                t.setInterest(chance(0.5) ? amount(0.01, 30) : t.interest());
                t.setPrincipal(amount(1, 300));
                t.setExtraPayment(chance(0.3) ? amount(0.01, 80) : 0);
                if (!t.splitArray().empty()) {
                    t.splitArray().back()->setSum(t.interest() + t.principal() +
                                                  t.extraPayment());
                }
                break;
            default:
                for (const auto& line : t.splitArray()) {
                    line->setSum(amount(0.5, 400));
                }
                if (t.splitArray().empty()) {
                    t.addCategories(nullptr)->setSum(amount(0.5, 400));
                }
                break;
        }
    }

    std::string describe(const Transaction& t) const {
        static const char* const kinds[] = {"expense", "income",   "transfer",
                                            "asset buy", "asset sale", "liability growth",
                                            "loan payment", "opening", "adjustment"};
        const int32_t type = t.transactionTypeIdentifier();
        std::ostringstream text;
        text.precision(15);
        text << t.primaryKey() << " " << (type >= 0 && type <= 8 ? kinds[type] : "?") << " "
             << t.sum();
        if (type == Transaction::kTransfer) {
            text << " → " << t.secondSum();
        }
        if (type == Transaction::kLiabilityPayment) {
            text << " (interest " << t.interest() << ", principal " << t.principal()
                 << ", extra " << t.extraPayment() << ")";
        }
        for (const auto& key : {t.cashFlowPrimaryKey(), t.secondCashFlowPrimaryKey(),
                                t.assetsPrimaryKey(), t.liabilitiesPrimaryKey()}) {
            if (!key.empty()) {
                text << " " << key;
            }
        }
        if (type >= Transaction::kAssetIn && type <= Transaction::kLiabilityPayment &&
            !t.isBalanceChange()) {
            text << " (no balance change)";
        }
        text << (t.isCleared() ? " cleared" : " uncleared");
        if (auto date = t.date()) {
            text << " @" << static_cast<int64_t>(date->timeIntervalSince1970());
        }
        return text.str();
    }

    // MARK: Operations

    Operation someOperation() {
        if (options_.importStep && chance(options_.importShare)) {
            return Operation::Import;
        }
        static const std::vector<std::pair<Operation, int>> weights = {
            {Operation::Add, 34},          {Operation::Edit, 16},
            {Operation::Delete, 8},        {Operation::ToggleCleared, 9},
            {Operation::AddPlan, 4},       {Operation::PayPlan, 7},
            {Operation::UnpayPlan, 4},     {Operation::EditAccount, 6},
            {Operation::AddAccount, 2},    {Operation::HideAccount, 2},
            {Operation::RestoreAccount, 4}, {Operation::DeleteAccount, 2},
        };
        int total = 0;
        for (const auto& [operation, weight] : weights) {
            total += weight;
        }
        int roll = std::uniform_int_distribution<int>(0, total - 1)(random_);
        for (const auto& [operation, weight] : weights) {
            if (roll < weight) {
                return operation;
            }
            roll -= weight;
        }
        return Operation::Add;
    }

    std::string perform(Operation operation) {
        switch (operation) {
            case Operation::Add:
                return addTransaction();
            case Operation::Edit:
                return editTransaction();
            case Operation::Delete:
                return deleteTransaction();
            case Operation::ToggleCleared:
                return toggleCleared();
            case Operation::AddPlan:
                return addPlan();
            case Operation::PayPlan:
                return payPlan();
            case Operation::UnpayPlan:
                return unpayPlan();
            case Operation::EditAccount:
                return editAccount();
            case Operation::AddAccount:
                return addAccount();
            case Operation::HideAccount:
                return hideAccount();
            case Operation::RestoreAccount:
                return restoreAccount();
            case Operation::DeleteAccount:
                return deleteAccount();
            case Operation::Import:
                return importStatement();
        }
        return "";
    }

    // The import, then its accounts' figures: the row's (stored), the shared record's (memory)
    // and the plain count must be one figure.
    std::string importStatement() {
        settle();
        const OracleImport done = options_.importStep(
            provider_, random_, activeAccounts({Balance::kCashFlow, Balance::kCreditCard}));
        settle();
        std::map<std::string, OracleFigures> counted;
        if (auto failed = countOracleFigures(database_, counted)) {
            importMismatch_ = "the count failed: " + *failed + "\n";
            return done.note;
        }
        std::map<std::string, OracleAccountRow> rows;
        for (const auto& row : oracleAccountRows(database_)) {
            rows[row.key] = row;
        }
        std::ostringstream found;
        found.precision(15);
        for (const std::string& key : done.storedAccounts) {
            const auto row = rows.find(key);
            const auto account = balances()->sharedAccount(key);
            if (row == rows.end() || !account) {
                found << "account " << key << " of the import is not loaded\n";
                continue;
            }
            std::optional<double> stored;
            (void)database_.each("SELECT sum FROM balance WHERE primaryKey = ?1", {key},
                                 [&](sqlite3_stmt* s) { stored = sqlite3_column_double(s, 0); });
            const double count = counted[key].sum;
            if (!stored || !withinHalfUnit(*stored, count, row->second.places) ||
                !withinHalfUnit(account->sum(), count, row->second.places)) {
                found << "after the import, account " << key << ": stored "
                      << (stored ? std::to_string(*stored) : std::string("none")) << ", memory "
                      << account->sum() << ", recount " << count << "\n";
            }
        }
        importMismatch_ = found.str();
        return done.note;
    }

    static constexpr const char* kLiveRegistered =
        "SELECT primaryKey FROM transactions WHERE transactionClassType = 0 AND isDeleted = 0 "
        "AND transactionType BETWEEN 0 AND 6 ORDER BY rowid";

    std::string addTransaction() {
        auto t = Transaction::create();
        t->setPrimaryKey(newKey("T"));
        t->setTransactionClassType(Transaction::kClassRegistered);
        const int32_t type = someType();
        if (!shape(*t, type)) {
            return "add: no accounts for type " + std::to_string(type);
        }
        t->setDate(someDate());
        const bool saved = transactions()->saveTransaction(t, nullptr);
        return std::string(saved ? "add " : "add FAILED ") + describe(*t);
    }

    std::string editTransaction() {
        const auto keys = database_.keys(kLiveRegistered);
        if (keys.empty()) {
            return "edit: nothing to edit";
        }
        auto logic = transactions();
        auto stored = logic->getTransaction(pick(keys));
        if (!stored) {
            return "edit: transaction not found";
        }
        // The editor works on a copy: a change given up leaves the record as it was.
        auto before = std::dynamic_pointer_cast<Transaction>(stored->copyObject());
        auto t = std::dynamic_pointer_cast<Transaction>(stored->copyObject());
        const std::string was = describe(*t);
        const double roll = std::uniform_real_distribution<double>(0, 1)(random_);
        if (roll < 0.5) {
            changeAmounts(*t);
        } else if (roll < 0.7) {
            t->setDate(someDate());
        } else if (!shape(*t, someType())) {
            return "edit: no accounts for the new type";
        }
        if (chance(0.2)) {
            t->setIsCleared(!t->isCleared());
        }
        const bool saved = logic->saveTransaction(t, before);
        return std::string(saved ? "edit " : "edit FAILED ") + was + " ⇒ " + describe(*t);
    }

    std::string deleteTransaction() {
        const auto keys = database_.keys(kLiveRegistered);
        if (keys.empty()) {
            return "delete: nothing to delete";
        }
        auto logic = transactions();
        auto t = logic->getTransaction(pick(keys));
        if (!t) {
            return "delete: transaction not found";
        }
        const std::string was = describe(*t);
        const bool deleted = logic->deleteTransaction(t);
        return std::string(deleted ? "delete " : "delete FAILED ") + was;
    }

    std::string toggleCleared() {
        // The registered rows that touch a reconciling account, as a register lists them.
        std::string sql =
            "SELECT t.primaryKey FROM transactions t WHERE t.transactionClassType = 0 AND "
            "t.isDeleted = 0 AND EXISTS (SELECT 1 FROM balance b WHERE b.useReconcile = 1 AND "
            "b.isDeleted = 0 AND b.primaryKey IN (t.cashFlowPrimaryKey, "
            "t.secondCashFlowPrimaryKey, t.liabilitiesPrimaryKey))";
        if (holds(OracleHold::LoanPaymentClearedToggle)) {
            sql += " AND NOT (t.transactionType = 6 AND EXISTS (SELECT 1 FROM balance l WHERE "
                   "l.primaryKey = t.liabilitiesPrimaryKey AND l.useReconcile = 1))";
        }
        const auto keys = database_.keys(sql + " ORDER BY t.rowid");
        if (keys.empty()) {
            return "toggle: nothing to toggle";
        }
        auto logic = transactions();
        auto t = logic->getTransaction(pick(keys));
        if (!t) {
            return "toggle: transaction not found";
        }
        t->setIsCleared(!t->isCleared());
        logic->saveChangeCleared(t);
        return "toggle cleared " + describe(*t);
    }

    std::string addPlan() {
        const Accounts cash = activeAccounts({Balance::kCashFlow, Balance::kCreditCard});
        if (cash.empty()) {
            return "plan: no accounts";
        }
        auto plan = plannedSeries(newKey("P"), someDate(), 4, amount(5, 200));
        plan->setCashFlow(pick(cash));
        if (chance(0.3)) {
            plan->setTransactionTypeIdentifier(Transaction::kIncome);
            plan->splitArray().front()->setCategory(category(true));
        } else {
            plan->splitArray().front()->setCategory(category(false));
        }
        const bool saved = transactions()->saveTransaction(plan, nullptr);
        return std::string(saved ? "plan " : "plan FAILED ") + describe(*plan) + " monthly";
    }

    // Whether every account the transaction names is live.
    bool namesLiveAccounts(const Transaction& t) {
        auto logic = balances();
        for (const auto& key : {t.cashFlowPrimaryKey(), t.secondCashFlowPrimaryKey(),
                                t.assetsPrimaryKey(), t.liabilitiesPrimaryKey()}) {
            if (key.empty()) {
                continue;
            }
            auto account = logic->sharedAccount(key);
            if (!account || account->isDeleted()) {
                return false;
            }
        }
        return true;
    }

    std::string payPlan() {
        const auto keys = database_.keys(
            "SELECT primaryKey FROM transactions WHERE transactionClassType = 1 AND isDeleted = 0 "
            "AND COALESCE(planPrimaryKey, '') = '' ORDER BY rowid");
        if (keys.empty()) {
            return "pay: no plans";
        }
        auto logic = transactions();
        auto plan = logic->getObjectFromBase(pick(keys));
        if (!plan || !plan->date() || !namesLiveAccounts(*plan)) {
            return "pay: plan of a closed account";
        }
        const fnd::Date from = *plan->date();
        const auto occurrences = logic->generateOccurrenceOfTransaction(
            plan, from, fnd::Date(from.timeIntervalSince1970() + 400 * 86400));
        if (occurrences.empty()) {
            return "pay: every date paid";
        }
        auto occurrence = pick(occurrences);
        const bool conduct = chance(0.5);
        bool paid = true;
        if (conduct) {
            paid = logic->conductTransaction(occurrence) != nullptr;
        } else {
            paid = logic->markAsPaidTransaction(occurrence, std::nullopt);
        }
        return std::string(conduct ? "conduct " : "mark paid ") + (paid ? "" : "FAILED ") +
               describe(*occurrence);
    }

    std::string unpayPlan() {
        const auto keys = database_.keys(
            "SELECT t.primaryKey FROM transactions t JOIN transactions p ON p.primaryKey = "
            "t.planPrimaryKey WHERE t.transactionClassType = 0 AND t.isDeleted = 0 AND "
            "p.transactionClassType = 1 AND p.isDeleted = 0 ORDER BY t.rowid");
        if (keys.empty()) {
            return "unpay: nothing paid";
        }
        auto logic = transactions();
        auto paid = logic->getTransaction(pick(keys));
        if (!paid) {
            return "unpay: transaction not found";
        }
        const std::string was = describe(*paid);
        const bool rolledBack = logic->rollbackTransaction(paid) != nullptr;
        return std::string(rolledBack ? "unpay " : "unpay FAILED ") + was;
    }

    // The account editor's save of a new account with its opening balance.
    bool makeAccount(const std::string& key, int32_t type, const std::string& currencyKey,
                     bool reconciles, double opening, double limit) {
        auto currency = provider_->getLogic<CurrencyLogic>()->getCurrency(currencyKey);
        auto account = Balance::create();
        account->setPrimaryKey(key);
        account->setBalanceType(type);
        const fnd::Status status = balances()->saveObject(account, key, "1", "", currency,
                                                          opening, limit, true, reconciles, false);
        EXPECT_TRUE(status.ok()) << key;
        // The account list counts the figures of an account it shows for the first time.
        balances()->calcSumIfNeed({account});
        return status.ok();
    }

    std::string editAccount() {
        const Accounts accounts = activeAccounts({0, 1, 2, 3});
        if (accounts.empty()) {
            return "edit account: none";
        }
        auto account = pick(accounts);
        const double was = account->sum();
        const double typed = std::round((was + amount(-400, 400)) * 100) / 100;
        bool reconciles = account->useReconcile();
        if (account->isCashAccount() && chance(0.15)) {
            reconciles = !reconciles;
        }
        auto currency = std::dynamic_pointer_cast<Currency>(account->currency());
        const fnd::Status status =
            balances()->saveObject(account, account->name(), account->imageName(),
                                   account->description(), currency, typed, account->limit(),
                                   false, reconciles, account->defaultCleared());
        std::ostringstream text;
        text << "edit account " << (status.ok() ? "" : "FAILED ") << account->primaryKey()
             << " balance " << was << " → " << typed << (reconciles ? " reconciling" : "");
        return text.str();
    }

    std::string addAccount() {
        const int32_t type = std::uniform_int_distribution<int32_t>(0, 3)(random_);
        static const std::vector<std::string> currencies = {"EUR", "EUR", "USD", "JPY"};
        const std::string currency = pick(currencies);
        const std::string key = newKey("ACCOUNT");
        const bool reconciles = type <= Balance::kCreditCard && chance(0.5);
        const double opening = type == Balance::kCreditCard ? amount(0, 300) : amount(0, 2000);
        const bool made = makeAccount(key, type, currency, reconciles, opening,
                                      type == Balance::kCreditCard ? 1000 : 0);
        std::ostringstream text;
        text << "add account " << (made ? "" : "FAILED ") << key << " kind " << type << " "
             << currency << " opening " << opening << (reconciles ? " reconciling" : "");
        return text.str();
    }

    std::string hideAccount() {
        const Accounts accounts = activeAccounts({0, 1, 2, 3});
        if (accounts.size() < 4) {
            return "hide: too few accounts";
        }
        auto account = pick(accounts);
        const bool hidden = balances()->hideObject(account).ok();
        return std::string(hidden ? "hide " : "hide FAILED ") + account->primaryKey();
    }

    std::string restoreAccount() {
        std::vector<std::string> closed;
        for (const OracleAccountRow& row : oracleAccountRows(database_)) {
            if (row.deleted) {
                closed.push_back(row.key);
            }
        }
        if (closed.empty()) {
            return "restore: nothing closed";
        }
        auto account = balances()->sharedAccount(pick(closed));
        const bool restored = account && balances()->restoreObject(account).ok();
        return std::string(restored ? "restore " : "restore FAILED ") +
               (account ? account->primaryKey() : "?");
    }

    std::string deleteAccount() {
        const Accounts accounts = activeAccounts({0, 1, 2, 3});
        if (accounts.size() < 4) {
            return "delete account: too few accounts";
        }
        auto account = pick(accounts);
        const bool deleted = balances()->fullDeleteObject(account).ok();
        return std::string(deleted ? "delete account " : "delete account FAILED ") +
               account->primaryKey();
    }

    // MARK: Checkpoints

    void note(const std::string& operation) {
        recent_.push_back("#" + std::to_string(step_) + " " + operation);
        while (recent_.size() > 14) {
            recent_.pop_front();
        }
    }

    // The figures of every account as the account lists see them once they asked for the
    // figures not counted yet.
    std::map<std::string, OracleFigures> shownFigures(const std::vector<OracleAccountRow>& rows) {
        auto logic = balances();
        Accounts accounts;
        for (const OracleAccountRow& row : rows) {
            if (auto account = logic->sharedAccount(row.key)) {
                accounts.push_back(account);
            }
        }
        logic->calcSumIfNeed(accounts);
        settle();
        std::map<std::string, OracleFigures> figures;
        for (const auto& account : accounts) {
            figures[account->primaryKey()] = {account->sum(), account->clearedSum()};
        }
        return figures;
    }

    // The profile closed and opened again, its account lists read as the account screens
    // read them.
    std::map<std::string, OracleFigures> reopenedFigures(
        const std::vector<OracleAccountRow>& rows) {
        settle();
        provider_ = reopen_();
        if (!provider_) {
            ADD_FAILURE() << "the profile did not open again";
            return {};
        }
        adoptProvider();
        auto logic = balances();
        for (int32_t type = 0; type <= 3; ++type) {
            (void)logic->activeAccounts(type);
            (void)logic->deletedAccounts(type);
        }
        (void)logic->arrayHiddenBalance();
        return shownFigures(rows);
    }

    static double rounded(double value, int64_t places) {
        const double scale = std::pow(10.0, static_cast<double>(places));
        return std::round(value * scale) / scale;
    }

    // How figures are compared with the exact count. Registration adds amounts as they are and
    // a recount rounds its total to the currency's places, so the in-memory figure is the last
    // recount's rounded total plus the amounts registered since: where amounts converted from
    // another currency (with more places than the account's) came in, it may stand up to half
    // a unit of the last place from the exact count, and so may a reopened figure, which is
    // the exact count rounded. Every amount a walk stores is at its currency's places, so a
    // fault moves a figure by a whole unit or more. Without converted amounts a reopened
    // figure must be the count to the last place.
    static bool withinHalfUnit(double figure, double exact, int64_t places) {
        const double unit = std::pow(10.0, -static_cast<double>(places));
        return std::fabs(figure - exact) <= unit / 2 + 1e-9 * std::max(1.0, std::fabs(exact));
    }

    std::optional<std::string> checkpoint() {
        settle();
        const std::vector<OracleAccountRow> rows = oracleAccountRows(database_);
        const auto memory = shownFigures(rows);
        std::map<std::string, OracleFigures> counted;
        if (auto failed = countOracleFigures(database_, counted)) {
            return report("the count failed: " + *failed);
        }
        std::optional<std::string> unrounded;
        if (!holds(OracleHold::StoredAmountsRounded)) {
            unrounded = unroundedStoredAmount(database_);
        }
        const auto reopened = reopenedFigures(rows);
        std::ostringstream found;
        found.precision(15);
        for (const OracleAccountRow& row : rows) {
            const OracleFigures count = counted[row.key];
            const auto inMemory = memory.find(row.key);
            const auto afterOpen = reopened.find(row.key);
            if (inMemory == memory.end() || afterOpen == reopened.end()) {
                found << "account " << row.key << " is not loaded\n";
                continue;
            }
            const bool skipMemory = row.deleted && !row.hidden &&
                                    holds(OracleHold::DeletedAccountFigure);
            const auto memoryDiffers = [&](double figure, double exact) {
                return !withinHalfUnit(figure, exact, row.places);
            };
            const auto reopenedDiffers = [&](double figure, double exact) {
                return count.converted ? !withinHalfUnit(figure, exact, row.places)
                                       : rounded(figure, row.places) != rounded(exact, row.places);
            };
            bool wrong = (!skipMemory && memoryDiffers(inMemory->second.sum, count.sum)) ||
                         reopenedDiffers(afterOpen->second.sum, count.sum);
            if (row.reconciles) {
                wrong = wrong ||
                        (!skipMemory &&
                         memoryDiffers(inMemory->second.clearedSum, count.clearedSum)) ||
                        reopenedDiffers(afterOpen->second.clearedSum, count.clearedSum);
            }
            if (!wrong) {
                continue;
            }
            static const char* const kinds[] = {"cash-flow account", "credit card",
                                                "other asset", "other liability"};
            found << "account " << row.key << " ("
                  << (row.balanceType >= 0 && row.balanceType <= 3 ? kinds[row.balanceType]
                                                                   : "?")
                  << ", " << row.currency << (row.reconciles ? ", reconciling" : "")
                  << (row.deleted ? (row.hidden ? ", hidden" : ", deleted") : "") << ")\n"
                  << "  sum:     memory " << inMemory->second.sum
                  << (skipMemory ? " (not compared)" : "") << ", reopened "
                  << afterOpen->second.sum << ", recount " << count.sum << "\n";
            if (row.reconciles) {
                found << "  cleared: memory " << inMemory->second.clearedSum << ", reopened "
                      << afterOpen->second.clearedSum << ", recount " << count.clearedSum
                      << "\n";
            }
        }
        if (unrounded) {
            found << "a stored amount is not at its currency's places: " << *unrounded << "\n";
        }
        if (found.str().empty()) {
            return std::nullopt;
        }
        return report(found.str());
    }

    // The accounts whose computed figure departs from the count now, with the difference,
    // once the queues settled (so a traced walk runs its steps apart).
    void trace() {
        settle();
        std::map<std::string, OracleFigures> counted;
        if (countOracleFigures(database_, counted)) {
            return;
        }
        auto logic = balances();
        std::map<std::string, double> departing;
        for (const OracleAccountRow& row : oracleAccountRows(database_)) {
            auto account = logic->sharedAccount(row.key);
            if (!account || !account->calculateSum() || account->needRecalculateSum()) {
                continue;
            }
            const auto off = [&](double figure, double exact) {
                return withinHalfUnit(figure, exact, row.places) ? 0.0 : figure - exact;
            };
            const double sumOff = off(account->sum(), counted[row.key].sum);
            const double clearedOff =
                row.reconciles ? off(account->clearedSum(), counted[row.key].clearedSum) : 0;
            if (sumOff != 0 || clearedOff != 0) {
                departing[row.key] = sumOff * 1e6 + clearedOff;
                if (traced_[row.key] != departing[row.key]) {
                    std::printf("oracle trace #%d %s: sum off by %.2f, cleared off by %.2f after "
                                "%s\n",
                                step_, row.key.c_str(), sumOff, clearedOff,
                                recent_.back().c_str());
                }
            } else if (traced_.count(row.key) != 0 && traced_[row.key] != 0) {
                std::printf("oracle trace #%d %s: back in step\n", step_, row.key.c_str());
            }
        }
        traced_ = departing;
    }

    std::string report(const std::string& what) const {
        std::ostringstream text;
        text << "ledger oracle: seed " << options_.seed << ", step " << step_ << ":\n"
             << what << "last operations:\n";
        for (const std::string& operation : recent_) {
            text << "  " << operation << "\n";
        }
        text << "replay: ORVANE_ORACLE_SEED=" << options_.seed
             << " ORVANE_ORACLE_STEPS=" << step_;
        // Exact whatever the build holds back by default: all let in, then these held.
        std::string held;
        for (OracleHold hold : allOracleHolds()) {
            if (holds(hold)) {
                held += std::string(held.empty() ? "" : ",") + oracleHoldName(hold);
            }
        }
        if (!held.empty()) {
            text << " ORVANE_ORACLE_RELEASE=all ORVANE_ORACLE_HOLD=" << held;
        }
        return text.str();
    }

    OracleOptions options_;
    std::shared_ptr<DatabaseProvider> provider_;
    OracleDatabase database_;
    Reopen reopen_;
    std::mt19937 random_;
    int step_ = 0;
    int keys_ = 0;
    std::deque<std::string> recent_;
    std::map<std::string, double> traced_;
    // What disagreed right after the last import; empty while everything agrees.
    std::string importMismatch_;
};

// The fixture of a walk: a profile made from the template, "now" fixed at noon UTC on
// 15 June 2024, and the reopening the walk asks for.
class OracleWalkTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        fnd::Clock::install(clock);
    }
    void TearDown() override {
        fnd::Clock::install(nullptr);
        LedgerTest::TearDown();
    }

    static std::filesystem::path databasePath(const std::string& key) {
        return fnd::Sandbox::documents() / ("." + key) / "database.sql";
    }

    // Closes the open profile and opens the profile of the key; the fixture keeps it.
    std::shared_ptr<DatabaseProvider> openProfile(const std::string& key) {
        fnd::testing::settleQueues(60);
        provider->closeDatabase();
        provider = openLedgerProfile(key);
        model->environment->provider = provider;
        return provider;
    }

    std::shared_ptr<fnd::ManualClock> clock =
        std::make_shared<fnd::ManualClock>(utcDate(2024, 6, 15, 12));
    ScopedDefaultTimeZone utc{0};
};

}  // namespace orv::testing
