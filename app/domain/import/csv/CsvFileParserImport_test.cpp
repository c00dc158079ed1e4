// Importing built CSV records into a template profile: the 200-line statement of three accounts
// (one made by the import), failures injected into a record's writes (a batch goes whole),
// cancellation, a second writer beside the import and between its batches, kills and the
// category finder; every figure checked against plain SQL.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/files/HashFunctions.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/csv/testing/CsvLedgerTestSupport.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/import/ofx/testing/ImportKillSupport.h"
#include "app/domain/ledger/transactions/KeyWordLogic.h"
#include "app/core/model/KeyWord.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/storage/testing/HeldWrite.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Types = std::vector<int32_t>;

// A generated statement of 200 lines: "wallet", "savings" and the new "Cash" in turn, dates
// out of order over January and February 2024, every fourth line an income, the others
// expenses; Cash's lines in USD, every tenth other line too. Line 150 repeats line 10 and line
// 77's date cannot be read.
struct GeneratedStatement {
    static constexpr size_t kLines = 200;
    static constexpr size_t kUnreadable = 77;
    static constexpr size_t kRepeat = 150;
    static constexpr size_t kRepeated = 10;

    std::string text;
    // What the stored lines add to each account by name, computed from the lines here.
    std::map<std::string, double> expected;

    GeneratedStatement() {
        std::vector<std::string> lines;
        for (size_t i = 0; i < kLines; ++i) {
            const char* account = i % 3 == 0 ? "wallet" : i % 3 == 1 ? "savings" : "Cash";
            const bool usd = i % 3 == 2 || i % 10 == 5;
            const bool income = i % 4 == 0;
            const double amount = static_cast<double>((i * 7) % 90 + 1) + (i % 100) / 100.0;
            std::ostringstream line;
            const int day = static_cast<int>((i * 37) % 58);
            line << (i == kUnreadable ? std::string("2024-13-45") : dayText(day)) << ","
                 << account << ",Shop " << i % 5 << ",Purchase " << i << ",";
            line << std::fixed << std::setprecision(2);
            if (income) {
                line << "," << amount;
            } else {
                line << amount << ",";
            }
            line << "," << (usd ? "USD" : "EUR");
            lines.push_back(line.str());
        }
        lines[kRepeat] = lines[kRepeated];
        text = "Date,Account,Payee,Memo,Out,In,Currency\n";
        for (size_t i = 0; i < kLines; ++i) {
            text += lines[i] + "\n";
            if (i == kUnreadable) {
                continue;
            }
            const size_t source = i == kRepeat ? kRepeated : i;
            const char* account =
                source % 3 == 0 ? "wallet" : source % 3 == 1 ? "savings" : "Cash";
            const bool usd = source % 3 == 2 || source % 10 == 5;
            double amount =
                static_cast<double>((source * 7) % 90 + 1) + (source % 100) / 100.0;
            // A USD line of a EUR account: amount × rate(EUR) / rate(USD).
            if (usd && source % 3 != 2) {
                amount = amount * 1.0 / 0.8;
            }
            amount = RoundingMethods::bankingRounding(amount, 2);
            expected[account] += source % 4 == 0 ? amount : -amount;
        }
    }
    static std::string dayText(int day) {
        const int month = day < 31 ? 1 : 2;
        const int dom = day < 31 ? day + 1 : day - 30;
        std::ostringstream out;
        out << "2024-0" << month << "-" << std::setw(2) << std::setfill('0') << dom;
        return out.str();
    }
};

// The import's records written the given number a batch for the test's length, however long a
// batch takes to write (the tests count batches).
class RecordsPerBatch {
public:
    explicit RecordsPerBatch(size_t records) {
        ImportFollowUps::setLinesPerCommit(records);
        ImportFollowUps::setBatchTime(std::chrono::hours(1));
    }
    ~RecordsPerBatch() {
        ImportFollowUps::setLinesPerCommit(0);
        ImportFollowUps::setBatchTime(std::chrono::milliseconds(0));
    }
    RecordsPerBatch(const RecordsPerBatch&) = delete;
    RecordsPerBatch& operator=(const RecordsPerBatch&) = delete;
};

class CsvImportTest : public testing::CsvLedgerTest {
protected:
    std::unique_ptr<CsvFileParser> statementParser(const std::string& text) {
        auto parser = parsed(text);
        parser->setType(4, 1);
        parser->setType(7, 2);
        parser->setType(6, 3);
        parser->setType(14, 4);
        parser->setType(15, 5);
        parser->setType(8, 6);
        EXPECT_EQ(parser->dataTypeArray(), (Types{3, 4, 7, 6, 14, 15, 8}));
        parser->setDateFormat("yyyy-MM-dd");
        acceptProposals(*parser);
        return parser;
    }
    // Every row of every table of the profile as text, in row order, with each primary key
    // (wherever a row names it) written as its table and row number, and without the columns
    // the clock fills: what two imports of one file into two like profiles store alike.
    std::vector<std::string> everyStoredRow() {
        std::vector<std::string> rows;
        const auto path = provider->databasePath();
        sqlite3* db = nullptr;
        if (!path || sqlite3_open_v2(path->c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
                         SQLITE_OK) {
            ADD_FAILURE() << "the profile could not be read";
            sqlite3_close(db);
            return rows;
        }
        auto each = [db](const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
            sqlite3_stmt* statement = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
                << sql;
            while (statement && sqlite3_step(statement) == SQLITE_ROW) {
                row(statement);
            }
            sqlite3_finalize(statement);
        };
        auto textOf = [](sqlite3_stmt* statement, int column) {
            const auto* value = sqlite3_column_text(statement, column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("NULL");
        };
        std::vector<std::string> tables;
        each("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
             "ORDER BY name",
             [&](sqlite3_stmt* statement) { tables.push_back(textOf(statement, 0)); });
        std::vector<std::string> keyed;
        each("SELECT m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = "
             "'table' AND p.name = 'primaryKey'",
             [&](sqlite3_stmt* statement) { keyed.push_back(textOf(statement, 0)); });
        std::map<std::string, std::string> names;
        for (const auto& table : keyed) {
            each("SELECT rowid, primaryKey FROM `" + table + "`", [&](sqlite3_stmt* statement) {
                names[textOf(statement, 1)] = table + "#" + textOf(statement, 0);
            });
        }
        const std::set<std::string> clockColumns = {"systemDate", "importedDate"};
        for (const auto& table : tables) {
            each("SELECT * FROM `" + table + "` ORDER BY rowid", [&](sqlite3_stmt* statement) {
                std::string line = table;
                for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                    const std::string name = sqlite3_column_name(statement, column);
                    if (clockColumns.count(name) != 0) {
                        continue;
                    }
                    const std::string value = textOf(statement, column);
                    const auto named = names.find(value);
                    line += " " + name + "=" + (named != names.end() ? named->second : value);
                }
                rows.push_back(line);
            });
        }
        sqlite3_close(db);
        return rows;
    }
    // The three accounts' figures equal a fresh recount of their rows.
    void expectFiguresFollowTheRows() {
        for (const char* name : {"wallet", "savings", "Cash"}) {
            const std::string key = accountKeyNamed(name);
            if (key.empty()) {
                continue;
            }
            EXPECT_NEAR(figure(key), recount(key), 1e-6) << name;
        }
    }
    // The stored balance of each account equals a fresh recount of its rows.
    void expectStoredSumsFollowTheRows() {
        for (const char* name : {"wallet", "savings", "Cash"}) {
            const std::string key = accountKeyNamed(name);
            if (!key.empty()) {
                EXPECT_NEAR(storedSum(key), recount(key), 1e-6) << name;
            }
        }
    }
    // The same, read by a connection of its own from the closed profile's file.
    static void expectStoredSumsAsCounted(const std::filesystem::path& database) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        for (const char* key : {"wallet", "savings"}) {
            double figures[2] = {NAN, NAN};
            const std::string sql[2] = {"SELECT sum FROM balance WHERE primaryKey = ?1",
                                        kRecountSql};
            for (int i = 0; i < 2; ++i) {
                sqlite3_stmt* statement = nullptr;
                ASSERT_EQ(sqlite3_prepare_v2(db, sql[i].c_str(), -1, &statement, nullptr),
                          SQLITE_OK);
                sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
                if (sqlite3_step(statement) == SQLITE_ROW) {
                    figures[i] = sqlite3_column_double(statement, 0);
                }
                sqlite3_finalize(statement);
            }
            EXPECT_NEAR(figures[0], figures[1], 1e-6) << key;
        }
        sqlite3_close(db);
    }
    // Rows whose owner is gone, journal entries without their row, and imported lines' rows
    // without their journal entry.
    int64_t orphans() {
        return count(
            "SELECT (SELECT COUNT(*) FROM splitTransaction WHERE transactionsPrimaryKey NOT IN "
            "(SELECT primaryKey FROM transactions)) + (SELECT COUNT(*) FROM sync WHERE (tableName "
            "= 'transactions' AND itemId NOT IN (SELECT primaryKey FROM transactions)) OR "
            "(tableName = 'csv' AND itemId NOT IN (SELECT primaryKey FROM csv)) OR (tableName = "
            "'importedTransactionLog' AND itemId NOT IN (SELECT primaryKey FROM "
            "importedTransactionLog))) + (SELECT COUNT(*) FROM csv WHERE primaryKey NOT IN "
            "(SELECT importId FROM transactions WHERE importId IS NOT NULL)) + (SELECT COUNT(*) "
            "FROM importedTransactionLog WHERE transactionPrimaryKey NOT IN (SELECT primaryKey "
            "FROM transactions))") +
               unjournaled();
    }
    // The imported lines' rows (transaction, csv row, log line) that have no journal entry.
    int64_t unjournaled() {
        return count(
            "SELECT (SELECT COUNT(*) FROM transactions WHERE importType = 2 AND primaryKey NOT IN "
            "(SELECT itemId FROM sync WHERE tableName = 'transactions')) + (SELECT COUNT(*) FROM "
            "csv WHERE primaryKey NOT IN (SELECT itemId FROM sync WHERE tableName = 'csv')) + "
            "(SELECT COUNT(*) FROM importedTransactionLog WHERE primaryKey NOT IN (SELECT itemId "
            "FROM sync WHERE tableName = 'importedTransactionLog'))");
    }
    bool recordedImported() {
        auto record = CsvFileParser::getPreferenceForFilePath(DatabaseProvider::documentsPath() /
                                                              "statement.csv");
        return record && CsvFileParser::recordSaysImported(*record);
    }
    // The file's record's count of lines in the ledger; -1 without one.
    int64_t recordedLines() {
        auto record = CsvFileParser::getPreferenceForFilePath(DatabaseProvider::documentsPath() /
                                                              "statement.csv");
        const fnd::Value* lines = record ? record->find("importedLines") : nullptr;
        return lines && lines->isNumber() ? lines->integerValue() : -1;
    }

