// TransactionLogic: read-only counts, sums and lookups the rest of the application asks of
// the `transactions` table (statistics, the import's check-number and category lookups, list
// totals, the date range and amount change of accounts, the amount of categories), and the
// owner assignment of transactions without a user.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/AmountChangeItemLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/AmountChangeItem.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace transaction_counts {

// Names the source in the errors built here and is handed to the savepoint and update helpers.
constexpr const char* kDomain = "TransactionLogic";

// Turns the first integer of a query into a count. A query that yields no value reads as 0, so
// callers cannot tell it from a true count of none.
int32_t countOf(const std::shared_ptr<BaseProvider>& provider, const std::string& sql,
                const std::vector<fnd::Value>& values = {}) {
    return static_cast<int32_t>(ledger_statements::firstInteger(provider, sql, values).value_or(0));
}

// Null entries are dropped, so the result can be shorter than the input and positions need not
// match. Order and duplicates are kept.
std::vector<std::string> keysOf(const std::vector<std::shared_ptr<Categories>>& categories) {
    std::vector<std::string> keys;
    for (const auto& category : categories) {
        if (category) {
            keys.push_back(category->primaryKey());
        }
    }
    return keys;
}

// Same rules as for categories. Callers test the result rather than the input for emptiness, so a
// list of nulls counts as no accounts.
std::vector<std::string> keysOf(const std::vector<std::shared_ptr<Balance>>& accounts) {
    std::vector<std::string> keys;
    for (const auto& account : accounts) {
        if (account) {
            keys.push_back(account->primaryKey());
        }
    }
    return keys;
}

// A missing provider, missing category logic and an empty key all end in null, so callers need a
// single check for a key that leads to no category.
std::shared_ptr<Categories> knownCategory(const std::shared_ptr<BaseProvider>& provider,
                                          const std::string& key) {
    auto categories = provider ? provider->getLogic<CategoryLogic>() : nullptr;
    return categories && !key.empty() ? categories->getCategory(key) : nullptr;
}

}  // namespace transaction_counts

namespace tcounts = transaction_counts;

// MARK: Counts

int32_t TransactionLogic::getTransactionsCount() {
    // No condition on the class, so planned and automatic transactions count along with the
    // registered ones. Types from 7 upwards and deleted rows are left out.
    return tcounts::countOf(provider(),
                            "SELECT count(`primaryKey`) FROM `transactions` WHERE `isDeleted` = 0 "
                            "AND `transactionType` < 7");
}

// Counts class 0. Rows marked deleted are included, unlike in the general count above.
int32_t TransactionLogic::getStatisticRegisteredTransactionsCount(
    const std::optional<fnd::Date>& from, const std::optional<fnd::Date>& to) {
    std::string sql =
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType` = 0";
    std::vector<fnd::Value> values;
    // The range applies when both ends are given, and both ends belong to it. With one end alone
    // the whole table is counted.
    if (from && to) {
        sql += " AND `date`>=? AND `date`<=?";
        values = {fnd::Value(*from), fnd::Value(*to)};
    }
    return tcounts::countOf(provider(), sql, values);
}

// Counts class 3, with both ends of the range included. Deleted rows count too, in contrast to the
// count for a single account.
int32_t TransactionLogic::getStatisticImportedTransactionsCount(fnd::Date from, fnd::Date to) {
    return tcounts::countOf(provider(),
                            "SELECT count(`primaryKey`) FROM `transactions` WHERE "
                            "`transactionClassType`=3 AND `date`>=? AND `date`<=?",
                            {fnd::Value(from), fnd::Value(to)});
}

// Class 2 alone, over the whole table and whatever the date; rows marked deleted are included.
int32_t TransactionLogic::getStatisticAutomaticTransactionsCount() {
    return tcounts::countOf(
        provider(),
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType`=2");
}

