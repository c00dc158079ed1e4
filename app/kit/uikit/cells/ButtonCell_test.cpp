/*
 * Tests ButtonCell along with SwitchCell and SwitchDetailCell, on cells loaded from their layouts
 * at 320 by 50. Each test changes a cell or the theme, lets the cell update where needed, and
 * reads the result from its button, label, constraint or handler. Known theme colours are set up
 * by the fixture, and touches are imitated by sending control events directly to the controls.
 */
#include "app/kit/uikit/cells/ButtonCell.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/cells/OVCellViewModel.h"
#include "app/kit/uikit/cells/SwitchDetailCell.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

class ActionCellsTest : public testing::UIKitTest {
protected:
    // All six colours differ, so a style that picks the wrong one is caught.
    ActionCellsTest() {
        auto& colors = theme().current().colors;
        colors["deleteButtonColor"] = cg::Color(0.9, 0.2, 0.2, 1);
        colors["deleteButtonTextColor"] = cg::Color(1, 1, 1, 1);
        colors["restoreButtonColor"] = cg::Color(0.2, 0.6, 0.3, 1);
        colors["restoreButtonTextColor"] = cg::Color(0.95, 0.95, 0.95, 1);
        colors["neutralValueColor"] = cg::Color(0.8, 0.8, 0.8, 1);
        colors["neutralSumTextColor"] = cg::Color(0.2, 0.2, 0.2, 1);
    }

    // The cell type has to be named in the call, since there is no argument to deduce it from. The
    // cell comes back already laid out, so later changes are followed by setNeedsLayout() before
    // layoutIfNeeded().
    template <typename Cell>
    std::shared_ptr<Cell> layoutCell() {
        auto cell = ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
        cell->setFrame({0, 0, 320, 50});
        cell->layoutIfNeeded();
        return cell;
    }
};

TEST_F(ActionCellsTest, StylesColourTheButtonAndDeleteNamesIt) {
    // These two differ from the theme colours above, so it shows whether a style has replaced
    // them.
    const cg::Color screenBackground(0.3, 0.3, 0.9, 1);
    const cg::Color screenText(0.5, 0.5, 0.5, 1);
    struct Case {
        int32_t style;
        std::string title;
        cg::Color background;
        cg::Color titleColor;
    };
    // Only style 0 changes the title, 2 and 3 share their colours, and 7 matches no style, so
    // everything the screen set has to stay.
    const std::vector<Case> cases = {
        {0, localizedText("DeleteShortButtonTitle"), UIColorOrvane::deleteButtonColor(),
         UIColorOrvane::deleteButtonTextColor()},
        {1, "Restore", UIColorOrvane::restoreButtonColor(),
         UIColorOrvane::restoreButtonTextColor()},
        {2, "Restore", UIColorOrvane::neutralValueColor(), UIColorOrvane::neutralSumTextColor()},
        {3, "Restore", UIColorOrvane::neutralValueColor(), UIColorOrvane::neutralSumTextColor()},
        {7, "Restore", screenBackground, screenText},
    };
    // The expected title comes from the same lookup the cell uses, so this fixed text makes sure
    // that the lookup really found a translation.
    EXPECT_EQ(cases[0].title, "Delete");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        auto cell = layoutCell<ButtonCell>();
        auto button = cell->button();
        // Title and colours are set before the style, so the checks show exactly what the style
        // overwrites.
        button->setTitle("Restore", ui::ControlStates::Normal);
        button->setBackgroundColor(screenBackground);
        button->setTitleColor(screenText, ui::ControlStates::Normal);
        cell->setStyle(c.style);
        EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), c.title);
        EXPECT_EQ(button->backgroundColor(), c.background);
        EXPECT_EQ(button->titleColorForState(ui::ControlStates::Normal), c.titleColor);
        EXPECT_EQ(cell->style(), c.style);
    }
    // A theme change applies the style again.
    auto cell = layoutCell<ButtonCell>();
    cell->setStyle(1);
    // Changing the theme's table does not reach the button by itself; applyTheme() has to read the
    // colour again.
    theme().current().colors["restoreButtonColor"] = cg::Color(0.1, 0.1, 0.1, 1);
    cell->applyTheme();
    EXPECT_EQ(cell->button()->backgroundColor(), cg::Color(0.1, 0.1, 0.1, 1));
}

TEST_F(ActionCellsTest, ButtonWidthOnlyGrows) {
    auto cell = layoutCell<ButtonCell>();
    cell->configureForViewModel([] {
        OVButtonCellViewModel model;
        model.setButtonTitle("Connect");
        return model;
    }());
    auto button = cell->button();
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), "Connect");
    // Seven characters of the title font, with the 15-point content insets.
    double title = BaseTableCell::measuredTextWidth("Connect", button->titleLabel()->font());
    EXPECT_DOUBLE_EQ(cell->buttonWidth(), std::round(title + 30) + 1);

    cell->setButtonWidth(120);
    // The smaller width comes second and must not shrink the button: the larger of 90 and 120
    // stays.
    cell->setButtonWidth(90);
    EXPECT_DOUBLE_EQ(cell->buttonWidthConstraint()->constant(), 120);
    // The default high priority, below the 1000 of a required constraint.
    EXPECT_DOUBLE_EQ(cell->buttonWidthConstraint()->priority(), 750);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->frame().size.width, 120);
}

