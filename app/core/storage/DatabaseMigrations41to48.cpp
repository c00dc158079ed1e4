/*
 * Moves a profile database through schema versions 41 to 48, each step a function that runs SQL
 * through the DatabaseUpdater passed to it. registerSteps puts the steps in a step table under
 * their version numbers. Step 41 rebuilds several tables in new layouts and gives user categories
 * the keys of matching defaults, and step 42 splits categories used for both flows. Steps 43 to 48
 * settle the import categories, flatten the category tree and add or reset columns. The order
 * matters: step 42 copies a column that step 41 adds, and step 45 names rows that step 43 may have
 * re-keyed. Failure is kept in the updater, where failStep() sets it and stepFailed() reads it.
 */
#include "app/core/storage/DatabaseMigrations41to48.h"

#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/DatabaseMigrations1to30.h"
#include "app/core/storage/MigrationDates.h"
#include "app/core/storage/MigrationDefaultCategories.h"
#include "app/core/storage/MigrationTables.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace mig41 {

using Values = std::vector<fnd::Value>;
using migration::Column;
using migration::kTransactionTypeKeys;

// Stored as numbers in `category`.`flowType`, so these values must stay as they are. The SQL of
// step 42 also writes them out as literals 1 and 2.
constexpr int64_t kIncomeFlow = 1;
constexpr int64_t kExpenseFlow = 2;

// Step 43 moves the old import keys to the new ones. Step 45 looks for both forms, so the old keys
// are still needed after the move.
constexpr const char* kOldIncomeImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732T9";
constexpr const char* kOldExpenseImportKey = "2FD6A423-60C8-4B21-BE55-1EDE5AF732H9";
constexpr const char* kIncomeImportKey = "IIA0E5DC-2BED-11DE-A1C2-7DA455D89593";
constexpr const char* kExpenseImportKey = "IEA0E5DC-2BED-11DE-A1C2-7DA455D89593";

// The savepoint of one category copy of step 42, nested in the step's.
constexpr const char* kCategoryCopySavepoint = "orv_category_copy";

// Layouts written by step 41.
const std::vector<Column>& ofxColumns41() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The other layout functions below work the same way.
    static const std::vector<Column> columns = {
        {"FITID", "TEXT PRIMARY KEY NOT NULL"}, {"SIC", "TEXT NOT NULL DEFAULT ''"},
        {"TRTYPE", "TEXT NOT NULL DEFAULT ''"}, {"PAYEEID", "TEXT NOT NULL DEFAULT ''"},
        {"PAYEE", "TEXT NOT NULL DEFAULT ''"},  {"MEMO", "TEXT NOT NULL DEFAULT ''"},
        {"date", "DOUBLE NOT NULL DEFAULT 0"},
    };
    return columns;
}

// `periodicityType`, `isCustom` and `count` are NOT NULL without a default, so each copied row has
// to bring its own value for them.
const std::vector<Column>& periodicityColumns41() {
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT NOT NULL PRIMARY KEY"},
        {"periodicityType", "INTEGER NOT NULL"},
        {"isCustom", "INTEGER NOT NULL"},
        {"count", "INTEGER NOT NULL"},
        {"endDate", "DOUBLE DEFAULT 0"},
    };
    return columns;
}

// `parentPrimaryKey` holds the key of a category here, not of another plan item: replaceCategory
// and step 42 match it against `category`.`primaryKey`. Any change to category keys must therefore
// reach this table too.
const std::vector<Column>& planItemColumns41() {
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"parentPrimaryKey", "TEXT NOT NULL DEFAULT ''"},
        {"sum", "REAL NOT NULL DEFAULT 0.0"},
        {"beginDate", "DOUBLE DEFAULT 0"},
        {"endDate", "DOUBLE DEFAULT 0"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
        {"isIncome", "INTEGER DEFAULT 1"},
        {"currencyKey", "TEXT DEFAULT ''"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
    };
    return columns;
}

// `syncCount` has to be part of this layout because step 44 sets it to 0 without checking that it
// exists.
const std::vector<Column>& serviceColumns41() {
    static const std::vector<Column> columns = {
        {"versionNumber", "INTEGER"},
        {"currencyUpdate", "DOUBLE DEFAULT 0"},
        {"versionName", "TEXT DEFAULT ''"},
        {"syncCount", "INTEGER DEFAULT 0"},
        {"showLocalNotifications", "INTEGER DEFAULT 1"},
        {"notifiedSettings", "INTEGER DEFAULT 0"},
        {"autoUpdateCurrency", "INTEGER DEFAULT 0"},
    };
    return columns;
}

