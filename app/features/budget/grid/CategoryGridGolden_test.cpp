#include <gtest/gtest.h>

#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

// Rendered with the drawing measurer, on a phone at 3×, in the light look
// theme with the value and budget colours set.
class CategoryGridGoldenTest : public testing::CategoryGridTest {
protected:
    CategoryGridGoldenTest() : CategoryGridTest(Measurer::Drawing) {
        theme().setTheme("look", testing::lookTheme(testing::LookTheme::Light));
        auto& current = theme().current();
        current.colors["positiveValueColor"] = cg::Color(0.15, 0.6, 0.3, 1);
        current.colors["negativeValueColor"] = cg::Color(0.85, 0.25, 0.2, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.45, 0.5, 0.58, 1);
        current.colors["budgetFillColor"] = cg::Color(0.93, 0.95, 0.98, 1);
        // 10 March 2025, midday UTC.
        scope().clock()->setNow(fnd::Date(1741608000));
    }
};

TEST_F(CategoryGridGoldenTest, ExpenseGridInEditMode) {
    showHost();
    host->grid->setEditing(true, false);
    settle();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/features/budget/grid/testing/goldens/ExpenseGridEditing.png")));
}

}  // namespace
}  // namespace orv
