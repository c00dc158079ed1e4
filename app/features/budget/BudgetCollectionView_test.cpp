/*
 * Drives the budget grid through its public calls and data-source answers and checks tile sizes,
 * sections, taps, drops, sorting and the patching of fact sums. The fixture supplies a window, a
 * default currency and small builders for categories and records; a test fills the sections, calls
 * the grid directly and reads back names, indexes or sums. Taps, drops and deletions are observed
 * through callbacks that write into local variables. Section indexes and source lists that the
 * grid relies on are set by hand where a test needs them, before the call that uses them.
 */
#include "app/features/budget/BudgetCollectionView.h"

#include <gtest/gtest.h>

#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/foundation/TextMeasurer.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Records = BudgetCollectionView::Records;

// The window holds the grids added to it, so a test that wants a grid destroyed has to remove it
// from the window first.
class BudgetGridTest : public testing::UIKitTest {
protected:
    // Makes the euro the default currency, which the patch code takes as the currency that amounts
    // are converted from.
    BudgetGridTest() { model_.environment->currency = euro; }

    // The key is derived from the name, so two categories of the same name would be the same one
    // to any lookup by key. A parent is linked in both directions: the child gets its parent, and
    // the parent's list gets the child.
    std::shared_ptr<Categories> category(const std::string& name, int64_t flow,
                                         const std::shared_ptr<Categories>& parent = nullptr) {
        auto made = Categories::create();
        made->setPrimaryKey("key-" + name);
        made->setName(name);
        made->setFlowType(flow);
        made->setCategoryArray({});
        if (parent) {
            made->setParentCategory(parent);
            // The list is copied, extended and set again, so the parent receives the change
            // through its setter.
            auto children = parent->categoryArray();
            children.push_back(made);
            parent->setCategoryArray(children);
        }
        // Holding the category here keeps it alive until the test ends, even when the caller
        // ignores the returned pointer, as with \"Rent\" in the drop test.
        kept_.push_back(made);
        return made;
    }

    // Gets no key: the grid recognises such a category by its flag and its flow, so two separate
    // objects of one flow stand for the same tile.
    std::shared_ptr<Categories> uncategorized(int64_t flow) {
        auto made = Categories::create();
        made->setName("No category");
        made->setFlowType(flow);
        made->setHidden(true);
        made->setForUncategorized(true);
        made->setCategoryArray({});
        kept_.push_back(made);
        return made;
    }

    static std::shared_ptr<BudgetInfo> record(const std::shared_ptr<Categories>& owner, double plan,
                                              double fact) {
        auto made = std::make_shared<BudgetInfo>(owner);
        made->setPlanSum(plan);
        made->setFactSum(fact);
        return made;
    }

    // With header false the grid is the kind opened for a parent category, which has a single list
    // and no section headers.
    std::shared_ptr<BudgetCollectionView> makeGrid(bool header = true) {
        auto grid = BudgetCollectionView::make(fnd::Rect(0, 0, 375, 600), header);
        window->addSubview(grid);
        return grid;
    }

    // Holds records only; tests that need an add tile append it to dataArray() afterwards.
    static BudgetGridSection section(const Records& records) {
        return BudgetGridSection(records.begin(), records.end());
    }

    // The sections as names ("+" for the add tile).
    static std::vector<std::vector<std::string>> names(BudgetCollectionView& grid) {
        std::vector<std::vector<std::string>> out;
        for (const auto& s : grid.dataArray()) {
            std::vector<std::string> row;
            for (const auto& item : s) {
                auto r = BudgetCollectionView::recordOf(item);
                row.push_back(r ? r->category()->name() : "+");
            }
            out.push_back(row);
        }
        return out;
    }

    std::shared_ptr<Currency> euro = [] {
        auto c = Currency::create();
        c->setKey("EUR");
        return c;
    }();
    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));

private:
    testing::ScopedModelEnvironment model_;
    std::vector<std::shared_ptr<Categories>> kept_;
};

