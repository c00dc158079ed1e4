/*
 * Draws one grouped table section of three rows and compares the picture with a stored golden. The
 * data source turns each row's identifier into a filled cell, while rounding waits for the display
 * callback. The test registers the cell classes, stores the rows, loads the table, then opens the
 * middle row in code and lets the layout settle before drawing. The colours set by the fixture are
 * part of the picture, so changing one that shows calls for a new golden.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

using Form = UITableViewOVReusableCell;

// A grouped settings section: an account row with a badge, a swipe row and
// a plain row, each rounded as its place in the section asks.
class GroupedSectionSource : public testing::FormTableDataSource {
public:
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override {
        auto identifier = Form::cellIdentifierForIndexPath(table, path).value_or("");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier, path);
        if (auto swipe = std::dynamic_pointer_cast<NewSwipeTableViewCell>(cell)) {
            swipe->titleLabel()->setText("Electricity bill");
            swipe->rightButtonsPanel->setBackgroundColor(cg::Color(0.85, 0.88, 0.92, 1));
            for (int32_t type : {ButtonsPanelButtonTypeDelete, ButtonsPanelButtonTypePaid,
                                 ButtonsPanelButtonTypeLater}) {
                swipe->rightButtonsPanel->addImageButtonWithType(type);
            }
        } else if (auto base = std::dynamic_pointer_cast<BaseTableCell>(cell)) {
            base->titleLabel()->setText(identifier == "savings" ? "Savings" : "Currency");
            if (identifier == "savings") {
                base->showBadge(true, "3");
            }
        }
        return cell;
    }
    // Rounded once the row has its final size.
    void tableViewWillDisplayCell(ui::TableView& table, ui::TableViewCell& cell,
                                  const ui::IndexPath& path) override {
        Form::roundCell(table, cell, path);
    }
};

// The colours are fixed before the test body builds any view, so the cells find them in the theme
// from their first set-up on.
class FormGoldenTest : public testing::UIKitTest {
protected:
    FormGoldenTest() : testing::UIKitTest(Measurer::Drawing) {
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        theme().current().colors["badgeBackgroundColor"] = cg::Color(0.85, 0.2, 0.2, 1);
        theme().current().colors["transactionStateRegisteredColor"] = cg::Color(0.1, 0.7, 0.45, 1);
    }
};

TEST_F(FormGoldenTest, RoundedSectionWithABadgeAndAnOpenSwipeRow) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 260));
    window->setBackgroundColor(cg::Color(0.94, 0.94, 0.96, 1));
    window->makeKeyAndVisible();
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 20, 375, 220), ui::TableViewStyle::Grouped);
    table->setBackgroundColor(cg::Color::clear());
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    auto source = std::make_shared<GroupedSectionSource>();
    table->setDataSource(source);
    table->setDelegate(source);
    Form::ov_registerReusableCellClass<BaseTableCell>(*table, "savings");
    Form::ov_registerReusableCellClass<BaseTableCell>(*table, "currency");
    Form::ov_registerReusableCellClass<NewSwipeTableViewCell>(*table, "bill");
    // Each name must match a registration above, since the source dequeues by it. The swipe row
    // sits at row 1, between the two rows that form the section's ends.
    Form::setCellArray(*table, {{"savings", "bill", "currency"}});
    window->addSubview(table);
    table->reloadData();
    window->layoutIfNeeded();

    auto swipe = std::dynamic_pointer_cast<NewSwipeTableViewCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    // The cast gives null for a missing cell as well as for one of another class, and the assert
    // ends the test before the pointer is used.
    ASSERT_NE(swipe, nullptr);
    swipe->rightButtonsPanel->updateButtonsConstraints();
    // State 1 is the open state that the form test reaches with a pan; here it is set directly,
    // with no gesture.
    swipe->setCurrentState(1);
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    // Follows the form test's sum of 50 for each button plus 8: 3 * 50 + 8 = 158.
    EXPECT_DOUBLE_EQ(swipe->cellContentViewRightSpaceConstraint->constant(), 158);

    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/cells/testing/goldens/RoundedSection.png")));
}

}  // namespace
}  // namespace orv
