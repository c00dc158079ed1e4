#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace balance_sums {

// One term of an account's balance: a signed amount of the transactions of some types that
// name the account in one column.
struct Term {
    const char* amount;  // SQL of the amount, signed
    const char* column;  // the account column that names the account
    const char* types;   // the transaction types, as an SQL list
    bool balanceChange;  // only transactions that change the asset or liability itself
    // The amount is in the currency of the transaction's cash-flow side, counted in the
    // account's own (an asset or liability reached through its own column).
    bool converted = false;
};

// The terms of each balance type (cash-flow account, credit card, other asset, other
// liability).
const std::vector<Term>& termsOf(int32_t balanceType) {
    static const std::vector<std::vector<Term>> terms = {
        {{"`sum`", "cashFlowPrimaryKey", "1, 4, 5, 7, 8", false},
         {"`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "0, 2, 3, 6", false}},
        {{"`sum`", "cashFlowPrimaryKey", "0, 2, 3, 6, 7, 8", false},
         {"`sum`", "liabilitiesPrimaryKey", "5", true, true},
         {"-`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "1, 4, 5", false},
         {"-(`principal` + `extraPayment`)", "liabilitiesPrimaryKey", "6", false, true}},
        {{"`sum`", "assetsPrimaryKey", "3", true, true},
         {"`sum`", "cashFlowPrimaryKey", "7, 8", false},
         {"`secondSum`", "secondCashFlowPrimaryKey", "2", false},
         {"-`sum`", "cashFlowPrimaryKey", "2", false},
         {"-`sum`", "assetsPrimaryKey", "4", true, true}},
        {{"`sum`", "liabilitiesPrimaryKey", "5", true, true},
         {"`sum`", "cashFlowPrimaryKey", "2, 7, 8", false},
         {"-(`principal` + `extraPayment`)", "liabilitiesPrimaryKey", "6", false, true},
         {"-`secondSum`", "secondCashFlowPrimaryKey", "2", false}},
    };
    static const std::vector<Term> none;
    return balanceType >= 0 && balanceType < static_cast<int32_t>(terms.size())
               ? terms[static_cast<size_t>(balanceType)]
               : none;
}

constexpr const char* kCounted = "(`transactionClassType`=0 OR `transactionClassType`=3)";

// The account whose currency a transaction's amounts are in: its cash-flow side, else its
// bank-bound side, else "*" for the profile's currency.
constexpr const char* kSourceKey =
    "COALESCE(NULLIF(cashFlowPrimaryKey, ''), NULLIF(obCashFlowPrimaryKey, ''), '*')";

// What a term selects as the account its amount is in: "" for an amount already in the
// account's currency.
std::string sourceOf(const Term& term) {
    return term.converted ? kSourceKey : "''";
}

// The date an other asset counts from: that of its latest sale that leaves it, else any
// transaction with a date.
std::string assetResetCondition(const std::string& cleared) {
    const std::string sale = "FROM transactions AS tmpTransaction WHERE " + cleared +
                             "tmpTransaction.assetsPrimaryKey = ?1 AND "
                             "tmpTransaction.transactionType = 4 AND "
                             "tmpTransaction.isBalanceChange = 0 AND "
                             "(tmpTransaction.`transactionClassType`=0 OR "
                             "tmpTransaction.`transactionClassType`=3) AND "
                             "tmpTransaction.`isDeleted`=0";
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
        std::string part = "SELECT " + sourceOf(term) + " AS fromKey, " + term.amount +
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
        parts += (parts.empty() ? "" : " UNION ALL ") + part;
    }
    if (isHidden) {
        // Hiding marks the opening balance deleted; it counts as it did before, so for an
        // other asset only from its latest sale on.
        parts +=
            std::string(
                " UNION ALL SELECT '' AS fromKey, `sum` AS daySum FROM `transactions` WHERE ") +
            clearedPrefix + kCounted +
            " AND `isDeleted`=1 AND cashFlowPrimaryKey=?1 AND transactionType IN (7, 8)";
        if (balanceType == Balance::kOtherAsset) {
            parts +=
                " AND " + assetResetCondition(cleared ? "tmpTransaction.`isCleared` = 1 AND " : "");
        }
    }
    // The amounts of each source currency apart, converted once added up.
    return "SELECT fromKey, SUM(daySum) FROM (" + parts + ") GROUP BY fromKey";
}

// currentBalanceSql made once for each kind of account and form: the text depends on nothing
// else, and an account is recounted after every change of its rows.
const std::string& currentBalanceSqlOnce(int32_t balanceType, bool cleared, bool isHidden) {
    static std::mutex mutex;
    static std::map<std::tuple<int32_t, bool, bool>, std::string> made;
    std::lock_guard<std::mutex> guard(mutex);
    const auto key = std::make_tuple(balanceType, cleared, isHidden);
    auto found = made.find(key);
    if (found == made.end()) {
        found = made.emplace(key, currentBalanceSql(balanceType, cleared, isHidden)).first;
    }
    return found->second;
}

// The sum of one term's live registered transactions, ?1 the account; conditions may follow.
std::string termSumSql(const Term& term, bool cleared) {
    std::string sql = std::string("SELECT SUM(") + term.amount + ") FROM `transactions` WHERE " +
                      (cleared ? "`isCleared` = 1 AND " : "") + kCounted +
                      " AND `isDeleted` = 0 AND `" + term.column + "`=?1 AND transactionType IN (" +
                      term.types + ")";
    if (term.balanceChange) {
        sql += " AND isBalanceChange=1";
    }
    return sql;
}

// The statement of one term's sum before the cut-off: ?1 the account, ?2 the cut-off date, ?3
// the transaction's key when there is one.
std::string beforeTermSql(const Term& term, int32_t balanceType, bool cleared, bool byTransaction,
                          bool includeTransactions) {
    std::string sql = termSumSql(term, cleared);
    // The amounts of each source currency apart (see currentBalanceSql).
    sql.replace(0, std::strlen("SELECT "), "SELECT " + sourceOf(term) + ", ");
    if (byTransaction && includeTransactions) {
        sql +=
            " AND (`date` < ?2 OR (`date` = ?2 AND rowid <= (SELECT rowid FROM `transactions` "
            "WHERE `primaryKey` = ?3)))";
    } else {
        sql += " AND `date` < ?2";
        if (byTransaction) {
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
    return sql + " GROUP BY 1";
}

// One term of the older current balance. Only the added terms of an other asset count from
// its latest sale, of any class, deleted or not.
std::string olderTermSql(const Term& term, int32_t balanceType, bool cleared) {
    std::string sql = termSumSql(term, cleared);
    if (balanceType == Balance::kOtherAsset && term.amount[0] != '-') {
        const std::string sale = std::string("FROM transactions AS tmpTransaction WHERE ") +
                                 (cleared ? "tmpTransaction.isCleared = 1 AND " : "") +
                                 "tmpTransaction.assetsPrimaryKey = ?1 AND "
                                 "tmpTransaction.transactionType = 4";
        sql += " AND CASE EXISTS(SELECT 1 " + sale +
               ") WHEN 1 THEN (date >= (SELECT tmpTransaction.date " + sale +
               " ORDER BY tmpTransaction.date DESC LIMIT 1)) WHEN 0 THEN date END";
    }
    return sql;
}

// MARK: The batch recount

// One pass over the registered transactions that can count (live, or a deleted opening
// balance or adjustment), in table order: a plain scan, with no sorting or grouping.
constexpr const char* kBatchSql =
    "SELECT cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
    "liabilitiesPrimaryKey, transactionType, "
    "CASE isBalanceChange WHEN 1 THEN 1 WHEN 0 THEN 0 ELSE 2 END, (isCleared = 1), "
    "CASE isDeleted WHEN 0 THEN 0 WHEN 1 THEN 1 ELSE 2 END, date, `sum`, `secondSum`, "
    "`principal` + `extraPayment`, CASE WHEN transactionType BETWEEN 3 AND 6 THEN "
    "COALESCE(NULLIF(cashFlowPrimaryKey, ''), NULLIF(obCashFlowPrimaryKey, ''), '*') END "
    "FROM `transactions` WHERE "
    "(`transactionClassType`=0 OR `transactionClassType`=3) AND "
    "(isDeleted = 0 OR transactionType IN (7, 8))";

// A row that names a listed account, its accounts as places in the list (-1 for none).
struct BatchGroup {
    int accounts[4] = {-1, -1, -1, -1};  // source, destination, asset, liability
    int64_t type = 0;
    int64_t balanceChange = 0;  // 0, 1, or 2 for anything else
    bool cleared = false;
    int64_t deleted = 0;  // 0, 1, or 2 for anything else
    std::optional<double> date;
    double sum = 0, secondSum = 0, loan = 0;
    int source = -1;  // the account the amounts are in (asset and liability kinds), as a place
                      // in the list of sources the batch met; -1 for none
};

// The account column a term names, as an index of BatchGroup::accounts.
int batchColumnIndex(const Term& term) {
    if (std::strcmp(term.column, "cashFlowPrimaryKey") == 0)
        return 0;
    if (std::strcmp(term.column, "secondCashFlowPrimaryKey") == 0)
        return 1;
    if (std::strcmp(term.column, "assetsPrimaryKey") == 0)
        return 2;
    return 3;
}

// Whether the term's list of (one-digit) types holds the type.
bool batchTypeListed(const Term& term, int64_t type) {
    for (const char* at = term.types; *at != '\0'; ++at) {
        if (*at >= '0' && *at <= '9' && *at - '0' == type) {
            return true;
        }
    }
    return false;
}

// The group's amount in the term's column, signed as the term says.
double batchAmount(const Term& term, const BatchGroup& group) {
    if (std::strstr(term.amount, "principal") != nullptr)
        return -group.loan;
    const double value =
        std::strstr(term.amount, "secondSum") != nullptr ? group.secondSum : group.sum;
    return term.amount[0] == '-' ? -value : value;
}

// A term as the batch applies it to a row: which of the row's amounts, its sign, and the
// term's conditions; made once from the terms above for each (balance type, account column,
// transaction type), so that a row costs no look at the terms' SQL texts.
using BatchTerm = const Term*;

const std::vector<BatchTerm>& batchTermsOf(int32_t balanceType, int column, int64_t type) {
    constexpr int kBalanceTypes = 4;
    constexpr int kTypes = 10;  // the terms' types are one digit
    static const std::vector<std::vector<BatchTerm>> table = [] {
        std::vector<std::vector<BatchTerm>> made(kBalanceTypes * 4 * kTypes);
        for (int32_t kind = 0; kind < kBalanceTypes; ++kind) {
            for (const Term& term : termsOf(kind)) {
                for (int64_t listed = 0; listed < kTypes; ++listed) {
                    if (batchTypeListed(term, listed)) {
                        made[static_cast<size_t>((kind * 4 + batchColumnIndex(term)) * kTypes +
                                                 listed)]
                            .push_back(&term);
                    }
                }
            }
        }
        return made;
    }();
    static const std::vector<BatchTerm> none;
    if (balanceType < 0 || balanceType >= kBalanceTypes || type < 0 || type >= kTypes) {
        return none;
    }
    return table[static_cast<size_t>((balanceType * 4 + column) * kTypes + type)];
}

double roundedForAccount(double sum, const Balance& account) {
    const auto currency = account.currency();
    return RoundingMethods::bankingRounding(
        sum, currency ? static_cast<int>(currency->decimalPlaces()) : 2);
}

std::shared_ptr<Currency> profileCurrency() {
    return std::dynamic_pointer_cast<Currency>(ModelEnvironment::shared()->defaultCurrency());
}

}  // namespace balance_sums

BalanceLogic& BalanceSums::logic() {
    return static_cast<BalanceLogic&>(*this);
}

double BalanceSums::amountInAccountCurrency(double amount, const std::shared_ptr<Currency>& from,
                                            const Balance& account) {
    const std::shared_ptr<Currency> to = account.currency();
    if (!from || !to || from == to || from->key() == to->key()) {
        return amount;
    }
    return to->convertSum(amount, *from);
}

std::shared_ptr<Currency> BalanceSums::currencyOfSource(const std::string& sourceKey) {
    if (sourceKey.empty()) {
        return nullptr;
    }
    if (sourceKey != "*") {
        if (auto source = logic().sharedAccount(sourceKey)) {
            return source->currency();
        }
    }
    return balance_sums::profileCurrency();
}

std::optional<double> BalanceSums::sumBySource(const std::string& sql,
                                               const std::vector<fnd::Value>& values,
                                               const Balance& account) {
    auto owner = logic().provider();
    if (!owner) {
        return std::nullopt;
    }
    std::vector<std::pair<std::string, double>> parts;
    bool finished = false;
    {
        // Kept prepared: an account is recounted after every change of its rows, and an import
        // recounts each account several times.
        CachedStatement statement(*owner, sql);
        if (statement && statement.get()->bindValues(values) == SQLITE_OK) {
            int rc = SQLITE_ROW;
            while ((rc = statement.step()) == SQLITE_ROW) {
                const char* source = statementColumnText(statement.get(), 0);
                parts.emplace_back(source ? source : "", statementColumnDouble(statement.get(), 1));
            }
            finished = rc == SQLITE_DONE;
        }
    }
    if (!finished) {
        return std::nullopt;
    }
    double sum = 0;
    for (const auto& [source, amount] : parts) {
        sum += source.empty() ? amount
                              : amountInAccountCurrency(amount, currencyOfSource(source), account);
    }
    return sum;
}

std::optional<double> BalanceSums::countSum(const std::shared_ptr<Balance>& account, bool cleared,
                                            bool isHidden) {
    const std::string& sql =
        balance_sums::currentBalanceSqlOnce(account->balanceType(), cleared, isHidden);
    if (sql.empty()) {
        return 0.0;
    }
    std::optional<double> sum = sumBySource(sql, {fnd::Value(account->primaryKey())}, *account);
    if (!sum) {
        return std::nullopt;
    }
    return balance_sums::roundedForAccount(*sum, *account);
}

double BalanceSums::getSumForObject(const std::shared_ptr<Balance>& account, bool cleared,
                                    bool isHidden) {
    if (!account) {
        return 0;
    }
    return countSum(account, cleared, isHidden).value_or(0);
}

double BalanceSums::getSumForObjectOld(const std::shared_ptr<Balance>& account, bool cleared,
                                       bool isHidden) {
    if (!account) {
        return 0;
    }
    const std::vector<fnd::Value> key = {fnd::Value(account->primaryKey())};
    double sum = 0;
    for (const auto& term : balance_sums::termsOf(account->balanceType())) {
        sum += ledger_statements::firstDouble(
                   logic().provider(),
                   balance_sums::olderTermSql(term, account->balanceType(), cleared), key)
                   .value_or(0);
    }
    if (isHidden) {
        sum += ledger_statements::firstDouble(
                   logic().provider(),
                   std::string("SELECT SUM(`sum`) FROM `transactions` WHERE ") +
                       (cleared ? "`isCleared` = 1 AND " : "") + balance_sums::kCounted +
                       " AND `isDeleted`=1 AND cashFlowPrimaryKey=?1 AND transactionType IN (7, 8)",
                   key)
                   .value_or(0);
    }
    return sum;
}

double BalanceSums::getSumForObject(const std::shared_ptr<Balance>& account,
                                    const std::shared_ptr<Transaction>& beforeTransaction,
                                    const std::optional<fnd::Date>& orDate, bool cleared,
                                    bool includeTransactions) {
    if (!account || (!beforeTransaction && !orDate)) {
        return 0;
    }
    std::optional<fnd::Date> cutOff = beforeTransaction ? beforeTransaction->date() : orDate;
    const auto seconds =
        static_cast<int64_t>(std::floor(cutOff ? cutOff->timeIntervalSince1970() : 0));
    std::vector<fnd::Value> values = {fnd::Value(account->primaryKey()), fnd::Value(seconds)};
    if (beforeTransaction) {
        values.emplace_back(beforeTransaction->primaryKey());
    }
    double sum = 0;
    for (const auto& term : balance_sums::termsOf(account->balanceType())) {
        sum += sumBySource(
                   balance_sums::beforeTermSql(term, account->balanceType(), cleared,
                                               beforeTransaction != nullptr, includeTransactions),
                   values, *account)
                   .value_or(0);
    }
    return balance_sums::roundedForAccount(sum, *account);
}

double BalanceSums::getSumForBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return 0;
    }
    return account->calculateSum() ? account->sum() : getSumForObject(account, false);
}

}  // namespace orv