TEST_F(BudgetGridTest, TileSizesByDevice) {
    // Each row gives a device and the layout expected for it. On the phone four tiles of 90 with
    // side insets of 7 take 374 of 375 points; on the small one three of 100 with two gaps of 10
    // fill exactly 320. In the split view the tile width changes between grid widths of 450 and
    // 500.
    struct Case {
        const char* name;
        bool pad;
        double screenWidth;
        bool split;
        double gridWidth;
        bool header;
        fnd::Size item;
        cg::EdgeInsets inset;
        double interitem;
        double line;
    };
    // A fresh flow layout's spacings are 10 and 10: "kept" rows keep them.
    const Case cases[] = {
        {"full pad", true, 768, false, 768, true, {100, 114}, {10, 30, 5, 30}, 20, 12},
        {"phone", false, 375, false, 375, true, {90, 114}, {10, 7, 4, 7}, 0, 10},
        {"small phone", false, 320, false, 320, true, {100, 110}, {10, 0, 4, 0}, 10, 10},
        {"split pad wide", true, 768, true, 500, true, {90, 110}, {10, 0, 10, 0}, 5, 10},
        {"split pad wide, no header",
         true,
         768,
         true,
         500,
         false,
         {90, 110},
         {12, 0, 10, 0},
         5,
         10},
        {"split pad narrow", true, 768, true, 450, true, {100, 110}, {10, 0, 10, 0}, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
        environment.screenSize.width = c.screenWidth;
        // The environment and the split flag are in place before the grid is made, since the sizes
        // under test depend on them.
        setEnvironment(environment);
        shell().setShowOnSplitScreen(c.split);
        auto grid = BudgetCollectionView::make(fnd::Rect(0, 0, c.gridWidth, 600), c.header);
        grid->configureItemSize();
        auto layout =
            std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout());
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->itemSize(), c.item);
        EXPECT_EQ(layout->sectionInset(), c.inset);
        EXPECT_EQ(layout->minimumInteritemSpacing(), c.interitem);
        EXPECT_EQ(layout->minimumLineSpacing(), c.line);
    }
}

TEST_F(BudgetGridTest, InsetsHeaderAndFooterSizes) {
    auto grid = makeGrid();
    auto food = category("Food", Categories::kExpense);
    grid->setDataArray({{}, section({record(food, 1, 1)}), {}});
    auto& g = *grid;
    // An empty expense section keeps one row; the empty total section does not.
    EXPECT_EQ(grid->collectionViewInsetForSectionAtIndex(g, 0)->bottom, 4 + 114);
    // A section with a tile has the plain bottom inset of 4, against 4 + 114 = 118 for the empty
    // expense section, which reserves the height of one tile.
    EXPECT_EQ(grid->collectionViewInsetForSectionAtIndex(g, 1)->bottom, 4);
    EXPECT_EQ(grid->collectionViewInsetForSectionAtIndex(g, 2)->bottom, 4);
    EXPECT_EQ(*grid->collectionViewReferenceSizeForHeaderInSection(g, 0), fnd::Size(315, 44));
    // Section 3 does not exist, and asking for it has to give height 0 instead of failing.
    EXPECT_EQ(grid->collectionViewReferenceSizeForHeaderInSection(g, 3)->height, 0);
    // Footers: income 17 under type 0, 15 otherwise; the last section 70 in edit mode.
    EXPECT_EQ(grid->collectionViewReferenceSizeForFooterInSection(g, 1)->height, 17);
    // The expense section's footer is close to zero but not zero, unlike the footers of a grid
    // without headers, checked below.
    EXPECT_EQ(grid->collectionViewReferenceSizeForFooterInSection(g, 0)->height, 0.01);
    grid->setBudgetShowType(1);
    EXPECT_EQ(grid->collectionViewReferenceSizeForFooterInSection(g, 1)->height, 15);
    // In edit mode the last section gets the tall footer even though it is empty.
    grid->editingMode = true;
    EXPECT_EQ(grid->collectionViewReferenceSizeForFooterInSection(g, 2)->height, 70);
    // Without a header: top 10 more, no header or footer height.
    auto parent = makeGrid(false);
    auto& p = *parent;
    EXPECT_EQ(parent->collectionViewInsetForSectionAtIndex(p, 0)->top, 10 + 10);
    EXPECT_EQ(parent->collectionViewReferenceSizeForHeaderInSection(p, 0)->height, 0);
    EXPECT_EQ(parent->collectionViewReferenceSizeForFooterInSection(p, 0)->height, 0);
}

