#include "app/domain/goals/GoalLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalStorageLogic.h"
#include "app/domain/goals/GoalStorageModel.h"
#include "app/domain/goals/PlannerGoalsHook.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Sync.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::ReportFixtureLedger;

// The report fixture's ledger (EUR default, USD at 1.25; "now" is 15 February 2024, noon, UTC)
// with goals over its accounts and categories.
class GoalLogicTest : public testing::ReportEngineTest {
protected:
    GoalLogicTest() { setsJanuary = false; }
    void SetUp() override {
        ReportEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        goals = provider->getLogic<GoalLogic>();
        accounts = provider->getLogic<BalanceLogic>();
        ASSERT_TRUE(goals && accounts);
        observer = std::make_shared<fnd::Object>();
        goals->addTarget(observer, [this] { ++notices; });
    }
    void TearDown() override {
        goals.reset();
        accounts.reset();
        ReportEngineTest::TearDown();
    }

    std::shared_ptr<Balance> account(const std::string& key) {
        return std::dynamic_pointer_cast<Balance>(accounts->getObject(key));
    }
    std::shared_ptr<Categories> category(const std::string& key) {
        return std::dynamic_pointer_cast<Categories>(
            provider->getLogicForType("Categories")->getObject(key));
    }
    // Plain SQL: the EUR amount and latest date of the registered split lines of food and rent
    // dated within [from, to].
    std::pair<double, std::string> foodAndRent(fnd::Date from, fnd::Date to) {
        auto rows = rowsOf(
            "SELECT TOTAL(CASE b.currencyKey WHEN 'USD' THEN s.sum / 1.25 ELSE s.sum END), "
            "IFNULL(MAX(t.date), 0) FROM splitTransaction s JOIN transactions t ON "
            "t.primaryKey = s.transactionsPrimaryKey JOIN balance b ON b.primaryKey = "
            "t.cashFlowPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) "
            "AND s.categoryPrimaryKey IN ('food', 'rent') AND t.date >= ? AND t.date <= ?",
            {fnd::Value(from), fnd::Value(to)});
        EXPECT_EQ(rows.size(), 1u);
        const auto bar = rows[0].find('|');
        return {std::stod(rows[0].substr(0, bar)), rows[0].substr(bar + 1)};
    }
    void settle() { fnd::testing::drainMainQueue(); }

    std::shared_ptr<GoalLogic> goals;
    std::shared_ptr<BalanceLogic> accounts;
    std::shared_ptr<fnd::Object> observer;
    int notices = 0;
};

TEST_F(GoalLogicTest, NewGoalsTakeTheirDefaults) {
    auto savings = goals->createGoalWithType(GoalTypeSavings);
    std::vector<std::string> keys;
    for (const auto& a : savings->balances()) {
        keys.push_back(a->primaryKey());
    }
    // Cash-flow accounts first, then other assets.
    EXPECT_EQ(keys, (std::vector<std::string>{"cash", "bank", "savings", "car"}));
    EXPECT_EQ(savings->sum(), 0);
    EXPECT_EQ(savings->imageName(), "1661");
    EXPECT_EQ(savings->name(), "");
    ASSERT_TRUE(savings->currency());
    EXPECT_EQ(savings->currency()->key(), "EUR");
    EXPECT_EQ(savings->creationDate(), fnd::Date::now());
    EXPECT_FALSE(savings->achievementSumForLastPeriod().has_value());

    auto debt = goals->createGoalWithType(GoalTypeLiabilities);
    ASSERT_EQ(debt->balances().size(), 2u);
    EXPECT_EQ(debt->balances()[0]->primaryKey(), "card");
    EXPECT_EQ(debt->balances()[1]->primaryKey(), "loan");
    double total = 0;
    for (const auto& a : debt->balances()) {
        total += a->calculateSum() ? a->defaultCurrencySum() : a->defaultCurrencyCashSum();
    }
    EXPECT_DOUBLE_EQ(debt->sum(), total);

    auto spending = goals->createGoalWithType(GoalTypeReduceExpenses);
    EXPECT_EQ(spending->periodicityType(), GoalPeriodicityTypeMonth);
    EXPECT_TRUE(spending->isAllCategories());
    EXPECT_TRUE(spending->categories().empty());
    EXPECT_FALSE(spending->needsToSelectItems());
    EXPECT_TRUE(spending->balances().empty());

    // A copy of a completed goal is a new, open goal.
    spending->setIsCompleted(true);
    spending->setName("Food");
    spending->setPeriodicityType(GoalPeriodicityTypeQuarter);
    dates().setNow(fnd::testing::utc(2024, 2, 16));
    auto copy = goals->makeCopyOfGoal(spending);
    EXPECT_NE(copy->primaryKey(), spending->primaryKey());
    EXPECT_FALSE(copy->isCompleted());
    EXPECT_EQ(copy->creationDate(), fnd::testing::utc(2024, 2, 16));
    EXPECT_EQ(copy->name(), "Food");
    EXPECT_EQ(copy->periodicityType(), GoalPeriodicityTypeQuarter);
}

