/*
 * Checks how report trees are folded, totalled, ordered and coloured before a chart shows them.
 * Most tests build small trees by hand and call the logic's static functions; the last goes
 * through a logic object to turn categories and their budget figures into rows. Some functions
 * change the tree they are given, while folding returns new rows, so the tests look at the inputs
 * as well as the results. Expected colours are palette positions, which show what the numbering
 * follows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/UIConfiguration.h"

namespace orv {
namespace {

DiagramReportItemPtr factRow(const std::string& name, double fact, double plan = 0) {
    auto row = DiagramReportItem::create(name);
    row->setFactValue(fact);
    row->setPlanValue(plan);
    return row;
}

// "name fact colour-index" per row, "*" after an others row.
std::string foldedText(const DiagramReportItemLogic::DiagramItems& rows, bool isPlan) {
    std::string text;
    for (const auto& row : rows) {
        // Stays -1 for a row without a colour, or with one outside the first 16 palette positions,
        // so a wrong colour shows up in the text as c-1.
        int index = -1;
        for (int i = 0; i < 16; ++i) {
            if (row->color() && *row->color() == UIConfiguration::reportItemColorAtIndex(i)) {
                index = i;
                break;
            }
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%g", isPlan ? row->planValue() : row->factValue());
        text += (text.empty() ? "" : ", ") + row->name() + " " + figure + " c" +
                std::to_string(index) + (row->isOthers() ? "*" : "");
    }
    return text;
}

TEST(ReportTreesTest, FoldingKeepsLargeSharesAndGathersTheRestIntoOthers) {
    const std::string others = OVTextServices::shared()->localizedStringForKey("OtherTitle");
    // A row folds when its share of the total is 4.5 % or less. In the first case the total is
    // 100, so 3 and 1 fold into a row of 4, and the first of them stood at position 2, hence c2.
    // In the second case the 3 stands at position 0, hence c0. In the last, 1 of 201 is about 0.5
    // %.
    const struct {
        std::vector<double> figures;
        std::string folded;
    } cases[] = {
        // Copies take the palette colour of their input position; others that of the first row
        // it gathers, and sits by its figure.
        {{50, 46, 3, 1}, "r0 50 c0, r1 46 c1, " + others + " 4 c2*"},
        {{3, 50, 1, 46}, "r1 50 c1, r3 46 c3, " + others + " 4 c0*"},
        // Exactly 4.5 % folds.
        {{95.5, 4.5}, "r0 95.5 c0, " + others + " 4.5 c1*"},
        // Figures of 0 or below vanish; nothing at all folds into an empty result.
        {{0, -5, 0}, ""},
        {{}, ""},
        {{10, 0, -2}, "r0 10 c0"},
        // A lone small positive row among large ones still makes the others row.
        {{100, 100, 1}, "r0 100 c0, r1 100 c1, " + others + " 1 c2*"},
    };
    for (const auto& c : cases) {
        DiagramReportItemLogic::DiagramItems rows;
        for (size_t i = 0; i < c.figures.size(); ++i) {
            // The name records the input position, so the expected text shows the sorting and the
            // colour numbering separately.
            rows.push_back(factRow("r" + std::to_string(i), c.figures[i]));
        }
        EXPECT_EQ(foldedText(DiagramReportItemLogic::sortedArrayByAsc(rows, false), false),
                  c.folded)
            << ::testing::PrintToString(c.figures);
    }
}

TEST(ReportTreesTest, FoldingByPlanUsesPlanFiguresAndCopiesTheRest) {
    auto big = factRow("big", 1, 90);
    big->setIsIncome(true);
    // By plan this row has 4 of 94, about 4.3 %, and folds. By fact it would have 500 of 501 and
    // stay, so the test fails if the wrong figure is used.
    auto small = factRow("small", 500, 4);
    small->setIsIncome(true);
    // The small row is passed first, so the result's order comes from the plan figures and not
    // from the input.
    const auto folded = DiagramReportItemLogic::sortedArrayByAsc({small, big}, true);
    ASSERT_EQ(folded.size(), 2u);
    EXPECT_EQ(folded[0]->name(), "big");
    EXPECT_EQ(folded[0]->factValue(), 1) << "copies carry both figures";
    EXPECT_TRUE(folded[0]->isIncome());
    EXPECT_NE(folded[0], big) << "a copy, not the input row";
    EXPECT_TRUE(folded[1]->isOthers());
    EXPECT_EQ(folded[1]->planValue(), 4);
    EXPECT_EQ(folded[1]->factValue(), 500);
    EXPECT_TRUE(folded[1]->isIncome()) << "the income flag of the first row folded";
}

TEST(ReportTreesTest, TotallingMakesEveryParentTheSumOfItsChildren) {
    auto root = factRow("root", 100, 100);
    auto parent = factRow("parent", 10, 9);
    parent->mutableItems() = {factRow("a", 3, 1), factRow("b", 4, 2)};
    auto leaf = factRow("leaf", 5, 8);
    root->mutableItems() = {parent, leaf};
    // Totals have to run from the leaves up: the parent becomes 3 + 4 = 7, and the root 7 + 5 =
    // 12. Taking the parent's old 10 would give 15. The plan follows the same path, 1 + 2 = 3 and
    // 3 + 8 = 11.
    DiagramReportItemLogic::reSortItem(root);
    EXPECT_EQ(parent->factValue(), 7) << "its own figure is discarded";
    EXPECT_EQ(parent->planValue(), 3);
    EXPECT_EQ(leaf->factValue(), 5) << "leaves keep theirs";
    EXPECT_EQ(root->factValue(), 12);
    EXPECT_EQ(root->planValue(), 11);
    EXPECT_EQ(root->items()[0], parent) << "7 before 5";
    EXPECT_EQ(parent->items()[0]->name(), "b");
}

TEST(ReportTreesTest, OrderingIsFactThenPlanDescending) {
    auto ordering = DiagramReportItemLogic::sortedDescriptors();
    auto root = factRow("root", 0);
    // Two rows tie on a fact of 5, so their plans of 3 and 1 decide. The row with the largest fact
    // has the smallest plan, which shows that the fact is compared first.
    root->mutableItems() = {factRow("low plan", 5, 1), factRow("high fact", 6, 0),
                            factRow("high plan", 5, 3)};
    DiagramReportItemLogic::sortItem(root, ordering);
    std::vector<std::string> names;
    for (const auto& row : root->items()) {
        names.push_back(row->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"high fact", "high plan", "low plan"}));
}

TEST(ReportTreesTest, PieTotalsAddUpEachSide) {
    // The first list is the income side and the second the outcome. Income adds up to 100 + 20 =
    // 120 fact and 80 plan, and comes after the outcome's 300.
    const auto totals = DiagramReportItemLogic::arrayDiagramItemByPieViewWith(
        {factRow("salary", 100, 80), factRow("gifts", 20, 0)}, {factRow("rent", 300, 310)});
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0]->name(), OVTextServices::shared()->localizedStringForKey("OutcomeTitle"))
        << "the larger fact first";
    EXPECT_EQ(totals[0]->planValue(), 310);
    EXPECT_EQ(totals[1]->factValue(), 120);
    EXPECT_EQ(totals[1]->planValue(), 80);
}

TEST(ReportTreesTest, AccountTreesTotalAndColourEveryLevelFromZero) {
    auto root = ReportItem::create("assets", 0, cg::Color(0, 0, 1));
    auto cash = ReportItem::create("cash", 0, std::nullopt);
    cash->mutableItems() = {ReportItem::create("a", 200, std::nullopt),
                            ReportItem::create("b", 300, std::nullopt)};
    auto other = ReportItem::create("other", 0, std::nullopt);
    other->mutableItems() = {ReportItem::create("house", 800, std::nullopt)};
    root->mutableItems() = {cash, other};
    // Writes each sum into its parent as well as returning the root's: cash 200 + 300 = 500, other
    // 800, root 1300.
    EXPECT_EQ(DiagramReportItemLogic::calcSumForReportSubItem(root), 1300);
    EXPECT_EQ(cash->value(), 500);
    // Colours go by rank among siblings, so the totals must be in place first; until then both
    // parents hold 0 and have no meaningful rank.
    DiagramReportItemLogic::setColorForReportSubItem(root);
    EXPECT_EQ(root->items()[0], other) << "800 before 500";
    EXPECT_EQ(other->color(), UIConfiguration::reportItemColorAtIndex(0));
    EXPECT_EQ(cash->color(), UIConfiguration::reportItemColorAtIndex(1));
    EXPECT_EQ(cash->items()[0]->name(), "b");
    EXPECT_EQ(cash->items()[0]->color(), UIConfiguration::reportItemColorAtIndex(0))
        << "numbering restarts on each level";
    EXPECT_EQ(root->color(), cg::Color(0, 0, 1)) << "the root keeps its colour";
}

TEST(ReportTreesTest, CategoryRowsCarryTheirBudgetFiguresInTheCurrency) {
    const fnd::Date begin(1704067200);
    const fnd::Date end(1706745599);
    const auto category = [&](const std::string& name, int64_t flow, double plan, double fact) {
        auto made = Categories::create();
        made->setName(name);
        made->setFlowType(flow);
        // The category keeps the budget record handed out for a period. Figures set on it are
        // found again when the logic asks with the same begin and end, so both calls must use the
        // same dates.
        auto info = made->budgetInfoFrom(begin, end);
        info->setPlanSum(plan);
        info->setFactSum(fact);
        return made;
    };
    // Flow type 1 is income and 2 is outcome. The idle category has neither plan nor fact and
    // stands first, to show whether a row left out still uses up a colour.
    const std::vector<std::shared_ptr<Categories>> categories{
        category("idle", 2, 0, 0), category("rent", 2, 300, 280), category("salary", 1, 0, 900)};
    auto dollar = Currency::create();
    // Figures are multiplied by the rate: the salary's fact of 900 becomes 1800, the rent's plan
    // of 300 becomes 600 and its fact 560. The salary therefore comes first.
    dollar->setRate(2);
    const auto rows = DiagramReportItemLogic(nullptr, "DiagramReportItem")
                          .arrayDiagramItemByCategoryArray(categories, false, begin, end, dollar);
    ASSERT_EQ(rows.size(), 2u) << "a category without plan or fact is left out";
    EXPECT_EQ(rows[0]->name(), "salary");
    EXPECT_EQ(rows[0]->factValue(), 1800);
    EXPECT_TRUE(rows[0]->isIncome());
    // The salary is third in the input and keeps colour 2, although it is first in the result and
    // the idle category is gone.
    EXPECT_EQ(rows[0]->color(), UIConfiguration::reportItemColorAtIndex(2)) << "by input position";
    EXPECT_EQ(rows[1]->planValue(), 600);
    EXPECT_FALSE(rows[1]->isIncome());
    // The flag keeps categories without figures; with a fact and plan of 0, the idle one sorts
    // last.
    const auto all = DiagramReportItemLogic(nullptr, "DiagramReportItem")
                         .arrayDiagramItemByCategoryArray(categories, true, begin, end, dollar);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]->name(), "idle");
}

}  // namespace
}  // namespace orv
