/*
 * Builds profile databases at versions 1, 31 and 41 and hands back an open connection, or null
 * when opening or any SQL failed. The version 1 fixture runs its schema and fixed rows as one
 * script, then adds generated rows through prepared statements in a second transaction; the later
 * versions are written as one script of text and run in one transaction. Generated rows follow
 * from their index and the caller's sizes, without clock or chance, so equal sizes give equal
 * rows. Rows find each other by keys made from indexes, such as `CF-0` or `a4`, so generators and
 * fixed rows must agree on these forms.
 */
#pragma once

// Profile databases as the oldest editions left them, for the migration tests and benchmarks.
//
// Version 1 (`LegacyProfileFixture`), the oldest layout the migration starts from: account
// tables per kind with type tables of their own, income and expense budget items, the table
// `transaction` and the built-in transaction types. The columns the first steps read by position
// are where those steps look for them: the first, second and fifth of `income` and `outcome`
// (key, amount, type key), the first three of the type tables (key, name, image). Date texts
// come in both stored forms, the 25-character one and the 12-hour one of 28 characters, written
// in the zone the tests set (kTimeZone). The rows are made by a generator that takes counts, so
// the same fixture serves small tests and a large migration; they go in through prepared
// statements in one transaction.
//
// Versions 31 and 41 (`LegacyProfileFixture31`): at 31 three account tables, amounts never
// rounded, dates kept as text; at 41 one `balance` table, transaction dates as whole seconds,
// the other dates still text; rows in every table the steps between them touch. Counts are
// chosen by the caller; dates are written in a chosen zone offset, in the 25-character form and,
// for every seventh transaction, the 12-hour 28-character form.
//
// Keys of the rows the steps add come from the driver's key maker; `stepKeys()` makes them of
// the step and a counter, so that a resumed run writes the keys a clean one does.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/SQLiteConnection.h"
#include "app/core/storage/testing/Version49Fixture.h"

namespace orv::testing {

// How many rows the generator makes.
struct LegacyProfileSize {
    // Kind, account, date and planned flag all come from the row's index, so with the other counts
    // unchanged a larger number adds rows after the same beginning.
    int transactions = 12;
    // Must be above zero when there are transactions, which pick their account by the remainder of
    // this count. With a single account a transfer names the same one on both sides.
    int accounts = 3;
    // Half become income items, rounded down, and the rest expense items: 5 gives 2 and 3.
    int budgetItems = 4;
};

// Holds no state. `create` is the usual way in; the schema, the fixed rows and the date helpers
// are public too, so a test can work out what a generated row must contain.
class LegacyProfileFixture {
public:
    // The zone the date texts of the rows are written in.
    static constexpr const char* kTimeZone = "Europe/Berlin";

    using Size = LegacyProfileSize;