// Covers finding records by path and by category, then what a tap does: a tap on a record reports
// that record, and a tap on an add tile reports a new category whose flow or parent comes from the
// place tapped.
TEST_F(BudgetGridTest, LookupsAndTaps) {
    auto grid = makeGrid();
    auto food = category("Food", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    auto shown = record(food, 10, 5);
    grid->setDataArray({section({shown}), section({record(salary, 1, 1)}), {}});
    // Goes straight into the stored array, so the income section now has its record at row 0 and
    // the add tile at row 1.
    grid->dataArray()[1].push_back(BudgetAddTile{});
    // Another record object of the same category is found by its key.
    EXPECT_EQ(grid->indexPathForItem(record(food, 0, 0)), ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(grid->indexPathForItem(shown), ui::IndexPath::forItem(0, 0));
    EXPECT_FALSE(grid->indexPathForItem(record(category("Other", 2), 0, 0)));
    // A row past the end, no path at all and a negative section are all answered with nothing.
    EXPECT_FALSE(grid->objectAtIndexPath(ui::IndexPath::forItem(5, 0)));
    EXPECT_FALSE(grid->objectAtIndexPath(std::nullopt));
    EXPECT_FALSE(grid->objectAtIndexPath(ui::IndexPath::forItem(0, -1)));
    EXPECT_EQ(grid->infoSectionIndex(), 2);
    std::shared_ptr<BudgetInfo> selected;
    std::shared_ptr<Categories> added;
    grid->selectBudgetAction = [&](const auto& r) { selected = r; };
    grid->addCategoryAction = [&](const auto& c) { added = c; };
    grid->collectionViewDidSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(0, 0));
    // The callback receives the very object stored in the grid, not a copy, so a caller may change
    // the record it gets.
    EXPECT_EQ(selected, shown);
    // The income section's add tile makes an income category; the expense section's an expense.
    grid->collectionViewDidSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(1, 1));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->flowType(), Categories::kIncome);
    EXPECT_FALSE(added->parentCategory());
    grid->dataArray()[0].push_back(BudgetAddTile{});
    grid->collectionViewDidSelectItemAtIndexPath(*grid, ui::IndexPath::forItem(1, 0));
    EXPECT_EQ(added->flowType(), Categories::kExpense);
    // In an opened header's grid the new category takes the hidden category's flow and
    // picture, without a parent; in a parent's grid the parent.
    auto parentGrid = makeGrid(false);
    auto header = category("Header", Categories::kIncome);
    // A hidden category as the grid's own marks an opened header, and this decides that the new
    // category gets no parent.
    header->setHidden(true);
    header->setImageName("455");
    parentGrid->setCategory(header);
    // The add tile is the sole item, so it sits at row 0; there is no record from which the flow
    // could be taken.
    parentGrid->setDataArray({{BudgetAddTile{}}});
    parentGrid->addCategoryAction = [&](const auto& c) { added = c; };
    parentGrid->collectionViewDidSelectItemAtIndexPath(*parentGrid, ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(added->flowType(), Categories::kIncome);
    EXPECT_EQ(added->imageName(), "455");
    EXPECT_FALSE(added->parentCategory());
    auto real = category("Real parent", Categories::kExpense);
    parentGrid->setCategory(real);
    parentGrid->collectionViewDidSelectItemAtIndexPath(*parentGrid, ui::IndexPath::forItem(0, 0));
    EXPECT_EQ(added->parentCategory(), real);
}

