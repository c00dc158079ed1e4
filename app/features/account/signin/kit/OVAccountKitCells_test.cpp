// The password field and cell and the avatar row, laid out and measured with the drawing text
// measurer (Pango on Cairo), as the account forms use them.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/features/account/signin/kit/OVAccountKitCells.h"
#include "app/features/account/signin/kit/OVPasswordCell.h"
#include "app/features/account/signin/kit/UserImageTableViewCell.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Reads the same shared measurer as the field does, so expected heights can be compared with the
// field's own without a tolerance.
double lineHeight(const fnd::Font& font) { return fnd::TextMeasurer::shared()->metricsForFont(font).lineHeight; }

class AccountKitCellsTest : public testing::UIKitTest {
protected:
    AccountKitCellsTest() : UIKitTest(Measurer::Drawing) {}

    void SetUp() override {
        // Both cell helpers below instantiate a layout by its class name, so the layouts have to
        // be registered before any test body runs.
        registerAccountKitCells();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
    }
    void TearDown() override { window_.reset(); }

    // A password row from its layout, in the window, 320 points wide.
    std::shared_ptr<OVPasswordCell> passwordCell() {
        auto objects = ui::Layouts::instantiate(OVPasswordCell::kClassName, nullptr);
        auto cell = std::dynamic_pointer_cast<OVPasswordCell>(objects->at(0));
        EXPECT_TRUE(cell && cell->passwordField());
        cell->setFrame({0, 0, 320, 50});
        window_->addSubview(cell);
        // The typing helper is given this identifier, "pw", to say which field receives the text.
        cell->passwordField()->setAccessibilityIdentifier("pw");
        // Lays the row out at once, so that a test reads real frames rather than those from before
        // the constraints were applied.
        cell->layoutIfNeeded();
        return cell;
    }
    std::shared_ptr<UserImageTableViewCell> avatarCell() {
        auto objects = ui::Layouts::instantiate(UserImageTableViewCell::kClassName, nullptr);
        auto cell = std::dynamic_pointer_cast<UserImageTableViewCell>(objects->at(0));
        EXPECT_TRUE(cell);
        cell->setFrame({0, 0, 320, 77});
        window_->addSubview(cell);
        cell->layoutIfNeeded();
        return cell;
    }

    std::shared_ptr<ui::Window> window_;
};

TEST_F(AccountKitCellsTest, TheEyeButtonShowsOnlyWhileEditingAndFlipsSecureEntry) {
    // Only the field is kept here. Its row stays in the window as a subview after the temporary
    // pointer to it is gone.
    auto field = passwordCell()->passwordField();
    auto button = std::dynamic_pointer_cast<ui::Button>(field->rightView());
    ASSERT_TRUE(button);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(button->frame().size, fnd::Size(24, 24));
    // A layout pass goes before each look at the button's visibility, here and after editing
    // begins and ends.
    field->layoutIfNeeded();
    EXPECT_TRUE(button->isHidden()) << "not editing yet";

    ASSERT_TRUE(ui::testing::type("pw", "Secret1"));
    field->layoutIfNeeded();
    EXPECT_FALSE(button->isHidden());
    EXPECT_TRUE(button->isSelected()) << "selected (the \"showPassword\" picture) while the text is hidden";

    struct Step {
        bool secureAfter;
    };
    // Entry starts secure, so the first tap shows the text, the second hides it and the third
    // shows it again. The selected state has to agree after each tap, since it picks the picture.
    for (const Step step : {Step{false}, Step{true}, Step{false}}) {
        ui::testing::tap(button);
        EXPECT_EQ(field->isSecureTextEntry(), step.secureAfter);
        EXPECT_EQ(button->isSelected(), step.secureAfter);
    }
    // Ends editing with the text showing, which proves that the button goes away because of the
    // editing state and not because of secure entry.
    field->resignFirstResponder();
    field->layoutIfNeeded();
    EXPECT_TRUE(button->isHidden());
    EXPECT_EQ(field->text(), "Secret1") << "the eye never touches the text";
}