// Class 1 alone. The automatic ones are class 2 and have their own count, so the two figures do
// not overlap.
int32_t TransactionLogic::getStatisticPlannedTransactionsCount() {
    return tcounts::countOf(
        provider(),
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType`=1");
}

// A transaction counts if the account stands in any of three columns. The columns are joined by OR
// on one row, so an account that fills two of them still counts it once, while a transfer counts
// for both of its accounts.
int32_t TransactionLogic::transactionsCountForBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return 0;
    }
    const fnd::Value key(account->primaryKey());
    // The marks are positional, hence the same key three times.
    return tcounts::countOf(provider(),
                            "SELECT count(`primaryKey`) FROM `transactions` WHERE `isDeleted` = 0 "
                            "AND `transactionType` < 7 AND (`cashFlowPrimaryKey` = ? OR "
                            "`liabilitiesPrimaryKey` = ? OR `secondCashFlowPrimaryKey` = ?)",
                            {key, key, key});
}

// Looks at the first account column alone, so an imported transfer counts for the account it is
// booked from and not for the second one. Both dates are inclusive.
int32_t TransactionLogic::transactionsImportedCountForBalance(
    const std::shared_ptr<Balance>& account, fnd::Date from, fnd::Date to) {
    if (!account) {
        return 0;
    }
    return tcounts::countOf(
        provider(),
        "SELECT count(`primaryKey`) FROM `transactions` WHERE `transactionClassType`= 3 AND "
        "`isDeleted` = 0 AND `cashFlowPrimaryKey` = ? AND `transactionType` < 7 AND `date`>=? "
        "AND `date`<=?",
        {fnd::Value(account->primaryKey()), fnd::Value(from), fnd::Value(to)});
}

// The split rows are searched in a subquery instead of a join, so a transaction with two splits in
// the same category counts once.
int32_t TransactionLogic::csvTransactionsCountByCategory(const std::string& categoryKey) {
    return tcounts::countOf(
        provider(),
        "SELECT count(*) FROM `transactions` WHERE `importId`<>'' AND importType = 2 AND "
        "primaryKey IN (SELECT transactionsPrimaryKey FROM splitTransaction WHERE "
        "`categoryPrimaryKey`=?)",
        {fnd::Value(categoryKey)});
}

// MARK: Import lookups

TransactionLogic::TransactionPtr TransactionLogic::getTransactionByCheckNumber(
    const std::string& checkNumber, double sum, const std::shared_ptr<Balance>& cashFlow) {
    // Without an account there is nothing to match against, and the database is not asked.
    if (!cashFlow) {
        return nullptr;
    }
    const fnd::Value key(cashFlow->primaryKey());
    // The account may stand on either side of the transaction. The sum is compared for exact
    // equality, so the caller has to pass the amount just as it is stored, sign included. The
    // query gives no order, so among several matches no particular one is promised.
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE (`cashFlowPrimaryKey` = ? OR "
        "`secondCashFlowPrimaryKey` = ?) AND `checkNumber` = ? AND `sum` = ? AND `isDeleted` = 0",
        {key, key, fnd::Value(checkNumber), fnd::Value(sum)}, true);
}

std::optional<fnd::Date> TransactionLogic::getLastDateDCTransactionForCashFlow(
    const std::shared_ptr<Balance>& cashFlow) {
    if (!cashFlow) {
        return std::nullopt;
    }
    // One key serves both account columns. A row qualifies by a non-empty import id or by the
    // imported class, so either sign of an import is enough.
    const fnd::Value key(cashFlow->primaryKey());
    return firstDateOf(
        "SELECT `date` FROM `transactions` WHERE (`cashFlowPrimaryKey` = ? OR "
        "`secondCashFlowPrimaryKey` = ?) AND (importId <> '' OR `transactionClassType` = ?) AND "
        "`isDeleted` = 0 ORDER BY `date` limit 1",
        {key, key, fnd::Value(int32_t(Transaction::kClassImported))});
}

// Walks the imported splits of the two categories from the newest date backwards and returns the
// first whose key still leads to a category. Null means that neither was used or that no key could
// be resolved.
std::shared_ptr<Categories> TransactionLogic::getLastCategoryByCsvTransactions(
    const std::string& category1, const std::string& category2) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    std::shared_ptr<Categories> found;
    StatementPtr statement = owner->prepareStatement(
        "SELECT categoryPrimaryKey FROM `splitTransaction`,`transactions` WHERE "
        "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
        "(`importId`<>'' AND (`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?) AND importType "
        "= 2) ORDER BY date DESC");
    // The step call is given `statement`; columns are read and the statement is finalized through
    // this second handle, which is not reassigned.
    const StatementPtr keep = statement;
    if (statement &&
        statement->bindValues({fnd::Value(category1), fnd::Value(category2)}) == SQLITE_OK) {
        // Keys the category logic does not know are passed over.
        while (!found && owner->sqlite3_step(statement) == SQLITE_ROW) {
            found = tcounts::knownCategory(owner, statementColumnString(keep, 0));
        }
    }
    // Reached after a failed bind as well, so a prepared statement is released on each way out
    // from here.
    owner->sqlite_finalize(keep);
    return found;
}