TEST_F(BudgetGridTest, TheTotalHeaderShowsIncomeMinusExpenseAndTakesNoTap) {
    auto grid = makeGrid();
    auto food = category("Food", Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    grid->setDataArray({section({record(food, 1, 1)}), section({record(salary, 1, 1)}), {}});
    // The total is the difference of these sums: plan 1000 - 300 = 700 and fact 900 - 120 = 780.
    // The records' own amounts of 1 play no part in it.
    grid->planExpenseSum = 300;
    grid->factExpenseSum = 120;
    grid->planIncomeSum = 1000;
    grid->factIncomeSum = 900;
    int expenseTaps = 0;
    int incomeTaps = 0;
    grid->expenseHeaderTap = [&] { ++expenseTaps; };
    grid->incomeHeaderTap = [&] { ++incomeTaps; };
    grid->reloadData();
    // Asks the data source directly for a header, so the test does not depend on which sections
    // are on screen.
    const auto header = [&](int64_t s) {
        return std::dynamic_pointer_cast<BudgetCollectionHeaderView>(
            grid->collectionViewViewForSupplementaryElementOfKind(
                *grid, ui::kCollectionElementKindSectionHeader, ui::IndexPath::forItem(0, s)));
    };
    auto total = header(2);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->headerType(), BudgetCollectionHeaderView::kTotal);
    EXPECT_EQ(total->planValue(), 700);
    EXPECT_EQ(total->factValue(), 780);
    total->headerTap();
    // The total header must reach neither callback, so the two counters are checked together while
    // both are still 0.
    EXPECT_EQ(expenseTaps + incomeTaps, 0);
    header(0)->headerTap();
    header(1)->headerTap();
    EXPECT_EQ(expenseTaps, 1);
    EXPECT_EQ(incomeTaps, 1);
    EXPECT_EQ(header(1)->planValue(), 1000);
    // The widest of the three header texts, rounded up, goes to every header.
    EXPECT_EQ(header(0)->maxWidthTitleAndSum(), grid->maxWidthTitleAndSumHeader());
}

TEST_F(BudgetGridTest, HeaderWidthMeasuresPlanValueAndTitle) {
    auto grid = makeGrid();
    // The fixed-width measurer: every character is half the point size.
    const auto w = [](const std::string& text) {
        return fnd::TextMeasurer::shared()->widthOfString(text, UIFontOrvane::titleCellFont());
    };
    // Type 1 shows the fact alone, which is why the part for the plan is 0 in the sum below.
    grid->setBudgetShowType(1);
    const std::string fact = CurrencyFormatter::stringShortFromDouble(40, euro.get());
    EXPECT_DOUBLE_EQ(grid->widthHeader(100, 40, "TITLE"), w(fact) + w("TITLE") + 15 + 0 + 10);
    grid->setBudgetShowType(2);
    // Type 2 shows what is left, 100 - 40 = 60, and so the width follows the text for 60 and not
    // that of either input.
    const std::string rest = CurrencyFormatter::stringShortFromDouble(60, euro.get());
    EXPECT_DOUBLE_EQ(grid->widthHeader(100, 40, "T"), w(rest) + w("T") + 15 + 10);
    grid->setBudgetShowType(0);
    // In type 0 both amounts are shown. The fact is measured with a currency that has no key and
    // only the euro's decimal places, while the plan is measured with the euro itself.
    auto bare = Currency::create();
    bare->setDecimalPlaces(euro->decimalPlaces());
    EXPECT_DOUBLE_EQ(grid->widthHeader(100, 40, "T"),
                     w(CurrencyFormatter::stringShortFromDouble(40, bare.get())) + w("T") + 15 +
                         w(CurrencyFormatter::stringShortFromDouble(100, euro.get())) + 10);
}

