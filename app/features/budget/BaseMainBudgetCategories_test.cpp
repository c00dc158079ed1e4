/*
 * Checks how the budget grid, its records and the database move together when a category gets its
 * first record, is deleted, or is closed again. The shared fixture finds records by category and
 * counts rows directly in the database, so what the grid shows can be compared with what is
 * stored. Deletion is checked in two stages: the totals and the tile immediately after the call,
 * the stored rows after settleScreen(). The closing tests follow the content type together with
 * the hidden and disabled state of the containers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/core/storage/testing/HeldWrite.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;

// GoogleTest does not accept spaces or hyphens in parameter names, so only letters and digits are
// kept: "a top-level category" becomes "atoplevelcategory". Two labels that differ only in the
// dropped characters would collide, and names must be unique. The cast matters because isalnum is
// undefined for negative char values.
std::string categoriesCaseName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}

class BudgetCategoriesTest : public testing::BudgetScreenTest {
protected:
    // Compares category objects by identity, not by name, and looks only at the list's own
    // records. A child that sits in a group's subItems() is not found, and a missing category
    // gives nullptr.
    BudgetInfoPtr listed(const BudgetCollectionView::Records& list,
                         const std::shared_ptr<Categories>& category) {
        for (const auto& record : list) {
            if (record->category() == category) {
                return record;
            }
        }
        return nullptr;
    }

    // Returns the first expense category with subcategories under another name, or nullptr when
    // there is none, so the caller has to check the result.
    std::shared_ptr<Categories> groupOtherThan(const std::string& name) {
        for (const auto& category : categories->arrayOutcomeCategory()) {
            if (category->name() != name && category->hasSubcategoriesStrong()) {
                return category;
            }
        }
        return nullptr;
    }

    // Counts only lines filed directly under this category; lines of a group's children have to be
    // added by the caller.
    int64_t linesOf(const std::shared_ptr<Categories>& category) {
        return countRows("SELECT COUNT(*) FROM splitTransaction WHERE categoryPrimaryKey = '" +
                         category->primaryKey() + "'");
    }

    // False both when the row was removed and when it remains with isDeleted set, so the checks
    // hold for either way of deleting.
    bool storedAlive(const std::shared_ptr<Categories>& category) {
        return countRows("SELECT COUNT(*) FROM category WHERE isDeleted = 0 AND primaryKey = '" +
                         category->primaryKey() + "'") == 1;
    }
};

TEST_F(BudgetCategoriesTest, AddingABudgetOpensThePlanEditorForTheShownPeriod) {
    fillMarch();
    showScreen();
    auto investments = named(categories->arrayOutcomeCategory(), "Investments");
    // A chart is put in place beforehand, so finding none afterwards shows that adding the budget
    // cleared it.
    screen->categoryContainer()->setChartArray(std::make_shared<const std::vector<BudgetReportItemPtr>>(
        std::vector<BudgetReportItemPtr>{BudgetReportItem::create()}));
    screen->addCategoryAction(investments);
    auto record = screen->collectionView()->containerBudget;
    ASSERT_TRUE(record);
    EXPECT_EQ(record->category(), investments);
    EXPECT_EQ(record->beginDate(), screen->period()->startDate());
    EXPECT_EQ(record->endDate(), screen->period()->endDate());
    EXPECT_FALSE(screen->categoryContainer()->chartArray());
    EXPECT_EQ(topScreen(), "BudgetEditViewController");
}

// MARK: - a category's first transaction

enum class FirstKind { TopLevel, ChildOfShownGroup, ChildOfHiddenGroup };

// what is free text here, because categoriesCaseName() turns it into a valid test name.
struct FirstRow {
    const char* what;
    FirstKind kind;
};

class BudgetFirstTransactionTest : public BudgetCategoriesTest,
                                   public ::testing::WithParamInterface<FirstRow> {};

TEST_P(BudgetFirstTransactionTest, TheCategoryGetsATileOrJoinsItsGroup) {
    const FirstRow& row = GetParam();
    fillMarch();
    auto entertainment = named(categories->arrayOutcomeCategory(), "Entertainment");
    ASSERT_TRUE(entertainment);
    // A plan on one child gives the group a record.
    plan(entertainment->categoryArray().back(), 25);
    showScreen();
    auto grid = screen->collectionView();
    std::shared_ptr<Categories> category;
    std::shared_ptr<Categories> owner;
    switch (row.kind) {
        case FirstKind::TopLevel:
            category = named(categories->arrayOutcomeCategory(), "Investments");
            owner = category;
            break;
        case FirstKind::ChildOfShownGroup:
            // The plan above went to the last child, so the first one is taken as the child that
            // still has no record.
            category = entertainment->categoryArray().front();
            owner = entertainment;
            break;
        case FirstKind::ChildOfHiddenGroup:
            owner = groupOtherThan("Entertainment");
            ASSERT_TRUE(owner);
            category = owner->categoryArray().front();
            break;
    }
    ASSERT_TRUE(category);
    // Fixes the starting point: the owner is listed as having no budget, except for the group that
    // the child's plan already gave a tile. Without this the later checks could pass with nothing
    // having changed.
    ASSERT_EQ(listed(grid->notBudgetArray(), owner) != nullptr,
              row.kind != FirstKind::ChildOfShownGroup);
    auto shownGroup = listed(grid->budgetArray(), entertainment);
    ASSERT_TRUE(shownGroup);
    // The sizes are copied before the action. shownGroup itself is a shared record, so its
    // subItems() can be read again afterwards and compared with this count.
    const size_t groupSubs = shownGroup->subItems().size();
    const size_t sections = grid->dataArray().size();
    const size_t expenseTiles =
        grid->dataArray()[static_cast<size_t>(grid->indexSectionExpense)].size();

    // The record starts with only its category; the action is expected to give it the shown
    // period, which is checked through the begin date.
    auto record = std::make_shared<BudgetInfo>(category);
    screen->newCategoryBudgetAction(record, *grid);

    EXPECT_EQ(record->beginDate(), screen->period()->startDate());
    // The new tile goes into the existing expense section and adds no section of its own.
    EXPECT_EQ(grid->dataArray().size(), sections);
    const auto& expense = grid->dataArray()[static_cast<size_t>(grid->indexSectionExpense)];
    // A new tile is expected at the end of the section, so the last one is examined.
    auto tile = BudgetCollectionView::recordOf(expense.back());
    EXPECT_FALSE(listed(grid->notBudgetArray(), owner));
    // A top-level category's tile is the very record passed in. For a child of a shown group the
    // number of tiles stays and the group gains one sub-item at its end. For a child of a group
    // without a tile, a record for the group appears, with the child's record as its only
    // sub-item.
    switch (row.kind) {
        case FirstKind::TopLevel:
            EXPECT_EQ(tile, record);
            EXPECT_TRUE(listed(grid->budgetArray(), category));
            break;
        case FirstKind::ChildOfShownGroup:
            EXPECT_EQ(expense.size(), expenseTiles);
            ASSERT_EQ(shownGroup->subItems().size(), groupSubs + 1);
            EXPECT_EQ(shownGroup->subItems().back(), record);
            break;
        case FirstKind::ChildOfHiddenGroup:
            ASSERT_TRUE(tile);
            EXPECT_EQ(tile->category(), owner);
            ASSERT_EQ(tile->subItems().size(), 1U);
            EXPECT_EQ(tile->subItems().front(), record);
            EXPECT_TRUE(listed(grid->budgetArray(), owner));
            break;
    }
    // The order of the sections must survive the insertion, as the grid finds its sections through
    // these indexes.
    EXPECT_EQ(grid->indexSectionExpense, 0);
    EXPECT_EQ(grid->indexSectionIncome, 1);
    EXPECT_EQ(grid->indexSectionTotal, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetFirstTransactionTest,
    ::testing::Values(FirstRow{"a top-level category", FirstKind::TopLevel},
                      FirstRow{"a child of a shown group", FirstKind::ChildOfShownGroup},
                      FirstRow{"a child of a group without a tile", FirstKind::ChildOfHiddenGroup}),
    [](const ::testing::TestParamInfo<FirstRow>& info) {
        return categoriesCaseName(info.param.what);
    });

// MARK: - deleting

enum class Doomed { Unused, UsedReplaced, GroupReplaced, Failing };

// doomed selects the category to delete as well as its replacement, if it has one.
struct DeleteRow {
    const char* what;
    Doomed doomed;
};

class BudgetDeleteTest : public BudgetCategoriesTest,
                         public ::testing::WithParamInterface<DeleteRow> {};

TEST_P(BudgetDeleteTest, TheTileGoesAndTheDatabaseFollows) {
    const DeleteRow& row = GetParam();
    fillMarch();
    auto investments = named(categories->arrayOutcomeCategory(), "Investments");
    auto entertainment = named(categories->arrayOutcomeCategory(), "Entertainment");
    auto child = entertainment->categoryArray().front();
    // The plan gives the category a tile without giving it a transaction, which is what the unused
    // case needs.
    plan(investments, 50);
    // A transaction on the child gives the group's deletion something to move from below the group
    // itself.
    save(child, 7, testing::kBudgetMarch10, Transaction::kExpense);
    showScreen();
    auto grid = screen->collectionView();

    std::shared_ptr<Categories> doomed;
    std::shared_ptr<Categories> replacement;
    switch (row.doomed) {
        case Doomed::Unused:
            doomed = investments;
            break;
        // The failing case deletes the same category with the same replacement as the successful
        // one, so only the refusal by the database separates them.
        case Doomed::UsedReplaced:
        case Doomed::Failing:
            doomed = garden;
            replacement = sports;
            break;
        case Doomed::GroupReplaced:
            doomed = entertainment;
            replacement = garden;
            break;
    }
    auto record = listed(grid->budgetArray(), doomed);
    ASSERT_TRUE(record);
    // linesOf() does not look into children, so for the group the child's lines are added: with
    // none on the group and one on the child, one line has to arrive at the replacement.
    const int64_t movedLines = linesOf(doomed) + (doomed == entertainment ? linesOf(child) : 0);
    const int64_t replacementLines = replacement ? linesOf(replacement) : 0;
    // The condition "1 = 1" is true for every row, so nothing is filtered out of the sum and it
    // can be compared before and after the move.
    const double monthBefore = plainSum("1 = 1");
    if (row.doomed == Doomed::Failing) {
        // The category's own deletion (a row update or removal) is refused after its
        // transactions moved.
        for (const char* change : {"UPDATE", "DELETE"}) {
            // RAISE(ABORT) makes the statement fail and undoes its changes. The WHEN clause limits
            // this to garden's row, so other categories can still be written. Creating a trigger
            // returns no rows, hence SQLITE_DONE.
            ASSERT_EQ(provider->executeSQL(
                          std::string("CREATE TRIGGER refuseGarden") + change + " BEFORE " +
                          change + " ON category WHEN OLD.primaryKey = '" + garden->primaryKey() +
                          "' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                      SQLITE_DONE);
        }
    }
    // The totals are copied because the grid changes them in place. From here on the name plan
    // means this number and hides the fixture's plan(), so plans have to be set up above.
    const double plan = grid->planExpenseSum;
    const double fact = grid->factExpenseSum;
    // The category records are the main thread's, which the tiles read: the deletion writes
    // them, with their rows, there and never on another queue.
    auto watched = std::make_unique<testing::HeldWrite>(*provider, "category", "DELETE", 0);
    screen->deleteCategoryFromDatabase(record, replacement, *grid);
    // At once: the totals drop by the record's figures and the tile goes.
    EXPECT_DOUBLE_EQ(grid->planExpenseSum, plan - record->planDefaultCurrencySum());
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, fact - record->factDefaultCurrencySum());
    EXPECT_FALSE(grid->indexPathForItem(doomed));
    EXPECT_FALSE(listed(grid->budgetArray(), doomed));
    settleScreen();

    // Both must be reset whether the deletion succeeded or was refused; a disableReload() still on
    // would keep the screen from reloading.
    EXPECT_FALSE(screen->deletedBudgetInfo());
    EXPECT_FALSE(screen->disableReload());
    // A refused deletion must leave no written category row, while the other cases must have at
    // least one. That also keeps the next check from passing merely because nothing was written.
    EXPECT_EQ(watched->rowsWritten() > 0, row.doomed != Doomed::Failing);
    EXPECT_EQ(watched->rowsWrittenOffTheMainThread(), 0);
    watched.reset();
    if (row.doomed == Doomed::Failing) {
        EXPECT_TRUE(storedAlive(garden));
        EXPECT_FALSE(garden->isDeleted());
        // The transactions had already moved when the refusal came, so unchanged counts on both
        // categories show that the move was undone together with the deletion.
        EXPECT_EQ(linesOf(garden), movedLines);
        EXPECT_EQ(linesOf(sports), replacementLines);
        // The full load brings the tile back.
        EXPECT_TRUE(grid->indexPathForItem(garden));
        // Both triggers go, each under the name built above from "refuseGarden" and its operation.
        ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuseGardenUPDATE"), SQLITE_DONE);
        ASSERT_EQ(provider->executeSQL("DROP TRIGGER refuseGardenDELETE"), SQLITE_DONE);
        return;
    }
    EXPECT_FALSE(storedAlive(doomed));
    if (doomed == entertainment) {
        // Deleting a group takes all its children with it, not only the one that had a
        // transaction.
        for (const auto& each : entertainment->categoryArray()) {
            EXPECT_FALSE(storedAlive(each)) << each->name();
        }
        EXPECT_EQ(linesOf(child), 0);
    }
    EXPECT_EQ(linesOf(doomed), 0);
    if (replacement) {
        // The replacement keeps its own lines and gains the moved ones: with 2 of its own and 3
        // moved, it must have 5.
        EXPECT_EQ(linesOf(replacement), replacementLines + movedLines);
        // Moved, not lost: the expense of the month is what it was.
        EXPECT_DOUBLE_EQ(plainSum("1 = 1"), monthBefore);
    }
    // The reload the deletion announced shows the month without the category.
    EXPECT_FALSE(grid->indexPathForItem(doomed));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetDeleteTest,
    ::testing::Values(DeleteRow{"an unused category", Doomed::Unused},
                      DeleteRow{"a used category with a replacement", Doomed::UsedReplaced},
                      DeleteRow{"a group with a replacement", Doomed::GroupReplaced},
                      DeleteRow{"a refused deletion", Doomed::Failing}),
    [](const ::testing::TestParamInfo<DeleteRow>& info) {
        return categoriesCaseName(info.param.what);
    });

// A category in use asks for a replacement, one without transactions for a confirmation;
// Cancel changes nothing.
TEST_F(BudgetCategoriesTest, TheDeleteSheetAsksWhatTheCategoryNeeds) {
    fillMarch();
    auto investments = named(categories->arrayOutcomeCategory(), "Investments");
    plan(investments, 50);
    showScreen();
    auto grid = screen->collectionView();
    // message is empty for the plain confirmation, which shows no text. titles are in the order of
    // the sheet's buttons, because the vectors are compared element by element.
    struct Case {
        std::shared_ptr<Categories> category;
        std::optional<std::string> message;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {garden,
         localizedText("HasTransactionsWithCategory"),
         {localizedText("ChangeCategoryButtonTitle"), localizedText("CancelButtonTitle")}},
        {investments,
         std::nullopt,
         {localizedText("DeleteShortButtonTitle"), localizedText("CancelButtonTitle")}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.category->name());
        auto record = listed(grid->budgetArray(), each.category);
        ASSERT_TRUE(record);
        screen->deleteCategory(record, *grid);
        // The sheet is looked up only once the screen has settled, as presenting it may take until
        // then.
        settleScreen();
        auto sheet = ui::testing::presentedAlert();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
        EXPECT_TRUE(sheet->title().empty());
        EXPECT_EQ(sheet->message(), each.message);
        std::vector<std::string> titles;
        for (const auto& action : sheet->actions()) {
            titles.push_back(action->title());
        }
        EXPECT_EQ(titles, each.titles);
        // The action that leads to the deletion comes first and is marked destructive; Cancel
        // comes last.
        EXPECT_EQ(sheet->actions().front()->style(), ui::AlertActionStyle::Destructive);
        EXPECT_EQ(sheet->actions().back()->style(), ui::AlertActionStyle::Cancel);
        // Cancelling also takes the sheet away, so the next category's sheet is not confused with
        // this one.
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
        settleScreen();
        EXPECT_TRUE(storedAlive(each.category));
        EXPECT_TRUE(grid->indexPathForItem(each.category));
    }
    // The replacement is asked for: the picker keeps the screen from reloading meanwhile.
    screen->deleteCategory(listed(grid->budgetArray(), garden), *grid);
    settleScreen();
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("ChangeCategoryButtonTitle")));
    EXPECT_TRUE(screen->disableReload());
    // The record is kept on the screen while the picker is open, since the deletion needs it once
    // a replacement is known.
    ASSERT_TRUE(screen->deletedBudgetInfo());
    EXPECT_EQ(screen->deletedBudgetInfo()->category(), garden);
    EXPECT_EQ(topScreen(), "CategoryCollectionViewController_v2");
    popToScreen();
    // Stands in for choosing sports in the picker: the kept record and the replacement are handed
    // over directly.
    screen->deleteCategoryFromDatabase(screen->deletedBudgetInfo(), sports, *grid);
    settleScreen();
    // Reloading is allowed again and the kept record dropped only after the deletion has finished.
    EXPECT_FALSE(screen->disableReload());
    EXPECT_FALSE(screen->deletedBudgetInfo());
    EXPECT_FALSE(storedAlive(garden));
}

// MARK: - closing

TEST_F(BudgetCategoriesTest, ClosingACategoryReturnsToTheHeaderItWasOpenedFrom) {
    fillMarch();
    showScreen();
    // The category is opened from the expense header and not from the main grid, so closing it has
    // a header to go back to.
    screen->selectHeaderAction(Screen::kContentExpenseHeader);
    settleScreen();
    auto parentGrid = screen->parentCategoryCollectionView();
    auto path = parentGrid->indexPathForItem(garden);
    ASSERT_TRUE(path);
    // The path belongs to the header's grid, so the record has to be taken from that same grid.
    screen->selectBudgetAction(parentGrid->recordAtIndexPath(*path));
    settleScreen();
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentCategory);
    // While the category is open the header's grid is hidden, but its container is only disabled;
    // closing has to undo both.
    EXPECT_TRUE(parentGrid->isHidden());
    EXPECT_TRUE(screen->headerCategoryContainer()->isDisabled());
    screen->categoryContainerCloseHandler();
    settleScreen();
    // Closing goes back one level to the expense header, not all the way to kContentNone.
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentExpenseHeader);
    EXPECT_TRUE(screen->categoryContainer()->isHidden());
    EXPECT_FALSE(screen->headerCategoryContainer()->isHidden());
    EXPECT_FALSE(screen->headerCategoryContainer()->isDisabled());
    EXPECT_FALSE(parentGrid->isHidden());
    // The grid must let go of the open category's record, or it would still name a category that
    // is no longer shown.
    EXPECT_FALSE(screen->collectionView()->containerBudget);
}

// A scrolled header grid first scrolls to its top; the header closes a quarter second later.
TEST_F(BudgetCategoriesTest, ClosingAScrolledHeaderWaitsForItsGridToScrollUp) {
    fillMarch();
    showScreen();
    screen->setEditMode(true, false);
    screen->selectHeaderAction(Screen::kContentExpenseHeader);
    settleScreen();
    auto parentGrid = screen->parentCategoryCollectionView();
    auto header = screen->headerCategoryContainer();
    parentGrid->setContentOffset(fnd::Point(0, 40));
    // A grid whose content is too short might not keep the offset. With nothing to scroll back,
    // the delay under test would not occur, so the test stops here.
    ASSERT_GT(parentGrid->contentOffset().y, 0);
    screen->headerContainerCloseHandler();
    // At 0.2 seconds the quarter second is not over: the grid has reached its top but the header
    // is still visible. Another 0.1 makes 0.3, which is past 0.25, and the header may close.
    ui::testing::advance(0.2);
    EXPECT_FALSE(header->isHidden());
    EXPECT_EQ(parentGrid->contentOffset().y, 0);
    ui::testing::advance(0.1);
    settleScreen();
    EXPECT_TRUE(header->isHidden());
    // With no category open beneath it, closing the header leaves no content type, and the main
    // grid is shown again without a header record.
    EXPECT_EQ(screen->budgetContentType(), Screen::kContentNone);
    EXPECT_FALSE(screen->collectionView()->headerBudget);
    EXPECT_FALSE(screen->collectionView()->isHidden());
}

}  // namespace
}  // namespace orv