// The caption floats above the text only while both are there; the text moves down by one
// caption line then, and the intrinsic height always holds both lines.
TEST_F(AccountKitCellsTest, TheCaptionShowsWithTextAndMovesTheTextDown) {
    auto cell = passwordCell();
    auto field = cell->passwordField();
    std::vector<std::string> heard;
    field->setTextDidChangeHandler([&](const std::string& text) { heard.push_back(text); });
    const double caption = lineHeight(UIFontOrvane::floatingLabelFont());
    // The same sum and rounding as in intrinsicContentSize(): line heights of 20.4 and 14.3 would
    // give 34, not 35.
    const double expectedHeight = std::floor(lineHeight(field->font()) + caption);
    // Compared before any caption is set, to show that the room for it is kept from the start.
    EXPECT_EQ(field->intrinsicContentSize().height, expectedHeight);
    ASSERT_GT(caption, 0);

    const fnd::Rect bounds(0, 0, 290, 40);
    // The text area without a caption, kept as the base for the later comparisons. The bounds are
    // fixed numbers, so the field's own frame plays no part.
    const fnd::Rect plain = field->textRectForBounds(bounds);
    cell->setCaptionText("Medium");
    EXPECT_EQ(cell->captionText(), "Medium");
    EXPECT_TRUE(field->captionLabel()->isHidden()) << "an empty field shows only its placeholder";

    ASSERT_TRUE(ui::testing::type("pw", "a"));
    EXPECT_FALSE(field->captionLabel()->isHidden());
    const fnd::Rect lowered = field->textRectForBounds(bounds);
    // The top moves down by the caption's line and the height shrinks by as much, so the bottom
    // edge stays where it was.
    EXPECT_DOUBLE_EQ(lowered.origin.y, plain.origin.y + caption);
    EXPECT_DOUBLE_EQ(lowered.size.height, plain.size.height - caption);
    EXPECT_EQ(field->intrinsicContentSize().height, expectedHeight);
    field->layoutIfNeeded();
    const fnd::Rect label = field->captionLabel()->frame();
    EXPECT_DOUBLE_EQ(label.origin.y, 0);
    // The label's trailing constraint keeps this space free for the button; half a point of slack
    // is allowed.
    EXPECT_LE(label.origin.x + label.size.width, field->bounds().size.width - OVPasswordField::kCaptionTrailingSpace + 0.5);

    // Removes the only character, so the one edit both hides the caption and gives the handler an
    // empty string.
    ASSERT_TRUE(ui::testing::deleteBackward());
    EXPECT_TRUE(field->captionLabel()->isHidden());
    EXPECT_DOUBLE_EQ(field->textRectForBounds(bounds).origin.y, plain.origin.y);
    EXPECT_DOUBLE_EQ(field->textRectForBounds(bounds).size.height, plain.size.height);
    // Exactly two entries: setting the caption in between is not an edit and reports nothing.
    EXPECT_EQ(heard, (std::vector<std::string>{"a", ""})) << "the last deletion reports the empty text";

    // A field that has text shows a caption as soon as one is set; an empty caption hides.
    ASSERT_TRUE(ui::testing::type("pw", "xy"));
    // The text "xy" stays in place from here on, so the caption alone decides whether its label
    // shows.
    cell->setCaptionText("");
    EXPECT_TRUE(field->captionLabel()->isHidden());
    cell->setCaptionText("Strong");
    EXPECT_FALSE(field->captionLabel()->isHidden());
}

TEST_F(AccountKitCellsTest, TheTintRecoloursTextButtonAndCaption) {
    auto cell = passwordCell();
    auto field = cell->passwordField();
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    const cg::Color red(0.8, 0.1, 0.1, 1);
    // Set on the row, not on the field: the colour passes down the view tree, and the field's
    // tintColorDidChange() then paints its parts.
    cell->setTintColor(red);
    EXPECT_EQ(field->textColor(), red);
    EXPECT_EQ(field->rightView()->tintColor(), red);
    EXPECT_EQ(field->captionLabel()->textColor(), red);
    EXPECT_EQ(field->captionLabel()->tintColor(), red);
    // The caption's own colour (the strength's) may then be set apart from the tint.
    const cg::Color green(0.1, 0.7, 0.2, 1);
    // Has to follow the tint, because a tint change writes the caption's text colour again.
    cell->setCaptionTextColor(green);
    EXPECT_EQ(cell->captionTextColor(), green);
    EXPECT_EQ(field->textColor(), red);
}

