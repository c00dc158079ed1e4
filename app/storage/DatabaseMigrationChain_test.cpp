// The whole migration, from the oldest layout to the current one, as the program registers it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/storage/DatabaseMigrations1to30.h"
#include "app/storage/DatabaseMigrations31to39.h"
#include "app/storage/DatabaseMigrations41to48.h"
#include "app/storage/DatabaseMigrations49to79.h"
#include "app/storage/DatabaseMigrationsFrom80.h"
#include "app/storage/MigrationDefaultCategories.h"
#include "app/storage/testing/LegacyProfileFixture.h"
#include "app/storage/testing/Version49Fixture.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace migration_chain_test {

namespace fs = std::filesystem;
using testing::LegacyProfileFixture;
using testing::LegacyProfileFixture31;
using testing::Version49Fixture;
using testing::schemaOf;

// Builds the complete step table for each test and pins the surroundings the steps may read: time
// zone, locale and default categories. A test either runs the whole table or takes a shortened one
// from stepsBefore to halt at a chosen version.
class DatabaseMigrationChainTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Zone and locale are process-wide defaults; fixing them keeps the results independent of
        // the machine the test runs on.
        fnd::TimeZone::setDefaultTimeZone(
            *fnd::TimeZone::timeZoneWithName(LegacyProfileFixture::kTimeZone));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        MigrationDefaultCategories::setSource([] {
            return std::vector<MigrationDefaultCategories::Entry>{
                {"DEF-HOME", "Home", ""}, {"DEF-FOOD", "Food", "Home"}};
        });
        // The five registrations together fill one table. stepsBefore takes its real steps from
        // it, so it must be complete before a test asks for a shortened one.
        steps_ = std::make_shared<DatabaseUpdater::StepTable>();
        DatabaseMigrations1to30::registerSteps(*steps_);
        DatabaseMigrations31to39::registerSteps(*steps_);
        DatabaseMigrations41to48::registerSteps(*steps_);
        DatabaseMigrations49to79::registerSteps(*steps_);
        DatabaseMigrationsFrom80::registerSteps(*steps_);
    }

    void TearDown() override {
        // These settings are global and would leak into the next test of the process, so each is
        // undone here, before the base class tears down the sandbox.
        MigrationDefaultCategories::setSource(nullptr);
        fnd::Locale::resetCurrentLocale();
        fnd::TimeZone::resetDefaultTimeZone();
        SandboxTest::TearDown();
    }

    // The steps up to, not including, `version`; a run stops there.
    std::shared_ptr<DatabaseUpdater::StepTable> stepsBefore(int32_t version) const {
        // For version 31 the table holds the real steps below 31 and a refusing step for 31 and
        // every later version that has one. The database therefore climbs to 31 and stays there.
        auto table = std::make_shared<DatabaseUpdater::StepTable>();
        for (int32_t from = 1; from <= DatabaseUpdater::kCurrentVersion; ++from) {
            // Versions without a step are left out, as steps_ is not to be asked for one.
            if (DatabaseUpdater::isVersionWithoutStep(from)) {
                continue;
            }
            if (from < version) {
                table->addStep(from, steps_->stepForVersion(from));
            } else {
                // Answering false makes the run fail at this step, which leaves the database at
                // the version it had reached.
                table->addStep(from, [](DatabaseUpdater&) { return false; });
            }
        }
        return table;
    }

    std::shared_ptr<DatabaseUpdater::StepTable> steps_;
};

// On its way the oldest database passes through the layouts the later steps start from: that
// of the version-31 and version-41 databases and that of version 49.
TEST_F(DatabaseMigrationChainTest, VersionOnePassesTheLayoutsTheLaterStepsStartFrom) {
    const fs::path folder = root() / ".layouts";
    fs::create_directories(folder);
    struct Stop {
        int32_t version;
        std::function<SQLiteConnectionPtr(const fs::path&)> reference;
    };
    // The versions must ascend, because one database is carried through all the stops and each run
    // goes on from where the last one halted: 1 to 31, 31 to 41, 41 to 49.
    const Stop stops[] = {
        {31, [](const fs::path& path) { return LegacyProfileFixture31::createEmpty31(path); }},
        {41, [](const fs::path& path) { return LegacyProfileFixture31::create41(path, {}); }},
        {49, [](const fs::path& path) { return Version49Fixture::create(path); }},
    };
    SQLiteConnectionPtr connection = LegacyProfileFixture::create(folder / "database.sql", true);
    ASSERT_TRUE(connection);
    DatabaseUpdater updater(connection, folder);
    updater.setKeyMaker(LegacyProfileFixture::stepKeys());
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.version);
        updater.setSteps(stepsBefore(stop.version));
        // False is the expected answer here, since the refusing step ends the run. The version
        // check after it tells this planned halt from a real step that failed earlier, which would
        // leave a lower number.
        EXPECT_FALSE(updater.checkDatabaseVersion());
        ASSERT_EQ(updater.version(), stop.version);
        // Each stop gets a reference file of its own, such as reference31, outside the folder of
        // the migrated database.
        const fs::path referencePath = root() / ("reference" + std::to_string(stop.version));
        SQLiteConnectionPtr reference = stop.reference(referencePath);
        ASSERT_TRUE(reference);
        // Only the schemas are compared; the rows carried along by the migration are not looked at
        // here.
        testing::expectSameSchema(schemaOf(*connection), schemaOf(*reference));
        reference->closeWithError();
    }
    connection->closeWithError();
}

// A version-1 database with rows of every kind passes every step to the latest version, and
// ends with exactly the tables, columns and indexes of a database made from the template.
TEST_F(DatabaseMigrationChainTest, VersionOneReachesTheTemplatesSchema) {
    const fs::path folder = root() / ".oldest";
    fs::create_directories(folder);
    SQLiteConnectionPtr connection = LegacyProfileFixture::create(folder / "database.sql", true);
    ASSERT_TRUE(connection);
    {
        // The updater lives only in this block and is gone before the schema is read and the
        // connection closed.
        DatabaseUpdater updater(connection, folder);
        updater.setSteps(steps_);
        updater.setKeyMaker(LegacyProfileFixture::stepKeys());
        // On failure the updater's reason is printed as a number, and the test stops, as comparing
        // a half-migrated schema would only add noise.
        ASSERT_TRUE(updater.checkDatabaseVersion()) << static_cast<int>(updater.failure());
        EXPECT_EQ(updater.version(), DatabaseUpdater::kLatestVersion);
    }

    const auto expected = testing::templateSchemaAt(root() / "template.sql");
    // Guards the comparison below: a template that failed to load could give an empty or tiny
    // schema, and a match with that would prove nothing.
    ASSERT_GT(expected.size(), 30u);
    testing::expectSameSchema(schemaOf(*connection), expected);
    connection->closeWithError();
}

}  // namespace migration_chain_test
}  // namespace orv
