#include "app/domain/ledger/budgets/PeriodicityLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Periodicity.h"

namespace orv {
namespace {

class PeriodicityLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        rules = provider->getLogic<PeriodicityLogic>();
        ASSERT_TRUE(rules);
        observer = std::make_shared<fnd::Object>();
        rules->addTarget(observer, [this] { ++notices; });
    }
    int64_t column(const std::string& name, const std::string& key) {
        return count("SELECT `" + name + "` FROM `periodicity` WHERE `primaryKey` = '" + key + "'");
    }
    int64_t rows() { return count("SELECT COUNT(*) FROM `periodicity`"); }

    std::shared_ptr<PeriodicityLogic> rules;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(PeriodicityLogicTest, RowReadsEveryColumnByPosition) {
    ASSERT_EQ(exec("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                   "`count`, `endDate`) VALUES ('R1', 5, 1, 3, 1700000000), "
                   "('R2', 0, 0, 1, 0)"),
              SQLITE_DONE);
    auto rule = rules->getPeriodicity("R1");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->primaryKey(), "R1");
    EXPECT_EQ(rule->periodicityType(), 5);
    EXPECT_TRUE(rule->isCustom());
    EXPECT_EQ(rule->count(), 3);
    ASSERT_TRUE(rule->endDate());
    EXPECT_DOUBLE_EQ(rule->endDate()->timeIntervalSince1970(), 1700000000);
    EXPECT_EQ(rules->getPeriodicity("R1"), rule);

    auto once = rules->getPeriodicity("R2");
    ASSERT_TRUE(once);
    EXPECT_FALSE(once->endDate());
    EXPECT_FALSE(rules->getPeriodicity("missing"));
    EXPECT_TRUE(rules->getArray().empty());
}

// Many keys at once answer what a lookup of each would: the stored columns for a rule not
// cached (which is cached from then on), the cached record as it is for one that is (also when
// its row says otherwise), nothing for a key without a row or an empty key; a key named twice
// is one entry.
TEST_F(PeriodicityLogicTest, ManyKeysAreAnsweredAsALookupOfEachWould) {
    ASSERT_EQ(exec("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                   "`count`, `endDate`) VALUES ('R1', 5, 1, 3, 1700000000), "
                   "('R2', 2, 0, 1, 0), ('R3', 7, 0, 2, 1800000000)"),
              SQLITE_DONE);
    const auto cached = rules->getPeriodicity("R2");
    ASSERT_TRUE(cached);
    cached->setCount(9);

    const auto found = rules->periodicitiesWithKeys({"R1", "R2", "", "missing", "R3", "R1"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found.count("missing"), 0u);
    EXPECT_EQ(found.at("R2"), cached);
    EXPECT_EQ(found.at("R2")->count(), 9);
    for (const char* key : {"R1", "R3"}) {
        SCOPED_TRACE(key);
        const auto& rule = found.at(key);
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->primaryKey(), key);
        EXPECT_EQ(rule->periodicityType(), column("periodicityType", key));
        EXPECT_EQ(rule->isCustom(), column("isCustom", key) != 0);
        EXPECT_EQ(rule->count(), column("count", key));
        ASSERT_TRUE(rule->endDate());
        EXPECT_EQ(static_cast<int64_t>(rule->endDate()->timeIntervalSince1970()),
                  column("endDate", key));
        EXPECT_EQ(rules->getPeriodicity(key), rule);
    }
    EXPECT_TRUE(rules->periodicitiesWithKeys({}).empty());
}