// A picture drawn into the 62-point circle: filled whatever its shape, centred, the corners
// outside the circle left clear.
TEST_F(AccountKitCellsTest, TheAvatarIsFilledIntoACircleOrTheStandardPicture) {
    auto cell = avatarCell();
    auto picture = cell->userImageView.lock();
    ASSERT_TRUE(picture);
    UserImageTableViewCellViewModel none;
    // A model with no avatar set must fall back to the standard picture.
    cell->configureForCellViewModel(none);
    EXPECT_EQ(picture->image(), cg::Image::imageNamed("image-avatar"));

    struct Case {
        const char* name;
        fnd::Size size;
    };
    // One picture wider than the circle, one taller and one of its exact size. With its
    // proportions kept, 300 × 100 fills 62 points of height at 186 × 62, so 62 points fall away on
    // either side.
    for (const Case c : {Case{"wide", {300, 100}}, Case{"tall", {80, 240}}, Case{"square", {62, 62}}}) {
        SCOPED_TRACE(c.name);
        auto context = cg::Context::createBitmap(c.size, 1, true);
        ASSERT_TRUE(context);
        // Solid blue to every edge, so a clear pixel in the result comes from the circle's
        // clipping and not from the source.
        context->setFillColor(cg::Color(0, 0, 1, 1));
        context->fillRect(fnd::Rect(0, 0, c.size.width, c.size.height));
        UserImageTableViewCellViewModel model;
        model.setAvatarImage(context->makeImage());
        cell->configureForCellViewModel(model);
        const auto shown = picture->image();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->size(), fnd::Size(62, 62));
        // Taken from the pixel width, so the probes hold at other scales too. At 62 pixels the
        // middle is 31 and the side probe below is at 2 × 31 - 3 = 59.
        const int middle = shown->pixelWidth() / 2;
        EXPECT_EQ(shown->pixelAt(middle, middle), (cg::Pixel{0, 0, 255, 255})) << "filled in the middle";
        EXPECT_EQ(shown->pixelAt(middle, 2).alpha, 255) << "filled to the top edge";
        EXPECT_EQ(shown->pixelAt(middle * 2 - 3, middle).alpha, 255) << "filled to the side edge";
        // At 62 pixels this corner lies about 42 from the centre, well beyond the radius of 31.
        EXPECT_EQ(shown->pixelAt(1, 1).alpha, 0) << "no background outside the circle";
    }
    cell->layoutIfNeeded();
    // Checked after layout, against the view's actual height, so the view is round whatever height
    // the row gives it.
    EXPECT_DOUBLE_EQ(picture->layer()->cornerRadius(), picture->bounds().size.height / 2);
}

TEST_F(AccountKitCellsTest, TheCaptionAndItsBadgeHideTogetherAndFollowTheTheme) {
    auto cell = avatarCell();
    auto badge = cell->labelBackgroundView.lock();
    auto label = cell->label.lock();
    cell->setLabelText("Edit");
    // Hides, shows and hides again, so both views are checked in both directions.
    for (const bool hide : {true, false, true}) {
        cell->hideLabel(hide);
        EXPECT_EQ(label->isHidden(), hide);
        EXPECT_EQ(badge->isHidden(), hide);
    }
    EXPECT_DOUBLE_EQ(badge->layer()->cornerRadius(), UserImageTableViewCell::kBadgeCornerRadius);
    EXPECT_TRUE(cell->userImageView.lock()->clipsToBounds());

    const cg::Color tint(0.2, 0.3, 0.9, 1), caption(0.95, 0.95, 0.2, 1);
    // Both colours go into the current theme before applyTheme() runs, so the row has to pick up
    // the new values and cannot pass with the ones it took when it was made.
    theme().current().namedColors["tintColor"] = tint;
    theme().current().colors["dateRangeFocusedTextColor"] = caption;
    theme().switchToTheme(theme().currentTheme());
    cell->applyTheme();
    EXPECT_EQ(badge->backgroundColor(), tint);
    EXPECT_EQ(label->textColor(), caption);
}

}  // namespace
}  // namespace orv
