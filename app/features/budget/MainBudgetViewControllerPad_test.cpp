/*
 * Runs the budget screen in a tablet environment and checks two things: that it loads only under
 * its own tab, and what a closed popover does. The popover tests call the delegate method directly
 * instead of presenting anything, then compare the count of applied loads and the grid's
 * selection.
 */
#include <gtest/gtest.h>

#include "app/features/budget/MainBudgetViewController_iPad.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {
namespace {

using PadScreen = MainBudgetViewController_iPad;

class BudgetPadScreenTest : public testing::BudgetScreenTest {
protected:
    BudgetPadScreenTest() : BudgetScreenTest(ui::Environment::pad()) {}

    std::shared_ptr<PadScreen> pad() { return std::dynamic_pointer_cast<PadScreen>(screen); }

    void dismissPopover() {
        auto shown = ui::create<ui::ViewController>();
        ui::PopoverPresentationController popover(shown, screen);
        pad()->popoverPresentationControllerDidDismissPopover(popover);
        // Lets a load started by the close finish before the test looks at the results.
        settleScreen();
    }
};

TEST_F(BudgetPadScreenTest, TheTabletTabRootIsTheBudgetScreen) {
    auto made = ControllerRegistry::instantiate(PadScreen::kClassName);
    // The class has to be found by name in the registry, not just be constructible.
    ASSERT_TRUE(std::dynamic_pointer_cast<PadScreen>(made));
    fillMarch();
    showScreen<PadScreen>();
    ASSERT_TRUE(pad());
    EXPECT_EQ(namesOf(screen->collectionView()->budgetArray()),
              (std::vector<std::string>{"Garden", "Sports & fitness"}));
    // Another tab selected: the screen does not load.
    tabs->setSelectedIndex(0);
    EXPECT_FALSE(screen->allowLoadArrays());
    tabs->setSelectedIndex(1);
    EXPECT_TRUE(screen->allowLoadArrays());
}

TEST_F(BudgetPadScreenTest, AClosedPopoverReloadsOnlyWhenAReloadIsDueAndDeselectsTheTiles) {
    fillMarch();
    showScreen<PadScreen>();
    ASSERT_TRUE(pad());
    auto grid = screen->collectionView();
    // Taken after the first load, so that later checks count only what the close adds.
    const int64_t loads = screen->loadsApplied();

    grid->selectItemAtIndexPath(ui::IndexPath::forItem(0, 0), false, ui::CollectionViewScrollPosition::None);
    ASSERT_FALSE(grid->indexPathsForSelectedItems().empty());
    dismissPopover();
    EXPECT_EQ(screen->loadsApplied(), loads) << "nothing was due";
    EXPECT_TRUE(grid->indexPathsForSelectedItems().empty());

    // A transaction saved meanwhile makes a reload due: the close brings it in.
    save(garden, 7, testing::kBudgetMarch10, Transaction::kExpense);
    // Saving alone is not relied on to mark the reload; the test sets the flag itself.
    screen->setNeedReloadData(BaseMainBudgetViewController::kReloadFull);
    dismissPopover();
    EXPECT_EQ(screen->loadsApplied(), loads + 1);
    // The expected expense sum leaves out the salary category and takes in the new transaction.
    EXPECT_DOUBLE_EQ(grid->factExpenseSum, plainSum("st.categoryPrimaryKey <> '" +
                                                    salary->primaryKey() + "'"));
}

}  // namespace
}  // namespace orv
