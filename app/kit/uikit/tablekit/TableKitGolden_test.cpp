/*
 * Draws whole views into pictures and compares them with stored ones, which catches changes in
 * spacing, colour or wrapping that property checks miss. Each test places its view in a window of
 * fixed size, lays it out and renders the window. A deliberate change in appearance needs a new
 * stored picture.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/tablekit/ErrorTableCellView.h"
#include "app/kit/uikit/tablekit/OVProgressView.h"
#include "app/kit/uikit/tablekit/testing/TableKitTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class TableKitGoldenTest : public testing::UIKitTest {
protected:
    // Chooses the drawing measurer and pins the tint colour before any view is made, so that the
    // pictures do not depend on the theme's own tint.
    TableKitGoldenTest() : testing::UIKitTest(Measurer::Drawing) {
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
    }
};

TEST_F(TableKitGoldenTest, ErrorRowWithTwoRecoveryOptions) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 150));
    window->setBackgroundColor(cg::Color::white());
    auto cell = ui::Layouts::firstOfClass<ErrorTableCellView>(classNib<ErrorTableCellView>());
    ASSERT_NE(cell, nullptr);
    cell->setFrame({0, 0, 375, 150});
    // The description is long enough to exercise the label's layout in a row 375 points wide, with
    // two recovery options below it.
    auto error = ErrorViewModel::errorViewModelWithTitle(
        "Sync", "Your bank did not answer. Your balances may be out of date.");
    error->addRecoveryOption(testing::CountingRecoveryOption::ordinary("Try again"));
    error->addRecoveryOption(testing::CountingRecoveryOption::contactSupport());
    cell->configureWith(error);
    cell->showBottomSeparator();
    window->addSubview(cell);
    window->makeKeyAndVisible();
    // Layout has to finish before rendering, or the picture would show frames from before the
    // views were placed.
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*image, testing::tableKitGolden("ErrorRow.png")));
}

TEST_F(TableKitGoldenTest, ProgressViewOverAScreen) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 400));
    window->setBackgroundColor(cg::Color(0.94, 0.94, 0.96, 1));
    auto progress = ui::create<OVProgressView>();
    // The view switches this off for itself when it initialises. It is turned on again because the
    // test positions the view by its frame and adds no constraints to the window.
    progress->setTranslatesAutoresizingMaskIntoConstraints(true);
    progress->setFrame(window->bounds());
    progress->configureWithViewModel(*OVProgressViewModel::initWithTitle("Loading your banks…"));
    // The alpha of 0.9 lets a little of the window's grey through, so the picture also depends on
    // how the box is blended.
    progress->setContentBackgroundColor(cg::Color(0.2, 0.22, 0.26, 0.9));
    progress->setTitleColor(cg::Color::white());
    progress->setSpinnerColor(cg::Color::white());
    progress->startAnimating();
    window->addSubview(progress);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*image, testing::tableKitGolden("ProgressView.png")));
}

}  // namespace
}  // namespace orv
