#include "app/ledger/budgets/PlanItemLogic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ledger/testing/LedgerTestSupport.h"
#include "app/model/PlanItem.h"

namespace orv {
namespace {

class PlanItemLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        logic = provider->getLogic<PlanItemLogic>("PlanItem");
        ASSERT_TRUE(logic);
        ASSERT_EQ(exec("INSERT INTO `periodicity` VALUES('rule', 4, 0, 1, 0)"), SQLITE_DONE);
    }
    void insertRow(const std::string& key, const std::string& rule, int64_t begin,
                   int64_t end = 0) {
        ASSERT_EQ(exec("INSERT INTO `planItem` (`primaryKey`, `parentPrimaryKey`, `sum`, "
                       "`beginDate`, `endDate`, `periodicityPrimaryKey`, `isIncome`) VALUES('" +
                       key + "', 'food', 250.5, " + std::to_string(begin) + ", " +
                       std::to_string(end) + ", '" + rule + "', 0)"),
                  SQLITE_DONE);
    }

    std::shared_ptr<PlanItemLogic> logic;
};

TEST_F(PlanItemLogicTest, RowsWithRuleAndBeginDateBecomeLines) {
    insertRow("open", "rule", 1700000000);
    insertRow("ended", "rule", 1700000000, 1710000000);
    insertRow("no-rule", "missing", 1700000000);
    insertRow("no-begin", "rule", 0);

    auto open = logic->getPlanItem("open");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->parentPrimaryKey(), "food");
    EXPECT_DOUBLE_EQ(open->sum(), 250.5);
    EXPECT_EQ(open->beginDate(), fnd::Date(1700000000));
    EXPECT_FALSE(open->endDate());  // 0 is open-ended
    EXPECT_FALSE(open->isIncome());
    ASSERT_TRUE(open->periodicity());
    EXPECT_EQ(open->periodicity()->periodicityType(), 4);
    EXPECT_EQ(logic->getPlanItem("ended")->endDate(), fnd::Date(1710000000));
    EXPECT_FALSE(logic->getPlanItem("no-rule"));
    EXPECT_FALSE(logic->getPlanItem("no-begin"));

    // A reload reads the row again into the same object.
    ASSERT_EQ(exec("UPDATE `planItem` SET `sum`=99 WHERE `primaryKey`='open'"), SQLITE_DONE);
    logic->reloadObject(open);
    EXPECT_DOUBLE_EQ(open->sum(), 99);
}

TEST_F(PlanItemLogicTest, DeleteTakesItsRuleAndJournalsOrNothing) {
    insertRow("line", "rule", 1700000000);
    auto line = logic->getPlanItem("line");
    ASSERT_TRUE(line);

    failWritesTo("periodicity", "DELETE");
    EXPECT_FALSE(logic->deleteObject(line).ok());
    allowWritesTo("periodicity", "DELETE");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 1);
    EXPECT_EQ(journalRows(), 0);

    ASSERT_TRUE(logic->deleteObject(line).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"), 0);
    EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId`='line' AND `tableName`='planItem'"),
              3);
}

TEST_F(PlanItemLogicTest, CurrencyMoveScalesAndRoundsEveryAmount) {
    insertRow("line", "rule", 1700000000);
    ASSERT_TRUE(logic->updateByCurrency("JPY", 100.3).ok());
    EXPECT_EQ(text("SELECT `currencyKey` || ':' || `sum` FROM `planItem`"), "JPY:25125.0");
}

}  // namespace
}  // namespace orv
