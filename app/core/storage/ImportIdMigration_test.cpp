/*
 * Runs the conversion against a real SQLite database that the fixture brings from version 49 to 74
 * through the registered steps. The first two tests go through checkDatabaseVersion, so they also
 * cover how the updater reacts to success and failure; the last two call ImportIdMigration
 * directly without a converter. addOldIds plants the rows and registers a table-driven converter
 * through the process-wide factory, which TearDown has to clear again.
 */
#include "app/core/storage/ImportIdMigration.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseMigrations49to79.h"
#include "app/core/storage/DatabaseMigrationsFrom80.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/OnlineImportIdConverter.h"
#include "app/core/storage/testing/Version49Fixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::linesOf;
using testing::Version49Fixture;

// Converts exactly the ids of its table.
class TableConverter : public OnlineImportIdConverter {
public:
    explicit TableConverter(std::map<std::string, std::string> table) : table_(std::move(table)) {}
    bool needsConvertImportId(const std::string& importId) const override {
        return table_.count(importId) != 0;
    }
    // at() throws for an id outside the table, so this relies on needsConvertImportId being asked
    // first.
    std::string convertImportId(const std::string& importId) const override {
        return table_.at(importId);
    }

private:
    std::map<std::string, std::string> table_;
};

// A database at version 74, made by running the earlier steps over the version-49 fixture,
// with old ids in the three places the conversion looks at.
class ImportIdMigrationTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // 10800 seconds is three hours east of GMT; a fixed zone keeps the set-up independent of
        // the machine's own.
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::timeZoneForSecondsFromGMT(10800));
        OnlineImportIdConverter::setFactory(nullptr);
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
        const fs::path profile = root() / ".profile";
        fs::create_directories(profile);
        connection_ = Version49Fixture::create(profile / "database.sql");
        ASSERT_TRUE(connection_);
        updater_ = std::make_unique<DatabaseUpdater>(connection_, profile);
        updater_->setSteps(steps_);
        // Runs the steps for versions 49 to 73 and leaves the one for 74 to the tests. Versions
        // that have no step are passed over, since there would be nothing to call.
        for (int32_t version = 49; version < 74; ++version) {
            if (!DatabaseUpdater::isVersionWithoutStep(version)) {
                ASSERT_TRUE(steps_->stepForVersion(version)(*updater_)) << version;
            }
        }
        // The steps were called directly, so the version is written here for checkDatabaseVersion
        // to start from.
        ASSERT_TRUE(updater_->setVersion(74));
    }

    void TearDown() override {
        updater_.reset();
        connection_->closeWithError();
        OnlineImportIdConverter::setFactory(nullptr);
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    void execute(const std::string& sql) {
        ASSERT_TRUE(Version49Fixture::execute(*connection_, sql)) << sql;
    }

    void addOldIds() {
        // `t-old` is to change; `t-new` has an id the converter does not know, and `t-ofx` has a
        // convertible id but import type 1, so both must stay.
        execute(
            "INSERT INTO transactions (primaryKey, importId, importType) VALUES "
            "('t-old', 'old-1a', 3), ('t-new', 'new-2', 3), ('t-ofx', 'old-1b', 1)");
        // Both old keys convert to `new-1`, which sets up the collision; `keep` is not in the
        // converter's table.
        execute(
            "INSERT INTO onlineCategories VALUES ('old-1a', 'Groceries A', 'first', 'acc', "
            "'tr-1', 0), ('old-1b', 'Groceries B', 'second', 'acc', 'tr-2', 0), ('keep', "
            "'Other', 'third', 'acc', 'tr-3', 1)");
        // `old-9` could be converted but belongs to another table's entry, so it shows whether the
        // `tableName` filter works.
        execute(
            "INSERT INTO sync (itemId, tableName) VALUES ('old-1a', 'onlineCategories'), "
            "('old-1b', 'onlineCategories'), ('old-9', 'transactions')");
        OnlineImportIdConverter::setFactory([] {
            return std::make_shared<TableConverter>(std::map<std::string, std::string>{
                {"old-1a", "new-1"}, {"old-1b", "new-1"}, {"old-9", "new-9"}});
        });
    }

    std::vector<std::string> lines(const std::string& sql) { return linesOf(*connection_, sql); }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
    SQLiteConnectionPtr connection_;
    std::unique_ptr<DatabaseUpdater> updater_;
};