    const GeneratedStatement statement;
};

TEST_F(CsvImportTest, TheStatementLandsInThreeAccountsAndASecondBuildFindsIt) {
    AccountLifecycleHooks hooks = savedAccountHooks;
    hooks.currentProfileUserKey = [] { return std::optional<std::string>("user-7"); };
    AccountLifecycleHooks::setShared(hooks);

    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), GeneratedStatement::kLines);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->problems(), i == GeneratedStatement::kUnreadable
                                              ? CsvTransaction::kProblemDateUnread
                                              : CsvTransaction::kProblemNone)
            << i;
    }
    EXPECT_EQ(parser->createdDataDictionary().count("Cash4"), 1u);

    const auto result = parser->import(records);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
    // The line whose date was not read is left out: the file is not imported, and its record
    // says how many of its lines are in the ledger.
    EXPECT_FALSE(result.fileRecorded);
    EXPECT_FALSE(recordedImported());
    EXPECT_EQ(recordedLines(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_TRUE(parser->createdDataDictionary().empty());

    // The backup came first, once, for this profile.
    ASSERT_EQ(backupKeys.size(), 1u);
    EXPECT_EQ(backupKeys[0], provider->accountPrimaryKey());
    EXPECT_EQ(importsAtBackup[0], 0);
    ASSERT_EQ(noticeCounts.size(), 1u);
    EXPECT_EQ(noticeCounts[0], static_cast<int64_t>(GeneratedStatement::kLines - 1));

    // Rows: one transaction, csv row and log line per stored record; nothing orphaned; the
    // made account stored once, in its lines' currency; every transaction stamped.
    EXPECT_EQ(csvImports(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"),
              static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(orphans(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE name = 'Cash'"), 1);
    EXPECT_EQ(text("SELECT currencyKey FROM balance WHERE name = 'Cash'"), "USD");
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 2 AND userId <> "
                    "'user-7'"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE name LIKE 'Shop %'"), 5);

    // Oldest first: the rows were written in date order.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions a JOIN transactions b ON a.rowid < "
                    "b.rowid WHERE a.importType = 2 AND b.importType = 2 AND a.date > b.date"),
              0);
    // The wallet's opening balance moved before its earliest line.
    const std::string walletKey = wallet->primaryKey();
    EXPECT_LT(count("SELECT date FROM transactions WHERE transactionType = 7 AND "
                    "cashFlowPrimaryKey = '" + walletKey + "'"),
              count("SELECT MIN(date) FROM transactions WHERE importType = 2 AND "
                    "cashFlowPrimaryKey = '" + walletKey + "'"));

    // Figures: each account's figure and stored balance is its recount, and the recount is its
    // opening plus the lines as computed from the file.
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
    const std::map<std::string, double> openings = {
        {"wallet", kWalletOpening}, {"savings", 250}, {"Cash", 0}};
    for (const auto& [name, opening] : openings) {
        EXPECT_NEAR(recount(accountKeyNamed(name)), opening + statement.expected.at(name), 1e-6)
            << name;
    }

    // A second build finds every stored line; only the unreadable one is new (and flagged).
    auto again = statementParser(statement.text);
    const auto rebuilt = again->configureTransactionArray();
    ASSERT_EQ(rebuilt.size(), GeneratedStatement::kLines);
    for (size_t i = 0; i < rebuilt.size(); ++i) {
        EXPECT_EQ(rebuilt[i]->imported(), i != GeneratedStatement::kUnreadable) << i;
    }
    std::set<std::string> keys;
    for (const auto& record : rebuilt) {
        if (record->imported()) {
            keys.insert(record->transaction()->primaryKey());
        }
    }
    EXPECT_EQ(keys.size(), GeneratedStatement::kLines - 1);  // the two copies hold their own rows
}

// Batches of 50: the failure in the third batch takes its 19 records before it back with it,
// and the two batches before stay whole.
TEST_F(CsvImportTest, AFailureAtRecord120LeavesTheFileUnrecordedAndASecondImportAddsTheRest) {
    const RecordsPerBatch batches(50);
    ASSERT_EQ(exec("CREATE TRIGGER refuse_120 BEFORE INSERT ON csv WHEN (SELECT COUNT(*) FROM "
                   "csv) = 119 BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    const auto result = parser->import(records);
    EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kFailed);
    EXPECT_FALSE(result.failure.ok());
    EXPECT_FALSE(result.failedImportId.empty());
    EXPECT_EQ(result.stored, 100);
    EXPECT_FALSE(result.fileRecorded);
    EXPECT_FALSE(recordedImported());
    EXPECT_TRUE(noticeCounts.empty());
    EXPECT_EQ(csvImports(), 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importId = '" +
                    result.failedImportId + "'"),
              0);
    EXPECT_EQ(orphans(), 0);
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
    size_t markedImported = 0;
    for (const auto& record : records) {
        markedImported += record->imported() ? 1 : 0;
    }
    EXPECT_EQ(markedImported, 100u);

    ASSERT_EQ(exec("DROP TRIGGER refuse_120"), SQLITE_DONE);
    auto again = statementParser(statement.text);
    const auto rebuilt = again->configureTransactionArray();
    size_t fresh = 0;
    for (const auto& record : rebuilt) {
        fresh += !record->imported() && !record->hasProblems() ? 1 : 0;
    }
    EXPECT_EQ(fresh, GeneratedStatement::kLines - 1 - 100);
    const auto second = again->import(rebuilt);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.stored, static_cast<int64_t>(fresh));
    EXPECT_EQ(csvImports(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 2"),
              static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE name = 'Cash'"), 1);
    // Still one line short (the unread date): offered again, with its count.
    EXPECT_FALSE(recordedImported());
    EXPECT_EQ(recordedLines(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    expectFiguresFollowTheRows();
    for (const std::string name : {"wallet", "savings"}) {
        EXPECT_NEAR(recount(accountKeyNamed(name)),
                    (name == "wallet" ? kWalletOpening : 250) + statement.expected.at(name),
                    1e-6)
            << name;
    }
}

const char* const kFive =
    "Date,Account,Memo,Amount\n2024-01-05,wallet,first,-42.10\n2024-01-10,wallet,second,"
    "1000.00\n2024-01-12,savings,third,-12.50\n2024-01-15,wallet,fourth,-100.00\n2024-01-20,"
    "savings,fifth,-7.25\n";

// Batches of two: a write refused inside the fourth record (each table the record writes, after
// other rows of the record were written) takes its whole batch back, the third record with it,
// and ends the import; the first batch stays, and a second import adds exactly the three
// missing.
class CsvImportRefusalTest : public CsvImportTest,
                             public ::testing::WithParamInterface<const char*> {};

TEST_P(CsvImportRefusalTest, ARefusedWriteOfTheFourthRecordTakesItsBatchBack) {
    const RecordsPerBatch batches(2);
    ASSERT_EQ(exec(GetParam()), SQLITE_DONE);
    auto build = [&] {
        auto parser = parsed(kFive);
        parser->setType(6, 2);
        EXPECT_EQ(parser->dataTypeArray(), (Types{3, 4, 6, 2}));
        parser->setDateFormat("yyyy-MM-dd");
        acceptProposals(*parser);
        return parser;
    };
    auto parser = build();
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 5u);
    const auto result = parser->import(records);
    EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kFailed);
    EXPECT_EQ(result.stored, 2);
    EXPECT_EQ(result.failedImportId, records[3]->transaction()->importId().value_or("?"));
    EXPECT_FALSE(recordedImported());
    EXPECT_TRUE(noticeCounts.empty());
    EXPECT_EQ(csvImports(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 2);
    EXPECT_EQ(orphans(), 0);
    const std::vector<bool> stored = {true, true, false, false, false};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(records[i]->imported(), stored[i]) << i;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description IN ('third', "
                    "'fourth')"),
              0);
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();

    ASSERT_EQ(exec("DROP TRIGGER refuse_fourth"), SQLITE_DONE);
    auto again = build();
    const auto rebuilt = again->configureTransactionArray();
    const auto second = again->import(rebuilt);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.stored, 3);
    EXPECT_EQ(csvImports(), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), 5);
    EXPECT_EQ(orphans(), 0);
    EXPECT_TRUE(recordedImported());
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
    EXPECT_NEAR(recount(wallet->primaryKey()), kWalletOpening - 42.10 + 1000 - 100, 1e-9);
    EXPECT_NEAR(recount(savings->primaryKey()), 250 - 12.50 - 7.25, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CsvImportRefusalTest,
    ::testing::Values(
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON csv WHEN NEW.description = 'fourth' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON transactions WHEN NEW.description = "
        "'fourth' BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON splitTransaction WHEN (SELECT description "
        "FROM transactions WHERE primaryKey = NEW.transactionsPrimaryKey) = 'fourth' BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON sync WHEN NEW.tableName = 'transactions' "
        "AND (SELECT description FROM transactions WHERE primaryKey = NEW.itemId) = 'fourth' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON importedTransactionLog WHEN (SELECT "
        "description FROM transactions WHERE primaryKey = NEW.transactionPrimaryKey) = 'fourth' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END",
        // The journal entry of the line's csv row, and the line's repetition rule.
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON sync WHEN NEW.tableName = 'csv' AND "
        "(SELECT description FROM csv WHERE primaryKey = NEW.itemId) = 'fourth' BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END",
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON periodicity WHEN (SELECT COUNT(*) FROM "
        "csv) = 4 BEGIN SELECT RAISE(ABORT, 'refused'); END",
        // The journal entry of the line's log line.
        "CREATE TRIGGER refuse_fourth BEFORE INSERT ON sync WHEN NEW.tableName = "
        "'importedTransactionLog' AND (SELECT t.description FROM transactions t JOIN "
        "importedTransactionLog l ON l.transactionPrimaryKey = t.primaryKey WHERE l.primaryKey = "
        "NEW.itemId) = 'fourth' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

// The disk fills up in the middle of the import (the profile may not grow by more than a few
// pages): the batch that meets it goes whole, the batches before it stay with their lines
// marked imported, and nothing half-written is left; once there is room again, a second import
// adds exactly the rest.
TEST_F(CsvImportTest, AFullDiskHalfwayLeavesWholeBatchesAndASecondImportAddsTheRest) {
    const RecordsPerBatch batches(50);
    const int64_t pages = count("PRAGMA page_count");
    ASSERT_GT(pages, 0);
    exec("PRAGMA max_page_count = " + std::to_string(pages + 24));
    ASSERT_EQ(count("PRAGMA max_page_count"), pages + 24);
    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    const auto result = parser->import(records);
    exec("PRAGMA max_page_count = 1073741823");
    ASSERT_GT(count("PRAGMA max_page_count"), pages + 24);
    EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kFailed);
    EXPECT_LT(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(result.stored % 50, 0) << "only whole batches stay";
    EXPECT_EQ(csvImports(), result.stored);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), result.stored);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), result.stored);
    EXPECT_EQ(orphans(), 0);
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const auto& record) { return record->imported(); }),
              result.stored);
    EXPECT_FALSE(recordedImported());
    if (result.stored > 0) {
        EXPECT_EQ(recordedLines(), result.stored);
    }
    expectFiguresFollowTheRows();

    auto again = statementParser(statement.text);
    const auto second = again->import(again->configureTransactionArray());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(result.stored + second.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(csvImports(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(orphans(), 0);
    EXPECT_EQ(recordedLines(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
}

// A statement of 1,200 lines in date order (so the import stores them in line order):
// "wallet" and "savings" in turn, every third line money in.
struct LongStatement {
    static constexpr size_t kLines = 1200;

    std::vector<std::string> lines;
    std::string text = "Date,Account,Memo,Amount\n";

    LongStatement() {
        for (size_t i = 0; i < kLines; ++i) {
            const int day = static_cast<int>(i / 25);
            std::ostringstream line;
            line << "2024-0" << (day < 31 ? 1 : 2) << "-" << std::setw(2) << std::setfill('0')
                 << (day < 31 ? day + 1 : day - 30) << "," << (i % 2 == 0 ? "wallet" : "savings")
                 << ",Line " << i << "," << (i % 3 == 0 ? "" : "-") << (i % 7) + 1 << "."
                 << std::setw(2) << std::setfill('0') << (i * 11) % 100;
            lines.push_back(line.str());
            text += lines.back() + "\n";
        }
    }
    std::string importId(size_t line) const { return HashFunctions::md5(lines[line]); }
};

class CsvLongImportTest : public CsvImportTest {
protected:
    std::unique_ptr<CsvFileParser> builtParser(const std::string& text,
                                               const std::string& name = "statement.csv") {
        auto parser = parsed(text, name);
        parser->setType(6, 2);
        EXPECT_EQ(parser->dataTypeArray(), (Types{3, 4, 6, 2}));
        parser->setDateFormat("yyyy-MM-dd");
        acceptProposals(*parser);
        return parser;
    }
    // A `csv` row of the line's id without a transaction, as a removed import can leave.
    void storeLoneCsvRow(size_t line) {
        ASSERT_EQ(exec("INSERT INTO csv (primaryKey, description, payee) VALUES ('" +
                       statement.importId(line) + "', 'old text', 'old payee')"),
                  SQLITE_DONE);
    }
    // Every row and journal entry the stored lines need, and the accounts' stored sums as plain
    // SQL counts them from the rows.
    void expectWholeLines(int64_t lines) {
        EXPECT_EQ(csvImports(), lines);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 2"),
                  lines);
        EXPECT_EQ(count("SELECT COUNT(*) FROM splitTransaction WHERE transactionsPrimaryKey IN "
                        "(SELECT primaryKey FROM transactions WHERE importType = 2)"),
                  lines);
        EXPECT_EQ(count("SELECT COUNT(*) FROM csv WHERE primaryKey IN (SELECT importId FROM "
                        "transactions WHERE importType = 2)"),
                  lines);
        EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), lines);
        for (const char* table : {"transactions", "csv", "importedTransactionLog"}) {
            EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM sync WHERE tableName = '") +
                            table + "'") -
                          (std::string(table) == "transactions" ? openingEntries : 0),
                      lines)
                << table;
        }
        EXPECT_EQ(orphans(), 0);
        expectFiguresFollowTheRows();
        expectStoredSumsFollowTheRows();
    }
    void SetUp() override {
        CsvImportTest::SetUp();
        openingEntries = count("SELECT COUNT(*) FROM sync WHERE tableName = 'transactions'");
    }

    const LongStatement statement;
    // Journal entries of the fixture's own transactions (the opening balances).
    int64_t openingEntries = 0;
};