const std::vector<Column>& localNotificationColumns41() {
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"transactionPrimaryKey", "TEXT DEFAULT ''"},
        {"fireDate", "DOUBLE NOT NULL DEFAULT 0"},
        {"repeatInterval", "INTEGER DEFAULT 0"},
        {"alertBody", "TEXT DEFAULT ''"},
    };
    return columns;
}

// `isCleared` and `checkNumber` do not belong here. Step 48 adds them with a plain ALTER TABLE,
// which fails when the columns already exist.
const std::vector<Column>& transactionsColumns41() {
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"date", "DOUBLE NOT NULL DEFAULT 0"},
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
        {"planDate", "DOUBLE NOT NULL DEFAULT 0"},
        {"isDeleted", "INTEGER DEFAULT 0"},
        {"balanceAdjasmentPK", "TEXT DEFAULT ''"},
    };
    return columns;
}

// `action` tells the kind of journal entry: 2 for a changed item, which is also the default, and 3
// for a deleted one. As `itemId` is the primary key, an item can have one entry at most.
const std::vector<Column>& syncColumns41() {
    static const std::vector<Column> columns = {
        {"itemId", "TEXT PRIMARY KEY NOT NULL"},
        {"tableName", "TEXT DEFAULT ''"},
        {"action", "INTEGER DEFAULT 2"},
        {"systemDate", "DOUBLE DEFAULT 0"},
    };
    return columns;
}

// The seconds of a date-text column; 0 for no date and for a text that cannot be read.
std::string secondsOrZero(const std::string& column) {
    // The conversion gives NULL for a text it cannot read, and a column default does not replace a
    // NULL that is inserted explicitly. Without IFNULL such a date would break the NOT NULL date
    // columns of the new layouts.
    return "IFNULL(" + migration::queryConvertDateToDouble(column, true) + ", 0)";
}

// The rows of `table` whose date text in `column` cannot be read (none when either is missing).
int64_t unreadableDates(DatabaseUpdater& updater, const std::string& table,
                        const std::string& column) {
    if (!updater.existColumn(column, table)) {
        return 0;
    }
    // NULL and empty texts mean "no date" and are not counted. What remains is text that is
    // present but converts to NULL. A statement that cannot be prepared or gives no row counts as
    // 0.
    StatementPtr count = updater.prepareStatement(
        "SELECT count(*) FROM `" + table + "` WHERE `" + column + "` IS NOT NULL AND `" + column +
        "` <> '' AND " + migration::queryConvertDateToDouble(column, false) + " IS NULL");
    const int64_t found =
        count && updater.sqlite_step(count) == SQLITE_ROW ? statementColumnInt64(count, 0) : 0;
    updater.sqlite_finalize(count);
    return found;
}

// Every row of a select of `columns` columns, as texts.
std::vector<std::vector<std::string>> selectRows(DatabaseUpdater& updater, const std::string& sql,
                                                 const Values& values = {}, int columns = 1) {
    // The result is also empty when the statement cannot be prepared or bound, so a caller cannot
    // tell a failed select from one without rows. `columns` must match the number of columns the
    // SQL selects.
    std::vector<std::vector<std::string>> rows;
    StatementPtr select = updater.prepareStatement(sql);
    if (!select) {
        return rows;
    }
    if (select->bindValues(values) == SQLITE_OK) {
        while (updater.sqlite_step(select) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < columns; ++i) {
                row.push_back(statementColumnString(select, i));
            }
            // The rows are copied out before the statement is finalized, which lets callers change
            // the same table while they loop over the result.
            rows.push_back(std::move(row));
        }
    }
    updater.sqlite_finalize(select);
    return rows;
}

// Also false when the select itself fails, since selectRows then returns no rows.
bool categoryExists(DatabaseUpdater& updater, const std::string& primaryKey) {
    return !selectRows(updater, "SELECT 1 FROM `category` WHERE `primaryKey` = ?",
                       {fnd::Value(primaryKey)})
                .empty();
}

// Without a text service the key itself becomes the text, so a category can end up named
// "CategoryIncomeImport".
std::string localized(const std::string& key) {
    auto texts = OVTextServices::shared();
    return texts ? texts->localizedStringForKey(key) : key;
}

