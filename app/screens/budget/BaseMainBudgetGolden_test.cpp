/*
 * Draws the budget screen with one category opened and compares the bitmap with a stored golden
 * image. The constructor fixes the theme and its colours, then the test fills in the month, shows
 * the screen, opens the category and lets the screen settle before drawing. A change in that order
 * would draw a different state.
 */
#include <gtest/gtest.h>

#include "app/screens/budget/BaseMainBudgetViewController.h"
#include "app/screens/budget/testing/BudgetScreenFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The budget screen of 10 March 2025 with "Garden" open in the category container: its wide
// tile over the plan table (one plan row, the transactions row), drawn with real fonts.
class BudgetContainerGoldenTest : public testing::BudgetScreenTest {
protected:
    BudgetContainerGoldenTest() : BudgetScreenTest(ui::Environment::phone(), Measurer::Drawing) {
        theme().setTheme("look", ::orv::testing::lookTheme(::orv::testing::LookTheme::Light));
        // Taken by reference and after setTheme(), so the colours below are written into the theme
        // that was just set.
        auto& current = theme().current();
        current.colors["positiveValueColor"] = cg::Color(0.15, 0.6, 0.3, 1);
        current.colors["negativeValueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["budgetFillColor"] = cg::Color(0.93, 0.95, 0.98, 1);
        current.colors["sumTextColor"] = cg::Color(1, 1, 1, 1);
    }
};

TEST_F(BudgetContainerGoldenTest, AnOpenCategoryWithItsPlanTable) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    // The grid's own record is needed to open the category, so it is looked up by category instead
    // of being built here.
    BudgetInfoPtr record;
    for (const auto& listed : grid->budgetArray()) {
        if (listed->category() == garden) {
            record = listed;
        }
    }
    ASSERT_TRUE(record);
    screen->selectBudgetAction(record);
    // Pending screen work and layout are finished first, so the picture shows the opened container
    // at its final place.
    settleScreen();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/screens/budget/testing/goldens/BudgetCategoryContainer.png")));
}

}  // namespace
}  // namespace orv
