#include <gtest/gtest.h>

#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// The budget screen of 10 March 2025 with "Garden" open in the category container: its wide
// tile over the plan table (one plan row, the transactions row), drawn with real fonts.
class BudgetContainerGoldenTest : public testing::BudgetScreenTest {
protected:
    BudgetContainerGoldenTest() : BudgetScreenTest(ui::Environment::phone(), Measurer::Drawing) {
        theme().setTheme("look", ::orv::testing::lookTheme(::orv::testing::LookTheme::Light));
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
    BudgetInfoPtr record;
    for (const auto& listed : grid->budgetArray()) {
        if (listed->category() == garden) {
            record = listed;
        }
    }
    ASSERT_TRUE(record);
    screen->selectBudgetAction(record);
    settleScreen();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/features/budget/testing/goldens/BudgetCategoryContainer.png")));
}

// The tablet's plan editor of 10 March 2025 for "Garden" (a monthly plan of 100 since January):
// its March row at 375 × 562 points in the popover, drawn with real fonts.
class BudgetEditGoldenTest : public testing::BudgetScreenTest {
protected:
    BudgetEditGoldenTest() : BudgetScreenTest(ui::Environment::pad(), Measurer::Drawing) {
        theme().setTheme("look", ::orv::testing::lookTheme(::orv::testing::LookTheme::Light));
        auto& current = theme().current();
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["tintColor"] = cg::Color(0.1, 0.2, 0.35, 1);
    }
};

TEST_F(BudgetEditGoldenTest, TheTabletPlanEditor) {
    PlanItemLogic::Values values;
    values.sum = 100;
    values.currency = provider->getLogic<CurrencyLogic>()->getCurrency("EUR");
    values.beginDate = fnd::testing::utc(2025, 1, 1);
    values.periodicity = Periodicity::create();
    ASSERT_TRUE(provider->getLogic<PlanItemLogic>()->savePlanItem(PlanItem::create(), garden,
                                                                    values));
    showScreen();
    auto grid = screen->collectionView();
    for (const auto& listed : grid->budgetArray()) {
        if (listed->category() == garden) {
            grid->containerBudget = listed;
        }
    }
    ASSERT_TRUE(grid->containerBudget);
    screen->openBudgetEditController();
    settleScreen();
    auto popover = screen->ovPopoverController();
    ASSERT_TRUE(popover);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        popover->presentedViewController());
    ASSERT_TRUE(navigation);
    auto editor = navigation->topViewController();
    ASSERT_TRUE(editor);
    // The editor's own view (the popover's bar follows the presentation's timing), at the
    // popover's size, without the keypad's focus.
    editor->view()->endEditing(true);
    editor->view()->setFrame(fnd::Rect(0, 0, 375, 562));
    editor->view()->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*editor->view(), 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/budget/testing/goldens/BudgetEditPad.png")));
}

}  // namespace
}  // namespace orv