    static const char* schemaSQL() {
        // The type rows are inserted without a column list, so their values depend on the column
        // order of `transactionType`. The keys of the first three types are repeated in
        // generateRows(), so the two places must change together.
        return R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER);
CREATE TABLE `cashFlowType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `assetsType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `liabilitiesType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
    `imageName` TEXT);
CREATE TABLE `incomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `outcomeType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT, `imageName` TEXT);
CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0,
    `cashFlowTypePrimaryKey` TEXT);
CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
    `isDeleted` INTEGER DEFAULT 0, `assetsTypePrimaryKey` TEXT);
CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
    `isDeleted` INTEGER DEFAULT 0, `liabilitiesTypePrimaryKey` TEXT);
CREATE TABLE `income` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `date` TEXT, `incomeTypePrimaryKey` TEXT);
CREATE TABLE `outcome` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `date` TEXT, `outcomeTypePrimaryKey` TEXT);
CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
    `imageName` TEXT, `identifier` INTEGER);
CREATE TABLE `transaction` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `count` INTEGER NOT NULL DEFAULT 0, `description` TEXT, `date` TEXT,
    `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT,
    `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT, `assetsTypePrimaryKey` TEXT,
    `liabilitiesTypePrimaryKey` TEXT, `outcomePrimaryKey` TEXT, `incomePrimaryKey` TEXT,
    `registered` INTEGER DEFAULT 1);
INSERT INTO `service` (`versionNumber`) VALUES (1);
INSERT INTO `transactionType` VALUES
    ('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '101', 0),
    ('24715B86-D04C-48E5-9D64-97C7281ECDF4', 'Income', '102', 1),
    ('544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'Transfer', '103', 2),
    ('18FA1777-6B4C-497D-83FE-8AA32E54D470', 'Purchase', '104', 3),
    ('8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', 'Sale', '105', 4),
    ('09867C96-F234-4B34-8A3B-E907F087D318', 'Borrowing', '106', 5),
    ('34B65126-F1C7-4093-B3A3-704AB4130CFC', 'Repayment', '107', 6);
)sql";
    }

    // The reference rows: type tables with a name twice (step 1), an asset and a liability.
    static const char* referenceRowsSQL() {
        // Each repeated name has a row that refers to it: the liability points to LT-2, the second
        // `Loan`, and the generated accounts spread over CT-1 to CT-3, two of which are `Wallet`.
        // The January and February dates carry the winter offset +0100, unlike the generated ones
        // in May.
        return R"sql(
INSERT INTO `cashFlowType` VALUES ('CT-1', 'Wallet', '201'), ('CT-2', 'Bank', '202'),
    ('CT-3', 'Wallet', '203');
INSERT INTO `assetsType` VALUES ('AT-1', 'House', '211');
INSERT INTO `liabilitiesType` VALUES ('LT-1', 'Loan', '221'), ('LT-2', 'Loan', '222');
INSERT INTO `incomeType` VALUES ('IT-1', 'Salary', '231');
INSERT INTO `outcomeType` VALUES ('OT-1', 'Food', '241'), ('OT-2', 'Rent', '242');
INSERT INTO `assets` VALUES ('AS-1', 250000, 1, 'flat', '2013-01-15 10:00:00 +0100', 0, 'AT-1');
INSERT INTO `liabilities` VALUES ('LB-1', 120000, 1, 'mortgage', '2013-02-01 09:00:00 AM +0100',
    0, 'LT-2');
)sql";
    }

    // The wall clock of generated row `i`: a day of May 2013, in summer time (+0200).
    struct WallClock {
        // 1 to 28.
        int day;
        // On the 24-hour clock, 8 to 19, so mornings and afternoons both occur.
        int hour;
        int minute;
    };
    // The +0200 that dateText() writes, as 7200 seconds: subtracting it from the wall clock gives
    // UTC. It must change together with the offset in the text.
    static constexpr int kGeneratedOffsetSeconds = 2 * 3600;

    // Row 30 gives day 1 + 30 % 28 = 3, hour 8 + 30 % 12 = 14 and minute 30. The three cycles meet
    // again after 420 rows, so from row 420 on the dates repeat.
    static WallClock wallClock(int i) { return {1 + i % 28, 8 + i % 12, i % 60}; }

    // The date text of generated row `i`: every other one in the 12-hour form.
    static std::string dateText(int i) {
        const WallClock wall = wallClock(i);
        char text[40];
        // Even rows take the 24-hour form: row 30 reads "2013-05-03 14:30:00 +0200", 25
        // characters.
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "2013-05-%02d %02d:%02d:00 +0200", wall.day, wall.hour,
                          wall.minute);
        } else {
            // A 12-hour clock has no hour 0, so a remainder of 0 is written as 12. Row 5, at 13:05
            // on the 6th, becomes "2013-05-06 01:05:00 PM +0200".
            const int clock = wall.hour % 12 == 0 ? 12 : wall.hour % 12;
            std::snprintf(text, sizeof text, "2013-05-%02d %02d:%02d:00 %s +0200", wall.day, clock,
                          wall.minute, wall.hour < 12 ? "AM" : "PM");
        }
        return text;
    }

    // Creates the database at version 1 and answers an open connection to it; `withRows`
    // adds the reference rows and the generated ones.
    static SQLiteConnectionPtr create(const std::filesystem::path& path, bool withRows = true,
                                      Size size = {}) {
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
        if (!connection) {
            return nullptr;
        }
        // The schema and the fixed rows share one transaction, which must be committed before
        // generateRows() starts its own: SQLite refuses a BEGIN inside an open transaction.
        std::string sql = "BEGIN;";
        sql += schemaSQL();
        if (withRows) {
            sql += referenceRowsSQL();
        }
        sql += "COMMIT;";
        // Generated rows are tried only after the script succeeded, since they need its tables. On
        // failure the caller gets null, but nothing here removes the database file.
        if (!Version49Fixture::execute(*connection, sql) ||
            (withRows && !generateRows(*connection, size))) {
            return nullptr;
        }
        return connection;
    }

    // Accounts, budget items (half income, half expense) and transactions, the expense and
    // income ones on the budget items, every fifth planned (`registered` 0).
    static bool generateRows(SQLiteConnection& connection, const Size& size) {
        // Held from BEGIN to COMMIT, so that other users of the connection who take this mutex
        // cannot write into the open transaction.
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        sqlite3* db = connection.pDb();
        // Carries success through the whole function. Once it is false the later inserts are
        // skipped and the end rolls back.
        bool done = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        // Prepares `sql` once and runs it `count` times, with `bind` filling the parameters for
        // row i. After an earlier failure nothing is prepared and the statement stays null, which
        // sqlite3_finalize accepts. A count of 0 still prepares the statement, so wrong SQL fails
        // even without rows.
        auto run = [&](const char* sql, int count, auto bind) {
            sqlite3_stmt* statement = nullptr;
            done = done && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
            for (int i = 0; done && i < count; ++i) {
                bind(statement, i);
                done = sqlite3_step(statement) == SQLITE_DONE;
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so this comes before the next row is bound.
                sqlite3_reset(statement);
                // Reset keeps the old bindings, and the transaction rows leave some parameters
                // unbound. Without clearing, the second account of transfer row 2 would still be
                // set for expense row 3.
                sqlite3_clear_bindings(statement);
            }
            sqlite3_finalize(statement);
        };
        auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
            // SQLITE_TRANSIENT makes SQLite copy the text at once. The values passed are mostly
            // temporaries that are gone before the statement is stepped.
            sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
        };
        // Integer division: a single budget item gives no income item and one expense item, which
        // is why the key bindings further down check for a count of zero.
        const int incomes = size.budgetItems / 2;
        const int outcomes = size.budgetItems - incomes;
        // The type key cycles through CT-1, CT-2 and CT-3 of the fixed rows. The sums are
        // multiples of 100.25 (100.25, 200.5, 300.75); quarters have an exact binary form, so
        // small sums can be compared without a tolerance.
        run("INSERT INTO `cashFlow` VALUES (?, ?, ?, ?, 0, ?)", size.accounts,
            [&](sqlite3_stmt* s, int i) {
                text(s, 1, "CF-" + std::to_string(i));
                sqlite3_bind_double(s, 2, 100.25 * (i + 1));
                text(s, 3, "account " + std::to_string(i));
                text(s, 4, dateText(i));
                text(s, 5, "CT-" + std::to_string(1 + i % 3));
            });
        // All income items share IT-1, the one income type among the fixed rows, so the key is
        // written into the SQL and four parameters remain.
        run("INSERT INTO `income` VALUES (?, ?, ?, ?, 'IT-1')", incomes, [&](sqlite3_stmt* s, int i) {
            text(s, 1, "IN-" + std::to_string(i));
            sqlite3_bind_double(s, 2, 1500.5 + i);
            text(s, 3, "salary " + std::to_string(i));
            text(s, 4, dateText(i));
        });
        run("INSERT INTO `outcome` VALUES (?, ?, ?, ?, ?)", outcomes, [&](sqlite3_stmt* s, int i) {
            text(s, 1, "OUT-" + std::to_string(i));
            sqlite3_bind_double(s, 2, 300.75 + i);
            text(s, 3, "spending " + std::to_string(i));
            text(s, 4, dateText(i));
            text(s, 5, i % 2 == 0 ? "OT-1" : "OT-2");
        });
        // Expense, income and transfer, with the keys that schemaSQL() gives them; the position in
        // this array is the `kind` computed below.
        static const char* const kTypes[] = {"CEAFD00D-D319-4311-B405-A58CC28848D6",
                                              "24715B86-D04C-48E5-9D64-97C7281ECDF4",
                                              "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E"};
        // Parameters 7, 8 and 9 hold the second account, the expense item and the income item.
        // Each is bound for one kind of row only and is NULL otherwise. The asset and liability
        // columns are not listed, so they stay NULL as well.
        run("INSERT INTO `transaction` (`primaryKey`, `sum`, `count`, `description`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`outcomePrimaryKey`, `incomePrimaryKey`, `registered`) VALUES (?, ?, 0, ?, ?, ?, ?, "
            "?, ?, ?, ?)",
            size.transactions, [&](sqlite3_stmt* s, int i) {
                // With the default counts, row 4 is income of 14.5 on CF-1 and item IN-0, and row
                // 5 is a planned transfer of 15.5 from CF-2 to CF-0.
                const int kind = i % 3;
                text(s, 1, "TR-" + std::to_string(i));
                sqlite3_bind_double(s, 2, 10.5 + i % 97);
                text(s, 3, "transaction " + std::to_string(i));
                text(s, 4, dateText(i));
                text(s, 5, kTypes[kind]);
                text(s, 6, "CF-" + std::to_string(i % size.accounts));
                // The next account in the cycle; after the last one it goes back to CF-0.
                if (kind == 2) {
                    text(s, 7, "CF-" + std::to_string((i + 1) % size.accounts));
                }
                // The count check keeps the remainder from dividing by zero; without expense items
                // the row has no item key.
                if (kind == 0 && outcomes > 0) {
                    text(s, 8, "OUT-" + std::to_string(i % outcomes));
                }
                if (kind == 1 && incomes > 0) {
                    text(s, 9, "IN-" + std::to_string(i % incomes));
                }
                // Rows 0, 5, 10 and so on get 0, which marks them as planned.
                sqlite3_bind_int(s, 10, i % 5 == 0 ? 0 : 1);
            });
        // A failed COMMIT also makes the answer false. The result of the ROLLBACK is ignored
        // because failure is already certain, and it may have nothing to undo if BEGIN was what
        // failed.
        if (done) {
            done = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return done;
    }

    // Keys made of the step and a counter ("k24-3"): a step run again writes the same keys.
    static DatabaseUpdater::KeyMaker stepKeys() {
        // Captures nothing, so a key depends on the step and the counter alone, and neither
        // earlier calls nor a restart can change it.
        return [](int32_t step, int32_t counter) {
            return "k" + std::to_string(step) + "-" + std::to_string(counter);
        };
    }
};

// Builds each database as a single string of SQL, the schema first and then the rows, which the
// private create() runs. The row functions name tables and columns of the schema for the same
// version, so a changed column must be changed in both.
class LegacyProfileFixture31 {
public:
    struct Sizes {
        // The numbered rows `t0`, `t1` and so on. Opening balances and the rent plan come in
        // addition to these.
        int transactions = 60;
        // Account i has the key `a` and its index, and i % 4 chooses its kind: 8 gives two
        // accounts of each.
        int accounts = 8;
        // Monthly items `plan0`, `plan1` and so on, all for the category `food`.
        int budgetItems = 4;
        // The offset every date text is written in ("+0300", "-0130", ...).
        std::string zone = "+0300";
    };

    // The tables versions 31 and 41 have alike.
    static std::string sharedTablesSQL() {
        // Both schemas begin with this text, so an edit here changes version 31 and version 41
        // alike.
        return R"sql(
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
    `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
    `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
    `isGeneral` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY  NOT NULL,
    `parentPrimaryKey` TEXT NOT NULL  DEFAULT '', `sum` REAL NOT NULL  DEFAULT 0.0,
    `beginDate` TEXT NOT NULL  DEFAULT '', `endDate` TEXT NOT NULL  DEFAULT '',
    `periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1,
    `currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '',
    `payeePrimaryKey` TEXT DEFAULT '');
CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
    `imageName` TEXT, `identifier` INTEGER);
CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL , `keyWord` TEXT NOT NULL PRIMARY KEY );
CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL ,
    `liabilitiesPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
)sql";
    }

    // The tables at version 31, as step 30 leaves them, with the `service` row and the
    // transaction types.
    static std::string schemaSQL31() {
        // The type rows are appended last because their table must exist first. Being part of the
        // schema here, they are also in the database that createEmpty31() makes; at version 41
        // they come with the rows instead.
        return sharedTablesSQL() + R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT DEFAULT '' ,
    `versionName` TEXT DEFAULT '');
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '');
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL ,
    `imageName` TEXT, `email` TEXT, `description` TEXT);
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER NOT NULL);
CREATE TABLE `ofxFile` (`primaryKey` TEXT PRIMARY KEY  NOT NULL,
    `fileName` TEXT NOT NULL DEFAULT '', `loadDate` TEXT NOT NULL DEFAULT '',
    `lastUseDate` TEXT NOT NULL DEFAULT '', `recordsCount` INTEGER DEFAULT 0,
    `importedRecordsCount` INTEGER DEFAULT 0);
CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL , `SIC` TEXT  NOT NULL DEFAULT '',
    `TRTYPE` TEXT  NOT NULL DEFAULT '' , `PAYEEID` TEXT  NOT NULL DEFAULT '',
    `PAYEE` TEXT  NOT NULL DEFAULT '', `MEMO` TEXT  NOT NULL DEFAULT '',
    `onlineAccountId` TEXT  NOT NULL DEFAULT '',`date` TEXT  NOT NULL DEFAULT '');
CREATE TABLE `assets` (`primaryKey` TEXT PRIMARY KEY  NOT NULL, `sum` REAL NOT NULL  DEFAULT 0,
    `count` INTEGER NOT NULL  DEFAULT 0, `description` TEXT,`date` TEXT,
    `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '',
    `isQuantitative` INTEGER DEFAULT 1, `indexNumber` INTEGER DEFAULT 0,
    `balanceType` INTEGER DEFAULT 1, `cashFlowPrimaryKey` TEXT,`name` TEXT DEFAULT '',
    `imageName` TEXT DEFAULT '');
CREATE TABLE `cashFlow` (`primaryKey` TEXT PRIMARY KEY  NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `date` TEXT, `isDeleted` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0,
    `balanceType` INTEGER DEFAULT 0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '',
    `ofxAccountId` TEXT DEFAULT '', `ofxBankId` TEXT DEFAULT '');
CREATE TABLE `liabilities` (`primaryKey` TEXT PRIMARY KEY  NOT NULL ,
    `sum` REAL NOT NULL  DEFAULT 0 , `count` INTEGER NOT NULL  DEFAULT 0 , `description` TEXT,
    `date` TEXT, `isDeleted` INTEGER DEFAULT 0 , `currencyKey` TEXT DEFAULT '' ,
    `isQuantitative` INTEGER DEFAULT 1 , `indexNumber` INTEGER DEFAULT 0 ,
    `balanceType` INTEGER DEFAULT 2 , `cashFlowPrimaryKey` TEXT,
    `limitSum` REAL NOT NULL  DEFAULT 0.0 , `name` TEXT DEFAULT '' ,
    `imageName` TEXT DEFAULT '' );
CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY  NOT NULL,
    `sum` REAL NOT NULL  DEFAULT 0, `count` INTEGER NOT NULL  DEFAULT 0, `description` TEXT,
    `date` TEXT, `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT,
    `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT,
    `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0,
    `interest` REAL NOT NULL  DEFAULT 0.0, `principal` REAL NOT NULL  DEFAULT 0.0,
    `extraPayment` REAL NOT NULL  DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1,
    `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '',
    `planDate` TEXT DEFAULT '');
INSERT INTO `service` VALUES (31, '2013-04-20 10:00:00 +0300', '3.0');
)sql" + std::string(Version49Fixture::transactionTypesSQL());
    }

    // The date text of day `day` after 1 March 2013 at `hour`:`minute`, in `zone`; the 12-hour
    // form when `twelveHour`.
    static std::string dateText(int day, int hour, int minute, const std::string& zone,
                                bool twelveHour = false) {
        using namespace std::chrono;
        // The days are added on the calendar and turned back into year, month and day, so month
        // ends come out right: day 2 is 3 March and day 31 is 1 April. The zone is merely
        // appended; hour and minute are taken as the wall clock there and are not converted.
        const year_month_day ymd{sys_days{year{2013} / March / 1} + days{day}};
        const int y = int(ymd.year());
        const unsigned month = unsigned(ymd.month());
        const unsigned d = unsigned(ymd.day());
        char text[40];
        if (twelveHour) {
            // Midnight and noon both have the remainder 0 and are written as 12, with AM or PM
            // telling them apart. Transaction 3 falls at noon in this form: "12:03:00 PM".
            const int h12 = hour % 12 == 0 ? 12 : hour % 12;
            std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:00 %s %s", y, month, d, h12,
                          minute, hour < 12 ? "AM" : "PM", zone.c_str());
        } else {
            std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:00 %s", y, month, d, hour,
                          minute, zone.c_str());
        }
        return text;
    }

    // Rows in every table steps 31 to 39 touch. Accounts cycle through four kinds: a cash
    // account, an asset kept as such, a liability kept as such and a credit card (a liability
    // with its `cashFlow` twin); the first asset and the first liability count units.
    static std::string rowsSQL31(const Sizes& sizes) {
        const std::string& z = sizes.zone;
        // The tables declare no foreign keys, so a row may name another that is written later, as
        // `balanceIncomeCategory` does here with account `a0`.
        std::string sql =
            "INSERT INTO currency VALUES ('USD', 'Dollar', '$', 1, 1, 1, 1), ('EUR', 'Euro', "
            "'\xE2\x82\xAC', 0.8, 0, 1, 1);\n"
            "INSERT INTO category (primaryKey, name, imageName, flowType, parentPrimaryKey, "
            "description) VALUES ('food', 'Food', '', 2, '', ''), ('salary', 'Salary', '', 1, "
            "'', ''), ('cafe', 'Cafe', '', 2, 'food', 'out');\n"
            "INSERT INTO classType VALUES ('work', 'Work', '', 0);\n"
            "INSERT INTO payee VALUES ('shop', 'Shop', '', '', '');\n"
            "INSERT INTO keyWords VALUES ('food', 'groceries');\n"
            "INSERT INTO ofxFile (primaryKey, fileName) VALUES ('file', 'a.ofx');\n"
            "INSERT INTO ofx (FITID, SIC, PAYEE, date) VALUES ('FIT-1', '5812', 'Cafe', '" +
            dateText(2, 12, 0, z) +
            "');\n"
            "INSERT INTO periodicity VALUES ('once', 0, 0, 1), ('monthly', 4, 0, 1), "
            "('weekly', 2, 0, 1);\n"
            "INSERT INTO balanceIncomeCategory VALUES ('a0', 'salary');\n";
        // The amounts have three decimals, 100.125 for `plan0`, so a step that rounds to cents has
        // something to change. The rows for version 41 carry 100.13 instead. The end date is
        // empty, not NULL, since the column is NOT NULL.
        for (int i = 0; i < sizes.budgetItems; ++i) {
            sql +=
                "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, endDate, "
                "periodicityPrimaryKey) VALUES ('plan" +
                std::to_string(i) + "', 'food', " + std::to_string(100 + i) + ".125, '" +
                dateText(0, 0, 0, z) +
                "', '', "
                "'monthly');\n";
        }
        // The index also goes into `indexNumber`, which keeps the order of the accounts even
        // though they are spread over three tables.
        for (int i = 0; i < sizes.accounts; ++i) {
            const std::string key = "a" + std::to_string(i);
            const std::string name = "'Account " + std::to_string(i) + "'";
            const std::string index = std::to_string(i);
            switch (i % 4) {
                case 0:
                    // The sum ends in half a cent, 1000.005 for `a0`, the borderline case for
                    // rounding to two decimals.
                    sql +=
                        "INSERT INTO cashFlow (primaryKey, sum, date, currencyKey, indexNumber, "
                        "balanceType, name) VALUES ('" +
                        key + "', " + std::to_string(1000 + i) + ".005, '" + dateText(0, 9, 0, z) +
                        "', 'USD', " + index + ", 0, " + name + ");\n";
                    break;
                case 1:
                    // `a1` counts units, with sum 25, count 4 and the flag `isQuantitative` set.
                    // Later assets such as `a5` hold a plain amount of 5000.333 with count 0 and
                    // the flag off, so both forms are present once there are six accounts.
                    sql +=
                        "INSERT INTO assets (primaryKey, sum, count, date, currencyKey, "
                        "isQuantitative, indexNumber, balanceType, name) VALUES ('" +
                        key + "', " + (i == 1 ? "25, 4" : "5000.333, 0") + ", '" +
                        dateText(0, 9, 0, z) + "', 'USD', " + (i == 1 ? "1" : "0") + ", " + index +
                        ", 1, " + name + ");\n";
                    break;
                case 2:
                    // The same split as for assets: `a2` has sum 10 and count 3, and `a6` a plain
                    // 2000.555. A limit of 0 sets these apart from the credit card below.
                    sql +=
                        "INSERT INTO liabilities (primaryKey, sum, count, date, currencyKey, "
                        "isQuantitative, indexNumber, balanceType, limitSum, name) VALUES ('" +
                        key + "', " + (i == 2 ? "10, 3" : "2000.555, 0") + ", '" +
                        dateText(0, 9, 0, z) + "', 'USD', " + (i == 2 ? "1" : "0") + ", " + index +
                        ", 2, 0, " + name + ");\n";
                    break;
                default:
                    // A card is two rows: the liability `a3` with the limit of 1000, and the
                    // `cashFlow` row `a3-card` with sum 0. `cashFlowPrimaryKey` is left unset, so
                    // the pair is tied by the key's beginning and by the same name, index and
                    // currency. Both rows take a `balanceType` that differs from their column's
                    // default.
                    sql +=
                        "INSERT INTO liabilities (primaryKey, sum, count, date, currencyKey, "
                        "isQuantitative, indexNumber, balanceType, limitSum, name) VALUES ('" +
                        key + "', 150.25, 0, '" + dateText(0, 9, 0, z) + "', 'USD', 0, " + index +
                        ", 1, 1000, " + name +
                        ");\n"
                        "INSERT INTO cashFlow (primaryKey, sum, date, currencyKey, indexNumber, "
                        "balanceType, name) VALUES ('" +
                        key + "-card', 0, '" + dateText(0, 9, 0, z) + "', 'USD', " + index +
                        ", 2, " + name + ");\n";
                    break;
            }
        }
        sql += transactionRowsSQL(sizes);
        return sql;
    }

    // The transactions: mostly expenses, income and transfers of the cash accounts, with asset
    // purchases and sales, liability increases and repayments, opening balances and planned
    // rows in between.
    static std::string transactionRowsSQL(const Sizes& sizes) {
        // The position in this array is the `type` computed in the loop: expense, income,
        // transfer, purchase, sale, borrowing, repayment. The last entry is used for the opening
        // balances after the loop.
        static const char* const kTypes[] = {
            "CEAFD00D-D319-4311-B405-A58CC28848D6", "24715B86-D04C-48E5-9D64-97C7281ECDF4",
            "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E", "18FA1777-6B4C-497D-83FE-8AA32E54D470",
            "8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC", "09867C96-F234-4B34-8A3B-E907F087D318",
            "34B65126-F1C7-4093-B3A3-704AB4130CFC", "F3A0E5DC-2BED-11DE-A1C2-7DA455D89593",
        };
        // Cash accounts sit at indexes 0, 4, 8 and so on, so this is the number of accounts
        // divided by four and rounded up: 8 gives 2 (`a0` and `a4`), 9 gives 3. The lower bound of
        // 1 keeps the remainders in the loop from dividing by zero when there are no accounts.
        const int cashAccounts = std::max(1, (sizes.accounts + 3) / 4);
        // One INSERT takes all numbered rows. Without transactions it is left out, because VALUES
        // with no rows after it is a syntax error.
        std::string sql =
            sizes.transactions == 0
                ? ""
                : "INSERT INTO transactions (primaryKey, sum, count, date, "
                  "transactionTypePrimaryKey, "
                  "cashFlowPrimaryKey, secondCashFlowPrimaryKey, assetsPrimaryKey, "
                  "liabilitiesPrimaryKey, secondSum, categoryPrimaryKey, principal, extraPayment, "
                  "transactionClassType, isBalanceChange, periodicityPrimaryKey, planPrimaryKey, "
                  "planDate) VALUES\n";
        for (int i = 0; i < sizes.transactions; ++i) {
            // Multiplying by four lands on cash accounts only. With two of them row 3 uses `a4`,
            // and `a0` is the other side; with one, both sides are `a0`.
            const std::string cash = "a" + std::to_string(4 * (i % cashAccounts));
            const std::string other = "a" + std::to_string(4 * ((i + 1) % cashAccounts));
            const int kind = i % 20;
            // Out of 20 rows in a row, ten are expenses, four income and two transfers. Kinds 16
            // to 19 become types 3 to 6, one row each of purchase, sale, borrowing and repayment,
            // so at least 20 transactions are needed to meet every type.
            int type = kind < 10 ? 0 : kind < 14 ? 1 : kind < 16 ? 2 : kind - 13;
            const bool twelveHour = i % 7 == 3;
            // Dates advance three days a row within 280 days: row 93 falls on day 280 and row 94
            // goes back to day 3. In larger sets the order of the keys is therefore not the order
            // of the dates.
            const std::string date =
                dateText((i * 3) % 280 + 1, 9 + i % 12, i % 60, sizes.zone, twelveHour);
            // These hold SQL literals with their quotes, so an absent key is written as an empty
            // string and not as NULL.
            std::string asset = "''";
            std::string liability = "''";
            std::string second = "''";
            // The eighths give up to three decimals: row 3 has 10 + 3 + 0.375 = 13.375, again an
            // amount that is not in whole cents.
            double sum = 10 + (i % 97) + 0.125 * (i % 5);
            double secondSum = 0;
            if (type == 2) {
                second = "'" + other + "'";
                // Both sides of a transfer move the same amount.
                secondSum = sum;
            }
            // `a1` exists only with two accounts or more; with fewer the row keeps its type but
            // names no asset.
            if ((type == 3 || type == 4) && sizes.accounts > 1) {
                asset = "'a1'";
            }
            // Likewise `a2` needs a third account.
            if ((type == 5 || type == 6) && sizes.accounts > 2) {
                liability = "'a2'";
            }
            if (type == 7) {
                type = 0;  // opening balances come once per account below
            }
            // Rows 49, 99 and so on are marked as planned and made monthly below; the others
            // happen once. The default of 60 transactions has one of them, row 49.
            const int classType = i % 50 == 49 ? 1 : 0;
            // The values must stay in the order of the column list above, since nothing else ties
            // them to their columns. Purchases and sales have count 1, the category goes to
            // expenses and income, and a repayment puts its whole sum into `principal`. Purchases
            // and borrowings set `isBalanceChange`. The separator comes before each row but the
            // first, so no comma is left at the end.
            sql += std::string(i ? ",\n" : "") + "('t" + std::to_string(i) + "', " +
                   std::to_string(sum) + ", " + std::to_string(type == 3 || type == 4 ? 1 : 0) +
                   ", '" + date + "', '" + kTypes[type] + "', '" + cash + "', " + second + ", " +
                   asset + ", " + liability + ", " + std::to_string(secondSum) + ", '" +
                   (type <= 1 ? "food" : "") + "', " + (type == 6 ? std::to_string(sum) : "0") +
                   ", 0, " + std::to_string(classType) + ", " +
                   (type == 3 || type == 5 ? "1" : "0") + ", " +
                   (classType ? "'monthly'" : "'once'") + ", '', '')";
        }
        sql += sizes.transactions == 0 ? "" : ";\n";
        // One opening balance for every second cash account, dated after its first row, and a
        // planned monthly row with two occurrences.
        for (int i = 0; i < sizes.accounts; i += 8) {
            // A step of eight passes over every other cash account: `a0` gets an opening balance
            // and `a4` does not. Day 30 is 31 March, well after row 0 on 2 March, so the balance
            // does not come first in the account's history.
            sql +=
                "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
                "cashFlowPrimaryKey, periodicityPrimaryKey) VALUES ('open-a" +
                std::to_string(i) + "', 500, '" + dateText(30, 8, 0, sizes.zone) + "', '" +
                kTypes[7] + "', 'a" + std::to_string(i) + "', 'once');\n";
        }
        // The plan starts on 31 January, a day that February lacks: a month later, counted past
        // the 28th, is 3 March, and a month after that is 3 April. These are the plan dates of the
        // two occurrences, which point to the plan through `planPrimaryKey`. `rent-mar` is dated
        // 31 March but planned for 3 April, so the two dates cannot be mistaken for each other.
        sql +=
            "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
            "cashFlowPrimaryKey, categoryPrimaryKey, transactionClassType, "
            "periodicityPrimaryKey) VALUES ('plan-rent', 700, '2013-01-31 10:00:00 " +
            sizes.zone + "', '" + kTypes[0] +
            "', 'a0', 'food', 1, 'monthly');\n"
            "INSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
            "cashFlowPrimaryKey, categoryPrimaryKey, transactionClassType, planPrimaryKey, "
            "planDate, periodicityPrimaryKey) VALUES ('rent-feb', 700, '2013-03-03 10:00:00 " +
            sizes.zone + "', '" + kTypes[0] +
            "', 'a0', 'food', 0, 'plan-rent', "
            "'2013-03-03 10:00:00 " +
            sizes.zone +
            "', 'once'), ('rent-mar', 700, "
            "'2013-03-31 10:00:00 " +
            sizes.zone + "', '" + kTypes[0] +
            "', 'a0', 'food', 0, "
            "'plan-rent', '2013-04-03 10:00:00 " +
            sizes.zone + "', 'once');\n";
        return sql;
    }

    // Creates a database at version 31 and answers an open connection to it.
    static SQLiteConnectionPtr create31(const std::filesystem::path& path, const Sizes& sizes) {
        return create(path, schemaSQL31() + rowsSQL31(sizes));
    }
    // The tables at version 31 with the transaction types only, for tests that add their rows.
    static SQLiteConnectionPtr createEmpty31(const std::filesystem::path& path) {
        return create(path, schemaSQL31());
    }

    // The tables at version 41, as step 39 leaves them.
    static std::string schemaSQL41() {
        // `date` and `planDate` in `transactions` are still declared TEXT, so SQLite stores a
        // number written there as its digits in text. A step or test that reads them must expect
        // '1362200000' and not an integer. `count` is REAL here, where version 31 has INTEGER.
        return sharedTablesSQL() + R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` TEXT DEFAULT '' ,
    `versionName` TEXT DEFAULT '', DesktopVersion INTEGER DEFAULT 1,
    `syncCount` INTEGER DEFAULT 0, `showLocalNotifications` INTEGER DEFAULT 1,
    `notifiedSettings` INTEGER DEFAULT 0, `autoUpdateCurrency` INTEGER DEFAULT 0);
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY  NOT NULL , `name` TEXT NOT NULL ,
    `imageName` TEXT, `email` TEXT, `description` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER NOT NULL,
    `endDate` TEXT NOT NULL DEFAULT '');
CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, `syncCount` INTEGER DEFAULT 0,
    `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `deletedElements` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
    `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0,
    `itemBalanceAdjasmentID` TEXT DEFAULT '');
CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
    `syncCount` INTEGER DEFAULT 0, `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT,
    `date` TEXT, `transactionTypePrimaryKey` TEXT, `cashFlowPrimaryKey` TEXT,
    `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT, `liabilitiesPrimaryKey` TEXT,
    `secondSum` REAL DEFAULT 0, `categoryPrimaryKey` TEXT DEFAULT '',
    `classTypePrimaryKey` TEXT DEFAULT '', `indexNumber` INTEGER DEFAULT 0,
    `interest` REAL NOT NULL DEFAULT 0.0, `principal` REAL NOT NULL DEFAULT 0.0,
    `extraPayment` REAL NOT NULL DEFAULT 0.0, `isQuantitative` INTEGER DEFAULT 1,
    `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '',
    `planDate` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0,
    `balanceAdjasmentPK` TEXT DEFAULT '');
CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL DEFAULT '',
    `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT '',
    `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '',
    `date` TEXT NOT NULL DEFAULT '');
CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 0,
    `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT DEFAULT '', `fireDate` TEXT NOT NULL,
    `repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '');
INSERT INTO `service` VALUES (41, '2013-04-20 10:00:00 +0300', '3.0', 2, 0, 1, 0, 0);
)sql";
    }

    // Rows at version 41: accounts of the four balance types, transactions with numeric dates
    // (one 0 for a date no form read), plan dates as numbers or empty, budget items and
    // periodicities with text dates, a reminder.
    static std::string rowsSQL41(const Sizes& sizes) {
        const std::string& z = sizes.zone;
        // The types are inserted first because the UPDATE right after works on them. The reminder
        // names `plan-rent`, the last row this function writes. Day 200, the end of the monthly
        // periodicity, is 17 September 2013, and day 60, when the reminder fires, is 30 April.
        std::string sql =
            std::string(Version49Fixture::transactionTypesSQL()) +
            "UPDATE transactionType SET imageName = '' WHERE identifier IN (7, 8);\n"
            "INSERT INTO currency VALUES ('USD', 'Dollar', '$', 1, 1, 1, 1);\n"
            "INSERT INTO category (primaryKey, name, imageName, flowType, parentPrimaryKey, "
            "description) VALUES ('food', 'Food', '', 2, '', ''), ('salary', 'Salary', '', 1, "
            "'', '');\n"
            "INSERT INTO periodicity VALUES ('once', 0, 0, 1, ''), ('monthly', 4, 0, 1, '" +
            dateText(200, 0, 0, z) +
            "');\n"
            "INSERT INTO localNotification VALUES ('reminder', 'plan-rent', '" +
            dateText(60, 9, 0, z) +
            "', 8, 'Food (Expense): $700.00');\n"
            "INSERT INTO ofx VALUES ('FIT-1', '5812', '', '', 'Cafe', '', '" +
            dateText(2, 12, 0, z) + "');\n";
        for (int i = 0; i < sizes.budgetItems; ++i) {
            sql +=
                "INSERT INTO planItem (primaryKey, parentPrimaryKey, sum, beginDate, "
                "periodicityPrimaryKey) VALUES ('plan" +
                std::to_string(i) + "', 'food', " + std::to_string(100 + i) + ".13, '" +
                dateText(0, 0, 0, z) + "', 'monthly');\n";
        }
        // One table now holds all accounts, with the kind in `balanceType`: 0 to 3 in turn. Type 1
        // gets a limit of 1000, the others 0. The keys keep the form used at version 31.
        for (int i = 0; i < sizes.accounts; ++i) {
            sql +=
                "INSERT INTO balance (primaryKey, sum, currencyKey, indexNumber, balanceType, "
                "limitSum, name) VALUES ('a" +
                std::to_string(i) + "', " + std::to_string(1000 + i) + ", 'USD', " +
                std::to_string(i) + ", " + std::to_string(i % 4) + ", " +
                (i % 4 == 1 ? "1000" : "0") + ", 'Account " + std::to_string(i) + "');\n";
        }
        // Keeps the remainders below from dividing by zero; without accounts the rows still name
        // `a0`.
        const int accounts = sizes.accounts > 0 ? sizes.accounts : 1;
        sql +=
            "INSERT INTO transactions (primaryKey, sum, count, date, "
            "transactionTypePrimaryKey, cashFlowPrimaryKey, secondCashFlowPrimaryKey, "
            "secondSum, categoryPrimaryKey, transactionClassType, periodicityPrimaryKey, "
            "planPrimaryKey, planDate) VALUES\n";
        for (int i = 0; i < sizes.transactions; ++i) {
            // Out of ten rows, six are expenses, three income and one a transfer.
            const int type = i % 10 < 6 ? 0 : i % 10 < 9 ? 1 : 2;
            // Dates are an hour apart, starting at 1362200000, which is 2 March 2013, 04:53:20
            // UTC; row 5 alone has 0. Rows 0, 25, 50 and so on belong to `plan-rent`, with a plan
            // date equal to their own date, and the others leave both fields empty. Amounts are
            // joined as text, from 10.5 to 99.5, and a transfer repeats its amount as the second
            // sum.
            sql += std::string(i ? ",\n" : "") + "('t" + std::to_string(i) + "', " +
                   std::to_string(10 + i % 90) + ".5, 0, " +
                   (i == 5 ? "0" : std::to_string(1362200000 + 3600 * i)) + ", '" +
                   (type == 0   ? "CEAFD00D-D319-4311-B405-A58CC28848D6"
                    : type == 1 ? "24715B86-D04C-48E5-9D64-97C7281ECDF4"
                                : "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E") +
                   "', 'a" + std::to_string(i % accounts) + "', " +
                   (type == 2 ? "'a" + std::to_string((i + 1) % accounts) + "'" : "''") + ", " +
                   (type == 2 ? std::to_string(10 + i % 90) + ".5" : "0") + ", " +
                   (type == 2   ? "''"
                    : type == 0 ? "'food'"
                                : "'salary'") +
                   ", 0, 'once', " +
                   (i % 25 == 0 ? "'plan-rent', " + std::to_string(1362200000 + 3600 * i)
                                : std::string("'', ''")) +
                   ")";
        }
        // The leading semicolon ends the list of rows above. The date is 31 January 2013, 07:00
        // UTC, the same moment as the version 31 plan at the default offset +0300; being a fixed
        // number, it does not follow `zone`.
        sql +=
            ";\nINSERT INTO transactions (primaryKey, sum, date, transactionTypePrimaryKey, "
            "cashFlowPrimaryKey, categoryPrimaryKey, transactionClassType, "
            "periodicityPrimaryKey) VALUES ('plan-rent', 700, 1359615600, "
            "'CEAFD00D-D319-4311-B405-A58CC28848D6', 'a0', 'food', 1, 'monthly');\n";
        return sql;
    }

    // Creates a database at version 41 and answers an open connection to it.
    static SQLiteConnectionPtr create41(const std::filesystem::path& path, const Sizes& sizes) {
        return create(path, schemaSQL41() + rowsSQL41(sizes));
    }

private:
    // Runs the whole text in one transaction. COMMIT is appended directly, so the text must end
    // its last statement with a semicolon. On failure the answer is null, and the file is left
    // where it is.
    static SQLiteConnectionPtr create(const std::filesystem::path& path, const std::string& sql) {
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
        if (!connection || !Version49Fixture::execute(*connection, "BEGIN;" + sql + "COMMIT;")) {
            return nullptr;
        }
        return connection;
    }
};

}  // namespace orv::testing
