/*
 * Converts an SQLite ledger through steps 31 to 39: it repairs account links, works out missing
 * opening balances, books adjustments where rows and balances disagree, rebuilds tables, merges
 * the three account tables into `balance` and turns date texts into numbers. registerSteps puts
 * one function per version into a step table, and each function drives SQL through the
 * DatabaseUpdater it is given. The helpers read whole result sets into memory, add them up per
 * account and write corrections back as ordinary transaction rows. Order matters throughout: each
 * phase of step 31 reads what the phase before it wrote, and later steps use columns and tables
 * that earlier ones create. Failure is reported through failStep on the updater, not through a
 * return value.
 */
#include "app/core/storage/DatabaseMigrations31to39.h"

#include <array>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVBankingRounding.h"
#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/MigrationDates.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/MigrationRounding.h"
#include "app/core/storage/MigrationTables.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {
namespace ledger_conversion {

using Values = std::vector<fnd::Value>;
using migration::addColumnIfMissing;
using migration::Column;
using migration::createTableIfMissing;
using migration::kTransactionTypeKeys;

// The SQL text of a built-in type's key, quoted: the keys are constants of this file.
std::string typeKey(int type) {
    // The index is not checked, so callers must pass an identifier from 0 to 8; the -1 that
    // typeOfKey gives for a foreign key must never reach this point.
    return std::string("'") + kTransactionTypeKeys[type] + "'";
}

// A bare condition without parentheses, so it can follow NOT or stand between ANDs as it is. The
// column name is unqualified and works only in statements where a single table has it.
std::string typeIs(int type) {
    return "transactionTypePrimaryKey = " + typeKey(type);
}

// Builds the list with a comma before every element but the first: typeIn({7, 8}) gives the
// column, IN, and the two quoted keys in parentheses.
std::string typeIn(std::initializer_list<int> types) {
    std::string list;
    for (int type : types) {
        list += (list.empty() ? "" : ", ") + typeKey(type);
    }
    return "transactionTypePrimaryKey IN (" + list + ")";
}

// The type identifier of a key; -1 for another key.
int typeOfKey(const std::string& key) {
    // By the sums in this code, a cash account loses `sum` with types 0, 2, 3 and 6 and gains it
    // with 1, 4 and 5. Type 2 is a transfer whose receiver gains `secondSum`, 3 and 4 concern
    // assets, 5 and 6 liabilities, 7 is an opening balance and 8 an adjustment. The arrays in
    // AccountSums are indexed by these numbers.
    for (int type = 0; type < 9; ++type) {
        if (key == kTransactionTypeKeys[type]) {
            return type;
        }
    }
    // Callers test for -1 before using the result as an array index, or compare it with real
    // types, which it never equals.
    return -1;
}

// The classes whose rows count towards a balance. Rows of other classes are still read in places,
// for instance to find an account's earliest date. It is used without a table name, so the
// statement must have just one `transactionClassType`.
const char* const kRegistered = "transactionClassType IN (0, 3)";

// Two decimals by banker's rounding, the C++ counterpart of the rounding that step 31 applies to
// the stored amounts in SQL.
double roundedAmount(double value) {
    return OVBankingRounding::round(value, 2);
}

// Whole numbers are taken as the old rows read them: truncated towards zero.
int64_t wholeNumber(double value) {
    // 2.9 becomes 2 and -2.9 becomes -2. NaN and infinity are caught first, because converting
    // them to an integer is undefined behaviour in C++; they count as 0.
    return std::isfinite(value) ? int64_t(value) : 0;
}

// A difference of a cent or more, read as the decimal it stands for: the binary 219.88 - 219.87
// is 0.00999999999999 and still a cent.
bool isOff(double stored, double expected) {
    // Rounding to six decimals before comparing removes the binary noise: 0.00999999999999 becomes
    // 0.01 and counts as off, while a real difference of 0.004 stays below the limit and is
    // ignored.
    return OVBankingRounding::round(std::fabs(stored - expected), 6) >= 0.01;
}

// MARK: - Date texts

std::optional<fnd::Date> dateOfText(const std::string& text) {
    // An empty text means that there is no date, so it never reaches the parser.
    return text.empty() ? std::nullopt : OVDateTexts::dateWithString(text);
}

std::string textOfDate(fnd::Date date) {
    return OVDateTexts::description(date);
}

// The text of `seconds` moved by `offset` seconds; `fallback` moved when there are none.
std::string textMoved(std::optional<double> seconds, double offset, fnd::Date fallback) {
    // With seconds 1000 and offset -10 the text is that of second 990. Without seconds the offset
    // is applied to `fallback` too, so a row written for an undated account still lands slightly
    // before or after the given moment.
    return textOfDate((seconds ? fnd::Date(*seconds) : fallback).addingTimeInterval(offset));
}

// MARK: - Reading rows

std::vector<std::vector<fnd::Value>> selectMigrationRows(DatabaseUpdater& updater,
                                                         const std::string& sql,
                                                         const Values& values = {}) {
    // The whole result is gathered before the function returns, so callers can update or delete in
    // the same table while looping over the rows. A statement that cannot be prepared or bound
    // gives an empty list, which looks the same as a query without matches.
    std::vector<std::vector<fnd::Value>> rows;
    StatementPtr statement = updater.prepareStatement(sql);
    if (!statement) {
        return rows;
    }
    if (statement->bindValues(values) == SQLITE_OK) {
        while (updater.sqlite_step(statement) == SQLITE_ROW) {
            // The column functions read from the statement's current row, so the connection's lock
            // is held while that row is copied. It is released before the next step is made.
            std::lock_guard<std::recursive_mutex> guard(updater.connection()->mutex());
            sqlite3_stmt* handle = statement->statement();
            if (handle == nullptr) {
                break;
            }
            std::vector<fnd::Value> row;
            for (int column = 0; column < sqlite3_column_count(handle); ++column) {
                // The switch goes by the type of the stored value, not by the declared column
                // type, since SQLite lets one column hold values of different types.
                switch (sqlite3_column_type(handle, column)) {
                    case SQLITE_NULL:
                        row.emplace_back();
                        break;
                    case SQLITE_INTEGER:
                        row.emplace_back(
                            static_cast<long long>(sqlite3_column_int64(handle, column)));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(handle, column));
                        break;
                    // Text and blobs both end here and are read as text. The bytes are copied up
                    // to the first zero byte, and a null pointer becomes an empty string.
                    default: {
                        const unsigned char* chars = sqlite3_column_text(handle, column);
                        row.emplace_back(std::string(
                            chars != nullptr ? reinterpret_cast<const char*>(chars) : ""));
                        break;
                    }
                }
            }
            rows.push_back(std::move(row));
        }
    }
    updater.sqlite_finalize(statement);
    return rows;
}

// Gives NULL and the empty string the same result, so keys can be compared with an empty string
// whichever of the two the table holds.
std::string cellText(const fnd::Value& value) {
    if (const std::string* string = value.string()) {
        return *string;
    }
    if (value.isNull()) {
        return {};
    }
    return value.isInteger() ? std::to_string(value.integerValue())
                             : std::to_string(value.doubleValue());
}

double cellNumber(const fnd::Value& value) {
    return value.doubleValue();
}

// Keeps NULL apart from 0. This matters for instants, where 0 is a real moment and must not stand
// for a date that could not be read.
std::optional<double> cellOptionalNumber(const fnd::Value& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return cellNumber(value);
}

// The instant of a date-text column, as whole seconds (NULL for other texts).
std::string secondsOf(const std::string& column) {
    // Returns an SQL expression to be placed in a query, not a value. Comparing and taking the
    // minimum of its results works on instants, while sorting by the `date` column itself compares
    // texts.
    return migration::queryConvertDateToDouble(column, false);
}

// MARK: - Grouped sums

// What the rows of one account add up to, by type: the sums of one grouped query.
struct AccountSums {
    // Value-initialised with braces, so an account without rows of a type reads as 0 for that type
    // rather than as an undefined number.
    std::array<double, 9> registered{};           // `sum` of registered rows
    std::array<double, 9> any{};                  // `sum` of rows of any class
    std::array<double, 9> registeredSecond{};     // `secondSum` of registered rows
    std::array<double, 9> balanceChange{};        // `sum` of registered rows with isBalanceChange
    std::array<double, 9> principalExtra{};       // `principal` + `extraPayment`, registered
    std::array<int64_t, 9> units{};               // whole `count`s of registered rows
    std::array<int64_t, 9> balanceChangeUnits{};  // the same with isBalanceChange
    // Empty when no registered row of a known type has a readable date; callers then fall back to
    // the current time.
    std::optional<double> firstRegistered;        // earliest registered row, in seconds
    // Differs from `firstRegistered` in that rows of an unknown type also count here.
    std::optional<double> first;                  // earliest row of any class
};

// Skips NULL, so a group whose dates cannot be read leaves the earliest instant untouched instead
// of setting it to 0.
void keepEarliest(std::optional<double>& earliest, const fnd::Value& seconds) {
    if (seconds.isNull()) {
        return;
    }
    const double value = cellNumber(seconds);
    if (!earliest || value < *earliest) {
        earliest = value;
    }
}

// The sums of every account named in `column`, over the rows `where` admits.
std::map<std::string, AccountSums> sumsByAccount(DatabaseUpdater& updater,
                                                 const std::string& column,
                                                 const std::string& where = "1") {
    // SQL groups by account, type, registered or not, and balance change or not, so one account
    // can come back in several groups; the loop folds them together. TOTAL is used because it
    // gives 0.0 where SUM would give NULL. Counts are cut to whole numbers row by row before
    // adding: two rows of 1.9 units make 2, not 3.
    std::map<std::string, AccountSums> sums;
    const auto rows = selectMigrationRows(
        updater, "SELECT `" + column + "`, transactionTypePrimaryKey, (" + kRegistered +
                     "), IFNULL(isBalanceChange, 0) = 1, TOTAL(sum), TOTAL(secondSum), "
                     "TOTAL(principal + extraPayment), TOTAL(CAST(count AS INTEGER)), MIN(" +
                     secondsOf("date") + ") FROM transactions WHERE `" + column +
                     "` IS NOT NULL AND `" + column + "` <> '' AND (" + where +
                     ") GROUP BY 1, 2, 3, 4");
    // The column positions follow the SELECT: 0 account, 1 type, 2 registered, 3 balance change, 4
    // sum, 5 secondSum, 6 principal plus extra payment, 7 units, 8 earliest instant. A change to
    // the query must be repeated here.
    for (const auto& row : rows) {
        AccountSums& account = sums[cellText(row[0])];
        // Done before the type is checked, so that a row of an unknown type still moves the
        // account's earliest date although its amounts are not counted.
        keepEarliest(account.first, row[8]);
        const int type = typeOfKey(cellText(row[1]));
        if (type < 0) {
            continue;
        }
        const bool registered = cellNumber(row[2]) != 0;
        account.any[size_t(type)] += cellNumber(row[4]);
        if (!registered) {
            continue;
        }
        keepEarliest(account.firstRegistered, row[8]);
        account.registered[size_t(type)] += cellNumber(row[4]);
        account.registeredSecond[size_t(type)] += cellNumber(row[5]);
        account.principalExtra[size_t(type)] += cellNumber(row[6]);
        account.units[size_t(type)] += wholeNumber(cellNumber(row[7]));
        // An addition to the registered totals, not an alternative: a registered row with
        // isBalanceChange is counted in both arrays.
        if (cellNumber(row[3]) != 0) {
            account.balanceChange[size_t(type)] += cellNumber(row[4]);
            account.balanceChangeUnits[size_t(type)] += wholeNumber(cellNumber(row[7]));
        }
    }
    return sums;
}

// An account without transactions is absent from the map. Returning zeros for it lets the balance
// formulas run without a special case.
AccountSums sumsOf(const std::map<std::string, AccountSums>& sums, const std::string& key) {
    const auto found = sums.find(key);
    return found != sums.end() ? found->second : AccountSums{};
}

// The first opening-balance row of each account named in `column` (by date, then by order of
// writing).
struct Opening {
    // `sum` is the opening value and `count` the opening units. `seconds` is empty when the date
    // text cannot be read, although the row itself exists.
    double sum = 0;
    double count = 0;
    std::string date;
    std::optional<double> seconds;
};

// The rows arrive sorted, and emplace ignores a key that is already present, so the first row of
// each account wins. Sorting is by the date text, with the row number deciding ties. A NULL
// account fails the test against the empty string and is left out.
std::map<std::string, Opening> openingsByAccount(DatabaseUpdater& updater,
                                                 const std::string& column) {
    std::map<std::string, Opening> openings;
    const auto rows = selectMigrationRows(
        updater, "SELECT `" + column + "`, sum, count, date, " + secondsOf("date") +
                     " FROM transactions WHERE " + typeIs(7) + " AND `" + column +
                     "` <> '' ORDER BY "
                     "date, rowid");
    for (const auto& row : rows) {
        openings.emplace(cellText(row[0]), Opening{cellNumber(row[1]), cellNumber(row[2]),
                                                   cellText(row[3]), cellOptionalNumber(row[4])});
    }
    return openings;
}

// MARK: - System rows

enum class AccountColumn { CashFlow, Assets, Liabilities };

// The fields of a type 7 or 8 row that differ from case to case; insertSystemRow fills the
// remaining columns with constants. `column` says which of the three account columns receives
// `account`, and the other two are written empty.
struct SystemRow {
    int type = 7;
    double sum = 0;
    std::optional<double> count;  // none: the column's default
    // Zero except for credit accounts, whose opening balance carries the limit here.
    double secondSum = 0;
    std::string date;
    AccountColumn column = AccountColumn::CashFlow;
    std::string account;
    std::string description;
    std::string adjustmentOf;  // `balanceAdjasmentPK`; only written when not empty
};