// Batches of 700 records, so that the ids read ahead for a run of records cross a batch's end
// and a run begins inside a batch: `csv` rows of the lines' ids found at the ends of runs, one
// stored by another writer between the batches for a line whose run was read before, and
// transactions of three lines stored before (replaced in place, keeping their keys) are each
// taken as the ledger holds them, and every line is stored whole, once.
TEST_F(CsvLongImportTest, IdsReadAheadFollowWhatTheLedgerHoldsAcrossRunsAndBatches) {
    const RecordsPerBatch batches(700);
    for (size_t line : {0, 499, 500, 999, 1199}) {
        storeLoneCsvRow(line);
    }
    auto parser = builtParser(statement.text);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), LongStatement::kLines);
    // The same lines imported from a file of their own, after the long file was built.
    const std::string few = "Date,Account,Memo,Amount\n" + statement.lines[10] + "\n" +
                            statement.lines[620] + "\n" + statement.lines[1150] + "\n";
    auto earlier = builtParser(few, "few.csv");
    ASSERT_TRUE(earlier->import(earlier->configureTransactionArray()).ok());
    const std::string keys = text("SELECT GROUP_CONCAT(primaryKey) FROM (SELECT primaryKey FROM "
                                  "transactions WHERE importType = 2 ORDER BY primaryKey)");
    int between = 0;
    FaultPoints::setHandler([&](const std::string& point) {
        if (point == "csv.batch" && ++between == 1) {
            storeLoneCsvRow(750);
        }
        return true;
    });
    const auto result = parser->import(records);
    FaultPoints::setHandler({});
    ASSERT_TRUE(result.ok()) << result.failedImportId;
    EXPECT_EQ(between, 1);
    EXPECT_EQ(result.stored, static_cast<int64_t>(LongStatement::kLines));
    expectWholeLines(LongStatement::kLines);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), static_cast<int64_t>(LongStatement::kLines));
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv WHERE description = 'old text'"), 0);
    for (size_t line : {0, 499, 500, 750, 999, 1199}) {
        EXPECT_EQ(text("SELECT description FROM csv WHERE primaryKey = '" +
                       statement.importId(line) + "'"),
                  "Line " + std::to_string(line))
            << line;
    }
    for (size_t line : {10, 620, 1150}) {
        EXPECT_NE(keys.find(text("SELECT primaryKey FROM transactions WHERE importId = '" +
                                 statement.importId(line) + "'")),
                  std::string::npos)
            << line;
    }
}

