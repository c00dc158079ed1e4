/*
 * Exercises the budget screen's loading: when a reload is due, what a finished load installs in
 * the grid, and how period changes, open containers and notifications affect it. A typical test
 * puts data in the ledger through the fixture, shows a screen, causes a change and calls
 * settleScreen so that queued work is done before the result is read. Comparing loadsApplied
 * before and after a change tells a refused load from one that was installed once. Expected sums
 * come from plainSum or from literal amounts, so the grid is checked against something other than
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

using testing::kBudgetAprilStart;
using testing::kBudgetMarchStart;

// A screen whose permission to load a test decides.
class GatedBudgetScreen : public BaseMainBudgetViewController {
public:
    // Read at the moment the screen asks for permission, so a test can flip it between two reloads
    // of the same screen. It starts true because showScreen has to be able to make its first load.
    bool allow = true;
    bool allowLoadArrays() override { return allow; }
};

class BudgetScreenStateTest : public testing::BudgetScreenTest {};

// MARK: - reload state

TEST_F(BudgetScreenStateTest, ReloadStateFollowsItsRules) {
    fillMarch();
    auto shown = showScreen<GatedBudgetScreen>();
    ASSERT_FALSE(shown->collectionView()->dataArray().empty());
    enum class Entry { Getter, Full, PlanOnly };
    struct Row {
        const char* what;
        // The rows use 0 for a full load that is due, 1 for a plan-only load that is due and 2 for
        // nothing due. A full request therefore wins over a plan-only one: stored 0 followed by
        // reloadOnlyPlan stays 0, while stored 1 followed by reloadData becomes 0.
        int64_t stored;
        bool emptyGrid;
        Entry entry;
        bool allow;
        int64_t expected;
    };
    const Row rows[] = {
        {"a loaded empty grid is due again", 2, true, Entry::Getter, true, 0},
        {"a loaded grid stays loaded", 2, false, Entry::Getter, true, 2},
        {"a plan change keeps a pending full load", 0, false, Entry::PlanOnly, false, 0},
        {"a plan change after a load asks for a plan-only load", 2, false, Entry::PlanOnly, false,
         1},
        {"a full change overrides a pending plan-only load", 1, false, Entry::Full, false, 0},
        {"a refused full load stays due", 2, false, Entry::Full, false, 0},
        {"an allowed load is under way", 1, false, Entry::PlanOnly, true, 2},
        {"an allowed full load is under way", 0, false, Entry::Full, true, 2},
    };
    auto grid = shown->collectionView();
    // A copy, not a reference: rows that empty the grid would otherwise take away the sections
    // that later rows put back.
    const auto sections = grid->dataArray();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The grid's contents are part of the state under test. With 2 stored, the getter still
        // answers 0 when the grid is empty, but answers 2 when it has sections.
        grid->setDataArray(row.emptyGrid ? std::vector<BudgetGridSection>{} : sections);
        shown->allow = row.allow;
        // Set after the grid and the permission, and right before the entry point, so that the
        // stored value is the one the call under test starts from.
        shown->setNeedReloadData(row.stored);
        switch (row.entry) {
        case Entry::Getter:
            break;
        case Entry::Full:
            shown->reloadData();
            break;
        case Entry::PlanOnly:
            shown->reloadOnlyPlan();
            break;
        }
        // Read before settleScreen on purpose. The allowed rows expect 2 while the load is still
        // under way, so the state has to change when the load starts and not when its result is
        // installed.
        EXPECT_EQ(shown->needReloadData(), row.expected);
        // Lets a load started by this row finish here, otherwise its install could overwrite the
        // grid or the state that the next row sets up.
        settleScreen();
    }
}

// A refused reload is made up for when the screen next appears.
TEST_F(BudgetScreenStateTest, ARefusedReloadRunsOnTheNextAppearance) {
    fillMarch();
    auto shown = showScreen<GatedBudgetScreen>();
    const int64_t before = shown->loadsApplied();
    shown->allow = false;
    // Saving a transaction is what asks for the reload here; the test doesn't call reloadData
    // itself. With permission refused, the count must stand still and the state must remain at a
    // full load.
    save(garden, 5, testing::kBudgetMarch10, Transaction::kExpense);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before);
    EXPECT_EQ(shown->needReloadData(), BaseMainBudgetViewController::kReloadFull);
    // Another tab, then the budget again.
    tabs->setSelectedIndex(0);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before);
    // The flag is still false at this point, so the load made on appearance must go ahead without
    // the permission that a reload asks for. The count rises by exactly one, which also rules out
    // a second load from the same appearance.
    tabs->setSelectedIndex(1);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before + 1);
    EXPECT_DOUBLE_EQ(shown->collectionView()->factExpenseSum,
                     plainSum("st.categoryPrimaryKey IN ('" + garden->primaryKey() + "','" +
                              sports->primaryKey() + "')"));
}

// MARK: - content type and setters

TEST_F(BudgetScreenStateTest, ContentTypesRecordWhereContainersReturn) {
    auto shown = showScreen();
    // Expected values after moving to type. Entering 3 from 1 records 1 as the parent return.
    // Entering 4 records the type just left as the category return: 3, then 1, then 0. Going to 0
    // clears both, and the moves to 1 and 7 leave both as they were.
    struct Step {
        int64_t type;
        int64_t parentReturn;
        int64_t categoryReturn;
    };
    // 0 → 1 → 3 → 4 → 1 → 4 → 0 → 4 → 7
    const Step steps[] = {{1, 0, 0}, {3, 1, 0}, {4, 1, 3}, {1, 1, 3},
                          {4, 1, 1}, {0, 0, 0}, {4, 0, 0}, {7, 0, 0}};
    // The steps form one walk on one screen, so their order matters: each result depends on the
    // type and return values left by the step before.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.type);
        shown->setBudgetContentType(step.type);
        EXPECT_EQ(shown->budgetContentType(), step.type);
        EXPECT_EQ(shown->previousParentCategoryBudgetContentType(), step.parentReturn);
        EXPECT_EQ(shown->previousCategoryBudgetContentType(), step.categoryReturn);
    }
}

TEST_F(BudgetScreenStateTest, ShowTypeReachesGridsAndContainers) {
    auto shown = showScreen();
    shown->setBudgetShowType(2);
    EXPECT_EQ(shown->collectionView()->budgetShowType(), 2);
    EXPECT_EQ(shown->parentCategoryCollectionView()->budgetShowType(), 2);
    // The type is set once on the screen and must arrive in three containers as well as both
    // grids. The pointer check comes first because the next line dereferences it.
    for (const auto& container : {shown->categoryContainer(), shown->parentCategoryContainer(),
                                  shown->headerCategoryContainer()}) {
        ASSERT_TRUE(container);
        EXPECT_EQ(container->budgetShowType(), 2);
    }
}

// A restored backup resets the screen to the profile's own period and show type, closed and
// out of edit mode.
TEST_F(BudgetScreenStateTest, ARestoredBackupResetsTheScreen) {
    fillMarch();
    auto shown = showScreen();
    auto settings = BaseMainBudgetViewController::openProfileSettings();
    ASSERT_TRUE(settings);
    // Edit mode, an open content type and a container record are all set first, so that each
    // expectation below would fail if the reset skipped that part.
    shown->setEditMode(true, false);
    shown->setBudgetContentType(3);
    shown->collectionView()->containerBudget = std::make_shared<BudgetInfo>(garden);
    // Written to the profile's settings and not to the screen, so finding 1 on the screen
    // afterwards shows that the reset read the settings again.
    settings->setBudgetShowType(1);
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    settleScreen();
    EXPECT_EQ(shown->budgetContentType(), 0);
    EXPECT_FALSE(shown->collectionView()->editingMode);
    EXPECT_FALSE(shown->collectionView()->containerBudget);
    EXPECT_EQ(shown->budgetShowType(), 1);
    EXPECT_TRUE(shown->categoryContainer()->isHidden());
    EXPECT_TRUE(shown->parentCategoryCollectionView()->isHidden());
}

// Profiles opened one after another replace the screen's period observer: a change of the
// default budget period loads once.
TEST_F(BudgetScreenStateTest, ReopenedProfilesKeepOneBudgetPeriodObserver) {
    fillMarch();
    auto shown = showScreen();
    for (int opened = 0; opened < 3; ++opened) {
        fnd::NotificationCenter::defaultCenter().post(
            DatabaseProvider::kDidLoadDataProviderNotification);
        settleScreen();
    }
    // Taken after the three openings have settled, so loads caused by the openings themselves are
    // not counted. An observer left over from an earlier opening could push the count past one.
    const int64_t before = shown->loadsApplied();
    fnd::NotificationCenter::defaultCenter().post(
        SettingsHandler::kDidChangeBudgetPeriodNotification);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before + 1);
}

// MARK: - the load

TEST_F(BudgetScreenStateTest, AFullLoadInstallsBothFlowsTotalsAndNotBudgetedCategories) {
    fillMarch();
    auto shown = showScreen();
    auto grid = shown->collectionView();
    const fnd::Date from(kBudgetMarchStart);
    // The period's end is inclusive: one second before April starts, so a transaction at midnight
    // on 1 April falls outside.
    const fnd::Date to(kBudgetAprilStart - 1);
    const auto expense = categories->getBudgetArrayForPeriodFrom(from, to, false, 0);
    const auto income = categories->getBudgetArrayForPeriodFrom(from, to, true, 0);
    EXPECT_EQ(namesOf(grid->budgetArray()), namesOf(expense));
    EXPECT_EQ(namesOf(grid->budgetArrayIncome()), namesOf(income));
    ASSERT_EQ(grid->dataArray().size(), 3U);
    EXPECT_EQ(grid->indexSectionExpense, 0);
    EXPECT_EQ(grid->indexSectionIncome, 1);
    EXPECT_EQ(grid->indexSectionTotal, 2);
    // The total has a section of its own but no records in it, so code that walks the records must
    // accept an empty section.
    EXPECT_TRUE(grid->dataArray()[2].empty());
    EXPECT_EQ(namesOf(grid->dataArray()[0]), namesOf(expense));
    // Facts against the rows themselves; plans as saved.
    const std::string expenseKeys =
        "st.categoryPrimaryKey IN ('" + garden->primaryKey() + "','" + sports->primaryKey() + "')";
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, plainSum(expenseKeys));
    EXPECT_DOUBLE_EQ(grid->factIncomeSum,
                     plainSum("st.categoryPrimaryKey = '" + salary->primaryKey() + "'"));
    EXPECT_DOUBLE_EQ(grid->planExpenseSum, 300);
    EXPECT_DOUBLE_EQ(grid->planIncomeSum, 2000);
    // Every other category of each flow, once, without figures.
    EXPECT_EQ(grid->notBudgetArray().size() + grid->budgetArray().size(),
              categories->arrayOutcomeCategory().size());
    EXPECT_EQ(grid->notBudgetArrayIncome().size() + grid->budgetArrayIncome().size(),
              categories->arrayIncomeCategory().size());
    for (const auto& record : grid->notBudgetArray()) {
        EXPECT_TRUE(record->isEmpty());
    }
    EXPECT_FALSE(grid->editingMode);
    EXPECT_EQ(shown->needReloadData(), BaseMainBudgetViewController::kReloadDone);
}

TEST_F(BudgetScreenStateTest, OnlyIncomeShowsOneSectionWithoutTheTotal) {
    // One income on 2 March, a day of 86400 seconds after the start, is enough to put Salary in
    // the grid without any plan.
    save(salary, 1500, kBudgetMarchStart + 86400, Transaction::kIncome);
    auto shown = showScreen();
    auto grid = shown->collectionView();
    // A flow with no records gets the index -1, and the remaining sections move up: income takes 0
    // where it had 1 with both flows present.
    EXPECT_EQ(grid->indexSectionExpense, -1);
    EXPECT_EQ(grid->indexSectionIncome, 0);
    // The total's index is still given although its section is absent. Here it is 1 in an array of
    // size 1, so it has to be compared with the size before it is used as a subscript.
    EXPECT_EQ(grid->indexSectionTotal, 1);
    ASSERT_EQ(grid->dataArray().size(), 1U);
    EXPECT_EQ(namesOf(grid->dataArray()[0]), std::vector<std::string>{"Salary"});
}

// The first load of a profile with nothing budgeted opens edit mode, once.
TEST_F(BudgetScreenStateTest, TheFirstEmptyLoadStartsEditMode) {
    auto shown = showScreen();
    auto grid = shown->collectionView();
    EXPECT_TRUE(grid->editingMode);
    auto edit = std::dynamic_pointer_cast<ui::BarButtonItem>(
        shown->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->title(), localizedText("DoneButtonTitle"));
    EXPECT_EQ(edit->style(), ui::BarButtonItemStyle::Done);
    EXPECT_TRUE(edit->isEnabled());
    // Ended by the user, a later empty load leaves it ended.
    edit->sendAction();
    EXPECT_FALSE(grid->editingMode);
    shown->reloadData();
    settleScreen();
    EXPECT_FALSE(grid->editingMode);
    EXPECT_EQ(edit->title(), localizedText("EditButtonTitle"));
}

// Two period changes in quick succession: only the second one's figures are shown, whether the
// first load was still queued or had finished without being installed.
TEST_F(BudgetScreenStateTest, TheNewestOfTwoQuickPeriodChangesWins) {
    fillMarch();
    save(garden, 7, kBudgetMarchStart - 10 * 86400, Transaction::kExpense);  // February
    auto shown = showScreen();
    // Each choice is a separate copy of the screen's period, so moving February's start date
    // doesn't change the period the screen is using.
    auto february = std::make_shared<BudgetPeriod>(*shown->period());
    february->setStartDate(fnd::testing::utc(2025, 2, 1));
    auto march = std::make_shared<BudgetPeriod>(*shown->period());
    const double marchFacts = plainSum("st.categoryPrimaryKey = '" + garden->primaryKey() + "'");
    for (bool firstFinished : {false, true}) {
        SCOPED_TRACE(firstFinished ? "first finished" : "first queued");
        const int64_t before = shown->loadsApplied();
        if (!firstFinished) {
            // A suspended queue holds the first load back, so both choices are made before either
            // load can run.
            shown->loadDataQueue().setSuspended(true);
        }
        shown->titleButton()->pickValue(*february);
        if (firstFinished) {
            // Done on the load queue, its install still waiting on the main queue.
            shown->loadDataQueue().waitUntilAllOperationsAreFinished();
        }
        shown->titleButton()->pickValue(*march);
        // Needed in the first pass, where settleScreen would otherwise wait for loads that cannot
        // start. In the second pass the queue was not suspended.
        shown->loadDataQueue().setSuspended(false);
        settleScreen();
        // Two choices but one install: the outdated result must be dropped and not merely
        // overwritten by the newer one.
        EXPECT_EQ(shown->loadsApplied(), before + 1);
        // Kept in a local so that begin and end belong to the same vector for the search.
        auto record = shown->collectionView()->budgetArray();
        auto at = std::find_if(record.begin(), record.end(),
                               [&](const auto& r) { return r->category() == garden; });
        ASSERT_NE(at, record.end());
        EXPECT_DOUBLE_EQ((*at)->factSum(), marchFacts);
        EXPECT_EQ(*shown->period()->startDate(), fnd::Date(kBudgetMarchStart));
    }
}

// The category container's record follows the load: a category without figures in the period
// shows zero, a deleted one closes its container.
TEST_F(BudgetScreenStateTest, AnOpenCategoryFollowsTheLoad) {
    fillMarch();
    auto shown = showScreen();
    auto grid = shown->collectionView();
    auto hobby = named(categories->arrayOutcomeCategory(), "Software & services");
    ASSERT_TRUE(hobby);
    auto open = std::make_shared<BudgetInfo>(hobby, fnd::Date(kBudgetMarchStart),
                                             fnd::Date(kBudgetAprilStart - 1));
    // Deliberately wrong figures. The category has none in March, so the load must bring both 40
    // and 12 down to 0.
    open->setPlanSum(40);
    open->setFactSum(12);
    grid->containerBudget = open;
    shown->setBudgetContentType(BaseMainBudgetViewController::kContentCategory);
    shown->reloadData();
    settleScreen();
    ASSERT_TRUE(grid->containerBudget);
    EXPECT_EQ(grid->containerBudget->category(), hobby);
    EXPECT_DOUBLE_EQ(grid->containerBudget->planSum(), 0);
    EXPECT_DOUBLE_EQ(grid->containerBudget->factSum(), 0);
    // The container and the grid must share one record object, so this compares pointers and not
    // figures.
    EXPECT_EQ(shown->categoryContainer()->budgetInfo(), grid->containerBudget);
    EXPECT_TRUE(shown->openedRecords().empty());

    // A record reaching a day past the period is replaced by the period's own.
    auto late = std::make_shared<BudgetInfo>(hobby, fnd::Date(kBudgetMarchStart),
                                             fnd::Date(kBudgetAprilStart - 1 + 86401));
    // The late record ends 86401 seconds after the period does, one second more than a full day.
    // The load must put a different object in its place, and that object must end with the period.
    late->setPlanSum(5);
    grid->containerBudget = late;
    shown->reloadData();
    settleScreen();
    EXPECT_NE(grid->containerBudget, late);
    EXPECT_EQ(*grid->containerBudget->endDate(), *shown->period()->endDate());

    // No reload is requested here; the deletion alone must lead the screen to close the category's
    // container.
    ASSERT_TRUE(categories->deleteObject(hobby).ok());
    settleScreen();
    EXPECT_EQ(shown->openedRecords().back(), "close category");
}

// A histogram bar moves the period to its start and loads the grid without the chart.
TEST_F(BudgetScreenStateTest, AHistogramBarLoadsItsPeriod) {
    fillMarch();
    save(garden, 7, kBudgetMarchStart - 10 * 86400, Transaction::kExpense);  // February
    auto shown = showScreen();
    auto bar = BudgetReportItem::create();
    bar->setDate(fnd::testing::utc(2025, 2, 1));
    shown->selectBudgetItem(bar, 3);
    settleScreen();
    EXPECT_EQ(*shown->period()->startDate(), fnd::testing::utc(2025, 2, 1));
    EXPECT_EQ(shown->titleButton()->period().startDate(), shown->period()->startDate());
    // The 7 is the amount saved above for 19 February. The other 99 is not saved in this test
    // body, so it comes from the fixture's data.
    EXPECT_DOUBLE_EQ(shown->collectionView()->factExpenseSum, 99 + 7);
}

}  // namespace
}  // namespace orv
