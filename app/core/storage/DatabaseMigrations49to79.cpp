/*
 * Upgrades an account's SQLite database through schema versions 49 to 79, with one function per
 * version, and renames some image files on disk along the way. registerSteps files the functions
 * in a table keyed by version, and each one runs its SQL through the updater it is handed. The
 * steps build on one another: a table rebuild copies columns that earlier steps added, so they
 * must run in ascending order. The column lists at the top describe the rebuilt tables, and the
 * helpers after them move plan dates and clean file names.
 */
#include "app/core/storage/DatabaseMigrations49to79.h"

#include <cmath>
#include <initializer_list>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/ImportIdMigration.h"
#include "app/core/storage/MigrationTables.h"
#include "app/core/storage/OldBackupsPruner.h"
#include "app/core/storage/OnlineImportIdConverter.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TimeZone.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using Values = std::vector<fnd::Value>;
using migration::Column;
using migration::addColumnIfMissing;
using migration::copySQL;
using migration::createTableIfMissing;
using migration::createTableSQL;
using migration::extendedColumns;
using migration::kTransactionTypeKeys;
using migration::rebuildTable;

// Layouts of `transactions` written by steps 54, 63 and 69.
const std::vector<Column>& transactionsColumns54() {
    // Step 54 uses this one list both to declare the new table and to name the columns to copy, so
    // every name in it must already exist in the old table. A brand-new column cannot simply be
    // appended here; step 69 keeps a separate list of copied columns for that case.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"date", "DOUBLE NOT NULL DEFAULT 0"},
        {"transactionTypePrimaryKey", "TEXT"},
        {"cashFlowPrimaryKey", "TEXT"},
        {"secondCashFlowPrimaryKey", "TEXT"},
        {"assetsPrimaryKey", "TEXT"},
        {"liabilitiesPrimaryKey", "TEXT"},
        {"secondSum", "REAL DEFAULT 0"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"interest", "REAL NOT NULL DEFAULT 0.0"},
        {"principal", "REAL NOT NULL DEFAULT 0.0"},
        {"extraPayment", "REAL NOT NULL DEFAULT 0.0"},
        {"ofxId", "TEXT DEFAULT ''"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
        {"transactionClassType", "INTEGER DEFAULT 0"},
        {"isBalanceChange", "INTEGER DEFAULT 0"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
        {"planPrimaryKey", "TEXT DEFAULT ''"},
        {"planDate", "DOUBLE NOT NULL DEFAULT 0"},
        {"isDeleted", "INTEGER DEFAULT 0"},
        {"balanceAdjasmentPK", "TEXT DEFAULT ''"},
        {"isCleared", "int NOT NULL DEFAULT 1"},
        {"checkNumber", "TEXT NOT NULL DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& transactionsColumns63() {
    // Derived from the step 54 layout by swapping the text type key for the integer
    // transactionType in the same position. The two appended columns come from steps 59 (csvId)
    // and 62 (userId). Since step 63 also copies by this list, transactionType has to be added and
    // filled before the rebuild starts.
    static const std::vector<Column> columns = [] {
        std::vector<Column> list = transactionsColumns54();
        for (Column& column : list) {
            if (std::string_view(column.name) == "transactionTypePrimaryKey") {
                column = {"transactionType", "INTEGER DEFAULT 0"};
            }
        }
        return extendedColumns(std::move(list),
                               {{"csvId", "TEXT DEFAULT ''"}, {"userId", "TEXT DEFAULT ''"}});
    }();
    return columns;
}

// The columns of step 69's `transactions` that come from the old table.
const std::vector<Column>& transactionsCopiedColumns69() {
    // Leaves out ofxId and csvId on purpose: step 69 folds both into importId with separate
    // updates. A column dropped from this list loses its data in the rebuild unless another
    // statement carries it over.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"sum", "REAL NOT NULL DEFAULT 0"},
        {"description", "TEXT"},
        {"date", "REAL NOT NULL DEFAULT 0"},
        {"transactionType", "INTEGER DEFAULT 0"},
        {"cashFlowPrimaryKey", "TEXT"},
        {"secondCashFlowPrimaryKey", "TEXT"},
        {"assetsPrimaryKey", "TEXT"},
        {"liabilitiesPrimaryKey", "TEXT"},
        {"secondSum", "REAL DEFAULT 0"},
        {"classTypePrimaryKey", "TEXT DEFAULT ''"},
        {"interest", "REAL NOT NULL DEFAULT 0.0"},
        {"principal", "REAL NOT NULL DEFAULT 0.0"},
        {"extraPayment", "REAL NOT NULL DEFAULT 0.0"},
        {"payeePrimaryKey", "TEXT DEFAULT ''"},
        {"transactionClassType", "INTEGER DEFAULT 0"},
        {"isBalanceChange", "INTEGER DEFAULT 0"},
        {"periodicityPrimaryKey", "TEXT DEFAULT ''"},
        {"planPrimaryKey", "TEXT DEFAULT ''"},
        {"planDate", "REAL NOT NULL DEFAULT 0"},
        {"isDeleted", "INTEGER DEFAULT 0"},
        {"balanceAdjasmentPK", "TEXT DEFAULT ''"},
        {"isCleared", "int NOT NULL DEFAULT 1"},
        {"checkNumber", "TEXT NOT NULL DEFAULT ''"},
        {"userId", "TEXT DEFAULT ''"},
    };
    return columns;
}

const std::vector<Column>& transactionsColumns69() {
    // Used to create the table but not to copy into it, because the old table has none of the
    // columns added here. Copied rows therefore start with their defaults, for example importId ''
    // and importType 0, until the import id updates of step 69 run.
    static const std::vector<Column> columns =
        extendedColumns(transactionsCopiedColumns69(), {{"importId", "TEXT DEFAULT ''"},
                                                        {"importType", "INTEGER DEFAULT 0"},
                                                        {"isPending", "INTEGER DEFAULT 0"},
                                                        {"obCashFlowPrimaryKey", "TEXT"},
                                                        {"obSecondCashFlowPrimaryKey", "TEXT"},
                                                        {"obSum", "REAL NOT NULL DEFAULT 0"},
                                                        {"obSecondSum", "REAL DEFAULT 0"},
                                                        {"isIncome", "INTEGER DEFAULT 0"},
                                                        {"isHidden", "INTEGER DEFAULT 0"}});
    return columns;
}

// The sixteen columns of `balance` that step 69 carries over, then the online-banking ones.
const std::vector<Column>& balanceCopiedColumns69() {
    // These additions come from earlier steps: useReconcile from 49, the ofx columns from 50,
    // defaultCleared and isHidden from 54. Of the seventeen columns step 50 added, just three are
    // listed, so the other fourteen end with the step 69 rebuild.
    static const std::vector<Column> columns = extendedColumns(
        migration::balanceColumns37(), {{"useReconcile", "INTEGER NOT NULL DEFAULT 0"},
                                        {"ofxAccountId", "TEXT DEFAULT ''"},
                                        {"ofxLastUpdateDate", "REAL DEFAULT 0"},
                                        {"ofxUpdateFromDate", "REAL DEFAULT 0"},
                                        {"defaultCleared", "INTEGER DEFAULT 0"},
                                        {"isHidden", "INTEGER DEFAULT 0"}});
    return columns;
}

const std::vector<Column>& balanceColumns69() {
    // Extends the copied list, so the shared columns are declared in one place and the copy cannot
    // drift from the new table. The added columns hold their defaults for every account that is
    // carried over.
    static const std::vector<Column> columns =
        extendedColumns(balanceCopiedColumns69(), {{"obAccountIdentifier", "TEXT DEFAULT ''"},
                                                   {"obAccountName", "TEXT DEFAULT ''"},
                                                   {"obAccountType", "TEXT DEFAULT ''"},
                                                   {"obBankName", "TEXT DEFAULT ''"},
                                                   {"obBankCode", "TEXT DEFAULT ''"},
                                                   {"obSource", "INTEGER DEFAULT 0"},
                                                   {"obContainer", "TEXT DEFAULT ''"},
                                                   {"obCreatedDate", "REAL DEFAULT 0"},
                                                   {"obDetailAccountName", "TEXT DEFAULT ''"},
                                                   {"needEnterCode", "INTEGER DEFAULT 0"},
                                                   {"isFinished", "INTEGER DEFAULT 0"},
                                                   {"obCustomerHash", "TEXT DEFAULT ''"},
                                                   {"loadedSum", "REAL DEFAULT 0"},
                                                   {"loadDate", "REAL DEFAULT 0"},
                                                   {"isCalculated", "INTEGER DEFAULT 0"},
                                                   {"pendingSum", "REAL DEFAULT 0"},
                                                   {"showRunningBalance", "INTEGER DEFAULT 0"},
                                                   {"loginId", "TEXT DEFAULT ''"}});
    return columns;
}

const std::vector<Column>& onlineCategoriesColumns() {
    // The primaryKey here is matched against transactions.importId in step 79. Both category and
    // description are NOT NULL without a default, so an insert has to supply them.
    static const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
        {"category", "TEXT NOT NULL"},
        {"description", "TEXT NOT NULL"},
        {"accountId", "TEXT NOT NULL DEFAULT ''"},
        {"transactionId", "TEXT NOT NULL DEFAULT ''"},
        {"isDeleted", "INTEGER DEFAULT 0"},
    };
    return columns;
}

// One plan-date column moved by step 55: read every row first, then update each by key.
void movePlanDates(DatabaseUpdater& updater, const char* column, bool isEnd) {
    // The column name is pasted into the SQL text because an identifier cannot be bound as a
    // parameter. The callers pass the fixed names beginDate and endDate.
    const std::string name(column);
    // The LEFT JOIN keeps plans that have no matching periodicity row; IFNULL gives them type 0,
    // which unitFromPeriodicity turns into a month.
    std::string select =
        "SELECT planItem.primaryKey, planItem.`" + name +
        "`, IFNULL(periodicity.periodicityType, 0) FROM planItem LEFT JOIN periodicity ON "
        "periodicity.primaryKey = planItem.periodicityPrimaryKey";
    // An endDate of 0 or below is skipped, so a plan stored without an end does not gain one from
    // the shift.
    if (isEnd) {
        select += " WHERE planItem.`" + name + "` > 0";
    }
    StatementPtr statement = updater.prepareStatement(select);
    if (!statement) {
        return;
    }
    // The shifts are collected before anything is written, so the SELECT never walks over planItem
    // rows that its own updates are changing.
    std::vector<std::pair<std::string, int64_t>> moves;
    while (updater.sqlite_step(statement) == SQLITE_ROW) {
        // A stored 0 becomes an empty date, for which secondsFromGMT falls back to the zone's
        // current offset. Other values are floored to whole seconds before the calendar
        // arithmetic.
        const double stored = statementColumnDouble(statement, 1);
        const std::optional<fnd::Date> date =
            stored != 0 ? std::optional<fnd::Date>(fnd::Date(std::floor(stored))) : std::nullopt;
        const uint64_t unit =
            DatabaseMigrations49to79::unitFromPeriodicity(statementColumnInt64(statement, 2));
        moves.emplace_back(statementColumnString(statement, 0),
                           DatabaseMigrations49to79::secondsFromGMT(date, unit, isEnd));
    }
    updater.sqlite_finalize(statement);
    // The shift is added to the stored value instead of replacing it. It is relative, so running
    // the same step twice would move a plan twice. A NULL date stays NULL, since NULL plus a
    // number is NULL in SQL.
    const std::string update =
        "UPDATE `planItem` SET `" + name + "` = `" + name + "` + ? WHERE primaryKey = ?";
    for (const auto& [key, seconds] : moves) {
        updater.executeSQL(update, {fnd::Value(seconds), fnd::Value(key)});
    }
}

// A cleaned file name may only rename a file within its own folder.
bool isSingleFileName(const std::string& name) {
    // The length of 2 is given explicitly because a plain string literal would stop at the NUL,
    // and only the slash would be searched for. A cleaned name such as "a/b.png" is refused, as it
    // would move the file into another folder.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Renames each file of the folder to its cleaned name; when a file of that name exists the
// escaped one is deleted instead. Failures leave the file as it was.
template <typename Cleaner>
void cleanFileNamesInFolder(const fs::path& folder, Cleaner cleaner) {
    std::error_code error;
    // Names are gathered first because renaming entries during a directory walk can make the
    // iterator skip files or return them again under their new names.
    std::vector<std::string> names;
    // The error_code overloads keep the walk from throwing. An unreadable folder yields no names,
    // and an error halfway ends the listing while the names read so far are still processed.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    for (const std::string& name : names) {
        const std::string cleaned = cleaner(name);
        // Equal length is taken to mean that nothing was cleaned, so the cleaner has to shorten a
        // name for it to count as changed. Empty results, "." and ".." are passed over here too.
        if (cleaned.size() == name.size() || !isSingleFileName(cleaned)) {
            continue;
        }
        const fs::path from = folder / name;
        const fs::path to = folder / cleaned;
        std::error_code fileError;
        // The target is checked first because rename would silently replace an existing file on
        // POSIX systems. If the check itself fails, fileError is set and neither branch touches
        // the file.
        if (fs::exists(to, fileError)) {
            fs::remove(from, fileError);
        } else if (!fileError) {
            fs::rename(from, to, fileError);
        }
    }
}

}  // namespace

