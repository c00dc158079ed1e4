/*
 * Tests the button through its public calls: the fallback between states, what the label and image
 * view show after state changes, which title wins, and where the parts are laid out. The layout
 * tests call layoutIfNeeded before they read frames, because the button places its parts only in a
 * layout pass. Expected positions are mostly computed from the measured title width rather than
 * written out.
 */
#include "platform/ui/Button.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// A button whose look follows each state change, as bordered buttons do.
class LookButton : public Button {
public:
    using Button::Button;
    // One word per setter call, added after the base class has done its work, so both the order
    // and the number of calls can be checked.
    std::vector<std::string> calls;
    void setEnabled(bool enabled) override {
        Button::setEnabled(enabled);
        calls.push_back(enabled ? "enabled" : "disabled");
    }
    void setSelected(bool selected) override {
        Button::setSelected(selected);
        calls.push_back(selected ? "selected" : "unselected");
    }
    void setHighlighted(bool highlighted) override {
        Button::setHighlighted(highlighted);
        calls.push_back(highlighted ? "highlighted" : "unhighlighted");
    }
};

class ButtonTest : public ::testing::Test {
protected:
    // A member rather than a local: the framework makes a new fixture for each test, so the scope
    // surrounds the whole test body.
    testing::EnvironmentScope scope_;
};

TEST_F(ButtonTest, StateValuesFallBackToTheNormalOnes) {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // The pictures are compared as pointers below, so it matters that they are two objects, not
    // that their pixels differ.
    auto normalPicture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{0, 0, 0, 255}});
    auto disabledPicture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{9, 9, 9, 255}});
    button->setTitle("Save", ControlStates::Normal);
    button->setTitle("Saving", ControlStates::Disabled);
    button->setBackgroundImage(normalPicture, ControlStates::Normal);
    button->setBackgroundImage(disabledPicture, ControlStates::Disabled);

    EXPECT_EQ(button->currentTitle(), "Save");
    // Highlighted has no title of its own, so the normal one answers.
    EXPECT_EQ(button->titleForState(ControlStates::Highlighted), "Save");
    EXPECT_EQ(button->titleLabel()->text(), "Save");
    button->setEnabled(false);
    EXPECT_EQ(button->state(), ControlStates::Disabled);
    EXPECT_EQ(button->currentTitle(), "Saving");
    EXPECT_EQ(button->titleLabel()->text(), "Saving");
    EXPECT_EQ(button->currentBackgroundImage(), disabledPicture);
    // Removed while the button is still disabled, so the fallback has to take effect without a
    // state change.
    button->setTitle(std::nullopt, ControlStates::Disabled);
    EXPECT_EQ(button->currentTitle(), "Save");
    EXPECT_EQ(button->backgroundImageForState(ControlStates::Selected), normalPicture);
}

// Enabling and disabling again shows each state's own title and picture every time, whether
// the states share them or not: a plain title after an attributed one of the same words, no
// title, a picture only one state has.
TEST_F(ButtonTest, EachStateChangeShowsThatStatesTitleAndPicture) {
    const auto picture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{0, 0, 0, 255}});
    // What the label and the image view should report in one state.
    struct Shown {
        std::string text;
        bool attributed;
        bool titleHidden;
        bool hasPicture;
    };
    struct Case {
        const char* name;
        std::function<void(Button&)> setUp;
        Shown enabled;
        Shown disabled;
    };
    // The loop keeps this temporary vector alive, so c stays valid throughout the body.
    for (const Case& c : std::vector<Case>{
             {"one title for both", [](Button& b) { b.setTitle("Next", ControlStates::Normal); },
              {"Next", false, false, false}, {"Next", false, false, false}},
             {"a title of its own when disabled",
              [](Button& b) {
                  b.setTitle("Next", ControlStates::Normal);
                  b.setTitle("Wait", ControlStates::Disabled);
              },
              {"Next", false, false, false}, {"Wait", false, false, false}},
             {"plain, and attributed with the same words when disabled",
              [](Button& b) {
                  b.setTitle("Next", ControlStates::Normal);
                  // The same words on purpose: comparing text alone would miss the change between
                  // plain and attributed.
                  b.setAttributedTitle(fnd::AttributedString("Next"), ControlStates::Disabled);
              },
              {"Next", false, false, false}, {"Next", true, false, false}},
             {"no title when disabled",
              [](Button& b) {
                  b.setTitle("Next", ControlStates::Normal);
                  // An empty string, not none: none would fall back to "Next" and the title would
                  // not be hidden.
                  b.setTitle("", ControlStates::Disabled);
              },
              {"Next", false, false, false}, {"", false, true, false}},
             {"a picture only while disabled",
              [&](Button& b) {
                  b.setTitle("Next", ControlStates::Normal);
                  // Normal has no picture, so the enabled state has nothing to fall back to and
                  // must drop the one shown while disabled.
                  b.setImage(picture, ControlStates::Disabled);
              },
              {"Next", false, false, false}, {"Next", false, false, true}},
         }) {
        SCOPED_TRACE(c.name);
        auto button = Button::buttonWithType(ButtonType::Custom);
        c.setUp(*button);
        // Goes through both states twice, so each is also entered from the other and anything left
        // over from it would show.
        for (const bool enabled : {false, true, false, true}) {
            SCOPED_TRACE(enabled ? "enabled" : "disabled");
            button->setEnabled(enabled);
            const Shown& expected = enabled ? c.enabled : c.disabled;
            EXPECT_EQ(button->titleLabel()->text(), expected.text);
            EXPECT_EQ(button->titleLabel()->attributedText().has_value(), expected.attributed);
            EXPECT_EQ(button->titleLabel()->isHidden(), expected.titleHidden);
            EXPECT_EQ(button->imageView()->image() != nullptr, expected.hasPicture);
            EXPECT_EQ(button->imageView()->isHidden(), !expected.hasPicture);
        }
    }
}

