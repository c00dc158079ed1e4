/*
 * Checks, with posted notifications and a view that counts its restyles, that registering twice
 * observes once, that observing ends on removal or with the view, and that plain views are left
 * alone.
 */
#include "app/kit/uikit/views/UIViewThemeTarget.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

class ThemedView : public ui::View, public ThemeApplying {
public:
    using ui::View::View;
    void applyTheme() override { ++applied; }
    int applied = 0;
};

// Posts by the literal name, so these tests rely on ThemeManager::kThemeChangedNotification having
// this same value.
void postThemeChanged() {
    fnd::NotificationCenter::defaultCenter().post("ThemeManagerThemeChanged");
}

class UIViewThemeTargetTest : public testing::UIKitTest {};

TEST_F(UIViewThemeTargetTest, ARegisteredViewAppliesTheThemeOnEveryChangeUntilRemoved) {
    auto view = ui::create<ThemedView>();
    auto bystander = ui::create<ThemedView>();
    postThemeChanged();
    EXPECT_EQ(view->applied, 0);

    UIViewThemeTarget::addThemeTarget(*view);
    UIViewThemeTarget::addThemeTarget(*view);  // still one observation
    EXPECT_TRUE(UIViewThemeTarget::isThemeTarget(*view));
    postThemeChanged();
    postThemeChanged();
    // Two posts through one observation give 2; a second observation from the repeated
    // registration would give 4.
    EXPECT_EQ(view->applied, 2);
    EXPECT_EQ(bystander->applied, 0);

    UIViewThemeTarget::removeThemeTarget(*view);
    EXPECT_FALSE(UIViewThemeTarget::isThemeTarget(*view));
    postThemeChanged();
    EXPECT_EQ(view->applied, 2);
}

TEST_F(UIViewThemeTargetTest, TheObservationEndsWithTheView) {
    auto view = ui::create<ThemedView>();
    UIViewThemeTarget::addThemeTarget(*view);
    std::weak_ptr<ThemedView> weak = view;
    view.reset();
    EXPECT_TRUE(weak.expired());  // the observation does not keep it alive
    postThemeChanged();           // and nothing is left to call
}

TEST_F(UIViewThemeTargetTest, PlainViewsIgnoreThemeChanges) {
    auto plain = ui::create<ui::View>();
    UIViewThemeTarget::addThemeTarget(*plain);
    postThemeChanged();
    // Neither cast in applyTheme matches a plain ui::View, so the posted change and this direct
    // call both do nothing. The view still counts as registered, because registering does not look
    // at its type.
    UIViewThemeTarget::applyTheme(*plain);
    EXPECT_TRUE(UIViewThemeTarget::isThemeTarget(*plain));
}

}  // namespace
}  // namespace orv