// Considers the newest matching row alone: if its category is unknown the answer is null, where
// the search without a payee would go on to older rows. The payee is lower-cased before it is
// compared, so it matches lower-case text in the csv table.
std::shared_ptr<Categories> TransactionLogic::getLastCategoryByCsvTransactionsForPayee(
    const std::string& payee, const std::string& category1, const std::string& category2) {
    auto owner = provider();
    const auto key = ledger_statements::firstText(
        owner,
        "SELECT categoryPrimaryKey FROM `splitTransaction`,`transactions` WHERE "
        "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
        "(`importId`<>'' AND (`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?) AND importId in "
        "(SELECT primaryKey FROM csv WHERE payee = ?)) AND importType = 2 ORDER BY date DESC",
        {fnd::Value(category1), fnd::Value(category2),
         fnd::Value(fnd::UnicodeString::lowercase(payee))});
    return key ? tcounts::knownCategory(owner, *key) : nullptr;
}

// Collects the categories that earlier imports gave to a payee, limited to income or expense. A
// missing or empty payee gives an empty list without a query. The statement sets no order, so
// callers cannot rely on one.
std::vector<std::shared_ptr<Categories>> TransactionLogic::getCategoryArrayByCsvTransactionPayee(
    const std::optional<std::string>& payee,
    const std::optional<std::vector<std::shared_ptr<Categories>>>& categoryArray, bool isIncome) {
    std::vector<std::shared_ptr<Categories>> result;
    auto owner = provider();
    if (!owner || !payee || payee->empty()) {
        return result;
    }
    std::string sql =
        "SELECT DISTINCT splitTransaction.categoryPrimaryKey FROM splitTransaction JOIN "
        "transactions WHERE transactionsPrimaryKey = transactions.primaryKey AND `importId`<>'' "
        "AND importType = 2 AND importId IN (SELECT primaryKey FROM csv WHERE payee = ?)";
    std::vector<fnd::Value> values{fnd::Value(fnd::UnicodeString::lowercase(*payee))};
    // An absent or empty array means no restriction. An array holding nothing but nulls is not
    // empty: it still adds the condition, with no keys to match.
    if (categoryArray && !categoryArray->empty()) {
        // The keys travel as one bound list, so the text does not change with their number. Only
        // two texts can arise, with and without this condition, which lets the prepared statement
        // be used again.
        sql += " AND categoryPrimaryKey IN (SELECT value FROM json_each(?))";
        values.push_back(ledger_statements::keyList(tcounts::keysOf(*categoryArray)));
    }
    // Asked line by line when a statement's categories are guessed: kept prepared.
    StatementPtr statement = owner->prepareCachedStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            auto category = tcounts::knownCategory(owner, statementColumnString(keep, 0));
            // Unknown keys and categories of the other side are dropped. DISTINCT compares keys;
            // the search in the result also covers two keys that lead to the same category object.
            if (category && category->isIncome() == isIncome &&
                std::find(result.begin(), result.end(), category) == result.end()) {
                result.push_back(category);
            }
        }
    }
    if (keep) {
        // A statement from the cache goes back through the cache's own call, not through the plain
        // finalize used for the others.
        owner->finalizeCachedStatement(keep);
    }
    return result;
}