// Edit mode needs an expense section to offer categories for, so the grid has to insert one at 0
// and move the others down. Leaving must undo this completely, including the indexes.
TEST_F(BudgetGridTest, EditModeSectionsWithOnlyAnIncomeSection) {
    auto grid = makeGrid();
    auto salary = category("Salary", Categories::kIncome);
    auto bonus = category("Bonus", Categories::kIncome);
    auto food = category("Food", Categories::kExpense);
    grid->setDataArray({section({record(salary, 1, 1)})});
    // -1 stands for an absent section. The indexes are set by hand here and have to match the
    // single income section above.
    grid->indexSectionExpense = -1;
    grid->indexSectionIncome = 0;
    grid->indexSectionTotal = 1;
    grid->notBudgetArray() = {record(food, 0, 0)};
    grid->notBudgetArrayIncome() = {record(bonus, 0, 0)};
    using Names = std::vector<std::vector<std::string>>;
    // The same grid goes through both rounds, so the second also proves that the first left it as
    // it was found.
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        grid->editingMode = true;
        grid->changeForSetMode(animated);
        // Lets animated updates finish before the sections and indexes are read.
        ui::testing::runUntilIdle();
        // The records without a budget come after those already shown, and the add tile closes
        // each section.
        EXPECT_EQ(names(*grid), (Names{{"Food", "+"}, {"Salary", "Bonus", "+"}}));
        EXPECT_EQ(grid->indexSectionExpense, 0);
        EXPECT_EQ(grid->indexSectionIncome, 1);
        EXPECT_EQ(grid->indexSectionTotal, 2);
        EXPECT_EQ(grid->numberOfSections(), 2);
        // A second entry adds nothing.
        grid->changeForSetMode(animated);
        EXPECT_EQ(names(*grid), (Names{{"Food", "+"}, {"Salary", "Bonus", "+"}}));
        grid->editingMode = false;
        grid->changeForSetMode(animated);
        ui::testing::runUntilIdle();
        // Bonus and the add tiles are gone again, and the expense section disappears altogether
        // because nothing in it had been there before.
        EXPECT_EQ(names(*grid), (Names{{"Salary"}}));
        EXPECT_EQ(grid->indexSectionExpense, -1);
        EXPECT_EQ(grid->indexSectionIncome, 0);
        EXPECT_EQ(grid->indexSectionTotal, 1);
        EXPECT_EQ(grid->numberOfSections(), 1);
    }
}

TEST_F(BudgetGridTest, ParentGridEditMode) {
    auto grid = makeGrid(false);
    auto food = category("Food", Categories::kExpense);
    auto extra = category("Extra", Categories::kExpense);
    // For a parent's grid this one list supplies the extra tiles, whatever section they end up in.
    grid->notBudgetArray() = {record(extra, 0, 0)};
    using Names = std::vector<std::vector<std::string>>;
    // An empty grid gets a section of its own, and loses it again.
    grid->editingMode = true;
    grid->changeForSetMode(false);
    EXPECT_EQ(names(*grid), (Names{{"Extra", "+"}}));
    grid->editingMode = false;
    grid->changeForSetMode(false);
    // The section made for edit mode is removed itself, not just emptied.
    EXPECT_TRUE(grid->dataArray().empty());
    grid->setDataArray({section({record(food, 1, 1)})});
    grid->editingMode = true;
    grid->changeForSetMode(true);
    // With a section already there no second one is made: the extra record joins it, before the
    // add tile.
    EXPECT_EQ(names(*grid), (Names{{"Food", "Extra", "+"}}));
    grid->editingMode = false;
    grid->changeForSetMode(true);
    EXPECT_EQ(names(*grid), (Names{{"Food"}}));
}