// "AND (transactionTypePrimaryKey = 'a' OR ...)" over the types given by identifier.
std::string transactionTypeFilter(std::initializer_list<int> identifiers) {
    // The identifiers are indexes into kTransactionTypeKeys and are not range-checked. The list
    // needs at least one entry, or the result is a lone ")". As the text starts with AND, it must
    // follow an existing condition, which is why step 42 writes "WHERE 1 " before it.
    std::string filter;
    for (int identifier : identifiers) {
        filter += std::string(filter.empty() ? "AND (" : " OR ") + "transactionTypePrimaryKey = '" +
                  kTransactionTypeKeys[identifier] + "'";
    }
    return filter + ")";
}

// Step 41, item 7: each default category whose key is free takes over the first user category
// of its name and flow, top-level or under the first category of that flow named like the
// default's parent. An income category named like an expense default keeps its own key.
void rekeyDefaultCategories(DatabaseUpdater& updater,
                            const std::vector<MigrationDefaultCategories::Entry>& tree) {
    // Say a default "Fuel" has the parent "Car" and flow 2. The match is the lowest rowid among
    // the flow 2 categories named "Fuel" that are top-level or lie under the first flow 2 category
    // named "Car". A "Fuel" under another parent keeps its key.
    for (const MigrationDefaultCategories::Entry& entry : tree) {
        // A key already in use is skipped, since moving a second row to it would collide on the
        // primary key. This also makes a repeated run leave categories alone that were re-keyed
        // before.
        if (entry.primaryKey.empty() || categoryExists(updater, entry.primaryKey)) {
            continue;
        }
        // No parent: only a top-level row matches (NULL names no category).
        const fnd::Value parentName =
            entry.parentName.empty() ? fnd::Value() : fnd::Value(entry.parentName);
        // ?3: the default's flow, 0 when not known (any flow then).
        const auto found = selectRows(
            updater,
            "SELECT `primaryKey` FROM `category` WHERE `name` = ?1 AND (?3 = 0 OR `flowType` = ?3) "
            "AND (IFNULL(`parentPrimaryKey`, '') = '' OR `parentPrimaryKey` = (SELECT `primaryKey` "
            "FROM `category` WHERE `name` = ?2 AND (?3 = 0 OR `flowType` = ?3) ORDER BY rowid "
            "LIMIT 1)) ORDER BY rowid LIMIT 1",
            {fnd::Value(entry.name), parentName, fnd::Value(int64_t{entry.flowType})});
        if (!found.empty()) {
            // Passing true moves the category row itself along with the references to it, because
            // no row with the default's key exists yet.
            DatabaseMigrations41to48::replaceCategory(updater, found[0][0], entry.primaryKey, true);
        }
    }
}

}  // namespace mig41

void DatabaseMigrations41to48::registerSteps(DatabaseUpdater::StepTable& table) {
    using Plain = void (*)(DatabaseUpdater&);
    const std::pair<int32_t, Plain> steps[] = {
        {41, updateDatabaseFromVersion_41}, {42, updateDatabaseFromVersion_42},
        {43, updateDatabaseFromVersion_43}, {44, updateDatabaseFromVersion_44},
        {45, updateDatabaseFromVersion_45}, {46, updateDatabaseFromVersion_46},
        {47, updateDatabaseFromVersion_47}, {48, updateDatabaseFromVersion_48},
    };
    // The steps return nothing, so the wrapper reports true in each case. A step that has to stop
    // says so through the updater, as step 41 does with failStep().
    for (const auto& [version, step] : steps) {
        table.addStep(version, [step](DatabaseUpdater& updater) {
            step(updater);
            return true;
        });
    }
}

void DatabaseMigrations41to48::registerSteps() {
    registerSteps(*DatabaseUpdater::sharedSteps());
}

// MARK: - Step 41