// A savings goal over two cash accounts, a debt goal and a monthly expense goal, read back
// through fetchUncompletedGoals; figures against the accounts' balances and plain SQL.
TEST_F(GoalLogicTest, GoalsReadBackWithTheirAchievements) {
    const size_t sentBefore = cloud->sentEntries().size();
    auto savings = goals->createGoalWithType(GoalTypeSavings);
    savings->setBalances({account("cash"), account("savings")});
    savings->setSum(1000);
    savings->setCreationDate(fnd::testing::utc(2024, 1, 5));
    auto debt = goals->createGoalWithType(GoalTypeLiabilities);
    debt->setCreationDate(fnd::testing::utc(2024, 1, 6));
    auto spending = goals->createGoalWithType(GoalTypeReduceExpenses);
    spending->setIsAllCategories(false);
    spending->setCategories({category("food"), category("rent")});
    spending->setSum(5000);
    spending->setCreationDate(fnd::testing::utc(2024, 1, 10));
    for (const auto& g : {spending, debt, savings}) {
        ASSERT_TRUE(goals->addGoal(g).ok());
    }
    settle();
    EXPECT_EQ(notices, 3);

    // The journal holds three entries; the records sent for them decode back.
    auto sent = cloud->sentEntries();
    ASSERT_EQ(sent.size(), sentBefore + 3);
    for (size_t i = sentBefore; i < sent.size(); ++i) {
        AnyCoder reader(sent[i].dictionary);
        auto entry = std::make_shared<Sync>();
        entry->initWithAnyCoder(reader);
        auto stored = std::dynamic_pointer_cast<GoalStorageModel>(entry->object());
        ASSERT_TRUE(stored);
        EXPECT_EQ(entry->tableName(), "goal");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `tableName` = 'goal'"), 3);

    auto read = goals->fetchUncompletedGoals();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0]->primaryKey(), savings->primaryKey());
    EXPECT_EQ(read[1]->primaryKey(), debt->primaryKey());
    EXPECT_EQ(read[2]->primaryKey(), spending->primaryKey());

    // Savings: the two EUR accounts' balances; the change from 30 days before today to the end
    // of today (the fixture also holds later rows).
    const fnd::Date from = fnd::testing::utc(2024, 1, 16);
    const fnd::Date tomorrow = fnd::testing::utc(2024, 2, 16);
    double balance = 0;
    double change = 0;
    for (const char* key : {"cash", "savings"}) {
        balance += accounts->getSumForObject(account(key), false);
        change += accounts->getSumForObject(account(key), tomorrow) -
                  accounts->getSumForObject(account(key), from);
    }
    EXPECT_NEAR(read[0]->achievementSum(), balance, 1e-6);
    EXPECT_NEAR(read[0]->achievementProgress(), balance / 1000, 1e-9);
    EXPECT_EQ(read[0]->isAchieved(), balance >= 1000);
    ASSERT_TRUE(read[0]->achievementSumForLastPeriod());
    EXPECT_NEAR(*read[0]->achievementSumForLastPeriod(), change, 1e-6);

    // Debt: the card and the loan; its 30-day change is the ledger's change of the two
    // accounts from the same date, negated.
    double debtBalance = 0;
    for (const char* key : {"card", "loan"}) {
        debtBalance += accounts->getSumForObject(account(key), false);
    }
    EXPECT_NEAR(read[1]->achievementSum(), debtBalance, 1e-6);
    auto ledger = provider->getLogic<TransactionLogic>();
    const double debtChange = ledger->calculateAmountFromDate(
        from, {account("card"), account("loan")}, read[1]->currency());
    ASSERT_NE(debtChange, 0);
    ASSERT_TRUE(read[1]->achievementSumForLastPeriod());
    EXPECT_NEAR(*read[1]->achievementSumForLastPeriod(), -debtChange, 1e-6);

    // Spending: February so far, January as the previous period; achieved when January stayed
    // within the limit, dated by January's last line.
    auto february =
        foodAndRent(fnd::testing::utc(2024, 2, 1), fnd::testing::utc(2024, 2, 29, 23, 59, 59));
    auto january =
        foodAndRent(fnd::testing::utc(2024, 1, 1), fnd::testing::utc(2024, 1, 31, 23, 59, 59));
    ASSERT_GT(january.first, 0);
    EXPECT_NEAR(read[2]->achievementSum(), february.first, 1e-6);
    ASSERT_TRUE(read[2]->achievementSumForLastPeriod());
    EXPECT_NEAR(*read[2]->achievementSumForLastPeriod(), january.first, 1e-6);
    EXPECT_EQ(read[2]->isAchieved(), january.first <= 5000);
    ASSERT_TRUE(read[2]->isAchieved());
    ASSERT_TRUE(read[2]->achievementDate());
    EXPECT_EQ(read[2]->achievementDate()->timeIntervalSince1970(), std::stod(january.second));
    EXPECT_EQ(read[2]->title(), "Food, Rent");

    // Nothing achieved is stored for open goals.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal` WHERE `achievementSum` <> 0 OR "
                    "`achievementDate` <> 0"),
              0);
}