// A refused write of a record's last row (its log line) in the second run of ids read in the
// second batch takes that batch back whole and ends the import: the first batch stays whole,
// nothing of the second is left, the stored sums follow the rows; a second import adds exactly
// the rest.
TEST_F(CsvLongImportTest, ARefusalLateInABatchLeavesTheEarlierBatchWhole) {
    const RecordsPerBatch batches(600);
    ASSERT_EQ(exec("CREATE TRIGGER refuse_1150 BEFORE INSERT ON importedTransactionLog WHEN "
                   "(SELECT description FROM transactions WHERE primaryKey = "
                   "NEW.transactionPrimaryKey) = 'Line 1150' BEGIN SELECT RAISE(ABORT, "
                   "'refused'); END"),
              SQLITE_DONE);
    auto parser = builtParser(statement.text);
    const auto records = parser->configureTransactionArray();
    const auto result = parser->import(records);
    EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kFailed);
    EXPECT_EQ(result.failedImportId, statement.importId(1150));
    EXPECT_EQ(result.stored, 600);
    expectWholeLines(600);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE description = 'Line 1150'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv WHERE primaryKey = '" + statement.importId(1150) +
                    "'"),
              0);

    ASSERT_EQ(exec("DROP TRIGGER refuse_1150"), SQLITE_DONE);
    auto again = builtParser(statement.text);
    const auto second = again->import(again->configureTransactionArray());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.stored, 600);
    expectWholeLines(LongStatement::kLines);
}

// Cancelling: before the backup nothing happens; in the middle of the records the stored ones
// stay, the accounts are brought up to date, the file is not recorded and iCloud hears nothing;
// a second import adds the rest.
TEST_F(CsvImportTest, CancellingBeforeTheBackupAndInTheMiddle) {
    auto parser = statementParser(statement.text);
    auto records = parser->configureTransactionArray();
    auto none = parser->import(records, [] { return true; });
    EXPECT_EQ(none.outcome, CsvImportResult::Outcome::kNothing);
    EXPECT_TRUE(backupKeys.empty());
    EXPECT_EQ(csvImports(), 0);

    const auto result = parser->import(records, [this] { return csvImports() >= 30; });
    EXPECT_EQ(result.outcome, CsvImportResult::Outcome::kCancelled);
    EXPECT_EQ(result.stored, 30);
    EXPECT_EQ(csvImports(), 30);
    EXPECT_FALSE(result.fileRecorded);
    EXPECT_FALSE(recordedImported());
    EXPECT_TRUE(noticeCounts.empty());
    EXPECT_EQ(orphans(), 0);
    expectFiguresFollowTheRows();
    const std::string walletKey = wallet->primaryKey();
    EXPECT_LT(count("SELECT date FROM transactions WHERE transactionType = 7 AND "
                    "cashFlowPrimaryKey = '" + walletKey + "'"),
              static_cast<int64_t>(kLateOpeningDate));

    auto again = statementParser(statement.text);
    const auto second = again->import(again->configureTransactionArray());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1 - 30));
    EXPECT_EQ(csvImports(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM balance WHERE name = 'Cash'"), 1);
    expectFiguresFollowTheRows();
}

// A failed backup is noted and the import goes on.
TEST_F(CsvImportTest, AFailedBackupDoesNotStopTheImport) {
    backupSucceeds = false;
    auto parser = parsed(kFive);
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    const auto result = parser->import(parser->configureTransactionArray());
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(backupKeys.size(), 1u);
    EXPECT_EQ(csvImports(), 5);
}

// Records built before another import stored their lines replace those transactions in place:
// no second row, the stored key and log line kept, the figures still the rows' recount.
TEST_F(CsvImportTest, ARecordOfAStoredLineReplacesItInPlace) {
    auto first = parsed(kFive);
    first->setDateFormat("yyyy-MM-dd");
    acceptProposals(*first);
    auto second = parsed(kFive);
    second->setDateFormat("yyyy-MM-dd");
    acceptProposals(*second);
    const auto early = second->configureTransactionArray();
    ASSERT_TRUE(first->import(first->configureTransactionArray()).ok());
    const std::string keys = text("SELECT GROUP_CONCAT(primaryKey) FROM (SELECT primaryKey FROM "
                                  "transactions WHERE importType = 2 ORDER BY primaryKey)");
    ASSERT_TRUE(second->import(early).ok());
    EXPECT_EQ(csvImports(), 5);
    EXPECT_EQ(text("SELECT GROUP_CONCAT(primaryKey) FROM (SELECT primaryKey FROM transactions "
                   "WHERE importType = 2 ORDER BY primaryKey)"),
              keys);
    EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), 5);
    EXPECT_EQ(orphans(), 0);
    expectFiguresFollowTheRows();
}