// MARK: Owners

bool TransactionLogic::hasUnownedTransactions() {
    // Asks for a constant from the first matching row, so the presence of a value is the answer
    // and the search can stop there. A missing owner may be stored as NULL or as empty text, and
    // both count.
    return ledger_statements::firstInteger(
               provider(),
               "SELECT 1 FROM `transactions` WHERE `userId` IS NULL OR `userId` = '' LIMIT 1")
        .has_value();
}

// Gives all transactions without an owner to one user, first in the table and then in the cached
// objects. Without a provider it returns an error; a failed write returns its status and leaves
// the cached objects alone.
fnd::Status TransactionLogic::setOwnerToUnownedTransactions(const std::string& userKey) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(tcounts::kDomain, -1);
    }
    std::vector<std::string> keys;
    fnd::Status status = ledger_statements::inSavepoint(owner, tcounts::kDomain, [&] {
        // Keeps the list right even if the block should be run more than once.
        keys.clear();
        // The keys have to be read before the update, after which no row would match the
        // condition. Reading them in the same savepoint ties the list to the rows being updated.
        StatementPtr statement = owner->prepareStatement(
            "SELECT `primaryKey` FROM `transactions` WHERE `userId` IS NULL OR `userId` = ''");
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        owner->sqlite_finalize(keep);
        return ledger_statements::run(
            owner, tcounts::kDomain,
            "UPDATE `transactions` SET `userId` = ? WHERE `userId` IS NULL OR `userId` = ''",
            {fnd::Value(userKey)});
    });
    if (!status.ok()) {
        return status;
    }
    // A cached record keeps the empty owner its next save would write back.
    for (const auto& key : keys) {
        auto cached = std::dynamic_pointer_cast<Transaction>(owner->getObject(key, "Transaction"));
        // An object that has an owner by now keeps it; only an empty one is filled in.
        if (cached && cached->userId().empty()) {
            cached->setUserId(userKey);
        }
    }
    return status;
}

// MARK: Totals and ranges

std::map<int64_t, double> TransactionLogic::calculateTotalForTransactions(
    const TransactionList& transactions) {
    // A side appears in the map only if some transaction counted towards it, so callers must allow
    // for a missing entry.
    std::map<int64_t, double> totals;
    for (const auto& transaction : transactions) {
        if (!transaction) {
            continue;
        }
        const int32_t type = transaction->transactionTypeIdentifier();
        // Asset and liability types count towards a side only when they carry a category. A
        // liability payment of 100 with a category adds 100 to the expense total; without one it
        // is passed over. Plain expenses and incomes count either way.
        const bool categorised = transaction->firstCategoryInSplit() != nullptr;
        int64_t side = 0;
        if (type == Transaction::kExpense ||
            (categorised &&
             (type == Transaction::kAssetIn || type == Transaction::kLiabilityPayment))) {
            side = kTotalExpense;
        } else if (type == Transaction::kIncome ||
                   (categorised &&
                    (type == Transaction::kAssetOut || type == Transaction::kLiabilityGrows))) {
            side = kTotalIncome;
        } else {
            continue;
        }
        // Sums in the default currency, so transactions of different accounts can be added up.
        totals[side] += transaction->defaultCurrencySum();
    }
    return totals;
}