void DatabaseMigrations41to48::updateDatabaseFromVersion_41(DatabaseUpdater& updater) {
    // Checked before any table is touched, because the re-keying further down cannot work without
    // the tree.
    const auto tree = MigrationDefaultCategories::defaultTree();
    if (!tree) {
        OV_LOG_ERROR(
            "DatabaseMigrations41to48: No default category tree is registered; the profile "
            "database stays at version 41");
        updater.failStep();
        return;
    }
    using migration::copyPresentColumnsSQL;
    using migration::rebuildTable;
    // Counted before the copies turn them into 0. A transaction whose date an earlier step
    // could not read has none.
    int64_t unreadable = mig41::unreadableDates(updater, "ofx", "date") +
                         mig41::unreadableDates(updater, "periodicity", "endDate") +
                         mig41::unreadableDates(updater, "planItem", "beginDate") +
                         mig41::unreadableDates(updater, "planItem", "endDate") +
                         mig41::unreadableDates(updater, "service", "currencyUpdate") +
                         mig41::unreadableDates(updater, "localNotification", "fireDate");
    if (updater.existTable("transactions")) {
        const auto undated =
            mig41::selectRows(updater, "SELECT count(*) FROM `transactions` WHERE `date` IS NULL");
        // count(*) gives exactly one row, so an empty result means that the select failed; it then
        // adds nothing to the total.
        unreadable += undated.empty() ? 0 : std::stoll(undated[0][0]);
    }

    // Rows with a NULL in one of the listed text columns are left out, as the new layout forbids
    // NULL there. A bad date does not cost a row, because it is turned into 0 first.
    rebuildTable(updater, "ofx", "__temp__ofx", mig41::ofxColumns41(),
                 {copyPresentColumnsSQL(updater, "ofx", "__temp__ofx", mig41::ofxColumns41(),
                                        {{"date", mig41::secondsOrZero("date")}},
                                        "`FITID` IS NOT NULL AND `SIC` IS NOT NULL AND `TRTYPE` "
                                        "IS NOT NULL AND `PAYEEID` IS NOT NULL AND `PAYEE` IS NOT "
                                        "NULL AND `MEMO` IS NOT NULL")});
    rebuildTable(updater, "periodicity", "__temp__periodicity", mig41::periodicityColumns41(),
                 {copyPresentColumnsSQL(
                     updater, "periodicity", "__temp__periodicity", mig41::periodicityColumns41(),
                     {{"endDate", mig41::secondsOrZero("endDate")}}, "`primaryKey` IS NOT NULL")});
    // Kept in a variable so that the same SQL can be logged if the copy fails.
    const std::string planCopy = copyPresentColumnsSQL(
        updater, "planItem", "__temp__planItem", mig41::planItemColumns41(),
        {{"beginDate", mig41::secondsOrZero("beginDate")},
         {"endDate", mig41::secondsOrZero("endDate")}},
        "`primaryKey` IS NOT NULL AND `parentPrimaryKey` IS NOT NULL AND `sum` IS NOT NULL");
    // Skipped when an earlier rebuild has failed, so the logged message belongs to a failure of
    // this table.
    if (!updater.stepFailed() && !rebuildTable(updater, "planItem", "__temp__planItem",
                                               mig41::planItemColumns41(), {planCopy})) {
        OV_LOG_DEBUG("DatabaseMigrations41to48: The plan items could not be copied: " + planCopy);
    }
    // Only the listed columns go over; reminder settings an old table lacks take their defaults.
    rebuildTable(
        updater, "service", "__temp__service", mig41::serviceColumns41(),
        {copyPresentColumnsSQL(updater, "service", "__temp__service", mig41::serviceColumns41(),
                               {{"currencyUpdate", mig41::secondsOrZero("currencyUpdate")}})});
    // A notification without a fire date is dropped, while one whose date text cannot be read is
    // kept with the date 0. The filter tests the old column, not the converted value.
    rebuildTable(updater, "localNotification", "__temp__localNotification",
                 mig41::localNotificationColumns41(),
                 {copyPresentColumnsSQL(updater, "localNotification", "__temp__localNotification",
                                        mig41::localNotificationColumns41(),
                                        {{"fireDate", mig41::secondsOrZero("fireDate")}},
                                        "`primaryKey` IS NOT NULL AND `fireDate` IS NOT NULL")});
    // No transaction is left out for a missing date, count or interest: they become 0.
    rebuildTable(updater, "transactions", "__temp__transactions", mig41::transactionsColumns41(),
                 {copyPresentColumnsSQL(updater, "transactions", "__temp__transactions",
                                        mig41::transactionsColumns41(),
                                        {{"date", "IFNULL(`date`, 0)"},
                                         {"count", "IFNULL(`count`, 0)"},
                                         {"interest", "IFNULL(`interest`, 0)"},
                                         {"planDate", "IFNULL(`planDate`, 0)"}},
                                        "`primaryKey` IS NOT NULL AND `sum` IS NOT NULL")});
    // The re-keying below writes to `transactions` and `planItem`, so it must not start unless
    // their rebuilds succeeded.
    if (updater.stepFailed()) {
        return;
    }

    mig41::rekeyDefaultCategories(updater, *tree);

    // The journal in its action form: changed items (2), then deleted ones (3). The old
    // deletions go only together with their copy.
    migration::createTableIfMissing(updater, "sync", mig41::syncColumns41());
    // The statements run in list order: changed items first, then deletions.
    std::vector<std::string> journalCopy = {copyPresentColumnsSQL(
        updater, "sync", "__temp__sync", mig41::syncColumns41(), {}, "`itemId` IS NOT NULL")};
    if (updater.existTable("deletedElements")) {
        // An item that already has an entry in `sync` is left out here, as a second row with its
        // `itemId` would break the primary key. For example, an item listed as changed and as
        // deleted keeps its first entry. NOT IN can be relied on because `sync`.`itemId` is NOT
        // NULL; a single NULL in the subquery would make it match nothing.
        journalCopy.push_back(
            "INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`) SELECT `itemId`, "
            "`tableName`, 3, `systemDate` FROM `deletedElements` WHERE `itemId` IS NOT NULL AND "
            "`itemId` NOT IN (SELECT `itemId` FROM `sync`)");
        journalCopy.push_back("DROP TABLE `deletedElements`");
    }
    rebuildTable(updater, "sync", "__temp__sync", mig41::syncColumns41(), journalCopy);

    migration::addColumnIfMissing(updater, "category", "checkForGeneralCategoryPK",
                                  "TEXT DEFAULT ''");
    // The warning says the rows were kept, which holds only if the step has not failed.
    if (unreadable > 0 && !updater.stepFailed()) {
        OV_LOG_WARN("DatabaseMigrations41to48: " + std::to_string(unreadable) +
                    " dates could not be read; they are stored as no date and their rows kept");
    }
}