// The descriptions an import teaches as keywords find their categories for the next file's
// lines without a category column, in the same cleaned lower-case form, and for a category
// column's texts.
TEST_F(CsvImportTest, TaughtKeywordsFindTheCategoryOfTheNextFile) {
    auto food = category("food", 2);
    auto first = parsed("Date,Account,Memo,Category,Amount\n"
                        "2024-01-02,wallet,\"Coffee, Corner!\",Food,-3\n");
    first->setType(6, 2);
    first->setType(1, 3);
    ASSERT_EQ(first->dataTypeArray(), (Types{3, 4, 6, 1, 2}));
    first->setDateFormat("yyyy-MM-dd");
    acceptProposals(*first);
    first->setValuesDictionary({{"Food", food}}, 1);
    ASSERT_TRUE(first->import(first->configureTransactionArray()).ok());

    auto next = parsed("Date,Account,Memo,Amount\n2024-01-05,wallet,\"Coffee, Corner!\",-4\n"
                       "2024-01-06,wallet,Other,-1\n2024-01-07,wallet,\"Coffee, Corner!\",6\n",
                       "next.csv");
    next->setType(6, 2);
    ASSERT_EQ(next->dataTypeArray(), (Types{3, 4, 6, 2}));
    next->setDateFormat("yyyy-MM-dd");
    acceptProposals(*next);
    const auto records = next->configureTransactionArray();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->transaction()->firstCategoryInSplit(), food);
    EXPECT_DOUBLE_EQ(records[0]->transaction()->splitArray().front()->sum(), 4);
    EXPECT_EQ(records[1]->transaction()->firstCategoryInSplit(), nullptr);
    EXPECT_EQ(records[2]->transaction()->firstCategoryInSplit(), nullptr);  // an income line
    EXPECT_EQ(next->findCategoryByKeyWordsForString("Coffee, Corner!", false), food);
    EXPECT_EQ(next->findCategoryByKeyWordsForString("Coffee, Corner!", true), nullptr);
}

// A build asks the ledger once per description and once per payee, for each direction: lines
// sharing a description or a payee but not a direction get their own direction's category, and
// answers kept during one build are not given after it (the ledger may have changed by then).
TEST_F(CsvImportTest, ABuildAsksOncePerDescriptionAndPayeeInEachDirection) {
    auto food = category("food", 2);
    auto salary = category("salary", 1);
    auto rent = category("rent", 2);
    auto teach = [&](const std::string& word, const std::shared_ptr<Categories>& cat) {
        auto keyWord = KeyWord::create();
        keyWord->setKeyWord(word);
        keyWord->setCategory(cat);
        ASSERT_TRUE(provider->getLogic<KeyWordLogic>()->insertKeyWord(*keyWord).ok());
    };
    auto payeeImport = [&](const std::shared_ptr<Categories>& cat, double sum,
                           const std::string& id) {
        auto row = transaction(sum < 0 ? Transaction::kExpense : Transaction::kIncome,
                               std::fabs(sum));
        row->setTransactionClassType(Transaction::kClassImported);
        row->setImportType(Transaction::kImportCSV);
        row->setImportId(id);
        row->setCashFlow(wallet);
        row->addCategories(cat)->setSum(std::fabs(sum));
        ASSERT_TRUE(transactions->addObject(row).ok());
        ASSERT_EQ(provider->executeSQL("INSERT INTO csv (primaryKey, description, payee) VALUES "
                                       "(?, '', 'market')",
                                       {fnd::Value(id)}),
                  SQLITE_DONE);
    };
    teach("coffee corner", food);
    payeeImport(food, -2, "p1");
    payeeImport(salary, 40, "p2");

    auto parser = parsed("Date,Account,Memo,Amount,Payee\n"
                         "2024-01-02,wallet,Coffee Corner,-3,Market\n"
                         "2024-01-03,wallet,Coffee Corner,5,Market\n"
                         "2024-01-04,wallet,Rent,-7,Market\n"
                         "2024-01-05,wallet,Bonus,9,Market\n"
                         "2024-01-06,wallet,Rent,-8,Nobody\n");
    parser->setType(6, 2);
    parser->setType(7, 4);
    ASSERT_EQ(parser->dataTypeArray(), (Types{3, 4, 6, 2, 7}));
    parser->setDateFormat("yyyy-MM-dd");
    acceptProposals(*parser);
    const auto records = parser->configureTransactionArray();
    ASSERT_EQ(records.size(), 5u);
    // The reads were grouped in transactions, all ended: the connection is free for others.
    EXPECT_EQ(provider->transactionDepth(), 0);
    const std::vector<std::shared_ptr<Categories>> expected{
        food,     // the description's keyword
        salary,   // the same description, an income: the payee's income category
        food,     // the payee's expense category
        salary,   // the payee's income category again
        nullptr,  // neither the description nor the payee is known
    };
    for (size_t i = 0; i < records.size(); ++i) {
        auto found = records[i]->transaction()->firstCategoryInSplit();
        EXPECT_EQ(found, expected[i]) << "line " << i + 1 << ": "
                                      << (found ? found->name() : std::string("none"));
    }

    // Taught after the build: asked again, the line's description now finds its keyword.
    teach("rent", rent);
    EXPECT_EQ(parser->findCategoryByTransaction(*records[2]), rent);
    EXPECT_EQ(parser->findCategoryByTransaction(*records[4]), rent);
}

// Another thread writes to the wallet while the statement is imported: both sets of rows
// count, and the wallet's figure is still its recount.
TEST_F(CsvImportTest, ASecondWriterBesideTheImport) {
    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    std::atomic<bool> started{false};
    std::thread writer([&] {
        started = true;
        for (int i = 0; i < 60; ++i) {
            auto row = transaction(Transaction::kExpense, 1.25);
            row->setCashFlow(wallet);
            row->setDate(fnd::Date(1704153600 + i));
            EXPECT_TRUE(transactions->addWithRegisteredObject(row, false).ok());
        }
    });
    while (!started) {
        std::this_thread::yield();
    }
    const auto result = parser->import(records);
    writer.join();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 0 AND transactionType "
                    "= 0"),
              60);
    expectFiguresFollowTheRows();
    EXPECT_NEAR(recount(wallet->primaryKey()),
                kWalletOpening + statement.expected.at("wallet") - 60 * 1.25, 1e-6);
}

