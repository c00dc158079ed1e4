/*
 * Builds and runs the SQL that derives an account's balance from its transactions. termsOf
 * describes each balance type as a list of signed terms, and both kinds of statement are made from
 * it: currentBalanceSql joins the terms into one statement for the balance now, while
 * beforeTermSql gives one statement per term for the balance up to a cut-off. The getSumForObject
 * overloads bind the values, add up and round to the account's currency. They return the figure
 * without storing it in the account.
 */
#include <cmath>
#include <string>
#include <vector>

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/LedgerStatements.h"
#include "app/model/Balance.h"
#include "app/model/Currency.h"
#include "app/model/RoundingMethods.h"
#include "app/model/Transaction.h"

namespace orv {

namespace balance_sums {

// One term of an account's balance: a signed amount of the transactions of some types that
// name the account in one column.
struct Term {
    const char* amount;  // SQL of the amount, signed
    const char* column;  // the account column that names the account
    // The column and the type list go into the SQL text as they stand, so they must stay constants
    // from the table below and not come from input.
    const char* types;   // the transaction types, as an SQL list
    bool balanceChange;  // only transactions that change the asset or liability itself
};

// The terms of each balance type (cash-flow account, credit card, other asset, other
// liability).
const std::vector<Term>& termsOf(int32_t balanceType) {
    // The balance type is the index, so the order of the rows must not change. A type 2
    // transaction with sum 100 and secondSum 90 gives a cash-flow account -100 when it stands in
    // the first column and +90 in the second. For a credit card the signs are turned round: a type
    // 0 amount of 40 and a type 1 amount of 25 give 40 - 25 = 15, where a cash-flow account would
    // get -15.
    static const std::vector<std::vector<Term>> terms = {
        {{"`sum`", "cashFlowPrimaryKey", "1, 4, 5, 7, 8", false},
         {"`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "0, 2, 3, 6", false}},
        {{"`sum`", "cashFlowPrimaryKey", "0, 2, 3, 6, 7, 8", false},
         {"`sum`", "liabilitiesPrimaryKey", "5", true},
         {"-`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "1, 4, 5", false},
         {"-(`principal` + `extraPayment`)", "liabilitiesPrimaryKey", "6", false}},
        {{"`sum`", "assetsPrimaryKey", "3", true},
         {"`sum`", "cashFlowPrimaryKey", "7, 8", false},
         {"`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "2", false},
         {"-`sum`", "assetsPrimaryKey", "4", true}},
        {{"`sum`", "liabilitiesPrimaryKey", "5", true},
         {"`sum`", "cashFlowPrimaryKey", "2, 7, 8", false},
         {"-(`principal` + `extraPayment`)", "liabilitiesPrimaryKey", "6", false},
         {"-`secondSum`", "secondCashFlowPrimaryKey", "2", false}},
    };
    static const std::vector<Term> none;
    return balanceType >= 0 && balanceType < static_cast<int32_t>(terms.size())
               ? terms[static_cast<size_t>(balanceType)]
               : none;
}

constexpr const char* kCounted = "(`transactionClassType`=0 OR `transactionClassType`=3)";

// The date an other asset counts from: that of its latest sale that leaves it, else any
// transaction with a date.
std::string assetResetCondition(const std::string& cleared) {
    // The argument is an SQL prefix that is either empty or ends in AND, and it must name the
    // tmpTransaction alias, since the outer query reads the same table. The text is used twice
    // below, and the numbered ?1 lets one bound key serve both uses and the outer condition.
    const std::string sale = "FROM transactions AS tmpTransaction WHERE " + cleared +
                             "tmpTransaction.assetsPrimaryKey = ?1 AND "
                             "tmpTransaction.transactionType = 4 AND "
                             "tmpTransaction.isBalanceChange = 0 AND "
                             "(tmpTransaction.`transactionClassType`=0 OR "
                             "tmpTransaction.`transactionClassType`=3) AND "
                             "tmpTransaction.`isDeleted`=0";
    // With sales at dates 100 and 200, transactions dated 200 or later count, those at 200
    // included, and one at 150 is left out.
    return "CASE EXISTS(SELECT 1 " + sale + ") WHEN 1 THEN (date >= (SELECT tmpTransaction.date " +
           sale + " ORDER BY tmpTransaction.date DESC LIMIT 1)) WHEN 0 THEN date END";
}

std::string currentBalanceSql(int32_t balanceType, bool cleared, bool isHidden) {
    const std::vector<Term>& terms = termsOf(balanceType);
    if (terms.empty()) {
        return {};
    }
    const std::string clearedPrefix = cleared ? "`isCleared` = 1 AND " : "";
    std::string parts;
    for (const Term& term : terms) {
        std::string part = std::string("SELECT ") + term.amount +
                           " AS daySum FROM `transactions` WHERE " + clearedPrefix + kCounted +
                           " AND `isDeleted`=0 AND `" + term.column +
                           "`=?1 AND transactionType IN (" + term.types + ")";
        if (term.balanceChange) {
            part += " AND isBalanceChange=1";
        }
        if (balanceType == Balance::kOtherAsset) {
            part +=
                " AND " + assetResetCondition(cleared ? "tmpTransaction.`isCleared` = 1 AND " : "");
        }
        // UNION ALL keeps equal rows; a plain UNION would merge two amounts of 5 into one and give
        // 5 instead of 10.
        parts += (parts.empty() ? "" : " UNION ALL ") + part;
    }
    if (isHidden) {
        // A hidden account also counts its deleted transactions of types 7 and 8, which the terms
        // above leave out through their isDeleted=0 condition.
        parts += std::string(" UNION ALL SELECT `sum` AS daySum FROM `transactions` WHERE ") +
                 clearedPrefix + kCounted +
                 " AND `isDeleted`=1 AND cashFlowPrimaryKey=?1 AND transactionType IN (7, 8)";
    }
    return "SELECT SUM(daySum) FROM (" + parts + ")";
}

// The statement of one term's sum before the cut-off: ?1 the account, ?2 the cut-off date, ?3
// the transaction's key when there is one.
std::string beforeTermSql(const Term& term, int32_t balanceType, bool cleared, bool byTransaction,
                          bool includeTransactions) {
    std::string sql = std::string("SELECT SUM(") + term.amount + ") FROM `transactions` WHERE " +
                      (cleared ? "`isCleared` = 1 AND " : "") + kCounted +
                      " AND `isDeleted` = 0 AND `" + term.column + "`=?1 AND transactionType IN (" +
                      term.types + ")";
    if (term.balanceChange) {
        sql += " AND isBalanceChange=1";
    }
    if (byTransaction && includeTransactions) {
        // At an equal date the rowid decides, so the transaction itself and those with a lower
        // rowid count. If its key is not in the table, the subquery gives NULL and just the
        // earlier dates remain.
        sql +=
            " AND (`date` < ?2 OR (`date` = ?2 AND rowid <= (SELECT rowid FROM `transactions` "
            "WHERE `primaryKey` = ?3)))";
    } else {
        sql += " AND `date` < ?2";
        if (byTransaction) {
            // The date test alone would let the transaction in when its stored row has an earlier
            // date than the object passed in. This also keeps ?3 in use in both branches, matching
            // the three values bound whenever there is a transaction.
            sql += " AND `primaryKey` <> ?3";
        }
    }
    if (balanceType == Balance::kOtherAsset) {
        // The latest sale before the cut-off, whatever its class or deletion mark.
        const std::string sale =
            std::string("FROM transactions AS tmpTransaction WHERE ") +
            (cleared ? "tmpTransaction.isCleared = 1 AND " : "") +
            "tmpTransaction.assetsPrimaryKey = ?1 AND tmpTransaction.transactionType = 4 AND "
            "tmpTransaction.isBalanceChange = 0 AND tmpTransaction.date < ?2";
        sql += " AND CASE EXISTS(SELECT 1 " + sale +
               ") WHEN 1 THEN (date >= (SELECT tmpTransaction.date " + sale +
               " ORDER BY tmpTransaction.date DESC LIMIT 1)) WHEN 0 THEN date END";
    }
    return sql;
}

double roundedForAccount(double sum, const Balance& account) {
    const auto currency = account.currency();
    // Rounding comes after the adding, so binary residue such as 0.1 + 0.2 = 0.30000000000000004
    // ends as 0.3. An account without a currency gets 2 places.
    return RoundingMethods::bankingRounding(
        sum, currency ? static_cast<int>(currency->decimalPlaces()) : 2);
}

}  // namespace balance_sums

double BalanceLogic::getSumForObject(const std::shared_ptr<Balance>& account, bool cleared,
                                     bool isHidden) {
    if (!account) {
        return 0;
    }
    const std::string sql =
        balance_sums::currentBalanceSql(account->balanceType(), cleared, isHidden);
    if (sql.empty()) {
        return 0;
    }
    // SUM over no rows is NULL, and a result without a value becomes 0 here, so callers cannot
    // tell an account without transactions from a count that gave nothing.
    const double sum =
        ledger_statements::firstDouble(provider(), sql, {fnd::Value(account->primaryKey())})
            .value_or(0);
    return balance_sums::roundedForAccount(sum, *account);
}

double BalanceLogic::getSumForObject(const std::shared_ptr<Balance>& account,
                                     const std::shared_ptr<Transaction>& beforeTransaction,
                                     const std::optional<fnd::Date>& orDate, bool cleared,
                                     bool includeTransactions) {
    if (!account || (!beforeTransaction && !orDate)) {
        return 0;
    }
    std::optional<fnd::Date> cutOff = beforeTransaction ? beforeTransaction->date() : orDate;
    // A given transaction takes precedence over orDate. The cut-off is floored to whole seconds,
    // so 1000.7 becomes 1000 and a row dated 1000 fails the strict date < ?2 test. A transaction
    // without a date gives a cut-off of 0.
    const auto seconds =
        static_cast<int64_t>(std::floor(cutOff ? cutOff->timeIntervalSince1970() : 0));
    std::vector<fnd::Value> values = {fnd::Value(account->primaryKey()), fnd::Value(seconds)};
    if (beforeTransaction) {
        values.emplace_back(beforeTransaction->primaryKey());
    }
    double sum = 0;
    for (const auto& term : balance_sums::termsOf(account->balanceType())) {
        sum += ledger_statements::firstDouble(
                   provider(),
                   balance_sums::beforeTermSql(term, account->balanceType(), cleared,
                                               beforeTransaction != nullptr, includeTransactions),
                   values)
                   .value_or(0);
    }
    return balance_sums::roundedForAccount(sum, *account);
}

double BalanceLogic::getSumForBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return 0;
    }
    // The stored figure is used once storeFigures has set calculateSum, even if a newer recount is
    // waiting; before that the sum is counted afresh.
    return account->calculateSum() ? account->sum() : getSumForObject(account, false);
}

}  // namespace orv
