#pragma once

// A profile database at schema version 1, the oldest layout the migration starts from: account
// tables per kind with type tables of their own, income and expense budget items, the table
// `transaction` and the built-in transaction types. The columns the first steps read by position
// are where those steps look for them: the first, second and fifth of `income` and `outcome`
// (key, amount, type key), the first three of the type tables (key, name, image). Date texts
// come in both stored forms, the 25-character one and the 12-hour one of 28 characters, written
// in the zone the tests set (kTimeZone).
//
// The rows are made by a generator that takes counts, so the same fixture serves small tests
// and a large migration; they go in through prepared statements in one transaction.

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/storage/DatabaseUpdater.h"
#include "app/storage/SQLiteConnection.h"

namespace orv::testing {

// How many rows the generator makes.
struct LegacyProfileSize {
    int transactions = 12;
    int accounts = 3;
    int budgetItems = 4;
};

class LegacyProfileFixture {
public:
    // The zone the date texts of the rows are written in.
    static constexpr const char* kTimeZone = "Europe/Berlin";

    using Size = LegacyProfileSize;

    static const char* schemaSQL() {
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

    // The date text of generated row `i`: every other one in the 12-hour form.
    static std::string dateText(int i) {
        const int day = 1 + i % 28;
        const int hour = 8 + i % 12;
        char text[40];
        if (i % 2 == 0) {
            std::snprintf(text, sizeof text, "2013-05-%02d %02d:%02d:00 +0200", day, hour, i % 60);
        } else {
            const int clock = hour % 12 == 0 ? 12 : hour % 12;
            std::snprintf(text, sizeof text, "2013-05-%02d %02d:%02d:00 %s +0200", day, clock,
                          i % 60, hour < 12 ? "AM" : "PM");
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
        std::string sql = "BEGIN;";
        sql += schemaSQL();
        if (withRows) {
            sql += referenceRowsSQL();
        }
        sql += "COMMIT;";
        if (!execute(*connection, sql) || (withRows && !generateRows(*connection, size))) {
            return nullptr;
        }
        return connection;
    }

    // Accounts, budget items (half income, half expense) and transactions, the expense and
    // income ones on the budget items, every fifth planned (`registered` 0).
    static bool generateRows(SQLiteConnection& connection, const Size& size) {
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        sqlite3* db = connection.pDb();
        bool done = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        auto run = [&](const char* sql, int count, auto bind) {
            sqlite3_stmt* statement = nullptr;
            done = done && sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
            for (int i = 0; done && i < count; ++i) {
                bind(statement, i);
                done = sqlite3_step(statement) == SQLITE_DONE;
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
            sqlite3_finalize(statement);
        };
        auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
            sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
        };
        const int incomes = size.budgetItems / 2;
        const int outcomes = size.budgetItems - incomes;
        run("INSERT INTO `cashFlow` VALUES (?, ?, ?, ?, 0, ?)", size.accounts,
            [&](sqlite3_stmt* s, int i) {
                text(s, 1, "CF-" + std::to_string(i));
                sqlite3_bind_double(s, 2, 100.25 * (i + 1));
                text(s, 3, "account " + std::to_string(i));
                text(s, 4, dateText(i));
                text(s, 5, "CT-" + std::to_string(1 + i % 3));
            });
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
        static const char* const kTypes[] = {"CEAFD00D-D319-4311-B405-A58CC28848D6",
                                              "24715B86-D04C-48E5-9D64-97C7281ECDF4",
                                              "544456D8-7DD7-4ED7-AB13-31FAB5A18E6E"};
        run("INSERT INTO `transaction` (`primaryKey`, `sum`, `count`, `description`, `date`, "
            "`transactionTypePrimaryKey`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`outcomePrimaryKey`, `incomePrimaryKey`, `registered`) VALUES (?, ?, 0, ?, ?, ?, ?, "
            "?, ?, ?, ?)",
            size.transactions, [&](sqlite3_stmt* s, int i) {
                const int kind = i % 3;
                text(s, 1, "TR-" + std::to_string(i));
                sqlite3_bind_double(s, 2, 10.5 + i % 97);
                text(s, 3, "transaction " + std::to_string(i));
                text(s, 4, dateText(i));
                text(s, 5, kTypes[kind]);
                text(s, 6, "CF-" + std::to_string(i % size.accounts));
                if (kind == 2) {
                    text(s, 7, "CF-" + std::to_string((i + 1) % size.accounts));
                }
                if (kind == 0 && outcomes > 0) {
                    text(s, 8, "OUT-" + std::to_string(i % outcomes));
                }
                if (kind == 1 && incomes > 0) {
                    text(s, 9, "IN-" + std::to_string(i % incomes));
                }
                sqlite3_bind_int(s, 10, i % 5 == 0 ? 0 : 1);
            });
        if (done) {
            done = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return done;
    }

    // Keys made of the step and a counter ("k24-3"): a step run again writes the same keys.
    static DatabaseUpdater::KeyMaker stepKeys() {
        return [](int32_t step, int32_t counter) {
            return "k" + std::to_string(step) + "-" + std::to_string(counter);
        };
    }

    // Runs SQL text of one or more statements; false on the first failure.
    static bool execute(SQLiteConnection& connection, const std::string& sql) {
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        char* message = nullptr;
        const int rc = sqlite3_exec(connection.pDb(), sql.c_str(), nullptr, nullptr, &message);
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }
};

}  // namespace orv::testing