// Redirects the references to a category from oldKey to newKey. With withCategory the row itself
// and its journal entry get the new key too, which requires that no row with newKey exists.
// Without it the old row stays behind with nothing in these tables pointing to it, and the caller
// has to delete it, as step 43 does. A new column that stores category keys must be added here.
void DatabaseMigrations41to48::replaceCategory(DatabaseUpdater& updater, const std::string& oldKey,
                                               const std::string& newKey, bool withCategory) {
    // The new key comes first because the SET placeholder precedes the WHERE placeholder in each
    // statement below.
    const mig41::Values keys = {fnd::Value(newKey), fnd::Value(oldKey)};
    updater.executeSQL(
        "UPDATE `transactions` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` = ?", keys);
    // Subcategories follow their parent; otherwise they would point to a key that no longer
    // exists.
    updater.executeSQL("UPDATE `category` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
                       keys);
    if (withCategory) {
        updater.executeSQL("UPDATE `category` SET `primaryKey` = ? WHERE `primaryKey` = ?", keys);
    }
    updater.executeSQL("UPDATE `planItem` SET `parentPrimaryKey` = ? WHERE `parentPrimaryKey` = ?",
                       keys);
    updater.executeSQL(
        "UPDATE `balanceIncomeCategory` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` "
        "= ?",
        keys);
    updater.executeSQL(
        "UPDATE `balanceOutcomeCategory` SET `categoryPrimaryKey` = ? WHERE `categoryPrimaryKey` "
        "= ?",
        keys);
    updater.executeSQL("UPDATE `keyWords` SET `categoryId` = ? WHERE `categoryId` = ?", keys);
    if (withCategory) {
        updater.executeSQL("UPDATE `sync` SET `itemId` = ? WHERE `itemId` = ?", keys);
    }
    // The profile's default income and expense categories refer to the category too. They follow
    // once the step is stored, so that a step rolled back leaves them as they were.
    updater.moveDefaultCategory(DatabaseUpdater::kBothSides, oldKey, newKey);
}

// MARK: - Step 42

