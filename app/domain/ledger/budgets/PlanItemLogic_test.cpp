#include "app/domain/ledger/budgets/PlanItemLogic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/testing/BudgetTestSupport.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class PlanItemLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        logic = provider->getLogic<PlanItemLogic>();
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

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;
using testing::globalDayEnd;

class PlanItemSaveTest : public testing::BudgetTest {
protected:
    PlanItemLogic::Values monthly(double sum, const std::string& currency) {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency(currency);
        values.beginDate = globalDay(2025, 3, 1);
        values.periodicity = Periodicity::create();
        return values;
    }
};

TEST_F(PlanItemSaveTest, AParentCategoryIsRefusedUnlessTheChangeComesFromSync) {
    auto home = category("Home", Categories::kExpense);
    category("Power", Categories::kExpense, "Home");
    const size_t alertsBefore = hooks->userInterface->alertTitles().size();

    auto line = PlanItem::create();
    EXPECT_FALSE(plans->savePlanItem(line, home, monthly(50, "EUR")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem`"), 0);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_DOUBLE_EQ(line->sum(), 0);
    EXPECT_EQ(hooks->userInterface->alertTitles().size(),
              alertsBefore + (fnd::isMainThread() ? 1 : 0));

    auto received = Sync::create();
    received->setItemId(line->primaryKey());
    EXPECT_TRUE(
        plans
            ->savePlanItem(line, home, monthly(50, "EUR"),
                           {.syncFromICloud = received, .perform = false, .sendICloud = false})
            .ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `parentPrimaryKey`='Home'"), 1);
}

TEST_F(PlanItemSaveTest, MissingReferencesAreNullOnInsertAndEmptyOnUpdate) {
    auto food = category("Food", Categories::kExpense);
    auto line = PlanItem::create();
    PlanItemLogic::Values values = monthly(50, "EUR");
    values.currency = nullptr;
    ASSERT_TRUE(plans->savePlanItem(line, food, values));
    EXPECT_EQ(text("SELECT typeof(`currencyKey`) || typeof(`classTypePrimaryKey`) || "
                   "typeof(`payeePrimaryKey`) || ':' || `endDate` FROM `planItem`"),
              "nullnullnull:0.0");
    // Saved again with an end, the stored line is updated in place (an open line saved again
    // replaces its own row).
    values.endDate = globalDayEnd(2025, 3, 31);
    ASSERT_TRUE(plans->savePlanItem(line, food, values));
    EXPECT_EQ(text("SELECT quote(`currencyKey`) || quote(`classTypePrimaryKey`) || "
                   "quote(`payeePrimaryKey`) FROM `planItem`"),
              "''''''");
    // Both read back as no reference.
    plans->reloadObject(line);
    EXPECT_FALSE(line->classType());
    EXPECT_FALSE(line->payee());
    EXPECT_EQ(line->endDate(), globalDayEnd(2025, 3, 31));
}

TEST_F(PlanItemSaveTest, ThePlansCurrencyBecomesAFavourite) {
    auto food = category("Food", Categories::kExpense);
    ASSERT_TRUE(plans->savePlanItem(PlanItem::create(), food, monthly(50, "USD")));
    EXPECT_EQ(count("SELECT `isFavorite` FROM `currency` WHERE `key`='USD'"), 1);
    // The category's budget currency is read again after the save.
    EXPECT_EQ(food->actualCurrency()->primaryKey(), "USD");
}

TEST_F(PlanItemSaveTest, LaterPlansLookupsAndCounts) {
    auto food = category("Food", Categories::kExpense);
    category("Salary", Categories::kIncome);
    plan("open", "Food", 40, globalDay(2025, 1, 1));
    auto open = plans->getPlanItem("open");
    EXPECT_FALSE(plans->existPlanItemAfterPlanItem(open));
    EXPECT_TRUE(plans->plannedEver(food));

    plan("first", "Salary", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31), 4, true);
    plan("zero", "Salary", 0, globalDay(2025, 2, 1), globalDayEnd(2025, 2, 28), 4, true);
    EXPECT_FALSE(plans->existPlanItemAfterPlanItem(plans->getPlanItem("first")));
    plan("later", "Salary", 20, globalDay(2025, 3, 1), std::nullopt, 4, true);
    EXPECT_TRUE(plans->existPlanItemAfterPlanItem(plans->getPlanItem("first")));

    EXPECT_EQ(plans
                  ->existBudget(categories->getCategory("Salary"), berlin(2025, 2, 1),
                                berlin(2025, 3, 10))
                  ->primaryKey(),
              "later");
    EXPECT_EQ(
        plans->planItemExistForCategory(categories->getCategory("Salary"), berlin(2025, 2, 10))
            ->primaryKey(),
        "later");
    EXPECT_EQ(plans->getStatisticPlanItemCount(), 4);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(), 2);
    EXPECT_EQ(plans->getStatisticDifferentPlanItemCount(true), 1);

    plans->depersonalizeData();
    EXPECT_EQ(text("SELECT group_concat(`sum`, ',') FROM (SELECT `sum` FROM `planItem` ORDER BY "
                   "`primaryKey`)"),
              "100.0,100.0,100.0,0.0");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

using testing::berlin;
using testing::globalDay;
using testing::globalDayEnd;

// Stands for the transaction logic, which this library does not build on.
class PlanObserverTransactionLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
};

class PlanObserverProbe : public fnd::Object {
public:
    void told() { ++notices; }
    int notices = 0;
};

class PlanItemMembersTest : public testing::BudgetTest {
protected:
    void SetUp() override {
        LogicFactory::shared().registerLogicClass<PlanObserverTransactionLogic>("Transaction");
        BudgetTest::SetUp();
    }
    void TearDown() override {
        BudgetTest::TearDown();
        LogicFactory::shared().unregisterLogicClass("Transaction");
    }

    PlanItemLogic::Values monthlyFrom(fnd::Date begin, double sum) {
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
        values.beginDate = begin;
        values.periodicity = Periodicity::create();
        return values;
    }
    // "key:classType:payee:type/custom/count" of the category's lines as stored, by key.
    std::string infoOf(const std::string& category) {
        return text(
            "SELECT group_concat(info, ' ') FROM (SELECT p.`primaryKey` || ':' || "
            "ifnull(p.`classTypePrimaryKey`, '') || ':' || ifnull(p.`payeePrimaryKey`, '') || "
            "':' || r.`periodicityType` || '/' || r.`isCustom` || '/' || r.`count` AS info FROM "
            "`planItem` p JOIN `periodicity` r ON r.`primaryKey` = p.`periodicityPrimaryKey` "
            "WHERE p.`parentPrimaryKey`=" +
            quoted(category) + " ORDER BY p.`primaryKey`)");
    }
    std::shared_ptr<BaseGuideObject> guideObject(const std::string& modelClass,
                                                 const std::string& key) {
        return std::dynamic_pointer_cast<BaseGuideObject>(
            provider->getLogicForType(modelClass)->getObject(key));
    }
};

// MARK: - Observers

TEST_F(PlanItemMembersTest, BudgetObserversHearEveryLogicABudgetDependsOnUntilRemoved) {
    auto food = category("Food", Categories::kExpense);
    auto probe = std::make_shared<PlanObserverProbe>();
    plans->addTargetForAllBudgetLogic(probe, &PlanObserverProbe::told);
    plans->addTargetForAllBudgetLogic(probe, &PlanObserverProbe::told);  // no second notice

    const std::vector<std::string> budgetClasses = {"Categories", "Transaction", "Balance",
                                                    "Currency"};
    for (const auto& modelClass : budgetClasses) {
        SCOPED_TRACE(modelClass);
        auto logic = provider->getLogicForType(modelClass);
        ASSERT_TRUE(logic);
        const int before = probe->notices;
        logic->perform();
        EXPECT_EQ(probe->notices, before + 1);
    }
    // The plan logic itself is not observed: a line's change reaches the screen through the
    // category logic when the save asks for it.
    const int beforePlanNotice = probe->notices;
    plans->perform();
    EXPECT_EQ(probe->notices, beforePlanNotice);
    auto line = PlanItem::create();
    ASSERT_TRUE(plans
                    ->savePlanItem(line, food, monthlyFrom(globalDay(2025, 3, 1), 50),
                                   {.performCategoryLogicAfterSave = true})
                    .ok());
    EXPECT_EQ(probe->notices, beforePlanNotice + 1);

    plans->removeTargeForAllBudgetLogic(probe);
    const int afterRemoval = probe->notices;
    for (const auto& modelClass : budgetClasses) {
        provider->getLogicForType(modelClass)->perform();
    }
    ASSERT_TRUE(plans
                    ->savePlanItem(line, food, monthlyFrom(globalDay(2025, 3, 1), 60),
                                   {.performCategoryLogicAfterSave = true})
                    .ok());
    EXPECT_EQ(probe->notices, afterRemoval);
}

// MARK: - Shared line information

TEST_F(PlanItemMembersTest, InfoIsCopiedOntoEveryLineOfTheCategoryAndFlowOnly) {
    category("Food", Categories::kExpense);
    category("Rent", Categories::kExpense);
    sql("INSERT INTO `classType` (`primaryKey`, `name`) VALUES('business', 'Business')");
    sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES('grocer', 'Grocer')");
    plan("jan", "Food", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
    plan("feb", "Food", 20, globalDay(2025, 2, 1), globalDayEnd(2025, 2, 28));
    plan("mar", "Food", 30, globalDay(2025, 3, 1));
    plan("refund", "Food", 5, globalDay(2025, 1, 1), std::nullopt, 4, true);  // the other flow
    plan("rent", "Rent", 900, globalDay(2025, 1, 1));

    auto model = plans->getPlanItem("mar");
    model->setClassType(guideObject("ClassType", "business"));
    model->setPayee(guideObject("Payee", "grocer"));
    model->periodicity()->setPeriodicityType(2);
    model->periodicity()->setIsCustom(true);
    model->periodicity()->setCount(3);
    ASSERT_TRUE(plans->updateInfo(model, {}).ok());

    EXPECT_EQ(infoOf("Food"),
              "feb:business:grocer:2/1/3 jan:business:grocer:2/1/3 mar:business:grocer:2/1/3 "
              "refund:::4/0/1");
    EXPECT_EQ(infoOf("Rent"), "rent:::4/0/1");
    // The sums and dates stay each line's own; each edit is journaled.
    EXPECT_EQ(text("SELECT group_concat(`sum`, ',') FROM (SELECT `sum` FROM `planItem` WHERE "
                   "`parentPrimaryKey`='Food' AND `isIncome`=0 ORDER BY `beginDate`)"),
              "10.0,20.0,30.0");
    EXPECT_EQ(series("Rent"), "2025-01-01..");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `tableName`='planItem' AND `action`=2 AND "
                    "`itemId` IN ('jan', 'feb', 'mar')"),
              3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` IN ('refund', 'rent')"), 0);
    // The class becomes the profile's default, as a new line's does.
    EXPECT_EQ(count("SELECT `isDefault` FROM `classType` WHERE `primaryKey`='business'"), 1);
    EXPECT_EQ(plans->getPlanItem("jan")->payee()->primaryKey(), "grocer");
}

TEST_F(PlanItemMembersTest, InfoFailingHalfwayLeavesRowsLinesAndJournalAsTheyWere) {
    category("Food", Categories::kExpense);
    sql("INSERT INTO `payee` (`primaryKey`, `name`) VALUES('grocer', 'Grocer')");
    plan("jan", "Food", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
    plan("feb", "Food", 20, globalDay(2025, 2, 1), globalDayEnd(2025, 2, 28));
    plan("mar", "Food", 30, globalDay(2025, 3, 1));
    // The lines are in memory before the change, as a budget screen holds them.
    auto jan = plans->getPlanItem("jan");
    auto feb = plans->getPlanItem("feb");
    auto mar = plans->getPlanItem("mar");
    const std::string before = infoOf("Food");
    auto probe = std::make_shared<PlanObserverProbe>();
    plans->addTarget(probe, &PlanObserverProbe::told);

    auto model = PlanItem::create();
    model->setParentPrimaryKey("Food");
    model->setIsIncome(false);
    model->setPayee(guideObject("Payee", "grocer"));
    auto rule = Periodicity::create();
    rule->setPeriodicityType(2);
    rule->setCount(3);
    model->setPeriodicity(rule);
    // Whichever line is edited last fails; the ones before it were written already.
    sql("CREATE TRIGGER `fail_last_line` BEFORE UPDATE ON `planItem` WHEN OLD.`primaryKey` = "
        "(SELECT max(`primaryKey`) FROM `planItem` WHERE `parentPrimaryKey`='Food') BEGIN "
        "SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(plans->updateInfo(model, {}).ok());

    EXPECT_EQ(infoOf("Food"), before);
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(probe->notices, 0);
    for (const auto& line : {jan, feb, mar}) {
        SCOPED_TRACE(line->primaryKey());
        EXPECT_FALSE(line->payee());
        ASSERT_TRUE(line->periodicity());
        EXPECT_EQ(line->periodicity()->periodicityType(), 4);
        EXPECT_EQ(line->periodicity()->count(), 1);
    }

    // Once writes are allowed again the same change goes through whole.
    sql("DROP TRIGGER `fail_last_line`");
    ASSERT_TRUE(plans->updateInfo(model, {}).ok());
    EXPECT_EQ(infoOf("Food"), "feb::grocer:2/0/3 jan::grocer:2/0/3 mar::grocer:2/0/3");
    // The unsaved model lends its rule's values; its rule is not stored beside the lines'.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"), 3);
    EXPECT_EQ(jan->payee()->primaryKey(), "grocer");
}

// MARK: - What a change of several lines does beyond the rows

// A change that writes several lines (the information copy onto a category's lines, and a save
// that deletes a later line, cuts an earlier one and adds its own) writes each line's journal
// entry and send exactly as its options say.
TEST_F(PlanItemMembersTest, EveryLineAChangeWritesFollowsItsWriteOptions) {
    struct OptionsCase {
        const char* what;
        WriteOptions options;
        bool journaled;
        bool sent;
    };
    const OptionsCase cases[] = {
        {"plain change", {}, true, true},
        {"without journal entries", {.editSync = false}, false, false},
        {"kept back from iCloud", {.sendICloud = false}, true, false},
    };
    int index = 0;
    for (const OptionsCase& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string prefix = "case" + std::to_string(index++) + "-";
        const std::string info = prefix + "Info";
        const std::string series = prefix + "Series";
        category(info, Categories::kExpense);
        category(series, Categories::kExpense);
        plan(prefix + "jan", info, 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
        plan(prefix + "feb", info, 20, globalDay(2025, 2, 1));
        plan(prefix + "early", series, 50, globalDay(2025, 1, 1));
        plan(prefix + "late", series, 70, globalDay(2025, 4, 1));
        fnd::testing::drainMainQueue();
        const size_t sentBefore = cloud->sentEntries().size();

        auto model = plans->getPlanItem(prefix + "feb");
        ASSERT_TRUE(model);
        model->periodicity()->setCount(2);
        ASSERT_TRUE(plans->updateInfo(model, each.options).ok());
        auto line = PlanItem::create();
        line->setPrimaryKey(prefix + "mar");
        ASSERT_TRUE(plans
                        ->savePlanItem(line, categories->getCategory(series),
                                       monthlyFrom(globalDay(2025, 3, 1), 60), each.options)
                        .ok());
        // The save went through whatever the journal did: early cut, late gone, mar stored.
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM `planItem` WHERE `parentPrimaryKey`=" + quoted(series)), 2);

        const std::string keys = "(" + quoted(prefix + "jan") + ", " + quoted(prefix + "feb") +
                                 ", " + quoted(prefix + "early") + ", " + quoted(prefix + "late") +
                                 ", " + quoted(prefix + "mar") + ")";
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` IN " + keys),
                  each.journaled ? 5 : 0);
        EXPECT_EQ(count("SELECT `action` FROM `sync` WHERE `itemId`=" + quoted(prefix + "late")),
                  each.journaled ? Sync::kActionDelete : -1);
        fnd::testing::drainMainQueue();
        const auto sent = cloud->sentEntries();
        std::vector<std::string> sentKeys;
        for (size_t i = sentBefore; i < sent.size(); ++i) {
            sentKeys.push_back(sent[i].entry->itemId());
        }
        std::sort(sentKeys.begin(), sentKeys.end());
        const std::vector<std::string> all = {prefix + "early", prefix + "feb", prefix + "jan",
                                              prefix + "late", prefix + "mar"};
        EXPECT_EQ(sentKeys, each.sent ? all : std::vector<std::string>{});
    }
}

// MARK: - Journal lookup

TEST_F(PlanItemMembersTest, LastSyncItemIsTheNewestEntryOfTheCategorysLines) {
    category("Food", Categories::kExpense);
    category("Rent", Categories::kExpense);
    EXPECT_FALSE(plans->getLastSyncItem("Food"));

    plan("jan", "Food", 10, globalDay(2025, 1, 1), globalDayEnd(2025, 1, 31));
    plan("feb", "Food", 20, globalDay(2025, 2, 1));
    plan("rent", "Rent", 900, globalDay(2025, 1, 1));
    EXPECT_FALSE(plans->getLastSyncItem("Food"));  // lines without journal entries

    sql("INSERT INTO `sync` (`itemId`, `tableName`, `action`, `systemDate`) VALUES "
        "('jan', 'planItem', 2, 1741600000), ('feb', 'planItem', 1, 1741500000), "
        "('rent', 'planItem', 2, 1741700000), ('gone', 'planItem', 3, 1741800000)");
    SyncPtr last = plans->getLastSyncItem("Food");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->itemId(), "jan");
    EXPECT_EQ(last->action(), 2);
    EXPECT_EQ(plans->getLastSyncItem("Rent")->itemId(), "rent");
    EXPECT_FALSE(plans->getLastSyncItem("Salary"));

    // A journaled save of the category makes its line the newest.
    setNow(fnd::testing::utc(2025, 3, 12, 9));
    auto line = plans->getPlanItem("feb");
    line->setSum(25);
    ASSERT_TRUE(plans->editObject(line, {.perform = false, .sendICloud = false}).ok());
    EXPECT_EQ(plans->getLastSyncItem("Food")->itemId(), "feb");
}

// MARK: - Actual sums of given transactions

TEST_F(PlanItemMembersTest, FactSumOfTransactionsCountsTheWholeLastDayInTheGivenCurrency) {
    account("dollars", "USD");
    auto balances = provider->getLogicForType("Balance");
    auto cash = std::dynamic_pointer_cast<Balance>(balances->getObject("cash"));
    auto dollars = std::dynamic_pointer_cast<Balance>(balances->getObject("dollars"));
    ASSERT_TRUE(cash && dollars);
    auto currencies = provider->getLogic<CurrencyLogic>();
    const fnd::Date from = berlin(2025, 3, 1);
    const fnd::Date to = berlin(2025, 3, 31);

    struct Case {
        const char* name;
        std::optional<fnd::Date> date;
        std::shared_ptr<Balance> account;
        double sum;
        bool counted;
    };
    const std::vector<Case> cases = {
        {"a second before", from.addingTimeInterval(-1), cash, 1000, false},
        {"at the start", from, cash, 10, true},
        {"inside", berlin(2025, 3, 15, 12), cash, 20, true},
        {"last second of the last day", to.addingTimeInterval(86399), cash, 30, true},
        {"the day after", to.addingTimeInterval(86400), cash, 2000, false},
        {"no date", std::nullopt, cash, 4000, false},
        {"dollar account", berlin(2025, 3, 20), dollars, 125, true},  // 100 in euros
        {"no account", berlin(2025, 3, 21), nullptr, 7, true},        // taken as it is
    };
    std::vector<std::shared_ptr<Transaction>> transactions;
    double expected = 0;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto transaction = Transaction::create();
        transaction->setDate(entry.date);
        transaction->setSum(entry.sum);
        transaction->setCashFlow(entry.account);
        transactions.push_back(transaction);
        const double one =
            plans->factSumForPeriodArray({transaction}, from, to, currencies->getCurrency("EUR"));
        const double counted = entry.account == dollars ? 100 : entry.sum;
        EXPECT_DOUBLE_EQ(one, entry.counted ? counted : 0);
        expected += entry.counted ? counted : 0;
    }
    transactions.push_back(nullptr);
    EXPECT_DOUBLE_EQ(
        plans->factSumForPeriodArray(transactions, from, to, currencies->getCurrency("EUR")),
        expected);
    // In dollars every euro counts 1.25 and the dollar line its own sum.
    EXPECT_DOUBLE_EQ(
        plans->factSumForPeriodArray(transactions, from, to, currencies->getCurrency("USD")),
        (expected - 100) * 1.25 - 7 * 1.25 + 7 + 125);
    EXPECT_DOUBLE_EQ(plans->factSumForPeriodArray({}, from, to, currencies->getCurrency("EUR")), 0);
}

// MARK: - Saves at once

// Runs both saves at the same moment on two threads; answers whether each succeeded.
template <typename First, typename Second>
std::pair<bool, bool> planSavesAtOnce(First first, Second second) {
    std::latch start(2);
    bool firstOk = false;
    bool secondOk = false;
    std::thread one([&] {
        start.arrive_and_wait();
        firstOk = first();
    });
    std::thread two([&] {
        start.arrive_and_wait();
        secondOk = second();
    });
    one.join();
    two.join();
    return {firstOk, secondOk};
}

TEST_F(PlanItemMembersTest, TwoSavesOfOneCategoryAtOnceLeaveOneConsistentSeries) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string key = "Food" + std::to_string(round);
        auto food = category(key, Categories::kExpense);
        ASSERT_TRUE(food);

        // Two new lines for the same months: the later save replaces the earlier line.
        auto first = PlanItem::create();
        auto second = PlanItem::create();
        auto [firstOk, secondOk] = planSavesAtOnce(
            [&] {
                return plans->savePlanItem(first, food, monthlyFrom(globalDay(2025, 3, 1), 50));
            },
            [&] {
                return plans->savePlanItem(second, food, monthlyFrom(globalDay(2025, 3, 1), 70));
            });
        EXPECT_TRUE(firstOk && secondOk);
        EXPECT_EQ(series(key), "2025-03-01..");
        const std::string kept =
            text("SELECT `primaryKey` FROM `planItem` WHERE `parentPrimaryKey`=" + quoted(key));
        ASSERT_TRUE(kept == first->primaryKey() || kept == second->primaryKey());
        const std::string replaced =
            kept == first->primaryKey() ? second->primaryKey() : first->primaryKey();
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId`=" + quoted(kept)), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId`=" + quoted(replaced) +
                        " AND `action` <> 3"),
                  0);

        // One line saved from two places at once: one row, updated, never inserted twice.
        auto same = PlanItem::create();
        std::tie(firstOk, secondOk) = planSavesAtOnce(
            [&] { return plans->savePlanItem(same, food, monthlyFrom(globalDay(2025, 4, 1), 80)); },
            [&] {
                return plans->savePlanItem(same, food, monthlyFrom(globalDay(2025, 4, 1), 80));
            });
        EXPECT_TRUE(firstOk && secondOk);
        EXPECT_EQ(series(key), "2025-03-01..2025-03-31 23:59:59 2025-04-01..");
        EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` WHERE `primaryKey`=" +
                        quoted(same->primaryKey())),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId`=" + quoted(same->primaryKey())),
                  1);
    }
    // Every stored line is journaled and keeps its own rule; no rule is left without its line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` p LEFT JOIN `sync` s ON s.`itemId` = "
                    "p.`primaryKey` WHERE s.`itemId` IS NULL OR s.`action` = 3"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `planItem` p LEFT JOIN `periodicity` r ON "
                    "r.`primaryKey` = p.`periodicityPrimaryKey` WHERE r.`primaryKey` IS NULL"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `periodicity`"),
              count("SELECT COUNT(*) FROM `planItem`"));
}

}  // namespace
}  // namespace orv
