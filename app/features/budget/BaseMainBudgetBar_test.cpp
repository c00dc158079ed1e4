/*
 * Checks the budget screen's frame: the bar buttons for each device and edit state, the show type
 * in its stored and shown forms, the popover anchor, and when the phone's tab may load. A test
 * brings the screen up through the shared fixture, calls its methods directly and uses
 * settleScreen() before reading what changes later. The device and anchor cases are tables whose
 * rows also choose the environment, so the row is read while the fixture is still being
 * constructed. The anchor cases swap in a subclass and a small data source, which fix the rows the
 * anchor is computed from.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/MainBudgetViewController.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// A null item and an item that is not a BarButtonItem both fail the cast and give "-", so a table
// row can write "-" for a side without a button.
std::string idOf(const ui::BarItemPtr& item) {
    auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(item);
    return button ? button->accessibilityIdentifier() : std::string("-");
}

// A button without a title gives "-" as well, so the title is dereferenced only when there is one.
std::string titleOf(const ui::BarItemPtr& item) {
    auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(item);
    return button && button->title() ? *button->title() : std::string("-");
}

// left and right are the expected accessibility identifiers, with "-" for an empty side. editTitle
// is a localization key, looked up before it is compared. what becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct BarRow {
    const char* what;
    bool pad;
    bool split;
    bool editing;
    const char* left;
    const char* right;
    const char* editTitle;
};

class BudgetBarTest : public testing::BudgetScreenTest,
                      public ::testing::WithParamInterface<BarRow> {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can already
    // choose the environment the base class is built with.
    BudgetBarTest()
        : BudgetScreenTest(GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
};

// Where the edit button goes on each device, and the info button a full-screen tablet adds
// while editing.
TEST_P(BudgetBarTest, BarButtonsByDevice) {
    const BarRow& row = GetParam();
    fillMarch();
    // The split state is in place before the screen is shown, so the case does not depend on the
    // bar noticing a later change.
    shell().setShowOnSplitScreen(row.split);
    auto shown = showScreen();
    shown->setEditMode(row.editing, false);
    auto item = shown->navigationItem();
    EXPECT_EQ(idOf(item->leftBarButtonItem()), row.left);
    EXPECT_EQ(idOf(item->rightBarButtonItem()), row.right);
    // The title is read from whichever side the row puts the edit button on: "padEditing" has
    // "budget.edit" on the left and is read there, while "phone" has "-" there and is read on the
    // right. The std::string makes this a comparison of text, where two const char pointers would
    // compare addresses.
    const auto edit = std::string(row.left) == "budget.edit" ? item->leftBarButtonItem()
                                                             : item->rightBarButtonItem();
    EXPECT_EQ(titleOf(edit), localizedText(row.editTitle));
    EXPECT_EQ(shown->collectionView()->editingMode, row.editing);
}

// A tablet in split screen expects the same bar as a phone. Only a full-screen tablet has the edit
// button on the left, which leaves the right side free for "budget.info" while editing.
INSTANTIATE_TEST_SUITE_P(
    Devices, BudgetBarTest,
    ::testing::Values(BarRow{"phone", false, false, false, "-", "budget.edit", "EditButtonTitle"},
                      BarRow{"phoneEditing", false, false, true, "-", "budget.edit",
                             "DoneButtonTitle"},
                      BarRow{"pad", true, false, false, "budget.edit", "-", "EditButtonTitle"},
                      BarRow{"padEditing", true, false, true, "budget.edit", "budget.info",
                             "DoneButtonTitle"},
                      BarRow{"padSplit", true, true, false, "-", "budget.edit", "EditButtonTitle"},
                      BarRow{"padSplitEditing", true, true, true, "-", "budget.edit",
                             "DoneButtonTitle"}),
    [](const ::testing::TestParamInfo<BarRow>& info) { return std::string(info.param.what); });

class BudgetChromeTest : public testing::BudgetScreenTest {};

// With the period drop-down open no edit button is added; configured again once it closed, the
// bar gets one.
TEST_F(BudgetChromeTest, AnOpenPeriodTitleHoldsBackTheEditButton) {
    fillMarch();
    auto shown = showScreen();
    auto title = shown->titleButton();
    title->titleButtonClicked();
    settleScreen();
    // If the drop-down did not open, the missing button below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(title->isOpened());
    // The button from the screen's first appearance is removed, so whatever is found next was put
    // there by configureBarButtonItem() and is not a leftover.
    shown->navigationItem()->setRightBarButtonItem(nullptr);
    shown->configureBarButtonItem();
    EXPECT_EQ(idOf(shown->navigationItem()->rightBarButtonItem()), "-");
    title->doneClicked();
    settleScreen();
    // Emptied again, so a button added while the drop-down was closing cannot satisfy the last
    // check.
    shown->navigationItem()->setRightBarButtonItem(nullptr);
    shown->configureBarButtonItem();
    EXPECT_EQ(idOf(shown->navigationItem()->rightBarButtonItem()), "budget.edit");
}

// Editing shows plan and fact; leaving restores the stored show type, not the one shown before.
TEST_F(BudgetChromeTest, EditModeForcesPlanAndFactAndRestoresTheStoredType) {
    fillMarch();
    auto settings = BaseMainBudgetViewController::openProfileSettings();
    auto shown = showScreen();
    // Three different values tell the sources apart: 1 is stored, 2 is shown, and 0 is what
    // editing forces. After editing, a 2 would mean the earlier shown type came back; the expected
    // 1 can only come from the settings.
    settings->setBudgetShowType(1);
    shown->setBudgetShowType(2);
    shown->setEditMode(true, false);
    EXPECT_EQ(shown->budgetShowType(), 0);
    EXPECT_EQ(shown->collectionView()->budgetShowType(), 0);
    shown->setEditMode(false, false);
    EXPECT_EQ(shown->budgetShowType(), 1);
    EXPECT_EQ(shown->categoryContainer()->budgetShowType(), 1);
}

// A new segment is stored and shown; the segment already chosen changes nothing.
TEST_F(BudgetChromeTest, TheShowTypeSegmentIsStored) {
    fillMarch();
    auto settings = BaseMainBudgetViewController::openProfileSettings();
    // Starting from 0 makes the first segment below a real change.
    settings->setBudgetShowType(0);
    auto shown = showScreen();
    auto control = shown->collectionView()->budgetShowTypeSegmentControl();
    ASSERT_TRUE(control);
    // The first 2 changes the type from 0, the second 2 repeats the chosen segment and must leave
    // all three places at 2, and the 1 shows that a change still gets through after the repeat.
    for (int64_t segment : {2, 2, 1}) {
        // The index is set first because the handler receives only the control and has to learn
        // the choice from it.
        control->setSelectedSegmentIndex(segment);
        shown->changeBudgetShowType(control.get());
        EXPECT_EQ(shown->budgetShowType(), segment);
        EXPECT_EQ(settings->budgetShowType(), segment);
        EXPECT_EQ(shown->parentCategoryCollectionView()->budgetShowType(), segment);
    }
}

// In the category container the edit button opens the plan editor, never edit mode, and does
// nothing for a deleted category.
TEST_F(BudgetChromeTest, TheEditButtonOfAnOpenCategoryOpensThePlanEditor) {
    fillMarch();
    auto shown = showScreen();
    shown->setBudgetContentType(BaseMainBudgetViewController::kContentCategory);
    // The container and the grid get the same record, so both agree on which category is open.
    auto record = std::make_shared<BudgetInfo>(garden);
    shown->categoryContainer()->setBudgetInfo(record);
    shown->collectionView()->containerBudget = record;
    shown->editButtonTap();
    EXPECT_FALSE(shown->collectionView()->editingMode);
    EXPECT_EQ(topScreen(), "BudgetEditViewController");
    // The editor is taken away so that the next topScreen() check can tell whether another one was
    // opened.
    popToScreen();
    garden->setIsDeleted(true);
    shown->editButtonTap();
    EXPECT_EQ(topScreen(), shown->className());
    // garden belongs to the fixture, so its flag is put back. The EXPECT above does not end the
    // test, so this line runs even when that check fails.
    garden->setIsDeleted(false);
}

// MARK: - the popover anchor

// A screen whose plan table has the rows a test gives it.
class PlanRowsBudgetScreen : public BaseMainBudgetViewController {
public:
    // The test sets this before updateAnchorPopoverView(); left empty, it means the table has no
    // transactions row.
    std::optional<ui::IndexPath> transactionsRow;
    // Any identifier other than "transactionsCell" is answered with no row, so no other row can
    // influence the anchor.
    std::optional<ui::IndexPath> indexPathForPlanRow(const std::string& identifier) const override {
        return identifier == "transactionsCell" ? transactionsRow : std::nullopt;
    }
};

// Thirty equal rows, so that a row near the top has a cell while the last one lies beyond the
// visible part.
class AnchorDataSource : public ui::TableViewDataSource {
public:
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t) override { return 30; }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath&) override {
        auto cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Default, "row");
        // The test measures this same word in the cell's font to get the expected anchor width, so
        // the two strings must stay equal.
        cell->textLabel()->setText("Transactions");
        return cell;
    }
};

// transactions is examined first and decides the expected spot by itself; fromCell matters only
// without it. The checks use row only for the transactions cases.
struct AnchorRow {
    const char* what;
    bool rightToLeft;
    bool fromCell;
    bool transactions;
    int64_t row;
};

class BudgetAnchorTest : public testing::BudgetScreenTest,
                         public ::testing::WithParamInterface<AnchorRow> {
protected:
    BudgetAnchorTest() : BudgetScreenTest(environmentOf(GetParam().rightToLeft)) {}
    // Static, because it runs in the initializer list before the base class exists.
    static ui::Environment environmentOf(bool rightToLeft) {
        auto environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        return environment;
    }
};

TEST_P(BudgetAnchorTest, TheAnchorPointsAtItsSpot) {
    const AnchorRow& row = GetParam();
    auto shown = showScreen<PlanRowsBudgetScreen>();
    auto container = shown->categoryContainer();
    container->setHidden(false);
    auto table = shown->categoryTableView();
    table->setHidden(false);
    AnchorDataSource source;
    // source lives on the stack, so the shared pointer gets a deleter that does nothing; a normal
    // one would try to free a local variable.
    auto keep = std::shared_ptr<AnchorDataSource>(&source, [](AnchorDataSource*) {});
    table->setDataSource(keep);
    table->reloadData();
    // Layout is forced here because the cell is looked up straight away, without waiting for a
    // later pass.
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, 0});
    ASSERT_TRUE(cell);
    if (row.fromCell) {
        shown->setShowPopoverCell(cell);
    }
    shown->setOpenShowTransactionsController(row.transactions);
    shown->transactionsRow = ui::IndexPath{0, row.row};
    const fnd::Rect before = shown->anchorPopoverView()->frame();
    shown->updateAnchorPopoverView();
    const fnd::Rect anchor = shown->anchorPopoverView()->frame();
    const double width = cell->contentView()->frame().size.width;
    if (row.transactions) {
        // The row's rectangle is in the table's coordinates and the anchor's is compared in those
        // of the screen's view, so it is converted first.
        const fnd::Rect rowRect = table->convertRectToView(
            table->rectForRowAtIndexPath(ui::IndexPath{0, row.row}), shown->view().get());
        auto shownCell = table->cellForRowAtIndexPath(ui::IndexPath{0, row.row});
        if (!shownCell) {
            // Off screen: the row's own rectangle.
            EXPECT_EQ(anchor, rowRect);
            return;
        }
        const double text = fnd::TextMeasurer::shared()
                                ->sizeOfString("Transactions", shownCell->textLabel()->font())
                                .width;
        EXPECT_DOUBLE_EQ(anchor.size.width, text);
        EXPECT_DOUBLE_EQ(anchor.origin.y, rowRect.origin.y);
        if (!row.rightToLeft) {
            // The anchor ends 30 points before the row's right edge. With a row at x 0 that is 320
            // wide and a text of 90, it starts at 320 - 90 - 30 = 200.
            EXPECT_DOUBLE_EQ(anchor.origin.x, rowRect.origin.x + rowRect.size.width - text - 30);
        }
        return;
    }
    // With neither a cell nor the transactions row, the test requires only that the anchor moved
    // from its earlier frame.
    if (!row.fromCell) {
        EXPECT_NE(anchor, before);
        return;
    }
    EXPECT_DOUBLE_EQ(anchor.size.width, 100);
    // The anchor is 100 wide at the trailing side: for a content width of 320 it starts at 220
    // when reading left to right. Right to left, the expected start is 100 whatever the width.
    EXPECT_DOUBLE_EQ(anchor.origin.x, row.rightToLeft ? 100 : width - 100);
    EXPECT_DOUBLE_EQ(anchor.size.height, cell->contentView()->frame().size.height);
}

INSTANTIATE_TEST_SUITE_P(
    Spots, BudgetAnchorTest,
    ::testing::Values(AnchorRow{"cell", false, true, false, 0},
                      AnchorRow{"cellRightToLeft", true, true, false, 0},
                      AnchorRow{"nameField", false, false, false, 0},
                      AnchorRow{"transactionsRow", false, false, true, 2},
                      AnchorRow{"transactionsRowOffScreen", false, false, true, 29}),
    [](const ::testing::TestParamInfo<AnchorRow>& info) { return std::string(info.param.what); });

// MARK: - the phone's tab

class PhoneBudgetTabTest : public testing::BudgetScreenTest {};

// It loads only as the selected tab's visible or top screen: a pushed screen stops it, one
// presented over it does not.
TEST_F(PhoneBudgetTabTest, LoadsOnlyWhileShownOnItsTab) {
    fillMarch();
    auto shown = showScreen<MainBudgetViewController>();
    EXPECT_TRUE(shown->allowLoadArrays());
    // Index 0 is another tab and index 1 the budget's, as the return below shows.
    tabs->setSelectedIndex(0);
    settleScreen();
    EXPECT_FALSE(shown->allowLoadArrays());
    // Taken while the tab is hidden: saving a transaction must not raise the count, and coming
    // back must raise it by exactly one, so the change is picked up by a single load.
    const int64_t before = shown->loadsApplied();
    save(garden, 5, testing::kBudgetMarch10, Transaction::kExpense);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before);
    tabs->setSelectedIndex(1);
    settleScreen();
    EXPECT_EQ(shown->loadsApplied(), before + 1);
    EXPECT_TRUE(shown->allowLoadArrays());

    shown->presentViewController(ui::create<ui::ViewController>(), false, nullptr);
    settleScreen();
    EXPECT_TRUE(shown->allowLoadArrays());
    shown->dismissViewControllerAnimated(false, nullptr);
    settleScreen();

    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    settleScreen();
    EXPECT_FALSE(shown->allowLoadArrays());
    navigation->popViewControllerAnimated(false);
    settleScreen();
    EXPECT_TRUE(shown->allowLoadArrays());
}

TEST_F(PhoneBudgetTabTest, TheTabBarShowsAgainWhenTheScreenAppears) {
    auto shown = showScreen<MainBudgetViewController>();
    tabs->tabBar()->setHidden(true);
    // The screen is already visible, so it goes through a complete disappearance first; only then
    // is the second pair a real appearance. Each begin needs its matching end.
    shown->beginAppearanceTransition(false, false);
    shown->endAppearanceTransition();
    shown->beginAppearanceTransition(true, false);
    shown->endAppearanceTransition();
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

}  // namespace
}  // namespace orv