TEST_F(GoalLogicTest, CompletingFreezesTheAchievement) {
    auto spending = goals->createGoalWithType(GoalTypeReduceExpenses);
    spending->setIsAllCategories(false);
    spending->setCategories({category("food"), category("rent")});
    spending->setSum(5000);
    spending->setCreationDate(fnd::testing::utc(2024, 1, 10));
    ASSERT_TRUE(goals->addGoal(spending).ok());
    auto open = goals->getGoal(spending->primaryKey());
    ASSERT_TRUE(open && open->achievementSumForLastPeriod());
    const double january = *open->achievementSumForLastPeriod();
    ASSERT_TRUE(goals->markGoalAsCompleted(open).ok());

    EXPECT_TRUE(goals->fetchUncompletedGoals().empty());
    auto frozen = goals->getGoal(spending->primaryKey());
    ASSERT_TRUE(frozen);
    EXPECT_TRUE(frozen->isCompleted());
    EXPECT_NEAR(frozen->achievementSum(), january, 1e-6);
    EXPECT_EQ(frozen->achievementDate(), open->achievementDate());
    EXPECT_FALSE(frozen->achievementSumForLastPeriod().has_value());

    // A goal in its first period has no previous amount, is not achieved, and completes at 0.
    auto fresh = goals->createGoalWithType(GoalTypeReduceExpenses);
    ASSERT_TRUE(goals->addGoal(fresh).ok());
    auto first = goals->getGoal(fresh->primaryKey());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->achievementSumForLastPeriod().has_value());
    EXPECT_FALSE(first->isAchieved());
    EXPECT_FALSE(first->achievementDate().has_value());
    ASSERT_TRUE(goals->markGoalAsCompleted(first).ok());
    EXPECT_EQ(goals->getGoal(fresh->primaryKey())->achievementSum(), 0);
}

