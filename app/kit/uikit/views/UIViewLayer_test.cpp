/*
 * Checks the border, layout direction and theme helpers on freshly made views, starting from their
 * defaults so that a change can be put down to the setter under test.
 */
#include "app/kit/uikit/views/UIViewLayer.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

class UIViewLayerTest : public testing::UIKitTest {};

TEST_F(UIViewLayerTest, SettingTheBorderColourAlsoGivesABorder) {
    auto view = ui::create<ui::View>();
    // Starts at 0, so the width of 1 below comes from setting the colour.
    EXPECT_EQ(view->layer()->borderWidth(), 0);
    UIViewLayer::setLayerBorderColor(*view, cg::Color(1, 0, 0));
    EXPECT_EQ(view->layer()->borderColor(), cg::Color(1, 0, 0));
    EXPECT_EQ(view->layer()->borderWidth(), 1);
    EXPECT_EQ(UIViewLayer::layerBorderColor(*view), cg::Color(1, 0, 0));
}

TEST_F(UIViewLayerTest, RightToLeftFollowsTheSemanticAttributeAndTheLanguage) {
    struct Case {
        ui::SemanticContentAttribute attribute;
        bool rightToLeftLanguage;
        bool expected;
    };
    using A = ui::SemanticContentAttribute;
    // Unspecified follows the language. The two forced attributes are each paired with the
    // opposite language to show that they override it, and Playback stays left to right even in a
    // right-to-left language.
    const Case cases[] = {
        {A::Unspecified, false, false},     {A::Unspecified, true, true},
        {A::ForceLeftToRight, true, false}, {A::ForceRightToLeft, false, true},
        {A::Playback, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.attribute));
        auto environment = ui::Environment::phone();
        environment.layoutDirection = c.rightToLeftLanguage
                                          ? ui::UserInterfaceLayoutDirection::RightToLeft
                                          : ui::UserInterfaceLayoutDirection::LeftToRight;
        // Each case installs its own environment before making its view, so no case depends on the
        // direction left by the one before.
        setEnvironment(environment);
        auto view = ui::create<ui::View>();
        view->setSemanticContentAttribute(c.attribute);
        EXPECT_EQ(UIViewLayer::isRightToLeftLayoutDirection(*view), c.expected);
    }
}

TEST_F(UIViewLayerTest, TheThemeVariantStaysWithItsView) {
    auto view = ui::create<ui::View>();
    auto other = ui::create<ui::View>();
    EXPECT_EQ(UIViewLayer::theme(*view), 0);
    UIViewLayer::setTheme(*view, 3);
    EXPECT_EQ(UIViewLayer::theme(*view), 3);
    // The number is held per view: setting 3 on one leaves the other at 0.
    EXPECT_EQ(UIViewLayer::theme(*other), 0);
}

}  // namespace
}  // namespace orv
