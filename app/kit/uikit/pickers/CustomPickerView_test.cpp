/*
 * Drives the list picker from selection in code through a user's spin to an emptied list, then
 * checks the colouring of the selection lines on a plain picker view.
 */
#include "app/kit/uikit/pickers/CustomPickerView.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/pickers/PickerViewExtensions.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Label.h"

namespace orv {
namespace {

class CustomPickerViewTest : public testing::UIKitTest {
protected:
    // The values are one higher than their rows: value 3 sits in row 2. A mix-up of the two would
    // therefore show in the results.
    static std::vector<PickerItem> periods() {
        return {{"This month", fnd::Value(1)},
                {"Last month", fnd::Value(2)},
                {"This year", fnd::Value(3)}};
    }
};

TEST_F(CustomPickerViewTest, SelectsByObjectAndHandsTheChoiceBack) {
    auto picker = ui::create<CustomPickerView>(fnd::Rect(0, 0, 320, 216), periods());
    picker->layoutIfNeeded();
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 3);
    // The width is the frame's 320 less the inset of 30.
    EXPECT_EQ(picker->rowSizeForComponent(0), fnd::Size(290, 40));
    picker->selectObject(fnd::Value(3));
    EXPECT_EQ(picker->selectedObject(), fnd::Value(3));
    // A value no row carries leaves the selection alone.
    picker->selectObject(fnd::Value(15));
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);

    std::vector<fnd::Value> chosen;
    picker->setReturnHandler([&](const fnd::Value& object) { chosen.push_back(object); });
    // Spinning acts as the user's choice and so reaches the return handler, which gets the row's
    // value 2 and not its number 1.
    picker->spinToRow(1, 0);
    EXPECT_EQ(chosen, std::vector<fnd::Value>{fnd::Value(2)});
    auto label = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(1, 0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Last month");
    EXPECT_EQ(label->textAlignment(), fnd::TextAlignment::Center);

    // Row 1 was selected before the rows went, so this checks that a selection from the old list
    // gives no value.
    picker->setDataArray({});
    EXPECT_FALSE(picker->selectedObject());
}

TEST_F(CustomPickerViewTest, SelectionLinesTakeTheColour) {
    auto picker = ui::create<ui::PickerView>(fnd::Rect(0, 0, 320, 216));
    picker->layoutIfNeeded();
    // The lines are found by their place among the subviews, so the picker is laid out first, and
    // this check stops the test before an index could run past the end.
    ASSERT_GT(picker->subviews().size(), 2u);
    const cg::Color red(1, 0, 0);
    PickerViewExtensions::customizeSelectionIndicatorWithColor(*picker, red);
    EXPECT_EQ(picker->subviews()[1]->backgroundColor(), red);
    EXPECT_EQ(picker->subviews()[2]->backgroundColor(), red);
    // The first subview isn't a line and must keep its colour.
    EXPECT_NE(picker->subviews()[0]->backgroundColor(), red);
    // The lines edge the selection band across the middle.
    EXPECT_LT(picker->subviews()[1]->frame().origin.y, 108);
    // The picker is 216 points high, so its middle is at 108, with one line above it and one
    // below.
    EXPECT_GT(picker->subviews()[2]->frame().origin.y, 108);
}

}  // namespace
}  // namespace orv