// Inserts an opening-balance or adjustment row with its one-time periodicity.
bool insertSystemRow(DatabaseUpdater& updater, const SystemRow& row) {
    // Makes two linked rows, the transaction and a periodicity of type 0 with count 1, joined by a
    // new key. The second insert runs only when the first succeeds. There is no savepoint inside,
    // so a caller that needs both rows or neither must open one, as checkBalances does.
    const std::string key = updater.newPrimaryKey();
    const std::string periodicity = updater.newPrimaryKey();
    // Exactly one of the three account columns gets the key and the others get an empty string,
    // which is what the account queries in this code treat as no account.
    const std::string cashFlow = row.column == AccountColumn::CashFlow ? row.account : "";
    const std::string assets = row.column == AccountColumn::Assets ? row.account : "";
    const std::string liabilities = row.column == AccountColumn::Liabilities ? row.account : "";
    std::string columns =
        "primaryKey, sum, description, date, transactionTypePrimaryKey, cashFlowPrimaryKey, "
        "secondCashFlowPrimaryKey, assetsPrimaryKey, liabilitiesPrimaryKey, secondSum, "
        "categoryPrimaryKey, classTypePrimaryKey, indexNumber, interest, principal, extraPayment, "
        "isQuantitative, ofxId, payeePrimaryKey, transactionClassType, isBalanceChange, "
        "periodicityPrimaryKey, planPrimaryKey, planDate";
    // The placeholders must stay in step with both the column list and the values: ten question
    // marks for ten bound values, the rest constants. The class is 0, so the row counts as
    // registered, and isBalanceChange is 0.
    std::string placeholders =
        "?, ?, ?, ?, ?, ?, '', ?, ?, ?, '', '', 0, 0, 0, 0, 1, '', '', 0, 0, ?, '', ''";
    Values values = {fnd::Value(key),
                     fnd::Value(row.sum),
                     fnd::Value(row.description),
                     fnd::Value(row.date),
                     fnd::Value(kTransactionTypeKeys[row.type]),
                     fnd::Value(cashFlow),
                     fnd::Value(assets),
                     fnd::Value(liabilities),
                     fnd::Value(row.secondSum),
                     fnd::Value(periodicity)};
    // Left out when there is no count, so that the column's own default applies instead of an
    // explicit 0.
    if (row.count) {
        columns += ", count";
        placeholders += ", ?";
        values.emplace_back(*row.count);
    }
    // These two columns are named only on request, because step 31 writes rows before
    // `transactions` is sure to have them: step 37 adds isDeleted and step 39 adds
    // balanceAdjasmentPK.
    if (!row.adjustmentOf.empty()) {
        columns += ", isDeleted, balanceAdjasmentPK";
        placeholders += ", 0, ?";
        values.emplace_back(row.adjustmentOf);
    }
    return updater.executeSQL(
               "INSERT INTO transactions (" + columns + ") VALUES (" + placeholders + ")",
               values) &&
           updater.executeSQL(
               "INSERT INTO periodicity (primaryKey, periodicityType, isCustom, count) VALUES "
               "(?, 0, 0, 1)",
               {fnd::Value(periodicity)});
}

// The sum is taken unrounded, unlike in adjustmentRow, so a value worked back from the rows
// reproduces the stored balance when the rows are added again.
SystemRow openingRow(AccountColumn column, const std::string& account, double sum, double count,
                     std::string date) {
    SystemRow row;
    row.type = 7;
    row.sum = sum;
    row.count = count;
    row.column = column;
    row.account = account;
    row.date = std::move(date);
    return row;
}

// Looked up when the row is written and stored as plain text, so existing rows keep the language
// in use at the time of the migration.
std::string adjustmentDescription() {
    return OVTextServices::shared()->localizedStringForKey("AutoBalanceAdjasment");
}

// `difference` is the stored balance minus the calculated one, so adding the row's sum brings the
// calculation up to the stored value. Stored 120 against calculated 100 gives +20.
SystemRow adjustmentRow(AccountColumn column, const std::string& account, double difference,
                        std::optional<double> count, std::string date) {
    SystemRow row;
    row.type = 8;
    row.sum = roundedAmount(difference);
    row.count = count;
    row.column = column;
    row.account = account;
    row.date = std::move(date);
    row.description = adjustmentDescription();
    return row;
}

// MARK: - Step 31: the ledger conversion

// An account of one of the three old tables.
struct Account {
    // `sum` is the balance, or the value of one unit for a quantitative account; `count` is then
    // the number of units. `cashFlowKey` names the linked twin and is empty when there is none.
    std::string key;
    double sum = 0;
    double count = 0;
    double limitSum = 0;
    int64_t balanceType = 0;
    bool quantitative = false;
    std::string cashFlowKey;
};

// Gives the three tables one row shape of seven columns. For `cashFlow` the positions for count,
// limit, quantity and twin are constants, so the loop below needs no distinction. Rows come in the
// order of writing, which decides who wins when several accounts share a twin.
std::vector<Account> accountsOf(DatabaseUpdater& updater, const std::string& table,
                                const std::string& where) {
    const bool liabilities = table == "liabilities";
    const bool cashFlow = table == "cashFlow";
    const std::string columns =
        cashFlow
            ? "primaryKey, sum, 0, 0, balanceType, 0, ''"
            : std::string("primaryKey, sum, count, ") + (liabilities ? "limitSum" : "0") +
                  ", balanceType, IFNULL(isQuantitative, 0) = 1, IFNULL(cashFlowPrimaryKey, '')";
    std::vector<Account> accounts;
    for (const auto& row :
         selectMigrationRows(updater, "SELECT " + columns + " FROM `" + table + "` WHERE " + where +
                                          " ORDER BY rowid")) {
        accounts.push_back(Account{cellText(row[0]), cellNumber(row[1]), cellNumber(row[2]),
                                   cellNumber(row[3]), int64_t(cellNumber(row[4])),
                                   cellNumber(row[5]) != 0, cellText(row[6])});
    }
    return accounts;
}

// 1. Linked accounts: an asset or liability kept as a cash or credit account has a `cashFlow`
// twin of the same name, which takes its name, picture and balance.
void linkAccounts(DatabaseUpdater& updater) {
    // The number is the balanceType of the `cashFlow` twin. Liabilities of balanceType 1 pair with
    // twins of type 2, and assets of balanceType 0 with twins of type 1.
    const std::pair<const char*, int> links[] = {{"liabilities", 2}, {"assets", 1}};
    for (const auto& [table, cashFlowType] : links) {
        const std::string t(table);
        const int ownType = cashFlowType == 2 ? 1 : 0;
        // Among several accounts of the same name the one written first is taken. The subquery
        // refers to the outer table by name, so it works only inside an UPDATE of that table.
        const std::string twin = "(SELECT c.primaryKey FROM cashFlow c WHERE c.name = `" + t +
                                 "`.name AND c.balanceType = " + std::to_string(cashFlowType) +
                                 " ORDER BY c.rowid LIMIT 1)";
        // Fills the link only where it is empty, so an existing link is kept, and only where a
        // twin is found, so that no NULL is written.
        updater.executeSQL("UPDATE `" + t + "` SET cashFlowPrimaryKey = " + twin +
                           " WHERE balanceType = " + std::to_string(ownType) +
                           " AND IFNULL(cashFlowPrimaryKey, '') = '' AND " + twin + " IS NOT NULL");
    }
    // The condition on primaryKey is needed: without it the subquery would find nothing for
    // unlinked accounts and set their name, picture and sum to NULL.
    updater.executeSQL(
        "UPDATE cashFlow SET (name, imageName, sum) = (SELECT a.name, a.imageName, a.sum FROM "
        "assets a WHERE a.balanceType = 0 AND a.cashFlowPrimaryKey = cashFlow.primaryKey ORDER BY "
        "a.rowid LIMIT 1) WHERE primaryKey IN (SELECT cashFlowPrimaryKey FROM assets WHERE "
        "balanceType = 0)");
    // A liability stores what is used of the limit, its twin what is left: a limit of 1000 and a
    // sum of 300 give the twin 700. convertCreditAccounts later turns opening balances the other
    // way round.
    updater.executeSQL(
        "UPDATE cashFlow SET (name, imageName, sum) = (SELECT l.name, l.imageName, l.limitSum - "
        "l.sum FROM liabilities l WHERE l.balanceType = 1 AND l.cashFlowPrimaryKey = "
        "cashFlow.primaryKey ORDER BY l.rowid LIMIT 1) WHERE primaryKey IN (SELECT "
        "cashFlowPrimaryKey FROM liabilities WHERE balanceType = 1)");
}

// Both texts refer to the outer row as `transactions`, so they fit only into statements over that
// table without an alias. An empty or unknown key finds no account and counts as not quantitative.
const char* const kQuantitativeAsset =
    "EXISTS (SELECT 1 FROM assets a WHERE a.primaryKey = transactions.assetsPrimaryKey AND "
    "a.isQuantitative = 1)";
const char* const kQuantitativeLiability =
    "EXISTS (SELECT 1 FROM liabilities l WHERE l.primaryKey = transactions.liabilitiesPrimaryKey "
    "AND l.isQuantitative = 1)";

// 2. The fields a transaction type does not use are emptied.
void clearUnusedFields(DatabaseUpdater& updater) {
    // Covers types 0 to 6. Types 7 and 8 are handled by resetSystemRows, because the `secondSum`
    // of adjustments is still needed to work out their change.
    const std::string noLoan = "interest = 0, principal = 0, extraPayment = 0";
    updater.executeSQL(
        "UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey "
        "= '', liabilitiesPrimaryKey = '', " +
        noLoan + ", secondSum = 0 WHERE " + typeIn({0, 1}));
    // A transfer keeps its second account and `secondSum`, the amount that the receiver gets,
    // which need not equal `sum`.
    updater.executeSQL(
        "UPDATE transactions SET categoryPrimaryKey = '', assetsPrimaryKey = '', "
        "liabilitiesPrimaryKey = '', " +
        noLoan + " WHERE " + typeIs(2));
    // The category stays, and `secondSum` survives only for a quantitative asset. For any other
    // asset it is set to 0 before the sums are built.
    updater.executeSQL(
        "UPDATE transactions SET secondCashFlowPrimaryKey = '', "
        "liabilitiesPrimaryKey = '', " +
        noLoan + ", secondSum = CASE WHEN " + kQuantitativeAsset +
        " THEN secondSum ELSE 0 END WHERE " + typeIn({3, 4}));
    updater.executeSQL(
        "UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey "
        "= '', " +
        noLoan + ", secondSum = CASE WHEN " + kQuantitativeLiability +
        " THEN secondSum ELSE 0 END WHERE " + typeIs(5));
    // The two kinds of liability keep opposite halves. A quantitative one keeps `secondSum` and
    // loses interest, principal and extra payment; any other loses `secondSum` and keeps the three
    // parts, from which its later balance is calculated.
    updater.executeSQL(
        "UPDATE transactions SET secondCashFlowPrimaryKey = '', assetsPrimaryKey = '', "
        "secondSum = CASE WHEN " +
        std::string(kQuantitativeLiability) + " THEN secondSum ELSE 0 END, interest = CASE WHEN " +
        kQuantitativeLiability + " THEN 0 ELSE interest END, principal = CASE WHEN " +
        kQuantitativeLiability + " THEN 0 ELSE principal END, extraPayment = CASE WHEN " +
        kQuantitativeLiability + " THEN 0 ELSE extraPayment END WHERE " + typeIs(6));
    updater.executeSQL("UPDATE transactionType SET imageName = '' WHERE primaryKey IN (" +
                       typeKey(7) + ", " + typeKey(8) + ")");
}

// 3. Every amount rounded, in one statement per table.
void roundAmounts(DatabaseUpdater& updater) {
    // Uses the SQL function bankingRounding, so it must run after step 31 has registered it. The
    // `sum` of a quantitative account is the value of one unit and stays unrounded, because
    // rounding it would be multiplied by the count in step 37.
    updater.executeSQL(
        "UPDATE assets SET sum = bankingRounding(sum) WHERE IFNULL(isQuantitative, 0) <> 1");
    updater.executeSQL(
        "UPDATE liabilities SET sum = bankingRounding(sum), limitSum = "
        "bankingRounding(limitSum) WHERE IFNULL(isQuantitative, 0) <> 1");
    updater.executeSQL("UPDATE cashFlow SET sum = bankingRounding(sum)");
    updater.executeSQL("UPDATE planItem SET sum = bankingRounding(sum)");
    // `secondSum` is left as it is for rows on quantitative accounts, and rounded in all others.
    // The quantity test needs the account key, so it has to follow the clearing of unused account
    // columns.
    updater.executeSQL(
        "UPDATE transactions SET sum = bankingRounding(sum), interest = bankingRounding(interest), "
        "principal = bankingRounding(principal), extraPayment = bankingRounding(extraPayment), "
        "secondSum = CASE WHEN (" +
        typeIn({3, 4}) + " AND " + kQuantitativeAsset + ") OR (" + typeIn({5, 6}) + " AND " +
        kQuantitativeLiability + ") THEN secondSum ELSE bankingRounding(secondSum) END");
}