TEST_F(ActionCellsTest, AlignmentPinsTheButtonToAnEdge) {
    struct Case {
        int64_t alignment;
        bool bottom, top;
        double x;  // of a 120-point button
    };
    // Centred gives x 100 and trailing gives 185. The last two rows add a vertical pin, so that
    // moving the button along one axis is seen not to disturb the other.
    const std::vector<Case> cases = {
        {ButtonCell::Leading, false, false, 15},
        {ButtonCell::Centred, false, false, (320 - 120) / 2.0},
        {ButtonCell::Trailing, true, false, 320 - 15 - 120},
        {ButtonCell::Leading, false, true, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        auto cell = layoutCell<ButtonCell>();
        // Gives the button a known width, on which each expected x depends.
        cell->setButtonWidth(120);
        cell->setAligment(c.alignment);
        cell->setBottomVerticallyAlignment(c.bottom);
        cell->setTopVerticallyAlignment(c.top);
        cell->updateConstraintsIfNeeded();
        // Repeating the update has to leave the same result, with no second set of constraints.
        cell->updateConstraintsIfNeeded();
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        fnd::Rect frame = cell->button()->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, c.x);
        if (c.bottom) {
            EXPECT_DOUBLE_EQ(frame.origin.y + frame.size.height, 50);
        } else if (c.top) {
            EXPECT_DOUBLE_EQ(frame.origin.y, 0);
        } else {
            // Without a pin the layout's own vertical position remains, 5 points from the top.
            EXPECT_DOUBLE_EQ(frame.origin.y, 5);
        }
    }
}

TEST_F(ActionCellsTest, TapsAndFlipsReachTheirHandlersWhenSet) {
    auto cell = layoutCell<ButtonCell>();
    cell->button()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);  // no handler
    int taps = 0;
    cell->setButtonTap([&] { ++taps; });
    cell->button()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(taps, 1);

    auto row = layoutCell<SwitchCell>();
    row->switchControl()->setOn(true);
    // This flip comes before the handler is set, so it has to be dropped: only the later false may
    // end up in the list.
    row->switchControl()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    std::vector<bool> flips;
    row->setReturnHandler([&](bool on) { flips.push_back(on); });
    row->switchControl()->setOn(false);
    row->switchControl()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    EXPECT_EQ(flips, std::vector<bool>{false});
}

// A long title ends as far before the control as it starts from the edge;
// the control is the indicator while that shows.
TEST_F(ActionCellsTest, SwitchTitleIsCutBeforeTheVisibleControl) {
    auto cell = layoutCell<SwitchCell>();
    auto label = cell->textLabel();
    label->setText("Short");
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    const double shortWidth = label->frame().size.width;
    // A title that fits simply ends before the switch; only the long one below is cut.
    EXPECT_LT(label->frame().origin.x + shortWidth, cell->switchControl()->frame().origin.x);

    label->setText(std::string(60, 'w'));
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    const double labelX = label->frame().origin.x;
    // The label starts at labelX and ends labelX before the control. With labelX 15 and the switch
    // at 250 the width is 250 - 30 = 220, so the text ends at 235.
    EXPECT_DOUBLE_EQ(label->frame().size.width,
                     cell->switchControl()->frame().origin.x - 2 * labelX);

    cell->activityIndicator()->setHidden(false);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // If both controls had the same x, the next check would pass even if the label still followed
    // the switch.
    ASSERT_NE(cell->activityIndicator()->frame().origin.x, cell->switchControl()->frame().origin.x);
    EXPECT_DOUBLE_EQ(label->frame().size.width,
                     cell->activityIndicator()->frame().origin.x - 2 * labelX);
}

TEST_F(ActionCellsTest, SwitchDetailMovesTheTitleUpForItsDetail) {
    auto cell = layoutCell<SwitchDetailCell>();
    // No detail text yet, so the title sits at the vertical centre with an offset of 0.
    EXPECT_DOUBLE_EQ(cell->titleCenterConstraint.lock()->constant(), 0);
    cell->detailLabel.lock()->setText("Every month");
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    // A negative offset moves the title up, here by 10 points, to make room for the detail line.
    EXPECT_DOUBLE_EQ(cell->titleCenterConstraint.lock()->constant(), -10);
    // Emptying the detail has to bring the title back to the centre, so the offset is worked out
    // afresh at each layout and does not add up.
    cell->detailLabel.lock()->setText("");
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(cell->titleCenterConstraint.lock()->constant(), 0);
}

}  // namespace
}  // namespace orv
