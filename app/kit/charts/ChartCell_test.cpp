/*
 * Loads a ChartCell through its registered layout and checks the frames it computes and the looks
 * it wakes up with. The first test runs one table of widest amounts through a 300-point row, with
 * a new cell for each entry, so no frame carries over from the entry before.
 */
#include "app/kit/charts/ChartCell.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class ChartCellTest : public testing::UIKitTest {};

TEST_F(ChartCellTest, LayoutFromTheWidestAmount) {
    struct Row {
        const char* name;
        float maxAmountWidth;
        // Frames worked out by hand. For 60.3 the title is 300 - 14 - 15 - 60.3 - 5 = 205.7 wide
        // and ends at 234.7, which leaves 60.3 for the amount, starting at 239.7.
        double titleX, titleWidth, amountX, amountWidth;
    };
    // A 300-point row; the layout's colour square is 14 points wide.
    const std::vector<Row> rows = {
        {"name and amount fit", 60, 29, 206, 240, 60},
        {"fractional widths in single precision", 60.3f, 29, 205.7f, 239.7f, 60.3f},
        {"amount wider than the room", 400, 29, 0, -100, 300 - 14 - 20},
        {"no amount", 0, 29, 266, 300, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto cell = ui::Layouts::firstOfClass<ChartCell>(ChartCell::kClassName);
        ASSERT_TRUE(cell);
        cell->setFrame(fnd::Rect(0, 0, 300, 35));
        cell->setMaxAmountWidth(row.maxAmountWidth);
        // setMaxAmountWidth() does not ask for a layout, so without this call layoutIfNeeded()
        // could leave the old frames in place.
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        const auto square = cell->colorView()->frame();
        EXPECT_DOUBLE_EQ(square.origin.x, 0);
        EXPECT_DOUBLE_EQ(cg::midY(square), 35.0 / 2);
        const auto title = cell->textLabel()->frame();
        const auto amount = cell->amountLabel()->frame();
        // The cell subtracts in single precision, so the results are compared within 1e-4 and not
        // exactly.
        EXPECT_NEAR(title.origin.x, row.titleX, 1e-4);
        EXPECT_NEAR(title.width(), row.titleWidth, 1e-4);
        EXPECT_NEAR(amount.origin.x, row.amountX, 1e-4);
        EXPECT_NEAR(amount.width(), row.amountWidth, 1e-4);
        EXPECT_DOUBLE_EQ(amount.origin.y, title.origin.y);
        EXPECT_DOUBLE_EQ(amount.height(), title.height());
        EXPECT_EQ(cell->textLabel()->font(), ChartCell::titleFont());
        EXPECT_EQ(cell->amountLabel()->font(), ChartCell::amountFont());
    }
}

// The corner radius and clipping are set in awakeFromNib(), which the test never calls itself; it
// relies on the layout loader to do so.
TEST_F(ChartCellTest, AwakeFromTheLayout) {
    auto cell = ui::Layouts::firstOfClass<ChartCell>(ChartCell::kClassName);
    ASSERT_TRUE(cell);
    // ChartView dequeues its legend rows under this same identifier.
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    EXPECT_EQ(cell->textLabel()->textColor(), cg::Color::white());
    EXPECT_EQ(cell->amountLabel()->textColor(), cg::Color::white());
    EXPECT_DOUBLE_EQ(cell->colorView()->layer()->cornerRadius(), 3);
    EXPECT_TRUE(cell->colorView()->layer()->masksToBounds());
    EXPECT_EQ(ChartCell::titleFont().pointSize(), 15);
}

}  // namespace
}  // namespace orv
