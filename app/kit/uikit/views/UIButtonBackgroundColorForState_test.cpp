/*
 * Checks the button helpers by setting something for one control state and reading it back from
 * the button. Backgrounds are judged by the size, scale and pixel of the stored picture, titles by
 * the attributes at chosen character positions. Buttons with no attributed title, or an empty one,
 * must come through a resize unchanged.
 */
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"

namespace orv {
namespace {

class UIButtonBackgroundColorForStateTest : public testing::UIKitTest {};

TEST_F(UIButtonBackgroundColorForStateTest, ABackgroundColourIsAOnePointPictureForItsState) {
    auto button = ui::create<ui::Button>(fnd::Rect(0, 0, 80, 30));
    UIButtonBackgroundColorForState::ov_setBackgroundColor(*button, cg::Color(0, 0.5, 1),
                                                           ui::ControlStates::Disabled);
    // Only Disabled was given a picture, so Normal must still have none.
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStates::Normal), nullptr);
    auto image = button->backgroundImageForState(ui::ControlStates::Disabled);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), fnd::Size(1, 1));
    EXPECT_EQ(image->scale(), 1);
    // The green part 0.5 becomes 0.5 * 255 = 127.5, which is expected as 128 after rounding.
    EXPECT_EQ(image->pixelAt(0, 0), (cg::Pixel{0, 128, 255, 255}));
}

TEST_F(UIButtonBackgroundColorForStateTest, AttributedTitlesTakeTheNewSizeInEveryRun) {
    auto button = ui::create<ui::Button>();
    fnd::TextAttributes big;
    big.font = fnd::Font::boldSystemFontOfSize(20);
    big.foregroundColor = fnd::Color{1, 0, 0, 1};
    fnd::TextAttributes small;
    small.font = fnd::Font::systemFontOfSize(12);
    fnd::AttributedString title("Pay ", big);
    // "Pay " fills positions 0 to 3, so the second run begins at 4, the position read below to
    // check that run.
    title.appendAttributedString(fnd::AttributedString("now", small));
    button->setAttributedTitle(title, ui::ControlStates::Normal);

    UIButtonBackgroundColorForState::ov_setAttributedTitleFontSize(*button, 15,
                                                                   ui::ControlStates::Normal);
    auto resized = button->attributedTitleForState(ui::ControlStates::Normal);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->string(), "Pay now");
    // The first run goes from 20 to 15 points but must stay bold and red; only the size may
    // change.
    EXPECT_EQ(resized->attributesAtIndex(0).font, fnd::Font::boldSystemFontOfSize(15));
    EXPECT_EQ(resized->attributesAtIndex(0).foregroundColor, big.foregroundColor);
    EXPECT_EQ(resized->attributesAtIndex(4).font, fnd::Font::systemFontOfSize(15));

    // The title label's size.
    button->titleLabel()->setFont(fnd::Font::systemFontOfSize(11));
    UIButtonBackgroundColorForState::ov_updateAttributedTitleFontSizeForState(
        *button, ui::ControlStates::Normal);
    // The title was at 15 points from the earlier resize, so finding 11 here proves that the size
    // came from the label's font, with bold kept again.
    EXPECT_EQ(button->attributedTitleForState(ui::ControlStates::Normal)->attributesAtIndex(0).font,
              fnd::Font::boldSystemFontOfSize(11));
}

TEST_F(UIButtonBackgroundColorForStateTest, AButtonWithoutAnAttributedTitleIsLeftAlone) {
    auto button = ui::create<ui::Button>();
    button->setTitle("Plain", ui::ControlStates::Normal);
    UIButtonBackgroundColorForState::ov_setAttributedTitleFontSize(*button, 15,
                                                                   ui::ControlStates::Normal);
    // A plain title must not be turned into an attributed one, so the attributed slot stays
    // without a value.
    EXPECT_EQ(button->attributedTitleForState(ui::ControlStates::Normal), std::nullopt);
    EXPECT_EQ(button->titleForState(ui::ControlStates::Normal), "Plain");

    button->setAttributedTitle(fnd::AttributedString(""), ui::ControlStates::Normal);
    UIButtonBackgroundColorForState::ov_setAttributedTitleFontSize(*button, 15,
                                                                   ui::ControlStates::Normal);
    // An empty attributed title is different from none: it remains stored as an empty string and
    // does not become nullopt.
    EXPECT_EQ(button->attributedTitleForState(ui::ControlStates::Normal),
              fnd::AttributedString(""));
}

}  // namespace
}  // namespace orv
