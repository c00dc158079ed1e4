/*
 * Builds a small SQLite database from SQL text and reads databases back as plain strings, so that
 * tests can compare contents and schemas. The fixture's create joins the schema, the optional rows
 * and a transaction around them into one script and hands it to execute. The reading helpers rest
 * on rowsOf: linesOf joins its cells, schemaOf turns both into a map of tables and indexes,
 * templateSchemaAt does so for a fresh copy of the template, and expectSameSchema compares two
 * such maps. They record trouble as Google Test failures, so call them from a running test.
 */
#pragma once

// A profile database at schema version 49, the version the later migration steps start from,
// made from the layout that the earlier steps leave behind, with a few rows in each table the
// later steps change. Tests migrate it and compare the result with the template.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/SQLiteConnection.h"

namespace orv::testing {

// Has static members only, so a test needs no object of it. The SQL texts can also be run one by
// one through execute, as long as schemaSQL comes before rowsSQL.
class Version49Fixture {
public:
    // The nine built-in transaction types, as every version from 11 on holds them.
    static const char* transactionTypesSQL() {
        // The values go in by position (key, name, image, identifier), so they depend on the
        // column order of `transactionType` in schemaSQL. The identifiers run from 0 to 8 in step
        // with the rows, and the last two rows share the image '111'. rowsSQL repeats some of
        // these keys as literals, so a key changed here has to be changed there too.
        return R"sql(
INSERT INTO `transactionType` VALUES
    ('CEAFD00D-D319-4311-B405-A58CC28848D6', 'Expense', '1', 0),
    ('24715B86-D04C-48E5-9D64-97C7281ECDF4', 'Income', '2', 1),
    ('544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'Transfer', '3', 2),
    ('18FA1777-6B4C-497D-83FE-8AA32E54D470', 'Asset purchase', '4', 3),
    ('8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC', 'Asset sale', '5', 4),
    ('09867C96-F234-4B34-8A3B-E907F087D318', 'Liability increase', '6', 5),
    ('34B65126-F1C7-4093-B3A3-704AB4130CFC', 'Liability repayment', '7', 6),
    ('F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'Opening balance', '111', 7),
    ('F9EA3B78-2BED-11DE-829A-8CA455D89593', 'Adjustment', '111', 8);
)sql";
    }

    // Tables, the `service` row and the transaction types at version 49.
    static std::string schemaSQL() {
        // The transaction types come last because their table must exist before rows go into it.
        // The `service` row is given by position: 49 lands in `versionNumber`, '4.9' in
        // `versionName` and 7 in `syncCount`, so adding or moving a column means changing that
        // INSERT as well. No table declares a foreign key, so SQLite takes rows whose references
        // are empty or name nothing.
        return std::string(R"sql(
CREATE TABLE `service` (`versionNumber` INTEGER, `currencyUpdate` DOUBLE DEFAULT 0,
    `versionName` TEXT DEFAULT '', `syncCount` INTEGER DEFAULT 0,
    `showLocalNotifications` INTEGER DEFAULT 1, `notifiedSettings` INTEGER DEFAULT 0,
    `autoUpdateCurrency` INTEGER DEFAULT 0, `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1);
CREATE TABLE `sync` (`itemId` TEXT PRIMARY KEY NOT NULL, `tableName` TEXT DEFAULT '',
    `action` INTEGER DEFAULT 2, `systemDate` DOUBLE DEFAULT 0, `syncCount` INTEGER DEFAULT 0);
CREATE TABLE `deviceSync` (`deviceId` TEXT PRIMARY KEY NOT NULL, `syncCount` INTEGER DEFAULT 0,
    `systemDate` DOUBLE DEFAULT 0);
CREATE TABLE `balance` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `sum` REAL NOT NULL DEFAULT 0,
    `description` TEXT, `isDeleted` INTEGER DEFAULT 0, `currencyKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0, `balanceType` INTEGER DEFAULT 0,
    `limitSum` REAL NOT NULL DEFAULT 0.0, `name` TEXT DEFAULT '', `imageName` TEXT DEFAULT '');
CREATE TABLE `currency` (`key` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL DEFAULT '',
    `symbol` TEXT NOT NULL DEFAULT '', `rate` REAL NOT NULL DEFAULT 1.0000,
    `isDefault` INTEGER NOT NULL DEFAULT 0, `isFavorite` INTEGER NOT NULL DEFAULT 0,
    `isGeneral` INTEGER NOT NULL DEFAULT 0);
CREATE TABLE `category` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `flowType` INTEGER DEFAULT 0, `defaultCashFlowPrimaryKey` TEXT,
    `parentPrimaryKey` TEXT, `description` TEXT, `hidden` INTEGER DEFAULT 0,
    `currencyKey` TEXT DEFAULT '', `isDeleted` INTEGER DEFAULT 0,
    `checkForGeneralCategoryPK` TEXT DEFAULT '');
CREATE TABLE `payee` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `email` TEXT, `description` TEXT, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `classType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT NOT NULL,
    `imageName` TEXT, `isDefault` INTEGER NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0);
CREATE TABLE `planItem` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `parentPrimaryKey` TEXT NOT NULL DEFAULT '', `sum` REAL NOT NULL DEFAULT 0.0,
    `beginDate` DOUBLE DEFAULT 0, `endDate` DOUBLE DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '', `isIncome` INTEGER DEFAULT 1,
    `currencyKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '',
    `payeePrimaryKey` TEXT DEFAULT '');
CREATE TABLE `periodicity` (`primaryKey` TEXT NOT NULL PRIMARY KEY,
    `periodicityType` INTEGER NOT NULL, `isCustom` INTEGER NOT NULL, `count` INTEGER NOT NULL,
    `endDate` DOUBLE DEFAULT 0);
CREATE TABLE `transactions` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `sum` REAL NOT NULL DEFAULT 0, `count` REAL NOT NULL DEFAULT 0, `description` TEXT,
    `date` DOUBLE NOT NULL DEFAULT 0, `transactionTypePrimaryKey` TEXT,
    `cashFlowPrimaryKey` TEXT, `secondCashFlowPrimaryKey` TEXT, `assetsPrimaryKey` TEXT,
    `liabilitiesPrimaryKey` TEXT, `secondSum` REAL DEFAULT 0,
    `categoryPrimaryKey` TEXT DEFAULT '', `classTypePrimaryKey` TEXT DEFAULT '',
    `indexNumber` INTEGER DEFAULT 0, `interest` REAL NOT NULL DEFAULT 0.0,
    `principal` REAL NOT NULL DEFAULT 0.0, `extraPayment` REAL NOT NULL DEFAULT 0.0,
    `isQuantitative` INTEGER DEFAULT 1, `ofxId` TEXT DEFAULT '', `payeePrimaryKey` TEXT DEFAULT '',
    `transactionClassType` INTEGER DEFAULT 0, `isBalanceChange` INTEGER DEFAULT 0,
    `periodicityPrimaryKey` TEXT DEFAULT '', `planPrimaryKey` TEXT DEFAULT '',
    `planDate` DOUBLE NOT NULL DEFAULT 0, `isDeleted` INTEGER DEFAULT 0,
    `balanceAdjasmentPK` TEXT DEFAULT '', `isCleared` int NOT NULL DEFAULT 1,
    `checkNumber` TEXT NOT NULL DEFAULT '');
CREATE TABLE `transactionType` (`primaryKey` TEXT PRIMARY KEY NOT NULL, `name` TEXT,
    `imageName` TEXT, `identifier` INTEGER);
CREATE TABLE `keyWords` (`categoryId` TEXT NOT NULL , `keyWord` TEXT NOT NULL PRIMARY KEY );
CREATE TABLE `ofx` (`FITID` TEXT PRIMARY KEY NOT NULL, `SIC` TEXT NOT NULL DEFAULT '',
    `TRTYPE` TEXT NOT NULL DEFAULT '', `PAYEEID` TEXT NOT NULL DEFAULT '',
    `PAYEE` TEXT NOT NULL DEFAULT '', `MEMO` TEXT NOT NULL DEFAULT '',
    `date` DOUBLE NOT NULL DEFAULT 0);
CREATE TABLE `localNotification` (`primaryKey` TEXT PRIMARY KEY NOT NULL,
    `transactionPrimaryKey` TEXT DEFAULT '', `fireDate` DOUBLE NOT NULL DEFAULT 0,
    `repeatInterval` INTEGER DEFAULT 0, `alertBody` TEXT DEFAULT '');
CREATE TABLE `assetsLiabilities` (`assetsPrimaryKey` TEXT NOT NULL ,
    `liabilitiesPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceIncomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
CREATE TABLE `balanceOutcomeCategory` (`balanceItemPrimaryKey` TEXT NOT NULL ,
    `categoryPrimaryKey` TEXT NOT NULL);
INSERT INTO `service` VALUES (49, 1367000000, '4.9', 7, 1, 2, 1, 1);
)sql") + transactionTypesSQL();
    }

    // A few rows in each table that the steps 49 to 79 change. Dates are whole seconds; the plan
    // item "plan-midnight" begins at 2013-05-01 00:00 in a zone 3 hours east of UTC.
    static const char* rowsSQL() {
        // The rows refer to each other by key: 'lunch' carries the `ofxId` 'FIT-1' of the `ofx`
        // row and is named in `sync`, and 'reminder' points at 'planned'. The plan items begin at
        // 1367366400 (2013-05-01 00:00 UTC) less 3 * 3600, that is 1367355600. The opening
        // balances of 'cash' fall on 1, 5 and 9 March 2013 UTC with the sums 100, 90 and 80, while
        // 'open-none' has a NULL `cashFlowPrimaryKey`. 'old' and 'fix-gone' are marked deleted.
        // Columns left out take the schema's defaults, such as `action` 2 in `sync`.
        return R"sql(
INSERT INTO `currency` (`key`, `name`, `symbol`) VALUES ('USD', 'Dollar', '$'),
    ('BTC', 'Bitcoin', 'B'), ('KWD', 'Dinar', 'KD'), ('UYU', 'Peso', '$');
INSERT INTO `balance` (`primaryKey`, `sum`, `isDeleted`, `currencyKey`, `name`, `imageName`)
VALUES ('cash', 100, 0, 'USD', 'Cash', '107'), ('old', 5, 1, 'USD', 'Old', '1629'),
    ('card', 7, 0, 'USD', 'Card', '131');
INSERT INTO `category` (`primaryKey`, `name`, `imageName`, `flowType`, `parentPrimaryKey`)
VALUES ('food', 'Food', '', 2, ''), ('salary', 'Salary', '', 1, ''),
    ('home', 'Home', '101', 2, ''), ('fun', 'Fun', '1629', 2, '');
INSERT INTO `payee` (`primaryKey`, `name`, `imageName`) VALUES ('shop', 'Shop', '131'),
    ('bank', 'Bank', '141');
INSERT INTO `classType` (`primaryKey`, `name`, `imageName`) VALUES ('work', 'Work', '140');
INSERT INTO `periodicity` VALUES ('once', 0, 0, 1, 0), ('never', -1, 0, 1, 0),
    ('monthly', 4, 0, 0, 0), ('weekly', 2, 0, 0, 0);
INSERT INTO `planItem` (`primaryKey`, `sum`, `beginDate`, `endDate`, `periodicityPrimaryKey`)
VALUES ('plan-midnight', 50, 1367355600, 0, 'monthly'),
    ('plan-once', 10, 1367355600, 0, 'once'), ('plan-never', 10, 1367355600, 0, 'never');
INSERT INTO `transactions` (`primaryKey`, `sum`, `date`, `transactionTypePrimaryKey`,
    `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, `categoryPrimaryKey`, `ofxId`,
    `transactionClassType`, `periodicityPrimaryKey`, `isDeleted`, `isQuantitative`)
VALUES
    ('lunch', 12.5, 1362200000, 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash', '', 'food',
        'FIT-1', 0, '', 0, 0),
    ('move', 20, 1362300000, '544456D8-7DD7-4ED7-AB13-31FAB5A18E6E', 'cash', 'card', '', '', 0,
        'once', 0, 0),
    ('open-1', 100, 1362096000, 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'cash', '', '', '', 0,
        'once', 0, 0),
    ('open-5', 90, 1362441600, 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'cash', '', '', '', 0,
        'once', 0, 0),
    ('open-9', 80, 1362787200, 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'cash', '', '', '', 0,
        'once', 0, 0),
    ('open-card', 7, 1362787200, 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', 'card', '', '', '',
        0, 'once', 0, 0),
    ('open-none', 1, 1362000000, 'F3A0E5DC-2BED-11DE-A1C2-7DA455D89593', NULL, '', '', '', 0,
        'once', 0, 0),
    ('fix-gone', 3, 1362500000, 'F9EA3B78-2BED-11DE-829A-8CA455D89593', 'cash', '', '', '', 0,
        'once', 1, 0),
    ('salary-may', 1000, 1367400000, '24715B86-D04C-48E5-9D64-97C7281ECDF4', 'cash', '',
        'salary', '', 3, '', 0, 0),
    ('planned', 40, 1367400000, 'CEAFD00D-D319-4311-B405-A58CC28848D6', 'cash', '', 'food', '',
        1, '', 0, 0);
INSERT INTO `keyWords` VALUES ('food', 'groceries');
INSERT INTO `ofx` VALUES ('FIT-1', '5812', 'DEBIT', 'P1', 'Cafe', 'Lunch', 1362200000);
INSERT INTO `sync` (`itemId`, `tableName`, `systemDate`) VALUES ('lunch', 'transactions', 1);
INSERT INTO `localNotification` (`primaryKey`, `transactionPrimaryKey`, `fireDate`)
VALUES ('reminder', 'planned', 1367400000);
INSERT INTO `balanceIncomeCategory` VALUES ('cash', 'salary');
)sql";
    }

    // Creates the database file and answers an open connection to it.
    static SQLiteConnectionPtr create(const std::filesystem::path& path, bool withRows = true) {
        // The path should name a new file: the script uses plain CREATE TABLE, so a table of the
        // same name already there makes it fail.
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
        if (!connection) {
            return nullptr;
        }
        // One transaction: one write to the disk rather than one for each statement.
        std::string sql = "BEGIN;";
        // The schema goes first, since the rows are inserted into its tables. Without the rows the
        // database still holds the `service` row and the transaction types.
        sql += schemaSQL();
        if (withRows) {
            sql += rowsSQL();
        }
        sql += "COMMIT;";
        // sqlite3_exec stops at the first failing statement, so after a failure COMMIT is not
        // reached and nothing of the script is committed.
        if (!execute(*connection, sql)) {
            return nullptr;
        }
        return connection;
    }

    // Runs SQL text of one or more statements; false on the first failure.
    static bool execute(SQLiteConnection& connection, const std::string& sql) {
        // The mutex is recursive, so a caller that already holds it on this thread does not block
        // itself.
        std::lock_guard<std::recursive_mutex> guard(connection.mutex());
        char* message = nullptr;
        const int rc = sqlite3_exec(connection.pDb(), sql.c_str(), nullptr, nullptr, &message);
        // SQLite allocates the message, so sqlite3_free has to release it; for the null pointer
        // left by a success that does nothing. The text is dropped, and the caller learns only
        // that a statement failed.
        sqlite3_free(message);
        // Statements that ran before the failing one keep their effect unless the text opens a
        // transaction, as the script of create does.
        return rc == SQLITE_OK;
    }
};