TEST_F(ImportIdMigrationTest, OldIdsAreConvertedAndTheFirstOfTwoEqualKeysStays) {
    addOldIds();
    ASSERT_TRUE(updater_->checkDatabaseVersion());
    EXPECT_EQ(updater_->version(), DatabaseUpdater::kCurrentVersion);

    // Only online-banking transactions (import type 3) are converted.
    EXPECT_EQ(lines("SELECT primaryKey, importId FROM transactions WHERE primaryKey LIKE 't-%' "
                    "ORDER BY primaryKey"),
              (std::vector<std::string>{"t-new|new-2", "t-ofx|old-1b", "t-old|new-1"}));
    // Values keep their types; the second record whose key became new-1 is dropped.
    EXPECT_EQ(lines("SELECT primaryKey, category, description, accountId, transactionId, "
                    "typeof(isDeleted) FROM onlineCategories ORDER BY primaryKey"),
              (std::vector<std::string>{"keep|Other|third|acc|tr-3|integer",
                                        "new-1|Groceries A|first|acc|tr-1|integer"}));
    // The second journal entry would clash with the first and stays; other tables are not
    // touched.
    EXPECT_EQ(lines("SELECT itemId, tableName FROM sync WHERE itemId NOT IN ('lunch') ORDER BY "
                    "itemId"),
              (std::vector<std::string>{"new-1|onlineCategories", "old-1b|onlineCategories",
                                        "old-9|transactions"}));
}

TEST_F(ImportIdMigrationTest, AFailedStatementRollsEverythingBackAndStopsTheMigration) {
    addOldIds();
    // The trigger fires on the first update of `sync`, in the third conversion, when transactions
    // and categories have already been rewritten. That makes the rollback undo finished work as
    // well as the failed statement.
    execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON sync BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(updater_->checkDatabaseVersion());
    EXPECT_EQ(updater_->failure(), DatabaseUpdater::Failure::StepFailed);
    EXPECT_EQ(updater_->version(), 74);

    EXPECT_EQ(lines("SELECT importId FROM transactions WHERE primaryKey = 't-old'"),
              std::vector<std::string>{"old-1a"});
    EXPECT_EQ(lines("SELECT primaryKey FROM onlineCategories ORDER BY primaryKey"),
              (std::vector<std::string>{"keep", "old-1a", "old-1b"}));
    // None of these names may exist: `onlineCategories_copy` would be a leftover of the rebuild,
    // and the other two would show work that outlived the rollback or ran after the failure.
    EXPECT_EQ(lines("SELECT count(*) FROM sqlite_master WHERE name IN ('onlineCategories_copy', "
                    "'goal', 'orvaneIndex_transactions_importId_asc')"),
              std::vector<std::string>{"0"});
}

TEST_F(ImportIdMigrationTest, TransactionCommitsOnlyWhenTheBlockSucceeds) {
    struct Case {
        const char* name;
        std::function<bool()> after;
        bool expected;
        const char* rowsLeft;
    };
    // `rowsLeft` is the row count after the call: the insert comes before the outcome in each
    // case, so 1 means it was committed and 0 that it was rolled back.
    const Case cases[] = {
        {"true", [] { return true; }, true, "1"},
        {"false", [] { return false; }, false, "0"},
        {"throws", []() -> bool { throw std::runtime_error("broken"); }, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the table so that the row committed by the first case is not counted in the
        // next.
        execute("DELETE FROM csv");
        ImportIdMigration migration(*updater_, nullptr);
        const bool result = migration.performBlockInTransaction([&] {
            EXPECT_TRUE(updater_->executeSQL("INSERT INTO csv (primaryKey) VALUES ('row')"));
            return c.after();
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(lines("SELECT count(*) FROM csv"), std::vector<std::string>{c.rowsLeft});
    }
}

TEST_F(ImportIdMigrationTest, WithoutAConverterOnlyAnEmptyDatabasePasses) {
    // Nothing has been planted here, so none of the three probes finds a row and run() succeeds
    // without a converter.
    ImportIdMigration empty(*updater_, nullptr);
    EXPECT_TRUE(empty.run());

    // A single row of import type 3 is enough to fail: without a converter nothing can tell
    // whether `x` is an old id, so run() refuses and leaves it as it is.
    execute("INSERT INTO transactions (primaryKey, importId, importType) VALUES ('t', 'x', 3)");
    ImportIdMigration withRows(*updater_, nullptr);
    EXPECT_FALSE(withRows.run());
    EXPECT_EQ(lines("SELECT importId FROM transactions WHERE primaryKey = 't'"),
              std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace orv