// Another connection of the profile's file (another process, a backup) writes a row while the
// import holds its batch: it waits for the batch's commit and gets in between two batches, and
// neither its row nor any line of the import is lost.
TEST_F(CsvImportTest, AnotherConnectionWritingDuringTheImportLosesNothing) {
    const RecordsPerBatch batches(50);
    const auto path = provider->databasePath();
    ASSERT_TRUE(path);
    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    int written = SQLITE_ERROR;
    std::thread writer;
    FaultPoints::setHandler([&](const std::string& point) {
        if (point != "csv.line" || writer.joinable()) {
            return true;
        }
        writer = std::thread([&] {
            sqlite3* db = nullptr;
            int rc = sqlite3_open(path->c_str(), &db);
            struct Waiting {
                std::mutex* mutex;
                std::condition_variable* changed;
                bool* waiting;
            } state{&mutex, &changed, &waiting};
            // Told when it first finds the file locked, then waits for as long as it takes.
            sqlite3_busy_handler(
                db,
                [](void* context, int) {
                    auto* state = static_cast<Waiting*>(context);
                    {
                        std::lock_guard<std::mutex> guard(*state->mutex);
                        *state->waiting = true;
                    }
                    state->changed->notify_all();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return 1;
                },
                &state);
            if (rc == SQLITE_OK) {
                rc = sqlite3_exec(db,
                                  "INSERT INTO payee (primaryKey, name) VALUES ('other-writer', "
                                  "'Other writer')",
                                  nullptr, nullptr, nullptr);
            }
            sqlite3_close(db);
            std::lock_guard<std::mutex> guard(mutex);
            written = rc;
            changed.notify_all();
        });
        // The first batch goes on only once the other connection waits for it.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] {
            return waiting || written != SQLITE_ERROR;
        }));
        EXPECT_TRUE(waiting) << "the other connection was not held by the import";
        return true;
    });
    const auto result = parser->import(records);
    FaultPoints::setHandler({});
    if (writer.joinable()) {
        writer.join();
    }
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(written, SQLITE_OK);
    EXPECT_EQ(count("SELECT COUNT(*) FROM payee WHERE primaryKey = 'other-writer'"), 1);
    EXPECT_EQ(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(csvImports(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), result.stored);
    EXPECT_EQ(orphans(), 0);
    // Line 77's date cannot be read: the file keeps its count of lines in the ledger.
    EXPECT_EQ(recordedLines(), static_cast<int64_t>(GeneratedStatement::kLines - 1));
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
}

// Batches of 50: between two batches the connection is free, and another thread's write to
// the wallet lands there each time; the stored balances, counted in the last batch's
// transaction, take those rows in as well.
TEST_F(CsvImportTest, ASecondWriterBetweenTheBatches) {
    const RecordsPerBatch batches(50);
    auto parser = statementParser(statement.text);
    const auto records = parser->configureTransactionArray();
    int between = 0;
    FaultPoints::setHandler([&](const std::string& point) {
        if (point != "csv.batch") {
            return true;
        }
        ++between;
        EXPECT_EQ(provider->transactionDepth(), 0) << "a batch is still open";
        if (provider->transactionDepth() == 0) {
            std::thread writer([&] {
                auto row = transaction(Transaction::kExpense, 1.25);
                row->setCashFlow(wallet);
                row->setDate(fnd::Date(1704153600 + between));
                EXPECT_TRUE(transactions->addWithRegisteredObject(row, false).ok());
            });
            writer.join();
        }
        return true;
    });
    const auto result = parser->import(records);
    FaultPoints::setHandler({});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
    EXPECT_EQ(between, 3);  // after 50, 100 and 150 records; the last batch ends the import
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions WHERE importType = 0 AND transactionType "
                    "= 0"),
              3);
    EXPECT_EQ(orphans(), 0);
    expectFiguresFollowTheRows();
    expectStoredSumsFollowTheRows();
    EXPECT_NEAR(recount(wallet->primaryKey()),
                kWalletOpening + statement.expected.at("wallet") - 3 * 1.25, 1e-6);
}

// The statement imported in batches of 50 stores exactly what it stores when every record is a
// batch of its own: every row of every table, journal included, and the same figures, held in
// memory and stored.
TEST_F(CsvImportTest, BatchesStoreWhatRecordsImportedOneByOneStore) {
    auto importIn = [&](size_t recordsPerBatch) {
        const RecordsPerBatch batches(recordsPerBatch);
        auto parser = statementParser(statement.text);
        const auto result = parser->import(parser->configureTransactionArray());
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
        expectFiguresFollowTheRows();
        expectStoredSumsFollowTheRows();
        std::map<std::string, double> figures;
        for (const char* name : {"wallet", "savings", "Cash"}) {
            figures[name] = figure(accountKeyNamed(name));
        }
        return std::make_pair(everyStoredRow(), figures);
    };
    const auto inBatches = importIn(50);
    // A like profile, made afresh.
    TearDown();
    SetUp();
    const auto oneByOne = importIn(1);
    EXPECT_EQ(inBatches.second, oneByOne.second);
    ASSERT_EQ(inBatches.first.size(), oneByOne.first.size());
    EXPECT_GT(std::count_if(inBatches.first.begin(), inBatches.first.end(),
                            [](const std::string& row) { return row.rfind("sync ", 0) == 0; }),
              static_cast<std::ptrdiff_t>(3 * (GeneratedStatement::kLines - 1)))
        << "the journal is among the rows compared";
    for (size_t i = 0; i < inBatches.first.size(); ++i) {
        EXPECT_EQ(inBatches.first[i], oneByOne.first[i]);
    }
}