// 4. Opening balances and adjustments keep only their account and amounts.
void resetSystemRows(DatabaseUpdater& updater) {
    // Leaves `secondSum` alone on purpose of the next phases: adjustments still hold the new
    // balance there, and adjustmentsBecomeChanges and convertCreditAccounts read it.
    const std::string cleared =
        "categoryPrimaryKey = '', classTypePrimaryKey = '', ofxId = '', payeePrimaryKey = '', "
        "planPrimaryKey = '', planDate = '', interest = 0, principal = 0, extraPayment = 0, "
        "isQuantitative = 0, secondCashFlowPrimaryKey = ''";
    const std::string system = typeIn({7, 8});
    // The cash account is tested first and wins: a row that names both a cash account and an asset
    // loses the asset key here, so the next two statements no longer match it.
    updater.executeSQL("UPDATE transactions SET " + cleared +
                       ", assetsPrimaryKey = '', liabilitiesPrimaryKey = '' WHERE " + system +
                       " AND cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow)");
    // Assets of balanceType 0 are left out because their opening balances and adjustments belong
    // to the `cashFlow` twin; the same holds for liabilities of balanceType 1 below.
    updater.executeSQL("UPDATE transactions SET " + cleared +
                       ", cashFlowPrimaryKey = '', liabilitiesPrimaryKey = '' WHERE " + system +
                       " AND assetsPrimaryKey IN (SELECT primaryKey FROM assets WHERE "
                       "balanceType <> 0)");
    updater.executeSQL("UPDATE transactions SET " + cleared +
                       ", cashFlowPrimaryKey = '', assetsPrimaryKey = '' WHERE " + system +
                       " AND liabilitiesPrimaryKey IN (SELECT primaryKey FROM liabilities WHERE "
                       "balanceType <> 1)");
}

// 5. One opening balance per account: the earliest stays.
void keepFirstOpenings(DatabaseUpdater& updater) {
    // The account columns are handled one after another, each limited to keys of accounts that
    // keep their own opening balance. Rows whose key matches no such account are not touched.
    const std::pair<const char*, const char*> accounts[] = {
        {"cashFlowPrimaryKey", "SELECT primaryKey FROM cashFlow"},
        {"assetsPrimaryKey", "SELECT primaryKey FROM assets WHERE balanceType <> 0"},
        {"liabilitiesPrimaryKey", "SELECT primaryKey FROM liabilities WHERE balanceType <> 1"},
    };
    for (const auto& [column, keys] : accounts) {
        const std::string c(column);
        // Numbers the opening rows within each account by date and then by row: openings from
        // January and March get 1 and 2, and the one from March is deleted. The inner SELECT lists
        // the row numbers first, so the delete works from a finished list.
        updater.executeSQL(
            "DELETE FROM transactions WHERE rowid IN (SELECT id FROM (SELECT rowid AS id, "
            "ROW_NUMBER() OVER (PARTITION BY `" +
            c +
            "` ORDER BY date, rowid) AS position FROM "
            "transactions WHERE " +
            typeIs(7) + " AND `" + c + "` IN (" + keys + ")) WHERE position > 1)");
    }
    // Linked assets and liabilities take their opening balance from the `cashFlow` twin, so an
    // opening booked on the account itself would be a second one.
    updater.executeSQL("DELETE FROM transactions WHERE " + typeIs(7) +
                       " AND (liabilitiesPrimaryKey IN (SELECT primaryKey FROM liabilities WHERE "
                       "balanceType = 1) OR assetsPrimaryKey IN (SELECT primaryKey FROM assets "
                       "WHERE balanceType = 0))");
    // From here on existing adjustments count as registered, whatever class they had. That makes
    // the sums over registered adjustments and over adjustments of any class agree in the phases
    // that follow.
    updater.executeSQL("UPDATE transactions SET transactionClassType = 0 WHERE " + typeIs(8));
}

// Adjustment rows store the new balance in `secondSum` and the old in `sum`: they become the
// change itself.
void adjustmentsBecomeChanges(DatabaseUpdater& updater, const std::string& column,
                              const std::string& accounts) {
    // An UPDATE takes the old values on its right side, so both assignments see the original
    // `secondSum`: old 100 and new 130 give a change of 30. It must run once per account, since a
    // second run would turn 30 into 0 - 30 = -30.
    updater.executeSQL("UPDATE transactions SET sum = secondSum - sum, secondSum = 0 WHERE " +
                       typeIs(8) + " AND `" + column + "` IN (" + accounts + ")");
}

// The received `secondSum` of registered transfers, and the earliest registered row in which
// each account receives.
std::map<std::string, AccountSums> receivedByAccount(DatabaseUpdater& updater) {
    return sumsByAccount(updater, "secondCashFlowPrimaryKey");
}

// 6. Cash accounts: an opening balance worked back from the balance where there is none, then
// an adjustment where the rows do not add up to the balance.
void convertCashAccounts(DatabaseUpdater& updater, fnd::Date now) {
    // Credit accounts, balanceType 2, are left out. Their adjustments must keep the new balance in
    // `secondSum`, which convertCreditAccounts reads before deleting them.
    const std::string cash = "SELECT primaryKey FROM cashFlow WHERE balanceType <> 2";
    adjustmentsBecomeChanges(updater, "cashFlowPrimaryKey", cash);
    const auto accounts = accountsOf(updater, "cashFlow", "balanceType <> 2");
    auto sums = sumsByAccount(updater, "cashFlowPrimaryKey");
    auto received = receivedByAccount(updater);
    auto openings = openingsByAccount(updater, "cashFlowPrimaryKey");
    for (const Account& account : accounts) {
        if (openings.count(account.key) != 0) {
            continue;
        }
        // Two sets of sums are needed: the rows in which the account gives, and the transfers in
        // which it receives.
        const AccountSums s = sumsOf(sums, account.key);
        const AccountSums in = sumsOf(received, account.key);
        // Undoes each movement by the opposite sign. A balance of 100 with 50 received as type 1
        // and 20 spent as type 0 opens at 100 + 20 - 50 = 70. Adjustments are taken off as well,
        // since they remain in the table as rows.
        const double value = account.sum + s.registered[0] + s.registered[2] - s.registered[1] -
                             in.registeredSecond[2] + s.registered[3] - s.registered[4] -
                             s.registered[5] + s.registered[6] - s.any[8];
        // The opening must precede both given and received rows, so the earlier of the two dates
        // is used. Ten seconds are taken off it, or off the current time when the account has no
        // dated row.
        std::optional<double> earliest = s.firstRegistered;
        if (in.firstRegistered && (!earliest || *in.firstRegistered < *earliest)) {
            earliest = in.firstRegistered;
        }
        insertSystemRow(updater, openingRow(AccountColumn::CashFlow, account.key, value, 0,
                                            textMoved(earliest, -10, now)));
    }
    // Read again because the loop above has added opening rows. `received` can stay as it was,
    // since those rows have an empty second account.
    sums = sumsByAccount(updater, "cashFlowPrimaryKey");
    openings = openingsByAccount(updater, "cashFlowPrimaryKey");
    for (const Account& account : accounts) {
        const AccountSums s = sumsOf(sums, account.key);
        const AccountSums in = sumsOf(received, account.key);
        const auto opening = openings.find(account.key);
        // The same movements as above with their signs turned: opening 70, minus 20, plus 50,
        // gives 100 and needs no adjustment. A difference shows up mainly for accounts that
        // already had an opening balance which does not fit their rows.
        const double expected = (opening != openings.end() ? opening->second.sum : 0) -
                                s.registered[0] - s.registered[2] + s.registered[1] +
                                in.registeredSecond[2] - s.registered[3] + s.registered[4] +
                                s.registered[5] - s.registered[6] + s.any[8];
        if (isOff(account.sum, expected)) {
            // Dated ten seconds after the opening, so that the correction takes effect near the
            // start of the account's history rather than at its end.
            insertSystemRow(
                updater,
                adjustmentRow(
                    AccountColumn::CashFlow, account.key, account.sum - expected, 0,
                    textMoved(opening != openings.end() ? opening->second.seconds : std::nullopt,
                              10, now)));
        }
    }
}

// The registered rows of one account, latest first or earliest first.
struct AccountRow {
    // Stays -1 for a key that is not one of the nine types. Such a row matches none of the rules
    // but can still supply a date.
    int type = -1;
    double sum = 0;
    double secondSum = 0;
    double count = 0;
    double principalExtra = 0;
    bool balanceChange = false;
    // rowsOfAccounts can return rows of any class, depending on its condition; this flag lets the
    // callers leave the others out of value and units.
    bool registered = false;
    // Empty for an unreadable date. The row keeps its place in the list, because sorting uses the
    // text and not this value.
    std::optional<double> seconds;
    std::string key;
    std::string cashFlowKey;
    std::string secondCashFlowKey;
    std::string liabilitiesKey;
};

// `where` may contain parameters, which `values` fills in order. Both sort keys turn together, so
// the list with the latest first is the exact mirror of the other, ties included. Working back and
// adding up forward therefore pass the same rows in opposite order.
std::vector<AccountRow> rowsOfAccounts(DatabaseUpdater& updater, const std::string& where,
                                       const Values& values, bool latestFirst) {
    std::vector<AccountRow> rows;
    const std::string order = latestFirst ? "DESC" : "ASC";
    for (const auto& row : selectMigrationRows(
             updater,
             "SELECT transactionTypePrimaryKey, sum, secondSum, count, principal + extraPayment, "
             "IFNULL(isBalanceChange, 0) = 1, (" +
                 std::string(kRegistered) + "), " + secondsOf("date") +
                 ", primaryKey, IFNULL(cashFlowPrimaryKey, ''), "
                 "IFNULL(secondCashFlowPrimaryKey, ''), IFNULL(liabilitiesPrimaryKey, '') FROM "
                 "transactions WHERE " +
                 where + " ORDER BY date " + order + ", rowid " + order,
             values)) {
        rows.push_back(AccountRow{typeOfKey(cellText(row[0])), cellNumber(row[1]),
                                  cellNumber(row[2]), cellNumber(row[3]), cellNumber(row[4]),
                                  cellNumber(row[5]) != 0, cellNumber(row[6]) != 0,
                                  cellOptionalNumber(row[7]), cellText(row[8]), cellText(row[9]),
                                  cellText(row[10]), cellText(row[11])});
    }
    return rows;
}

// The unit rules of a quantitative account: which registered rows add units and which remove
// them.
struct UnitRules {
    // A rule set is tied to a direction. Reading forward uses the natural roles, and working back
    // uses a second set with `adding` and `removing` exchanged, together with their flags.
    AccountColumn column;
    const char* keyColumn;
    int adding;              // type that adds units
    int removing;            // type that removes units
    bool addingNeedsChange;  // the adding type counts only with isBalanceChange
    bool removingNeedsChange;
};

// Units after a registered row, read in the direction of time.
int64_t unitsChange(const UnitRules& rules, const AccountRow& row) {
    // Rows of other classes change nothing. Adjustments also give 0 here, because the callers
    // treat type 8 themselves.
    if (!row.registered) {
        return 0;
    }
    if (row.type == rules.adding && (!rules.addingNeedsChange || row.balanceChange)) {
        return wholeNumber(row.count);
    }
    if (row.type == rules.removing && (!rules.removingNeedsChange || row.balanceChange)) {
        return -wholeNumber(row.count);
    }
    return 0;
}

// (a) An opening balance worked back, value and units, for a quantitative account without one.
void openQuantitativeAccount(DatabaseUpdater& updater, const UnitRules& rules,
                             const Account& account, fnd::Date now) {
    // Walks from the stored balance back to the start. `value` is the price of one unit, which
    // only adjustments change; `units` changes with purchases and sales. Both start from what the
    // account holds today.
    double value = account.sum;
    int64_t units = wholeNumber(account.count);
    const auto rows = rowsOfAccounts(updater, std::string("`") + rules.keyColumn + "` = ?",
                                     {fnd::Value(account.key)}, true);
    std::optional<double> earliest;
    for (const AccountRow& row : rows) {
        // Comes before the class check, so a planned or otherwise unregistered row also pushes the
        // opening date back.
        if (row.seconds && (!earliest || *row.seconds < *earliest)) {
            earliest = row.seconds;
        }
        if (!row.registered) {
            continue;
        }
        if (row.type == 8) {
            // At this stage an adjustment's count is still the number of units left after it, so
            // it replaces whatever was worked back from later rows. With 12 units held, a later
            // addition of 5 gives 7, an adjustment to 6 sets 6, and an earlier addition of 2
            // leaves an opening of 4.
            units = wholeNumber(row.count);
            // The sum has already been turned into a change by adjustmentsBecomeChanges, so here
            // it is taken off rather than used as the new value.
            value -= row.sum;
        } else {
            units += unitsChange(rules, row);
        }
    }
    insertSystemRow(updater, openingRow(rules.column, account.key, value, double(units),
                                        textMoved(earliest, -10, now)));
}

