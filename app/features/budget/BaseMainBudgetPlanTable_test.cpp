/*
 * Checks the plan table shown when a category is opened on the budget screen: which rows it has,
 * their order and look, and what deleting a row does. A test stores a plan for Garden, shows the
 * screen and opens the category, in that order, and then reads the table's cell names, the
 * screen's plan items and the stored rows of the database. Comparing these three shows when a
 * change has reached the table and when it has reached the store. The fixture's queue has to be
 * settled between steps, since reloads and deletions finish on a later turn.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetPlanTableViewCell.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;
using fnd::testing::utc;

// The plan table of "Garden" open in the category container.
class BudgetPlanTableTest : public testing::BudgetScreenTest {
protected:
    // A monthly plan of Garden from `begin` (until `end` when given).
    void monthly(double sum, fnd::Date begin, std::optional<fnd::Date> end = std::nullopt) {
        // The default Periodicity repeats by the month, as the tests show: a plan from 15 February
        // gets a second row on 15 March. A failed assertion here ends only this helper, and the
        // calling test runs on.
        PlanItemLogic::Values values;
        values.sum = sum;
        values.currency = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
        values.beginDate = begin;
        values.endDate = end;
        values.periodicity = Periodicity::create();
        ASSERT_TRUE(
            provider->getLogic<PlanItemLogic>()->savePlanItem(PlanItem::create(), garden, values));
    }

    void openGarden() {
        auto grid = screen->collectionView();
        BudgetInfoPtr record;
        // Takes the grid's own record when Garden is listed, so that the container opens with the
        // sums on show. The category is matched by pointer.
        for (const auto& listed : grid->budgetArray()) {
            if (listed->category() == garden) {
                record = listed;
            }
        }
        // With no listed record, a bare one still lets the category be opened.
        if (!record) {
            record = std::make_shared<BudgetInfo>(garden);
        }
        screen->selectBudgetAction(record);
        settleScreen();
    }

    // Gives the cell names of the table's first section from top to bottom, or an empty list when
    // the table has no section.
    std::vector<std::string> rows() {
        auto form = UITableViewOVReusableCell::cellArray(*screen->categoryTableView());
        return form.empty() ? std::vector<std::string>{} : form.front();
    }

    // Begin and end of the stored plans of Garden, in order.
    std::vector<std::pair<double, double>> storedPlans() {
        // Reads the database directly, past the screen's state, so a test can tell a row that only
        // left the table from a plan that is really gone. A missing end date comes back as 0,
        // which means the plan is open-ended.
        std::vector<std::pair<double, double>> plans;
        StatementPtr statement = provider->prepareStatement(
            "SELECT beginDate, IFNULL(endDate, 0) FROM planItem WHERE parentPrimaryKey = '" +
            garden->primaryKey() + "' ORDER BY beginDate");
        // Column reads and the final release go through this copy, so they do not depend on what
        // the stepping variable holds after the loop.
        const StatementPtr keep = statement;
        while (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            plans.emplace_back(statementColumnDouble(keep, 0), statementColumnDouble(keep, 1));
        }
        provider->sqlite_finalize(keep);
        return plans;
    }

    // The table has to be laid out before it can hand out a cell. The result is null when there is
    // no cell at the row or it is of another kind, so callers assert it first.
    std::shared_ptr<BudgetPlanTableViewCell> planCell(int64_t row) {
        auto table = screen->categoryTableView();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<BudgetPlanTableViewCell>(
            table->cellForRowAtIndexPath(ui::IndexPath{0, row}));
    }
};

TEST_F(BudgetPlanTableTest, APlanFromTheFifteenthGivesTwoFullRowsLatestFirst) {
    // Two monthly spans touch March: the one from 15 February and the one from 15 March. Each
    // gives a row with the whole sum of 40; nothing is split by days.
    monthly(40, utc(2025, 2, 15));
    showScreen();
    openGarden();
    EXPECT_EQ(rows(), (std::vector<std::string>{"periodPlanSumCell", "periodPlanSumCell",
                                                "transactionsCell"}));
    const auto& plans = screen->planItemArray();
    ASSERT_EQ(plans.size(), 2U);
    EXPECT_EQ(*plans[0]->beginDate(), utc(2025, 3, 15));
    EXPECT_EQ(*plans[1]->beginDate(), utc(2025, 2, 15));
    EXPECT_DOUBLE_EQ(plans[0]->sum(), 40);
    EXPECT_DOUBLE_EQ(plans[1]->sum(), 40);
    // The rows show them in that order, with one delete button and an id each.
    auto first = planCell(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->accessibilityIdentifier(), "budget.plan.0");
    EXPECT_EQ(first->dateLabel()->text(), plans[0]->periodDescription());
    EXPECT_EQ(first->periodicityLabel()->text(), plans[0]->periodicity()->descriptionShort());
    ASSERT_TRUE(first->rightButtonsPanel);
    EXPECT_EQ(first->rightButtonsPanel->buttons().size(), 1U);
    auto table = screen->categoryTableView();
    EXPECT_EQ(screen->tableViewHeightForRowAtIndexPath(*table, {0, 0}), 50);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, 0), 3);
    EXPECT_EQ(screen->tableViewHeightForFooterInSection(*table, 0), 0.01);
    // The row's sliding content hides its button in the theme's surface colour.
    EXPECT_EQ(first->cellContentView->backgroundColor(), cg::Color::white());
    const cg::Color surface(42 / 255.0, 49 / 255.0, 66 / 255.0, 1);
    // The colour changes after the cell was made, so applyTheme has to be called again for the
    // cell to pick it up.
    theme().current().colors["popoverColor"] = surface;
    first->applyTheme();
    EXPECT_EQ(first->cellContentView->backgroundColor(), surface);
}

TEST_F(BudgetPlanTableTest, AYearShowsTwelveMonthlyRowsDecemberFirst) {
    monthly(40, utc(2025, 1, 1));
    showScreen();
    auto year = std::make_shared<BudgetPeriod>(Screen::openProfileSettings());
    year->configurePeriodForType(5);
    // The period is set before the category is opened, so the rows are built for the whole year.
    screen->setPeriod(year);
    openGarden();
    const auto& plans = screen->planItemArray();
    ASSERT_EQ(plans.size(), 12U);
    EXPECT_EQ(*plans.front()->beginDate(), utc(2025, 12, 1));
    EXPECT_EQ(*plans.back()->beginDate(), utc(2025, 1, 1));
    // Twelve plan rows and the transactions row.
    EXPECT_EQ(rows().size(), 13U);
}

// Rollover on: a rollover amount puts its row first and shifts the plan rows by one; an amount
// of 0 shows none; without plan rows the planned button shows.
TEST_F(BudgetPlanTableTest, TheRolloverRowComesFirstOnlyWithAnAmount) {
    monthly(40, utc(2025, 3, 1));
    // Set before the screen is shown, so the first load already sees the category with rollover
    // on.
    garden->setRollover(true);
    showScreen();
    openGarden();
    auto record = screen->categoryContainer()->budgetInfo();
    ASSERT_TRUE(record);
    struct Case {
        double plan;
        double fact;
        bool rolloverRow;
    };
    // The amount is the difference of the two sums. For 30 and 50 it is 20 in size and the row
    // shows although the facts exceed the plan; for 20 and 20 it is 0 and the row is missing.
    for (const Case& each : {Case{30, 50, true}, Case{20, 20, false}}) {
        record->setRolloverPlanSum(each.plan);
        record->setRolloverFactSum(each.fact);
        // Setting the sums alone does not change the table; this call rebuilds its rows from the
        // container's record.
        screen->configureTableViewDataSource(false);
        const auto shown = rows();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front() == "rolloverSumCell", each.rolloverRow);
        // A plan item's index is the table row less the rollover row. With the rollover row shown,
        // row 1 is the first plan and row 2, the transactions row, has no plan item; without it
        // these are rows 0 and 1.
        const int64_t first = each.rolloverRow ? 1 : 0;
        EXPECT_EQ(screen->planItemAtIndexPath({0, first}), screen->planItemArray().front());
        EXPECT_FALSE(screen->planItemAtIndexPath({0, first + 1}));
    }
    // Neither plan nor rollover: the planned button and the transactions row.
    ASSERT_TRUE(provider->getLogic<PlanItemLogic>()
                    ->deletePlanForCategory(garden, utc(2024, 1, 1), std::nullopt)
                    .ok());
    // The deletion starts at 1 January 2024 with no end, so it covers the whole plan from March
    // 2025. The reload it causes has to finish before the table is read.
    settleScreen();
    // Fetched again, because the reload may have given the container another record.
    record = screen->categoryContainer()->budgetInfo();
    record->setRolloverPlanSum(0);
    record->setRolloverFactSum(0);
    screen->configureTableViewDataSource(false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"plannedCell", "transactionsCell"}));
}

// The planned button is dimmed and untouchable for the uncategorized tile.
TEST_F(BudgetPlanTableTest, ThePlannedButtonOfTheUncategorizedTileIsDimmed) {
    showScreen();
    auto uncategorized = Categories::create();
    uncategorized->setForUncategorized(true);
    auto record = std::make_shared<BudgetInfo>(uncategorized);
    // The container is opened by hand here: first the record, then the content type, then the
    // container is shown, since showing it works with what was set before.
    screen->collectionView()->containerBudget = record;
    screen->setBudgetContentType(Screen::kContentCategory);
    screen->setCategoryContainerHidden(false, nullptr);
    settleScreen();
    EXPECT_EQ(rows(), (std::vector<std::string>{"plannedCell", "transactionsCell"}));
    auto table = screen->categoryTableView();
    table->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<ButtonCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->button()->alpha(), 0.5);
    EXPECT_FALSE(cell->isUserInteractionEnabled());
    EXPECT_EQ(*cell->button()->currentTitle(), localizedText("InOutcomePageTitle"));
}

// Deleting from the March row of a monthly plan open since January: "only this" leaves January
// to February and April on; "all next" leaves January to February.
struct DeletionRow {
    // Also used as the name of the generated test, so it may hold only letters, digits and
    // underscores.
    const char* what;
    bool onwards;
    // Plans in the database after the deletion: 2 when March is cut out of the middle, 1 when
    // everything from March on goes.
    size_t storedAfter;
};

class BudgetPlanDeletionTest : public BudgetPlanTableTest,
                               public ::testing::WithParamInterface<DeletionRow> {};

TEST_P(BudgetPlanDeletionTest, TheRowGoesAtOnceAndThePlanOnTheNextTurn) {
    const DeletionRow& row = GetParam();
    monthly(40, utc(2025, 1, 1));
    showScreen();
    openGarden();
    ASSERT_EQ(screen->planItemArray().size(), 1U);
    auto march = screen->planItemArray().front();

    // The sheet offers both deletions: the plan goes on after March.
    auto cell = planCell(0);
    ASSERT_TRUE(cell);
    screen->newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(*cell, 0, 7);
    settleScreen();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) {
        titles.push_back(action->title());
    }
    // The order of the titles is checked too: this row, all from this row on, cancel.
    EXPECT_EQ(titles, (std::vector<std::string>{localizedText("DeleteOnlyThisBudget"),
                                                localizedText("DeleteAllNextBudget"),
                                                localizedText("CancelButtonTitle")}));
    const auto choice = localizedText(row.onwards ? "DeleteAllNextBudget" : "DeleteOnlyThisBudget");
    ASSERT_TRUE(ui::testing::tapAlertButton(choice));
    // tapAlertButton ran the queue: the plan is changed and the table rebuilt by the reload.
    settleScreen();
    const auto plans = storedPlans();
    ASSERT_EQ(plans.size(), row.storedAfter);
    EXPECT_DOUBLE_EQ(plans[0].first, utc(2025, 1, 1).timeIntervalSince1970());
    // The part kept in front ends one second before March begins, so an end date is the last
    // second that still belongs to the plan.
    EXPECT_DOUBLE_EQ(plans[0].second, utc(2025, 3, 1).timeIntervalSince1970() - 1);
    if (!row.onwards) {
        // The part behind the gap starts with April and keeps the open end of the original plan,
        // read as 0.
        EXPECT_DOUBLE_EQ(plans[1].first, utc(2025, 4, 1).timeIntervalSince1970());
        EXPECT_DOUBLE_EQ(plans[1].second, 0);
    }
    EXPECT_TRUE(screen->planItemArray().empty());
    // With its only plan row gone, March shows the planned button again.
    EXPECT_EQ(rows(), (std::vector<std::string>{"plannedCell", "transactionsCell"}));
    (void)march;
}

INSTANTIATE_TEST_SUITE_P(Rows, BudgetPlanDeletionTest,
                         ::testing::Values(DeletionRow{"OnlyMarch", false, 2},
                                           DeletionRow{"AllFromMarch", true, 1}),
                         [](const ::testing::TestParamInfo<DeletionRow>& info) {
                             return std::string(info.param.what);
                         });

// The rows leave the table at once; the store changes only on the next main turn.
TEST_F(BudgetPlanTableTest, TheStoreChangesOnlyOnTheNextTurn) {
    // The plan ends within March, so nothing follows the row that a second choice could delete.
    monthly(40, utc(2025, 3, 1), utc(2025, 3, 31));
    showScreen();
    openGarden();
    ASSERT_EQ(screen->planItemArray().size(), 1U);
    auto cell = planCell(0);
    ASSERT_TRUE(cell);
    // The plan ends with the row: only the one deletion is offered.
    screen->newSwipeTableViewCellRightButtonsPanelClickedButtonIndex(*cell, 0, 7);
    settleScreen();
    auto sheet = ui::testing::presentedAlert();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2U);
    EXPECT_EQ(sheet->actions()[0]->title(), localizedText("DeleteShortButtonTitle"));
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
    // Cancelling must leave the stored plan alone.
    EXPECT_EQ(storedPlans().size(), 1U);

    // Called directly because tapping the sheet's button also runs the queue, which would hide the
    // state between the two turns that is checked here.
    screen->deleteOnlyPlanItem(screen->planItemArray().front(), {0, 0});
    EXPECT_TRUE(screen->planItemArray().empty());
    // The plan row is gone but the planned button is not there yet; it comes with the reload after
    // the store has changed.
    EXPECT_EQ(rows(), (std::vector<std::string>{"transactionsCell"}));
    EXPECT_EQ(storedPlans().size(), 1U);
    settleScreen();
    EXPECT_TRUE(storedPlans().empty());
    EXPECT_EQ(rows(), (std::vector<std::string>{"plannedCell", "transactionsCell"}));
}

}  // namespace
}  // namespace orv