// MARK: - Registration

void DatabaseMigrations49to79::registerSteps(DatabaseUpdater::StepTable& table) {
    using Plain = void (*)(DatabaseUpdater&);
    // These steps return nothing, so they share one function pointer type and are wrapped in the
    // loop below. The numbers pass over 65, and 74 is added on its own because it returns a
    // result.
    const std::pair<int32_t, Plain> steps[] = {
        {49, updateDatabaseFromVersion_49}, {50, updateDatabaseFromVersion_50},
        {51, updateDatabaseFromVersion_51}, {52, updateDatabaseFromVersion_52},
        {53, updateDatabaseFromVersion_53}, {54, updateDatabaseFromVersion_54},
        {55, updateDatabaseFromVersion_55}, {56, updateDatabaseFromVersion_56},
        {57, updateDatabaseFromVersion_57}, {58, updateDatabaseFromVersion_58},
        {59, updateDatabaseFromVersion_59}, {60, updateDatabaseFromVersion_60},
        {61, updateDatabaseFromVersion_61}, {62, updateDatabaseFromVersion_62},
        {63, updateDatabaseFromVersion_63}, {64, updateDatabaseFromVersion_64},
        {66, updateDatabaseFromVersion_66}, {67, updateDatabaseFromVersion_67},
        {68, updateDatabaseFromVersion_68}, {69, updateDatabaseFromVersion_69},
        {70, updateDatabaseFromVersion_70}, {71, updateDatabaseFromVersion_71},
        {72, updateDatabaseFromVersion_72}, {73, updateDatabaseFromVersion_73},
        {75, updateDatabaseFromVersion_75}, {76, updateDatabaseFromVersion_76},
        {77, updateDatabaseFromVersion_77}, {78, updateDatabaseFromVersion_78},
        {79, updateDatabaseFromVersion_79},
    };
    for (const auto& [version, step] : steps) {
        // The pointer is captured by value since the steps array is local and gone once this
        // function returns. The wrapper reports true whatever the step's SQL did, so a failed
        // statement inside such a step does not show up in its result.
        table.addStep(version, [step](DatabaseUpdater& updater) {
            step(updater);
            return true;
        });
    }
    // Registered directly, so the bool that step 74 returns reaches the updater instead of a fixed
    // true.
    table.addStep(74, updateDatabaseFromVersion_74);
}