// (b) The adjustments of a quantitative account count the units they change, not the units
// they leave; adjustments that change nothing go.
void adjustmentsCountChangedUnits(DatabaseUpdater& updater, const UnitRules& rules,
                                  const Account& account, bool lowerBoundIncluded) {
    // Takes the opening as the base, then for each adjustment adds the units moved since that base
    // and subtracts them from the adjustment's count. With an opening of 4, an addition of 2 and
    // an adjustment to 6, the stored change becomes 6 - (4 + 2) = 0. The openings must already
    // exist, so this runs after openQuantitativeAccount.
    const auto openings = openingsByAccount(updater, rules.keyColumn);
    const auto opening = openings.find(account.key);
    int64_t units = opening != openings.end() ? wholeNumber(opening->second.count) : 0;
    std::optional<double> lower =
        opening != openings.end() ? opening->second.seconds : std::nullopt;
    const auto rows = rowsOfAccounts(updater, std::string("`") + rules.keyColumn + "` = ?",
                                     {fnd::Value(account.key)}, false);
    // The adjustment keeps only the column of its own kind of account. Assets clear the liability
    // and cash columns, liabilities the asset and cash columns.
    const std::string otherColumns = rules.column == AccountColumn::Assets
                                         ? "liabilitiesPrimaryKey = '', cashFlowPrimaryKey = ''"
                                         : "assetsPrimaryKey = '', cashFlowPrimaryKey = ''";
    for (const AccountRow& adjustment : rows) {
        if (adjustment.type != 8) {
            continue;
        }
        for (const AccountRow& row : rows) {
            // Without a lower bound every row passes this half of the test. With
            // `lowerBoundIncluded` a row at the very second of the base counts as after it,
            // otherwise it does not.
            const bool after =
                !lower || !row.seconds ||
                (lowerBoundIncluded ? *row.seconds >= *lower : *row.seconds > *lower);
            // Strictly before, so a row at the same second as the adjustment is not counted for
            // it. An unreadable date on either side fails the test, and the row then adds no
            // units.
            const bool before =
                row.seconds && adjustment.seconds && *row.seconds < *adjustment.seconds;
            if (row.type != 8 && after && before) {
                units += unitsChange(rules, row);
            }
        }
        updater.executeSQL(
            "UPDATE transactions SET count = ?, " + otherColumns + " WHERE primaryKey = ?",
            {fnd::Value(double(wholeNumber(adjustment.count - double(units)))),
             fnd::Value(adjustment.key)});
        // The adjustment becomes the base for the next one, with its own date and its original
        // absolute count, not the change just written. After an adjustment to 6, an addition of 1
        // and an adjustment to 9, the second change is 9 - 7 = 2.
        lower = adjustment.seconds;
        units = wholeNumber(adjustment.count);
    }
    // Only meaningful after both columns hold changes: `sum` since adjustmentsBecomeChanges and
    // `count` since the loop above. Before that, zeros would mean an account emptied to nothing.
    updater.executeSQL("DELETE FROM transactions WHERE " + typeIs(8) + " AND `" + rules.keyColumn +
                           "` = ? AND sum = 0 AND count = 0",
                       {fnd::Value(account.key)});
}

// (c) An adjustment where value or units of a quantitative account are off.
void checkQuantitativeAccount(DatabaseUpdater& updater, const UnitRules& rules,
                              const Account& account, bool anyClassAdjustments, fnd::Date now) {
    // Adds the account up from its opening, value and units apart. Adjustment counts are read as
    // changes, so adjustmentsCountChangedUnits must have run before. An opening of 4 units,
    // additions of 2 and 5 and an adjustment of 0 give 11; a stored 12 then gets an adjustment of
    // one unit.
    const auto openings = openingsByAccount(updater, rules.keyColumn);
    const auto opening = openings.find(account.key);
    double value = opening != openings.end() ? opening->second.sum : 0;
    int64_t units = opening != openings.end() ? wholeNumber(opening->second.count) : 0;
    for (const AccountRow& row :
         rowsOfAccounts(updater, std::string("`") + rules.keyColumn + "` = ?",
                        {fnd::Value(account.key)}, false)) {
        if (row.type == 8 && (row.registered || anyClassAdjustments)) {
            units += wholeNumber(row.count);
            value += row.sum;
        } else {
            units += unitsChange(rules, row);
        }
    }
    // Either difference is enough, and the one row written carries both, so one of its two amounts
    // may be 0.
    if (isOff(account.sum, value) || wholeNumber(account.count) != units) {
        insertSystemRow(updater,
                        adjustmentRow(rules.column, account.key, account.sum - value,
                                      double(wholeNumber(account.count) - units),
                                      textMoved(opening != openings.end() ? opening->second.seconds
                                                                          : std::nullopt,
                                                10, now)));
    }
}

// The value rules of a non-quantitative asset or liability.
struct ValueRules {
    // Lets convertValuedAccounts serve assets and liabilities alike; only the account column, the
    // opening count and the formula differ.
    AccountColumn column;
    const char* keyColumn;
    double openingCount;
    // The change the registered rows make to the value.
    double (*change)(const AccountSums&);
    // Adjustments of any class count (else registered only).
    bool anyClassAdjustments;
};

// Works like convertCashAccounts in two passes: missing openings first, then adjustments for what
// is still off. For a liability of 800 with increases of 200 and 50 repaid, the change is 150 and
// the opening 650. The list of accounts must hold only those of the kind that the rules describe.
void convertValuedAccounts(DatabaseUpdater& updater, const ValueRules& rules,
                           const std::vector<Account>& accounts, fnd::Date now) {
    auto sums = sumsByAccount(updater, rules.keyColumn);
    auto openings = openingsByAccount(updater, rules.keyColumn);
    for (const Account& account : accounts) {
        if (openings.count(account.key) != 0) {
            continue;
        }
        const AccountSums s = sumsOf(sums, account.key);
        const double value = account.sum - rules.change(s) - s.any[8];
        // Uses the earliest row of any class, where cash accounts use the earliest registered one.
        insertSystemRow(updater, openingRow(rules.column, account.key, value, rules.openingCount,
                                            textMoved(s.first, -10, now)));
    }
    // The new opening rows are in the table now, so openings and sums are read afresh before the
    // check.
    sums = sumsByAccount(updater, rules.keyColumn);
    openings = openingsByAccount(updater, rules.keyColumn);
    for (const Account& account : accounts) {
        const AccountSums s = sumsOf(sums, account.key);
        const auto opening = openings.find(account.key);
        const double expected = (opening != openings.end() ? opening->second.sum : 0) +
                                rules.change(s) +
                                (rules.anyClassAdjustments ? s.any[8] : s.registered[8]);
        if (isOff(account.sum, expected)) {
            insertSystemRow(
                updater, adjustmentRow(rules.column, account.key, account.sum - expected, 0,
                                       textMoved(opening != openings.end() ? opening->second.seconds
                                                                           : std::nullopt,
                                                 10, now)));
        }
    }
}

// 7 and 8. Assets kept as assets (balanceType 1).
void convertAssets(DatabaseUpdater& updater, fnd::Date now) {
    // Must come first, since both the valued and the quantitative assets below read adjustment
    // sums as changes. It covers linked assets too, because the condition names the whole table.
    adjustmentsBecomeChanges(updater, "assetsPrimaryKey", "SELECT primaryKey FROM assets");
    // An increase by type 3 counts only when the row is marked isBalanceChange, whereas type 4 has
    // no such condition.
    const ValueRules values{
        AccountColumn::Assets, "assetsPrimaryKey", 0,
        [](const AccountSums& s) { return s.balanceChange[3] - s.registeredSecond[4]; }, false};
    convertValuedAccounts(
        updater, values,
        accountsOf(updater, "assets", "balanceType = 1 AND IFNULL(isQuantitative, 0) <> 1"), now);
    // The rules for working back: type 4 gives units back and type 3, when marked as a balance
    // change, takes them away. `counted` below is the same pair in the direction of time.
    const UnitRules units{AccountColumn::Assets, "assetsPrimaryKey", 4, 3, false, true};
    const auto openings = openingsByAccount(updater, "assetsPrimaryKey");
    const auto quantitative =
        accountsOf(updater, "assets", "balanceType = 1 AND isQuantitative = 1");
    for (const Account& account : quantitative) {
        if (openings.count(account.key) == 0) {
            openQuantitativeAccount(updater, units, account, now);
        }
    }
    const UnitRules counted{AccountColumn::Assets, "assetsPrimaryKey", 3, 4, true, false};
    // Reads the accounts without a balanceType condition, so linked quantitative assets have their
    // adjustments converted as well, while the opening and the check concern balanceType 1 only.
    for (const Account& account : accountsOf(updater, "assets", "isQuantitative = 1")) {
        adjustmentsCountChangedUnits(updater, counted, account, true);
    }
    // Runs last because it expects an opening row and adjustments that already count changes.
    for (const Account& account : quantitative) {
        checkQuantitativeAccount(updater, counted, account, false, now);
    }
}

// 9. Liabilities kept as liabilities (balanceType other than 1).
void convertLiabilities(DatabaseUpdater& updater, fnd::Date now) {
    adjustmentsBecomeChanges(updater, "liabilitiesPrimaryKey",
                             "SELECT primaryKey FROM liabilities WHERE balanceType <> 1");
    // A repayment lowers the debt by principal and extra payment, so interest does not count. Type
    // 5 raises it only when marked isBalanceChange. A worked-back opening gets the count 1 here,
    // where assets get 0.
    const ValueRules values{
        AccountColumn::Liabilities, "liabilitiesPrimaryKey", 1,
        [](const AccountSums& s) { return s.balanceChange[5] - s.principalExtra[6]; }, true};
    convertValuedAccounts(
        updater, values,
        accountsOf(updater, "liabilities", "balanceType <> 1 AND IFNULL(isQuantitative, 0) <> 1"),
        now);
    // The rules in the direction of time, used for converting and checking adjustments: type 5
    // adds units when marked as a balance change, type 6 removes them.
    const UnitRules opened{AccountColumn::Liabilities, "liabilitiesPrimaryKey", 5, 6, true, false};
    const auto openings = openingsByAccount(updater, "liabilitiesPrimaryKey");
    const auto quantitative =
        accountsOf(updater, "liabilities", "balanceType <> 1 AND isQuantitative = 1");
    for (const Account& account : quantitative) {
        if (openings.count(account.key) == 0) {
            // Working back, repayments added units and increases removed them.
            const UnitRules back{
                AccountColumn::Liabilities, "liabilitiesPrimaryKey", 6, 5, false, true};
            openQuantitativeAccount(updater, back, account, now);
        }
    }
    // The lower bound is excluded here, unlike for assets: a row at the same second as the opening
    // or the previous adjustment is taken as already contained in it.
    for (const Account& account : accountsOf(updater, "liabilities", "isQuantitative = 1")) {
        adjustmentsCountChangedUnits(updater, opened, account, false);
    }
    for (const Account& account : quantitative) {
        checkQuantitativeAccount(updater, opened, account, true, now);
    }
}

// 10. Credit accounts: `cashFlow` rows of balanceType 2 and the liabilities linked to them.
void convertCreditAccounts(DatabaseUpdater& updater, fnd::Date now) {
    // From here on a credit account's opening balance is a debt and carries the limit beside it. A
    // limit of 1000 and an opening of 700 become sum 300 and secondSum 1000. Both assignments read
    // the old sum. Credit accounts without a linked liability are not touched.
    updater.executeSQL(
        "UPDATE transactions SET (sum, secondSum) = (SELECT l.limitSum - transactions.sum, "
        "l.limitSum FROM liabilities l WHERE l.balanceType = 1 AND l.cashFlowPrimaryKey = "
        "transactions.cashFlowPrimaryKey ORDER BY l.rowid LIMIT 1), assetsPrimaryKey = '', "
        "liabilitiesPrimaryKey = '' WHERE " +
        typeIs(7) +
        " AND cashFlowPrimaryKey IN (SELECT "
        "cashFlowPrimaryKey FROM liabilities WHERE balanceType = 1)");
    const auto accounts = accountsOf(updater, "cashFlow", "balanceType = 2");
    // Maps a `cashFlow` key to its liability. The accounts come in the order of writing and
    // emplace keeps the first, which matches the ORDER BY rowid LIMIT 1 of the statement above.
    std::map<std::string, Account> linked;
    for (const Account& liability : accountsOf(updater, "liabilities", "balanceType = 1")) {
        linked.emplace(liability.cashFlowKey, liability);
    }
    const auto openings = openingsByAccount(updater, "cashFlowPrimaryKey");
    for (const Account& account : accounts) {
        if (openings.count(account.key) != 0) {
            continue;
        }
        const auto link = linked.find(account.key);
        const std::string liability = link != linked.end() ? link->second.key : "";
        // Starts from the debt stored on the linked liability, or from 0 when there is none, and
        // works back from there.
        double value = link != linked.end() ? link->second.sum : 0;
        const double limit = link != linked.end() ? link->second.limitSum : 0;
        std::optional<double> earliestGiven;
        // One parameter serves two columns. The test that ?2 is not empty is needed, because
        // without it an unlinked account would match every row whose liability column is empty.
        for (const AccountRow& row : rowsOfAccounts(
                 updater,
                 std::string(kRegistered) +
                     " AND (cashFlowPrimaryKey = ?1 OR "
                     "secondCashFlowPrimaryKey = ?1 OR (?2 <> '' AND liabilitiesPrimaryKey = ?2))",
                 {fnd::Value(account.key), fnd::Value(liability)}, true)) {
            // Only whole units enter the working back, while the check below adds full amounts. A
            // debt of 100 with one type 0 row of 12.75 opens at 88, the check gives 100.75, and an
            // adjustment of -0.75 closes the gap.
            const double amount = double(wholeNumber(row.sum));
            // A row can match through more than one of the three columns, so the tests below stand
            // side by side and one row may change the value several times.
            const bool given = row.cashFlowKey == account.key;
            if (given && row.seconds && (!earliestGiven || *row.seconds < *earliestGiven)) {
                earliestGiven = row.seconds;
            }
            if (row.type == 8) {
                // The adjustment still holds the new balance in `secondSum`, measured as what is
                // left of the limit. With a limit of 1000 and 600 left the debt is 400, which
                // replaces everything worked back from later rows.
                value = limit - row.secondSum;
                continue;
            }
            if (given) {
                // Payments raised the debt, so they are subtracted when going back, and money
                // received is added. This is the opposite of a cash account, whose balance is not
                // a debt.
                if (row.type == 0 || row.type == 2 || row.type == 3 || row.type == 6) {
                    value -= amount;
                } else if (row.type == 1 || row.type == 4 || row.type == 5) {
                    value += amount;
                }
            }
            // A transfer that arrives lowered the debt by the amount received, hence `secondSum`
            // and not `sum`.
            if (row.type == 2 && row.secondCashFlowKey == account.key) {
                value += row.secondSum;
            }
            // Rows booked on the linked liability itself: a marked increase raised the debt, and a
            // repayment lowered it by principal and extra payment.
            if (!liability.empty() && row.liabilitiesKey == liability) {
                if (row.type == 5 && row.balanceChange) {
                    value -= amount;
                } else if (row.type == 6) {
                    value += row.principalExtra;
                }
            }
        }
        // The date follows the rows in which the account gives; received transfers and rows of the
        // liability do not move it.
        SystemRow opening = openingRow(AccountColumn::CashFlow, account.key, value, 0,
                                       textMoved(earliestGiven, -10, now));
        opening.secondSum = double(wholeNumber(limit));
        insertSystemRow(updater, opening);
    }
    // Must follow the loop above, which still reads these rows, and come before the sums are
    // built. What they corrected is contained in the openings, or is found again by the check.
    updater.executeSQL("DELETE FROM transactions WHERE " + typeIs(8) +
                       " AND cashFlowPrimaryKey IN (SELECT primaryKey FROM cashFlow WHERE "
                       "balanceType = 2)");
    const auto sums = sumsByAccount(updater, "cashFlowPrimaryKey");
    const auto received = receivedByAccount(updater);
    // Grouped by the liability column, to be looked up with the linked liability's key and not
    // with the account's own.
    const auto byLiability = sumsByAccount(updater, "liabilitiesPrimaryKey");
    const auto checked = openingsByAccount(updater, "cashFlowPrimaryKey");
    for (const Account& account : accounts) {
        const AccountSums s = sumsOf(sums, account.key);
        const AccountSums in = sumsOf(received, account.key);
        const auto link = linked.find(account.key);
        const AccountSums debt =
            link != linked.end() ? sumsOf(byLiability, link->second.key) : AccountSums{};
        const auto opening = checked.find(account.key);
        // The debt rebuilt from the opening: amounts given by types 0, 2, 3 and 6 raise it and
        // receipts lower it. Marked increases of the liability add to it, and repaid principal and
        // extra payment are taken off.
        const double expected = (opening != checked.end() ? opening->second.sum : 0) +
                                s.registered[0] + s.registered[2] - s.registered[1] -
                                in.registeredSecond[2] + s.registered[3] - s.registered[4] -
                                s.registered[5] + s.registered[6] + debt.balanceChange[5] -
                                debt.principalExtra[6];
        // Compared with the liability's sum rather than with the `cashFlow` balance, because the
        // latter holds what is left of the limit.
        const double stored = link != linked.end() ? link->second.sum : 0;
        if (isOff(stored, expected)) {
            insertSystemRow(
                updater, adjustmentRow(AccountColumn::CashFlow, account.key, stored - expected, 0,
                                       textMoved(opening != checked.end() ? opening->second.seconds
                                                                          : std::nullopt,
                                                 10, now)));
        }
    }
}