TEST_F(PeriodicityLogicTest, SaveInsertsThenUpdatesTheSameRow) {
    auto rule = Periodicity::create();
    ASSERT_TRUE(rules->savePeriodicity(rule).ok());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column("endDate", rule->primaryKey()), 0);
    EXPECT_EQ(column("periodicityType", rule->primaryKey()), 4);

    rule->setCount(6);
    rule->checkCustomType();
    // Beyond 2038 the end date keeps its whole seconds.
    rule->setEndDate(fnd::Date(2224713600.9));
    ASSERT_TRUE(rules->savePeriodicity(rule).ok());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column("periodicityType", rule->primaryKey()), 7);
    EXPECT_EQ(column("count", rule->primaryKey()), 1);
    EXPECT_EQ(column("isCustom", rule->primaryKey()), 0);
    EXPECT_EQ(column("endDate", rule->primaryKey()), 2224713600);

    auto copy = Periodicity::create();
    copy->setPrimaryKey(rule->primaryKey());
    rules->reloadObject(copy);
    EXPECT_EQ(copy->periodicityType(), 7);
    ASSERT_TRUE(copy->endDate());
    EXPECT_DOUBLE_EQ(copy->endDate()->timeIntervalSince1970(), 2224713600);

    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, 2);
    ASSERT_TRUE(rules->deletePeriodicity(rule).ok());
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(provider->getObject(rule->primaryKey(), "Periodicity"));
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(PeriodicityLogicTest, AFailedWriteChangesNothingAndTellsNobody) {
    auto kept = Periodicity::create();
    ASSERT_TRUE(rules->savePeriodicity(kept).ok());
    fnd::testing::drainMainQueue();
    const int before = notices;

    failWritesTo("periodicity", "INSERT");
    auto refused = Periodicity::create();
    EXPECT_FALSE(rules->savePeriodicity(refused).ok());
    EXPECT_FALSE(provider->getObject(refused->primaryKey(), "Periodicity"));

    failWritesTo("periodicity", "DELETE");
    EXPECT_FALSE(rules->deletePeriodicity(kept).ok());
    EXPECT_EQ(provider->getObject(kept->primaryKey(), "Periodicity"), kept);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(notices, before);
    EXPECT_EQ(rows(), 1);
}

// The save asks the table, not what it saved before: a row another connection deleted is
// inserted again, a row another connection added under the key is updated, and a save that
// failed halfway leaves the next one free to write.
TEST_F(PeriodicityLogicTest, SaveFollowsTheRowsAnotherWriterLeft) {
    auto rule = Periodicity::create();
    ASSERT_TRUE(rules->savePeriodicity(rule).ok());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(provider->databasePath()->c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    auto otherExec = [&](const std::string& sql) {
        return sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(otherExec("DELETE FROM `periodicity` WHERE `primaryKey` = '" + rule->primaryKey() +
                        "'"),
              SQLITE_OK);
    rule->setCount(3);
    ASSERT_TRUE(rules->savePeriodicity(rule).ok());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(column("count", rule->primaryKey()), 3);

    auto second = Periodicity::create();
    ASSERT_EQ(otherExec("INSERT INTO `periodicity` (`primaryKey`, `periodicityType`, `isCustom`, "
                        "`count`, `endDate`) VALUES ('" + second->primaryKey() + "', 0, 0, 9, 0)"),
              SQLITE_OK);
    second->setCount(2);
    ASSERT_TRUE(rules->savePeriodicity(second).ok());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(column("count", second->primaryKey()), 2);
    sqlite3_close(other);

    failWritesTo("periodicity", "UPDATE");
    second->setCount(5);
    EXPECT_FALSE(rules->savePeriodicity(second).ok());
    EXPECT_EQ(column("count", second->primaryKey()), 2);
    allowWritesTo("periodicity", "UPDATE");
    ASSERT_TRUE(rules->savePeriodicity(second).ok());
    EXPECT_EQ(column("count", second->primaryKey()), 5);
    EXPECT_EQ(rows(), 2);
}

// Writes off the main thread share one waiting notice: it runs after all of them (its observer
// sees every row), a write after it ran is told by another, and a write on the main thread is
// still told at once; a failed write queues none.
TEST_F(PeriodicityLogicTest, WritesOffTheMainThreadShareTheNoticeWaitingForThem) {
    std::vector<int64_t> rowsSeen;
    auto counter = std::make_shared<fnd::Object>();
    rules->addTarget(counter, [&] { rowsSeen.push_back(rows()); });
    const auto writeOffMain = [&](int count) {
        std::thread writer([&] {
            for (int i = 0; i < count; ++i) {
                ASSERT_TRUE(rules->savePeriodicity(Periodicity::create()).ok());
            }
        });
        writer.join();
    };

    writeOffMain(40);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rowsSeen, (std::vector<int64_t>{40}));

    writeOffMain(3);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rowsSeen, (std::vector<int64_t>{40, 43}));

    ASSERT_TRUE(rules->savePeriodicity(Periodicity::create()).ok());
    EXPECT_EQ(rowsSeen, (std::vector<int64_t>{40, 43, 44})) << "on the main thread, at once";

    failWritesTo("periodicity", "INSERT");
    std::thread refused([&] { EXPECT_FALSE(rules->savePeriodicity(Periodicity::create()).ok()); });
    refused.join();
    fnd::testing::drainMainQueue();
    EXPECT_EQ(rowsSeen.size(), 3u);
    EXPECT_EQ(notices, 3);
}

}  // namespace
}  // namespace orv
