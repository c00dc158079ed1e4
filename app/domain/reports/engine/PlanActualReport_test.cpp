/*
 * Checks the plan-versus-actual report against figures worked out separately from the same
 * database. Set-up adds monthly plan lines to the fixture ledger and fixes January 2024 as the
 * period. The tests then ask the engine for its two trees, income at index 0 and expense at index
 * 1, and flatten them to leaf amounts by category. Those amounts are compared with plain SQL sums,
 * with the same report under another grouping, or with zero for a period far ahead. The engine
 * reads the grouping from the shared settings, so the order of setting and calling matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"

namespace orv {
namespace {

using testing::ReportEngineTest;
using testing::ReportFixtureLedger;

class PlanActualReportTest : public ReportEngineTest {
protected:
    // An ASSERT in the base set-up returns from that function alone, so the fatal-failure check is
    // what stops the plan lines from being inserted through a provider that may not be ready.
    void SetUp() override {
        ReportEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Monthly plan lines from 1 January 2024 (a month each in January): food's own line and
        // its subcategory's, rent for the landlord, salary of the business class, gifts.
        plan("p-food", "food", 200, false, "", "");
        plan("p-coffee", "coffee", 50, false, "", "");
        plan("p-rent", "rent", 700, false, "landlord", "");
        plan("p-salary-private", "salary", 300, true, "", "private");
        plan("p-gifts", "gifts", 100, true, "", "");
        // Both ends belong to the period: the SQL compares with >= and <=, so the end is the last
        // second of 31 January rather than midnight of 1 February.
        begin = ReportFixtureLedger::day(2024, 1, 1, 0);
        end = ReportFixtureLedger::day(2024, 1, 31, 23, 59, 59);
    }

    // Stores one plan line as two rows, a repetition rule and a plan item that refers to it
    // through the shared 'rule-' + key name. A line with a class begins 40 days before the others,
    // on 22 November 2023 instead of 1 January 2024. The values are positional, so they must
    // follow the column order of both tables.
    void plan(const std::string& key, const std::string& category, double sum, bool income,
              const std::string& payee, const std::string& classType) {
        // A class of the line is found before the ones of later lines: this one begins first.
        const double beginDate = ReportFixtureLedger::day(2024, 1, 1, 0).timeIntervalSince1970() -
                                 (classType.empty() ? 0 : 86400 * 40);
        // 101 is SQLITE_DONE, the result of a statement that ran to its end.
        ASSERT_EQ(provider->executeSQL("INSERT INTO `periodicity` VALUES('rule-" + key +
                                       "', 4, 0, 1, 0)"),
                  101);
        ASSERT_EQ(provider->executeSQL("INSERT INTO `planItem` VALUES('" + key + "', '" + category +
                                       "', " + std::to_string(sum) + ", " +
                                       std::to_string(int64_t(beginDate)) + ", 0, 'rule-" + key +
                                       "', " + (income ? "1" : "0") + ", 'EUR', '" + classType +
                                       "', '" + payee + "')"),
                  101);
    }

    // January's actual amount per category of a side, line by line, in the default currency:
    // registered, not deleted, no transfers; a transaction without lines under "".
    Figures factBySql(bool income) {
        const std::string types = income ? "(1, 4, 5)" : "(0, 3, 6)";
        const std::vector<fnd::Value> period = {fnd::Value(begin.timeIntervalSince1970()),
                                                fnd::Value(end.timeIntervalSince1970())};
        // Dividing by the rate of the account's currency brings amounts to the default currency:
        // 110 at a rate of 1.1 counts as 100.
        Figures figures = figuresOf(
            "SELECT s.categoryPrimaryKey, SUM(s.sum / c.rate) FROM splitTransaction s JOIN "
            "transactions t ON s.transactionsPrimaryKey = t.primaryKey JOIN balance b ON "
            "b.primaryKey = t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey "
            "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) AND t.transactionType "
            "IN " +
                types + " AND t.date >= ? AND t.date <= ? GROUP BY s.categoryPrimaryKey",
            period);
        // Transactions without split lines are summed from their own amount. NOT EXISTS keeps
        // those with lines out, as the first query has counted them already.
        const Figures whole = figuresOf(
            "SELECT '', SUM(t.sum / c.rate) FROM transactions t JOIN balance b ON b.primaryKey = "
            "t.cashFlowPrimaryKey JOIN currency c ON c.key = b.currencyKey WHERE t.isDeleted = 0 "
            "AND t.transactionClassType IN (0, 3) AND t.transactionType IN " +
                types +
                " AND t.date >= ? AND t.date <= ? AND NOT EXISTS (SELECT 1 FROM splitTransaction "
                "s WHERE s.transactionsPrimaryKey = t.primaryKey)",
            period);
        // Added rather than assigned, because split lines with an empty category may already have
        // put an amount under the same key.
        for (const auto& [key, amount] : whole) {
            figures[key] += amount;
        }
        return figures;
    }

    std::string uncategorized(bool income) {
        return provider->getLogic<CategoryLogic>()
            ->unCategorizedCategory(income ? Categories::kIncome : Categories::kExpense)
            ->primaryKey();
    }

    // Leaf rows below a row by category key, adding up rows of the same key (one per group).
    static void leaves(const ReportItemPtr& row, Figures& fact, Figures& plan) {
        for (const auto& child : row->items()) {
            auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(child);
            // Parent rows already hold the sums of their children, so adding them as well would
            // count amounts twice. The row passed in is not added itself, and a root without
            // children leaves both maps as they were.
            if (child->items().empty()) {
                fact[child->primaryKey()] += diagram->factValue();
                plan[child->primaryKey()] += diagram->planValue();
            }
            leaves(child, fact, plan);
        }
    }

    fnd::Date begin;
    fnd::Date end;
};

TEST_F(PlanActualReportTest, UngroupedFiguresMatchPlainSql) {
    const auto roots = engine->dataPlanActual(begin, end);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->primaryKey(), DiagramReportItemLogic::kIncomeRootKey);
    EXPECT_TRUE(roots[0]->isIncome());
    EXPECT_EQ(roots[0]->color(), cg::Color(0.125, 0.435, 0.75, 1));
    EXPECT_EQ(roots[1]->color(), cg::Color(0.69, 0.07, 0.047, 1));
    for (int side = 0; side < 2; ++side) {
        const bool income = side == 0;
        Figures expected = factBySql(income);
        // SQL puts amounts without a category under "", while the report lists them under the
        // side's uncategorized category. The amount is moved to that key before comparing; if
        // there is no such category, it stays under "".
        if (const std::string none = uncategorized(income); !none.empty()) {
            expected[none] += expected[""];
            expected.erase("");
        }
        Figures fact;
        Figures plan;
        leaves(roots[side], fact, plan);
        double total = 0;
        for (const auto& [key, amount] : fact) {
            // A leaf that is there just for its plan has no entry in the SQL figures; the lookup
            // then gives 0, which its actual amount must match.
            EXPECT_NEAR(amount, expected[key], 1e-6) << key;
            total += amount;
        }
        EXPECT_NEAR(roots[side]->factValue(), total, 1e-6);
        // Every row with children holds their sums.
        for (const auto& row : roots[side]->items()) {
            auto diagram = std::dynamic_pointer_cast<DiagramReportItem>(row);
            double childFact = 0;
            double childPlan = 0;
            for (const auto& child : row->items()) {
                childFact += std::dynamic_pointer_cast<DiagramReportItem>(child)->factValue();
                childPlan += std::dynamic_pointer_cast<DiagramReportItem>(child)->planValue();
            }
            // A row without children carries its own figures, which would not match child sums of
            // zero.
            if (!row->items().empty()) {
                EXPECT_NEAR(diagram->factValue(), childFact, 1e-6);
                EXPECT_NEAR(diagram->planValue(), childPlan, 1e-6);
            }
        }
        // No date condition is needed, since each monthly line falls due once in January. The loop
        // runs over the SQL rows, so a planned category absent from the report reads as 0 and
        // fails.
        const Figures plans = figuresOf(
            "SELECT parentPrimaryKey, SUM(sum) FROM planItem WHERE isIncome = ? GROUP BY "
            "parentPrimaryKey",
            {fnd::Value(int64_t{income ? 1 : 0})});
        for (const auto& [key, amount] : plans) {
            if (key == "food") {
                continue;  // its subcategory is in use: its own line is not shown
            }
            EXPECT_NEAR(plan[key], amount, 1e-6) << key;
        }
    }
    // Food shows its subcategory's plan, not its own.
    for (const auto& row : roots[1]->items()) {
        if (row->primaryKey() == "food") {
            // The expected value is coffee's 50, not food's own 200 and not 250 for both.
            EXPECT_NEAR(std::dynamic_pointer_cast<DiagramReportItem>(row)->planValue(), 50, 1e-6);
        }
    }
}

TEST_F(PlanActualReportTest, GroupedTotalsEqualUngroupedOnes) {
    // The ungrouped baseline has to be taken before the loop changes the grouping setting.
    const auto plain = engine->dataPlanActual(begin, end);
    for (ReportGrouping group : {ReportGrouping::Payee, ReportGrouping::Class, ReportGrouping::User}) {
        settings()->setReportsGroup(group);
        const auto grouped = engine->dataPlanActual(begin, end);
        ASSERT_EQ(grouped.size(), 2u);
        for (int side = 0; side < 2; ++side) {
            EXPECT_NEAR(grouped[side]->factValue(), plain[side]->factValue(), 1e-6)
                << "group " << group << " side " << side;
            EXPECT_NEAR(grouped[side]->planValue(), plain[side]->planValue(), 1e-6)
                << "group " << group << " side " << side;
            Figures groupedFact, groupedPlan, plainFact, plainPlan;
            leaves(grouped[side], groupedFact, groupedPlan);
            leaves(plain[side], plainFact, plainPlan);
            // Grouping may spread a category over several groups, and leaves() adds the parts up
            // again: 30 under one payee and 20 under another must equal 50 in the plain report.
            for (const auto& [key, amount] : plainFact) {
                EXPECT_NEAR(groupedFact[key], amount, 1e-6) << group << " " << key;
            }
            // Siblings ordered by fact, then plan, descending.
            const auto& groups = grouped[side]->items();
            // Comparing neighbours is enough to prove the whole order. Rows equal in both figures
            // may stand either way round, and fewer than two groups pass without a comparison.
            for (size_t i = 1; i < groups.size(); ++i) {
                auto a = std::dynamic_pointer_cast<DiagramReportItem>(groups[i - 1]);
                auto b = std::dynamic_pointer_cast<DiagramReportItem>(groups[i]);
                EXPECT_TRUE(a->factValue() > b->factValue() ||
                            (a->factValue() == b->factValue() && a->planValue() >= b->planValue()));
            }
        }
        // Where the plans go: rent to the landlord, salary to its class, every plan to the
        // placeholder user.
        const auto planOf = [&](int side, const std::string& groupKey) {
            for (const auto& row : grouped[side]->items()) {
                if (row->primaryKey() == groupKey) {
                    return std::dynamic_pointer_cast<DiagramReportItem>(row)->planValue();
                }
            }
            // Stands for a missing group; the expected plans are positive, so -1 fails the check.
            // It is written as a double because both returns of the lambda must have the same
            // type.
            return -1.0;
        };
        if (group == ReportGrouping::Payee) {
            EXPECT_NEAR(planOf(1, "landlord"), 700, 1e-6);
        } else if (group == ReportGrouping::Class) {
            EXPECT_NEAR(planOf(0, "private"), 300, 1e-6);
        } else {
            // The plan lines name no user, so their amounts belong in rows other than the two real
            // users, and those rows have an empty name. A plan placed under user-a or user-b would
            // leave this sum short of the side's total.
            double placeholderPlans = 0;
            for (const auto& row : grouped[1]->items()) {
                if (row->primaryKey() != "user-a" && row->primaryKey() != "user-b") {
                    placeholderPlans +=
                        std::dynamic_pointer_cast<DiagramReportItem>(row)->planValue();
                    EXPECT_EQ(row->name(), "");
                }
            }
            EXPECT_NEAR(placeholderPlans, plain[1]->planValue(), 1e-6);
        }
    }
}

// Works in two steps over January 2030: first with the plan lines in place, where the actual
// amounts must be zero, then with the lines deleted, where the roots must have no rows and no
// plan.
TEST_F(PlanActualReportTest, EmptyPeriodGivesBareRoots) {
    const auto roots = engine->dataPlanActual(ReportFixtureLedger::day(2030, 1, 1, 0),
                                              ReportFixtureLedger::day(2030, 1, 31, 23, 59, 59));
    ASSERT_EQ(roots.size(), 2u);
    // Open plan lines still overlap; with no actual amounts only plans show.
    for (const auto& root : roots) {
        EXPECT_DOUBLE_EQ(root->factValue(), 0);
    }
    // Deleted between the two calls, so the second report must reflect the table as it now stands
    // and not plan lines remembered from the first.
    ASSERT_EQ(provider->executeSQL("DELETE FROM `planItem`"), 101);
    const auto bare = engine->dataPlanActual(ReportFixtureLedger::day(2030, 1, 1, 0),
                                             ReportFixtureLedger::day(2030, 1, 31, 23, 59, 59));
    for (const auto& root : bare) {
        EXPECT_TRUE(root->items().empty());
        EXPECT_DOUBLE_EQ(root->planValue(), 0);
    }
}

}  // namespace
}  // namespace orv