// The earliest instant of the rows named in `column` (`where` admits them), by account.
std::map<std::string, double> earliestByAccount(DatabaseUpdater& updater, const std::string& column,
                                                const std::string& where) {
    // An account whose rows all have unreadable dates gets no entry, just like an account without
    // rows, so callers need to test for one case only.
    std::map<std::string, double> earliest;
    for (const auto& row :
         selectMigrationRows(updater, "SELECT `" + column + "`, MIN(" + secondsOf("date") +
                                          ") FROM transactions WHERE `" + column + "` <> '' AND " +
                                          where + " GROUP BY 1")) {
        if (!row[1].isNull()) {
            earliest[cellText(row[0])] = cellNumber(row[1]);
        }
    }
    return earliest;
}

// The instant of the first opening-balance row (in the order of writing) by account named in
// `column`.
std::map<std::string, std::optional<double>> firstOpeningByAccount(DatabaseUpdater& updater,
                                                                   const std::string& column) {
    // Takes the first row written, where openingsByAccount takes the first by date text. An entry
    // without a value means that the opening exists but its date cannot be read.
    std::map<std::string, std::optional<double>> first;
    for (const auto& row :
         selectMigrationRows(updater, "SELECT `" + column + "`, " + secondsOf("date") +
                                          " FROM transactions WHERE " + typeIs(7) + " AND `" +
                                          column + "` <> '' ORDER BY rowid")) {
        first.emplace(cellText(row[0]), cellOptionalNumber(row[1]));
    }
    return first;
}

// Two levels that must not be confused: an empty outer value means there is no opening, an empty
// inner value means an opening with an unreadable date. moveOpeningDates ignores the first and
// moves the second.
std::optional<std::optional<double>> lookUp(const std::map<std::string, std::optional<double>>& map,
                                            const std::string& key) {
    const auto found = map.find(key);
    return found != map.end() ? std::optional(found->second) : std::nullopt;
}

// 12. An opening balance dated after the account's first other transaction moves to one minute
// before it: cash accounts as giver or receiver, assets and liabilities by their own column
// (their openings also through their `cashFlow` twin).
void moveOpeningDates(DatabaseUpdater& updater) {
    // Collects all moves first and applies them afterwards, so every decision rests on the dates
    // as they stood, even where an asset and its twin share an opening row.
    const std::string other = "NOT " + typeIs(7);
    const auto openingsGiven = firstOpeningByAccount(updater, "cashFlowPrimaryKey");
    const auto openingsReceived = firstOpeningByAccount(updater, "secondCashFlowPrimaryKey");
    const auto otherGiven = earliestByAccount(updater, "cashFlowPrimaryKey", other);
    const auto otherReceived = earliestByAccount(updater, "secondCashFlowPrimaryKey", other);
    struct Move {
        std::string column;
        std::string key;
        std::string twin;
        double earliest;
    };
    std::vector<Move> moves;
    const auto consider = [&](const std::string& column, const std::string& key,
                              const std::string& twin, std::optional<std::optional<double>> opening,
                              std::optional<double> earliest) {
        if (!opening || !earliest) {
            return;
        }
        // The opening is moved when the earliest other row is strictly earlier (an opening of a
        // date nothing reads counts as later).
        if (!*opening || *earliest < **opening) {
            moves.push_back(Move{column, key, twin, *earliest});
        }
    };
    const auto earliestOf = [](const std::map<std::string, double>& map, const std::string& key) {
        const auto found = map.find(key);
        return found != map.end() ? std::optional(found->second) : std::nullopt;
    };
    for (const auto& row : selectMigrationRows(updater, "SELECT primaryKey FROM cashFlow")) {
        const std::string key = cellText(row[0]);
        // Looks among the rows the account gives first, and only without any such opening among
        // those in which it receives.
        auto opening = lookUp(openingsGiven, key);
        if (!opening) {
            opening = lookUp(openingsReceived, key);
        }
        auto earliest = earliestOf(otherGiven, key);
        const auto received = earliestOf(otherReceived, key);
        if (received && (!earliest || *received < *earliest)) {
            earliest = received;
        }
        consider("cashFlowPrimaryKey", key, "", opening, earliest);
    }
    const std::pair<const char*, const char*> tables[] = {{"assets", "assetsPrimaryKey"},
                                                          {"liabilities", "liabilitiesPrimaryKey"}};
    for (const auto& [table, column] : tables) {
        const auto openings = firstOpeningByAccount(updater, column);
        const auto others = earliestByAccount(updater, column, other);
        for (const auto& row : selectMigrationRows(
                 updater, "SELECT primaryKey, IFNULL(cashFlowPrimaryKey, '') FROM `" +
                              std::string(table) + "`")) {
            const std::string key = cellText(row[0]);
            const std::string twin = cellText(row[1]);
            auto opening = lookUp(openings, key);
            // A linked asset or liability has no opening of its own after keepFirstOpenings, so
            // the one booked on its twin is compared with the account's own transactions.
            if (!opening && !twin.empty()) {
                opening = lookUp(openingsGiven, twin);
            }
            consider(column, key, twin, opening, earliestOf(others, key));
        }
    }
    for (const Move& move : moves) {
        // With the first other transaction at 12:00:00 the opening is set to 11:59:00.
        const std::string date = textOfDate(fnd::Date(move.earliest).addingTimeInterval(-60));
        // The twin is bound twice, once for the test and once for the match. Without the test, an
        // empty twin would match the opening rows of all accounts that have no cash key.
        updater.executeSQL(
            "UPDATE transactions SET date = ? WHERE " + typeIs(7) + " AND (`" + move.column +
                "` = ? OR (? <> '' AND cashFlowPrimaryKey = ?))",
            {fnd::Value(date), fnd::Value(move.key), fnd::Value(move.twin), fnd::Value(move.twin)});
    }
}

}  // namespace ledger_conversion

using namespace ledger_conversion;

void DatabaseMigrations31to39::registerSteps(DatabaseUpdater::StepTable& table) {
    using Plain = void (*)(DatabaseUpdater&);
    // Each version number must stand beside its own function. A new step of this group needs an
    // entry here, or it is not registered.
    const std::pair<int32_t, Plain> steps[] = {
        {31, updateDatabaseFromVersion_31}, {32, updateDatabaseFromVersion_32},
        {33, updateDatabaseFromVersion_33}, {34, updateDatabaseFromVersion_34},
        {35, updateDatabaseFromVersion_35}, {36, updateDatabaseFromVersion_36},
        {37, updateDatabaseFromVersion_37}, {38, updateDatabaseFromVersion_38},
        {39, updateDatabaseFromVersion_39},
    };
    for (const auto& [version, step] : steps) {
        // The steps return nothing, so the wrapper returns true whatever happened. A step that
        // fails has to say so by calling failStep on the updater.
        table.addStep(version, [step](DatabaseUpdater& updater) {
            step(updater);
            return true;
        });
    }
}

void DatabaseMigrations31to39::registerSteps() {
    registerSteps(*DatabaseUpdater::sharedSteps());
}

// MARK: - Step 31

void DatabaseMigrations31to39::updateDatabaseFromVersion_31(DatabaseUpdater& updater) {
    // The amounts are rounded inside SQL statements, which would fail without this function, so
    // the step stops before anything has been changed.
    if (!migration::registerRoundingFunction(updater)) {
        updater.failStep();
        return;
    }
    // Read once and passed on, so that accounts without dated rows get the same fallback moment in
    // all phases.
    const fnd::Date now = fnd::Date::now();
    // The links come first, because later phases decide by them whether a balance belongs to an
    // account or to its twin. Clearing and rounding follow before sums are taken, and credit
    // accounts come last, since their adjustments must keep their original form until then.
    linkAccounts(updater);
    clearUnusedFields(updater);
    roundAmounts(updater);
    resetSystemRows(updater);
    keepFirstOpenings(updater);
    convertCashAccounts(updater, now);
    convertAssets(updater, now);
    convertLiabilities(updater, now);
    convertCreditAccounts(updater, now);
    // Removes rows of this one type key that carry no amount and no units. It runs before the
    // opening dates are moved, so that those dates are worked out from the rows that stay.
    updater.executeSQL(
        "DELETE FROM transactions WHERE sum=0 AND secondSum=0 AND count=0 AND "
        "transactionTypePrimaryKey='F9EA3B78-2BED-11DE-829A-8CA455D89593'");
    moveOpeningDates(updater);
    // Step 34 writes to this column, so it has to exist before that step runs.
    updater.executeSQL("Alter table service ADD COLUMN DesktopVersion INTEGER DEFAULT 1");
}

// MARK: - Steps 32 to 36

void DatabaseMigrations31to39::updateDatabaseFromVersion_32(DatabaseUpdater& updater) {
    auto calendar = fnd::Calendar::currentCalendar();
    // Start of the day in the user's calendar, written in the same text form as the column,
    // because the statement compares texts.
    const std::string today = textOfDate(calendar->startOfDayForDate(fnd::Date::now()));
    // A row goes only if it meets all conditions: class 1 or 2, a one-time periodicity (type 0), a
    // date up to the start of today, and a time of exactly midnight. A planned row with another
    // time of day stays, even if it is in the past.
    updater.executeSQL(
        "delete FROM `transactions` WHERE (`transactionClassType`=1 OR "
        "`transactionClassType`=2) AND `date`<=? and exists(select * from periodicity where "
        "transactions.periodicityPrimarykey =periodicity.primaryKey and "
        "periodicity.periodicityType = 0) and transactions.date like '%00:00:00%'",
        {fnd::Value(today)});
}

namespace ledger_conversion {

// The account tables as step 33 lays them out.
std::vector<Column> accountColumns33(bool liabilities) {
    // Assets and liabilities share one layout. Liabilities differ in the default of balanceType, 2
    // instead of 1, and in the additional column limitSum.
    std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"date", "TEXT"},
        {"isDeleted", "INTEGER DEFAULT 0"},
        {"currencyKey", "TEXT DEFAULT ''"},
        {"isQuantitative", "INTEGER DEFAULT 1"},
        {"indexNumber", "INTEGER DEFAULT 0"},
        {"balanceType", liabilities ? "INTEGER DEFAULT 2" : "INTEGER DEFAULT 1"},
        {"cashFlowPrimaryKey", "TEXT"},
    };
    if (liabilities) {
        columns.push_back({"limitSum", "REAL NOT NULL DEFAULT 0.0"});
    }
    columns.push_back({"name", "TEXT DEFAULT ''"});
    columns.push_back({"imageName", "TEXT DEFAULT ''"});
    return columns;
}