// The planner's goal actions through the goals' hook, on the stored rows: completing stores the
// flag, a copy is a new unsaved goal of the same kind and name, deleting removes the row; a
// completion or deletion the profile refuses answers false and changes nothing, and a second
// try after the refusal goes through.
TEST_F(GoalLogicTest, ThePlannersGoalActionsReachTheStoredGoal) {
    PlannerGoalsHook hook;
    auto savings = goals->createGoalWithType(GoalTypeSavings);
    savings->setName("Bike");
    savings->setSum(800);
    ASSERT_TRUE(goals->addGoal(savings).ok());
    const std::string key = savings->primaryKey();

    failWritesTo("goal", "UPDATE");
    EXPECT_FALSE(hook.markGoalAsCompleted(*provider, goals->getGoal(key)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal` WHERE `isCompleted` = 1"), 0);
    EXPECT_EQ(goals->fetchUncompletedGoals().size(), 1u);
    allowWritesTo("goal", "UPDATE");
    EXPECT_TRUE(hook.markGoalAsCompleted(*provider, goals->getGoal(key)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal` WHERE `isCompleted` = 1 AND `primaryKey` = '" +
                    key + "'"),
              1);

    auto copy = std::dynamic_pointer_cast<Goal>(hook.makeCopyOfGoal(*provider, savings));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->primaryKey(), key);
    EXPECT_EQ(copy->name(), "Bike");
    EXPECT_EQ(copy->type(), savings->type());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal`"), 1);

    failWritesTo("goal", "DELETE");
    EXPECT_FALSE(hook.deleteGoal(*provider, goals->getGoal(key)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal`"), 1);
    allowWritesTo("goal", "DELETE");
    EXPECT_TRUE(hook.deleteGoal(*provider, goals->getGoal(key)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM `goal`"), 0);
}

TEST_F(GoalLogicTest, HiddenAccountsCountNothing) {
    auto savings = goals->createGoalWithType(GoalTypeSavings);
    savings->setBalances({account("savings")});
    ASSERT_TRUE(goals->addGoal(savings).ok());
    ASSERT_NE(accounts->getSumForObject(account("savings"), false), 0);
    account("savings")->setIsHidden(true);
    auto read = goals->getGoal(savings->primaryKey());
    account("savings")->setIsHidden(false);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->achievementSum(), 0);
    EXPECT_FALSE(read->achievementDate().has_value());
}

// Deleting an account through the account logic detaches it from the open goal only; the
// goal logic's observers hear of it once.
TEST_F(GoalLogicTest, DeletedAccountLeavesTheOpenGoalOnly) {
    auto open = goals->createGoalWithType(GoalTypeSavings);
    open->setBalances({account("cash"), account("savings")});
    auto done = goals->createGoalWithType(GoalTypeSavings);
    done->setBalances({account("cash")});
    ASSERT_TRUE(goals->addGoal(open).ok());
    ASSERT_TRUE(goals->addGoal(done).ok());
    ASSERT_TRUE(goals->markGoalAsCompleted(goals->getGoal(done->primaryKey())).ok());
    settle();
    notices = 0;

    ASSERT_TRUE(accounts->deleteObject(account("cash")).ok());
    settle();
    EXPECT_EQ(notices, 1);
    auto stored = provider->getLogic<GoalStorageLogic>();
    auto openStored =
        std::dynamic_pointer_cast<GoalStorageModel>(stored->getObject(open->primaryKey(), false));
    auto doneStored =
        std::dynamic_pointer_cast<GoalStorageModel>(stored->getObject(done->primaryKey(), false));
    ASSERT_TRUE(openStored && doneStored);
    EXPECT_EQ(openStored->balancePrimaryKeys(), (std::vector<std::string>{"savings"}));
    EXPECT_EQ(doneStored->balancePrimaryKeys(), (std::vector<std::string>{"cash"}));
}

TEST_F(GoalLogicTest, CategoriesOfAGoal) {
    auto all = goals->createGoalWithType(GoalTypeIncreaseIncome);
    auto incomes = provider->getLogic<CategoryLogic>()->flatArrayOfIncomeCategories();
    auto followed = goals->categoriesForGoal(*all);
    ASSERT_EQ(followed.size(), incomes.size());
    for (size_t i = 0; i < followed.size(); ++i) {
        EXPECT_EQ(followed[i]->primaryKey(), incomes[i]->primaryKey());
    }
    // A balance goal that says "all categories" follows none, after a warning.
    auto odd = goals->createGoalWithType(GoalTypeSavings);
    odd->setIsAllCategories(true);
    EXPECT_TRUE(goals->categoriesForGoal(*odd).empty());
    EXPECT_FALSE(goals->hasGoalsOfType(GoalTypeIncreaseIncome));
    ASSERT_TRUE(goals->addGoal(all).ok());
    EXPECT_TRUE(goals->hasGoalsOfType(GoalTypeIncreaseIncome));
    EXPECT_TRUE(goals->hasAnyGoals());
}

}  // namespace
}  // namespace orv