void DatabaseMigrations41to48::updateDatabaseFromVersion_42(DatabaseUpdater& updater) {
    // Indexes into kTransactionTypeKeys: 1, 4 and 5 are treated as income here, 0, 3 and 6 as
    // expense. Types in neither list do not cause a copy and keep their category.
    const std::string incomeTypes = mig41::transactionTypeFilter({1, 4, 5});
    const std::string expenseTypes = mig41::transactionTypeFilter({0, 3, 6});
    struct Pass {
        std::string select;
        int64_t flowType;
        // A reference to incomeTypes or expenseTypes above, so those strings must outlive the
        // passes.
        const std::string& typeFilter;
        const char* planFilter;
    };
    // Each pass finds categories of one flow that are used by the other. The first two go by
    // transactions, the last two by plan items. For example, a flow 2 category with income
    // transactions gets a flow 1 copy in the first pass, and its income plan items move along. The
    // third pass then no longer finds it and handles those used by income plans alone.
    const Pass passes[] = {
        {"SELECT `primaryKey`, IFNULL(`parentPrimaryKey`, '') FROM `category` WHERE `flowType` = "
         "2 AND `primaryKey` IN (SELECT `categoryPrimaryKey` FROM `transactions` WHERE 1 " +
             incomeTypes + ")",
         mig41::kIncomeFlow, incomeTypes, "AND isIncome = 1"},
        {"SELECT `primaryKey`, IFNULL(`parentPrimaryKey`, '') FROM `category` WHERE `flowType` = "
         "1 AND `primaryKey` IN (SELECT `categoryPrimaryKey` FROM `transactions` WHERE 1 " +
             expenseTypes + ")",
         mig41::kExpenseFlow, expenseTypes, "AND isIncome = 0"},
        {"SELECT `primaryKey`, IFNULL(`parentPrimaryKey`, '') FROM `category` WHERE `flowType` = "
         "2 AND `primaryKey` IN (SELECT `parentPrimaryKey` FROM `planItem` WHERE `isIncome` = 1)",
         mig41::kIncomeFlow, incomeTypes, "AND isIncome = 1"},
        {"SELECT `primaryKey`, IFNULL(`parentPrimaryKey`, '') FROM `category` WHERE `flowType` = "
         "1 AND `primaryKey` IN (SELECT `parentPrimaryKey` FROM `planItem` WHERE `isIncome` = 0)",
         mig41::kExpenseFlow, expenseTypes, "AND isIncome = 0"},
    };
    // Each select runs when its pass begins, so it sees the changes of the passes before it.
    for (const Pass& pass : passes) {
        // Read whole before the copies add rows to the table it reads.
        for (const auto& row : mig41::selectRows(updater, pass.select, {}, 2)) {
            createCategoryWithFlowType(updater, pass.flowType, pass.typeFilter, pass.planFilter,
                                       row[0], row[1]);
        }
    }
}

// Gives one category a twin in the other flow and moves the matching transactions and plan items
// to it; the original keeps the rest. A subcategory brings its family along. If P has the children
// A and B and A is copied, the result is P' with A' and B' under it. Entries of B stay with B. The
// savepoint makes this all or nothing for one category, and step 42 ignores the result, so a
// failed copy does not end its loop.
bool DatabaseMigrations41to48::createCategoryWithFlowType(DatabaseUpdater& updater,
                                                          int64_t flowType,
                                                          const std::string& typeFilter,
                                                          const std::string& planFilter,
                                                          const std::string& oldPrimaryKey,
                                                          const std::string& oldParentPrimaryKey) {
    if (!updater.beginSavepoint(mig41::kCategoryCopySavepoint)) {
        return false;
    }
    const std::string primaryKey = updater.newPrimaryKey();
    // A top-level category stays top-level. Otherwise the key of the parent's copy is chosen now,
    // because the child is inserted first and must already refer to it.
    const std::string parentPrimaryKey =
        oldParentPrimaryKey.empty() ? std::string() : updater.newPrimaryKey();
    const mig41::Values keys = {fnd::Value(primaryKey), fnd::Value(oldPrimaryKey)};
    // The && chain stops at the first failure, so no entries are moved to a copy that could not be
    // inserted.
    bool done =
        createCategoryWithFlowType(updater, flowType, primaryKey, parentPrimaryKey,
                                   oldPrimaryKey) &&
        updater.executeSQL(
            "UPDATE transactions SET categoryPrimaryKey = ? WHERE categoryPrimaryKey = ? " +
                typeFilter,
            keys) &&
        updater.executeSQL(
            "UPDATE planItem SET parentPrimaryKey = ? WHERE parentPrimaryKey = ? " + planFilter,
            keys);
    if (done && !oldParentPrimaryKey.empty()) {
        // The empty parent key makes the copied parent top-level.
        done = createCategoryWithFlowType(updater, flowType, parentPrimaryKey, "",
                                          oldParentPrimaryKey);
        // The category just copied is excluded because it already has its twin, which lies under
        // the new parent key and so does not match here either.
        const auto siblings = mig41::selectRows(
            updater,
            "SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey` = ? AND `primaryKey` <> "
            "? ORDER BY rowid",
            {fnd::Value(oldParentPrimaryKey), fnd::Value(oldPrimaryKey)});
        for (const auto& sibling : siblings) {
            done = done && createCategoryWithFlowType(updater, flowType, updater.newPrimaryKey(),
                                                      parentPrimaryKey, sibling[0]);
        }
    }
    // A savepoint that cannot be released counts as a failure too and falls through to the
    // rollback.
    if (done && !updater.stepFailed() && updater.releaseSavepoint(mig41::kCategoryCopySavepoint)) {
        return true;
    }
    updater.rollbackSavepoint(mig41::kCategoryCopySavepoint);
    OV_LOG_WARN("DatabaseMigrations41to48: A category copy for the other flow was undone");
    return false;
}