namespace orv {

std::optional<std::map<std::string, BalanceSums::AccountFigures>> BalanceSums::calcSumForObjects(
    const AccountList& accounts) {
    using balance_sums::BatchGroup;
    auto owner = logic().provider();
    if (!owner) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<Balance>> listed;
    // The keys stay put while the map looks them up by view.
    std::vector<std::string> keys;
    keys.reserve(accounts.size());
    std::unordered_map<std::string_view, int> places;
    for (const auto& account : accounts) {
        if (!account) {
            continue;
        }
        keys.push_back(account->primaryKey());
        if (places.emplace(keys.back(), static_cast<int>(listed.size())).second) {
            listed.push_back(account);
        } else {
            keys.pop_back();
        }
    }
    auto placeOf = [&](const char* key) {
        if (key == nullptr || *key == '\0') {
            return -1;
        }
        auto found = places.find(std::string_view(key));
        return found == places.end() ? -1 : found->second;
    };
    // The accounts the rows' amounts are in, each once (a handful per profile).
    std::vector<std::string> sources;
    std::map<std::string, int, std::less<>> sourcePlaces;
    // The currency of each of them, looked up once.
    std::vector<std::optional<std::shared_ptr<Currency>>> currencies;
    const auto currencyOf = [&](int source) {
        if (source < 0) {
            return currencyOfSource(std::string());
        }
        if (currencies.size() < sources.size()) {
            currencies.resize(sources.size());
        }
        auto& currency = currencies[static_cast<size_t>(source)];
        if (!currency) {
            currency = currencyOfSource(sources[static_cast<size_t>(source)]);
        }
        return *currency;
    };
    // Where an asset's figures start: the latest sale that leaves it, of all rows and of the
    // cleared ones (see below); known only once every row was read.
    std::vector<std::optional<double>> anchor(listed.size()), clearedAnchor(listed.size());
    auto counted = [](const std::optional<double>& from, const std::optional<double>& date) {
        if (!date) {
            return false;
        }
        return from ? *date >= *from : *date != 0;
    };
    std::vector<AccountFigures> sums(listed.size());
    // Adds a row's amounts to the figures of each listed account it names.
    const auto countRow = [&](const BatchGroup& group) {
        for (int column = 0; column < 4; ++column) {
            const int place = group.accounts[column];
            if (place < 0) {
                continue;
            }
            const size_t at = static_cast<size_t>(place);
            const Balance& account = *listed[at];
            const bool isAsset = account.balanceType() == Balance::kOtherAsset;
            const bool countsNow = !isAsset || counted(anchor[at], group.date);
            const bool countsCleared =
                group.cleared && (!isAsset || counted(clearedAnchor[at], group.date));
            AccountFigures& figures = sums[at];
            if (group.deleted == 1) {
                // Hiding marks the opening balance deleted: a hidden account keeps it.
                if (column == 0 && account.isHidden() && (group.type == 7 || group.type == 8)) {
                    figures.sum += countsNow ? group.sum : 0;
                    figures.clearedSum += countsCleared ? group.sum : 0;
                }
                continue;
            }
            if (group.deleted != 0) {
                continue;
            }
            for (const balance_sums::Term* batchTerm :
                 balance_sums::batchTermsOf(account.balanceType(), column, group.type)) {
                const balance_sums::Term& term = *batchTerm;
                if (term.balanceChange && group.balanceChange != 1) {
                    continue;
                }
                double amount = balance_sums::batchAmount(term, group);
                if (term.converted) {
                    amount = amountInAccountCurrency(amount, currencyOf(group.source), account);
                }
                figures.sum += countsNow ? amount : 0;
                figures.clearedSum += countsCleared ? amount : 0;
            }
        }
    };
    std::vector<bool> listedAsset(listed.size());
    for (size_t at = 0; at < listed.size(); ++at) {
        listedAsset[at] = listed[at]->balanceType() == Balance::kOtherAsset;
    }
    // Rows that name a listed asset wait for the assets' anchors; the others count at once.
    std::vector<BatchGroup> assetRows;
    bool finished = false;
    {
        CachedStatement statement(*owner, balance_sums::kBatchSql);
        if (statement) {
            int rc = SQLITE_ROW;
            while ((rc = statement.step()) == SQLITE_ROW) {
                // One hold of the connection lock a row, not one a column.
                statementReadRow(statement.get(), [&](const StatementRow& row) {
                    BatchGroup group;
                    bool named = false;
                    bool namesAsset = false;
                    for (int column = 0; column < 4; ++column) {
                        const int place = placeOf(row.text(column));
                        group.accounts[column] = place;
                        named = named || place >= 0;
                        namesAsset =
                            namesAsset || (place >= 0 && listedAsset[static_cast<size_t>(place)]);
                    }
                    if (!named) {
                        return;
                    }
                    group.type = row.int64(4);
                    group.balanceChange = row.int64(5);
                    group.cleared = row.int64(6) != 0;
                    group.deleted = row.int64(7);
                    if (!row.isNull(8)) {
                        group.date = row.real(8);
                    }
                    group.sum = row.real(9);
                    group.secondSum = row.real(10);
                    group.loan = row.real(11);
                    if (const char* source = row.text(12)) {
                        const std::string_view key(source);
                        auto found = sourcePlaces.find(key);
                        if (found == sourcePlaces.end()) {
                            found = sourcePlaces
                                        .emplace(std::string(key), static_cast<int>(sources.size()))
                                        .first;
                            sources.emplace_back(key);
                        }
                        group.source = found->second;
                    }
                    if (namesAsset) {
                        assetRows.push_back(group);
                    } else {
                        countRow(group);
                    }
                });
            }
            finished = rc == SQLITE_DONE;
        }
    }
    if (!finished) {
        return std::nullopt;
    }
    for (const BatchGroup& group : assetRows) {
        const int asset = group.accounts[2];
        if (asset < 0 || group.type != Transaction::kAssetOut || group.balanceChange != 0 ||
            group.deleted != 0 || !group.date) {
            continue;
        }
        auto later = [&](std::optional<double>& at) {
            if (!at || *group.date > *at) {
                at = *group.date;
            }
        };
        later(anchor[static_cast<size_t>(asset)]);
        if (group.cleared) {
            later(clearedAnchor[static_cast<size_t>(asset)]);
        }
    }
    for (const BatchGroup& group : assetRows) {
        countRow(group);
    }
    std::map<std::string, AccountFigures> result;
    for (size_t at = 0; at < listed.size(); ++at) {
        const Balance& account = *listed[at];
        AccountFigures figures;
        figures.sum = balance_sums::roundedForAccount(sums[at].sum, account);
        figures.clearedSum = account.useReconcile()
                                 ? balance_sums::roundedForAccount(sums[at].clearedSum, account)
                                 : figures.sum;
        result.emplace(account.primaryKey(), figures);
    }
    return result;
}

}  // namespace orv