// Prepares the query for the earliest or latest date over a set of accounts. The caller owns the
// statement and has to finalize it. Null stands for no provider, no accounts, an unaccepted
// expression or a failed prepare or bind.
StatementPtr TransactionLogic::statementForFetchAllTransactionsColumns(
    const std::string& columns, const std::vector<std::shared_ptr<Balance>>& balances) {
    auto owner = provider();
    const std::vector<std::string> keys = tcounts::keysOf(balances);
    // Only the expressions its callers use: the text goes into the statement.
    if (!owner || keys.empty() || (columns != "MIN(date)" && columns != "MAX(date)")) {
        return nullptr;
    }
    // Which column holds the second account depends on the type. With the values bound below, type
    // 2 uses the second cash flow, 3 and 4 the asset, 5 and 6 the liability. Other types yield
    // NULL, which matches no key, so they are found through their first account alone.
    const std::string secondAccount =
        "(CASE WHEN transactionType = ?1 THEN secondCashFlowPrimaryKey WHEN transactionType = ?2 "
        "OR transactionType = ?3 THEN assetsPrimaryKey WHEN transactionType = ?4 OR "
        "transactionType = ?5 THEN liabilitiesPrimaryKey END)";
    std::string condition;
    // Numbered marks let one bound key serve both halves of the condition.
    if (keys.size() == 1) {
        condition = "(cashFlowPrimaryKey = ?6) OR (" + secondAccount + " = ?6)";
    } else {
        std::string marks;
        for (size_t i = 0; i < keys.size(); ++i) {
            // Account marks begin at 6, after the five types. Three accounts give "?6,?7,?8", and
            // both lists repeat these marks, so each key is bound once.
            marks += (i == 0 ? "?" : ",?") + std::to_string(6 + i);
        }
        condition =
            "(cashFlowPrimaryKey IN (" + marks + ")) OR (" + secondAccount + " IN (" + marks + "))";
    }
    // The order is fixed by the marks: ?1 to ?5 take the types 2 to 6, and the account keys must
    // follow from ?6 on.
    std::vector<fnd::Value> values{fnd::Value(int64_t(2)), fnd::Value(int64_t(3)),
                                   fnd::Value(int64_t(4)), fnd::Value(int64_t(5)),
                                   fnd::Value(int64_t(6))};
    for (const auto& key : keys) {
        values.emplace_back(key);
    }
    StatementPtr statement =
        owner->prepareStatement("SELECT " + columns + " FROM transactions WHERE " + condition);
    if (statement && statement->bindValues(values) != SQLITE_OK) {
        // Released here because the caller receives null and would have nothing to finalize.
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

std::shared_ptr<BDateRange> TransactionLogic::fetchAllTransactionsDateRangeForBalances(
    const std::vector<std::shared_ptr<Balance>>& balances) {
    auto owner = provider();
    // Null says there was nothing to ask about. Accounts without transactions get a range built
    // from two absent dates instead.
    if (!owner || tcounts::keysOf(balances).empty()) {
        return nullptr;
    }
    auto dateOf = [&](const std::string& columns) -> std::optional<fnd::Date> {
        StatementPtr statement = statementForFetchAllTransactionsColumns(columns, balances);
        const StatementPtr keep = statement;
        std::optional<fnd::Date> date;
        if (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            const double seconds = statementColumnDouble(keep, 0);
            // MIN and MAX over no rows still return one row, holding NULL, which reads as 0. Zero
            // is therefore taken as no date.
            if (seconds != 0) {
                date = fnd::Date(seconds);
            }
        }
        owner->sqlite_finalize(keep);
        return date;
    };
    const auto start = dateOf("MIN(date)");
    const auto end = dateOf("MAX(date)");
    return BDateRange::dateRangeWithStartDate(start, end);
}

// MARK: Amounts

double TransactionLogic::calculateAmountFromDate(
    fnd::Date from, const std::vector<std::shared_ptr<Balance>>& balances,
    const std::shared_ptr<Currency>& currency) {
    // Adds up how much the given accounts changed from a date until the end of today, in the given
    // currency. The recorded changes are gathered per account first and converted at the end, one
    // sum per account.
    const std::vector<std::string> keys = tcounts::keysOf(balances);
    if (keys.empty()) {
        return 0;
    }
    // The last full second of today: midnight plus 86400 minus 1 gives 23:59:59, so changes dated
    // later today are included.
    const fnd::Date end(OVDateBounds::startOfDay(fnd::Date::now()).timeIntervalSince1970() + 86400 -
                        1);
    std::map<std::string, std::shared_ptr<Balance>> byKey;
    for (const auto& account : balances) {
        if (account) {
            // The first entry for a key wins, so an account listed twice is counted once.
            byKey.emplace(account->primaryKey(), account);
        }
    }
    std::map<std::string, double> amounts;
    auto move = [&](const std::string& key, double amount) {
        // A change can touch an account that was not asked for; that side is ignored. A transfer
        // of 100 out of a listed account to an unlisted one gives -100, while between two listed
        // accounts in one currency the sides cancel out.
        if (byKey.count(key) != 0) {
            amounts[key] += amount;
        }
    };
    auto owner = provider();
    auto changes = owner ? owner->getLogic<AmountChangeItemLogic>() : nullptr;
    if (!changes) {
        return 0;
    }
    changes->enumerateAmountChangeItemFromDate(
        from, end, keys, [&](const std::shared_ptr<AmountChangeItem>& change, bool*) {
            const AmountChangeItem& item = *change;
            const std::string& first = item.balancePrimaryKey();
            const std::string& second = item.secondBalancePrimaryKey();
            switch (item.transactionType()) {
                case Transaction::kExpense:
                    move(first, -item.sum());
                    break;
                case Transaction::kIncome:
                    move(first, item.sum());
                    break;
                case Transaction::kTransfer:
                case Transaction::kLiabilityPayment:
                    move(first, -item.sum());
                    // The second side moves by its own sum, which need not equal the first.
                    move(second, item.secondSum());
                    break;
                case Transaction::kAssetIn:
                    move(first, -item.sum());
                    // The second side moves only if the change is marked as a balance change. With
                    // a sum of 100 the first account loses 100 either way.
                    if (item.isBalanceChange()) {
                        move(second, item.secondSum());
                    }
                    break;
                case Transaction::kAssetOut:
                case Transaction::kLiabilityGrows:
                    move(first, item.sum());
                    if (item.isBalanceChange()) {
                        // The reverse of the asset purchase: the first account gains and the
                        // second one falls.
                        move(second, -item.secondSum());
                    }
                    break;
                case Transaction::kOpeningBalance:
                case Transaction::kBalanceAdjustment: {
                    // The account itself is needed here, because the sign depends on its type. On
                    // a credit card or other liability the sum counts as debt, so an opening
                    // balance of 500 enters as -500.
                    auto account = byKey.find(first);
                    if (account == byKey.end()) {
                        break;
                    }
                    const int32_t kind = account->second->balanceType();
                    const bool debt =
                        kind == Balance::kCreditCard || kind == Balance::kOtherLiability;
                    move(first, debt ? -item.sum() : item.sum());
                    break;
                }
                default:
                    break;
            }
        });
    double total = 0;
    for (const auto& [key, account] : byKey) {
        // Runs over the accounts, not the gathered amounts, so an account without changes simply
        // contributes 0.
        const double amount = amounts[key];
        auto own = account->currency();
        // Converts only between two known, different currencies. With no target currency, or an
        // account without one, the amount is added as it stands.
        if (currency && own && !own->isEqualToCurrency(*currency)) {
            total += currency->convertSum(amount, *own);
        } else {
            total += amount;
        }
    }
    return total;
}

double TransactionLogic::calculateAmountFromDate(
    fnd::Date from, fnd::Date to, const std::vector<std::shared_ptr<Categories>>& categories,
    const std::shared_ptr<Currency>& currency, std::optional<fnd::Date>* maxTransactionDate,
    fnd::Error* error) {
    auto owner = provider();
    if (!owner) {
        // Neither output argument is written on this path or when the statement cannot be
        // prepared, so callers should give both a starting value.
        return 0;
    }
    // Sums the splits, not the transactions: of 100 split into 60 and 40, a query for the first
    // category counts 60. Grouping by the account's currency leaves one conversion per currency.
    // Transactions without an account row drop out through the join, and a deleted account still
    // counts if it is hidden.
    StatementPtr statement = owner->prepareStatement(
        "SELECT MAX(tr.date) AS date, SUM(split.sum) AS sum, b.currencyKey FROM transactions AS "
        "tr INNER JOIN balance AS b ON tr.cashFlowPrimaryKey = b.primaryKey INNER JOIN "
        "splitTransaction AS split ON tr.primaryKey = split.transactionsPrimaryKey WHERE "
        "tr.isDeleted = 0 AND (b.isDeleted = 0 OR b.isHidden = 1) AND (tr.date BETWEEN ? AND ?) "
        "AND split.categoryPrimaryKey IS NOT NULL AND split.categoryPrimaryKey <> '' AND "
        "split.categoryPrimaryKey IN (SELECT value FROM json_each(?)) AND "
        "(tr.transactionClassType = 0 OR tr.transactionClassType = 3) GROUP BY b.currencyKey "
        "ORDER BY date DESC");
    if (!statement) {
        return 0;
    }
    const StatementPtr keep = statement;
    auto currencies = owner->getLogic<CurrencyLogic>();
    double result = 0;
    std::optional<fnd::Date> latest;
    // One variable carries the bind result and then the step results. Whatever goes wrong in
    // either place leaves a value other than SQLITE_DONE for the check after the loop.
    int step = statement->bindValues({fnd::Value(from), fnd::Value(to),
                                      ledger_statements::keyList(tcounts::keysOf(categories))});
    if (step == SQLITE_OK) {
        while ((step = owner->sqlite3_step(statement)) == SQLITE_ROW) {
            const double seconds = statementColumnDouble(keep, 0);
            // Each row has the latest date of its own currency; the latest of them all is kept.
            if (seconds != 0 && (!latest || seconds > latest->timeIntervalSince1970())) {
                latest = fnd::Date(seconds);
            }
            const std::string key = statementColumnString(keep, 2);
            auto own = currencies ? currencies->getCurrency(key) : nullptr;
            const double sum = statementColumnDouble(keep, 1);
            if (!own) {
                OV_LOG_WARN("Unknown currencyKey '" + key + "'");
            }
            // A row of an unknown currency counts unconverted.
            result += currency && own ? currency->convertSum(sum, *own) : sum;
        }
    }
    owner->sqlite_finalize(keep);
    if (step != SQLITE_DONE) {
        // The rows read so far are a part of the sum only.
        OV_LOG_ERROR("TransactionLogic: the amount of categories stopped at SQLite result " +
                     std::to_string(step));
        // The partial sum is still returned, so this error is the caller's only sign that it is
        // incomplete. On success the argument is left as it was.
        if (error) {
            *error = fnd::Error(tcounts::kDomain, step);
        }
    }
    // Written after a failed read too, and set to no value when no dated row was found.
    if (maxTransactionDate) {
        *maxTransactionDate = latest;
    }
    return result;
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransactionsWithCategories(
    const std::vector<std::shared_ptr<Categories>>& categories, fnd::Date toDate) {
    // Extended to the end of the day, so transactions later on the given date are included. There
    // is no lower limit, so overdue ones are returned as well.
    const fnd::Date end = OVDateBounds::endOfDay(toDate);
    TransactionList planned;
    // Classes 1 and 2 are preselected in the query. The subquery keeps a transaction with several
    // matching splits from being returned more than once.
    for (const auto& transaction : transactionsOf(
             "SELECT * FROM `transactions` WHERE isDeleted = 0 AND (`transactionClassType` = 1 OR "
             "`transactionClassType` = 2) AND `date`<= ? AND primaryKey IN (SELECT "
             "transactionsPrimaryKey FROM splitTransaction WHERE `categoryPrimaryKey` IN (SELECT "
             "value FROM json_each(?)))",
             {fnd::Value(end), ledger_statements::keyList(tcounts::keysOf(categories))}, true)) {
        // The object has the last word: a row of a matching class is dropped if it does not report
        // itself as planned.
        if (transaction->isPlanned()) {
            planned.push_back(transaction);
        }
    }
    return planned;
}

}  // namespace orv