// Copies one row inside `category`, replacing key, flow and parent and taking the other listed
// columns from the source. It needs `checkForGeneralCategoryPK`, which step 41 adds. A sourceKey
// without a row inserts nothing.
bool DatabaseMigrations41to48::createCategoryWithFlowType(DatabaseUpdater& updater,
                                                          int64_t flowType,
                                                          const std::string& primaryKey,
                                                          const std::string& parentPrimaryKey,
                                                          const std::string& sourceKey) {
    return updater.executeSQL(
        "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
        "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`, `currencyKey`, "
        "`isDeleted`, `checkForGeneralCategoryPK`) SELECT ?, `name`, `imageName`, ?, "
        "`defaultCashFlowPrimaryKey`, ?, `description`, `hidden`, `currencyKey`, `isDeleted`, "
        "`checkForGeneralCategoryPK` FROM `category` WHERE `primaryKey` = ?",
        {fnd::Value(primaryKey), fnd::Value(flowType), fnd::Value(parentPrimaryKey),
         fnd::Value(sourceKey)});
}

// MARK: - Steps 43 to 48

void DatabaseMigrations41to48::cutCategoryTreeToTwoLevels(DatabaseUpdater& updater) {
    // Finds categories that have both a parent and a child. In a chain A > B > C that is B, with A
    // as its parent, and the update below puts C directly under A, next to B. A NULL parent fails
    // the <> '' test and so counts as top-level, like an empty one.
    const auto middle = mig41::selectRows(
        updater,
        "SELECT  primaryKey, parentPrimaryKey FROM category WHERE  parentPrimaryKey <> '' AND "
        "primaryKey IN (SELECT parentPrimaryKey FROM category WHERE parentPrimaryKey <> '')",
        {}, 2);
    for (const auto& row : middle) {
        if (!row[1].empty()) {
            updater.executeSQL(
                "UPDATE category SET parentPrimaryKey = ? WHERE parentPrimaryKey = ?",
                {fnd::Value(row[1]), fnd::Value(row[0])});
        }
    }
}