const std::vector<Column>& transactionsColumns33() {
    // Built once on first use and returned by reference, so callers must not change it and need
    // not copy it.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"date", "TEXT"},
        {"transactionTypePrimaryKey", "TEXT"},
        {"cashFlowPrimaryKey", "TEXT"},
        {"secondCashFlowPrimaryKey", "TEXT"},
        {"assetsPrimaryKey", "TEXT"},
        {"liabilitiesPrimaryKey", "TEXT"},
        {"secondSum", "REAL DEFAULT 0"},
        {"categoryPrimaryKey", "TEXT DEFAULT ''"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"indexNumber", "INTEGER DEFAULT 0"},
        {"interest", "REAL NOT NULL DEFAULT 0.0"},
        {"principal", "REAL NOT NULL DEFAULT 0.0"},
        {"extraPayment", "REAL NOT NULL DEFAULT 0.0"},
        {"isQuantitative", "INTEGER DEFAULT 1"},
        {"ofxId", "TEXT DEFAULT ''"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
        {"transactionClassType", "INTEGER DEFAULT 0"},
        {"isBalanceChange", "INTEGER DEFAULT 0"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
        {"planPrimaryKey", "TEXT DEFAULT ''"},
        {"planDate", "TEXT DEFAULT ''"},
    };
    return columns;
}

// The copy of a rebuild: the listed columns the old table has (a missing one takes its
// default in the new table). Read before the table is moved aside.
std::string copyOfExistingColumns(DatabaseUpdater& updater, const std::string& table,
                                  const std::string& temporary,
                                  const std::vector<Column>& columns) {
    // A column that the old table lacks would make the copying SELECT fail, so the list is cut
    // down to what exists. Old columns that are not in `columns` are not copied and are gone after
    // the rebuild.
    std::vector<Column> present;
    for (const Column& column : columns) {
        if (updater.existColumn(column.name, table)) {
            present.push_back(column);
        }
    }
    return migration::copySQL(table, temporary, present);
}

void rebuildWithExistingColumns(DatabaseUpdater& updater, const std::string& table,
                                const std::string& temporary, const std::vector<Column>& columns) {
    // The order is essential: the copy statement is worked out while the table still has its old
    // columns under its old name, and only then is the rebuild started.
    const std::string copy = copyOfExistingColumns(updater, table, temporary, columns);
    migration::rebuildTable(updater, table, temporary, columns, {copy});
}

const std::vector<Column>& syncTableColumns() {
    // Shared by `sync` and `deletedElements`, so a change here alters both tables.
    static const std::vector<Column> columns = {
        {"itemId", "TEXT PRIMARY KEY NOT NULL"},
        {"tableName", "TEXT DEFAULT ''"},
        {"syncCount", "INTEGER DEFAULT 0"},
        {"systemDate", "DOUBLE DEFAULT 0"},
    };
    return columns;
}

}  // namespace ledger_conversion

void DatabaseMigrations31to39::updateDatabaseFromVersion_33(DatabaseUpdater& updater) {
    // The columns and tables are added only when missing, so a database that already has them
    // passes through unchanged.
    addColumnIfMissing(updater, "service", "syncCount", "INTEGER DEFAULT 0");
    createTableIfMissing(updater, "deviceSync",
                         {{"deviceId", "TEXT PRIMARY KEY NOT NULL"},
                          {"syncCount", "INTEGER DEFAULT 0"},
                          {"systemDate", "DOUBLE DEFAULT 0"}});
    createTableIfMissing(updater, "deletedElements", syncTableColumns());
    createTableIfMissing(updater, "sync", syncTableColumns());
    for (const char* table : {"payee", "classType", "category"}) {
        addColumnIfMissing(updater, table, "isDeleted", "INTEGER DEFAULT 0");
    }
    // The rebuild brings column types and defaults to one known layout. The temporary names have
    // to differ from every real table.
    rebuildWithExistingColumns(updater, "liabilities", "__temp__liabilities",
                               accountColumns33(true));
    rebuildWithExistingColumns(updater, "assets", "__temp__assets", accountColumns33(false));
    rebuildWithExistingColumns(updater, "transactions", "__temp__transactions",
                               transactionsColumns33());
}

void DatabaseMigrations31to39::updateDatabaseFromVersion_34(DatabaseUpdater& updater) {
    // Relies on the column that step 31 adds to `service`.
    updater.executeSQL("UPDATE service set DesktopVersion=2");
}

void DatabaseMigrations31to39::updateDatabaseFromVersion_35(DatabaseUpdater& updater) {
    // The keys are fixed, while the names are looked up in the current language and stored as
    // plain text. The number beside each name is passed on to addCategory.
    const std::pair<const char*, std::pair<const char*, int64_t>> categories[] = {
        {"2FD6A423-60C8-4B21-BE55-1EDE5AF732T9", {"CategoryIncomeImport", 1}},
        {"2FD6A423-60C8-4B21-BE55-1EDE5AF732H9", {"CategoryOutcomeImport", 2}},
    };
    const auto texts = OVTextServices::shared();
    for (const auto& [key, category] : categories) {
        DatabaseMigrations1to30::addCategory(updater, key,
                                             texts->localizedStringForKey(category.first), "",
                                             static_cast<int>(category.second), "");
    }
}

void DatabaseMigrations31to39::updateDatabaseFromVersion_36(DatabaseUpdater& updater) {
    // The empty default stands for a periodicity without an end; the reminder query of step 37
    // tests for exactly this value.
    addColumnIfMissing(updater, "periodicity", "endDate", "TEXT NOT NULL DEFAULT ''");
}

// MARK: - Step 37

