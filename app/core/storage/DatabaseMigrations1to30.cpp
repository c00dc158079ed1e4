/*
 * Upgrades a profile's SQLite database through schema versions 1 to 30, with one function for each
 * version that edits tables through the DatabaseUpdater it is given. The step table maps each
 * version number to its function, and the steps have to run in ascending order, because later ones
 * read tables, columns and keys that earlier ones leave behind. Helpers at the top read whole
 * result sets into memory before a step writes, so loops work on a snapshot. Repairs that may fail
 * for one row run in a savepoint, while steps 24 and 26 fail as a whole when data would be lost.
 * Budget items become plan items in step 24, and categories are regrouped in step 28 and split
 * into income and expense copies in step 29.
 */
#include "app/core/storage/DatabaseMigrations1to30.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/MigrationTables.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Locale.h"

namespace orv {
namespace migrations1to30 {

using Values = std::vector<fnd::Value>;
using migration::addColumnIfMissing;
using migration::Column;
using migration::kTransactionTypeKeys;

// One column of a row read by a step: its text (empty for NULL), its number and whether it was
// NULL.
struct Cell {
    std::string text;
    double real = 0;
    int64_t integer = 0;
    // Separates a NULL from a stored empty string, since both leave `text` empty. Step 1 reads it
    // to decide which value to bind for a name.
    bool null = true;
};
using Row = std::vector<Cell>;

// The first `columns` columns of every row of `sql`, read before anything else is written.
std::vector<Row> rowsOf(DatabaseUpdater& updater, const std::string& sql, int columns,
                        const Values& values = {}) {
    std::vector<Row> rows;
    StatementPtr statement = updater.prepareStatement(sql);
    // A statement that cannot be prepared gives the same empty result as one that selects nothing,
    // so callers see no rows in both cases.
    if (!statement) {
        return rows;
    }
    if (statement->bindValues(values) == SQLITE_OK) {
        while (updater.sqlite_step(statement) == SQLITE_ROW) {
            // Each row holds exactly `columns` cells, so a caller may index from 0 to `columns` -
            // 1. With `SELECT *` the cells follow the table's column order. Columns added later by
            // ALTER TABLE come last in SQLite, so they do not shift the first ones.
            Row row(static_cast<size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                // SQLite owns this text and may discard it at the next step or type conversion,
                // which is why it is copied into the cell before the numeric reads of the same
                // column.
                const char* text = statementColumnText(statement, i);
                row[i].null = text == nullptr;
                row[i].text = text ? text : "";
                row[i].real = statementColumnDouble(statement, i);
                row[i].integer = statementColumnInt64(statement, i);
            }
            rows.push_back(std::move(row));
        }
    }
    // Also reached when binding failed, so a prepared statement is finalized on both paths.
    updater.sqlite_finalize(statement);
    return rows;
}

// Steps through the complete result just to see whether it is empty, so queries that could match
// many rows carry `LIMIT 1`. A query that fails counts as not found.
bool exists(DatabaseUpdater& updater, const std::string& sql, const Values& values) {
    return !rowsOf(updater, sql, 1, values).empty();
}

std::string text(const std::string& key) {
    return OVTextServices::shared()->localizedStringForKey(key);
}

// Runs `work` in a savepoint of its own: when any of it fails, that alone is rolled back and
// the step goes on. True when it was kept.
bool inGroup(DatabaseUpdater& updater, const std::string& name, const std::function<bool()>& work) {
    // Without a savepoint there would be nothing to roll back to, so `work` is not run at all.
    if (!updater.beginSavepoint(name)) {
        return false;
    }
    // The release is tried only after `work` succeeded. A release that fails falls through to the
    // rollback as well, so a false result means the caller must treat the group as not done.
    if (work() && updater.releaseSavepoint(name)) {
        return true;
    }
    updater.rollbackSavepoint(name);
    return false;
}

// Numbers the rows of `table` that `where` selects 0, 1, 2, ... by `date` descending (rows of
// the same date in table order), in `indexNumber`, in three statements whatever the row count.
void numberRowsByDate(DatabaseUpdater& updater, const std::string& table,
                      const std::string& where) {
    // Clears a table of this name left on the connection, since the CREATE below would fail on it
    // and the numbering would be skipped.
    updater.executeSQL("DROP TABLE IF EXISTS temp.orv_numbering");
    if (updater.executeSQL("CREATE TEMP TABLE orv_numbering (id INTEGER PRIMARY KEY, n INTEGER)") &&
        updater.executeSQL("INSERT INTO temp.orv_numbering (id, n) SELECT rowid, ROW_NUMBER() OVER "
                           "(ORDER BY `date` DESC, rowid) - 1 FROM `" +
                           table + "`" + where)) {
        // The outer WHERE limits the update to numbered rows. Without it, the subquery would find
        // nothing for the other rows and set their `indexNumber` to NULL. `id` is the temporary
        // table's primary key, so each lookup is direct.
        updater.executeSQL("UPDATE `" + table +
                           "` SET `indexNumber` = (SELECT n FROM temp.orv_numbering WHERE id = `" +
                           table + "`.rowid) WHERE rowid IN (SELECT id FROM temp.orv_numbering)");
    }
    updater.executeSQL("DROP TABLE IF EXISTS temp.orv_numbering");
}

// The settings' default categories as step 29 sees and changes them: read once, written to the
// store only after the step's savepoint is released.
struct SettingsCategories {
    // False when the updater has no settings handler. The two keys then stay empty and must not be
    // compared or moved, which is why the users of this struct test the flag first.
    bool present = false;
    std::string income;
    std::string outcome;
};

// Takes a copy of the two keys. Changing the result does not touch the settings, so step 29 can
// work on it and give up a change by restoring an earlier copy.
SettingsCategories settingsCategories(DatabaseUpdater& updater) {
    SettingsCategories categories;
    if (const auto& settings = updater.settingsHandler()) {
        categories.present = true;
        categories.income = settings->incomeCategoryPrimaryKey();
        categories.outcome = settings->outcomeCategoryPrimaryKey();
    }
    return categories;
}

// The type keys that count as the income side, with the expense side below. The parentheses matter
// because the text is appended after an AND: without them the ORs would match transactions of
// other categories. A transaction whose type is in neither list belongs to neither side.
const char* const kIncomeTypeCondition =
    "(`transactionTypePrimaryKey`='24715B86-D04C-48E5-9D64-97C7281ECDF4' OR "
    "`transactionTypePrimaryKey`='8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC' OR "
    "`transactionTypePrimaryKey`='09867C96-F234-4B34-8A3B-E907F087D318')";
const char* const kExpenseTypeCondition =
    "(`transactionTypePrimaryKey`='CEAFD00D-D319-4311-B405-A58CC28848D6' OR "
    "`transactionTypePrimaryKey`='18FA1777-6B4C-497D-83FE-8AA32E54D470' OR "
    "`transactionTypePrimaryKey`='34B65126-F1C7-4093-B3A3-704AB4130CFC')";

// Whether category `key` is used on the income side (`income`) or the expense side.
bool usedOnSide(DatabaseUpdater& updater, const std::string& key, bool income,
                const SettingsCategories& settings) {
    // Since step 24 a plan item's `parentPrimaryKey` holds a category key and `isIncome` tells its
    // side, so this query works only on a database that has passed that step.
    if (exists(updater,
               "SELECT 1 FROM `planItem` WHERE `parentPrimaryKey`=? AND `isIncome`=? LIMIT 1",
               {key, income ? 1 : 0})) {
        return true;
    }
    if (exists(updater,
               std::string("SELECT 1 FROM `transactions` WHERE `categoryPrimaryKey`=? AND ") +
                   (income ? kIncomeTypeCondition : kExpenseTypeCondition) + " LIMIT 1",
               {key})) {
        return true;
    }
    // A category that no row uses can still be the default of this side in the settings. It counts
    // as used, so that step 29 gives it a copy the setting can move to.
    return settings.present && (income ? settings.income : settings.outcome) == key;
}

// Moves one side of category `from` to `to`.
bool moveSide(DatabaseUpdater& updater, const std::string& from, const std::string& to,
              bool income, SettingsCategories& settings) {
    // The order follows the placeholders: the new key for SET comes first, the old key for WHERE
    // second. The three statements below share it.
    const Values values = {to, from};
    bool done = updater.executeSQL(
        std::string("UPDATE `planItem` SET `parentPrimaryKey`=? WHERE `parentPrimaryKey`=? AND "
                    "`isIncome`=") +
            (income ? "1" : "0"),
        values);
    // Here `done` stands after the call, so the statement runs even if the one before failed. The
    // failure is still remembered and makes the caller's savepoint roll back whatever did succeed.
    done = updater.executeSQL(
               std::string("UPDATE `transactions` SET `categoryPrimaryKey`=? WHERE "
                           "`categoryPrimaryKey`=? AND ") +
                   (income ? kIncomeTypeCondition : kExpenseTypeCondition),
               values) &&
           done;
    done = updater.executeSQL(std::string("UPDATE `") +
                                  (income ? "balanceIncomeCategory" : "balanceOutcomeCategory") +
                                  "` SET `categoryPrimaryKey`=? WHERE `categoryPrimaryKey`=?",
                              values) &&
           done;
    // This changes the caller's copy in memory, which a savepoint cannot undo. Step 29 therefore
    // saves the copy before each category and puts it back when the group is not kept.
    std::string& setting = income ? settings.income : settings.outcome;
    if (settings.present && setting == from) {
        setting = to;
    }
    return done;
}

// A category row as steps 28 and 29 copy it.
struct CategoryRow {
    // `parentPrimaryKey` is empty for a top-level category. `flowType` is 1 for income, 2 for
    // expense and 0 for both, as step 29 reads it.
    std::string key, name, imageName, defaultCashFlowPrimaryKey, parentPrimaryKey, description,
        currencyKey;
    int flowType = 0;
    int hidden = 0;
};

// The order of these columns is the order in which categoriesWhere reads its cells, so the two
// must change together. The text ends in WHERE, so a condition has to follow.
const char* const kCategoryColumns =
    "SELECT `primaryKey`, `name`, `imageName`, `flowType`, `defaultCashFlowPrimaryKey`, "
    "`parentPrimaryKey`, `description`, `hidden`, `currencyKey` FROM `category` WHERE ";

std::vector<CategoryRow> categoriesWhere(DatabaseUpdater& updater, const std::string& condition,
                                         const Values& values) {
    std::vector<CategoryRow> categories;
    // The 9 must match the number of columns selected above. A NULL text arrives as an empty
    // string, so a copy made from such a row stores '' where the source had NULL.
    for (const Row& row : rowsOf(updater, kCategoryColumns + condition, 9, values)) {
        CategoryRow category;
        category.key = row[0].text;
        category.name = row[1].text;
        category.imageName = row[2].text;
        category.flowType = static_cast<int>(row[3].integer);
        category.defaultCashFlowPrimaryKey = row[4].text;
        category.parentPrimaryKey = row[5].text;
        category.description = row[6].text;
        category.hidden = static_cast<int>(row[7].integer);
        category.currencyKey = row[8].text;
        categories.push_back(std::move(category));
    }
    return categories;
}

// Carries over name, image, default account, description, hidden flag and currency, and takes a
// new key, side and parent from the caller. The source row is left alone: step 29 deletes it once
// what used it has been moved.
bool addCopy(DatabaseUpdater& updater, const CategoryRow& category, const std::string& key,
             int flowType, const std::string& parent) {
    return DatabaseMigrations1to30::addCategoryForUpdateDatabaseFromVersion_29(
        updater, key, category.name, category.imageName, flowType,
        category.defaultCashFlowPrimaryKey, parent, category.description, category.hidden,
        category.currencyKey);
}

// MARK: Step 24

// A plan item being built from the plan lines of one budget item.
struct NewPlanItem {
    // `key` is the primary key of the plan line the item was started from, and it is used again
    // for the new row. An empty `end` means the item has no end and is stored as an empty date
    // text. `count` is the number of units in one period, so `type` 2 with `count` 2 repeats every
    // two weeks.
    std::string key;
    double amount = 0;
    fnd::Date begin;
    std::optional<fnd::Date> end;
    int64_t type = 0;
    bool isCustom = false;
    int32_t count = 1;
};

uint64_t unitOf(int64_t type) {
    return DatabaseMigrations49to79::unitFromPeriodicity(type);
}

// The count is raised to at least 1, so an item covers one full period even if its count were
// zero.
fnd::Date planEnd(const NewPlanItem& item, fnd::Date begin) {
    return OVDatePeriods::planEndOfPeriodDate(begin, unitOf(item.type), std::max(item.count, 1));
}

// The first steps of building an item from plan line (key, amount, begin text).
std::optional<NewPlanItem> startItem(const std::string& key, double amount,
                                     const std::string& beginText, int64_t budgetType) {
    // A begin text that is not a date gives no item, and convertBudgetItem then goes on to the
    // next line.
    const auto begin = OVDateTexts::dateWithString(beginText);
    if (!begin) {
        return std::nullopt;
    }
    NewPlanItem item;
    item.key = key;
    item.amount = amount;
    item.begin = *begin;
    item.type = budgetType;
    // Two-week budgets have no type of their own in the new form: type 3 becomes the weekly type 2
    // with a count of 2, marked as custom. This happens before finishItem, so the bounds are
    // computed with the weekly unit and two weeks per period.
    if (item.type == 3) {
        item.type = 2;
        item.isCustom = true;
        item.count = 2;
    }
    return item;
}

// The rest of building: daily budgets become weekly ones, the bounds fill whole periods and a
// one-time budget gets the periodicity its span calls for, its amount shared out.
void finishItem(NewPlanItem& item, const std::string& endText) {
    // A daily amount of 10 becomes a weekly amount of 70. The change of type has to come first,
    // because the code below derives the calendar unit from it.
    if (item.type == 1) {
        item.type = 2;
        item.amount *= 7;
    }
    // For repeating budgets the stored end is ignored. The begin moves to the start of its period
    // and the end closes that one period, and convertBudgetItem extends it when later lines carry
    // on with the same amount.
    if (item.type != 0) {
        item.begin = OVDatePeriods::beginPeriodDate(item.begin, unitOf(item.type));
        item.end = planEnd(item, item.begin);
        return;
    }
    // The stored end is treated as the day after the last one, so one day is taken off. If the end
    // text is not a date, the item covers just its first day.
    const auto storedEnd = OVDateTexts::dateWithString(endText);
    fnd::Date end = storedEnd ? OVDatePeriods::prevDayDate(*storedEnd) : item.begin;
    const int32_t days = OVDatePeriods::calendarDaysCountBetweenDate(item.begin, end);
    // Up to 29 days apart gives weeks, up to 365 gives months and anything longer gives years.
    // Bounds 14 days apart become type 2, 30 days apart type 4, and 366 days apart type 5.
    item.type = days <= 29 ? 2 : (days <= 365 ? 4 : 5);
    const uint64_t unit = unitOf(item.type);
    item.begin = OVDatePeriods::beginPeriodDate(item.begin, unit);
    // The end is first moved to the start of its own period and then to that period's end, so that
    // the span holds whole periods. `unit` must come from the type chosen just above, not from the
    // one-time type.
    end = planEnd(item, OVDatePeriods::beginPeriodDate(end, unit));
    item.end = end;
    int32_t periods = 0;
    if (item.type == 2) {
        // Integer division drops the unfinished last week. With 13 days between the bounds, 13 / 7
        // gives 1.
        periods = OVDatePeriods::calendarDaysCountBetweenDate(item.begin, end) / 7;
    } else {
        const int32_t months = OVDatePeriods::monthsCountBetweenDate(item.begin, end);
        // Years are counted from whole months: 23 months / 12 gives 1.
        periods = item.type == 4 ? months : months / 12;
    }
    // The last period is not in the count, hence the + 1, which also prevents a division by zero
    // when the span lies within one period. A one-time 100 over 13 days has `periods` 1 and
    // becomes 50 for each of two weeks.
    item.amount /= periods + 1;
}

// One row of `income` or `outcome`, with its category already resolved by
// budgetCategoryExpression.
struct BudgetItem {
    std::string key, category, currencyKey, classKey;
    int64_t periodicityType = 0;
    bool autoContinue = false;
};

// Turns the plan lines of one budget item into plan items of its category. False when a
// statement failed: the step then fails whole, as the lines are gone.
bool convertBudgetItem(DatabaseUpdater& updater, const BudgetItem& budget, bool income) {
    // Walks the lines in order of begin date and merges neighbours of equal amount. Monthly lines
    // of 100, 100 and 120 from January on give two items: 100 from January to the end of February,
    // and 120 from March. `items` holds the finished items, the last of which may still grow.
    std::vector<NewPlanItem> items;
    const auto lines = rowsOf(updater,
                              "SELECT `primaryKey`, `sum`, `beginDate`, `endDate` FROM `planItem` "
                              "WHERE `parentPrimaryKey`=? ORDER BY `beginDate` ASC",
                              4, {budget.key});
    for (const Row& line : lines) {
        // Compares the stored amount of the line with the finished amount of the last item. They
        // can match directly where finishItem left the amount unchanged, as for weekly, monthly or
        // yearly budgets. A line converted from daily to weekly is normally compared further down,
        // after its own conversion.
        if (!items.empty() && items.back().amount == line[1].real) {
            NewPlanItem& last = items.back();
            if (last.end) {
                // Adds one more period, starting the day after the present end, without building
                // an item for the line.
                last.end = planEnd(last, OVDatePeriods::dateByAddingDays(*last.end, 1));
            }
            continue;
        }
        auto item = startItem(line[0].text, line[1].real, line[2].text, budget.periodicityType);
        if (!item) {
            continue;
        }
        // The first usable line has no earlier item to be compared with or to close, so it is
        // stored as it is.
        if (items.empty()) {
            finishItem(*item, line[3].text);
            items.push_back(std::move(*item));
            continue;
        }
        NewPlanItem& last = items.back();
        // A daily line inside the week that the last item already covers adds nothing, since that
        // item's amount was multiplied by 7. Of seven daily lines of 10 in one week, the first
        // gives a weekly 70 and the other six are skipped here. `type` is still 1 at this point
        // because finishItem has not run on the new line.
        if (item->type == 1 && last.end && item->begin < *last.end) {
            continue;
        }
        finishItem(*item, line[3].text);
        // Both amounts are now in their final form, so two weeks that both come to 70 join into
        // one item with the later end.
        if (last.amount == item->amount) {
            last.end = item->end;
        } else {
            // Closes the earlier item on the day before the new one begins, so the two neither
            // overlap nor leave a gap. This must come before the push_back, which may move the
            // vector's storage and leave `last` dangling.
            last.end = OVDateBounds::endOfPreviousDay(item->begin);
            items.push_back(std::move(*item));
        }
    }
    if (!items.empty() && budget.autoContinue) {
        // A budget that continues by itself has no last day, so its final item loses its end.
        // Earlier items keep theirs, because a later item takes over from them.
        items.back().end.reset();
    }
    // The old lines must go before the inserts: the new items use the primary keys of their lines
    // again, and inserting first would break the uniqueness of the key.
    bool done = updater.executeSQL("DELETE FROM `planItem` WHERE `parentPrimaryKey`=?",
                                   {budget.key});
    for (const NewPlanItem& item : items) {
        const std::string periodicity = updater.newPrimaryKey();
        // After a first failure the remaining inserts are skipped and false is passed up, which
        // makes step 24 fail. Each plan item gets a periodicity row of its own, linked by the key
        // made just above. The item's parent is now the category and no longer the budget item.
        done = done &&
               updater.executeSQL(
                   "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate, "
                   "`autoTransaction`, `cashFlowPrimaryKey`, `periodicityPrimaryKey`, `isIncome`, "
                   "`currencyKey`, `classTypePrimaryKey`, `payeePrimaryKey`) VALUES(?, ?, ?, ?, ?, "
                   "?, ?, ?, ?, ?, ?, ?)",
                   {item.key, budget.category, item.amount, OVDateTexts::description(item.begin),
                    item.end ? OVDateTexts::description(*item.end) : std::string(), 0,
                    std::string(), periodicity, income ? 1 : 0, budget.currencyKey,
                    budget.classKey, std::string()}) &&
               updater.executeSQL(
                   "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                   "`count`) VALUES(?, ?, ?, ?)",
                   {periodicity, item.type, item.isCustom ? 1 : 0, item.count});
    }
    // The category takes over the currency of its budget item. When several budget items share a
    // category, the one converted last decides.
    done = done && updater.executeSQL("UPDATE `category` SET `currencyKey`=? WHERE `primaryKey`=?",
                                      {budget.currencyKey, budget.category});
    return done;
}

// The category of a budget item: its own, else the one step 9 wrote into its type column.
std::string budgetCategoryExpression(const std::string& table) {
    // The column name is built from the table name: for `income` this gives
    // `incomeCategory`-independent SQL that reads `income`.`categoryPrimaryKey` and falls back to
    // `income`.`incomeTypePrimaryKey` when that is NULL or empty. The same expression serves as a
    // join condition and as a selected column.
    return "CASE WHEN IFNULL(`" + table + "`.`categoryPrimaryKey`, '') <> '' THEN `" + table +
           "`.`categoryPrimaryKey` ELSE `" + table + "`.`" + table + "TypePrimaryKey` END";
}

// Phase 1 of step 24 for one side: the open plan lines of budget items with a category become
// transactions. False when a statement failed.
bool openLinesToTransactions(DatabaseUpdater& updater, const std::string& table,
                             const char* transactionType) {
    // Takes the lines not yet marked completed. The joins leave out lines whose budget item leads
    // to no existing category. This has to run before budgetItemsToPlanItems, which deletes the
    // plan items joined here and writes new ones whose parent is a category.
    const auto lines = rowsOf(
        updater,
        "SELECT `planDetailItem`.`primaryKey`, `planDetailItem`.`sum`, `planDetailItem`.`date`, "
        "`planItem`.`autoTransaction`, `planItem`.`cashFlowPrimaryKey`, `category`.`primaryKey`, "
        "`" + table + "`.`classTypePrimaryKey`, `category`.`defaultCashFlowPrimaryKey` FROM "
        "`planDetailItem`, `planItem`, `" + table + "`, `category` WHERE "
        "`planDetailItem`.`transactionCompleted`=0 AND `planItem`.`primaryKey`="
        "`planDetailItem`.`planItemPrimaryKey` AND `" + table + "`.`primaryKey` = "
        "`planItem`.`parentPrimaryKey` AND `category`.`primaryKey` = " +
            budgetCategoryExpression(table),
        8);
    bool done = true;
    for (const Row& line : lines) {
        const auto date = OVDateTexts::dateWithString(line[2].text);
        // The account set on the plan item wins, and the category's default account fills in when
        // there is none.
        const std::string account = line[4].text.empty() ? line[7].text : line[4].text;
        // Stops inserting after the first failure. A date that can be read is written again in the
        // standard text form, and one that cannot is kept as it was. The last argument, the
        // transaction's class type, is 2 when the plan item had `autoTransaction` set and 1
        // otherwise.
        done = done && DatabaseMigrations1to30::addTransactionForUpdateDatabaseFromVersion_24(
                           updater, updater.newPrimaryKey(), line[1].real,
                           date ? OVDateTexts::description(*date) : line[2].text,
                           transactionType, account, line[5].text, line[6].text,
                           line[3].integer != 0 ? 2 : 1);
    }
    return done;
}

bool budgetItemsToPlanItems(DatabaseUpdater& updater, const std::string& table, bool income) {
    // The rows are read completely before the first conversion, because convertBudgetItem rewrites
    // `planItem` and `category` while the loop runs.
    const auto rows =
        rowsOf(updater,
               "SELECT `primaryKey`, " + budgetCategoryExpression(table) +
                   ", `periodicityType`, `autoContinue`, `currencyKey`, `classTypePrimaryKey` "
                   "FROM `" + table + "`",
               6);
    bool done = true;
    for (const Row& row : rows) {
        BudgetItem budget;
        budget.key = row[0].text;
        budget.category = row[1].text;
        budget.periodicityType = row[2].integer;
        budget.autoContinue = row[3].integer != 0;
        budget.currencyKey = row[4].text;
        budget.classKey = row[5].text;
        done = done && convertBudgetItem(updater, budget, income);
    }
    return done;
}

// MARK: Step 25

const std::vector<Column>& serviceColumns25() {
    // The complete column list of the rebuilt table, like the lists that follow. A column that is
    // not named here does not survive the rebuild, as happens to `showInformation` from step 2.
    static const std::vector<Column> columns = {{"versionNumber", "INTEGER"},
                                                {"currencyUpdate", "TEXT DEFAULT ''"}};
    return columns;
}

const std::vector<Column>& assetsColumns25() {
    // Has no `assetsTypePrimaryKey`: step 13 copied the type's name and image into the row itself,
    // and step 25 drops the type table.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"}, {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "INTEGER NOT NULL DEFAULT 0"},     {"description", "TEXT"},
        {"date", "TEXT"},                            {"isDeleted", "INTEGER DEFAULT 0"},
        {"currencyKey", "TEXT DEFAULT ''"},          {"isQuantitative", "INTEGER DEFAULT 1"},
        {"indexNumber", "INTEGER DEFAULT 0"},        {"balanceType", "INTEGER DEFAULT 1"},
        {"cashFlowPrimaryKey", "TEXT"},              {"name", "TEXT DEFAULT ''"},
        {"imageName", "TEXT DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& cashFlowColumns25() {
    // Leaves out the account type key for the same reason as the assets list, and keeps the two
    // bank identifiers that step 17 added.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"}, {"sum", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},                     {"date", "TEXT"},
        {"isDeleted", "INTEGER DEFAULT 0"},          {"currencyKey", "TEXT DEFAULT ''"},
        {"indexNumber", "INTEGER DEFAULT 0"},        {"balanceType", "INTEGER DEFAULT 0"},
        {"name", "TEXT DEFAULT ''"},                 {"imageName", "TEXT DEFAULT ''"},
        {"ofxAccountId", "TEXT DEFAULT ''"},         {"ofxBankId", "TEXT DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& liabilitiesColumns25() {
    // `limitSum` takes the place of the `limit` column from step 12, whose name is an SQL keyword.
    // Step 25 passes the pair to `rebuild` so that the values follow the new name.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"}, {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "INTEGER NOT NULL DEFAULT 0"},     {"description", "TEXT"},
        {"date", "TEXT"},                            {"isDeleted", "INTEGER DEFAULT 0"},
        {"currencyKey", "TEXT DEFAULT ''"},          {"isQuantitative", "INTEGER DEFAULT 1"},
        {"indexNumber", "INTEGER DEFAULT 0"},        {"balanceType", "INTEGER DEFAULT 2"},
        {"cashFlowPrimaryKey", "TEXT"},              {"limitSum", "REAL NOT NULL DEFAULT 0.0"},
        {"name", "TEXT DEFAULT ''"},                 {"imageName", "TEXT DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& transactionsColumns25() {
    // `registered`, `incomePrimaryKey` and `outcomePrimaryKey` are not listed. Step 23 has already
    // turned `registered` into `transactionClassType`, and step 9 has written category keys for
    // the budget item links.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"count", "INTEGER NOT NULL DEFAULT 0"},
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
        {"ofxSIC", "TEXT DEFAULT ''"},
        {"ofxTRNTYPE", "TEXT DEFAULT ''"},
        {"ofxPAYEEID", "TEXT DEFAULT ''"},
        {"ofxNAME", "TEXT DEFAULT ''"},
        {"ofxMEMO", "TEXT DEFAULT ''"},
        {"transactionClassType", "INTEGER DEFAULT 0"},
        {"isBalanceChange", "INTEGER DEFAULT 0"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& transactionsColumns26() {
    // Derived from the list of step 25 and built once, on the first call. Leaving out five
    // imported fields keeps `ofxId`, which from step 26 on matches `FITID` in the `ofx` table. A
    // change to the step 25 list changes this one too.
    static const std::vector<Column> columns = [] {
        std::vector<Column> list;
        for (const Column& column : transactionsColumns25()) {
            const std::string name = column.name;
            if (name != "ofxSIC" && name != "ofxTRNTYPE" && name != "ofxPAYEEID" &&
                name != "ofxNAME" && name != "ofxMEMO") {
                list.push_back(column);
            }
        }
        return list;
    }();
    return columns;
}

const std::vector<Column>& planItemColumns25() {
    // `autoTransaction` and `cashFlowPrimaryKey` are left out, because step 24 has already used
    // them to create transactions.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"parentPrimaryKey", "TEXT NOT NULL DEFAULT ''"},
        {"sum", "REAL NOT NULL DEFAULT 0.0"},
        {"beginDate", "TEXT NOT NULL DEFAULT ''"},
        {"endDate", "TEXT NOT NULL DEFAULT ''"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
        {"isIncome", "INTEGER DEFAULT 1"},
        {"currencyKey", "TEXT DEFAULT ''"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
    };
    return columns;
}

// `renamed` maps a new column name to the old one it is filled from. The copy statement is
// composed from the columns the table has at this moment, so it must be built before the table is
// replaced.
void rebuild(DatabaseUpdater& updater, const std::string& table,
             const std::vector<Column>& columns,
             const std::map<std::string, std::string>& renamed = {}) {
    const std::string temporary = "__temp__" + table;
    migration::rebuildTable(
        updater, table, temporary, columns,
        {migration::copyPresentColumnsSQL(updater, table, temporary, columns, {}, {}, renamed)});
}

}  // namespace migrations1to30

namespace m = migrations1to30;

void DatabaseMigrations1to30::registerSteps(DatabaseUpdater::StepTable& table) {
    using StepFunction = void (*)(DatabaseUpdater&);
    // The position in this array decides the version: the entry at index 0 is run for version 1.
    // Inserting or removing an entry would shift all those after it.
    static constexpr StepFunction kSteps[] = {
        updateDatabaseFromVersion_1,  updateDatabaseFromVersion_2,  updateDatabaseFromVersion_3,
        updateDatabaseFromVersion_4,  updateDatabaseFromVersion_5,  updateDatabaseFromVersion_6,
        updateDatabaseFromVersion_7,  updateDatabaseFromVersion_8,  updateDatabaseFromVersion_9,
        updateDatabaseFromVersion_10, updateDatabaseFromVersion_11, updateDatabaseFromVersion_12,
        updateDatabaseFromVersion_13, updateDatabaseFromVersion_14, updateDatabaseFromVersion_15,
        updateDatabaseFromVersion_16, updateDatabaseFromVersion_17, updateDatabaseFromVersion_18,
        updateDatabaseFromVersion_19, updateDatabaseFromVersion_20, updateDatabaseFromVersion_21,
        updateDatabaseFromVersion_22, updateDatabaseFromVersion_23, updateDatabaseFromVersion_24,
        updateDatabaseFromVersion_25, updateDatabaseFromVersion_26, updateDatabaseFromVersion_27,
        updateDatabaseFromVersion_28, updateDatabaseFromVersion_29, updateDatabaseFromVersion_30,
    };
    for (int32_t version = 1; version <= 30; ++version) {
        const StepFunction step = kSteps[version - 1];
        // The steps return nothing, so the wrapper reports success. A step that has to stop the
        // upgrade says so through `failStep`, as steps 24 and 26 do.
        table.addStep(version, [step](DatabaseUpdater& updater) {
            step(updater);
            return true;
        });
    }
}

// Adds the same steps to the table shared by the updaters, while the overload above fills a table
// of the caller's choice.
void DatabaseMigrations1to30::registerSteps() {
    registerSteps(*DatabaseUpdater::sharedSteps());
}

// Merges type rows that have the same name. With rows A and B both named Cash, the first one read,
// say A, stays: references to B are pointed at A and B is deleted.
void DatabaseMigrations1to30::updateDatabaseFromVersion_1(DatabaseUpdater& updater) {
    struct Reference {
        const char* table;
        const char* column;
    };
    struct TypeTable {
        const char* table;
        std::vector<Reference> references;
    };
    // Lists for each type table the columns that hold its keys. A reference missing here would go
    // on pointing at a deleted row after a merge.
    const TypeTable tables[] = {
        {"cashFlowType", {{"cashFlow", "cashFlowTypePrimaryKey"}}},
        {"liabilitiesType",
         {{"liabilities", "liabilitiesTypePrimaryKey"}, {"transaction", "liabilitiesTypePrimaryKey"}}},
        {"assetsType",
         {{"assets", "assetsTypePrimaryKey"}, {"transaction", "assetsTypePrimaryKey"}}},
        {"incomeType", {{"income", "incomeTypePrimaryKey"}}},
        {"outcomeType", {{"outcome", "outcomeTypePrimaryKey"}}},
    };
    for (const TypeTable& type : tables) {
        const std::string table = type.table;
        for (const m::Row& row : m::rowsOf(updater, "SELECT * FROM `" + table + "`", 2)) {
            const std::string key = row[0].text;
            // In SQL `name=NULL` is never true, so rows without a name match no duplicates and are
            // not merged.
            const fnd::Value name = row[1].null ? fnd::Value() : fnd::Value(row[1].text);
            // The loop runs over a snapshot, which still holds rows already deleted as duplicates.
            // Without this check B would come up after A, take A for its duplicate, move the
            // references to the deleted B and delete A, leaving neither row.
            if (!m::exists(updater, "SELECT 1 FROM `" + table + "` WHERE primaryKey=?", {key})) {
                continue;
            }
            m::inGroup(updater, "orv_step1_name", [&] {
                bool done = true;
                for (const m::Row& duplicate :
                     m::rowsOf(updater,
                               "SELECT primaryKey FROM `" + table + "` WHERE primaryKey<>? AND "
                               "name=? ",
                               1, {key, name})) {
                    for (const Reference& reference : type.references) {
                        // References move before the duplicate is deleted. The update runs even
                        // after an earlier failure, and `done` then makes the savepoint undo this
                        // name's changes without affecting other names.
                        done = updater.executeSQL(std::string("UPDATE `") + reference.table +
                                                      "` SET " + reference.column + "=? WHERE " +
                                                      reference.column + "=?",
                                                  {key, duplicate[0].text}) &&
                               done;
                    }
                }
                return updater.executeSQL(
                           "DELETE FROM `" + table + "` WHERE primaryKey<>? AND name=? ",
                           {key, name}) &&
                       done;
            });
        }
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_2(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "service", "showInformation", "INTEGER DEFAULT 1");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_3(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "service", "currencyUpdate", "TEXT DEFAULT ''");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_4(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE  TABLE `currency` (`key` TEXT PRIMARY KEY  NOT NULL , `name` TEXT  NOT NULL "
        "DEFAULT '', `symbol` TEXT  NOT NULL DEFAULT '', `rate` REAL NOT NULL  DEFAULT 1.0000, "
        "`isDefault` INTEGER NOT NULL  DEFAULT 0, `isFavorite` INTEGER NOT NULL  DEFAULT 0, "
        "`isGeneral` INTEGER NOT NULL  DEFAULT 0)");
    const auto texts = OVTextServices::shared();
    // The device's currency is the default and a favourite, whichever locale names it first.
    const std::string currentCode = fnd::Locale::currentLocale().currencyCode();
    std::map<std::string, bool> inserted;
    // Many locales share one currency. The first locale that names it supplies the symbol, and
    // later ones are skipped, because `key` is the primary key and a second insert would fail.
    for (const std::string& identifier : fnd::Locale::availableLocaleIdentifiers()) {
        const fnd::Locale locale(identifier);
        const std::string code = locale.currencyCode();
        if (code.empty() || inserted.count(code)) {
            continue;
        }
        inserted[code] = true;
        // A currency with a translated name counts as general. The others are stored with an empty
        // name, since the column does not accept NULL.
        const bool general = texts->hasLocalizedStringForKey(code);
        const int isDefault = code == currentCode ? 1 : 0;
        // The rate starts at 1.0 for each currency. `isDefault` and `isFavorite` get the same
        // value, so both are 1 for the device's currency and 0 for the rest.
        updater.executeSQL(
            "INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, `isFavorite`, "
            "`isGeneral`) VALUES(?, ?, ?, ?, ?, ?, ?)",
            {code, general ? texts->localizedStringForKey(code) : std::string(),
             locale.currencySymbol(), 1.0, isDefault, isDefault, general ? 1 : 0});
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_5(DatabaseUpdater& updater) {
    const char* const accounts[] = {"cashFlow", "income", "liabilities", "outcome", "assets"};
    for (const char* table : accounts) {
        migration::addColumnIfMissing(updater, table, "currencyKey", "TEXT DEFAULT ''");
    }
    migration::addColumnIfMissing(updater, "transaction", "secondSum", "REAL DEFAULT 0");
    // Only transactions of this one type start with a second sum equal to their sum. The others
    // keep the column's default of 0.
    updater.executeSQL(
        "UPDATE `transaction` SET `secondSum`=`sum` WHERE "
        "`transactionTypePrimaryKey`='544456D8-7DD7-4ED7-AB13-31FAB5A18E6E'");
    // Relies on step 4 having marked the default currency. The existing amounts carried no
    // currency until now, so each row is taken to be in the default one.
    for (const char* table : {"assets", "cashFlow", "income", "liabilities", "outcome"}) {
        updater.executeSQL(std::string("UPDATE `") + table +
                           "` SET `currencyKey`=(SELECT `key` FROM `currency` WHERE `isDefault`=1)");
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_6(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE TABLE `categoryType` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT "
        "NULL , `imageName` TEXT)");
    migration::addColumnIfMissing(updater, "income", "categoryTypePrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "outcome", "categoryTypePrimaryKey", "TEXT DEFAULT ''");
    // The order matters: the names come from numbered texts, so the first entry is named by
    // CategotyItem_1 and the ninth by CategotyItem_9. The text key has to keep this spelling to be
    // found.
    const std::pair<const char*, const char*> types[] = {
        {"FB80A2E6-F8C2-11DD-A81A-F1E755D89593", "128"},
        {"49F5AFBA-F8C4-11DD-81DE-89F055D89593", "116"},
        {"507BC48C-F8C4-11DD-8475-A8F055D89593", "109"},
        {"5679F8D6-F8C4-11DD-982D-C9F055D89593", "126"},
        {"5C77ED2E-F8C4-11DD-9AF0-EEF055D89593", "107"},
        {"6519E5A4-F8C4-11DD-9BBF-1AF155D89593", "112"},
        {"6DC55166-F8C4-11DD-8895-4DF155D89593", "102"},
        {"72CD0910-F8C4-11DD-9854-58F155D89593", "130"},
        {"7967542E-F8C4-11DD-B5BE-7DF155D89593", "106"},
    };
    int number = 0;
    for (const auto& [key, image] : types) {
        updater.executeSQL(
            "INSERT INTO `categoryType` (`primaryKey`, `name`, `imageName`) VALUES(?, ?, ?)",
            {key, m::text("CategotyItem_" + std::to_string(++number)), image});
    }
    struct Assignment {
        // `oldTypes` lists the built-in type keys that move to one category type. Rows whose type
        // is not listed keep the empty default.
        const char* table;
        const char* categoryType;
        std::vector<const char*> oldTypes;
    };
    const Assignment assignments[] = {
        {"income",
         "6519E5A4-F8C4-11DD-9BBF-1AF155D89593",
         {"5B3D7D74-D833-4ED3-A1B8-B54658DE424D", "34CD7F23-04F1-499B-9485-CF6B1CD1D863",
          "2958F3FA-13C5-4D1A-939C-6C03EFDCB46D", "6ADE4B0B-289B-41E7-970F-837FA5934AA1"}},
        {"income", "6DC55166-F8C4-11DD-8895-4DF155D89593", {"A0057259-8A64-41BA-827B-E041E5CC1129"}},
        {"outcome",
         "5C77ED2E-F8C4-11DD-9AF0-EEF055D89593",
         {"143244F1-27AB-448A-9720-4A105F3DE48F", "E45D8EB2-4C9C-4FF7-8F48-D2B7156186AD",
          "F638E929-6059-46AA-B8E2-AF77E5FB843E", "0DB1FD5B-0FC8-44C7-AEF3-FE21AE8FF6BC",
          "0E041CC5-11CE-45D8-AB5A-D8F9D7E24D16"}},
        {"outcome",
         "72CD0910-F8C4-11DD-9854-58F155D89593",
         {"FB308160-C00A-4FA7-9538-F41F488B395C", "247C4346-861F-4174-9D42-0EB00889D73E",
          "6D686815-A01B-4D1B-B60E-7896BE620D8B"}},
        {"outcome", "6DC55166-F8C4-11DD-8895-4DF155D89593", {"69C97976-F699-4722-B5A3-DA408DDC51E7"}},
        {"outcome",
         "49F5AFBA-F8C4-11DD-81DE-89F055D89593",
         {"45CA2DEA-75B2-47EC-972D-93A1B45353BD", "08AB89E9-91A0-43F3-90AE-9D62B62473F2",
          "F649A86B-405B-4553-B4E3-9BC504A780C5", "3244E9F9-5949-42A8-B314-9729C6D0DD66",
          "72993465-FC17-431D-9FD8-317B9FE269D8", "7A59C43A-7CDF-452B-A5E0-FE8D548B2BB3",
          "DEB121A7-1D66-4AC1-874D-008221951452", "E8225A8C-C3A3-4BFA-9D59-5C912880FC04",
          "C577174D-0D28-4E9A-8973-07E558C61B45", "89FCE6D4-F02B-4F05-BBB1-BE3C11558AF2"}},
        {"outcome",
         "507BC48C-F8C4-11DD-8475-A8F055D89593",
         {"D2F8B90D-DBFF-4ADD-9526-520200523C43", "125494C3-5787-4A6B-9D43-F683E7A516A1"}},
        {"outcome",
         "FB80A2E6-F8C2-11DD-A81A-F1E755D89593",
         {"5AAF77B0-C5BC-406D-894E-54FD8F51B78A", "60AA3EB6-19CD-429F-9BB8-5707517DA1B3"}},
        {"outcome",
         "7967542E-F8C4-11DD-B5BE-7DF155D89593",
         {"AB4AD264-ADD6-4ACE-A641-AE047A17CD13", "4C99CF96-4E90-4A25-B6D8-98416F20FCE2",
          "208423BA-2E18-45AE-9665-ECF572333429", "2F420423-E6A1-42DD-B8C1-99A9CCE0863B"}},
    };
    for (const Assignment& assignment : assignments) {
        const std::string table = assignment.table;
        // Builds one UPDATE for each assignment. `values` starts with the new category type for
        // SET, so a size above 1 means a placeholder is already in the list and a comma is needed.
        // Four old types give `IN (?, ?, ?, ?)` and five bound values.
        std::string sql = "UPDATE `" + table + "` SET `categoryTypePrimaryKey`=? WHERE `" + table +
                          "TypePrimaryKey` IN (";
        m::Values values = {assignment.categoryType};
        for (const char* oldType : assignment.oldTypes) {
            sql += values.size() > 1 ? ", ?" : "?";
            values.emplace_back(oldType);
        }
        updater.executeSQL(sql + ")", values);
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_7(DatabaseUpdater& updater) {
    for (const char* table : {"income", "outcome"}) {
        migration::addColumnIfMissing(updater, table, "beginDate", "TEXT DEFAULT ''");
        migration::addColumnIfMissing(updater, table, "endDate", "TEXT DEFAULT ''");
        migration::addColumnIfMissing(updater, table, "periodicityType", "INTEGER DEFAULT 0");
    }
    updater.executeSQL(
        "CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL , `parentPrimaryKey` "
        "TEXT NOT NULL DEFAULT'', `sum` REAL NOT NULL  DEFAULT 0.0, `beginDate` TEXT NOT NULL "
        "DEFAULT'', `endDate` TEXT NOT NULL DEFAULT'')");
    updater.executeSQL(
        "CREATE TABLE `planDetailItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL , "
        "`planItemPrimaryKey` TEXT NOT NULL DEFAULT'', `sum` REAL NOT NULL  DEFAULT 0.0, `date` "
        "TEXT NOT NULL DEFAULT'')");
    // Existing budget items had no dates, so they are all placed in the default month as one-time
    // items with periodicity 0.
    const std::string begin = OVDateTexts::description(OVDatePeriods::defaultMonthBeginDate());
    const std::string end = OVDateTexts::description(OVDatePeriods::defaultMonthEndDate());
    updater.executeSQL("UPDATE income SET beginDate=?, endDate=?, periodicityType=0", {begin, end});
    updater.executeSQL("UPDATE outcome SET beginDate=?, endDate=?, periodicityType=0", {begin, end});
    for (const char* table : {"income", "outcome"}) {
        // Reads the first two columns by position as the item's key and its sum. Each item gets
        // one plan line with its full sum, and step 24 later converts these lines.
        for (const m::Row& row : m::rowsOf(updater, std::string("SELECT * FROM `") + table + "`", 2)) {
            updater.executeSQL(
                "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate) "
                "VALUES(?, ?, ?, ?, ?)",
                {updater.newPrimaryKey(), row[0].text, row[1].real, begin, end});
        }
    }
}

// Has nothing to change, yet keeps its place so that versions 1 to 30 have a function each. Steps
// 14 and 22 are empty for the same reason.
void DatabaseMigrations1to30::updateDatabaseFromVersion_8(DatabaseUpdater&) {}

void DatabaseMigrations1to30::updateDatabaseFromVersion_9(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE  TABLE `category` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL "
        ", `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT, "
        "`parentPrimaryKey` TEXT, `description` TEXT)");
    for (const char* table : {"income", "outcome", "transaction"}) {
        migration::addColumnIfMissing(updater, table, "categoryPrimaryKey", "TEXT DEFAULT ''");
    }
    // Every budget item that transactions use gets a category of its own, named after its type;
    // its type column then holds the category's key. The transactions of each item are found by
    // its key.
    migration::createLookupIndex(updater, "orv_step9_transaction_outcome", "transaction",
                                 "outcomePrimaryKey");
    migration::createLookupIndex(updater, "orv_step9_transaction_income", "transaction",
                                 "incomePrimaryKey");
    // The flow type goes with the table: 2 for `outcome` and 1 for `income`. Step 29 still tells
    // the sides apart by these numbers.
    for (const auto& [table, flowType] : {std::pair<std::string, int>{"outcome", 2},
                                          std::pair<std::string, int>{"income", 1}}) {
        // The fifth cell is taken by position as the item's type key. Items without transactions
        // are not selected, so their type column goes on holding a type key.
        const auto items = m::rowsOf(updater,
                                     "SELECT * FROM " + table + " where primaryKey in (SELECT " +
                                         table + "PrimaryKey FROM `transaction`)",
                                     5);
        for (const m::Row& item : items) {
            const auto types = m::rowsOf(
                updater, "SELECT * FROM " + table + "Type where primaryKey=?", 2, {item[4].text});
            if (types.empty()) {
                continue;
            }
            // The new category, the item's type column and the transactions change together or not
            // at all, so a failure cannot leave a key that names a category that was rolled back.
            m::inGroup(updater, "orv_step9_item", [&] {
                const std::string category = updater.newPrimaryKey();
                return addCategory(updater, category, types[0][1].text, "", flowType, "") &&
                       updater.executeSQL("UPDATE `" + table + "` SET `" + table +
                                              "TypePrimaryKey`=? where primaryKey=? ",
                                          {category, item[0].text}) &&
                       updater.executeSQL("UPDATE `transaction` SET `categoryPrimaryKey`=? where " +
                                              table + "PrimaryKey=? ",
                                          {category, item[0].text});
            });
        }
    }
    // The two indexes serve only the lookups above and are removed before the step goes on.
    migration::dropLookupIndex(updater, "orv_step9_transaction_outcome");
    migration::dropLookupIndex(updater, "orv_step9_transaction_income");
    updater.executeSQL(
        "CREATE  TABLE `classType` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL "
        ", `imageName` TEXT, `isDefault` INTEGER NOT NULL  DEFAULT 0)");
    for (const char* table : {"income", "outcome", "transaction"}) {
        migration::addColumnIfMissing(updater, table, "classTypePrimaryKey", "TEXT DEFAULT ''");
    }
    const char* const insertClass =
        "INSERT INTO `classType` (primaryKey, name, imageName, isDefault) VALUES(?, ?, ?, ?)";
    // The first class is marked as the default and the second is not, so exactly one default
    // exists after this step.
    updater.executeSQL(insertClass,
                       {updater.newPrimaryKey(), m::text("ClassTypeItemPersonal"), "111", 1});
    updater.executeSQL(insertClass,
                       {updater.newPrimaryKey(), m::text("ClassTypeItemBusiness"), "112", 0});

    const std::pair<const char*, const char*> incomes[] = {
        {"CategoryIncome_1", "112"}, {"CategoryIncome_2", "104"}, {"CategoryIncome_3", "101"},
        {"CategoryIncome_4", "111"}, {"CategoryIncome_5", "113"}, {"CategoryIncome_6", "124"},
        {"CategoryIncome_7", "102"}, {"CategoryIncome_8", "135"},
    };
    for (const auto& [name, image] : incomes) {
        addCategory(updater, updater.newPrimaryKey(), m::text(name), image, 1, "");
    }
    // A top-level category with its children, each given as a text key and an image name.
    struct Group {
        std::pair<const char*, const char*> top;
        std::vector<std::pair<const char*, const char*>> children;
    };
    const Group expenses[] = {
        {{"CategoryOutcome_1", "107"},
         {{"CategoryOutcome_1_1", "107"},
          {"CategoryOutcome_1_2", "107"},
          {"CategoryOutcome_1_3", "107"},
          {"CategoryOutcome_1_4", "107"},
          {"CategoryOutcome_1_5", "107"}}},
        {{"CategoryOutcome_2", "128"},
         {{"CategoryOutcome_2_1", "119"}, {"CategoryOutcome_2_2", "115"}, {"CategoryOutcome_2_3", "128"}}},
        {{"CategoryOutcome_3", "129"},
         {{"CategoryOutcome_3_1", "129"},
          {"CategoryOutcome_3_2", "107"},
          {"CategoryOutcome_3_3", "102"},
          {"CategoryOutcome_3_4", "127"}}},
        {{"CategoryOutcome_4", "130"},
         {{"CategoryOutcome_4_1", "140"},
          {"CategoryOutcome_4_2", "131"},
          {"CategoryOutcome_4_3", "130"},
          {"CategoryOutcome_Personal_Medical", "130"}}},
        {{"CategoryOutcome_5", "127"}, {}},
        {{"CategoryOutcome_6", "125"}, {{"CategoryOutcome_6_1", "126"}, {"CategoryOutcome_6_2", "125"}}},
        {{"CategoryOutcome_7", "106"},
         {{"CategoryOutcome_7_1", "107"},
          {"CategoryOutcome_7_2", "102"},
          {"CategoryOutcome_7_3", "106"},
          {"CategoryOutcome_7_4", "106"}}},
        {{"CategoryOutcome_8", "109"},
         {{"CategoryOutcome_8_1", "132"}, {"CategoryOutcome_8_2", "119"}, {"CategoryOutcome_8_3", "109"}}},
        {{"CategoryOutcome_9", "116"},
         {{"CategoryOutcome_9_1", "121"},
          {"CategoryOutcome_9_2", "119"},
          {"CategoryOutcome_9_3", "120"},
          {"CategoryOutcome_9_4", "115"},
          {"CategoryOutcome_9_5", "118"},
          {"CategoryOutcome_9_6", "123"},
          {"CategoryOutcome_9_7", "114"},
          {"CategoryOutcome_9_8", "117"},
          {"CategoryOutcome_9_9", "122"},
          {"CategoryOutcome_9_10", "116"}}},
        {{"CategoryOutcome_10", "102"},
         {{"CategoryOutcome_10_1", "102"}, {"CategoryOutcome_10_2", "102"}, {"CategoryOutcome_10_3", "102"}}},
        {{"CategoryOutcome_11", "124"}, {{"CategoryOutcome_11_1", "124"}, {"CategoryOutcome_11_2", "124"}}},
        {{"CategoryOutcome_12", "139"},
         {{"CategoryOutcome_12_1", "139"}, {"CategoryOutcome_12_2", "110"}, {"CategoryOutcome_11_2", "139"}}},
        {{"CategoryOutcome_13", "134"}, {}},
    };
    // The parent's key is made before its children are added, so that they can refer to it. An
    // empty parent marks a top-level category, which is how steps 28 and 29 find them.
    for (const Group& group : expenses) {
        const std::string parent = updater.newPrimaryKey();
        addCategory(updater, parent, m::text(group.top.first), group.top.second, 2, "");
        for (const auto& [name, image] : group.children) {
            addCategory(updater, updater.newPrimaryKey(), m::text(name), image, 2, parent);
        }
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_10(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "cashFlow", "indexNumber", "INTEGER DEFAULT 0");
    m::numberRowsByDate(updater, "cashFlow", "");
    migration::addColumnIfMissing(updater, "transaction", "indexNumber", "INTEGER DEFAULT 0");
    // Only rows with `registered` 0 are numbered among themselves. The rest keep the default 0.
    m::numberRowsByDate(updater, "transaction", " WHERE `registered`=0");
    for (const char* table : {"income", "outcome"}) {
        const std::string name = table;
        // The order of these two updates matters. Moving 4 to 5 first leaves room for 3 to become
        // 4; the other way round, a row with 3 would become 4 and then 5. Afterwards 3 is free,
        // and step 24 reads it as a two-week budget.
        updater.executeSQL("UPDATE `" + name + "` SET `periodicityType`=5 WHERE `periodicityType`=4");
        updater.executeSQL("UPDATE `" + name + "` SET `periodicityType`=4 WHERE `periodicityType`=3");
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_11(DatabaseUpdater& updater) {
    const char* const insertType =
        "INSERT INTO `transactionType` (`primaryKey`, `name`, `imageName`, `identifier`) "
        "VALUES(?, ?, ?, ?)";
    // The index into the key list, the number in the text key and the stored identifier are the
    // same, here 7, and have to stay in step.
    updater.executeSQL(insertType, {migration::kTransactionTypeKeys[7], m::text("TransactionType_7"), "111", 7});
    updater.executeSQL(insertType, {migration::kTransactionTypeKeys[8], m::text("TransactionType_8"), "111", 8});
    updater.executeSQL(
        "CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL , "
        "`liabilitiesPrimaryKey` TEXT NOT NULL)");
    // Links a balance item to a category, with a table for each side. Step 29 relies on this
    // separation to point the income links and the expense links at different copies.
    updater.executeSQL(
        "CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL , "
        "`categoryPrimaryKey` TEXT NOT NULL)");
    updater.executeSQL(
        "CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL , "
        "`categoryPrimaryKey` TEXT NOT NULL)");
    for (const char* column : {"interest", "principal", "extraPayment"}) {
        migration::addColumnIfMissing(updater, "transaction", column, "REAL NOT NULL DEFAULT 0.0");
    }
    for (const char* table : {"assets", "liabilities", "transaction"}) {
        migration::addColumnIfMissing(updater, table, "isQuantitative", "INTEGER DEFAULT 1");
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_12(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "transaction", "isCashFlowBalance", "INTEGER DEFAULT 0");
    migration::addColumnIfMissing(updater, "transaction", "isBalanceChange", "INTEGER DEFAULT 0");
    for (const char* table : {"assets", "liabilities"}) {
        migration::addColumnIfMissing(updater, table, "indexNumber", "INTEGER DEFAULT 0");
        // Runs after the column has been added, since it writes to `indexNumber`.
        m::numberRowsByDate(updater, table, "");
    }
    // The defaults do the work here: SQLite gives the default to existing rows too, so they become
    // 0 in `cashFlow`, 1 in `assets` and 2 in `liabilities` without an UPDATE.
    migration::addColumnIfMissing(updater, "cashFlow", "balanceType", "INTEGER DEFAULT 0");
    migration::addColumnIfMissing(updater, "assets", "balanceType", "INTEGER DEFAULT 1");
    migration::addColumnIfMissing(updater, "liabilities", "balanceType", "INTEGER DEFAULT 2");
    migration::addColumnIfMissing(updater, "assets", "cashFlowPrimaryKey", "TEXT");
    migration::addColumnIfMissing(updater, "liabilities", "cashFlowPrimaryKey", "TEXT");
    migration::addColumnIfMissing(updater, "liabilities", "limit", "REAL NOT NULL DEFAULT 0.0");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_13(DatabaseUpdater& updater) {
    for (const char* table : {"cashFlow", "assets", "liabilities"}) {
        migration::addColumnIfMissing(updater, table, "name", "TEXT DEFAULT ''");
        migration::addColumnIfMissing(updater, table, "imageName", "TEXT DEFAULT ''");
    }
    for (const char* table : {"cashFlow", "assets", "liabilities"}) {
        const std::string name = table;
        // Copies name and image from the type row into each row of that type, reading key, name
        // and image by position. This has to happen before step 25, which drops the type tables. A
        // row whose type is not found keeps the empty defaults.
        for (const m::Row& type : m::rowsOf(updater, "SELECT * FROM `" + name + "Type`", 3)) {
            updater.executeSQL("UPDATE `" + name + "` SET `name`=?, `imageName`=? WHERE `" + name +
                                   "TypePrimaryKey`=?",
                               {type[1].text, type[2].text, type[0].text});
        }
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_14(DatabaseUpdater&) {}

void DatabaseMigrations1to30::updateDatabaseFromVersion_15(DatabaseUpdater& updater) {
    // Step 24 reads these three columns: the first two choose the class type and account of the
    // transactions it creates, and `transactionCompleted` tells which lines are still open.
    migration::addColumnIfMissing(updater, "planItem", "autoTransaction", "INTEGER DEFAULT 0");
    migration::addColumnIfMissing(updater, "planItem", "cashFlowPrimaryKey", "TEXT");
    migration::addColumnIfMissing(updater, "planDetailItem", "transactionCompleted", "INTEGER DEFAULT 0");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_16(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY  NOT NULL, `fileName` TEXT NOT "
        "NULL DEFAULT '', `loadDate` TEXT NOT NULL DEFAULT '', `lastUseDate` TEXT NOT NULL "
        "DEFAULT '', `recordsCount` INTEGER DEFAULT 0, `importedRecordsCount` INTEGER DEFAULT 0)");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_17(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "cashFlow", "ofxAccountId", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "cashFlow", "ofxBankId", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "transaction", "ofxId", "TEXT DEFAULT ''");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_18(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE  TABLE `payee` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL , "
        "`imageName` TEXT, `email` TEXT, `description` TEXT)");
    migration::addColumnIfMissing(updater, "transaction", "payeePrimaryKey", "TEXT DEFAULT ''");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_19(DatabaseUpdater& updater) {
    // These fields stay on the transaction until step 26, which moves them to the `ofx` table and
    // removes the columns.
    for (const char* column : {"ofxSIC", "ofxTRNTYPE", "ofxPAYEEID", "ofxNAME", "ofxMEMO"}) {
        migration::addColumnIfMissing(updater, "transaction", column, "TEXT DEFAULT ''");
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_20(DatabaseUpdater& updater) {
    // Read by step 24, where a set flag leaves the last plan item of the budget without an end.
    migration::addColumnIfMissing(updater, "income", "autoContinue", "INTEGER DEFAULT 0");
    migration::addColumnIfMissing(updater, "outcome", "autoContinue", "INTEGER DEFAULT 0");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_21(DatabaseUpdater& updater) {
    // The word itself is the primary key, so a word can belong to one category only.
    updater.executeSQL(
        "CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL , `keyWord` TEXT NOT NULL PRIMARY "
        "KEY )");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_22(DatabaseUpdater&) {}

void DatabaseMigrations1to30::updateDatabaseFromVersion_23(DatabaseUpdater& updater) {
    updater.executeSQL(
        "DELETE FROM `category` WHERE `primaryKey`='IIA0E5DC-2BED-11DE-A1C2-7DA455D89593'");
    updater.executeSQL(
        "DELETE FROM `category` WHERE `primaryKey`='IEA0E5DC-2BED-11DE-A1C2-7DA455D89593'");
    updater.executeSQL("DROP TABLE IF EXISTS `OnlineAccount`");
    updater.executeSQL("DROP TABLE IF EXISTS `FI`");
    migration::addColumnIfMissing(updater, "category", "hidden", "INTEGER DEFAULT 0");
    migration::addColumnIfMissing(updater, "transaction", "transactionClassType", "INTEGER DEFAULT 0");
    // Carries `registered` over into the new column: 1 becomes 0, and 0 becomes 4. It has to be
    // done here at the latest, because the rebuild in step 25 drops `registered`.
    updater.executeSQL("UPDATE `transaction` SET `transactionClassType`=0 WHERE `registered`=1");
    updater.executeSQL("UPDATE `transaction` SET `transactionClassType`=4 WHERE `registered`=0");
    updater.executeSQL(
        "CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY, `periodicityType` "
        "INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER NOT NULL)");
    // These columns are prepared for step 24, whose inserts into `transaction` and `planItem` name
    // them.
    migration::addColumnIfMissing(updater, "transaction", "periodicityPrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "planItem", "periodicityPrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "planItem", "isIncome", "INTEGER DEFAULT 1");
    migration::addColumnIfMissing(updater, "planItem", "currencyKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "planItem", "classTypePrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "planItem", "payeePrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "category", "currencyKey", "TEXT DEFAULT ''");
    // Gives each category the default currency as a start. Step 24 replaces it where a budget item
    // with its own currency belongs to the category.
    updater.executeSQL(
        "UPDATE `category` SET `currencyKey`=(SELECT `key` FROM `currency` WHERE `isDefault`=1)");
}

// The order of the chain matters. Open lines become transactions first, because that query needs
// the budget items, their plan items and the detail lines. Then the details are deleted and the
// plan items rewritten, with categories as parents. Only after that can the last DELETE tell
// leftovers apart, since before the rewrite the parent keys named budget items. Each part runs
// only if the one before it succeeded.
void DatabaseMigrations1to30::updateDatabaseFromVersion_24(DatabaseUpdater& updater) {
    // The budget items and their lines go at the end of the step: whatever fails before that
    // fails the step, so no line is lost without its transaction or plan item.
    bool done = m::openLinesToTransactions(updater, "income", migration::kTransactionTypeKeys[1]) &&
                m::openLinesToTransactions(updater, "outcome", migration::kTransactionTypeKeys[0]) &&
                updater.executeSQL("DELETE FROM `planDetailItem`") &&
                m::budgetItemsToPlanItems(updater, "income", true) &&
                m::budgetItemsToPlanItems(updater, "outcome", false) &&
                updater.executeSQL(
                    "DELETE FROM `planItem` WHERE NOT EXISTS (SELECT `category`.`primaryKey` FROM "
                    "`category` WHERE `planItem`.`parentPrimaryKey`=`category`.`primaryKey`)");
    // Returns before the two tables are dropped, so a failed step does not remove the source rows
    // it would need to run again.
    if (!done) {
        updater.failStep();
        return;
    }
    updater.executeSQL("DROP TABLE IF EXISTS `income`");
    updater.executeSQL("DROP TABLE IF EXISTS `outcome`");
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_25(DatabaseUpdater& updater) {
    // Renames only when the old table exists and the new one does not, because SQLite refuses to
    // rename a table to a name already in use.
    if (updater.existTable("transaction") && !updater.existTable("transactions")) {
        updater.executeSQL("ALTER TABLE `transaction` RENAME TO `transactions`");
    }
    // The contents of these tables are no longer needed: step 13 copied names and images out of
    // the three account type tables, and step 24 used up the plan details and the budget items
    // that referred to the rest.
    for (const char* table : {"assetsType", "cashFlowType", "categoryType", "incomeType",
                              "liabilitiesType", "outcomeType", "planDetailItem"}) {
        updater.executeSQL(std::string("DROP TABLE IF EXISTS `") + table + "`");
    }
    m::rebuild(updater, "service", m::serviceColumns25());
    m::rebuild(updater, "assets", m::assetsColumns25());
    m::rebuild(updater, "cashFlow", m::cashFlowColumns25());
    // The map says that the new `limitSum` is filled from the old `limit`. Without it, the two
    // names would not match and the limits would be lost.
    m::rebuild(updater, "liabilities", m::liabilitiesColumns25(), {{"limitSum", "limit"}});
    m::rebuild(updater, "transactions", m::transactionsColumns25());
    m::rebuild(updater, "planItem", m::planItemColumns25());
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_26(DatabaseUpdater& updater) {
    updater.executeSQL(
        "CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL , `SIC` TEXT  NOT NULL DEFAULT '', "
        "`TRTYPE` TEXT  NOT NULL DEFAULT '' , `PAYEEID` TEXT  NOT NULL DEFAULT '', `PAYEE` TEXT  "
        "NOT NULL DEFAULT '', `MEMO` TEXT  NOT NULL DEFAULT '', `onlineAccountId` TEXT  NOT NULL "
        "DEFAULT '',`date` TEXT  NOT NULL DEFAULT '')");
    // Skipped when the five fields are already gone from the table. The insert names no target
    // columns, so its eight values must follow the order of the `ofx` table, and the two empty
    // ones fill `onlineAccountId` and `date`. If rows 5 and 9 share one `ofxId`, row 5 supplies
    // the fields, because its rowid is lower.
    if (updater.existColumn("ofxSIC", "transactions")) {
        // A statement id is unique within its account only: the first transaction of an id
        // gives its fields. The copy must succeed, since the rebuild drops the columns.
        if (!updater.executeSQL(
                "INSERT INTO `ofx` SELECT `ofxId`, IFNULL(`ofxSIC`, ''), IFNULL(`ofxTRNTYPE`, ''), "
                "IFNULL(`ofxPAYEEID`, ''), IFNULL(`ofxNAME`, ''), IFNULL(`ofxMEMO`, ''), '','' FROM "
                "`transactions` WHERE rowid IN (SELECT min(rowid) FROM `transactions` WHERE "
                "`ofxId`<>'' GROUP BY `ofxId`) AND `ofxId` NOT IN (SELECT `FITID` FROM `ofx`)")) {
            updater.failStep();
            return;
        }
    }
    m::rebuild(updater, "transactions", m::transactionsColumns26());
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_27(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "transactions", "planPrimaryKey", "TEXT DEFAULT ''");
    migration::addColumnIfMissing(updater, "transactions", "planDate", "TEXT DEFAULT ''");
}

// Gives a parent that is used directly a new parent of its own. If Car has the child Fuel and
// transactions of its own, a new group takes the name Car, while the old row gets the general
// title and sits beside Fuel under that group. The old row keeps its key, so whatever refers to it
// needs no change.
void DatabaseMigrations1to30::updateDatabaseFromVersion_28(DatabaseUpdater& updater) {
    const m::SettingsCategories settings = m::settingsCategories(updater);
    // The list is read before the loop starts, so groups inserted on the way are not visited
    // themselves.
    for (const m::CategoryRow& parent :
         m::categoriesWhere(updater, "`parentPrimaryKey`=''", {})) {
        const m::Values key = {parent.key};
        if (!m::exists(updater, "SELECT 1 FROM `category` WHERE `parentPrimaryKey`=? LIMIT 1",
                       key)) {
            continue;
        }
        // Looks for direct use in plan items, transactions, both balance link tables and the
        // default categories. A parent without any is already a pure group and stays as it is.
        const bool used =
            m::exists(updater, "SELECT 1 FROM `planItem` WHERE `parentPrimaryKey`=? LIMIT 1",
                      key) ||
            m::exists(updater,
                      "SELECT 1 FROM `transactions` WHERE `categoryPrimaryKey`=? LIMIT 1", key) ||
            m::exists(updater,
                      "SELECT 1 FROM `balanceIncomeCategory` WHERE `categoryPrimaryKey`=? LIMIT 1",
                      key) ||
            m::exists(updater,
                      "SELECT 1 FROM `balanceOutcomeCategory` WHERE `categoryPrimaryKey`=? LIMIT 1",
                      key) ||
            (settings.present &&
             (settings.income == parent.key || settings.outcome == parent.key));
        if (!used) {
            continue;
        }
        m::inGroup(updater, "orv_step28_category", [&] {
            const std::string group = updater.newPrimaryKey();
            // The old row leaves the top level first, and then its children follow to the same new
            // key. The second UPDATE cannot catch the old row, whose parent is by then the group.
            // The group itself is inserted last, with the original fields and the original empty
            // parent.
            return updater.executeSQL(
                       "UPDATE `category` SET `name`=?, `parentPrimaryKey`=? WHERE `primaryKey`=?",
                       {m::text("GeneralCurrencyGroupTitle"), group, parent.key}) &&
                   updater.executeSQL(
                       "UPDATE `category` SET `parentPrimaryKey`=? WHERE `parentPrimaryKey`=?",
                       {group, parent.key}) &&
                   updater.executeSQL(
                       "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
                       "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`, "
                       "`currencyKey`) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {group, parent.name, parent.imageName, parent.flowType,
                        parent.defaultCashFlowPrimaryKey, parent.parentPrimaryKey,
                        parent.description, parent.hidden, parent.currencyKey});
        });
    }
}

// Splits categories so that each copy serves one side, with flow type 1 for income and 2 for
// expense. A childless category with flow type 0 becomes two rows with new keys, its income
// transactions and plan items go to the first and its expenses to the second, and the old row is
// deleted.
void DatabaseMigrations1to30::updateDatabaseFromVersion_29(DatabaseUpdater& updater) {
    // `stored` keeps the default categories as they were on entry, and `settings` follows the
    // moves. The pair is needed at the end to report the old and the new key of each side.
    const m::SettingsCategories stored = m::settingsCategories(updater);
    m::SettingsCategories settings = stored;
    // Each category's transactions are looked up and moved by its key.
    migration::createLookupIndex(updater, "orv_step29_transactions_category", "transactions",
                                 "categoryPrimaryKey");
    // The keys are collected before anything changes, so the top-level copies inserted below are
    // not split again.
    std::vector<std::string> topLevel;
    for (const m::Row& row :
         m::rowsOf(updater, "SELECT `primaryKey` FROM `category` WHERE `parentPrimaryKey`=''", 1)) {
        topLevel.push_back(row[0].text);
    }
    for (const std::string& key : topLevel) {
        // The row is read again by its key, so the loop works on its current fields, and a key
        // that no longer has a row is passed over.
        const auto found = m::categoriesWhere(updater, "`primaryKey`=?", {key});
        if (found.empty()) {
            continue;
        }
        const m::CategoryRow& category = found.front();
        // A category that cannot be split whole stays as it was, and so do the settings.
        const m::SettingsCategories before = settings;
        const bool kept = m::inGroup(updater, "orv_step29_category", [&] {
            bool done = true;
            const auto children =
                m::categoriesWhere(updater, "`parentPrimaryKey`=?", {category.key});
            if (!children.empty()) {
                // These keys are made only when a child needs them, so a parent gets a copy for a
                // side only if at least one child belongs there.
                std::string incomeParent, expenseParent;
                for (const m::CategoryRow& child : children) {
                    // The flow type decides first and actual use can add a side. A child with flow
                    // type 1 that also has expense transactions therefore gets two copies, so that
                    // those transactions have a category to move to.
                    const bool income =
                        child.flowType == 0 || child.flowType == 1 ||
                        m::usedOnSide(updater, child.key, true, settings);
                    const bool expense =
                        child.flowType == 0 || child.flowType == 2 ||
                        m::usedOnSide(updater, child.key, false, settings);
                    if (income && incomeParent.empty()) {
                        incomeParent = updater.newPrimaryKey();
                    }
                    if (expense && expenseParent.empty()) {
                        expenseParent = updater.newPrimaryKey();
                    }
                    if (!income && !expense) {
                        continue;
                    }
                    // The copy is inserted before anything is pointed at it. Its parent may not
                    // exist yet: the parent's row is added after the loop over the children,
                    // inside the same savepoint.
                    for (const bool side : {true, false}) {
                        if (side ? income : expense) {
                            const std::string copy = updater.newPrimaryKey();
                            done = done &&
                                   m::addCopy(updater, child, copy, side ? 1 : 2,
                                              side ? incomeParent : expenseParent) &&
                                   m::moveSide(updater, child.key, copy, side, settings);
                        }
                    }
                    done = done && updater.executeSQL(
                                       "DELETE FROM `category` WHERE `primaryKey`=?", {child.key});
                }
                // Inserts the parent's copies under the keys the children already refer to. Only
                // its balance links are moved here, because step 28 has turned parents with direct
                // use into children, so plan items, transactions and defaults are handled with
                // those.
                for (const bool side : {true, false}) {
                    const std::string& parent = side ? incomeParent : expenseParent;
                    if (!parent.empty()) {
                        done = done && m::addCopy(updater, category, parent, side ? 1 : 2, "") &&
                               updater.executeSQL(
                                   std::string("UPDATE `") +
                                       (side ? "balanceIncomeCategory" : "balanceOutcomeCategory") +
                                       "` SET `categoryPrimaryKey`=? WHERE `categoryPrimaryKey`=?",
                                   {parent, category.key});
                    }
                }
                if (!incomeParent.empty() || !expenseParent.empty()) {
                    done = done && updater.executeSQL(
                                       "DELETE FROM `category` WHERE `primaryKey`=?", {category.key});
                }
                return done;
            }
            // From here on the category has no children. Flow type 0 gives both sides; with any
            // other value, actual use alone decides.
            const bool both = category.flowType == 0;
            const bool income = both || m::usedOnSide(updater, category.key, true, settings);
            const bool expense = both || m::usedOnSide(updater, category.key, false, settings);
            // An unused category of a single side needs no split. Returning true releases the
            // savepoint with nothing changed, and the row keeps its key.
            if (!income && !expense) {
                return true;
            }
            for (const bool side : {true, false}) {
                if (side ? income : expense) {
                    const std::string copy = updater.newPrimaryKey();
                    done = done && m::addCopy(updater, category, copy, side ? 1 : 2, "") &&
                           m::moveSide(updater, category.key, copy, side, settings);
                }
            }
            // Deleted last, when the rows of each side already point at a copy. If any statement
            // failed, the delete is skipped and the savepoint is rolled back.
            return done && updater.executeSQL("DELETE FROM `category` WHERE `primaryKey`=?",
                                              {category.key});
        });
        // The rollback restores the rows but not this object, which moveSide may already have
        // changed. Without the reset a default category could end up naming a copy that no longer
        // exists.
        if (!kept) {
            settings = before;
        }
    }
    migration::dropLookupIndex(updater, "orv_step29_transactions_category");
    // Without a settings handler both copies hold no keys, so there is no move to record.
    if (stored.present) {
        // Kept with the step's rows, made in the settings once they are stored.
        updater.moveDefaultCategory(DatabaseUpdater::kIncomeSide, stored.income, settings.income);
        updater.moveDefaultCategory(DatabaseUpdater::kOutcomeSide, stored.outcome,
                                    settings.outcome);
    }
}

void DatabaseMigrations1to30::updateDatabaseFromVersion_30(DatabaseUpdater& updater) {
    migration::addColumnIfMissing(updater, "service", "versionName", "TEXT DEFAULT ''");
}

// Writes the columns that `category` has when step 9 creates it. `hidden` and `currencyKey` are
// added in step 23, so naming them here would make the inserts of step 9 fail.
bool DatabaseMigrations1to30::addCategory(DatabaseUpdater& updater, const std::string& primaryKey,
                                          const std::string& name, const std::string& imageName,
                                          int flowType, const std::string& parentPrimaryKey) {
    return updater.executeSQL(
        "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
        "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`) VALUES(?, ?, ?, ?, ?, "
        "?, ?)",
        {primaryKey, name, imageName, flowType, std::string(), parentPrimaryKey, std::string()});
}

// Writes to `transaction`, the name the table still has in step 24, before step 25 renames it. The
// new row and its periodicity are linked by a fresh key.
bool DatabaseMigrations1to30::addTransactionForUpdateDatabaseFromVersion_24(
    DatabaseUpdater& updater, const std::string& primaryKey, double sum, const std::string& date,
    const std::string& transactionTypePrimaryKey, const std::string& cashFlowPrimaryKey,
    const std::string& categoryPrimaryKey, const std::string& classTypePrimaryKey,
    int transactionClassType) {
    const std::string periodicity = updater.newPrimaryKey();
    return updater.executeSQL(
               "INSERT INTO `transaction` (`primaryKey`, `sum`, `date`, "
               "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `categoryPrimaryKey`, "
               "`classTypePrimaryKey`, `transactionClassType`, `periodicityPrimaryKey`, "
               "`description`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {primaryKey, sum, date, transactionTypePrimaryKey, cashFlowPrimaryKey,
                categoryPrimaryKey, classTypePrimaryKey, transactionClassType, periodicity,
                std::string()}) &&
           updater.executeSQL(
               "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`) "
               "VALUES(?, ?, ?, ?)",
               {periodicity, 0, 0, 1});
}

// Unlike addCategory, this also fills `hidden` and `currencyKey`, so it needs a database that has
// passed step 23. Step 29 calls it through addCopy.
bool DatabaseMigrations1to30::addCategoryForUpdateDatabaseFromVersion_29(
    DatabaseUpdater& updater, const std::string& primaryKey, const std::string& name,
    const std::string& imageName, int flowType, const std::string& defaultCashFlowPrimaryKey,
    const std::string& parentPrimaryKey, const std::string& description, int hidden,
    const std::string& currencyKey) {
    return updater.executeSQL(
        "INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, "
        "`defaultCashFlowPrimaryKey`, `parentPrimaryKey`, `description`, `hidden`, "
        "`currencyKey`) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {primaryKey, name, imageName, flowType, defaultCashFlowPrimaryKey, parentPrimaryKey,
         description, hidden, currencyKey});
}

}  // namespace orv