// Separates three questions the grid answers: which tile may be picked up, onto which tile it may
// be dropped, and whether it may leave the grid.
TEST_F(BudgetGridTest, PickUpAndDropRules) {
    auto grid = makeGrid();
    auto food = category("Food", Categories::kExpense);
    auto cafe = category("Cafe", Categories::kExpense);
    auto home = category("Home", Categories::kExpense);
    // The child is what turns Home into a parent, and a tile with subcategories cannot be picked
    // up.
    category("Rent", Categories::kExpense, home);
    auto gone = category("Gone", Categories::kExpense);
    gone->setIsDeleted(true);
    auto none = uncategorized(Categories::kExpense);
    auto salary = category("Salary", Categories::kIncome);
    // The row numbers below depend on this order: Food 0, Cafe 1, Home 2, Gone 3, uncategorized 4,
    // and the add tile 5.
    grid->setDataArray({section({record(food, 1, 1), record(cafe, 1, 1), record(home, 1, 1),
                                 record(gone, 1, 1), record(none, 1, 1)}),
                        section({record(salary, 1, 1)}),
                        {}});
    grid->dataArray()[0].push_back(BudgetAddTile{});
    auto& g = *grid;
    const auto at = [](int64_t row, int64_t s = 0) { return ui::IndexPath::forItem(row, s); };
    struct Move {
        int64_t row;
        bool allowed;
    };
    // Food, Cafe; the parent, the deleted, the uncategorized tile and the add tile cannot.
    for (const Move& m : {Move{0, true}, Move{1, true}, Move{2, false}, Move{3, false},
                          Move{4, false}, Move{5, false}}) {
        EXPECT_EQ(grid->collectionViewCanMoveItemAtIndexPath(g, at(m.row)), m.allowed) << m.row;
    }
    // Reordering is refused even between two tiles that may both be picked up; a tile lands on
    // another one through a drop instead.
    EXPECT_EQ(grid->collectionViewCanMoveItemAtIndexPathToIndexPath(g, at(0), at(1)), false);
    struct Drop {
        ui::IndexPath from, to;
        bool allowed;
    };
    const Drop drops[] = {
        {at(0), at(1), true},      // onto a live record
        {at(0), at(2), true},      // onto a parent: allowed
        {at(0), at(3), false},     // onto a deleted category
        {at(0), at(4), false},     // onto the uncategorized tile
        {at(0), at(5), false},     // onto the add tile
        {at(0), at(0, 1), false},  // into the other section
        {at(2), at(1), false},     // a parent is never dropped
    };
    for (const auto& d : drops) {
        EXPECT_EQ(*grid->collectionViewCanDropItemAtIndexPath(g, d.from, d.to), d.allowed)
            << d.from.description() << " " << d.to.description();
    }
    // A tile of the main grid has nowhere to leave to, unlike a subcategory inside its parent's
    // grid.
    EXPECT_FALSE(*grid->collectionViewCanDropOutItemAtIndexPath(g, at(0)));
    // Inside a parent's grid nothing is dropped, everything may leave; an opened header's
    // grid lets nothing leave.
    auto parentGrid = makeGrid(false);
    parentGrid->setCategory(home);
    parentGrid->setDataArray({section({record(food, 1, 1), record(cafe, 1, 1)})});
    EXPECT_FALSE(*parentGrid->collectionViewCanDropItemAtIndexPath(*parentGrid, at(0), at(1)));
    EXPECT_TRUE(*parentGrid->collectionViewCanDropOutItemAtIndexPath(*parentGrid, at(0)));
    auto header = category("Header", Categories::kExpense);
    // Being hidden makes this category an opened header and not a real parent, which reverses the
    // answer about leaving.
    header->setHidden(true);
    parentGrid->setCategory(header);
    EXPECT_FALSE(*parentGrid->collectionViewCanDropOutItemAtIndexPath(*parentGrid, at(0)));
    // A drop is handed on and marks the layout for invalidation.
    std::vector<ui::IndexPath> dropped;
    grid->dropItems = [&](const auto& from, const auto& to) { dropped = {from, to}; };
    grid->collectionViewDidDropItemAtIndexPath(g, at(0), at(1));
    EXPECT_EQ(dropped, (std::vector<ui::IndexPath>{at(0), at(1)}));
    // The flag stays set until the next drag begins, where scrollViewWillBeginDragging invalidates
    // the layout and clears it.
    EXPECT_TRUE(grid->needInvalidate);
}

