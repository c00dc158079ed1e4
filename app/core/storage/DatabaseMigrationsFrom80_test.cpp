#include "app/core/storage/DatabaseMigrationsFrom80.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseLayout.h"
#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPlannedIndex = "orvaneIndex_transactions_planned_date_asc";

// How the transaction logic reads the planned and automatic masters up to a date.
constexpr const char* kPlannedMastersQuery =
    "SELECT * FROM `transactions` WHERE (`isDeleted` = 0) AND (`transactionType` != ? AND "
    "`transactionType` != ?) AND (((`transactionClassType` = ? OR `transactionClassType` = ?) "
    "AND (`date` <= ?)))";

class DatabaseMigrationsFrom80Test : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
    }
    void TearDown() override {
        close();
        SandboxTest::TearDown();
    }

    // A profile database from the template with `rows` transactions, made to look as the
    // previous edition left it: without the class index, at version 80.
    void makeVersion80Profile(int rows) {
        path_ = root() / ("profile" + std::to_string(++files_) + ".sql");
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path_).ok());
        std::string sql = std::string("BEGIN; DROP INDEX `") + kPlannedIndex +
                          "`; UPDATE `service` SET versionNumber = 80;";
        sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
               std::to_string(rows) +
               ") INSERT INTO `transactions` (`primaryKey`, `transactionClassType`, `date`, "
               "`sum`, `description`) SELECT 'T' || i, i % 17 = 0, 1700000000 + i * 3600, i, "
               "hex(randomblob(40)) FROM n; COMMIT;";
        runOnFile(sql);
        open();
    }

    void runOnFile(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    void open() {
        close();
        connection_ = SQLiteConnection::openConnectionForWriteAtPath(path_);
        ASSERT_TRUE(connection_);
    }
    void close() {
        if (connection_) {
            connection_->closeWithError();
            connection_.reset();
        }
    }
    std::unique_ptr<DatabaseUpdater> makeUpdater(
        std::shared_ptr<DatabaseUpdater::StepTable> steps) {
        auto updater = std::make_unique<DatabaseUpdater>(connection_, root());
        updater->setSteps(std::move(steps));
        return updater;
    }

    // Every row of the query, each as its columns joined by "|".
    std::vector<std::string> lines(const std::string& sql) {
        std::vector<std::string> result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection_->pDb(), sql.c_str(), -1, &statement, nullptr),
                  SQLITE_OK)
            << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string line;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                line += (i ? "|" : "") +
                        std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(line);
        }
        sqlite3_finalize(statement);
        return result;
    }
    std::string version() { return lines("SELECT versionNumber FROM `service`").at(0); }
    // The details of the plan of the query with its values bound as the transaction logic binds
    // them, one line a step. SQLite plans a statement again with its bound values where a
    // partial index's condition depends on them.
    std::vector<std::string> planOf(const std::string& sql, const std::vector<int64_t>& values) {
        std::vector<std::string> details;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection_->pDb(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(statement, static_cast<int>(i + 1), values[i]);
        }
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            details.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)));
        }
        sqlite3_finalize(statement);
        return details;
    }
    // The key columns of the planned masters' index and whether it is partial; empty when
    // it is missing.
    std::vector<std::string> plannedIndex() {
        auto description = lines(std::string("SELECT name FROM pragma_index_info('") +
                                 kPlannedIndex + "') ORDER BY seqno");
        for (const std::string& partial :
             lines(std::string("SELECT partial FROM pragma_index_list('transactions') WHERE "
                               "name = '") +
                   kPlannedIndex + "'")) {
            description.push_back("partial " + partial);
        }
        return description;
    }
    std::vector<std::string> transactions() {
        return lines("SELECT * FROM `transactions` ORDER BY `primaryKey`");
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_ =
        std::make_shared<DatabaseUpdater::StepTable>();
    fs::path path_;
    int files_ = 0;
    SQLiteConnectionPtr connection_;
};

TEST_F(DatabaseMigrationsFrom80Test, AVersion80ProfileGainsThePlannedIndexAndVersion81) {
    makeVersion80Profile(2000);
    ASSERT_TRUE(plannedIndex().empty());
    const auto before = transactions();
    // Without the index the planned masters are found by walking a date index.
    const std::vector<int64_t> values = {7, 8, 1, 2, 1800000000};
    const auto planBefore = planOf(kPlannedMastersQuery, values);
    ASSERT_EQ(planBefore.size(), 1u);
    EXPECT_NE(planBefore[0].find("USING INDEX orvaneIndex_transactions_date_"), std::string::npos)
        << planBefore[0];

    SystemInfoPtr info = makeUpdater(steps_)->checkDatabaseVersion();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->versionNumber(), 81);

    // Read again through a connection of its own: the step and its version reached the file.
    open();
    EXPECT_EQ(version(), "81");
    EXPECT_EQ(plannedIndex(), (std::vector<std::string>{"date", "partial 1"}));
    EXPECT_EQ(DatabaseLayout::profileDatabase()->differenceIn(connection_->pDb()), std::nullopt);
    EXPECT_EQ(transactions(), before);
    EXPECT_EQ(planOf(kPlannedMastersQuery, values),
              std::vector<std::string>{std::string("SEARCH transactions USING INDEX ") +
                                       kPlannedIndex + " (date<?)"});
}

