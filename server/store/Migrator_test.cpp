/*
 * Runs the Migrator against a real store on each back end named at the suite's instantiation, so
 * the same SQL steps must work on SQLite and PostgreSQL alike. The tests share one list of two
 * steps and pass small fixed numbers as the time, which lets them tell from the stored record
 * which run applied a step. They cover a repeated run, a store ahead of the program, and a step
 * that fails halfway; a plain test checks the blob type substitution without a store.
 */
#include "server/store/Migrator.h"

#include <gtest/gtest.h>

#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using testing::StoreBackendTest;

const std::vector<Migration> kNoteMigrations = {
    {1, "notes", "CREATE TABLE notes (id BIGINT PRIMARY KEY, body TEXT NOT NULL, data {{blob}});"},
    {2, "note_amounts",
     "ALTER TABLE notes ADD COLUMN amount DOUBLE PRECISION;\n"
     "CREATE INDEX notes_amount ON notes (amount);"},
};

class MigratorTest : public StoreBackendTest {};

TEST_P(MigratorTest, RunsEachStepOnceAndRecordsIt) {
    Migrator migrator(store());
    EXPECT_EQ(migrator.currentVersion("notes"), 0);
    // The result counts the steps run, not the version reached: 2 here, then 0 on the repeat
    // though the version stays 2.
    EXPECT_EQ(migrator.migrate("notes", kNoteMigrations, 1000), 2);
    EXPECT_EQ(migrator.currentVersion("notes"), 2);
    // Run again, as at every start: nothing more runs.
    EXPECT_EQ(migrator.migrate("notes", kNoteMigrations, 2000), 0);
    // Another service's record is its own.
    EXPECT_EQ(migrator.currentVersion("other"), 0);

    store().transaction([](SqlTransaction& tx) {
        // The insert names amount, so it succeeds only if step 2 ran too. The blob's length is
        // given because its first byte is zero.
        tx.exec("INSERT INTO notes (id, body, data, amount) VALUES ($1, $2, $3, $4)",
                {std::int64_t{1}, std::string("b"), SqlBlob{std::string("\0\1", 2)}, 2.5});
        const auto rows = tx.query("SELECT service, version, applied_at FROM schema_migrations "
                                   "ORDER BY version");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(sqlText(rows[0][0]), "notes");
        EXPECT_EQ(sqlInt(rows[1][1]), 2);
        // Still 1000, the first run's time: the repeat at 2000 left the record alone.
        EXPECT_EQ(sqlInt(rows[1][2]), 1000);
    });

    // A second program on the same store sees it migrated.
    auto again = backend().reopen();
    EXPECT_EQ(Migrator(*again).migrate("notes", kNoteMigrations, 3000), 0);
}

TEST_P(MigratorTest, StoreNewerThanTheProgramRefusesToStart) {
    Migrator migrator(store());
    migrator.migrate("notes", kNoteMigrations, 1000);
    // Holds step 1 only, while the store already records version 2.
    const std::vector<Migration> older(kNoteMigrations.begin(), kNoteMigrations.begin() + 1);
    EXPECT_THROW(migrator.migrate("notes", older, 2000), StoreTooNew);
}

TEST_P(MigratorTest, FailingStepLeavesTheStepsBeforeIt) {
    auto broken = kNoteMigrations;
    // The first statement is valid and the second is not, so the step fails after it has already
    // done some work.
    broken.push_back({3, "broken", "CREATE TABLE extra (id BIGINT);\nTHIS IS NOT SQL;"});
    Migrator migrator(store());
    EXPECT_THROW(migrator.migrate("notes", broken, 1000), SqlError);
    EXPECT_EQ(migrator.currentVersion("notes"), 2);
    // The failed step's first statement went with it.
    EXPECT_THROW(store().transaction([](SqlTransaction& tx) { tx.query("SELECT COUNT(*) FROM extra"); }),
                 SqlError);
}

INSTANTIATE_TEST_SUITE_P(Backends, MigratorTest, ::testing::Values("sqlite", "postgresql"));

TEST(MigrationText, PutsTheBackEndsBlobType) {
    EXPECT_EQ(migrationText("a {{blob}}, b {{blob}}", "BYTEA"), "a BYTEA, b BYTEA");
    EXPECT_EQ(migrationText("none", "BLOB"), "none");
}

}  // namespace
}  // namespace orvc