namespace ledger_conversion {

// (a) Cash accounts of balanceType 0 become assets kept as accounts.
void cashAccountsBecomeAssets(DatabaseUpdater& updater) {
    // The new asset takes over the old primaryKey, so transactions that name the cash account need
    // no change. Numbering continues after the existing assets of balanceType 0: with a highest
    // index of 4 the new ones get 5 and 6, and with none the -1 makes the first one 0.
    updater.executeSQL(
        "INSERT INTO assets (primaryKey, cashFlowPrimaryKey, sum, description, date, isDeleted, "
        "currencyKey, name, imageName, count, isQuantitative, balanceType, indexNumber) SELECT "
        "primaryKey, primaryKey, sum, description, date, isDeleted, currencyKey, name, "
        "imageName, 1, 0, 0, (SELECT IFNULL(MAX(indexNumber), -1) FROM assets WHERE balanceType "
        "= 0) + ROW_NUMBER() OVER (ORDER BY indexNumber, rowid) FROM cashFlow WHERE balanceType "
        "= 0");
}

// (b) The transactions of a linked `cashFlow` twin move to the asset or liability itself.
void twinsGiveWayToAccounts(DatabaseUpdater& updater) {
    // The type of the twin decides which rows are moved. Assets just made from cash accounts name
    // themselves as twin, but their `cashFlow` row has balanceType 0, so the join leaves them out.
    const std::pair<const char*, int> links[] = {{"assets", 1}, {"liabilities", 2}};
    for (const auto& [table, twinType] : links) {
        const auto rows = selectMigrationRows(
            updater, "SELECT t.primaryKey, t.cashFlowPrimaryKey FROM `" + std::string(table) +
                         "` t JOIN cashFlow c ON c.primaryKey = t.cashFlowPrimaryKey WHERE "
                         "c.balanceType = " +
                         std::to_string(twinType));
        for (const auto& row : rows) {
            // Both sides of a transfer can name the twin, so both columns are rewritten. After
            // this, no moved transaction depends on the `cashFlow` row, which is dropped later in
            // the step.
            for (const char* column : {"cashFlowPrimaryKey", "secondCashFlowPrimaryKey"}) {
                updater.executeSQL("UPDATE transactions SET `" + std::string(column) +
                                       "` = ? WHERE `" + column + "` = ?",
                                   {fnd::Value(cellText(row[0])), fnd::Value(cellText(row[1]))});
            }
        }
    }
}

// (c) Liabilities of balanceType 2 join those of balanceType 0, numbered after them.
void renumberLiabilities(DatabaseUpdater& updater) {
    updater.executeSQL(
        "UPDATE liabilities SET indexNumber = (SELECT IFNULL(MAX(indexNumber), -1) FROM "
        "liabilities WHERE balanceType = 0) + (SELECT COUNT(*) FROM liabilities o WHERE "
        "o.balanceType = 2 AND (o.indexNumber < liabilities.indexNumber OR (o.indexNumber = "
        "liabilities.indexNumber AND o.rowid <= liabilities.rowid))) WHERE balanceType = 2");
    // Must follow the numbering, which tells the two groups apart by balanceType.
    // mergeAccountTables copies only types 0 and 1, so a liability left at type 2 would be lost
    // with its table.
    updater.executeSQL("UPDATE liabilities SET balanceType = 0 WHERE balanceType = 2");
}

// (d) Quantitative assets and liabilities are valued: their balance becomes value times count.
void valueQuantitativeAccounts(DatabaseUpdater& updater, fnd::Date now) {
    // Turns a price and a count into one amount: 12.5 with 4 units becomes 50. It must run only
    // once per database, since a second run would multiply again.
    const auto texts = OVTextServices::shared();
    const std::string valueTitle = texts->localizedStringForKey("ValueCellTitle");
    const std::string countTitle = texts->localizedStringForKey("CountCellTitle");
    struct Kind {
        const char* table;
        const char* column;
        AccountColumn accountColumn;
        int adding;
        int removing;
    };
    const Kind kinds[] = {
        {"assets", "assetsPrimaryKey", AccountColumn::Assets, 3, 4},
        {"liabilities", "liabilitiesPrimaryKey", AccountColumn::Liabilities, 5, 6}};
    for (const Kind& kind : kinds) {
        const std::string table(kind.table);
        const std::string column(kind.column);
        const std::string quantitative =
            "`" + column + "` IN (SELECT primaryKey FROM `" + table + "` WHERE isQuantitative = 1)";
        // Keeps the former price and count readable in the description. The right side of the
        // UPDATE sees the old values, so the text shows 12.5 and not the product.
        updater.executeSQL("UPDATE `" + table +
                               "` SET description=(description || ' '||?||': '|| "
                               "sum||' '||?||': '||count), sum=sum*count WHERE isQuantitative=1",
                           {fnd::Value(valueTitle), fnd::Value(countTitle)});
        // Opening balances become amounts in the same way, so that they can be compared with the
        // new account sums.
        updater.executeSQL("UPDATE transactions SET sum = sum * count WHERE " + typeIn({7, 8}) +
                           " AND " + quantitative);
        updater.executeSQL("UPDATE transactions SET secondSum = 0 WHERE " + quantitative);
        // The old adjustments corrected price and units separately and have no use once the
        // account is an amount; a new one is written below where it is needed.
        updater.executeSQL("DELETE FROM transactions WHERE " + typeIs(8) + " AND " + quantitative);
        if (kind.accountColumn == AccountColumn::Liabilities) {
            // Step 31 set the principal of these repayments to 0. The debt is calculated from
            // principal and extra payment in step 39, so the whole sum is entered as principal.
            updater.executeSQL("UPDATE transactions SET principal = sum WHERE " + typeIs(6) +
                               " AND " + quantitative);
        }
        // Read after the multiplication, so `sum` is already the full value.
        const auto accounts = accountsOf(updater, table, "isQuantitative = 1");
        // Adds up the registered rows by account and type, each cut to whole units before adding.
        // The adding type counts only with isBalanceChange, as it does in step 31.
        const auto rows =
            selectMigrationRows(updater, "SELECT `" + column +
                                             "`, transactionTypePrimaryKey, TOTAL(CAST(sum AS "
                                             "INTEGER)) FROM transactions WHERE " +
                                             kRegistered + " AND " + quantitative + " AND ((" +
                                             typeIs(kind.adding) + " AND isBalanceChange = 1) OR " +
                                             typeIs(kind.removing) + ") GROUP BY 1, 2");
        std::map<std::string, double> changes;
        for (const auto& row : rows) {
            const int type = typeOfKey(cellText(row[1]));
            // The query returns only the two types of this kind, so whatever is not the adding
            // type is a removal and is subtracted.
            changes[cellText(row[0])] +=
                type == kind.adding ? cellNumber(row[2]) : -cellNumber(row[2]);
        }
        std::map<std::string, Opening> openings;
        for (const auto& row :
             selectMigrationRows(updater, "SELECT `" + column + "`, sum, " + secondsOf("date") +
                                              " FROM transactions WHERE " + typeIs(7) + " AND " +
                                              quantitative + " ORDER BY rowid")) {
            // The last one read counts.
            openings[cellText(row[0])] =
                Opening{cellNumber(row[1]), 0, "", cellOptionalNumber(row[2])};
        }
        for (const Account& account : accounts) {
            const auto opening = openings.find(account.key);
            // Looking up a missing account in `changes` creates an entry of 0, which is the right
            // figure for an account without movements.
            const double expected =
                (opening != openings.end() ? opening->second.sum : 0) + changes[account.key];
            if (isOff(account.sum, expected)) {
                // For a value of 50, an opening of 40 and changes of 5, an adjustment of 5 is
                // written. The count is left to the column's default, and the date is one second
                // after the opening, or after the current time when there is none.
                insertSystemRow(updater, adjustmentRow(kind.accountColumn, account.key,
                                                       account.sum - expected, std::nullopt,
                                                       textMoved(opening != openings.end()
                                                                     ? opening->second.seconds
                                                                     : std::nullopt,
                                                                 1, now)));
            }
        }
    }
}

// (e) Opening balances and adjustments of assets and liabilities are booked on the account
// itself.
void systemRowsOnAccounts(DatabaseUpdater& updater) {
    // Afterwards the opening or adjustment of any account is found through cashFlowPrimaryKey,
    // which is how step 39 looks for them. It needs the old tables for its conditions and so must
    // run before they are dropped, and after valueQuantitativeAccounts, which still writes to the
    // separate columns.
    updater.executeSQL(
        "UPDATE transactions SET cashFlowPrimaryKey = assetsPrimaryKey, "
        "assetsPrimaryKey = '' WHERE " +
        typeIn({7, 8}) + " AND assetsPrimaryKey IN (SELECT primaryKey FROM assets)");
    updater.executeSQL(
        "UPDATE transactions SET cashFlowPrimaryKey = liabilitiesPrimaryKey, "
        "liabilitiesPrimaryKey = '' WHERE " +
        typeIn({7, 8}) + " AND liabilitiesPrimaryKey IN (SELECT primaryKey FROM liabilities)");
}

// `balance` filled from the three account tables, which then go: all or nothing, so that no
// account is dropped without its copy.
void mergeAccountTables(DatabaseUpdater& updater, bool oldTablesExist) {
    createTableIfMissing(updater, "balance", migration::balanceColumns37());
    // Without a full set of old tables there is nothing that could be filled in, so the function
    // only removes what is left of them.
    if (!oldTablesExist) {
        for (const char* table : {"cashFlow", "assets", "liabilities"}) {
            if (updater.existTable(table)) {
                updater.executeSQL("DROP TABLE `" + std::string(table) + "`");
            }
        }
        return;
    }
    const std::string savepoint = "orv_fill_balance";
    // Filling and dropping form one unit: if the savepoint cannot be opened, the tables stay as
    // they are and the step fails.
    if (!updater.beginSavepoint(savepoint)) {
        updater.failStep();
        return;
    }
    const std::string columns =
        "primaryKey, sum, description, isDeleted, currencyKey, indexNumber, name, imageName";
    const std::string insert = "INSERT INTO balance (" + columns + ", balanceType, limitSum) ";
    // Sets the meaning of balanceType in `balance`: 0 for former assets of type 0 (cash), 1 for
    // liabilities of type 1 (credit), 2 for assets of type 1 and 3 for liabilities of type 0. Cash
    // accounts are not read from `cashFlow`, because cashAccountsBecomeAssets has already copied
    // them.
    const std::string fills[] = {
        insert + "SELECT " + columns + ", 0, 0 FROM assets WHERE balanceType = 0",
        insert + "SELECT " + columns + ", 1, limitSum FROM liabilities WHERE balanceType = 1",
        insert + "SELECT " + columns + ", 2, 0 FROM assets WHERE balanceType = 1",
        insert + "SELECT " + columns + ", 3, limitSum FROM liabilities WHERE balanceType = 0",
        "DROP TABLE `cashFlow`",
        "DROP TABLE `assets`",
        "DROP TABLE `liabilities`",
    };
    bool done = true;
    for (const std::string& sql : fills) {
        // Stops at the first failure, so no table is dropped after a copy that went wrong.
        done = done && updater.executeSQL(sql);
    }
    // A release that fails is treated like a failed statement: everything since the savepoint is
    // taken back and the step is marked as failed.
    if (!done || !updater.releaseSavepoint(savepoint)) {
        updater.rollbackSavepoint(savepoint);
        updater.failStep();
    }
}

// A reminder's repeat interval for a periodicity type, as a calendar unit (0: none).
int64_t repeatIntervalOf(int64_t periodicityType) {
    switch (periodicityType) {
        case 1:
            return fnd::CalendarUnitDay;
        case 2:
            return fnd::CalendarUnitWeekOfYear;
        case 4:
            return fnd::CalendarUnitMonth;
        case 5:
            return fnd::CalendarUnitYear;
        // Any other type, including the one-time type 0, gives no repetition, and writeReminders
        // then leaves out a reminder whose time has passed.
        default:
            return 0;
    }
}

// The locale decides the layout of the number, while the symbol comes from the account's currency,
// so a foreign amount does not appear with the symbol of the user's region. Fractions are cut to
// at most two digits.
std::string amountText(double amount, const std::string& symbol) {
    fnd::NumberFormatter formatter;
    formatter.setLocaleIdentifier(OVLocale::localeForFormatter().localeIdentifier());
    formatter.setNumberStyle(fnd::NumberFormatter::Style::Currency);
    formatter.setMaximumFractionDigits(2);
    formatter.setCurrencySymbol(symbol);
    return formatter.stringFromNumber(amount);
}

// The subject of a reminder: the accounts of a transfer, the asset or liability, or the
// category.
std::string reminderSubject(DatabaseUpdater& updater, int type,
                            const std::vector<fnd::Value>& row) {
    // `row` has the column order of the query in writeReminders: 3 cash account, 5 category, 6
    // second account, 7 asset, 8 liability. Names come from `balance`, so that table must already
    // be filled. A missing row and a NULL name both count as no name.
    const auto nameOf = [&](const std::string& sql, const std::string& key) {
        const auto rows = selectMigrationRows(updater, sql, {fnd::Value(key)});
        return rows.empty()
                   ? std::optional<std::string>()
                   : (rows[0][0].isNull() ? std::optional<std::string>()
                                          : std::optional<std::string>(cellText(rows[0][0])));
    };
    const std::string balanceName = "SELECT name FROM balance WHERE primaryKey = ?";
    switch (type) {
        case 2: {
            const auto to = nameOf(balanceName, cellText(row[6]));
            // A transfer without a known receiver has no subject at all, whereas an unknown giver
            // only leaves its side of the arrow empty.
            if (!to) {
                return {};
            }
            return OVStringFormat::stringWithFormat(
                "%@ > %@", {nameOf(balanceName, cellText(row[3])).value_or(""), *to});
        }
        case 3:
        case 4:
            return nameOf(balanceName, cellText(row[7])).value_or("");
        case 5:
        case 6:
            return nameOf(balanceName, cellText(row[8])).value_or("");
        case 7:
        case 8:
            return {};
        // Types 0 and 1 end here, and so does an unknown type. The parent is put in front and the
        // description behind: parent Food, name Lunch and description office give "Food: Lunch
        // (office)".
        default: {
            const auto rows = selectMigrationRows(
                updater,
                "SELECT c.name, IFNULL(p.name, ''), IFNULL(c.description, '') FROM category c LEFT "
                "JOIN category p ON p.primaryKey = c.parentPrimaryKey WHERE c.primaryKey = ?",
                {fnd::Value(cellText(row[5]))});
            if (rows.empty()) {
                return {};
            }
            std::string subject = cellText(rows[0][0]);
            if (!cellText(rows[0][1]).empty()) {
                subject =
                    OVStringFormat::stringWithFormat("%@: %@", {cellText(rows[0][1]), subject});
            }
            if (!cellText(rows[0][2]).empty()) {
                subject =
                    OVStringFormat::stringWithFormat("%@ (%@)", {subject, cellText(rows[0][2])});
            }
            return subject;
        }
    }
}

// Reminders of the planned transactions still to come, at most kMaxReminders.
void writeReminders(DatabaseUpdater& updater, fnd::Date now, int limit) {
    // Picks rows of class 1 that are either still to come or have a repeating periodicity, and
    // whose periodicity has a count below 2 and has not ended. The first limit is the current time
    // moved by the settings' days, the second the current time itself. Both are compared as texts,
    // so this works only while dates are stored as text.
    const auto rows = selectMigrationRows(
        updater,
        "SELECT primaryKey, date, periodicityPrimaryKey, cashFlowPrimaryKey,"
        "transactionTypePrimaryKey,categoryPrimaryKey, secondCashFlowPrimaryKey,  "
        "assetsPrimaryKey, liabilitiesPrimaryKey, sum  FROM transactions WHERE "
        "transactionClassType=1 AND (date >? OR periodicityPrimaryKey IN (SELECT primaryKey FROM "
        "periodicity WHERE periodicityType>0))  AND periodicityPrimaryKey IN (SELECT primaryKey "
        "FROM periodicity WHERE  count <2 AND  ( endDate='' OR endDate > ?))",
        {fnd::Value(textOfDate(OVDatePeriods::dateByAddingSettingsDays(now))),
         fnd::Value(textOfDate(now))});
    int written = 0;
    for (const auto& row : rows) {
        // Counts reminders that were really written, so rows skipped for an unreadable or past
        // date do not use up the limit.
        if (written >= limit) {
            break;
        }
        const auto date = dateOfText(cellText(row[1]));
        if (!date) {
            continue;
        }
        const auto periodicity = selectMigrationRows(
            updater, "SELECT periodicityType FROM periodicity WHERE primaryKey = ?",
            {fnd::Value(cellText(row[2]))});
        // A missing periodicity is treated as type 0, which means no repetition.
        const int64_t interval =
            repeatIntervalOf(periodicity.empty() ? 0 : int64_t(cellNumber(periodicity[0][0])));
        // The reminder does not fire at the transaction's own date but at that date moved by the
        // days from the settings.
        fnd::Date fire = OVDatePeriods::dateByAddingSettingsDays(*date);
        if (fire < now) {
            // A single reminder whose time has passed is of no use and is left out; a repeating
            // one is moved on by its calendar unit instead.
            if (interval == 0) {
                continue;
            }
            fire = OVDatePeriods::nextDate(fire, uint64_t(interval));
        }
        const int type = typeOfKey(cellText(row[4]));
        const auto typeName = selectMigrationRows(
            updater, "SELECT IFNULL(name, '') FROM transactionType WHERE primaryKey = ?",
            {fnd::Value(cellText(row[4]))});
        // The currency is that of the account in cashFlowPrimaryKey. Without a match the amount is
        // formatted with an empty symbol.
        const auto symbol = selectMigrationRows(
            updater,
            "SELECT currency.symbol FROM balance JOIN currency ON currency.key = "
            "balance.currencyKey WHERE balance.primaryKey = ?",
            {fnd::Value(cellText(row[3]))});
        const std::string body = OVStringFormat::stringWithFormat(
            "%@ (%@): %@",
            {reminderSubject(updater, type, row), typeName.empty() ? "" : cellText(typeName[0][0]),
             amountText(cellNumber(row[9]), symbol.empty() ? "" : cellText(symbol[0][0]))});
        if (updater.executeSQL(
                "INSERT INTO localNotification (primaryKey, transactionPrimaryKey, "
                "fireDate, repeatInterval, alertBody) VALUES (?, ?, ?, ?, ?)",
                {fnd::Value(updater.newPrimaryKey()), fnd::Value(cellText(row[0])),
                 fnd::Value(textOfDate(fire)), fnd::Value(interval), fnd::Value(body)})) {
            ++written;
        }
    }
}

}  // namespace ledger_conversion

void DatabaseMigrations31to39::updateDatabaseFromVersion_37(DatabaseUpdater& updater) {
    const fnd::Date now = fnd::Date::now();
    // Dropped only if present, so a database without the table does not run into an error.
    if (updater.existTable("ofxFile")) {
        updater.executeSQL("DROP TABLE `ofxFile`");
    }
    const std::vector<Column> ofx = {
        {"FITID", "TEXT PRIMARY KEY NOT NULL"}, {"SIC", "TEXT NOT NULL DEFAULT ''"},
        {"TRTYPE", "TEXT NOT NULL DEFAULT ''"}, {"PAYEEID", "TEXT NOT NULL DEFAULT ''"},
        {"PAYEE", "TEXT NOT NULL DEFAULT ''"},  {"MEMO", "TEXT NOT NULL DEFAULT ''"},
        {"date", "TEXT NOT NULL DEFAULT ''"},
    };
    rebuildWithExistingColumns(updater, "ofx", "oXHFcGcd04oXHFcGcd04_ofx", ofx);
    // Stops before the accounts are touched if the rebuild of `ofx` has failed.
    if (updater.stepFailed()) {
        return;
    }
    // Noted before the conversion, because mergeAccountTables drops these tables and a later check
    // would give another answer.
    const bool oldTablesExist = updater.existTable("assets") && updater.existTable("liabilities") &&
                                updater.existTable("cashFlow");
    // The conversion is skipped when `balance` already exists, as it cannot be repeated:
    // valueQuantitativeAccounts, for one, would multiply the amounts a second time. Within the
    // block the order is fixed, since each function relies on keys and types that the one before
    // it has set.
    if (oldTablesExist && !updater.existTable("balance")) {
        cashAccountsBecomeAssets(updater);
        twinsGiveWayToAccounts(updater);
        renumberLiabilities(updater);
        valueQuantitativeAccounts(updater, now);
        systemRowsOnAccounts(updater);
    }
    mergeAccountTables(updater, oldTablesExist);
    if (updater.stepFailed()) {
        return;
    }
    // Comes after the merge and before step 39, whose balance check filters by this column.
    addColumnIfMissing(updater, "transactions", "isDeleted", "INTEGER DEFAULT 0");
    createTableIfMissing(updater, "localNotification",
                         {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                          {"transactionPrimaryKey", "TEXT DEFAULT ''"},
                          {"fireDate", "TEXT NOT NULL"},
                          {"repeatInterval", "INTEGER DEFAULT 0"},
                          {"alertBody", "TEXT DEFAULT ''"}});
    addColumnIfMissing(updater, "service", "showLocalNotifications", "INTEGER DEFAULT 1");
    addColumnIfMissing(updater, "service", "notifiedSettings", "INTEGER DEFAULT 0");
    // Needs both the filled `balance` table for the names and currencies and the table
    // `localNotification` created above.
    writeReminders(updater, now, kMaxReminders);
}

// MARK: - Step 38

