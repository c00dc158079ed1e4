/*
 * Pins down how a goal derives its progress, its achieved state, its title and its need for
 * followed items from its type and a few plain values. The first test runs a table of cases
 * through one loop; the others change a goal step by step and check the answer after each change.
 * The goals are built in memory by goalOf(), with no storage or logic behind them.
 */
#include "app/domain/goals/Goal.h"

#include <optional>

#include <gtest/gtest.h>

#include "app/domain/goals/GoalTypeStringRepresenter.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"

namespace orv {
namespace {

// Without `lastPeriod` the goal has no previous period at all, which is different from a previous
// sum of 0: the spending limit of 0 counts as achieved only because its case passes 0.
std::shared_ptr<Goal> goalOf(GoalType type, double sum, double achieved,
                             std::optional<double> lastPeriod = std::nullopt) {
    auto goal = Goal::create();
    goal->setType(type);
    goal->setSum(sum);
    goal->setAchievementSum(achieved);
    goal->setAchievementSumForLastPeriod(lastPeriod);
    return goal;
}

TEST(Goal, ProgressAndAchievementByType) {
    struct Case {
        // Names the case in a failure message, through SCOPED_TRACE.
        const char* what;
        GoalType type;
        double sum;
        double achieved;
        std::optional<double> lastPeriod;
        double progress;
        bool isAchieved;
    } cases[] = {
        {"savings without a target", GoalTypeSavings, 0, 0, {}, 0, true},
        {"savings without a target, overdrawn", GoalTypeSavings, 0, -1, {}, 0, false},
        {"savings past the target", GoalTypeSavings, 1000, 1250, {}, 1.25, true},
        {"savings a cent short", GoalTypeSavings, 1000, 999.99, {}, 0.99999, false},
        {"debt as it started", GoalTypeLiabilities, 500, 500, {}, 1, false},
        {"debt grown", GoalTypeLiabilities, 500, 700, {}, 1, false},
        {"debt reduced by a fifth", GoalTypeLiabilities, 500, 400, {}, 0.2, false},
        {"debt paid off", GoalTypeLiabilities, 500, 0, {}, 0, true},
        {"debt overpaid", GoalTypeLiabilities, 500, -10, {}, 0, true},
        {"nothing spent yet", GoalTypeReduceExpenses, 100, 0, {}, 1, false},
        {"overspent now, previous within", GoalTypeReduceExpenses, 100, 150, 90, 1.5, true},
        {"previous exactly at the limit", GoalTypeReduceExpenses, 100, 30, 100, 0.3, true},
        {"previous a cent over", GoalTypeReduceExpenses, 100, 30, 100.01, 0.3, false},
        {"spending limit of 0", GoalTypeReduceExpenses, 0, 50, 0, 0, true},
        {"income reached", GoalTypeIncreaseIncome, 200, 250, {}, 1.25, true},
        {"no income yet", GoalTypeIncreaseIncome, 200, 0, {}, 0, false},
    };
    // Spending goals take their two answers from different periods: 150 spent of 100 gives
    // progress 1.5, yet the goal is achieved because the previous period's 90 kept within the
    // limit. A previous 100 still passes and 100.01 does not. For savings and income, progress is
    // not capped at 1: 1250 of 1000 gives 1.25. A sum of 0 gives progress 0 instead of a division
    // by zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto goal = goalOf(c.type, c.sum, c.achieved, c.lastPeriod);
        // Compared with a tolerance because quotients such as 999.99 / 1000 have no exact binary
        // form.
        EXPECT_NEAR(goal->achievementProgress(), c.progress, 1e-12);
        EXPECT_EQ(goal->isAchieved(), c.isAchieved);
    }
}

TEST(Goal, TitleFallsBackToCategoriesThenTheType) {
    auto food = Categories::create();
    food->setName("Food");
    auto rent = Categories::create();
    rent->setName("Rent");

    auto named = goalOf(GoalTypeReduceExpenses, 1, 0);
    named->setName("Holidays");
    named->setCategories({food});
    EXPECT_EQ(named->title(), "Holidays");

    // The all-categories flag outranks the chosen list, so "Food" does not show.
    auto allExpenses = goalOf(GoalTypeReduceExpenses, 1, 0);
    allExpenses->setIsAllCategories(true);
    allExpenses->setCategories({food});
    EXPECT_EQ(allExpenses->title(), "Expenses");

    // With neither a name, the flag nor categories, the title falls back to the type's general
    // word.
    auto noIncome = goalOf(GoalTypeIncreaseIncome, 1, 0);
    EXPECT_EQ(noIncome->title(), "Income");

    auto chosen = goalOf(GoalTypeReduceExpenses, 1, 0);
    chosen->setCategories({food, rent});
    EXPECT_EQ(chosen->title(), "Food, Rent");

    EXPECT_EQ(goalOf(GoalTypeSavings, 1, 0)->title(), "Save money");
    EXPECT_EQ(goalOf(GoalTypeLiabilities, 1, 0)->title(), "Pay off debt");
    EXPECT_EQ(GoalTypeStringRepresenter(GoalTypeReduceExpenses).description(), "Reduce expenses");
    EXPECT_EQ(GoalTypeStringRepresenter(GoalTypeIncreaseIncome).description(), "Increase income");
}

TEST(Goal, NeedsItemsUntilItFollowsSomething) {
    auto categoryGoal = goalOf(GoalTypeIncreaseIncome, 1, 0);
    EXPECT_TRUE(categoryGoal->needsToSelectItems());
    categoryGoal->setIsAllCategories(true);
    EXPECT_FALSE(categoryGoal->needsToSelectItems());
    categoryGoal->setIsAllCategories(false);
    categoryGoal->setCategories({Categories::create()});
    EXPECT_FALSE(categoryGoal->needsToSelectItems());
    // Accounts chosen on a category goal do not count, nor "all categories" on a balance goal.
    auto balanceGoal = goalOf(GoalTypeSavings, 1, 0);
    // Both settings belong to category goals, so the savings goal still asks for items until it
    // gets a balance.
    balanceGoal->setIsAllCategories(true);
    balanceGoal->setCategories({Categories::create()});
    EXPECT_TRUE(balanceGoal->needsToSelectItems());
    balanceGoal->setBalances({Balance::create()});
    EXPECT_FALSE(balanceGoal->needsToSelectItems());
}

}  // namespace
}  // namespace orv