TEST_F(DatabaseMigrationsFrom80Test, ANewProfileIsCurrentAndRunsNoStep) {
    path_ = root() / "new.sql";
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path_).ok());
    open();
    EXPECT_EQ(version(), std::to_string(DatabaseUpdater::kCurrentVersion));
    EXPECT_EQ(plannedIndex(), (std::vector<std::string>{"date", "partial 1"}));
    EXPECT_EQ(DatabaseLayout::profileDatabase()->differenceIn(connection_->pDb()), std::nullopt);
    // Not one step is asked for: a table without any opens it as it is.
    const int changesBefore = sqlite3_total_changes(connection_->pDb());
    auto updater = makeUpdater(std::make_shared<DatabaseUpdater::StepTable>());
    ASSERT_TRUE(updater->checkDatabaseVersion());
    EXPECT_FALSE(updater->update());
    EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
}

// A current profile made before the import log's index on its transaction key existed gains
// it when it opens, without a version change, and the look-up of a line's log record uses it
// instead of reading the whole log.
TEST_F(DatabaseMigrationsFrom80Test, ACurrentProfileGainsTheImportLogIndexWhenItOpens) {
    constexpr const char* kImportLogIndex =
        "orvaneIndex_importedTransactionLog_transactionPrimaryKey_asc";
    const std::string lookUp =
        "SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ? LIMIT 1";
    path_ = root() / "current.sql";
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path_).ok());
    runOnFile(std::string("DROP INDEX `") + kImportLogIndex + "`;");
    open();
    const auto before = planOf(lookUp, {});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].find(kImportLogIndex), std::string::npos) << before[0];

    auto updater = makeUpdater(steps_);
    ASSERT_TRUE(updater->checkDatabaseVersion());
    EXPECT_EQ(version(), std::to_string(DatabaseUpdater::kCurrentVersion));
    EXPECT_EQ(DatabaseLayout::profileDatabase()->differenceIn(connection_->pDb()), std::nullopt);
    const auto after = planOf(lookUp, {});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].find(std::string("USING INDEX ") + kImportLogIndex), std::string::npos)
        << after[0];
}

TEST_F(DatabaseMigrationsFrom80Test, RunningTheStepAgainChangesNothing) {
    makeVersion80Profile(50);
    ASSERT_TRUE(makeUpdater(steps_)->checkDatabaseVersion());
    const std::string schemaBefore = lines("PRAGMA schema_version").at(0);
    const auto rowsBefore = transactions();

    // The step once more on the migrated file, and the migration once more: neither writes.
    auto updater = makeUpdater(steps_);
    const int changesBefore = sqlite3_total_changes(connection_->pDb());
    DatabaseMigrationsFrom80::updateDatabaseFromVersion_80(*updater);
    ASSERT_TRUE(updater->checkDatabaseVersion());
    EXPECT_FALSE(updater->update());
    EXPECT_EQ(sqlite3_total_changes(connection_->pDb()), changesBefore);
    EXPECT_EQ(lines("PRAGMA schema_version").at(0), schemaBefore);
    EXPECT_EQ(transactions(), rowsBefore);
    EXPECT_EQ(version(), "81");

    // A version-80 file that has the index already (made by a repair of the indexes) steps up
    // without trouble.
    ASSERT_TRUE(updater->setVersion(80));
    ASSERT_TRUE(makeUpdater(steps_)->checkDatabaseVersion());
    EXPECT_EQ(version(), "81");
}

// The index cannot be made: the file keeps version 80 and no half of the step, and the next
// opening migrates it.
TEST_F(DatabaseMigrationsFrom80Test, AStepThatCannotFinishLeavesVersion80ForTheNextOpening) {
    struct Case {
        const char* name;
        std::function<void(sqlite3* db, sqlite3* other)> provoke;
        std::function<void(sqlite3* db, sqlite3* other)> restore;
    };
    auto run = [](sqlite3* db, const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    const Case cases[] = {
        {"the disk is full",
         [&](sqlite3* db, sqlite3*) {
             sqlite3_stmt* pages = nullptr;
             sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &pages, nullptr);
             sqlite3_step(pages);
             run(db, "PRAGMA max_page_count = " + std::to_string(sqlite3_column_int(pages, 0)));
             sqlite3_finalize(pages);
         },
         [&](sqlite3* db, sqlite3*) { run(db, "PRAGMA max_page_count = 1000000"); }},
        {"another connection is writing",
         [&](sqlite3*, sqlite3* other) {
             run(other, "BEGIN IMMEDIATE; INSERT INTO `transactions` (`primaryKey`) VALUES ('W')");
         },
         [&](sqlite3*, sqlite3* other) { run(other, "COMMIT"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeVersion80Profile(3000);
        const auto before = transactions();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 0);
        c.provoke(connection_->pDb(), other);

        auto updater = makeUpdater(steps_);
        EXPECT_FALSE(updater->checkDatabaseVersion());
        EXPECT_EQ(updater->failure(), DatabaseUpdater::Failure::StepFailed);
        c.restore(connection_->pDb(), other);
        sqlite3_close(other);

        open();
        EXPECT_EQ(version(), "80");
        EXPECT_TRUE(plannedIndex().empty());
        // The other connection's row is its own; the rest is as it was.
        auto after = transactions();
        std::erase_if(after, [](const std::string& line) { return line.rfind("W|", 0) == 0; });
        EXPECT_EQ(after, before);

        ASSERT_TRUE(makeUpdater(steps_)->checkDatabaseVersion());
        open();
        EXPECT_EQ(version(), "81");
        EXPECT_EQ(plannedIndex(), (std::vector<std::string>{"date", "partial 1"}));
    }
}

}  // namespace
}  // namespace orv