// Makes SQLite refuse to drop the table `table` on the connection (as a view or trigger that
// depends on it may); `nullptr` lifts the refusal. `table` must outlive the refusal.
inline void refuseDroppingTable(SQLiteConnection& connection, const char* table) {
    // A connection has one authorizer at a time, so a call with another table replaces the earlier
    // refusal instead of adding to it, and an authorizer set elsewhere on this connection is
    // replaced or removed as well.
    if (table == nullptr) {
        sqlite3_set_authorizer(connection.pDb(), nullptr, nullptr);
        return;
    }
    // The lambda captures nothing, so it converts to the plain function pointer SQLite takes, and
    // the table's name reaches it through the user data pointer. SQLite asks while it prepares a
    // statement: a matching DROP TABLE fails there with SQLITE_AUTH, before any data is touched.
    // The names are compared by exact case, so `table` has to be spelt as in the schema.
    auto refuse = [](void* refused, int action, const char* name, const char*, const char*,
                     const char*) {
        return action == SQLITE_DROP_TABLE && name != nullptr &&
                       std::string_view(name) == static_cast<const char*>(refused)
                   ? SQLITE_DENY
                   : SQLITE_OK;
    };
    // The cast only fits the parameter's type; the callback reads the name and does not write to
    // it.
    sqlite3_set_authorizer(connection.pDb(), refuse, const_cast<char*>(table));
}

