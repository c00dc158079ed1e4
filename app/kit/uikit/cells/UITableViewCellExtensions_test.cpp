/*
 * Checks the separator lines and alpha value that UITableViewCellExtensions attaches to a table
 * cell. The tests work on a fresh cell 320 points wide and 50 high, so the expected frames can be
 * worked out by hand: a bottom line sits at y 49, which is 50 less its own 1 point. They add,
 * move, recolour or remove separators, then compare frames, identity and parent view.
 */
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"

#include <functional>

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

class CellSeparatorsTest : public testing::UIKitTest {
protected:
    // Starts from the phone environment and changes only the layout direction. The tests call it
    // before making a cell, so the cell and its separators are laid out under the new direction.
    void useRightToLeft() {
        auto environment = ui::Environment::phone();
        environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        setEnvironment(environment);
    }
    static std::shared_ptr<ui::TableViewCell> makeCell() {
        auto cell = ui::create<ui::TableViewCell>();
        cell->setFrame({0, 0, 320, 50});
        return cell;
    }
    // The cell's direct subviews that are separators (1 point high).
    static size_t separatorCount(const ui::TableViewCell& cell) {
        // A separator is recognised by its exact height alone, so another direct subview 1 point
        // high would be counted too. Views inside the content view are not looked at.
        size_t count = 0;
        for (const auto& view : cell.subviews()) {
            if (view->frame().height() == 1) {
                ++count;
            }
        }
        return count;
    }
};

// Runs every add operation in both layout directions against one table of expected frames. With 20
// left and 5 right, the line is 320 - 25 = 295 wide and starts at 20, or at 5 once mirrored. The
// image line runs from 34 to 305, leaving 15 on the right; mirrored, it starts at 15 and leaves
// 34.
TEST_F(CellSeparatorsTest, FramesOfEveryAddOperation) {
    using Op = std::function<void(ui::TableViewCell&)>;
    const cg::EdgeInsets insets{0, 20, 0, 5};
    struct Case {
        const char* name;
        Op add;
        // Selects which getter finds the separator and which vertical margin is expected to be
        // flexible.
        bool top;
        fnd::Rect leftToRight;
        fnd::Rect rightToLeft;
    };
    const std::vector<Case> cases = {
        {"top", UITableViewCellExtensions::addTopSeparator, true, {0, 0, 320, 1}, {0, 0, 320, 1}},
        {"top with insets (mirrored)",
         [&](ui::TableViewCell& c) {
             UITableViewCellExtensions::addTopSeparatorWithInsets(c, insets);
         },
         true,
         {20, 0, 295, 1},
         {5, 0, 295, 1}},
        {"centre top",
         UITableViewCellExtensions::addCenterTopSeparator,
         true,
         {15, 0, 290, 1},
         {15, 0, 290, 1}},
        {"bottom",
         UITableViewCellExtensions::addBottomSeparator,
         false,
         {0, 49, 320, 1},
         {0, 49, 320, 1}},
        {"bottom with insets (not mirrored)",
         [&](ui::TableViewCell& c) {
             UITableViewCellExtensions::addBottomSeparatorWithInsets(c, insets);
         },
         false,
         {20, 49, 295, 1},
         {20, 49, 295, 1}},
        {"centre bottom",
         UITableViewCellExtensions::addCenterBottomSeparator,
         false,
         {15, 49, 290, 1},
         {15, 49, 290, 1}},
        {"image bottom",
         UITableViewCellExtensions::addImageBottomSeparator,
         false,
         {34, 49, 271, 1},
         {15, 49, 271, 1}},
    };
    // Left to right has to come first, because the loop never switches the environment back.
    for (bool rightToLeft : {false, true}) {
        if (rightToLeft) {
            useRightToLeft();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rightToLeft ? ", right to left" : ""));
            auto cell = makeCell();
            c.add(*cell);
            c.add(*cell);  // twice leaves one
            EXPECT_EQ(separatorCount(*cell), 1u);
            auto separator = c.top ? UITableViewCellExtensions::topSeparator(*cell)
                                   : UITableViewCellExtensions::bottomSeparator(*cell);
            ASSERT_NE(separator, nullptr);
            // The line must hang on the cell itself, not on its content view.
            EXPECT_EQ(separator->superview().get(), cell.get());
            EXPECT_EQ(separator->frame(), rightToLeft ? c.rightToLeft : c.leftToRight);
            // The margin away from the line's own edge is the flexible one, so a top line stays at
            // the top and a bottom line at the bottom when the cell's height changes.
            EXPECT_EQ(
                separator->autoresizingMask(),
                ui::Autoresizing::FlexibleWidth | (c.top ? ui::Autoresizing::FlexibleBottomMargin
                                                         : ui::Autoresizing::FlexibleTopMargin));
        }
    }
}