namespace ledger_conversion {

// The occurrences of one monthly plan: the stored occurrence dates (the month field moved on,
// overflowing days rolling into the next month) and the dates they stand for (a 31st falls on
// the last day of shorter months).
std::vector<std::pair<int64_t, std::string>> monthEnds(fnd::Date start, fnd::Date last) {
    // Each pair holds the instant under which an occurrence is stored and the text of the date it
    // should have. For a plan starting on 31 January in a common year the pairs are 31 January to
    // itself, 3 March to 28 February, 3 April to 31 March and 3 May to 30 April.
    std::vector<std::pair<int64_t, std::string>> moves;
    auto calendar = fnd::Calendar::currentCalendar();
    const uint64_t fields = fnd::CalendarUnitYear | fnd::CalendarUnitMonth | fnd::CalendarUnitDay |
                            fnd::CalendarUnitHour | fnd::CalendarUnitMinute |
                            fnd::CalendarUnitSecond;
    const fnd::DateComponents startFields = calendar->components(fields, start);
    fnd::Date stored = start;
    fnd::Date shown = start;
    // Compares whole seconds, so fractions of a second cannot drop the last occurrence. The first
    // pair is the start itself.
    for (int64_t k = 0; int64_t(std::floor(stored.timeIntervalSince1970())) <=
                        int64_t(std::floor(last.timeIntervalSince1970()));) {
        moves.emplace_back(int64_t(std::floor(stored.timeIntervalSince1970())), textOfDate(shown));
        fnd::DateComponents next = calendar->components(fields, stored);
        // Moves on from the previous stored date, not from the start, so a day that has overflowed
        // once stays shifted: 31 January leads to 3 March and then to 3 April.
        next.month = *next.month + 1;
        const auto nextStored = calendar->dateFromComponents(next);
        // Ends the loop if the calendar gives no date or one that does not lie later; otherwise it
        // might run without end.
        if (!nextStored || *nextStored <= stored) {
            break;
        }
        stored = *nextStored;
        ++k;
        // The shown date is worked out from the start's fields each time, so the original 31 comes
        // back after a short month.
        fnd::DateComponents wanted = startFields;
        // Counts months from 0, so that division and remainder give year and month: a start in
        // November (10) with k = 3 gives 13, that is one year on and month 2.
        const int64_t month0 = *startFields.month - 1 + k;
        wanted.year = *startFields.year + month0 / 12;
        wanted.month = month0 % 12 + 1;
        // Lowers the day until the calendar stays in the wanted month: 31 February becomes 30, 29
        // and then 28 in a common year. It ends at day 1 at the latest. If no date can be formed,
        // the previous shown date is kept.
        for (;;) {
            const auto candidate = calendar->dateFromComponents(wanted);
            if (!candidate) {
                break;
            }
            if (calendar->component(fnd::CalendarUnitMonth, *candidate) == *wanted.month ||
                *wanted.day <= 1) {
                shown = *candidate;
                break;
            }
            wanted.day = *wanted.day - 1;
        }
    }
    return moves;
}

}  // namespace ledger_conversion

void DatabaseMigrations31to39::updateDatabaseFromVersion_38(DatabaseUpdater& updater) {
    addColumnIfMissing(updater, "service", "autoUpdateCurrency", "INTEGER DEFAULT 0");
    // The latest stored occurrence of every plan that has any, in one grouped read; a plan
    // without occurrences has nothing to move.
    std::map<std::string, fnd::Value> occurrences;
    for (const auto& row :
         selectMigrationRows(updater,
                             "SELECT planPrimaryKey, MAX(planDate) FROM transactions WHERE "
                             "planPrimaryKey IS NOT NULL AND planPrimaryKey <> '' GROUP BY 1")) {
        occurrences[cellText(row[0])] = row[1];
    }
    // Only plans of class 1 or 2 with periodicity type 4, the monthly one, are affected, since
    // only these can overflow the end of a month.
    const auto plans = selectMigrationRows(
        updater,
        "SELECT t.primaryKey, t.date FROM transactions t JOIN periodicity p ON p.primaryKey = "
        "t.periodicityPrimaryKey WHERE t.transactionClassType IN (1, 2) AND p.periodicityType "
        "= 4 AND t.date IS NOT NULL");
    // A temporary table lets one UPDATE correct all occurrences. Its primary key over plan and
    // second serves the lookups and holds each instant once per plan.
    updater.executeSQL(
        "CREATE TEMP TABLE orv_month_ends (plan TEXT NOT NULL, seconds INTEGER "
        "NOT NULL, date TEXT NOT NULL, PRIMARY KEY (plan, seconds))");
    for (const auto& plan : plans) {
        const auto found = occurrences.find(cellText(plan[0]));
        if (found == occurrences.end() || found->second.isNull()) {
            continue;
        }
        const auto start = dateOfText(cellText(plan[1]));
        // Limits the work to the months up to the last occurrence that is stored; a plan with an
        // unreadable start or end is left as it is.
        const auto last = dateOfText(cellText(found->second));
        if (!start || !last) {
            continue;
        }
        for (const auto& [seconds, date] : monthEnds(*start, *last)) {
            updater.executeSQL(
                "INSERT OR IGNORE INTO orv_month_ends VALUES (?, ?, ?)",
                {fnd::Value(cellText(plan[0])), fnd::Value(seconds), fnd::Value(date)});
        }
    }
    // Each occurrence is found by its instant, whatever form its text has.
    const std::string match =
        "FROM orv_month_ends m WHERE m.plan = transactions.planPrimaryKey "
        "AND m.seconds = " +
        secondsOf("transactions.planDate");
    // The EXISTS test keeps occurrences that match no calculated instant: without it the subquery
    // would find nothing and set their planDate to NULL.
    updater.executeSQL("UPDATE transactions SET planDate = (SELECT m.date " + match +
                       ") WHERE planPrimaryKey IN (SELECT plan FROM orv_month_ends) AND EXISTS "
                       "(SELECT 1 " +
                       match + ")");
    updater.executeSQL("DROP TABLE temp.orv_month_ends");
    const auto sync = selectMigrationRows(updater, "SELECT syncCount FROM service LIMIT 1");
    // The three old tables were merged in step 37, so their sync entries now have to name
    // `balance`. They also take the current counter of `service`, or 0 if that table has no row.
    updater.executeSQL(
        "UPDATE sync SET syncCount=?, tableName='balance' WHERE tableName='cashFlow' OR "
        "tableName='liabilities' or tableName ='assets'",
        {fnd::Value(sync.empty() ? int64_t{0} : int64_t(cellNumber(sync[0][0])))});
}

// MARK: - Step 39

namespace ledger_conversion {

// Adjustments for cash and credit accounts whose balance the rows do not give.
void checkBalances(DatabaseUpdater& updater, fnd::Date now) {
    // Rows marked as deleted do not count, and a NULL in isDeleted is read as not deleted.
    const std::string live = std::string(kRegistered) + " AND IFNULL(isDeleted, 0) = 0";
    const auto sums = sumsByAccount(updater, "cashFlowPrimaryKey", live);
    const auto received = sumsByAccount(updater, "secondCashFlowPrimaryKey", live);
    const auto debts = sumsByAccount(updater, "liabilitiesPrimaryKey", live);
    const auto openings = openingsByAccount(updater, "cashFlowPrimaryKey");
    for (const auto& row : selectMigrationRows(updater,
                                               "SELECT primaryKey, sum, balanceType FROM balance "
                                               "WHERE balanceType IN (0, 1) ORDER BY rowid")) {
        const std::string key = cellText(row[0]);
        const AccountSums s = sumsOf(sums, key);
        const AccountSums in = sumsOf(received, key);
        const AccountSums debt = sumsOf(debts, key);
        const auto& r = s.registered;
        double expected = 0;
        // Type 1 is a credit account, whose sum is a debt: amounts given raise it and receipts
        // lower it. For type 0 the signs are turned round. In both cases the opening (7) and the
        // adjustments (8) are part of the sums and are added as they stand, so `openings` is used
        // only for the date.
        if (cellNumber(row[2]) == 1) {
            expected = r[2] + r[6] + r[3] + r[8] + r[7] + r[0] - in.registeredSecond[2] - r[1] -
                       r[5] - r[4] + debt.balanceChange[5] - debt.principalExtra[6];
        } else {
            expected = r[4] + r[5] + r[8] + r[7] + r[1] + in.registeredSecond[2] - r[2] - r[0] -
                       r[3] - r[6];
        }
        const double stored = cellNumber(row[1]);
        // Both sides are rounded before they are compared, so differences that vanish at two
        // decimals lead to no adjustment.
        if (roundedAmount(stored) == roundedAmount(expected)) {
            continue;
        }
        const auto opening = openings.find(key);
        // Dated one second after the opening, or exactly at the current time when the account has
        // none. The count is 1.
        SystemRow adjustment = adjustmentRow(
            AccountColumn::CashFlow, key, stored - expected, 1,
            textMoved(opening != openings.end() ? opening->second.seconds : std::nullopt,
                      opening != openings.end() ? 1 : 0, now));
        // The key of the account followed by 39. As it is never empty, insertSystemRow also writes
        // isDeleted and balanceAdjasmentPK, which by now exist.
        adjustment.adjustmentOf = key + "39";
        const std::string savepoint = "orv_balance_adjustment";
        // One savepoint per account keeps the transaction and its periodicity together. If either
        // insert fails, both are taken back and the loop goes on with the next account; the step
        // itself does not fail.
        if (!updater.beginSavepoint(savepoint)) {
            continue;
        }
        if (!insertSystemRow(updater, adjustment) || !updater.releaseSavepoint(savepoint)) {
            updater.rollbackSavepoint(savepoint);
        }
    }
}

// The instant of a date text the SQL expression cannot read (another length), as
// dateWithString reads it; NULL when it cannot be read either.
void readOtherDateText(sqlite3_context* context, int, sqlite3_value** argv) {
    // A NULL argument gives a null pointer, which leads to a NULL result like an unreadable text.
    // Fractions are rounded down, so instants before 1970 also go to the earlier second.
    const unsigned char* chars = sqlite3_value_text(argv[0]);
    const auto date =
        chars != nullptr ? dateOfText(reinterpret_cast<const char*>(chars)) : std::nullopt;
    if (date) {
        sqlite3_result_int64(context,
                             static_cast<sqlite3_int64>(std::floor(date->timeIntervalSince1970())));
    } else {
        sqlite3_result_null(context);
    }
}

bool registerDateTextFunction(DatabaseUpdater& updater) {
    // The function belongs to this connection only, and the lock is held while it is added.
    // Without an open database the result is false, and the caller then fails the step.
    // SQLITE_DETERMINISTIC promises SQLite that equal texts give equal results.
    const SQLiteConnectionPtr& connection = updater.connection();
    std::lock_guard<std::recursive_mutex> guard(connection->mutex());
    return connection->pDb() != nullptr &&
           sqlite3_create_function(connection->pDb(), "orv_other_date_text", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, readOtherDateText,
                                   nullptr, nullptr) == SQLITE_OK;
}

// The instant of a date-text column: the SQL expression for the two written forms, else
// dateWithString.
std::string instantOf(const std::string& column) {
    // COALESCE evaluates its second argument only if the first is NULL, so the C++ function is
    // called just for texts that the expression cannot read.
    return "COALESCE(" + migration::queryConvertDateToDouble(column, false) +
           ", orv_other_date_text(" + column + "))";
}

// Transaction dates become whole seconds since 1970. A date no form reads becomes 0 and the
// row stays; one warning counts them.
void convertTransactionDates(DatabaseUpdater& updater) {
    // The statements below name this function, so without it neither the count nor the conversion
    // could run.
    if (!registerDateTextFunction(updater)) {
        updater.failStep();
        return;
    }
    const std::string planIsEmpty = "(planDate='' OR planDate IS NULL)";
    // Must be counted before the update, which replaces unreadable dates with 0. Each test yields
    // 0 or 1 and TOTAL adds them; a row with two unreadable dates counts twice. An empty planDate
    // is no error and is not counted.
    const auto unreadable = selectMigrationRows(
        updater, "SELECT TOTAL(" + instantOf("date") + " IS NULL) + TOTAL(NOT " + planIsEmpty +
                     " AND " + instantOf("planDate") + " IS NULL) FROM transactions");
    const std::string savepoint = "orv_numeric_dates";
    if (!updater.beginSavepoint(savepoint)) {
        updater.failStep();
        return;
    }
    // Both columns are changed by one statement within a savepoint, so the table does not end up
    // with texts in some rows and numbers in others. An empty or NULL planDate is kept, since it
    // means that the row belongs to no planned date.
    const bool done =
        updater.executeSQL("UPDATE `transactions` SET `date`=(IFNULL(" + instantOf("date") +
                           ", 0)), `planDate`=(case when " + planIsEmpty +
                           " then planDate else IFNULL(" + instantOf("planDate") + ", 0) end)");
    if (!done || !updater.releaseSavepoint(savepoint)) {
        updater.rollbackSavepoint(savepoint);
        updater.failStep();
        return;
    }
    const int64_t count = unreadable.empty() ? 0 : int64_t(cellNumber(unreadable[0][0]));
    // Logged only after the savepoint is released, so the warning speaks of changes that were
    // really made.
    if (count > 0) {
        OV_LOG_WARN("DatabaseMigrations31to39: " + std::to_string(count) +
                    " transaction dates could not be read and became 0");
    }
}

}  // namespace ledger_conversion

void DatabaseMigrations31to39::updateDatabaseFromVersion_39(DatabaseUpdater& updater) {
    // Needed before checkBalances, whose adjustment rows fill this column.
    addColumnIfMissing(updater, "transactions", "balanceAdjasmentPK", "TEXT DEFAULT ''");
    addColumnIfMissing(updater, "deletedElements", "itemBalanceAdjasmentID", "TEXT DEFAULT ''");
    // Has to run before the dates are converted: it reads openings through their date texts and
    // writes its own rows with date texts, which the next call then turns into seconds with the
    // rest.
    checkBalances(updater, fnd::Date::now());
    convertTransactionDates(updater);
}

}  // namespace orv