TEST_F(ButtonTest, AttributedTitleWinsOverThePlainOne) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle("plain", ControlStates::Normal);
    // The lookup for attributed titles does not turn to the plain ones.
    EXPECT_FALSE(button->attributedTitleForState(ControlStates::Normal).has_value());
    button->setAttributedTitle(fnd::AttributedString("rich"), ControlStates::Normal);
    EXPECT_EQ(button->titleLabel()->text(), "rich");
    // A system button's title takes the tint.
    EXPECT_EQ(button->titleLabel()->textColor(), button->tintColor());
    // No title colour is set, so the new tint has to reach the label through tintColorDidChange.
    button->setTintColor(cg::Color(1, 0, 0));
    EXPECT_EQ(button->titleLabel()->textColor(), cg::Color(1, 0, 0));
}

TEST_F(ButtonTest, OverriddenStateSettersAreTheOnesCalled) {
    auto button = create<LookButton>();
    // Called through the base class, so the overrides run only if the setters are virtual.
    Control& control = *button;
    control.setEnabled(false);
    control.setSelected(true);
    control.setHighlighted(true);
    // Compares the whole list, so a setter that called another one or ran twice would fail here
    // too.
    EXPECT_EQ(button->calls, (std::vector<std::string>{"disabled", "selected", "highlighted"}));
    // The three flags add up to one combined state; none replaces another.
    EXPECT_EQ(button->state(),
              ControlStates::Disabled | ControlStates::Selected | ControlStates::Highlighted);
}

TEST_F(ButtonTest, ContentIsLaidOutImageBeforeTitle) {
    auto button = create<Button>(fnd::Rect(0, 0, 200, 44));
    // 400 pixels for 20 by 20.
    auto picture = cg::Image::imageWithPixels(20, 20, std::vector<cg::Pixel>(400));
    button->setImage(picture, ControlStates::Normal);
    button->setTitle("abcd", ControlStates::Normal);  // 4 x 9 = 36 wide in the fixed measurer
    button->layoutIfNeeded();
    const double titleWidth = button->titleLabel()->frame().width();
    // With a 36 wide title, x is (200 - 20 - 36) / 2 = 72; y is (44 - 20) / 2 = 12.
    EXPECT_EQ(button->imageView()->frame(), fnd::Rect((200 - 20 - titleWidth) / 2, 12, 20, 20));
    EXPECT_EQ(button->titleLabel()->frame().origin.x, cg::maxX(button->imageView()->frame()));
    // There are no insets and no background yet, so the width is just the sum of the two parts.
    EXPECT_EQ(button->intrinsicContentSize().width, 20 + titleWidth);

    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // The second number is the left inset, so left-aligned content starts at 10.
    button->setContentEdgeInsets({0, 10, 0, 0});
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().origin.x, 10);
}

// Title insets take room from the space the title may fill and move it; a title that still fits
// keeps its whole width (a selector title with room kept for an arrow on its right).
TEST_F(ButtonTest, TitleInsetsMoveATitleThatFitsWithoutCuttingIt) {
    // Room for the expected 36 of the title and 24 to spare.
    auto button = create<Button>(fnd::Rect(0, 0, 36 + 24, 44));
    button->setTitle("abcd", ControlStates::Normal);
    button->layoutIfNeeded();
    const double titleWidth = button->titleLabel()->frame().width();
    // A title of no width would make the checks below pass or fail for the wrong reason.
    ASSERT_GT(titleWidth, 0);
    // Sized again from the measured width, so that exactly 24 are spare whatever the title
    // measures.
    button->setFrame(fnd::Rect(0, 0, titleWidth + 24, 44));
    button->setTitleEdgeInsets(cg::EdgeInsets{0, 0, 0, 22});
    button->layoutIfNeeded();
    EXPECT_EQ(button->titleLabel()->frame().width(), titleWidth);
    // The spare 24 puts a centred title at 12, and the right inset of 22 moves it back by 11, to
    // 1. As 22 is less than 24, nothing is cut.
    EXPECT_EQ(button->titleLabel()->frame().origin.x, (24 - 22) / 2.0);

    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button->setTitleEdgeInsets(cg::EdgeInsets{0, 5, 0, 0});
    button->layoutIfNeeded();
    // Left-aligned, the title moves by the whole left inset, not by half of it.
    EXPECT_EQ(button->titleLabel()->frame().origin.x, 5);
    EXPECT_EQ(button->titleLabel()->frame().width(), titleWidth);

    // Without the room the insets ask for, the title is cut to what is left.
    button->setTitleEdgeInsets(cg::EdgeInsets{0, 0, 0, 30});
    button->layoutIfNeeded();
    // The inset asks for 6 more than the spare 24, so a title of 36 shrinks to 30.
    EXPECT_EQ(button->titleLabel()->frame().width(), titleWidth + 24 - 30);
}

}  // namespace
}  // namespace ui