TEST_F(BudgetGridTest, ResortMovesOnlyWhatIsOutOfOrder) {
    auto grid = makeGrid();
    // With plans of 0 the fact sums 30, 20 and 10 alone give the order, largest first.
    auto a = record(category("A", Categories::kExpense), 0, 30);
    auto b = record(category("B", Categories::kExpense), 0, 20);
    auto c = record(category("C", Categories::kExpense), 0, 10);
    grid->setDataArray({section({a, b, c})});
    grid->dataArray()[0].push_back(BudgetAddTile{});
    grid->reloadData();
    // Already in order, so no moves are reported; the add tile at the end must not count as out of
    // place.
    EXPECT_TRUE(grid->resortItemsAtSection(0).empty());
    // 50 now beats 30 and 20, so C goes to the front while A and B keep their order and the add
    // tile stays last.
    c->setFactSum(50);
    const auto moved = grid->resortItemsAtSection(0);
    EXPECT_FALSE(moved.empty());
    EXPECT_EQ(names(*grid), (std::vector<std::vector<std::string>>{{"C", "A", "B", "+"}}));
    // A section that does not exist gives an empty result.
    EXPECT_TRUE(grid->resortItemsAtSection(3).empty());
}

TEST_F(BudgetGridTest, TheDeleteButtonReportsItsRecordAndHoldsTheGridWeakly) {
    auto grid = makeGrid();
    auto food = category("Food", Categories::kExpense);
    auto shown = record(food, 1, 1);
    grid->setDataArray({section({shown})});
    grid->editingMode = true;
    std::shared_ptr<BudgetInfo> deleted;
    grid->deleteCategoryAction = [&](const auto& r) { deleted = r; };
    // The tile comes from the data source and is held by the test, so it can outlive the grid
    // further down.
    auto tile = std::dynamic_pointer_cast<BudgetCollectionViewCell>(
        grid->collectionViewCellForItemAtIndexPath(*grid, ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(tile);
    tile->deleteButtonClick();
    EXPECT_EQ(deleted, shown);
    // The tap also records which tile it came from.
    EXPECT_EQ(grid->selectedIndexPath(), ui::IndexPath::forItem(0, 0));
    std::weak_ptr<BudgetCollectionView> weak = grid;
    // Both owners have to let go, the window and the local pointer, before the weak pointer can
    // expire.
    grid->removeFromSuperview();
    grid.reset();
    // The tile kept alone does not keep the grid.
    EXPECT_TRUE(weak.expired());
    // Emptied first, so that a report from the tile after the grid is gone would be noticed.
    deleted.reset();
    tile->deleteButtonClick();
    EXPECT_FALSE(deleted);
}

// Patch cases: each transaction pair and the fact sums it leaves on the tiles.
TEST_F(BudgetGridTest, PatchTable) {
    auto a = category("A", Categories::kExpense);
    auto b = category("B", Categories::kExpense);
    // Parent has its own record, and its two children appear only inside that record. A line on a
    // child must therefore change two sums, the child's and the parent's.
    auto parent = category("Parent", Categories::kExpense);
    auto childOne = category("One", Categories::kExpense, parent);
    auto childTwo = category("Two", Categories::kExpense, parent);
    auto none = uncategorized(Categories::kExpense);
    auto noTile = category("No tile", Categories::kExpense);
    auto dollar = Currency::create();
    dollar->setKey("USD");
    dollar->setRate(2);  // two dollars for a euro
    // Builds an expense from category lines, with its sum calculated from them. Without lines it
    // is a plain 25 with no category, which is what the uncategorized tile takes.
    const auto expense = [](std::vector<std::pair<std::shared_ptr<Categories>, double>> lines) {
        auto t = Transaction::create();
        t->setTransactionTypeIdentifier(Transaction::kExpense);
        if (lines.empty()) {
            t->setSum(25);
        }
        for (const auto& [owner, sum] : lines) {
            t->addCategories(owner)->setSum(sum);
        }
        if (!lines.empty()) {
            t->calculateSumFromSplit();
        }
        return t;
    };
    // The transaction after and before the save, then the fact sums expected from starting values
    // of 100, 200, 100, 50, 50 and 100, then the names of the categories for which a tile is
    // requested.
    struct Case {
        const char* name;
        std::shared_ptr<Transaction> now;
        std::shared_ptr<Transaction> before;
        double a, b, parent, one, two, none;
        std::vector<std::string> asked;
    };
    // In the first row A goes from 100 to 80, and B gains 30 euros, which are 60 in its dollars.
    // Moving 25 from no category to A gives 125 on A and 75 on the uncategorized tile.
    const Case cases[] = {
        // A → B: A loses the old amount, B (in dollars) gains the new one converted.
        {"A to B", expense({{b, 30}}), expense({{a, 20}}), 80, 200 + 60, 100, 50, 50, 100, {}},
        {"split over two subcategories",
         expense({{childOne, 5}, {childTwo, 7}}),
         nullptr,
         100,
         200,
         112,
         55,
         57,
         100,
         {}},
        {"from no category to A", expense({{a, 25}}), expense({}), 125, 200, 100, 50, 50, 75, {}},
        {"new without category", expense({}), nullptr, 100, 200, 100, 50, 50, 125, {}},
        {"a tile-less category once",
         expense({{noTile, 4}, {noTile, 6}}),
         nullptr,
         100,
         200,
         100,
         50,
         50,
         100,
         {"No tile"}},
        {"deleted", nullptr, expense({{a, 10}}), 90, 200, 100, 50, 50, 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid and its records are made anew for each case so that one case's sums do not run
        // into the next; the categories can be shared because the patch changes only records.
        auto grid = makeGrid();
        auto ra = record(a, 0, 100);
        auto rb = record(b, 0, 200);
        rb->setCurrency(dollar);
        auto rp = record(parent, 0, 100);
        auto r1 = record(childOne, 0, 50);
        auto r2 = record(childTwo, 0, 50);
        rp->setSubItems({r1, r2});
        auto rn = record(none, 0, 100);
        grid->setDataArray({section({ra, rb, rp, rn})});
        std::vector<std::string> asked;
        // Only notes the name and adds no tile, so in the case without a tile the other sums must
        // stay at their starting values.
        grid->newCategoryBudgetAction = [&](const auto& owner) { asked.push_back(owner->name()); };
        grid->changeArrayAfterSaveTransaction(c.now, c.before);
        EXPECT_DOUBLE_EQ(ra->factSum(), c.a);
        EXPECT_DOUBLE_EQ(rb->factSum(), c.b);
        EXPECT_DOUBLE_EQ(rp->factSum(), c.parent);
        EXPECT_DOUBLE_EQ(r1->factSum(), c.one);
        EXPECT_DOUBLE_EQ(r2->factSum(), c.two);
        EXPECT_DOUBLE_EQ(rn->factSum(), c.none);
        EXPECT_EQ(asked, c.asked);
    }
}

// Checks the two rules of removal: an ordinary tile has to have a fact sum of zero, while an
// uncategorized one goes whatever its sum.
TEST_F(BudgetGridTest, DeleteCategoryIfNeedDropsTheFirstEmptyMatch) {
    auto grid = makeGrid();
    auto a = category("A", Categories::kExpense);
    auto none = uncategorized(Categories::kExpense);
    auto ra = record(a, 10, 5);
    auto rn = record(none, 0, 40);
    grid->setDataArray({section({ra, rn})});
    // Filled as well as the sections, because a deletion has to take the record out of both.
    grid->budgetArray() = {ra, rn};
    // A tile with facts stays.
    grid->deleteCategoryIfNeed(a);
    EXPECT_EQ(grid->dataArray()[0].size(), 2U);
    // The uncategorized tile goes whenever its list is empty.
    grid->deleteCategoryIfNeed(uncategorized(Categories::kExpense));
    EXPECT_EQ(names(*grid), (std::vector<std::vector<std::string>>{{"A"}}));
    EXPECT_EQ(grid->budgetArray(), (Records{ra}));
    ra->setFactSum(0);
    grid->deleteCategoryIfNeed(a);
    // The emptied section itself is still there, so reading index 0 is valid and the section
    // indexes have not moved.
    EXPECT_TRUE(grid->dataArray()[0].empty());
    EXPECT_TRUE(grid->budgetArray().empty());
}

}  // namespace
}  // namespace orv