// The new lines' csv rows and log lines (and without a sync manager their transactions' journal
// entries) written by the import's line writer, against every line through the journaled
// logics, into two like profiles: the 200-line statement (a repeated
// line, a line whose date is not read, lines of a made account and of another currency, each
// with its split line and rule, the keywords taught), with what an earlier import left under
// three lines' ids: a csv row, a journal entry of a deleted row and a pending mark, and a line
// given back by a delete (the entry of its transaction's delete stored). Every table
// row for row, the figures, the marks, the observers' notices and the import's notice agree,
// with a sync manager taking the entries and without one (entries confirmed at once).
TEST_F(CsvImportTest, TheLineWriterStoresWhatTheLogicsStoreRowForRow) {
    struct Outcome {
        std::vector<std::string> rows;
        std::map<std::string, double> figures;
        std::map<std::string, int> notices;
        std::vector<int64_t> importNotices;
        std::vector<std::string> marks;
    };
    auto importWith = [&](bool rowByRow, bool manager) {
        Outcome outcome;
        noticeCounts.clear();
        if (!manager) {
            JournalHooks hooks = JournalHooks::current();
            hooks.cloud = nullptr;
            JournalHooks::setCurrent(hooks);
        }
        const RecordsPerBatch batches(50);
        auto parser = statementParser(statement.text);
        const auto records = parser->configureTransactionArray();
        auto idOf = [&](size_t line) {
            return records[line]->transaction()->importId().value_or("");
        };
        EXPECT_EQ(exec("INSERT INTO csv (primaryKey, description, payee) VALUES ('" + idOf(20) +
                       "', 'before', 'before')"),
                  SQLITE_DONE);
        EXPECT_EQ(exec("INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, "
                       "sourceID) VALUES ('" +
                       idOf(30) + "', 'csv', 3, 1700000000, 0, 'APP')"),
                  SQLITE_DONE);
        auto pending = std::make_shared<Csv>();
        pending->setPrimaryKey(idOf(40));
        const std::string profile =
            std::dynamic_pointer_cast<DatabaseProvider>(provider)->accountPrimaryKey();
        SyncDataChecker::beforeSaveItem(pending, Sync::kActionAdd, true, profile);
        // A line given back by a delete: its transaction's key keeps the entry of the delete.
        records[50]->setStoredBefore(true);
        EXPECT_EQ(exec("INSERT INTO sync (itemId, tableName, action, systemDate, syncCount, "
                       "sourceID) VALUES ('" +
                       records[50]->transaction()->primaryKey() +
                       "', 'transactions', 3, 1700000000, 0, 'APP')"),
                  SQLITE_DONE);

        // Only what this import tells counts.
        fnd::testing::drainMainQueue();
        auto observer = std::make_shared<fnd::Object>();
        std::vector<std::shared_ptr<BaseLogic>> listened;
        auto listen = [&](std::shared_ptr<BaseLogic> logic, const std::string& name) {
            ASSERT_TRUE(logic) << name;
            logic->addTarget(observer, [&outcome, name] { ++outcome.notices[name]; });
            listened.push_back(std::move(logic));
        };
        listen(provider->getLogic<SyncLogic>(), "journal");
        listen(provider->getLogic<CsvLogic>(), "csv");
        listen(provider->getLogic<ImportTransactionLogLogic>(), "log");
        listen(provider->getLogic<TransactionLogic>(), "transactions");
        // The accounts' observers are left out: how often they hear of an import varies from
        // run to run on either way (they are told from work queued elsewhere too).
        listen(provider->getLogic<PeriodicityLogic>(), "rules");

        parser->setWritesRowByRow(rowByRow);
        const auto result = parser->import(records);
        fnd::testing::drainMainQueue();
        for (const auto& logic : listened) {
            logic->removeTarget(observer);
        }
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.stored, static_cast<int64_t>(GeneratedStatement::kLines - 1));
        EXPECT_EQ(orphans(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM csv WHERE description = 'before'"), 0);
        expectFiguresFollowTheRows();
        expectStoredSumsFollowTheRows();
        outcome.rows = everyStoredRow();
        for (const char* name : {"wallet", "savings", "Cash"}) {
            outcome.figures[name] = figure(accountKeyNamed(name));
        }
        outcome.importNotices = noticeCounts;
        for (const auto& mark : SyncDataChecker::storedMarks()) {
            outcome.marks.push_back(mark.itemPK + " " + mark.table);
        }
        return outcome;
    };
    for (const bool manager : {true, false}) {
        SCOPED_TRACE(manager ? "a sync manager takes the entries" : "no sync manager");
        // Like profiles, made afresh.
        TearDown();
        SetUp();
        const Outcome direct = importWith(false, manager);
        TearDown();
        SetUp();
        const Outcome logics = importWith(true, manager);

        EXPECT_EQ(direct.figures, logics.figures);
        EXPECT_EQ(direct.notices, logics.notices);
        EXPECT_EQ(direct.importNotices, logics.importNotices);
        EXPECT_EQ(direct.marks, logics.marks);
        EXPECT_TRUE(direct.marks.empty()) << "the pending mark of a stored line is forgotten";
        ASSERT_EQ(direct.rows.size(), logics.rows.size());
        for (const std::string table : {"importedTransactionLog", "transactions"}) {
            EXPECT_GT(std::count_if(direct.rows.begin(), direct.rows.end(),
                                    [&table](const std::string& row) {
                                        return row.rfind("sync ", 0) == 0 &&
                                               row.find(" tableName=" + table + " ") !=
                                                   std::string::npos;
                                    }),
                      static_cast<std::ptrdiff_t>(GeneratedStatement::kLines - 2))
                << "the journal entries of the " << table << " rows are among the rows compared";
        }
        for (size_t i = 0; i < direct.rows.size(); ++i) {
            EXPECT_EQ(direct.rows[i], logics.rows[i]);
        }
    }
}

// With a sync manager, each new row's entry reaches it after its batch commits, carrying the
// row, and the row's mark stays pending until the manager has saved it.
TEST_F(CsvImportTest, WithASyncManagerEachNewRowsEntryReachesItWithItsRow) {
    auto cloud = std::make_shared<testing::FakeCloudSending>();
    cloud->holdCompletions = true;
    const JournalHooks saved = JournalHooks::current();
    JournalHooks hooks = saved;
    hooks.cloud = cloud;
    JournalHooks::setCurrent(hooks);
    const RecordsPerBatch batches(50);
    auto parser = statementParser(statement.text);
    const auto result = parser->import(parser->configureTransactionArray());
    ASSERT_TRUE(result.ok());
    std::map<std::string, int64_t> sent;
    std::set<std::string> sentKeys;
    for (const auto& entry : cloud->sentEntries()) {
        const std::string table = entry.entry->tableName();
        ++sent[table];
        sentKeys.insert(entry.entry->itemId());
        if (table == "csv") {
            auto row = std::dynamic_pointer_cast<Csv>(entry.entry->object());
            ASSERT_TRUE(row) << "the row travels with its entry";
            EXPECT_EQ(row->primaryKey(), entry.entry->itemId());
        } else if (table == "importedTransactionLog") {
            auto line = std::dynamic_pointer_cast<ImportTransactionLog>(entry.entry->object());
            ASSERT_TRUE(line) << "the log line travels with its entry";
            EXPECT_EQ(line->primaryKey(), entry.entry->itemId());
            EXPECT_FALSE(line->transactionPrimaryKey().empty());
        }
    }
    EXPECT_EQ(sent["csv"], result.stored);
    EXPECT_EQ(sent["importedTransactionLog"], result.stored);
    int64_t pending = 0;
    for (const auto& mark : SyncDataChecker::storedMarks()) {
        if (mark.table == "csv" || mark.table == "importedTransactionLog") {
            EXPECT_TRUE(sentKeys.count(mark.itemPK)) << mark.itemPK;
            ++pending;
        }
    }
    EXPECT_EQ(pending, 2 * result.stored) << "marks wait for the manager's save";
    cloud->completeHeld();
    for (const auto& mark : SyncDataChecker::storedMarks()) {
        EXPECT_NE(mark.table, "csv");
        EXPECT_NE(mark.table, "importedTransactionLog");
    }
    JournalHooks::setCurrent(saved);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync WHERE tableName = 'importedTransactionLog'"),
              result.stored);
}

