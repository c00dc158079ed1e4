/*
 * Asks a budget grid directly for the footer of its info section, once in edit mode and once out
 * of it, and tells the two answers apart by the class of the view returned. The fixture prepares
 * what the grid needs for that: the footer class under its registered name and a key window to
 * hold the grid.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/lists/guides/InfoCollectionReusableView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

class BudgetGridInfoFooterTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        testing::UIKitTest::SetUp();
        // As the reference-list screens register it at start-up.
        if (!fnd::ClassRegistry::shared().classNamed(InfoCollectionReusableView::kClassName)) {
            // The registry is shared, so the class may already be there from other code; the check
            // above keeps it from being registered a second time.
            ui::registerClass<InfoCollectionReusableView, ui::CollectionReusableView>(
                InfoCollectionReusableView::kClassName);
        }
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window->makeKeyAndVisible();
    }

    std::shared_ptr<ui::Window> window;
};

// The last section's footer in edit mode is the registered info view, its text shown; out of
// edit mode the section keeps a plain footer.
TEST_F(BudgetGridInfoFooterTest, TheEditingGridShowsTheInfoFooterUnderItsLastSection) {
    auto grid = BudgetCollectionView::make(fnd::Rect(0, 0, 375, 600), true);
    window->addSubview(grid);
    auto food = Categories::create();
    food->setName("Food");
    food->setFlowType(Categories::kExpense);
    grid->setDataArray({{std::make_shared<BudgetInfo>(food)}});
    // The data has a single section, so expenses take index 0 and the other two get -1, an index
    // no section has.
    grid->indexSectionExpense = 0;
    grid->indexSectionIncome = -1;
    grid->indexSectionTotal = -1;
    grid->editingMode = true;
    // Read after edit mode is on and reused below, so both answers are for the same section and
    // differ by the flag alone.
    const ui::IndexPath path{grid->infoSectionIndex(), 0};
    auto view = grid->collectionViewViewForSupplementaryElementOfKind(
        *grid, ui::kCollectionElementKindSectionFooter, path);
    auto info = std::dynamic_pointer_cast<InfoCollectionReusableView>(view);
    ASSERT_TRUE(info) << (view ? view->className() : std::string("none"));
    ASSERT_TRUE(info->textView());
    EXPECT_EQ(info->textView()->alpha(), 1);
    EXPECT_EQ(info->textView()->text(), localizedText("SubCategoryInfoText"));

    grid->editingMode = false;
    auto plain = grid->collectionViewViewForSupplementaryElementOfKind(
        *grid, ui::kCollectionElementKindSectionFooter, path);
    EXPECT_FALSE(std::dynamic_pointer_cast<InfoCollectionReusableView>(plain));
}

}  // namespace
}  // namespace orv