// Brings both import categories to their new keys. If neither key exists, the category is added;
// if the old one alone exists, its row is re-keyed; if both exist, references go to the new row
// and the old one is deleted. Whichever row remains is hidden.
void DatabaseMigrations41to48::updateDatabaseFromVersion_43(DatabaseUpdater& updater) {
    struct ImportCategory {
        const char* oldKey;
        const char* newKey;
        const char* nameKey;
        int64_t flowType;
    };
    const ImportCategory imports[] = {
        {mig41::kOldIncomeImportKey, mig41::kIncomeImportKey, "CategoryIncomeImport",
         mig41::kIncomeFlow},
        {mig41::kOldExpenseImportKey, mig41::kExpenseImportKey, "CategoryOutcomeImport",
         mig41::kExpenseFlow},
    };
    // Whether the new key's row is the old row itself, re-keyed (it neither existed nor was
    // added here).
    bool moveRow[2] = {false, false};
    bool anyOld = false;
    for (int i = 0; i < 2; ++i) {
        const ImportCategory& import = imports[i];
        const bool oldExists = mig41::categoryExists(updater, import.oldKey);
        const bool newExists = mig41::categoryExists(updater, import.newKey);
        anyOld = anyOld || oldExists;
        if (!oldExists && !newExists) {
            DatabaseMigrations1to30::addCategory(updater, import.newKey,
                                                 mig41::localized(import.nameKey), "",
                                                 static_cast<int>(import.flowType), "");
        }
        // Uses the state from before the insert above. A category just added has no old row, so
        // this is false for it.
        moveRow[i] = oldExists && !newExists;
    }
    // Runs before the re-keying, so it names old and new keys alike; a moved row keeps the flag.
    updater.executeSQL(
        "UPDATE `category` SET `hidden` = 1 WHERE `primaryKey` IN (?, ?, ?, ?)",
        {fnd::Value(mig41::kOldIncomeImportKey), fnd::Value(mig41::kOldExpenseImportKey),
         fnd::Value(mig41::kIncomeImportKey), fnd::Value(mig41::kExpenseImportKey)});
    // One old category is enough to run the replacement for both pairs. For a pair without an old
    // row, moveRow is false and no category row is re-keyed.
    if (anyOld) {
        for (int i = 0; i < 2; ++i) {
            replaceCategory(updater, imports[i].oldKey, imports[i].newKey, moveRow[i]);
        }
        // Has to follow the replacements, which take the references off the old rows. Re-keyed
        // rows no longer match, so this removes an old row where the new one existed beside it.
        updater.executeSQL(
            "DELETE FROM `category` WHERE `primaryKey` IN (?, ?)",
            {fnd::Value(mig41::kOldIncomeImportKey), fnd::Value(mig41::kOldExpenseImportKey)});
    }
    cutCategoryTreeToTwoLevels(updater);
    // Transactions of the types at index 7 and 8 lose their category, whatever it was.
    updater.executeSQL(
        "UPDATE transactions SET categoryPrimaryKey = '' WHERE "
        "transactionTypePrimaryKey = '" +
        std::string(migration::kTransactionTypeKeys[7]) + "' OR transactionTypePrimaryKey = '" +
        migration::kTransactionTypeKeys[8] + "'");
}

// Adds a counter to each journal entry and sets the profile-wide counter of the same name in
// `service` back to 0.
void DatabaseMigrations41to48::updateDatabaseFromVersion_44(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "sync", "syncCount", "INTEGER DEFAULT 0");
    updater.executeSQL("UPDATE `service` SET `syncCount` =  0");
}

// Step 43 changes the key of an existing import category but not its name, so the localized names
// are set here. Both keys are listed so that a row is found under either one, and a user's own
// name for it is overwritten.
void DatabaseMigrations41to48::updateDatabaseFromVersion_45(DatabaseUpdater& updater) {
    updater.executeSQL(
        "UPDATE `category` SET `name` = ? WHERE `primaryKey` IN (?, ?)",
        {fnd::Value(mig41::localized("CategoryIncomeImport")),
         fnd::Value(mig41::kOldIncomeImportKey), fnd::Value(mig41::kIncomeImportKey)});
    updater.executeSQL(
        "UPDATE `category` SET `name` = ? WHERE `primaryKey` IN (?, ?)",
        {fnd::Value(mig41::localized("CategoryOutcomeImport")),
         fnd::Value(mig41::kOldExpenseImportKey), fnd::Value(mig41::kExpenseImportKey)});
}

// Runs the same flattening as step 43 again, for trees that have a third level at this point. A
// tree with two levels is left unchanged.
void DatabaseMigrations41to48::updateDatabaseFromVersion_46(DatabaseUpdater& updater) {
    cutCategoryTreeToTwoLevels(updater);
}

// Empties the table but keeps its structure.
void DatabaseMigrations41to48::updateDatabaseFromVersion_47(DatabaseUpdater& updater) {
    updater.executeSQL("DELETE FROM `deviceSync`");
}

void DatabaseMigrations41to48::updateDatabaseFromVersion_48(DatabaseUpdater& updater) {
    // No check first: run again, both fail on the existing columns and nothing changes.
    updater.executeSQL("ALTER TABLE `transactions` ADD COLUMN `isCleared` int NOT NULL DEFAULT 1");
    // SQLite accepts a NOT NULL column in ADD COLUMN only with a default that is not NULL.
    // Existing transactions thus read as isCleared 1 with an empty check number.
    updater.executeSQL(
        "ALTER TABLE `transactions` ADD COLUMN `checkNumber` TEXT NOT NULL DEFAULT ''");
}

}  // namespace orv
