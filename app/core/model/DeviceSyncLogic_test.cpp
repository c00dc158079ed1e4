/*
 * Runs the device-sync logic on a real SQLite file made from the application's template, so the
 * table's primary key and column order take part in the tests. The fixture opens the database,
 * gives the environment a known counter and version, and counts notifications; the tests then
 * compare that count and the rows after their calls. The test of the device id leaves the table
 * aside and works on the app-wide settings, with several threads asking at once.
 */
#include "app/core/model/DeviceSyncLogic.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <thread>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/testing/Gate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// A profile database made from the application's template, with its device-sync logic.
class DeviceSyncLogicTest : public ::testing::Test {
protected:
    // The file must exist before the provider opens it, and the logic is asked from the opened
    // provider. Each step is asserted, because the later ones would work on null or on a closed
    // database.
    void SetUp() override {
        const auto path = folder.path() / "database.sql";
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path).ok());
        provider = std::make_shared<testing::FileProvider>(path);
        ASSERT_TRUE(provider->initializeDatabase());
        scope.environment->provider = provider;
        // Neither 17 nor 79 occurs as a counter in the records of the tests, so a value taken from
        // the row by mistake is noticed.
        scope.environment->count = 17;
        scope.environment->version = 79;
        logic = std::dynamic_pointer_cast<DeviceSyncLogic>(provider->getLogicForType("DeviceSync"));
        ASSERT_TRUE(logic) << "the model's start-up registers the logic";
        // A plain object will do as the target, since the callback does the counting; the fixture
        // holds it for the whole test.
        observer = std::make_shared<fnd::Object>();
        logic->addTarget(observer, [this] { ++notices; });
    }
    void TearDown() override {
        // The provider is null when SetUp stopped at its first assertion, as TearDown runs even
        // then. In the test that closes the database itself, this is the second close.
        if (provider) {
            provider->closeDatabase();
        }
    }

    std::shared_ptr<DeviceSync> record(const std::string& id, int32_t count, double seconds) {
        auto made = DeviceSync::create();
        made->setDeviceId(id);
        made->setSyncCount(count);
        made->setSystemDate(fnd::Date(seconds));
        return made;
    }
    // Counts in the table directly, not through the logic under test. The answer is -1 when the
    // query did not run, so a failure is not taken for an empty table.
    int64_t rowCount() {
        StatementPtr statement = provider->prepareStatement("SELECT COUNT(*) FROM `deviceSync`");
        const StatementPtr keep = statement;
        int64_t count = -1;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            count = statementColumnInt64(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return count;
    }

    // Declared first and so destroyed last, after the provider whose database file lies in it.
    fnd::testing::TemporaryFolder folder;
    testing::ScopedStorageHooks hooks;
    testing::ScopedModelEnvironment scope;
    std::shared_ptr<testing::FileProvider> provider;
    std::shared_ptr<DeviceSyncLogic> logic;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(DeviceSyncLogicTest, UpdateInsertsThenEdits) {
    EXPECT_FALSE(logic->getDeviceSync("phone-A"));
    ASSERT_TRUE(logic->updateDeviceSync(*record("phone-A", 5, 1700000000.25)));
    EXPECT_EQ(notices, 1);
    auto stored = logic->getDeviceSync("phone-A");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->syncCount(), 5);
    // 0.25 is exact in a double, so the dates can be compared for equality.
    EXPECT_EQ(stored->systemDate(), fnd::Date(1700000000.25));  // the fraction is kept
    // The counter and version come from the open profile, not from the row.
    EXPECT_EQ(stored->deviceSyncCount(), 17);
    EXPECT_EQ(stored->version(), 79);

    // The same call now finds the row and edits it; one row afterwards shows that it did not
    // insert again.
    ASSERT_TRUE(logic->updateDeviceSync(*record("phone-A", 9, 1700000100)));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(logic->getDeviceSync("phone-A")->syncCount(), 9);

    // Starts with the id and a zero counter, so the 9 can only come from the row.
    auto reloaded = record("phone-A", 0, 0);
    EXPECT_TRUE(logic->reloadDeviceSync(*reloaded));
    EXPECT_EQ(reloaded->syncCount(), 9);

    ASSERT_TRUE(logic->deleteDeviceSync(*reloaded));
    EXPECT_EQ(rowCount(), 0);
    // One notice each for the insert, the edit and the delete; the reads and the reload add none.
    EXPECT_EQ(notices, 3);
}

// A statement that fails leaves the table as it was, tells nobody and says so.
TEST_F(DeviceSyncLogicTest, FailedStatementReportsAndDoesNotNotify) {
    ASSERT_TRUE(logic->addDeviceSync(*record("tablet", 3, 1700000000)));
    ASSERT_EQ(notices, 1);
    // The id is the table's primary key: a second insert fails.
    EXPECT_FALSE(logic->addDeviceSync(*record("tablet", 8, 1700000500)));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(rowCount(), 1);
    // The refused insert did not replace the first one's counter.
    EXPECT_EQ(logic->getDeviceSync("tablet")->syncCount(), 3);

    // Without the table every write fails.
    ASSERT_EQ(provider->executeSQL("DROP TABLE `deviceSync`"), SQLITE_DONE);
    // Without its table the statement cannot run, which is a failure, unlike an update that merely
    // finds no row.
    EXPECT_FALSE(logic->editDeviceSync(*record("tablet", 4, 1)));
    EXPECT_FALSE(logic->deleteDeviceSync(*record("tablet", 4, 1)));
    EXPECT_FALSE(logic->getDeviceSync("tablet"));
    EXPECT_EQ(notices, 1);

    // A closed database answers none and writes nothing.
    provider->closeDatabase();
    // The look-up answers none here, so the update turns to the insert, and that refuses the
    // closed connection.
    EXPECT_FALSE(logic->updateDeviceSync(*record("tablet", 4, 1)));
    EXPECT_EQ(notices, 1);
}

TEST_F(DeviceSyncLogicTest, DeviceIdIsMadeOnceEvenWhenAskedTwiceAtOnce) {
    // With an id left in the settings the threads would merely read it, and nothing would be made
    // at the same time.
    OVUserDefaults::standardUserDefaults().removeObjectForKey(
        DeviceSyncLogic::uniqueIdentifierKey());
    constexpr int kThreads = 8;
    std::vector<std::string> ids(kThreads);
    std::vector<std::thread> threads;
    // Holds the threads back until they have all been started, so that their calls overlap.
    fnd::testing::Gate start;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.wait();
            // Each thread writes only its own element of a vector that already has its full size,
            // so no lock is needed.
            ids[i] = DeviceGetId::getDeviceId();
        });
    }
    start.open();
    // The ids may be read only after the joins.
    for (auto& thread : threads) {
        thread.join();
    }
    const std::set<std::string> distinct(ids.begin(), ids.end());
    ASSERT_EQ(distinct.size(), 1u);
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(ids[0].size(), 36u);
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().stringForKey("uniqueIdentifierKey"), ids[0]);
    EXPECT_EQ(DeviceGetId::getDeviceId(), ids[0]);
}

TEST_F(DeviceSyncLogicTest, MyRecordJoinsTheDeviceIdAndTheProfile) {
    auto mine = logic->getMyDeviceSync();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->syncCount(), 17);
    EXPECT_EQ(mine->deviceSyncCount(), 17);
    EXPECT_EQ(mine->version(), 79);
    // The profile key is taken from the record because it depends on the profile last opened; the
    // check also holds when that key is empty.
    EXPECT_EQ(mine->deviceId(), DeviceGetId::getDeviceId() + mine->accountPrimaryKey());
}

}  // namespace
}  // namespace orv
