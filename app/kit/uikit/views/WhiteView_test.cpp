/*
 * Checks that a WhiteView follows theme switches after awakeFromNib and otherwise keeps its first
 * colour, using a shared ThemeManager that the fixture installs and takes away again.
 */
#include "app/kit/uikit/views/WhiteView.h"

#include <gtest/gtest.h>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

class WhiteViewTest : public testing::ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        // The bundle is chosen before the manager is created, so that the manager starts with it
        // in place.
        useShippedBundle();
        theme_ = ThemeManager::initWithTheme("theme_2");
        ThemeSource::setShared(theme_);
    }
    void TearDown() override {
        // Clears the shared source, so that a later test does not see this test's manager.
        ThemeSource::setShared(nullptr);
        ThemeTest::TearDown();
    }
    cg::Color separator() const { return theme_->colorForKey("tableViewCellSeparatorColor"); }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ThemeManager> theme_;
};

TEST_F(WhiteViewTest, AViewFromALayoutFollowsThemeChangesOneFromCodeKeepsItsColour) {
    auto fromCode = ui::create<WhiteView>(fnd::Rect(0, 0, 100, 1));
    auto fromLayout = ui::create<WhiteView>(fnd::Rect(0, 0, 100, 1));
    // Called by hand in place of a layout loader; this is the step that registers the view.
    fromLayout->awakeFromNib();
    const cg::Color coral = separator();
    EXPECT_EQ(fromCode->backgroundColor(), coral);
    EXPECT_EQ(fromLayout->backgroundColor(), coral);

    theme_->switchToTheme("theme_5");
    // If both themes had the same separator colour, the checks below could not tell a view that
    // followed from one that did not.
    ASSERT_NE(separator(), coral);
    EXPECT_EQ(fromLayout->backgroundColor(), separator());
    EXPECT_EQ(fromCode->backgroundColor(), coral);

    // Waking twice observes once; a view gone is no longer told.
    fromLayout->awakeFromNib();
    fromLayout.reset();
    theme_->switchToTheme("theme_2");
    EXPECT_EQ(fromCode->backgroundColor(), coral);
}

}  // namespace
}  // namespace orv
