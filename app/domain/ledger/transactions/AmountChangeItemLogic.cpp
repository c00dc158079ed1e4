/*
 * Reads ledger transactions from SQLite as a date-ordered series of changes to the balances a
 * caller asks about. Enumeration asks for a fixed column list, the prepare step turns it into one
 * SELECT with numbered parameters, and each row becomes an AmountChangeItem handed to the visitor.
 * SQL text and bound values grow side by side, so a placeholder must be created at the moment its
 * value is appended. A transaction matches when a requested key is on either its first or its
 * second side.
 */
#include "app/domain/ledger/transactions/AmountChangeItemLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "app/core/model/AmountChangeItem.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {

namespace amount_change_rows {

// Each result column and the expression it is read from.
const std::map<std::string, std::string>& columnExpressions() {
    // Allocated once and never destroyed, so the returned reference stays valid even during static
    // destruction. The transaction type decides the second side: type 2 uses a second cash flow, 3
    // and 4 an asset, 5 and 6 a liability, and the rest get an empty key and 0. For type 6 the
    // second sum is principal plus extra payment, so 100 and 20 give 120 whatever t.sum holds.
    static const auto* expressions = new std::map<std::string, std::string>{
        {"date", "t.date"},
        {"transactionType", "t.transactionType"},
        {"balancePrimaryKey", "t.cashFlowPrimaryKey"},
        {"sum", "t.sum"},
        {"secondBalancePrimaryKey",
         "CASE t.transactionType WHEN 2 THEN t.secondCashFlowPrimaryKey WHEN 3 THEN "
         "t.assetsPrimaryKey WHEN 4 THEN t.assetsPrimaryKey WHEN 5 THEN t.liabilitiesPrimaryKey "
         "WHEN 6 THEN t.liabilitiesPrimaryKey ELSE '' END"},
        {"secondSum",
         "CASE t.transactionType WHEN 2 THEN t.secondSum WHEN 3 THEN sum WHEN 4 THEN sum WHEN 5 "
         "THEN sum WHEN 6 THEN (t.principal + t.extraPayment) ELSE 0 END"},
        {"isBalanceChange", "t.isBalanceChange"},
    };
    return *expressions;
}

// "?N" naming the value just appended.
std::string nextParameter(std::vector<fnd::Value>& values, fnd::Value value) {
    // The push must come before the size is read, because SQLite numbers parameters from 1: the
    // first value appended yields "?1".
    values.push_back(std::move(value));
    return "?" + std::to_string(values.size());
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const auto& part : parts) {
        // The separator is skipped while the text is still empty, so there is none at the front,
        // and leading empty parts leave no trace.
        text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

}  // namespace amount_change_rows

namespace acr = amount_change_rows;

// Each name here must also be a key of columnExpressions(), or preparing the statement returns
// null and enumeration visits nothing.
const std::vector<std::string>& AmountChangeItemLogic::columnNames() {
    static const auto* names = new std::vector<std::string>{
        "date",      "transactionType", "balancePrimaryKey", "sum", "secondBalancePrimaryKey",
        "secondSum", "isBalanceChange"};
    return *names;
}

AmountChangeItemLogic::AmountChangeItemLogic(const std::shared_ptr<BaseProvider>& provider,
                                             const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void AmountChangeItemLogic::registerLogic() {
    LogicFactory::shared().registerLogic<AmountChangeItemLogic>("AmountChangeItemLogic");
}

// Builds the condition on either side of a transaction and appends the keys to the shared value
// list, so numbering continues from what is already there. An empty key list gives an empty string
// and appends nothing; the prepare step rejects that case earlier, since an empty condition would
// leave a dangling AND.
std::string AmountChangeItemLogic::filterExpressionForBalancePrimaryKeys(
    const std::vector<std::string>& balancePrimaryKeys,
    std::vector<fnd::Value>& queryParameterValues) {
    if (balancePrimaryKeys.empty()) {
        return "";
    }
    if (balancePrimaryKeys.size() == 1) {
        // One value serves both comparisons, because a numbered parameter can be repeated in the
        // text while being bound once.
        const std::string parameter =
            acr::nextParameter(queryParameterValues, fnd::Value(balancePrimaryKeys.front()));
        return "(balancePrimaryKey == " + parameter +
               " OR secondBalancePrimaryKey == " + parameter + ")";
    }
    std::vector<std::string> parameters;
    for (const auto& key : balancePrimaryKeys) {
        parameters.push_back(acr::nextParameter(queryParameterValues, fnd::Value(key)));
    }
    // The same list is used on both sides. With four values already present, two keys give "?5,
    // ?6" in both IN clauses, and only two values are added.
    const std::string list = acr::joined(parameters, ", ");
    return "(balancePrimaryKey IN (" + list + ") OR secondBalancePrimaryKey IN (" + list + "))";
}

// Returns null for no provider, no columns, no keys, an unknown column, or a failed prepare or
// bind. On success the caller must finalize the statement. The key filter refers to the aliases
// balancePrimaryKey and secondBalancePrimaryKey, which SQLite accepts in WHERE, so the requested
// columns should include both.
StatementPtr AmountChangeItemLogic::prepareSelectStatementForColumns(
    const std::vector<std::string>& columns, const std::optional<fnd::Date>& fromDate,
    const std::optional<fnd::Date>& toDate, const std::vector<std::string>& balancePrimaryKeys) {
    auto owner = provider();
    if (!owner || columns.empty() || balancePrimaryKeys.empty()) {
        return nullptr;
    }
    std::vector<std::string> terms;
    for (const auto& column : columns) {
        auto expression = acr::columnExpressions().find(column);
        if (expression == acr::columnExpressions().end()) {
            return nullptr;
        }
        // The alias is the requested name, and result columns keep the order of the request, which
        // lets the reader work out indexes from the same list.
        terms.push_back(expression->second + " AS " + column);
    }

    std::vector<fnd::Value> values;
    std::vector<std::string> conditions;
    {
        const std::string opening =
            acr::nextParameter(values, fnd::Value(int64_t{Transaction::kOpeningBalance}));
        const std::string adjustment =
            acr::nextParameter(values, fnd::Value(int64_t{Transaction::kBalanceAdjustment}));
        // Deleted rows are dropped except for these two transaction types, which count either way.
        // The outer parentheses matter: AND binds tighter than OR once the conditions are joined.
        conditions.push_back("(t.isDeleted == 0 OR t.transactionType = " + opening +
                             " OR t.transactionType = " + adjustment + ")");
    }
    {
        const std::string registered =
            acr::nextParameter(values, fnd::Value(int64_t{Transaction::kClassRegistered}));
        const std::string imported =
            acr::nextParameter(values, fnd::Value(int64_t{Transaction::kClassImported}));
        conditions.push_back("(t.transactionClassType = " + registered +
                             " OR t.transactionClassType = " + imported + ")");
    }
    // Both date bounds are inclusive and optional; a missing one leaves that side open. The four
    // values above take ?1 to ?4, so with both dates the bounds are ?5 and ?6 and the first key is
    // ?7, while without dates the first key is ?5.
    if (fromDate) {
        conditions.push_back(
            "(t.date >= " +
            acr::nextParameter(values, fnd::Value(fromDate->timeIntervalSince1970())) + ")");
    }
    if (toDate) {
        conditions.push_back(
            "(t.date <= " +
            acr::nextParameter(values, fnd::Value(toDate->timeIntervalSince1970())) + ")");
    }
    conditions.push_back(filterExpressionForBalancePrimaryKeys(balancePrimaryKeys, values));

    const std::string sql =
        acr::joined({"SELECT", acr::joined(terms, ", "), "FROM transactions AS t", "WHERE",
                     acr::joined(conditions, " AND "), "ORDER BY t.date ASC"},
                    " ");
    StatementPtr statement = owner->prepareStatement(sql);
    if (!statement) {
        return nullptr;
    }
    if (statement->bindValues(values) != SQLITE_OK) {
        // The statement is already prepared here, so it has to be released before null is
        // returned.
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

// Calls the visitor once per matching row, oldest first; rows with equal dates come in no set
// order. Nothing is visited when there are no keys, no visitor or no statement.
void AmountChangeItemLogic::enumerateAmountChangeItemFromDate(
    const std::optional<fnd::Date>& fromDate, const std::optional<fnd::Date>& toDate,
    const std::vector<std::string>& balancePrimaryKeys, const Visitor& visit) {
    if (balancePrimaryKeys.empty() || !visit) {
        return;
    }
    auto owner = provider();
    const std::vector<std::string>& columns = columnNames();
    StatementPtr statement =
        prepareSelectStatementForColumns(columns, fromDate, toDate, balancePrimaryKeys);
    if (!owner || !statement) {
        return;
    }
    // Columns are read by name: their place in the list asked for.
    auto column = [&columns](const char* name) {
        // The position in the list is the zero-based result index, so "date" gives 0 and
        // "secondSum" gives 5. A name absent from the list would give its size, one past the last
        // column.
        return static_cast<int>(std::find(columns.begin(), columns.end(), name) - columns.begin());
    };
    const int date = column("date");
    const int type = column("transactionType");
    const int first = column("balancePrimaryKey");
    const int sum = column("sum");
    const int second = column("secondBalancePrimaryKey");
    const int secondSum = column("secondSum");
    const int balanceChange = column("isBalanceChange");

    const StatementPtr keep = statement;
    bool stop = false;
    // The stop flag is tested before stepping, so once the visitor sets it no further row is
    // fetched, and control still reaches the finalize call below.
    while (!stop && owner->sqlite3_step(statement) == SQLITE_ROW) {
        auto item = AmountChangeItem::create();
        item->setDate(statementColumnDouble(keep, date));
        item->setTransactionType(statementColumnInt(keep, type));
        item->setBalancePrimaryKey(statementColumnString(keep, first));
        item->setSum(statementColumnDouble(keep, sum));
        item->setSecondBalancePrimaryKey(statementColumnString(keep, second));
        item->setSecondSum(statementColumnDouble(keep, secondSum));
        item->setIsBalanceChange(statementColumnInt(keep, balanceChange) != 0);
        visit(item, &stop);
    }
    owner->sqlite_finalize(keep);
}

}  // namespace orv