// A batch ends once it has written for the batch time while another thread waits for the
// connection (the waiter takes it before the next batch), and after ten batch times when none
// waits; short batches nobody waits for would only cost commits.
TEST_F(CsvImportTest, ALongImportCommitsInShortBatchesAndLetsOthersInBetween) {
    struct Case {
        const char* name;
        std::chrono::milliseconds batchTime;
        // Committed when the third record is held: the first two records wrote 120 ms each.
        int64_t committedBeforeTheThird;
    };
    const Case cases[] = {
        {"nobody waits: the batch goes on past its time", std::chrono::milliseconds(100), 0},
        {"nobody waits for ten batch times: the batch ends", std::chrono::milliseconds(10), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh profile for each case.
        TearDown();
        SetUp();
        ImportFollowUps::setBatchTime(c.batchTime);
        auto parser = statementParser(statement.text);
        const auto records = parser->configureTransactionArray();
        CsvImportResult result;
        int64_t seenByReader = -1;
        {
            testing::HeldWrite hold(*provider, "csv", "INSERT", 3, std::chrono::milliseconds(120));
            std::thread importing([&] { result = parser->import(records); });
            ASSERT_TRUE(hold.waitUntilHeld());
            const auto path = provider->databasePath();
            ASSERT_TRUE(path);
            EXPECT_EQ(testing::committedCount(*path, "SELECT COUNT(*) FROM csv"),
                      c.committedBeforeTheThird);
            // A reader waits while the third record is held past the batch time: its batch
            // ends with it, and the reader reads before the next batch.
            seenByReader = hold.releaseAfterAReaderAsks(
                [&] { return count("SELECT COUNT(*) FROM csv"); }, importing,
                std::chrono::milliseconds(150));
        }
        ImportFollowUps::setBatchTime(std::chrono::milliseconds(0));
        ASSERT_TRUE(result.ok());
        const int64_t stored = static_cast<int64_t>(GeneratedStatement::kLines - 1);
        EXPECT_EQ(result.stored, stored);
        EXPECT_EQ(count("SELECT COUNT(*) FROM csv"), stored);
        EXPECT_GE(seenByReader, 3);
        EXPECT_LT(seenByReader, stored) << "the reader waited for the whole import";
        EXPECT_EQ(orphans(), 0);
        expectFiguresFollowTheRows();
        expectStoredSumsFollowTheRows();
    }
}

// The category finder: a description's keywords first (several matches: the payee's pick),
// then the payee's categories (more CSV imports win; a tie goes to the payee's newest).
TEST_F(CsvImportTest, CategoryFinder) {
    auto food = category("food", 2);
    auto fuel = category("fuel", 2);
    auto payeeImport = [&](const std::shared_ptr<Categories>& cat, const std::string& payee,
                           double date, const std::string& id) {
        auto row = transaction(Transaction::kExpense, 2);
        row->setTransactionClassType(Transaction::kClassImported);
        row->setImportType(Transaction::kImportCSV);
        row->setImportId(id);
        row->setCashFlow(wallet);
        row->setDate(fnd::Date(date));
        row->addCategories(cat)->setSum(2);
        ASSERT_TRUE(transactions->addObject(row).ok());
        ASSERT_EQ(provider->executeSQL("INSERT INTO csv (primaryKey, description, payee) VALUES "
                                       "(?, '', ?)",
                                       {fnd::Value(id), fnd::Value(payee)}),
                  SQLITE_DONE);
    };
    payeeImport(food, "market", 1704153600, "a1");
    payeeImport(fuel, "market", 1704240000, "a2");
    payeeImport(fuel, "station", 1704326400, "a3");

    auto parser = parsed("Date,Account,Payee,Amount\n2024-01-02,wallet,Market,-3\n");
    parser->setDateFormat("yyyy-MM-dd");
    auto line = CsvImportFields::makeCsvTransaction();
    line->transaction()->setTransactionTypeIdentifier(Transaction::kExpense);
    CsvImportFields::csvOf(*line)->setPayee("market");
    // Fuel has two CSV imports, food one.
    EXPECT_EQ(parser->findCategoryByTransaction(*line), fuel);
    EXPECT_EQ(parser->getLastImportCategoryForPayeeName("market", food, fuel), fuel);
    // Equal counts: the payee's newest.
    payeeImport(food, "other", 1704412800, "a4");
    EXPECT_EQ(parser->getLastImportCategoryForPayeeName("market", food, fuel), fuel);
    EXPECT_EQ(parser->getLastImportCategoryForPayeeName("nobody", food, fuel), food);
    // Both unused: the first.
    auto rent = category("rent", 2);
    auto toys = category("toys", 2);
    EXPECT_EQ(parser->getLastImportCategoryForPayeeName("market", toys, rent), toys);
    // A transfer gets none; an income line looks among income categories only.
    line->transaction()->setTransactionTypeIdentifier(Transaction::kTransfer);
    EXPECT_EQ(parser->findCategoryByTransaction(*line), nullptr);
    line->transaction()->setTransactionTypeIdentifier(Transaction::kIncome);
    line->setIsIncome(true);
    EXPECT_EQ(parser->findCategoryByTransaction(*line), nullptr);
}


// Run only as a child: imports the CSV file ORV_KILL_STATEMENT (Date, Account, Memo, Amount)
// into the profile ORV_KILL_KEY of the data folder ORV_KILL_ROOT, ORV_KILL_PER_COMMIT records a
// transaction, and is killed when it reaches ORV_KILL_POINT for the ORV_KILL_COUNT-th time.
TEST(CsvImportKillChild, DISABLED_ImportUntilKilled) {
    const testing::ImportKillChild given;
    const auto provider = given.provider();
    ASSERT_TRUE(provider);
    CsvFileParser::forgetPreferenceDictionary();
    CsvFileParser parser(given.statement(), provider);
    ASSERT_TRUE(parser.parse());
    parser.setType(6, 2);
    parser.setDateFormat("yyyy-MM-dd");
    for (int32_t type : {4, 5, 7, 10}) {
        if (parser.columnForType(type) != CsvFileParser::kNotFound) {
            parser.setValuesDictionary(parser.valuesDictionaryForColumnType(type), type);
        }
    }
    const auto records = parser.configureTransactionArray();
    ASSERT_EQ(records.size(), 5u);
    testing::ImportKillChild::arm();
    (void)parser.import(records);
}

// A CSV import killed at any point of its write path, its records in one transaction or in
// several: after the restart (the profile opened again and maintained) each account with stored
// lines has its opening balance before the earliest of them, and no mark is left; importing the
// file again stores every line once.
TEST_F(CsvImportTest, AKillAnywhereLeavesTheLinesWithTheirOpeningBalancesMovedOrNone) {
    namespace fs = std::filesystem;
    const fs::path database = fnd::Sandbox::documents() / ("." + profileKey) / "database.sql";
    const fs::path statementPath = DatabaseProvider::documentsPath() / "statement.csv";
    std::ofstream(statementPath, std::ios::binary | std::ios::trunc) << kFive;
    testing::closeProfileAndSettle(provider);
    provider.reset();
    const fs::path pristine = fnd::Sandbox::root() / "pristine.sql";
    fs::copy_file(database, pristine);
    auto reopen = [&] {
        reopenLedger();
        ASSERT_TRUE(provider);
        wallet = balances->sharedAccount("wallet");
        savings = balances->sharedAccount("savings");
        ASSERT_TRUE(wallet && savings);
    };
    auto leftovers = [&] { return testing::importFollowUpMarks(database.parent_path()); };
    // Each account's opening balance lies before its earliest stored line.
    auto expectOpeningsBeforeTheLines = [&] {
        for (const char* account : {"wallet", "savings"}) {
            const int64_t first = count("SELECT CAST(MIN(date) AS INTEGER) FROM transactions "
                                        "WHERE importType = 2 AND cashFlowPrimaryKey = '" +
                                        std::string(account) + "'");
            if (first <= 0) {
                continue;
            }
            EXPECT_LT(count("SELECT CAST(MIN(date) AS INTEGER) FROM transactions WHERE "
                            "transactionType = 7 AND cashFlowPrimaryKey = '" +
                            std::string(account) + "'"),
                      first)
                << account;
        }
    };
    const testing::ImportKill kills[] = {
        {"csv.lines", 1, 10000, 0},   {"csv.followUp", 1, 10000, 0},
        {"csv.committed", 1, 10000, 5}, {"csv.mark", 1, 2, 0},
        {"csv.batch", 1, 2, 2},       {"csv.batch", 2, 2, 4},
        {"csv.lines", 1, 2, 4},       {"csv.followUp", 1, 2, 4},
        {"csv.committed", 1, 2, 5},
    };
    for (const auto& p : kills) {
        SCOPED_TRACE(p.describe());
        testing::closeProfileAndSettle(provider);
        testing::putBackPristineDatabase(database, pristine);
        CsvFileParser::forgetPreferenceDictionary();
        fs::remove(DatabaseProvider::documentsPath() / ".dictionaryOfHashCsvFiles.plist");
        testing::runKilledImport("CsvImportKillChild.DISABLED_ImportUntilKilled", profileKey, p,
                                 statementPath);
        // Read as the killed process left it (its journal rolled back on opening): without a
        // mark, stored lines came with their accounts' stored balances in one transaction.
        if (p.storedAfter > 0 && leftovers() == 0) {
            expectStoredSumsAsCounted(database);
        }

        reopen();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(csvImports(), p.storedAfter);
        ImportFollowUps::finishInterruptedImports(*provider);
        EXPECT_EQ(leftovers(), 0u);
        if (p.storedAfter > 0) {
            expectStoredSumsFollowTheRows();
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM importedTransactionLog"), p.storedAfter);
        expectOpeningsBeforeTheLines();

        auto again = parsed(kFive);
        again->setType(6, 2);
        again->setDateFormat("yyyy-MM-dd");
        acceptProposals(*again);
        ASSERT_TRUE(again->import(again->configureTransactionArray()).ok());
        EXPECT_EQ(csvImports(), 5);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT importId) FROM transactions WHERE importType = 2"),
                  5);
        EXPECT_EQ(leftovers(), 0u);
        expectOpeningsBeforeTheLines();
        expectStoredSumsFollowTheRows();
        EXPECT_NEAR(recount("wallet"), kWalletOpening - 42.10 + 1000 - 100, 1e-9);
        EXPECT_NEAR(recount("savings"), 250 - 12.50 - 7.25, 1e-9);
    }
}

}  // namespace
}  // namespace orv
