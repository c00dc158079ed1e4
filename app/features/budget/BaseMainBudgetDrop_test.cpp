/*
 * Drives the budget screen by calling its drop and tap handlers directly, then checks the outcome
 * on several sides: the categories in memory, the rows in the database and what the grid lists or
 * opens. The drop tests start through openEditing, turn categories into index paths, hand those to
 * dropItems and let the screen settle before looking. Expected facts are summed from the database
 * by a separate query instead of being read back from the records under test. The tap tests set up
 * the month themselves, because what a tap opens depends on whether edit mode is on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;

// Drops and taps on the March grid in edit mode: "Garden" (plan 100, fact 50) and
// "Sports & fitness" (plan 200, fact 10) are expense tiles, every other category shows without
// a budget.
class BudgetDropTest : public testing::BudgetScreenTest {
protected:
    // The month is filled before the screen shows, so its first load already finds the figures.
    // Edit mode comes last, and the settle lets that work finish before a test asks for index
    // paths.
    void openEditing() {
        fillMarch();
        showScreen();
        screen->setEditMode(true, false);
        settleScreen();
    }

    // EXPECT and a default path are used because gtest's ASSERT macros can't return from a
    // function that has a value to return. After a failure the test therefore runs on with a path
    // that belongs to no known tile.
    ui::IndexPath pathOf(const std::shared_ptr<Categories>& category) {
        auto path = screen->collectionView()->indexPathForItem(category);
        EXPECT_TRUE(path) << category->name();
        return path.value_or(ui::IndexPath{});
    }

    // Deleted rows stay in the table with a flag, so they are left out; a new group shows up here
    // as exactly one more.
    int64_t storedCategories() {
        return countRows("SELECT COUNT(*) FROM category WHERE isDeleted = 0");
    }

    // Gives three kinds of answer: the parent's key, an empty string for a category stored without
    // a parent, and "?" when no row could be read. A missing row therefore can't pass for a
    // top-level category.
    std::string storedParentOf(const std::shared_ptr<Categories>& category) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT IFNULL(parentPrimaryKey, '') FROM category WHERE primaryKey = '" +
            category->primaryKey() + "'");
        // A second handle to the statement, so that reading the column and finalizing don't depend
        // on what the step leaves in the first one.
        const StatementPtr keep = statement;
        std::string parent = "?";
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            parent = statementColumnText(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return parent;
    }

    // Goes by the tile's index path, so the result is null as soon as the category has no tile of
    // its own in the main grid, for example after it moved into a group.
    BudgetInfoPtr shownRecordOf(const std::shared_ptr<Categories>& category) {
        auto grid = screen->collectionView();
        auto path = grid->indexPathForItem(category);
        return path ? grid->recordAtIndexPath(*path) : nullptr;
    }

    // Compares pointers, not categories: another record for the same category doesn't count as
    // held.
    static bool holds(const BudgetCollectionView::Records& list, const BudgetInfoPtr& record) {
        return std::find(list.begin(), list.end(), record) != list.end();
    }
};

// Sports dropped on Garden: a new group named like the target, with its icon, flow and place,
// holds both, stored; its figures are both tiles' (checked against the database), and it opens.
TEST_F(BudgetDropTest, DroppingOnALeafMakesAGroupInItsPlace) {
    openEditing();
    // Read before the drop, because the new group is expected to take over this number and
    // Garden's own may change inside it.
    const int32_t gardenIndex = garden->indexNumber();
    const int64_t before = storedCategories();
    auto grid = screen->collectionView();
    screen->dropItems(*grid, pathOf(sports), pathOf(garden));
    settleScreen();

    auto group = garden->parentCategory();
    ASSERT_TRUE(group);
    EXPECT_EQ(sports->parentCategory(), group);
    // Only the group is a new row; the two dropped categories keep their rows and just get a
    // parent.
    EXPECT_EQ(storedCategories(), before + 1);
    EXPECT_EQ(storedParentOf(garden), group->primaryKey());
    EXPECT_EQ(storedParentOf(sports), group->primaryKey());
    EXPECT_EQ(group->name(), "Garden");
    EXPECT_EQ(group->imageName(), garden->imageName());
    EXPECT_EQ(group->flowType(), Categories::kExpense);
    // countRows serves here to read one integer from the database, so the place is checked as
    // stored and not only as held in memory.
    EXPECT_EQ(countRows("SELECT indexNumber FROM category WHERE primaryKey = '" +
                        group->primaryKey() + "'"),
              gardenIndex);

    auto record = grid->parentContainerBudget;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->category(), group);
    // With the month's figures this is 50 + 10 = 60, and the plan below is 100 + 200 = 300.
    const double fact = plainSum("st.categoryPrimaryKey IN ('" + garden->primaryKey() + "', '" +
                                 sports->primaryKey() + "')");
    EXPECT_DOUBLE_EQ(record->factSum(), fact);
    EXPECT_DOUBLE_EQ(record->planSum(), 300);
    EXPECT_EQ(namesOf(record->subItems()).size(), 2U);
    // The open record and the tile's record must be one object, so a change made to the open group
    // also reaches its tile.
    EXPECT_EQ(shownRecordOf(group), record);
    EXPECT_FALSE(grid->indexPathForItem(sports));
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentParent);
    EXPECT_FALSE(screen->parentCategoryContainer()->isHidden());
}

// Sports dropped on the "Entertainment" group: it becomes the group's last subcategory and its
// figures join the group's record, which gets a budget and opens.
TEST_F(BudgetDropTest, DroppingOnAGroupAppendsTheCategory) {
    openEditing();
    auto group = named(categories->arrayOutcomeCategory(), "Entertainment");
    ASSERT_TRUE(group);
    const size_t children = group->categoryArrayForBudget().size();
    auto grid = screen->collectionView();
    // The same record is kept across the drop, so the checks after it also prove that it was
    // updated in place and not replaced.
    auto target = shownRecordOf(group);
    ASSERT_TRUE(target);
    // The group must start without figures and among the categories without a budget; otherwise
    // the later move to budgetArray would prove nothing, nor would a plan of exactly 200.
    ASSERT_TRUE(target->isEmpty());
    ASSERT_TRUE(holds(grid->notBudgetArray(), target));
    screen->dropItems(*grid, pathOf(sports), pathOf(group));
    settleScreen();

    EXPECT_EQ(storedParentOf(sports), group->primaryKey());
    // Index numbers count from 0, so the old number of children is the place after the last one:
    // with 3 children before, Sports gets 3.
    EXPECT_EQ(sports->indexNumber(), static_cast<int32_t>(children));
    EXPECT_EQ(group->categoryArrayForBudget().size(), children + 1);
    EXPECT_DOUBLE_EQ(target->planSum(), 200);
    EXPECT_DOUBLE_EQ(target->factSum(),
                     plainSum("st.categoryPrimaryKey = '" + sports->primaryKey() + "'"));
    EXPECT_TRUE(holds(grid->budgetArray(), target));
    EXPECT_FALSE(holds(grid->notBudgetArray(), target));
    EXPECT_FALSE(grid->indexPathForItem(sports));
    EXPECT_EQ(grid->parentContainerBudget, target);
}

// Two tiles without figures make a group without figures: it is listed among the categories
// without a budget.
TEST_F(BudgetDropTest, AGroupWithoutFiguresHasNoBudget) {
    openEditing();
    auto grid = screen->collectionView();
    auto first = named(categories->arrayOutcomeCategory(), "Investments");
    auto second = named(categories->arrayOutcomeCategory(), "Fees & charges");
    ASSERT_TRUE(first && second);
    // The second path is the target, so the new group is looked up as the parent of that category.
    screen->dropItems(*grid, pathOf(first), pathOf(second));
    settleScreen();
    auto group = second->parentCategory();
    ASSERT_TRUE(group);
    auto record = grid->parentContainerBudget;
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isEmpty());
    EXPECT_TRUE(holds(grid->notBudgetArray(), record));
    EXPECT_FALSE(holds(grid->budgetArray(), record));
}

// The second save of a drop fails: nothing of it is stored, the categories are back in memory
// as stored, and the grid shows what a full load finds instead of a group that does not exist.
TEST_F(BudgetDropTest, AFailedSaveStoresNothingAndReloads) {
    openEditing();
    const int64_t before = storedCategories();
    // The trigger refuses only updates of Garden's row; inserting the group or updating Sports
    // still passes. SQLite's ABORT undoes just the refused statement, so work done earlier in the
    // same transaction is undone only if the drop rolls it back.
    ASSERT_EQ(
        provider->executeSQL("CREATE TRIGGER refuseGarden BEFORE UPDATE ON category WHEN "
                             "NEW.primaryKey = '" +
                             garden->primaryKey() + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
        SQLITE_DONE);
    const int64_t loads = screen->loadsApplied();
    auto grid = screen->collectionView();
    screen->dropItems(*grid, pathOf(sports), pathOf(garden));
    settleScreen();
    EXPECT_EQ(storedCategories(), before);
    // An empty string means the row was read and has no parent; an unreadable row would give "?"
    // and fail here.
    EXPECT_EQ(storedParentOf(sports), "");
    EXPECT_EQ(storedParentOf(garden), "");
    EXPECT_FALSE(sports->parentCategory());
    EXPECT_FALSE(garden->parentCategory());
    EXPECT_GT(screen->loadsApplied(), loads);
    EXPECT_FALSE(grid->parentContainerBudget);
    ASSERT_TRUE(shownRecordOf(garden));
    ASSERT_TRUE(shownRecordOf(sports));
    EXPECT_DOUBLE_EQ(shownRecordOf(sports)->planSum(), 200);
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentNone);
    // The trigger lives in the database and would go on refusing updates of Garden for as long as
    // it exists.
    ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuseGarden"), SQLITE_DONE);
}

// A drop in the header's grid stores the same and rebuilds the main grid's flow section.
TEST_F(BudgetDropTest, ADropInTheHeadersGridRebuildsTheMainSection) {
    openEditing();
    screen->selectHeaderAction(Screen::kContentExpenseHeader);
    settleScreen();
    auto parentGrid = screen->parentCategoryCollectionView();
    auto main = screen->collectionView();
    // Index paths hold only for the grid they came from, so both are taken from the header's grid,
    // which is also the one passed to dropItems.
    auto from = parentGrid->indexPathForItem(sports);
    auto to = parentGrid->indexPathForItem(garden);
    ASSERT_TRUE(from && to);
    screen->dropItems(*parentGrid, *from, *to);
    settleScreen();
    auto group = garden->parentCategory();
    ASSERT_TRUE(group);
    EXPECT_EQ(storedParentOf(sports), group->primaryKey());
    EXPECT_TRUE(main->indexPathForItem(group));
    EXPECT_FALSE(main->indexPathForItem(sports));
    const auto& section = main->dataArray()[static_cast<size_t>(main->indexSectionExpense)];
    EXPECT_TRUE(BudgetCollectionView::isAddTile(section.back()));
    BudgetCollectionView::Records records;
    // Items that yield no record are skipped, so only tiles with a record take part in the order
    // check.
    for (const auto& item : section) {
        if (auto record = BudgetCollectionView::recordOf(item)) {
            records.push_back(record);
        }
    }
    // Sorting a copy and comparing the names shows that the section already stood in the order
    // sortCategoryArray gives.
    auto sorted = records;
    CategoryBudget::sortCategoryArray(sorted);
    EXPECT_EQ(namesOf(records), namesOf(sorted));
}

// MARK: - taps

TEST_F(BudgetDropTest, ATapOpensWhatTheTileStandsFor) {
    // Edit mode stays off for the first two taps, since the same selectBudgetAction call opens
    // something else once it is on.
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();

    // A leaf opens in the category container, with its plan table.
    screen->selectBudgetAction(shownRecordOf(garden));
    settleScreen();
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentCategory);
    EXPECT_EQ(grid->containerBudget, shownRecordOf(garden));
    EXPECT_FALSE(screen->categoryContainer()->isHidden());
    EXPECT_FALSE(screen->categoryTableView()->isHidden());
    screen->categoryContainerCloseHandler();
    settleScreen();
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentNone);
    EXPECT_TRUE(screen->categoryContainer()->isHidden());
    EXPECT_FALSE(grid->isHidden());

    // The uncategorized tile opens its transactions on the next turn, nothing else.
    auto uncategorized = Categories::create();
    uncategorized->setForUncategorized(true);
    uncategorized->setHidden(true);
    auto loose = std::make_shared<BudgetInfo>(uncategorized);
    screen->selectBudgetAction(loose);
    // Checked with no settle in between, to show that the tap itself pushes nothing yet. The list
    // appears in the next check, so topScreen has to let the queued turn run.
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(topScreen(), "TransactionsListViewController");
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentNone);
    popToScreen();

    // In edit mode a leaf opens the plan editor; the uncategorized tile nothing.
    screen->setEditMode(true, false);
    screen->selectBudgetAction(shownRecordOf(sports));
    EXPECT_EQ(grid->containerBudget, shownRecordOf(sports));
    EXPECT_EQ(topScreen(), "BudgetEditViewController");
    popToScreen();
    screen->selectBudgetAction(loose);
    EXPECT_EQ(topScreen(), screen->className());
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentNone);
}

TEST_F(BudgetDropTest, AHeaderTapOpensTheFlowsTotals) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    screen->selectHeaderAction(Screen::kContentIncomeHeader);
    settleScreen();
    auto record = grid->headerBudget;
    ASSERT_TRUE(record);
    auto category = record->category();
    ASSERT_TRUE(category);
    EXPECT_TRUE(category->hidden());
    EXPECT_EQ(category->flowType(), Categories::kIncome);
    // Built from the same localized key, so the expectation holds in whatever language the test
    // runs.
    EXPECT_EQ(category->name(),
              fnd::UnicodeString::uppercase(
                  OVTextServices::shared()->localizedStringForKey("IncomeTitle")));
    EXPECT_DOUBLE_EQ(record->planSum(), grid->planIncomeSum);
    // Salary alone stands for the whole income flow, which holds only while no other income
    // category has transactions in the period.
    EXPECT_DOUBLE_EQ(record->factSum(),
                     plainSum("st.categoryPrimaryKey = '" + salary->primaryKey() + "'"));
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentIncomeHeader);
    EXPECT_FALSE(screen->headerCategoryContainer()->isHidden());
    EXPECT_FALSE(screen->parentCategoryCollectionView()->isHidden());
}

// The edit button is off only while a deleted category is open in the category container.
TEST_F(BudgetDropTest, TheEditButtonIsOffOnlyForADeletedOpenCategory) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    // The button may sit on either side of the bar; the left one wins when both are set.
    auto edit = std::dynamic_pointer_cast<ui::BarButtonItem>(
        screen->navigationItem()->leftBarButtonItem()
            ? screen->navigationItem()->leftBarButtonItem()
            : screen->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(edit);
    auto gone = Categories::create();
    gone->setName("Gone");
    gone->setIsDeleted(true);
    auto record = std::make_shared<BudgetInfo>(gone);
    grid->containerBudget = record;
    screen->setBudgetContentType(Screen::kContentCategory);
    screen->checkEditButtonEnabled();
    EXPECT_FALSE(edit->isEnabled());
    // The deleted record is still in containerBudget; only the content type changed, so a deleted
    // category alone doesn't turn the button off.
    screen->setBudgetContentType(Screen::kContentParent);
    screen->checkEditButtonEnabled();
    EXPECT_TRUE(edit->isEnabled());
    // Edit mode leaves the button as it is.
    screen->setBudgetContentType(Screen::kContentCategory);
    screen->setEditMode(true, false);
    // Enabled by hand after edit mode begins, so the check starts from a known state. The same
    // open deleted category would switch the button off outside edit mode.
    edit->setEnabled(true);
    screen->checkEditButtonEnabled();
    EXPECT_TRUE(edit->isEnabled());
}

}  // namespace
}  // namespace orv