// Every row of a query as text ("NULL" for NULL).
inline std::vector<std::vector<std::string>> rowsOf(SQLiteConnection& connection,
                                                    const std::string& sql) {
    // Held until the last row is read, so that others who take this mutex cannot change the data
    // between two steps.
    std::lock_guard<std::recursive_mutex> guard(connection.mutex());
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    // An expectation rather than an assertion, because a fatal Google Test assertion returns void
    // and cannot stand in a function with a result. If preparing fails, the statement stays null,
    // the loop is skipped and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(connection.pDb(), sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite converts numbers to text here: 100 in a REAL column reads "100.0", 7 in an
            // INTEGER column reads "7". The pointer does not outlast the next step, so the text is
            // copied into the row at once.
            const unsigned char* text = sqlite3_column_text(statement, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

// The rows of a query joined as "a|b" lines, for compact expectations.
inline std::vector<std::string> linesOf(SQLiteConnection& connection, const std::string& sql) {
    std::vector<std::string> lines;
    for (const auto& row : rowsOf(connection, sql)) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // The separator goes before each cell but the first: the cells "food" and "groceries"
            // give "food|groceries".
            line += (i ? "|" : "") + row[i];
        }
        lines.push_back(line);
    }
    return lines;
}

// Tables with their columns (name, type, not-null, default, key position) in order, and
// indexes with their table and key columns: what the schema of a database amounts to.
inline std::map<std::string, std::vector<std::string>> schemaOf(SQLiteConnection& connection) {
    std::map<std::string, std::vector<std::string>> schema;
    // Names beginning with sqlite_ belong to SQLite itself, such as sqlite_sequence, and are no
    // part of the schema to compare.
    for (const auto& table : rowsOf(connection,
                                    "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                    "name NOT LIKE 'sqlite_%'")) {
        // The table `keyWords` of the fixture gives "categoryId|TEXT|1|NULL|0" and
        // "keyWord|TEXT|1|NULL|1". The name notnull is quoted because it is also an SQL keyword of
        // SQLite.
        schema["table " + table[0]] = linesOf(
            connection, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" +
                            table[0] + "')");
    }
    for (const auto& index : rowsOf(connection,
                                    "SELECT name, tbl_name FROM sqlite_master WHERE type = "
                                    "'index' AND name NOT LIKE 'sqlite_%'")) {
        // The table comes first, then one line for each key column, with 0 for ascending and 1 for
        // descending order, as in "date|0".
        std::vector<std::string> description = {index[1]};
        // The condition key = 1 leaves out the columns SQLite adds to an index to find the row,
        // such as the rowid.
        for (const auto& line : linesOf(connection,
                                        "SELECT name, \"desc\" FROM "
                                        "pragma_index_xinfo('" +
                                            index[0] + "') WHERE key = 1")) {
            description.push_back(line);
        }
        schema["index " + index[0]] = description;
    }
    return schema;
}

// The schema of a database made from the profile template, written to `copy` to be read.
inline std::map<std::string, std::vector<std::string>> templateSchemaAt(
    const std::filesystem::path& copy) {
    const auto templatePath = DatabaseTemplate::resourcePath("database");
    EXPECT_TRUE(templatePath) << "ORVANE_RESOURCES must name the resources folder";
    // With the empty map, expectSameSchema would then report each table of the actual database as
    // left over, on top of the failure recorded above.
    if (!templatePath) {
        return {};
    }
    EXPECT_TRUE(DatabaseTemplate::createDatabase(*templatePath, copy).ok());
    SQLiteConnectionPtr reference = SQLiteConnection::openConnectionForReadAtPath(copy);
    EXPECT_TRUE(reference);
    if (!reference) {
        return {};
    }
    auto schema = schemaOf(*reference);
    // The map holds its own strings, so nothing in it depends on the connection any more.
    reference->closeWithError();
    return schema;
}

// Expects the two schemas to hold the same tables and indexes, each alike, naming what differs.
inline void expectSameSchema(const std::map<std::string, std::vector<std::string>>& actual,
                             const std::map<std::string, std::vector<std::string>>& expected) {
    // Two passes are needed, as each finds only the names absent from the other map. A renamed
    // table therefore shows up twice, once as missing and once as left over.
    for (const auto& [name, description] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        // The lists compare in order, so the same columns in another order count as a difference.
        // Defaults compare as written: 0 and 0.0 are not alike.
        EXPECT_EQ(found->second, description) << name;
    }
    for (const auto& [name, description] : actual) {
        EXPECT_TRUE(expected.count(name)) << name << " is left over";
    }
}

}  // namespace orv::testing
