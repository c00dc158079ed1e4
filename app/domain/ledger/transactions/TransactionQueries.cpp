// Lists of stored transactions by account, class type and period, and the general filtered
// query with its paged reader.

#include "app/domain/ledger/transactions/TransactionQueries.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Money.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Payee.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_query_rows {

int64_t wholeSeconds(fnd::Date date) {
    // Floor rounds towards the past for dates before 1970 too: -0.5 becomes -1, where a plain cast
    // would give 0. Dates bound to statements and dates compared in sorting thus round alike.
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

fnd::Value secondsValue(fnd::Date date) {
    return fnd::Value(wholeSeconds(date));
}

// The account test of a bound key list: the transaction names one of the accounts in any of
// its four account columns.
constexpr const char* kAccountsTest =
    "(`cashFlowPrimaryKey` IN (SELECT value FROM json_each(?1)) OR `secondCashFlowPrimaryKey` "
    "IN (SELECT value FROM json_each(?1)) OR `assetsPrimaryKey` IN (SELECT value FROM "
    "json_each(?1)) OR `liabilitiesPrimaryKey` IN (SELECT value FROM json_each(?1)))";

std::vector<std::string> accountKeys(const TransactionLogic::AccountList& accounts) {
    // Null accounts and accounts without a key are left out, so the result can be empty even when
    // the list is not. Callers test the keys, not the accounts.
    std::vector<std::string> keys;
    for (const auto& account : accounts) {
        if (account && !account->primaryKey().empty()) {
            keys.push_back(account->primaryKey());
        }
    }
    return keys;
}

double secondsOf(const std::shared_ptr<Transaction>& transaction) {
    // A transaction without a date counts as second 0, so it sorts among the records of 1 January
    // 1970. The pointer itself must not be null.
    return transaction->date() ? std::floor(transaction->date()->timeIntervalSince1970()) : 0;
}

// Newest first; equal dates by key ascending, records equal in both in the order given.
void sortNewestFirst(TransactionLogic::TransactionList& transactions) {
    // Each record's date is read once into a compact list, which is sorted instead of the
    // records: comparing records reads two of them per comparison, wherever the allocator put
    // them, and a large list's records lie scattered over memory. Keys are read on equal dates
    // only.
    struct Entry {
        double seconds;
        // Position in the unsorted list, through which the key is compared and the record is moved
        // at the end.
        size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(transactions.size());
    for (size_t index = 0; index < transactions.size(); ++index) {
        entries.push_back({secondsOf(transactions[index]), index});
    }
    // The stable sort keeps records with the same date and key in their given order. For dates
    // 200, 100, 200 with keys b, c, a the result is a, b, c.
    std::stable_sort(entries.begin(), entries.end(), [&transactions](const Entry& a, const Entry& b) {
        if (a.seconds != b.seconds) {
            return a.seconds > b.seconds;
        }
        return transactions[a.index]->primaryKey() < transactions[b.index]->primaryKey();
    });
    TransactionLogic::TransactionList sorted;
    sorted.reserve(transactions.size());
    for (const Entry& entry : entries) {
        // Moving avoids touching the reference counts but leaves null pointers in the old list, so
        // that list must not be read again before the swap below replaces it.
        sorted.push_back(std::move(transactions[entry.index]));
    }
    transactions.swap(sorted);
}

// The first of each key kept.
void removeRepeats(TransactionLogic::TransactionList& transactions) {
    std::unordered_set<std::string> seen;
    std::erase_if(transactions, [&seen](const std::shared_ptr<Transaction>& transaction) {
        // insert() reports false in `second` when the key is already in the set, and that record
        // is then erased. Order therefore matters: whichever record stands first survives. Records
        // that share an empty key also count as repeats.
        return !seen.insert(transaction->primaryKey()).second;
    });
}

// Every row of the statement through the row reader; a step that ends otherwise than done is
// answered through `stepResult`.
TransactionLogic::TransactionList readRows(TransactionLogic& logic, const std::string& sql,
                                           const std::vector<fnd::Value>& values, bool cash,
                                           int* stepResult = nullptr) {
    // Returns the rows in the statement's order and skips those for which no record could be made.
    // Without a provider it returns early and leaves `stepResult` as the caller set it.
    TransactionLogic::TransactionList found;
    auto owner = logic.provider();
    if (!owner) {
        return found;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    // Starts as an error so that a statement that could not be prepared or bound is reported as a
    // failure, not as a finished read without rows.
    int result = SQLITE_ERROR;
    // One RowRecords serves all rows of this statement.
    TransactionLogic::RowRecords records(logic);
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while ((result = owner->sqlite3_step(statement)) == SQLITE_ROW) {
            if (auto transaction = logic.transactionWithStatement(keep, cash, records)) {
                found.push_back(std::move(transaction));
            }
        }
    }
    // Reached on every path after the preparation, also when binding failed or the stepping
    // stopped on an error. Rows read before such an error are still returned.
    owner->sqlite_finalize(keep);
    if (stepResult) {
        *stepResult = result;
    }
    return found;
}

// "(`transactionClassType`=? OR ...) AND " with a value per class type; "" for none.
std::string classTypesTerm(const std::vector<int32_t>& classTypes,
                           std::vector<fnd::Value>& values) {
    // For the classes 0 and 3 the text gets two placeholders joined by OR, and 0 and 3 are
    // appended to `values`. The parentheses keep the OR from swallowing the conditions that
    // follow. As placeholders are matched by position, the caller must put this text before those
    // whose values it adds later.
    std::string classes;
    for (const int32_t classType : classTypes) {
        classes += classes.empty() ? "`transactionClassType`=?" : " OR `transactionClassType`=?";
        values.push_back(fnd::Value(classType));
    }
    return classes.empty() ? classes : "(" + classes + ") AND ";
}

// The from date and the last second of the day the to date falls on. A day's start reads
// through that day (as to + 86399 does); so does its last second, which callers pass as the end
// of a period, and which adding 86399 would carry into the next day.
void addThroughLastSecond(std::vector<fnd::Value>& values, std::optional<fnd::Date> from,
                          std::optional<fnd::Date> to) {
    // Adds exactly two values, from and then to, so the statement needs its two date placeholders
    // in that order. A missing date is bound as 0: as a start that is 1970, and as an end it
    // closes the period there instead of leaving it open.
    values.push_back(from ? secondsValue(*from) : fnd::Value(int64_t(0)));
    values.push_back(to ? secondsValue(OVDateBounds::endOfDay(*to)) : fnd::Value(int64_t(0)));
}

bool containsClass(const std::vector<int32_t>& classTypes, int32_t classType) {
    return std::find(classTypes.begin(), classTypes.end(), classType) != classTypes.end();
}

bool isMissing(int32_t) {
    // Numbers have no missing state: 0 is a class type like the others and must stay in the
    // condition. This overload lets addAlternatives treat numbers and pointers alike.
    return false;
}
template <typename T>
bool isMissing(const std::shared_ptr<T>& element) {
    return !element;
}

// "(a OR b ...)" of one term per element, with the element's value; nothing for no elements.
template <typename List, typename ValueOf>
void addAlternatives(std::vector<std::string>& conditions, std::vector<fnd::Value>& values,
                     const List& elements, const char* term, ValueOf valueOf) {
    // With the elements u1, null, u2 and the term `userId`=? the condition becomes (`userId`=? OR
    // `userId`=?) with the values u1 and u2. If every element is null, no condition is added, so
    // the list does not restrict the query at all.
    std::string joined;
    for (const auto& element : elements) {
        if (isMissing(element)) {
            continue;
        }
        joined += (joined.empty() ? "" : " OR ") + std::string(term);
        // Added in the same step as its placeholder, which keeps text and values in the same
        // order.
        values.push_back(valueOf(element));
    }
    if (!joined.empty()) {
        conditions.push_back("(" + joined + ")");
    }
}

std::mutex& reportPeriodMutex() {
    // A local static is created on first use, so a source can be set during program start without
    // depending on the order in which files initialise their globals. The same holds for the
    // source below.
    static std::mutex mutex;
    return mutex;
}

TransactionReportPeriod::Source& reportPeriodSource() {
    // Holds the one source of the whole process. The reference must be used only while
    // reportPeriodMutex() is held.
    static TransactionReportPeriod::Source source;
    return source;
}

}  // namespace transaction_query_rows

namespace tqr = transaction_query_rows;

void TransactionReportPeriod::setSource(Source source) {
    // Replaces the earlier source. A call of of() that has already copied the old one still
    // finishes with it.
    std::lock_guard lock(tqr::reportPeriodMutex());
    tqr::reportPeriodSource() = std::move(source);
}

std::optional<TransactionReportPeriod> TransactionReportPeriod::of(BaseProvider& provider) {
    Source source;
    {
        // The source is copied under the lock and called after it is released. A source that
        // itself calls setSource() or of() would otherwise lock the same mutex twice, and a slow
        // one would hold up other threads.
        std::lock_guard lock(tqr::reportPeriodMutex());
        source = tqr::reportPeriodSource();
    }
    // Before a source is set there is no period, which the report query answers with an empty
    // list.
    return source ? source(provider) : std::nullopt;
}

namespace transaction_queries {

void sortNewestFirst(std::vector<std::shared_ptr<Transaction>>& transactions) {
    tqr::sortNewestFirst(transactions);
}

namespace {

// The filtered statement selecting `columns`; counting leaves the order out.
TransactionQuery filteredQueryOf(const TransactionFilter& filter, int32_t limit, int32_t offset,
                                 const char* columns, bool onlyCount,
                                 const std::optional<TransactionPageCursor>& after) {
    // Builds text and values side by side. The placeholders are plain question marks matched by
    // position, so each block must add its values in the order in which its text appears; moving a
    // block means moving both together. Different criteria are joined by AND, the alternatives
    // within one criterion by OR.
    std::vector<std::string> conditions;
    std::vector<fnd::Value> values;

    // The period. Planned and automatic masters dated before it are read as well: their
    // occurrences may fall into it. The end bound holds for all.
    std::vector<std::string> period;
    if (filter.from) {
        std::vector<std::string> start = {"`date`>=?"};
        values.push_back(tqr::secondsValue(*filter.from));
        for (const int32_t planned : {Transaction::kClassAutomatic, Transaction::kClassPlanned}) {
            // A plan class joins the start group only if the filter names it. With from = 1000 and
            // the planned class the group is (`date`>=? OR `transactionClassType`=?), bound to
            // 1000 and kClassPlanned, so a plan dated 500 passes and a record of another class
            // dated 500 does not.
            if (tqr::containsClass(filter.classTypes, planned)) {
                start.push_back("`transactionClassType`=?");
                values.push_back(fnd::Value(planned));
            }
        }
        std::string group = start.front();
        for (size_t i = 1; i < start.size(); ++i) {
            group += " OR " + start[i];
        }
        // AND binds tighter than OR in SQL. Without these parentheses the end bound would apply to
        // the last alternative alone.
        period.push_back(start.size() == 1 ? group : "(" + group + ")");
    }
    if (filter.to) {
        period.push_back("`date`<=?");
        // The end is taken to the second as given and is inclusive; it is not moved to the end of
        // its day here. A caller that wants the whole day must pass its last second.
        values.push_back(tqr::secondsValue(*filter.to));
    }
    if (!period.empty()) {
        conditions.push_back(
            "(" + (period.size() == 1 ? period[0] : period[0] + " AND " + period[1]) + ")");
    }
    if (!filter.showSystemTransaction) {
        // The types 7 and 8 are the ones the filter's system flag controls; the other statements
        // here that take such a flag leave out the same two.
        conditions.push_back("(`transactionType`<>7 AND `transactionType`<>8)");
    }
    // Restricts all rows to the named classes, including the plan masters that the start group let
    // through. An empty list means every class.
    tqr::addAlternatives(conditions, values, filter.classTypes, "`transactionClassType`=?",
                         [](int32_t classType) { return fnd::Value(classType); });
    tqr::addAlternatives(conditions, values, filter.transactionTypes, "`transactionType`=?",
                         [](const auto& type) { return fnd::Value(type->identifier()); });
    tqr::addAlternatives(conditions, values, filter.classes, "`classTypePrimaryKey`=?",
                         [](const auto& classType) { return fnd::Value(classType->primaryKey()); });
    tqr::addAlternatives(conditions, values, filter.payees, "`payeePrimaryKey`=?",
                         [](const auto& payee) { return fnd::Value(payee->primaryKey()); });
    tqr::addAlternatives(conditions, values, filter.users, "`userId`=?",
                         [](const auto& user) { return fnd::Value(user->primaryKey()); });
    {
        // Each account's key is bound once for each of its four columns.
        std::string joined;
        for (const auto& account : filter.accounts) {
            if (!account) {
                continue;
            }
            joined += std::string(joined.empty() ? "" : " OR ") +
                      "cashFlowPrimaryKey=? OR secondCashFlowPrimaryKey=? OR assetsPrimaryKey=? "
                      "OR liabilitiesPrimaryKey=?";
            for (int column = 0; column < 4; ++column) {
                values.push_back(fnd::Value(account->primaryKey()));
            }
        }
        if (!joined.empty()) {
            conditions.push_back("(" + joined + ")");
        }
    }
    {
        // Categories are looked up on the split lines, not on the transaction. EXISTS keeps a
        // transaction with two matching lines as one row, where a join would return it twice and
        // upset the count and the paging.
        std::vector<std::string> lineConditions;
        tqr::addAlternatives(
            lineConditions, values, filter.categories, "`categoryPrimaryKey`=?",
            [](const auto& category) { return fnd::Value(category->primaryKey()); });
        if (!lineConditions.empty()) {
            conditions.push_back(
                "EXISTS(SELECT * FROM `splitTransaction` WHERE `transactionsprimarykey` = "
                "`transactions`.`primaryKey` AND " +
                lineConditions.front() + ")");
        }
    }
    // 0 puts no condition on the cleared state, 1 asks for cleared transactions, and any other
    // value asks for uncleared ones.
    if (filter.clearedTransaction != 0) {
        conditions.push_back(filter.clearedTransaction == 1 ? "(`isCleared` = 1)"
                                                            : "(`isCleared` = 0)");
    }
    if (after) {
        // Keyset paging: the rows after the last one read, in the statement's order. The
        // first term keeps the date index's range, so a page never walks the rows before it.
        conditions.push_back("`date`>=? AND (`date`>? OR `transactions`.`rowid`>?)");
        values.push_back(fnd::Value(after->date));
        values.push_back(fnd::Value(after->date));
        values.push_back(fnd::Value(after->rowid));
    }

    std::string sql = std::string("SELECT ") + columns + " FROM `transactions` WHERE isDeleted=0";
    for (const std::string& condition : conditions) {
        sql += " AND " + condition;
    }
    if (!onlyCount) {
        // The rowid makes the order total, which the cursor relies on: with `date` alone, rows of
        // one date could come in a different order on the next page.
        sql += " ORDER BY `date`, `transactions`.`rowid`";
    }
    // A limit of 0 or less reads all rows, and the offset is then ignored. With a cursor the
    // offset is ignored too, since the cursor already sets the start.
    if (limit > 0) {
        sql += after ? " LIMIT ?" : " LIMIT ? OFFSET ?";
        values.push_back(fnd::Value(limit));
        if (!after) {
            values.push_back(fnd::Value(offset));
        }
    }
    return {std::move(sql), std::move(values)};
}

}  // namespace

TransactionQuery filteredQuery(const TransactionFilter& filter, int32_t limit, int32_t offset,
                               bool onlyCount, const std::optional<TransactionPageCursor>& after) {
    // `rowid` is named besides the star because SQLite does not list it among a table's ordinary
    // columns; pageOf finds it by that name.
    return filteredQueryOf(filter, limit, offset,
                           onlyCount ? "count(primaryKey)" : "*, `transactions`.`rowid`",
                           onlyCount, after);
}

TransactionQuery filteredKeysQuery(const TransactionFilter& filter) {
    // Same conditions and order as the full query, but with no limit and without the other
    // columns, for a caller that needs just the keys in sequence. The rowid is returned as
    // `orderRow`.
    return filteredQueryOf(filter, 0, 0,
                           "`primaryKey`, `date`, `transactions`.`rowid` AS `orderRow`", false,
                           std::nullopt);
}

}  // namespace transaction_queries

// MARK: Accounts

TransactionLogic::TransactionList TransactionLogic::getTransactionsForBalances(
    const AccountList& accounts, std::optional<fnd::Date> fromDate,
    std::optional<fnd::Date> toDate) {
    // Reads the transactions of classes 0 and 3 that touch one of the accounts, newest first. With
    // no usable key it returns before querying, as no row could match.
    const std::vector<std::string> keys = tqr::accountKeys(accounts);
    if (keys.empty()) {
        return {};
    }
    // ?1 is the key list; the dates follow.
    std::vector<fnd::Value> values = {ledger_statements::keyList(keys)};
    std::string sql =
        "SELECT * FROM `transactions` WHERE (`transactionClassType` = 0 OR `transactionClassType` "
        "= 3)";
    // The period applies only if both dates are given; with one missing, the accounts' whole
    // history is read. The upper bound is exclusive.
    if (fromDate && toDate) {
        sql += " AND `date`>= ?2 AND `date`< ?3";
        values.push_back(tqr::secondsValue(*fromDate));
        values.push_back(
            fnd::Value(tqr::wholeSeconds(*toDate) + transaction_queries::kDayMinusOneSecond));
    }
    sql += " AND `isDeleted` = 0 AND isHidden = 0 AND " + std::string(tqr::kAccountsTest) +
           " ORDER BY `date`, `transactionType`, `transactions`.`rowid`";
    // Starts as done because readRows does not set it when there is no provider; that case then
    // returns an empty list without a warning.
    int stepResult = SQLITE_DONE;
    TransactionList found = tqr::readRows(*this, sql, values, true, &stepResult);
    // A failed read is logged, and the rows that arrived before the failure are still returned, so
    // the caller cannot tell a partial list from a full one.
    if (stepResult != SQLITE_DONE) {
        OV_LOG_WARN(std::string("TransactionLogic: Failed to getTransactions. Error: '") +
                    sqlite3_errstr(stepResult) + "'");
    }
    for (const auto& transaction : found) {
        transaction->setCalculateBalance(false);
    }
    tqr::removeRepeats(found);
    tqr::sortNewestFirst(found);
    return found;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayByBalance(
    const std::shared_ptr<Balance>& account, std::optional<fnd::Date> from,
    std::optional<fnd::Date> to, bool /*showPendingBalance*/) {
    if (!account) {
        return {};
    }
    // Besides the stored transactions, the list may get one extra line for the pending sum of a
    // linked online account. That line needs an end date, a sum that is not zero and a period that
    // includes the present.
    TransactionList found = getTransactionsForBalances({account}, from, to);
    const OBAccount* bankAccount = account->onlineBankAccount();
    if (!bankAccount || !to) {
        return found;
    }
    const double pending = bankAccount->pendingSum();
    if (Money(pending).isZero()) {
        return found;
    }
    const fnd::Date now = fnd::Date::now();
    const fnd::Date periodEnd = OVDateBounds::endOfDay(*to);
    // For a period of 1 to 31 March the line appears on 15 March but not on 2 April or 27
    // February. Whole days are compared, so it still shows late on the last day. Without a start
    // date only the end is tested.
    if ((from && now < OVDateBounds::startOfDay(*from)) || periodEnd < now) {
        return found;
    }
    // Built in memory for this list and not stored here. The flag set below marks it, so that
    // other code can tell it from a stored transaction.
    auto line = Transaction::createClear();
    line->setTransactionClassType(Transaction::kClassImported);
    line->setDate(periodEnd);
    line->setCashFlow(account);
    line->setDescription(OVTextServices::shared()->localizedStringForKey("TotalPending"));
    line->setTransactionTypeIdentifier(Transaction::kIncome);
    // The type is income in both cases, so the sign carries the direction. A pending sum of 50
    // becomes -50 on a credit card and stays 50 on other accounts.
    line->setSum(account->balanceType() == Balance::kCreditCard ? -pending : pending);
    line->setIsPendingBalanceTransaction(true);
    // Put at the front without sorting again: its date is the last second of the period's last
    // day.
    found.insert(found.begin(), line);
    return found;
}

TransactionLogic::TransactionList TransactionLogic::getLastTransactionArrayByBalance(
    const std::shared_ptr<Balance>& account, uint64_t length, uint64_t location) {
    // Pages backwards through an account's history, where `location` is the number of newest rows
    // to skip. Transactions marked hidden are included, unlike in getTransactionsForBalances.
    if (!account || length == 0) {
        return {};
    }
    const std::string key = account->primaryKey();
    // The account's key is bound four times, once per account column, before the limit and the
    // offset.
    std::vector<fnd::Value> values(4, fnd::Value(key));
    std::string sql =
        "SELECT * FROM `transactions` WHERE (`transactionClassType` = 0 OR `transactionClassType` "
        "= 3) AND `isDeleted` = 0 AND (`cashFlowPrimaryKey` = ? OR `secondCashFlowPrimaryKey` = ? "
        "OR `assetsPrimaryKey` = ? OR `liabilitiesPrimaryKey` = ?) ORDER BY `date` DESC, "
        "`transactionType`, `transactions`.`rowid` LIMIT ?";
    // One row more than asked for tells the caller that more follow.
    values.push_back(fnd::Value(static_cast<int64_t>(length + 1)));
    if (location != 0) {
        sql += " OFFSET ?";
        values.push_back(fnd::Value(static_cast<int64_t>(location)));
    }
    TransactionList found = tqr::readRows(*this, sql, values, true);
    for (const auto& transaction : found) {
        transaction->setCalculateBalance(false);
    }
    // The repeats are removed after the limit was applied, so they count towards the rows fetched.
    tqr::removeRepeats(found);
    tqr::sortNewestFirst(found);
    return found;
}

namespace transaction_query_rows {

TransactionLogic::AccountList accountsOfTypes(TransactionLogic& logic,
                                              std::initializer_list<int32_t> balanceTypes) {
    // Collects the accounts type by type in the order given. Without a provider or balance logic
    // the list is empty, and the queries built on it then return nothing.
    TransactionLogic::AccountList accounts;
    auto owner = logic.provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return accounts;
    }
    for (const int32_t type : balanceTypes) {
        auto ofType = balances->getArrayByBalanceTypeIsList(type, false);
        accounts.insert(accounts.end(), ofType.begin(), ofType.end());
    }
    return accounts;
}

}  // namespace transaction_query_rows

TransactionLogic::TransactionList TransactionLogic::getAllTransactionArrayForBalanceFrom(
    std::optional<fnd::Date> from, std::optional<fnd::Date> to) {
    // A transfer between two of these accounts is a single row that passes the account test once,
    // so it is listed once.
    return getTransactionsForBalances(
        tqr::accountsOfTypes(*this, {Balance::kCashFlow, Balance::kCreditCard, Balance::kOtherAsset,
                                     Balance::kOtherLiability}),
        from, to);
}

TransactionLogic::TransactionList TransactionLogic::getAllAssetsFrom(std::optional<fnd::Date> from,
                                                                     std::optional<fnd::Date> to) {
    // A transaction that names both an asset and a liability account appears here and in
    // getAllLiabilitiesFrom, so joining the two lists would count it twice.
    return getTransactionsForBalances(
        tqr::accountsOfTypes(*this, {Balance::kCashFlow, Balance::kOtherAsset}), from, to);
}

TransactionLogic::TransactionList TransactionLogic::getAllLiabilitiesFrom(
    std::optional<fnd::Date> from, std::optional<fnd::Date> to) {
    return getTransactionsForBalances(
        tqr::accountsOfTypes(*this, {Balance::kCreditCard, Balance::kOtherLiability}), from, to);
}

TransactionLogic::TransactionList TransactionLogic::getAllTransactionArrayByBalanceType(
    int32_t balanceType, std::optional<fnd::Date> beginDate, std::optional<fnd::Date> endDate) {
    return getTransactionsForBalances(tqr::accountsOfTypes(*this, {balanceType}), beginDate,
                                      endDate);
}

// MARK: The filtered query

namespace transaction_query_rows {

// Planned and automatic masters of the list replaced by their occurrences up to the to date:
// from the from date when the period starts after today, else from the distant past, so that
// overdue occurrences are included.
TransactionLogic::TransactionList expandPlanned(TransactionLogic& logic,
                                                TransactionLogic::TransactionList transactions,
                                                const TransactionFilter& filter) {
    // Occurrences are worked out up to an end date, so without one the masters are dropped rather
    // than shown as if they were transactions.
    if (!filter.to) {
        // Without an end no plan has occurrences.
        std::erase_if(transactions, [](const std::shared_ptr<Transaction>& transaction) {
            return transaction->isPlanned();
        });
        return transactions;
    }
    const fnd::Date from = filter.from.value_or(fnd::Date::distantPast());
    // If today is 10 May, a period from 1 May or from 10 May also fetches overdue occurrences, and
    // one from 11 May fetches planned ones alone. A missing start counts as the distant past and
    // so includes the overdue ones.
    const bool overdueToo = from <= OVDateBounds::endOfDay(fnd::Date::now());
    return logic.transactionsFromRawTransactions(
        transactions, from, *filter.to,
        overdueToo ? TransactionLogic::kFetchOverdue : TransactionLogic::kFetchPlanned);
}

bool asksForPlanned(const TransactionFilter& filter) {
    // The filter must name a plan class. An empty class list, which reads every class, does not
    // count as asking, and the masters it returns stay as stored.
    return containsClass(filter.classTypes, Transaction::kClassPlanned) ||
           containsClass(filter.classTypes, Transaction::kClassAutomatic);
}

}  // namespace transaction_query_rows

StatementPtr TransactionLogic::statementTransactionArrayOfTypes(const TransactionFilter& filter,
                                                                int32_t limit, int32_t offset,
                                                                bool onlyCount) {
    // The caller steps the statement and must finalize it. The result is null without a provider
    // or when binding fails, so it has to be checked first.
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    const TransactionQuery query =
        transaction_queries::filteredQuery(filter, limit, offset, onlyCount);
    StatementPtr statement = owner->prepareStatement(query.sql);
    if (statement && statement->bindValues(query.values) != SQLITE_OK) {
        // A failed binding is cleaned up here, since the caller gets null and has nothing to
        // finalize.
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayOfTypes(
    const TransactionFilter& filter, int32_t limit, int32_t offset) {
    // `limit` and `offset` count stored rows. As one plan can become several occurrences or none,
    // the returned list may be longer or shorter than the limit.
    const TransactionQuery query = transaction_queries::filteredQuery(filter, limit, offset, false);
    TransactionList found = tqr::readRows(*this, query.sql, query.values, true);
    tqr::sortNewestFirst(found);
    if (tqr::asksForPlanned(filter)) {
        found = tqr::expandPlanned(*this, std::move(found), filter);
        // Occurrences carry dates of their own, so the order made before the expansion no longer
        // holds.
        tqr::sortNewestFirst(found);
    }
    return found;
}

TransactionLogic::TransactionList TransactionLogic::pageOf(const std::string& sql,
                                                           const std::vector<fnd::Value>& values,
                                                           std::vector<int64_t>* rowids,
                                                           RowRecords& records, bool* complete) {
    // Reads one statement's rows in its own order. `rowids`, if given, runs parallel to the
    // result, and the statement must then have a column named rowid. `complete` tells a finished
    // read from one that broke off. Sorting is left to the caller, because the paging needs the
    // last row as read.
    TransactionList found;
    auto owner = provider();
    // Set to false first, so that a missing provider or a failed preparation or binding counts as
    // incomplete too.
    if (complete) {
        *complete = false;
    }
    if (!owner) {
        return found;
    }
    // Records made here; their split lines are read together once the rows are in.
    std::vector<Transaction*> made;
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        // Found on the first row: every row of the statement has its columns in one place.
        std::optional<int> rowidColumn;
        int rc = SQLITE_ROW;
        while ((rc = owner->sqlite3_step(statement)) == SQLITE_ROW) {
            std::string key;
            int64_t rowid = 0;
            // The key is read before the record, as cachedOrMade needs it to decide whether an
            // existing record can serve this row.
            statementReadRow(keep, [&](const StatementRow& row) {
                key = storedColumns().key(row);
                if (rowids) {
                    if (!rowidColumn) {
                        rowidColumn = row.position("rowid");
                    }
                    rowid = row.int64(*rowidColumn);
                }
            });
            bool isNew = false;
            TransactionPtr transaction = records.cachedOrMade(*owner, keep, std::move(key), isNew);
            if (!transaction) {
                continue;  // the row could not be read
            }
            // Records that already existed are not added, so the fill below leaves their split
            // lines alone.
            if (isNew) {
                made.push_back(transaction.get());
            }
            found.push_back(std::move(transaction));
            // Added after the record, and only for rows that gave one, so that equal positions in
            // both lists mean the same row.
            if (rowids) {
                rowids->push_back(rowid);
            }
        }
        if (complete) {
            *complete = rc == SQLITE_DONE;
        }
    }
    owner->sqlite_finalize(keep);
    // One call for the whole page replaces a query per transaction. It comes after the row
    // statement has been finalized.
    if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
        lines->fillSplitArraysFor(made);
    }
    return found;
}

std::optional<TransactionLogic::TransactionList> TransactionLogic::accountTransactionsOf(
    const char* sql, const std::string& accountKey) {
    // `sql` must take the account's key as its single value. The result keeps the statement's
    // order.
    RowRecords records(*this);
    bool complete = false;
    TransactionList found = pageOf(sql, {fnd::Value(accountKey)}, nullptr, records, &complete);
    // An empty optional means that the read failed, while an empty list means that the account has
    // no transactions. A partial list is not passed on.
    if (!complete) {
        return std::nullopt;
    }
    return found;
}

void TransactionLogic::transactionArrayOfTypes(const TransactionFilter& filter,
                                               const TransactionPageReader& reader) {
    // Delivers the filtered transactions through the reader, in one call or page by page. Each
    // path that has a reader ends with a call whose second argument is true, also when there is no
    // provider, so a caller waiting for the end is not left hanging.
    if (!reader) {
        return;
    }
    auto owner = provider();
    if (!owner) {
        reader({}, true);
        return;
    }
    // Shared by all pages of this run instead of being made anew for each.
    RowRecords records(*this);
    const TransactionQuery counting = transaction_queries::filteredQuery(filter, 0, 0, true);
    // The count decides between one read and paging. If it cannot be read it counts as 0, which
    // leads to the single read without a limit.
    const int64_t count =
        ledger_statements::firstInteger(owner, counting.sql, counting.values).value_or(0);
    // Works on one page at a time: each page is newest first in itself, while the pages follow
    // each other oldest first. Occurrences of a plan arrive with the page that holds its master,
    // so their dates can lie beyond those of later pages.
    const auto finish = [&](TransactionList page) {
        tqr::sortNewestFirst(page);
        if (tqr::asksForPlanned(filter)) {
            page = tqr::expandPlanned(*this, std::move(page), filter);
            tqr::sortNewestFirst(page);
        }
        return page;
    };
    // 999 rows come in one call marked as last. 1,000 rows come as a full page and then an empty
    // last call; 1,500 come as pages of 1,000 and 500, followed by the empty call.
    if (count < transaction_queries::kReaderPageSize) {
        const TransactionQuery query = transaction_queries::filteredQuery(filter, 0, 0, false);
        reader(finish(pageOf(query.sql, query.values, nullptr, records)), true);
        return;
    }
    // Pages of 1,000 oldest first, each continuing after the last (`date`, rowid) read, so rows
    // sharing a date at a page edge are neither repeated nor skipped. A page is released before
    // the next is read. The last call is an empty page; `last` follows the rows read, not what
    // a page holds once its masters became occurrences.
    std::optional<TransactionPageCursor> after;
    while (true) {
        const TransactionQuery query = transaction_queries::filteredQuery(
            filter, transaction_queries::kReaderPageSize, 0, false, after);
        std::vector<int64_t> rowids;
        TransactionList rows = pageOf(query.sql, query.values, &rowids, records);
        if (rows.empty()) {
            // Reached when the row total is an exact multiple of the page size, because the page
            // before was full and could not show that it was the end.
            reader({}, true);
            return;
        }
        // Must be taken before finish() sorts and expands the page. Until then the last element is
        // the newest row in the statement's order and matches the last rowid.
        after =
            TransactionPageCursor{static_cast<int64_t>(tqr::secondsOf(rows.back())), rowids.back()};
        // Measured on the rows before they are moved into finish(), after which `rows` no longer
        // tells the page's size.
        const bool full = rows.size() == static_cast<size_t>(transaction_queries::kReaderPageSize);
        reader(finish(std::move(rows)), false);
        if (!full) {
            // A short page was the end: the next would be empty.
            reader({}, true);
            return;
        }
    }
}

// MARK: Class types in a period

StatementPtr TransactionLogic::statementTransactionArrayOfTypes(
    const std::vector<int32_t>& classTypes, std::optional<fnd::Date> from,
    std::optional<fnd::Date> to, bool showSystemTransactions) {
    // The caller finalizes the statement and must expect null. Plan masters come back as stored
    // rows, without occurrences.
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    std::vector<fnd::Value> values;
    // Appends the class values first, since the class term stands before the dates in the text.
    // With no class types the term is empty and every class is read.
    const std::string classes = tqr::classTypesTerm(classTypes, values);
    std::string sql = "SELECT * FROM `transactions` WHERE isDeleted=0 AND isHidden = 0 AND " +
                      classes + "`date`>=? AND `date`<=?";
    if (!showSystemTransactions) {
        sql += " AND (`transactionType` <> 7 AND `transactionType`<> 8)";
    }
    // Has to follow classTypesTerm and nothing else that adds values. The system condition holds
    // fixed numbers, so it shifts no placeholder.
    tqr::addThroughLastSecond(values, from, to);
    StatementPtr statement = owner->prepareStatement(sql);
    if (statement && statement->bindValues(values) != SQLITE_OK) {
        owner->sqlite_finalize(statement);
        return nullptr;
    }
    return statement;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayOfTypes(
    const std::vector<int32_t>& classTypes, std::optional<fnd::Date> from,
    std::optional<fnd::Date> to, bool showSystemTransactions) {
    TransactionList found;
    auto owner = provider();
    StatementPtr statement =
        statementTransactionArrayOfTypes(classTypes, from, to, showSystemTransactions);
    // No statement, for whatever reason, gives an empty list, the same as a period without
    // transactions.
    if (!owner || !statement) {
        return found;
    }
    const StatementPtr keep = statement;
    RowRecords records(*this);
    while (owner->sqlite3_step(statement) == SQLITE_ROW) {
        if (auto transaction = transactionWithStatement(keep, true, records)) {
            found.push_back(std::move(transaction));
        }
    }
    owner->sqlite_finalize(keep);
    // The SQL tests the transaction's own hidden mark; whether its account is hidden is known from
    // the loaded record. A transaction without a cash flow account stays in the list.
    std::erase_if(found, [](const TransactionPtr& transaction) {
        auto account = transaction->cashFlow();
        return account && account->isHidden();
    });
    tqr::sortNewestFirst(found);
    return found;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayOfTypes(
    const std::vector<int32_t>& classTypes, std::optional<fnd::Date> from,
    std::optional<fnd::Date> to, bool showSystemTransactions,
    const std::string& classTypePrimaryKey) {
    // Like the overload without a key, but limited to one `classTypePrimaryKey`. It keeps hidden
    // transactions and those of hidden accounts.
    std::vector<fnd::Value> values;
    const std::string classes = tqr::classTypesTerm(classTypes, values);
    std::string sql = "SELECT * FROM `transactions` WHERE isDeleted=0 AND " + classes +
                      "`date`>=? AND `date`<=? AND `classTypePrimaryKey`=?";
    if (!showSystemTransactions) {
        sql += " AND (`transactionType`<> 7 AND `transactionType`<> 8 )";
    }
    tqr::addThroughLastSecond(values, from, to);
    // The key's placeholder comes after both dates, so its value is added last.
    values.push_back(fnd::Value(classTypePrimaryKey));
    TransactionList found = tqr::readRows(*this, sql, values, true);
    tqr::sortNewestFirst(found);
    return found;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayOfType(
    int32_t classType, std::optional<fnd::Date> from, std::optional<fnd::Date> to,
    bool showSystemTransactions) {
    std::string sql =
        "SELECT * FROM `transactions` WHERE `transactionClassType`=? AND `date`>=? AND "
        "`date`<=?";
    if (!showSystemTransactions) {
        sql += " AND (`transactionType`<> 7 AND `transactionType`<> 8)";
    }
    sql += " AND isDeleted=0";
    // The function is called on the spot to build the list in placeholder order: class, from, to.
    TransactionList found = tqr::readRows(
        *this, sql,
        [&] {
            std::vector<fnd::Value> values = {fnd::Value(classType)};
            tqr::addThroughLastSecond(values, from, to);
            return values;
        }(),
        true);
    tqr::sortNewestFirst(found);
    return found;
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayForBalanceOfCondition(
    const std::string& condition, std::optional<fnd::Date> from, std::optional<fnd::Date> to,
    const std::vector<fnd::Value>& conditionValues) {
    // The start bound applies to the classes 0 and 3; rows of the classes 1 and 2 pass however
    // early they are dated. The end applies to all and is exclusive, so a row dated exactly `to`
    // is left out, unlike in the period queries above.
    std::string sql =
        "SELECT * FROM `transactions` WHERE (((`transactionClassType`=0 OR "
        "`transactionClassType`=3) AND `date`>=?)  OR (`transactionClassType`=1 OR "
        "`transactionClassType`=2))  AND `date`<? AND isDeleted=0";
    if (!condition.empty()) {
        // `condition` is inserted as written. One with an OR at its top level needs its own
        // parentheses, or the OR would cut across the tests before it.
        sql += " AND " + condition;
    }
    std::vector<fnd::Value> values = {from ? tqr::secondsValue(*from) : fnd::Value(int64_t(0)),
                                      to ? tqr::secondsValue(*to) : fnd::Value(int64_t(0))};
    // These fill the condition's placeholders and must follow the two dates. Their number and
    // order have to match the condition's text.
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    TransactionList found = tqr::readRows(*this, sql, values, true);
    tqr::sortNewestFirst(found);
    return found;
}

bool TransactionLogic::isPlannedTransactionExists(const std::string& planPrimaryKey,
                                                  fnd::Date date) {
    // Looks for a stored transaction of the plan whose `planDate` lies within kPlanDateTolerance
    // of the date on either side, both ends included. With a tolerance of 10 and second 1000, the
    // dates 990 to 1010 match. Deletion is not tested, so a row marked deleted counts as existing
    // too.
    const int64_t seconds = tqr::wholeSeconds(date);
    return ledger_statements::firstInteger(
               provider(),
               "SELECT 1 FROM `transactions` WHERE `planPrimaryKey`=? AND `planDate` >= ? AND "
               "`planDate` <= ? LIMIT 1",
               {fnd::Value(planPrimaryKey), fnd::Value(seconds - kPlanDateTolerance),
                fnd::Value(seconds + kPlanDateTolerance)})
        .has_value();
}

TransactionLogic::TransactionList TransactionLogic::getTransactionArrayForReport() {
    auto owner = provider();
    if (!owner) {
        return {};
    }
    // The period comes from the source set through setSource(). Without one the report is empty
    // rather than covering all dates.
    const std::optional<TransactionReportPeriod> period = TransactionReportPeriod::of(*owner);
    if (!period) {
        return {};
    }
    // The end date is exclusive. The newest-first order comes from the SQL alone, so the order
    // within one date is not fixed. Every class is read, and plan masters are not expanded.
    return tqr::readRows(*this,
                         "SELECT * FROM `transactions`  WHERE `date`>=? and `date`<? AND "
                         "`transactionType`<> 7  AND `transactionType`<> 8  AND isDeleted=0  "
                         "ORDER BY `date` DESC",
                         {tqr::secondsValue(period->beginDate), tqr::secondsValue(period->endDate)},
                         true);
}

TransactionLogic::TransactionPtr TransactionLogic::childTransaction(const TransactionPtr& master,
                                                                    fnd::Date date) {
    // A null master gives a null result, which callers must allow for.
    return master ? master->createOccurrenceAtDate(date) : nullptr;
}

}  // namespace orv