// The separator is held from before the second add, so a changed frame on the same pointer shows
// that the view was moved rather than replaced. The plain top is the exception: the centred frame
// from 15 to 305 must survive it.
TEST_F(CellSeparatorsTest, AddingMovesTheSeparatorInPlaceExceptThePlainTop) {
    auto cell = makeCell();
    UITableViewCellExtensions::addCenterTopSeparator(*cell);
    auto top = UITableViewCellExtensions::topSeparator(*cell);
    UITableViewCellExtensions::addTopSeparator(*cell);
    EXPECT_EQ(top->frame(), fnd::Rect(15, 0, 290, 1)) << "the plain top leaves one alone";

    UITableViewCellExtensions::addBottomSeparator(*cell);
    auto bottom = UITableViewCellExtensions::bottomSeparator(*cell);
    UITableViewCellExtensions::addCenterBottomSeparator(*cell);
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell), bottom);
    EXPECT_EQ(bottom->frame(), fnd::Rect(15, 49, 290, 1));
    EXPECT_EQ(separatorCount(*cell), 2u);

    UITableViewCellExtensions::removeTopSeparator(*cell);
    // Removing by the centred name takes away the one bottom separator, whichever add operation
    // placed it last.
    UITableViewCellExtensions::removeCenterBottomSeparator(*cell);
    EXPECT_EQ(UITableViewCellExtensions::topSeparator(*cell), nullptr);
    EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell), nullptr);
    EXPECT_EQ(separatorCount(*cell), 0u);
    // The local pointer keeps the removed view alive, so its detachment can still be checked.
    EXPECT_EQ(top->superview(), nullptr);
}

TEST_F(CellSeparatorsTest, SeparatorsTakeTheCustomColourAndFollowIt) {
    const cg::Color themed(0.5, 0.5, 0.5, 1);
    // The theme colour is set before the separator is added, since the separator is expected to
    // have it straight after the add.
    theme().current().colors["tableViewCellSeparatorColor"] = themed;
    auto cell = makeCell();
    UITableViewCellExtensions::addBottomSeparator(*cell);
    auto bottom = UITableViewCellExtensions::bottomSeparator(*cell);
    EXPECT_EQ(bottom->backgroundColor(), themed);

    const cg::Color custom(0, 1, 0, 1);
    // The separator already exists here, so the setter has to recolour it as well as store the
    // colour for the getter.
    UITableViewCellExtensions::setCustomSeparatorColor(*cell, custom);
    EXPECT_EQ(bottom->backgroundColor(), custom);
    EXPECT_EQ(UITableViewCellExtensions::customSeparatorColor(*cell), custom);
}

// The default of 1 matters to the table's fading pass, which multiplies a cell's visible share by
// this value: at 1 the share is left unchanged.
TEST_F(CellSeparatorsTest, CustomAlphaIsOneUntilSet) {
    auto cell = makeCell();
    EXPECT_DOUBLE_EQ(UITableViewCellExtensions::customAlpaValue(*cell), 1.0);
    UITableViewCellExtensions::setCustomAlpaValue(*cell, 0.4);
    EXPECT_DOUBLE_EQ(UITableViewCellExtensions::customAlpaValue(*cell), 0.4);
    EXPECT_DOUBLE_EQ(cell->contentView()->alpha(), 0.4);
}

}  // namespace
}  // namespace orv