void DatabaseMigrations49to79::registerSteps() {
    // Convenience overload that fills the shared table; the other overload lets a caller fill a
    // table of its own.
    registerSteps(*DatabaseUpdater::sharedSteps());
}

// MARK: - Steps 49 to 53

void DatabaseMigrations49to79::updateDatabaseFromVersion_49(DatabaseUpdater& updater) {
    // SQLite accepts a NOT NULL column on an existing table only with a non-null default, here 0,
    // which the existing rows then read. ADD COLUMN is rejected when the column is already there,
    // so this step is meant for a single run.
    updater.executeSQL("ALTER TABLE `balance` ADD COLUMN `useReconcile` int NOT NULL DEFAULT 0");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_50(DatabaseUpdater& updater) {
    // Most of these columns are temporary in the long run: step 69 carries only ofxAccountId,
    // ofxLastUpdateDate and ofxUpdateFromDate into its new balance table.
    const Column columns[] = {
        {"useDirectConnect", "int DEFAULT 0"}, {"ofxAccountId", "TEXT DEFAULT ''"},
        {"ofxAccountType", "int DEFAULT 0"},   {"ofxAppId", "TEXT DEFAULT ''"},
        {"ofxAppVersion", "TEXT DEFAULT ''"},  {"ofxBankId", "TEXT DEFAULT ''"},
        {"ofxBankName", "TEXT DEFAULT ''"},    {"ofxBrokerId", "TEXT DEFAULT ''"},
        {"ofxDescription", "TEXT DEFAULT ''"}, {"ofxFIBrokerId", "TEXT DEFAULT ''"},
        {"ofxFIId", "TEXT DEFAULT ''"},        {"ofxFIOrganization", "TEXT DEFAULT ''"},
        {"ofxFIUrl", "TEXT DEFAULT ''"},       {"ofxLastUpdateDate", "DOUBLE DEFAULT 0"},
        {"ofxServiceType", "INT DEFAULT 0"},   {"ofxUpdateFromDate", "DOUBLE DEFAULT 0"},
        {"ofxUser", "TEXT DEFAULT ''"},
    };
    // One statement per column, because SQLite's ALTER TABLE adds a single column at a time.
    for (const Column& column : columns) {
        updater.executeSQL("ALTER TABLE `balance` ADD COLUMN `" + std::string(column.name) + "` " +
                           column.declaration);
    }
    // This table lasts until step 69, which drops it.
    updater.executeSQL(
        "CREATE TABLE `ofxBankInfo` (`primaryKey` TEXT DEFAULT '', `bankName` TEXT DEFAULT '', "
        "`fiBrokerId` TEXT DEFAULT '', `fiId` TEXT DEFAULT '', `fiOrg` TEXT DEFAULT '', `fiUrl` "
        "TEXT DEFAULT '', `institutionId` INT DEFAULT 0)");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_51(DatabaseUpdater& updater) {
    // The new layout gains a primaryKey and makes the text fields NOT NULL, which SQLite cannot do
    // to existing columns with ALTER TABLE. Hence the whole table is rebuilt.
    const std::vector<Column> columns = {
        {"primaryKey", "TEXT PRIMARY KEY NOT NULL"}, {"FITID", "TEXT DEFAULT ''"},
        {"SIC", "TEXT NOT NULL DEFAULT ''"},         {"TRTYPE", "TEXT NOT NULL DEFAULT ''"},
        {"PAYEEID", "TEXT NOT NULL DEFAULT ''"},     {"PAYEE", "TEXT NOT NULL DEFAULT ''"},
        {"MEMO", "TEXT NOT NULL DEFAULT ''"},        {"date", "DOUBLE NOT NULL DEFAULT 0"},
    };
    // FITID is selected twice, once as the new primaryKey and once as itself, so the copy relies
    // on FITID being unique among the old rows. Rows with a NULL in any copied field are filtered
    // out first; a single one in a NOT NULL column would otherwise abort the whole INSERT.
    rebuildTable(updater, "ofx", "__temp__ofx__51", columns,
                 {"INSERT INTO `ofx` (`primaryKey`, `FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, "
                  "`MEMO`, `date`) SELECT `FITID`, `FITID`, `SIC`, `TRTYPE`, `PAYEEID`, `PAYEE`, "
                  "`MEMO`, `date` FROM `__temp__ofx__51` WHERE `FITID` IS NOT NULL AND `SIC` IS "
                  "NOT NULL AND `TRTYPE` IS NOT NULL AND `PAYEEID` IS NOT NULL AND `PAYEE` IS NOT "
                  "NULL AND `MEMO` IS NOT NULL AND `date` IS NOT NULL"});
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_52(DatabaseUpdater& updater) {
    // Both tables refer to accounts by balancePrimaryKey without a foreign key, so SQLite does not
    // remove their rows when an account is deleted.
    updater.executeSQL(
        "CREATE TABLE `ofxBalance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `balancePrimaryKey` "
        "TEXT NOT NULL, `ofxBalance` DOUBLE DEFAULT 0, `ofxBalanceDate` DOUBLE DEFAULT 0, "
        "`ignoreDuplicate` INT DEFAULT 0, `ignoreDuplicateDate` DOUBLE DEFAULT 0)");
    updater.executeSQL(
        "CREATE TABLE `importedTransactionLog` (`primaryKey` TEXT PRIMARY KEY NOT NULL, "
        "`transactionPrimaryKey` TEXT NOT NULL, `balancePrimaryKey` TEXT DEFAULT '', "
        "`importedDate` DOUBLE DEFAULT 0)");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_53(DatabaseUpdater& updater) {
    // From here on many steps check for a table or column before adding it, so they can meet a
    // database that already has part of the change.
    createTableIfMissing(updater, "localNotification",
                         {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                          {"transactionPrimaryKey", "TEXT DEFAULT ''"},
                          {"fireDate", "DOUBLE NOT NULL DEFAULT 0"},
                          {"repeatInterval", "INTEGER DEFAULT 0"},
                          {"alertBody", "TEXT DEFAULT ''"}});
    addColumnIfMissing(updater, "service", "showLocalNotifications", "INTEGER DEFAULT 1");
    addColumnIfMissing(updater, "service", "notifiedSettings", "INTEGER DEFAULT 0");
}

// MARK: - Step 54: split lines and the leaner transaction row

void DatabaseMigrations49to79::updateDatabaseFromVersion_54(DatabaseUpdater& updater) {
    addColumnIfMissing(updater, "category", "indexNumber", "INTEGER DEFAULT 0");
    addColumnIfMissing(updater, "category", "rollover", "INTEGER DEFAULT 0");

    // Table creation and filling share this check, so a repeated run does not add a second line to
    // every transaction. This block must also stay ahead of the transactions rebuild: it reads
    // categoryPrimaryKey, a column the new layout no longer has.
    if (!updater.existTable("splitTransaction")) {
        updater.executeSQL(createTableSQL("splitTransaction",
                                          {{"primaryKey", "TEXT PRIMARY KEY NOT NULL DEFAULT ''"},
                                           {"transactionsPrimaryKey", "TEXT DEFAULT ''"},
                                           {"categoryPrimaryKey", "TEXT DEFAULT ''"},
                                           {"sum", "REAL NOT NULL DEFAULT 0"},
                                           {"index", "INT NOT NULL DEFAULT 0"}}));
        // One line for every transaction that carries a category (not transfers, opening
        // balances or adjustments); the key is made in SQL in the UUID shape.
        Values typeKeys;
        // The order matches the six placeholders in the statement below; adding a type here means
        // adding a placeholder there. Types 2, 7 and 8 are the ones left out.
        for (int identifier : {0, 1, 3, 4, 5, 6}) {
            typeKeys.emplace_back(kTransactionTypeKeys[identifier]);
        }
        // The random blobs of 4, 2, 2, 2 and 6 bytes give hex groups of 8, 4, 4, 4 and 12 digits,
        // 36 characters with the dashes. randomblob is evaluated anew for each row, so the keys
        // differ. Every line starts with the full transaction sum and index 0.
        updater.executeSQL(
            "INSERT INTO `splitTransaction` (`primaryKey`, `transactionsPrimaryKey`, "
            "`categoryPrimaryKey`, `sum`, `index`) SELECT hex(randomblob(4)) || '-' || "
            "hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' "
            "|| hex(randomblob(6)), `primaryKey`, `categoryPrimaryKey`, `sum`, 0 FROM "
            "`transactions` WHERE `transactionTypePrimaryKey` IN (?, ?, ?, ?, ?, ?)",
            typeKeys);
    }

    // The isQuantitative column serves as the mark of the old layout. The rebuilt table lacks it,
    // so the rebuild is skipped on a table that has already been converted.
    if (updater.existColumn("isQuantitative", "transactions")) {
        rebuildTable(
            updater, "transactions", "__temp__transactions__54", transactionsColumns54(),
            {copySQL("transactions", "__temp__transactions__54", transactionsColumns54())});
    }

    addColumnIfMissing(updater, "balance", "defaultCleared", "INTEGER DEFAULT 0");
    // The update sits inside the check so that it runs just once, when the column first appears.
    // Deleted accounts then start out hidden, and later changes to isHidden are not overwritten by
    // a repeated run.
    if (!updater.existColumn("isHidden", "balance")) {
        updater.executeSQL("ALTER TABLE `balance` ADD COLUMN `isHidden` INTEGER DEFAULT 0");
        updater.executeSQL("UPDATE `balance` SET `isHidden` = 1 WHERE isDeleted = 1");
    }
}

// MARK: - Step 55: plan dates to UTC midnight

uint64_t DatabaseMigrations49to79::unitFromPeriodicity(int64_t periodicityType) {
    // Picks the calendar period whose edges secondsFromGMT snaps to. Every type other than 2 and 5
    // falls back to a month, including the 0 that movePlanDates supplies for plans without a
    // periodicity.
    switch (periodicityType) {
        case 2:
            return fnd::CalendarUnitWeekOfYear;
        case 5:
            return fnd::CalendarUnitYear;
        default:
            return fnd::CalendarUnitMonth;
    }
}

int64_t DatabaseMigrations49to79::secondsFromGMT(std::optional<fnd::Date> date, uint64_t unit,
                                                 bool isEnd) {
    // The zone's offset on the plan's own date, not today's: across a daylight-saving change
    // today's would move the plan by an hour.
    const fnd::TimeZone zone = fnd::TimeZone::defaultTimeZone();
    // Adding the offset turns local midnight into UTC midnight of the same calendar day. In a zone
    // two hours ahead, 1 June 00:00 local is 31 May 22:00 UTC, and adding 7200 gives 1 June 00:00
    // UTC. West of Greenwich the offset is negative and works the same way.
    const int64_t offset = date ? zone.secondsFromGMT(*date) : zone.secondsFromGMT();
    if (!date) {
        return offset;
    }
    // The clock time is read through the current calendar, in local terms. Missing components
    // count as 0.
    const fnd::DateComponents clock = fnd::Calendar::currentCalendar()->components(
        fnd::CalendarUnitHour | fnd::CalendarUnitMinute | fnd::CalendarUnitSecond, *date);
    const int64_t hour = clock.hour.value_or(0);
    // A date already at local midnight needs nothing but the zone offset; the period arithmetic
    // below is for dates that carry a time of day.
    if (hour == 0 && clock.minute.value_or(0) == 0 && clock.second.value_or(0) == 0) {
        return offset;
    }
    // End dates snap forward when the period's end is at most one day away. With an end 3600
    // seconds ahead and an offset of 7200, the result is 10800. The sum is truncated to whole
    // seconds.
    if (isEnd) {
        const fnd::Date end = OVDatePeriods::endPeriodDateFor(*date, unit);
        const double distance = end.timeIntervalSinceDate(*date);
        if (distance > 0 && distance <= 86400) {
            return static_cast<int64_t>(std::trunc(distance + static_cast<double>(offset)));
        }
        // Farther from the period's end, the move goes back by the hour of the day: an end date at
        // 15:00 loses 54000 seconds on top of the offset.
        return offset - hour * 3600;
    }
    // Begin dates snap the other way, back to the start of their period. Both instants are floored
    // so that fractions of a second cannot affect the difference.
    const fnd::Date begin = OVDatePeriods::beginPeriodDate(*date, unit);
    const int64_t distance = static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) -
                             static_cast<int64_t>(std::floor(begin.timeIntervalSince1970()));
    if (distance <= 0) {
        return offset;
    }
    // Within a day of the period's start the distance is taken off. A date 5400 seconds after the
    // start, with an offset of 7200, shifts by 1800 and lands on the period's first midnight in
    // UTC terms.
    if (distance <= 86400) {
        return offset - distance;
    }
    // Later in the period the date goes forward to the next day instead: at 22:00 two hours are
    // left, so 7200 is added to the offset.
    return offset + (24 - hour) * 3600;
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_55(DatabaseUpdater& updater) {
    // The two columns are moved separately because a begin snaps to the start of its period and an
    // end to the finish.
    movePlanDates(updater, "beginDate", false);
    movePlanDates(updater, "endDate", true);
}

// MARK: - Step 56: icons

int64_t DatabaseMigrations49to79::newIconIndexForOldIndex(int64_t oldIndex) {
    // Position in the table is the old number minus 101, so old 101 gives 481 and old 140 gives
    // 659. The array must keep exactly forty entries to match the range check below.
    static constexpr int64_t kNewIcons[] = {
        481,  1426, 871, 1400, 656,  740, 1286, 1377, 453,  470,   // 101-110
        488,  1394, 437, 692,  1428, 713, 709,  863,  347,  987,   // 111-120
        1375, 809,  689, 1347, 668,  494, 513,  548,  1444, 1383,  // 121-130
        107,  322,  476, 448,  447,  231, 451,  462,  473,  659,   // 131-140
    };
    // Numbers outside 101 to 140 come back unchanged, which also keeps the array index within
    // bounds.
    if (oldIndex < 101 || oldIndex > 140) {
        return oldIndex;
    }
    return kNewIcons[oldIndex - 101];
}

void DatabaseMigrations49to79::updateIconForTable(DatabaseUpdater& updater,
                                                  const std::string& table, int64_t oldIcon,
                                                  int64_t newIcon) {
    // Table names cannot be bound as SQL parameters, so the name is joined into the statement only
    // if it is in this fixed set. Any other name is ignored without an error.
    static const std::set<std::string> kTables = {"balance", "category", "classType", "payee"};
    if (kTables.count(table) == 0) {
        return;
    }
    updater.executeSQL("UPDATE `" + table + "` SET `imageName`=? WHERE `imageName`=?",
                       {fnd::Value(newIcon), fnd::Value(oldIcon)});
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_56(DatabaseUpdater& updater) {
    // Ascending order matters: old 131 becomes 107 after old 107 has already moved on, so it
    // is not renumbered twice.
    for (int64_t icon = 101; icon <= 140; ++icon) {
        // The names here have to be in the set updateIconForTable accepts, otherwise the call does
        // nothing. Old 107 becomes 1286 at its own turn, and 107 is the only new number that falls
        // back inside the old range.
        for (const char* table : {"balance", "category", "classType", "payee"}) {
            updateIconForTable(updater, table, icon, newIconIndexForOldIndex(icon));
        }
    }
    // The position is the identifier of the transaction type, so the nine entries must line up
    // with the loop from 0 to 8. Numbers in this list already belong to the new icon set and are
    // written after the renumbering above.
    const char* typeIcons[] = {"expense",       "income",           "exchange", "1426", "451",
                               "liability_add", "liability_remove", "488",      "488"};
    for (int64_t identifier = 0; identifier <= 8; ++identifier) {
        updater.executeSQL("UPDATE `transactionType` SET `imageName`=? WHERE `identifier`= ?",
                           {fnd::Value(typeIcons[identifier]), fnd::Value(identifier)});
    }
}

// MARK: - Steps 57 and 58

void DatabaseMigrations49to79::updateDatabaseFromVersion_57(DatabaseUpdater& updater) {
    // Fills in an icon only where the name is an empty string: 482 for flowType 1 and 455 for
    // other values. A category whose flowType is NULL matches neither statement, because comparing
    // NULL with = or <> is not true in SQL.
    updater.executeSQL("UPDATE `category` SET `imageName`=? WHERE `imageName`='' AND flowType=?",
                       {fnd::Value("482"), fnd::Value(int64_t{1})});
    updater.executeSQL("UPDATE `category` SET `imageName`=? WHERE `imageName`='' AND flowType<>?",
                       {fnd::Value("455"), fnd::Value(int64_t{1})});
    // The shared pruner may be absent, in which case the backups are left alone and the step goes
    // on.
    if (auto pruner = OldBackupsPruner::shared()) {
        pruner->deleteOldBackups(false);
    }
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_58(DatabaseUpdater& updater) {
    // Only the definitions flagged for this step are created; the shared index list also describes
    // others.
    for (const DatabaseUpdater::IndexDefinition& index : DatabaseUpdater::indexes()) {
        if (index.madeByStep58) {
            updater.executeSQL(DatabaseUpdater::createIndexStatement(index));
        }
    }
    // This part works on the account's folder and not on the database, so a rollback of the SQL
    // would not bring the old file names back.
    clearPercentsInAttachmentAndGuideImages(updater.accountPath());
}

void DatabaseMigrations49to79::clearPercentsInAttachmentAndGuideImages(
    const std::filesystem::path& accountPath) {
    // The error_code calls do not throw for file system errors, but building paths and strings
    // still can. The catch at the end keeps such a failure inside this function, so it cannot
    // interrupt the migration.
    try {
        std::error_code error;
        const fs::path guideImages = accountPath / "CustomGuideImages";
        // A missing folder is normal and simply skipped; the attachments below are handled either
        // way.
        if (fs::is_directory(guideImages, error)) {
            cleanFileNamesInFolder(guideImages, [](const std::string& name) {
                return OVStringUtils::clearFileNameGuideImageString(name);
            });
        }
        const fs::path objectsData = accountPath / "ObjectsData";
        if (!fs::is_directory(objectsData, error)) {
            return;
        }
        // Each entry of ObjectsData may have its own images folder. All of them are listed before
        // any file is renamed, and entries without one are passed over.
        std::vector<fs::path> imageFolders;
        for (fs::directory_iterator it(objectsData, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path images = it->path() / "images";
            std::error_code folderError;
            if (fs::is_directory(images, folderError)) {
                imageFolders.push_back(images);
            }
        }
        for (const fs::path& images : imageFolders) {
            cleanFileNamesInFolder(images, [](const std::string& name) {
                return OVStringUtils::clearFileNameAttachmentImageString(name);
            });
        }
    } catch (const std::exception&) {
        // A failing file operation ends the clean-up; the step has already done its work.
    }
}

// MARK: - Steps 59 to 64

void DatabaseMigrations49to79::updateDatabaseFromVersion_59(DatabaseUpdater& updater) {
    // The csvId added here is needed twice later: step 63 copies it, and step 69 turns it into an
    // import id.
    addColumnIfMissing(updater, "ofx", "sum", "REAL DEFAULT 0");
    addColumnIfMissing(updater, "ofx", "isCreditLine", "INTEGER DEFAULT 0");
    addColumnIfMissing(updater, "transactions", "csvId", "TEXT DEFAULT ''");
    // Plans tied to a periodicity of type 0 or -1 are removed for good. The periodicity rows
    // themselves stay, and step 68 later turns the remaining -1 values into 0.
    updater.executeSQL(
        "DELETE FROM planItem WHERE periodicityPrimaryKey IN (SELECT primaryKey FROM periodicity "
        "WHERE periodicityType = 0 OR periodicityType = -1)");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_60(DatabaseUpdater& updater) {
    // Makes every account that is not deleted visible again. Deleted ones keep their flag, which
    // step 54 had set to 1 for them.
    updater.executeSQL("UPDATE `balance` SET `isHidden`= 0 WHERE `isDeleted`= 0");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_61(DatabaseUpdater& updater) {
    createTableIfMissing(updater, "csv",
                         {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                          {"description", "TEXT DEFAULT ''"},
                          {"payee", "TEXT DEFAULT ''"}});
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_62(DatabaseUpdater& updater) {
    // The column has to exist before step 63, whose rebuilt transactions table copies userId.
    addColumnIfMissing(updater, "transactions", "userId", "TEXT DEFAULT ''");
    createTableIfMissing(updater, "users",
                         {{"primaryKey", "TEXT PRIMARY KEY NOT NULL"},
                          {"name", "TEXT DEFAULT ''"},
                          {"lastName", "TEXT DEFAULT ''"}});
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_63(DatabaseUpdater& updater) {
    // The type table is needed to translate text keys into numbers. Where it is already gone the
    // conversion is skipped and the step goes straight to the opening balances.
    if (updater.existTable("transactionType")) {
        addColumnIfMissing(updater, "transactions", "transactionType", "INTEGER DEFAULT 0");
        // Each transaction looks up the identifier for its type key. The WHERE limits the update
        // to keys the type table knows, so an unknown key leaves transactionType at its default 0
        // and not NULL. The old key column is dropped by the rebuild only if this update
        // succeeded; otherwise the keys would be lost before being translated.
        if (updater.existColumn("transactionTypePrimaryKey", "transactions") &&
            updater.executeSQL(
                "UPDATE `transactions` SET `transactionType` = (SELECT identifier FROM "
                "`transactionType` WHERE primaryKey = transactions.transactionTypePrimaryKey) "
                "WHERE transactionTypePrimaryKey IN (SELECT primaryKey FROM `transactionType`)")) {
            rebuildTable(
                updater, "transactions", "__temp__transactions__63", transactionsColumns63(),
                {copySQL("transactions", "__temp__transactions__63", transactionsColumns63())});
        }
        // The type table goes only once no row names its types by key any more.
        if (!updater.existColumn("transactionTypePrimaryKey", "transactions")) {
            updater.executeSQL("DROP TABLE IF EXISTS `transactionType`");
        }
    }

    // One opening balance per account: the earliest stays. Rows without an account go too.
    StatementPtr select = updater.prepareStatement(
        "SELECT primaryKey, cashFlowPrimaryKey FROM transactions WHERE transactionType = 7 ORDER "
        "BY date ASC, rowid ASC");
    if (!select) {
        return;
    }
    // The set remembers accounts whose opening balance has been seen. As rows arrive by date, then
    // rowid, the first insert for an account succeeds and later ones fail. With rows dated 10, 20
    // and 30 for one account, the last two are marked for deletion.
    std::set<std::string> accounts;
    std::vector<std::string> later;
    int rc;
    while ((rc = updater.sqlite_step(select)) == SQLITE_ROW) {
        const std::string key = statementColumnString(select, 0);
        // The text is read as a pointer so that a NULL account can be told from an empty one; an
        // empty string counts as an account of its own.
        const char* account = statementColumnText(select, 1);
        if (account == nullptr || !accounts.insert(account).second) {
            later.push_back(key);
        }
    }
    updater.sqlite_finalize(select);
    // A loop that stopped for any reason but the end of the rows leaves the table as it is, so
    // nothing is deleted on the strength of an incomplete read.
    if (rc != SQLITE_DONE) {
        return;
    }
    for (const std::string& key : later) {
        // The type is checked again in the delete, so it can only reach opening balances even if
        // the key was read under other assumptions.
        updater.executeSQL("DELETE FROM transactions WHERE transactionType = 7 AND primaryKey = ?",
                           {fnd::Value(key)});
    }
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_64(DatabaseUpdater& updater) {
    // Repeats the update of step 60 for accounts that became hidden without being deleted since
    // then.
    updater.executeSQL("UPDATE balance SET isHidden = 0 WHERE isDeleted = 0");
}

// MARK: - Steps 66 to 73

void DatabaseMigrations49to79::updateDatabaseFromVersion_66(DatabaseUpdater& updater) {
    // Both tables store the icon as text, so the numbers are compared and written as quoted
    // strings.
    updater.executeSQL("UPDATE balance SET imageName = '1361' WHERE imageName = '1629'");
    updater.executeSQL("UPDATE category SET imageName = '1361' WHERE imageName = '1629'");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_67(DatabaseUpdater& updater) {
    // The links are set only when their periodicities went in, so no row points at nothing.
    if (updater.executeSQL(
            "INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, `count`, "
            "`endDate`) SELECT primaryKey, 0,0, 1, 0 FROM transactions WHERE  "
            "periodicityPrimaryKey = '' AND (transactionClassType = 0 OR  transactionClassType = "
            "3)")) {
        // The new periodicity takes the transaction's own primaryKey as its key, so this link
        // needs no lookup: transaction A1 gets periodicity A1 with type 0 and count 1. The WHERE
        // must stay identical to that of the INSERT, or links and periodicities would no longer
        // match. Rows whose periodicityPrimaryKey is NULL are not touched by either.
        updater.executeSQL(
            "UPDATE transactions SET periodicityPrimaryKey = primaryKey WHERE  "
            "periodicityPrimaryKey = '' AND (transactionClassType = 0 OR  transactionClassType = "
            "3)");
    }
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_68(DatabaseUpdater& updater) {
    // Merges the two values, so later code finds 0 where either 0 or -1 was stored.
    updater.executeSQL("UPDATE periodicity SET periodicityType = ? WHERE periodicityType = ?",
                       {fnd::Value(int64_t{0}), fnd::Value(int64_t{-1})});
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_69(DatabaseUpdater& updater) {
    // The wide list creates the table and the shorter one copies it, since the old balance table
    // has no online-banking columns to read from.
    rebuildTable(updater, "balance", "__temp__balance_67", balanceColumns69(),
                 {copySQL("balance", "__temp__balance_67", balanceCopiedColumns69())});

    // IF EXISTS lets the step pass on databases where some of these tables were never made or are
    // already gone.
    for (const char* table : {"ofxBankInfo", "balanceIncomeCategory", "balanceOutcomeCategory",
                              "assetsLiabilities", "localNotification"}) {
        updater.executeSQL(std::string("DROP TABLE IF EXISTS `") + table + "`");
    }

    // The OFX and CSV ids become import ids while the old rows are still at hand; the CSV id
    // goes second, so it wins where a row has both.
    const std::string temporary = "__temp__transactions_67";
    // The copy must come first, because the two updates change the rows it inserts. Afterwards a
    // row with ofxId F1 and no csvId has importId F1 and importType 1; one that also has csvId C1
    // ends with C1 and 2. A row with neither keeps '' and 0. The subqueries match old and new rows
    // by primaryKey.
    rebuildTable(
        updater, "transactions", temporary, transactionsColumns69(),
        {copySQL("transactions", temporary, transactionsCopiedColumns69()),
         "UPDATE `transactions` SET `importId` = (SELECT `ofxId` FROM `" + temporary +
             "` AS old WHERE old.primaryKey = transactions.primaryKey), `importType` = 1 WHERE "
             "primaryKey IN (SELECT primaryKey FROM `" +
             temporary + "` WHERE `ofxId` IS NOT NULL AND `ofxId` <> '')",
         "UPDATE `transactions` SET `importId` = (SELECT `csvId` FROM `" + temporary +
             "` AS old WHERE old.primaryKey = transactions.primaryKey), `importType` = 2 WHERE "
             "primaryKey IN (SELECT primaryKey FROM `" +
             temporary + "` WHERE `csvId` IS NOT NULL AND `csvId` <> '')"});

    updater.executeSQL(createTableSQL("onlineCategories", onlineCategoriesColumns()));
    // The check on the symbol leaves the row alone if it holds something other than the plain
    // dollar sign.
    updater.executeSQL("UPDATE `currency` SET `symbol`='$U' WHERE `key`='UYU' AND `symbol`='$'");
    updater.executeSQL("ALTER TABLE `keyWords` ADD COLUMN `isTransfer` INTEGER DEFAULT 0");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_70(DatabaseUpdater& updater) {
    // SQLite applies the default to rows already in the table, so existing sync entries read as
    // 'APP'.
    addColumnIfMissing(updater, "sync", "sourceID", "TEXT DEFAULT 'APP'");
    addColumnIfMissing(updater, "users", "isTransferedToOVS", "INTEGER DEFAULT 0");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_71(DatabaseUpdater& updater) {
    // Removes deleted type 8 transactions when their account is still active, or is deleted but
    // hidden. Those of a deleted account that is not hidden stay, as do rows whose account is not
    // found in balance.
    updater.executeSQL(
        "DELETE FROM transactions WHERE transactionType = 8 AND isDeleted = 1 AND "
        "cashFlowPrimaryKey IN (SELECT primaryKey FROM balance WHERE isDeleted = 0 OR (isDeleted "
        "= 1 AND isHidden = 1))");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_72(DatabaseUpdater& updater) {
    // An existing column means the values were set before, so the updates below are skipped as
    // well and do not overwrite them.
    if (updater.existColumn("decimalPlaces", "currency")) {
        return;
    }
    updater.executeSQL(
        "ALTER TABLE `currency` ADD COLUMN `decimalPlaces` INTEGER NOT NULL DEFAULT 2");
    // These are the exceptions to the default of 2 decimals. Keys without a row in currency match
    // nothing and have no effect.
    const std::pair<const char*, int64_t> places[] = {
        {"BTC", 8}, {"BHD", 3}, {"JOD", 3}, {"OMR", 3}, {"TND", 3}, {"KWD", 3}, {"IQD", 3}};
    for (const auto& [key, decimals] : places) {
        updater.executeSQL("UPDATE `currency` SET `decimalPlaces` = ? WHERE `key` = ?",
                           {fnd::Value(decimals), fnd::Value(key)});
    }
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_73(DatabaseUpdater& updater) {
    // This column is not part of the step 69 layout, so it has to be added after that rebuild; in
    // an earlier step the rebuild would drop it.
    addColumnIfMissing(updater, "balance", "obAccountOwnerUserId", "TEXT DEFAULT ''");
}

// MARK: - Step 74: old online-banking import ids

bool DatabaseMigrations49to79::updateDatabaseFromVersion_74(DatabaseUpdater& updater) {
    // The whole conversion is delegated to ImportIdMigration, with the converter handed in. Its
    // result is returned as the step's own, unlike the other steps in this table.
    return ImportIdMigration(updater, OnlineImportIdConverter::makeConverter()).run();
}

// MARK: - Steps 75 to 79

void DatabaseMigrations49to79::updateDatabaseFromVersion_75(DatabaseUpdater& updater) {
    // The sums and dates of a goal are NOT NULL; a goal that has not been reached holds 0 for its
    // achievement fields by default, not NULL.
    updater.executeSQL(
        "CREATE TABLE `goal` (`primaryKey` TEXT PRIMARY KEY, `name` TEXT NOT NULL, `imageName` "
        "TEXT NOT NULL, `type` INTEGER NOT NULL, `periodicityType` INTEGER NOT NULL, "
        "`isAllCategories` INTEGER NOT NULL DEFAULT (0), `sum` REAL NOT NULL, `currencyKey` TEXT "
        "NOT NULL, `creationDate` REAL NOT NULL, `isCompleted` INTEGER NOT NULL DEFAULT (0), "
        "`achievementSum` REAL NOT NULL DEFAULT (0), `achievementDate` REAL NOT NULL DEFAULT "
        "(0))");
    // The two link tables use the pair of keys as primary key, so one account or category can be
    // tied to a goal only once, while it may still belong to several goals.
    updater.executeSQL(
        "CREATE TABLE `goal_balance` (`goalPrimaryKey` TEXT NOT NULL, `balancePrimaryKey` TEXT "
        "NOT NULL, PRIMARY KEY (`goalPrimaryKey`, `balancePrimaryKey`))");
    updater.executeSQL(
        "CREATE TABLE `goal_category` (`goalPrimaryKey` TEXT NOT NULL, `categoryPrimaryKey` TEXT "
        "NOT NULL, PRIMARY KEY (`goalPrimaryKey`, `categoryPrimaryKey`))");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_76(DatabaseUpdater& updater) {
    // Sets the values outright instead of checking them first. The three-decimal keys and BTC
    // repeat step 72, which changes nothing for rows that still hold those values; the remaining
    // eight-decimal keys are new here.
    static const char* const kThreePlaces[] = {"BHD", "JOD", "OMR", "TND", "KWD", "IQD"};
    static const char* const kEightPlaces[] = {
        "BTC",  "1INCH", "AAVE", "ADA",   "ALGO",  "ANKR", "ATOM", "BAL",  "BAND", "BAT",  "BCH",
        "BNT",  "BSV",   "COMP", "CRV",   "CVC",   "DAI",  "DASH", "DNT",  "ENJ",  "EOS",  "ETC",
        "ETH",  "ETH2",  "FIL",  "FORTH", "GBX",   "GRT",  "IMP",  "KNC",  "LINK", "LRC",  "LTC",
        "MANA", "MATIC", "MKR",  "NKN",   "NMR",   "NU",   "OGN",  "OMG",  "OXT",  "REN",  "REP",
        "SKL",  "SNX",   "STN",  "STORJ", "SUSHI", "UMA",  "UNI",  "USDC", "USDT", "WBTC", "XAG",
        "XAU",  "XLM",   "XPD",  "XPT",   "XRP",   "XTZ",  "YFI",  "ZEC",  "ZRX",
    };
    const char* sql = "UPDATE `currency` SET `decimalPlaces` = ? WHERE `key` = ?";
    for (const char* key : kThreePlaces) {
        updater.executeSQL(sql, {fnd::Value(int64_t{3}), fnd::Value(key)});
    }
    for (const char* key : kEightPlaces) {
        updater.executeSQL(sql, {fnd::Value(int64_t{8}), fnd::Value(key)});
    }
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_77(DatabaseUpdater& updater) {
    // Added by a plain ALTER after step 69, whose rebuilt transactions table does not include the
    // column.
    updater.executeSQL("ALTER TABLE `transactions` ADD COLUMN `obTransactionId` TEXT DEFAULT ''");
    // The category id is the primary key, so each one maps to a single category of the user. Step
    // 79 drops this table and replaces it with a match by name and direction.
    updater.executeSQL(
        "CREATE TABLE `plaidCategory` (`plaidCategoryId` TEXT PRIMARY KEY NOT NULL, "
        "`categoryPrimaryKey` TEXT NOT NULL)");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_78(DatabaseUpdater& updater) {
    // Rows already in balance get an empty string, so the column does not start out as NULL.
    addColumnIfMissing(updater, "balance", "obCursor", "TEXT DEFAULT ''");
}

void DatabaseMigrations49to79::updateDatabaseFromVersion_79(DatabaseUpdater& updater) {
    // There is no IF EXISTS here, so the statement counts on step 77 having created the table. Its
    // contents are not carried over; the new matches are built from keywords instead.
    updater.executeSQL("DROP TABLE `plaidCategory`");
    // Name and direction form the key together, so the same text can lead to one category for
    // isIncome 0 and another for 1.
    updater.executeSQL(
        "CREATE TABLE `onlineCategoryMatch` (`categoryName` TEXT, `isIncome` INTEGER "
        "CHECK(isIncome BETWEEN 0 AND 1), `categoryPrimaryKey` TEXT NOT NULL, "
        "PRIMARY KEY(`categoryName`, `isIncome`))");
    // Two keywords of different categories may name the same provider text and direction; the
    // earliest keyword wins and the others are passed over, so one clash does not cost every
    // other match.
    updater.executeSQL(
        "INSERT OR IGNORE INTO `onlineCategoryMatch` ('categoryName','isIncome',"
        "'categoryPrimaryKey') SELECT onlineCategory.category, case category.flowType when 2 "
        "then 0 else 1 end isIncome, keyWords.categoryId FROM (SELECT DISTINCT "
        "onlineCategories.category FROM onlineCategories INNER JOIN transactions ON "
        "transactions.importId=onlineCategories.primaryKey WHERE onlineCategories.category IS "
        "NOT NULL AND onlineCategories.category <> '' AND transactions.importType=3) as "
        "onlineCategory LEFT JOIN keyWords ON onlineCategory.category=keyWords.keyWord LEFT JOIN "
        "category ON keyWords.categoryId=category.primaryKey WHERE keyWords.categoryId IS NOT "
        "NULL AND keyWords.categoryId <> '' AND category.flowType BETWEEN 1 AND 2 AND "
        "category.isDeleted=0 ORDER BY onlineCategory.category, keyWords.rowid");
}

}  // namespace orv
