/*
 * Checks that a placeholder keeps the font and theme colour in force when it was set, and that
 * clearing it removes both its text and its attributed form.
 */
#include "app/kit/uikit/pickers/OVTextField.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

namespace orv {
namespace {

class OVTextFieldTest : public testing::UIKitTest {};

TEST_F(OVTextFieldTest, PlaceholderTakesTheFontAndLightColourOfItsTime) {
    const cg::Color light(0.6, 0.6, 0.65, 1);
    // The colour goes into the theme before the placeholder is set, because it is read during that
    // call.
    theme().current().colors["budgetLightTextColor"] = light;
    auto field = ui::create<OVTextField>(fnd::Rect(0, 0, 200, 30));
    field->setFont(fnd::Font::systemFontOfSize(13));
    field->setPlaceholder(std::optional<std::string>("Amount"));
    EXPECT_EQ(field->placeholder(), "Amount");
    ASSERT_TRUE(field->attributedPlaceholder());
    const auto attributes = field->attributedPlaceholder()->attributesAtIndex(0);
    EXPECT_EQ(attributes.font, fnd::Font::systemFontOfSize(13));
    EXPECT_EQ(cg::Color(*attributes.foregroundColor), light);

    // A later font does not restyle the placeholder.
    field->setFont(fnd::Font::systemFontOfSize(20));
    EXPECT_EQ(field->attributedPlaceholder()->attributesAtIndex(0).font,
              fnd::Font::systemFontOfSize(13));

    // None must empty the attributed text too, since placeholder() looks there before it falls
    // back to the base field.
    field->setPlaceholder(std::nullopt);
    EXPECT_EQ(field->placeholder(), "");
    EXPECT_FALSE(field->attributedPlaceholder());
}

}  // namespace
}  // namespace orv
