/*
 * Checks the interface colours in two settings. The first group fills a test theme's tables by
 * hand and compares exact colours, including what is answered when a key, the tint or a picture is
 * missing. The second loads the shipped themes through ThemeManager, makes each the shared source
 * in turn and measures contrast on the period bar. The accessors read the shared source when
 * called, so a theme must be in place before a colour is asked for.
 */
#include "app/kit/uikit/views/UIColorOrvane.h"

#include <gtest/gtest.h>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Contrast.h"

namespace orv {
namespace {

// The three parts differ, so swapped channels would show up as a failed comparison.
const cg::Color kNamedTint(0.2, 0.4, 0.6);

class UIColorOrvaneTest : public testing::UIKitTest {};

TEST_F(UIColorOrvaneTest, ThemeRolesReadTheirOwnKeyAndAMissingOneAnswersClearEveryTime) {
    theme().current().colors["tableViewCellSeparatorColor"] = cg::Color(1, 0, 0);
    theme().current().colors["calendarSelectionColor_iPad"] = cg::Color(0, 1, 0);
    EXPECT_EQ(UIColorOrvane::tableViewCellSeparatorColor(), cg::Color(1, 0, 0));
    EXPECT_EQ(UIColorOrvane::calendarSelectionColor_iPad(), cg::Color(0, 1, 0));
    // Only the _iPad key was filled, so the plain role must answer clear and not borrow its
    // neighbour's colour.
    EXPECT_EQ(UIColorOrvane::calendarSelectionColor(), cg::Color::clear());

    EXPECT_EQ(UIColorOrvane::popoverColor(), cg::Color::clear());
    EXPECT_EQ(UIColorOrvane::popoverColor(), cg::Color::clear());
    // Two calls must make two lookups: a missing colour is not remembered, which is why the colour
    // added next is found at once.
    EXPECT_EQ(theme().colorLookups("popoverColor"), 2);
    theme().current().colors["popoverColor"] = cg::Color(0, 0, 1);
    EXPECT_EQ(UIColorOrvane::popoverColor(), cg::Color(0, 0, 1));
}

TEST_F(UIColorOrvaneTest, ChartColoursAreAlwaysEightInKeyOrder) {
    theme().current().colors["chartColor_0"] = cg::Color(1, 0, 0);
    theme().current().colors["chartColor_3"] = cg::Color(0, 1, 0);
    const auto colors = UIColorOrvane::chartColors();
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_EQ(colors[0], cg::Color(1, 0, 0));
    EXPECT_EQ(colors[3], cg::Color(0, 1, 0));
    // Unfilled keys keep their place as clear entries, so a chart can index all eight without
    // checking the size.
    EXPECT_EQ(colors[7], cg::Color::clear());
    EXPECT_EQ(theme().colorLookups("chartColor_7"), 1);
}

TEST_F(UIColorOrvaneTest, WithoutATintEveryColourMadeFromItIsAbsent) {
    // The placeholder alpha is set although there is no tint, so the absent colours below can only
    // come from the missing tint.
    theme().current().placeholderAlpha = 0.5;
    theme().current().colors["positiveValueColor"] = cg::Color(0, 1, 0);
    EXPECT_EQ(UIColorOrvane::tintColor(), std::nullopt);
    EXPECT_EQ(UIColorOrvane::placeholderColor(), std::nullopt);
    EXPECT_EQ(UIColorOrvane::reportTransactionsRowBackgroundColor(), std::nullopt);
    EXPECT_EQ(UIColorOrvane::pickerSelectionIndicatorColor(), std::nullopt);
    EXPECT_EQ(UIColorOrvane::budgetWidgetSelectedFillColor(), std::nullopt);
    // Colours made from theme colours are unaffected.
    EXPECT_EQ(UIColorOrvane::positiveFillColor(), cg::Color(0, 1, 0, 0.15));
}

TEST_F(UIColorOrvaneTest, TintVariantsTakeTheirAlpha) {
    theme().current().namedColors["tintColor"] = kNamedTint;
    theme().current().placeholderAlpha = 0.25;
    struct Case {
        const char* name;
        // The accessors are static, so plain function pointers can hold them; those listed must
        // all return an optional colour.
        std::optional<cg::Color> (*accessor)();
        double alpha;
    };
    const Case cases[] = {
        {"tint", &UIColorOrvane::tintColor, 1},
        {"placeholder", &UIColorOrvane::placeholderColor, 0.25},
        {"report row", &UIColorOrvane::reportTransactionsRowBackgroundColor, 0.25},
        {"picker", &UIColorOrvane::pickerSelectionIndicatorColor, 0.2},
        {"empty report", &UIColorOrvane::emptyReportColor, 0.2},
        {"pie border", &UIColorOrvane::pieChartTotalBorderColor, 0.35},
        {"pie background", &UIColorOrvane::pieChartTotalBackgroundColor, 0.1},
        {"widget fill", &UIColorOrvane::budgetWidgetFillColor, 0.15},
        {"widget selected", &UIColorOrvane::budgetWidgetSelectedFillColor, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected value is built from the opaque tint, so the first row, with alpha 1, equals
        // the tint itself.
        EXPECT_EQ(c.accessor(), kNamedTint.colorWithAlphaComponent(c.alpha));
    }
    EXPECT_EQ(UIColorOrvane::placeholderColorForColor(cg::Color(1, 0, 0)),
              cg::Color(1, 0, 0, 0.25));
}

TEST_F(UIColorOrvaneTest, FixedColoursAreFractionsOf255) {
    EXPECT_EQ(UIColorOrvane::badgeBackgroundColor(), cg::Color(220 / 255.0, 38 / 255.0, 38 / 255.0));
    // The red part is 255 / 255 = 1, so it is written as 1 here.
    EXPECT_EQ(UIColorOrvane::warningTextColor(), cg::Color(1, 59 / 255.0, 48 / 255.0));
    // A badge's white text reads on its fill (the warning red read at 3.55:1).
    EXPECT_GE(cg::contrastRatio(cg::Color::white(), UIColorOrvane::badgeBackgroundColor()), 4.5);
    EXPECT_EQ(UIColorOrvane::buttonColorForAwsRegistration(),
              cg::Color(8 / 255.0, 212 / 255.0, 147 / 255.0));
    EXPECT_EQ(UIColorOrvane::reportTransactionsRowAlternativeBackgroundColor(), cg::Color::clear());
    EXPECT_EQ(UIColorOrvane::pdfReportTextColor(), cg::Color::black());
}

TEST_F(UIColorOrvaneTest, TheScreenBackgroundColourTilesTheBackgroundPicture) {
    EXPECT_EQ(UIColorOrvane::viewControllerBackgroundColor(), std::nullopt);
    // The pixel list must hold width times height entries, so its length is written as 375 * 812
    // to match the size given.
    theme().current().images["backgroundPortrait~iPhone"] = cg::Image::imageWithPixels(
        375, 812, std::vector<cg::Pixel>(375 * 812, cg::Pixel{9, 9, 9, 255}));
    const auto color = UIColorOrvane::viewControllerBackgroundColor();
    ASSERT_TRUE(color);
    ASSERT_TRUE(color->isPattern());
    // The pattern must carry the very picture that UIImageOrvane answers, which ties the colour to
    // the image lookup.
    EXPECT_EQ(color->patternImage(), UIImageOrvane::viewControllerBackgroundImage());
}

// The period bar's band and its text over the shipped themes (section headers draw the same
// pair): the band is opaque (what it reads on does not hang on the screen or popover beneath)
// and its text stands out from it by 4.5:1, as the focused part's text does from the tint. The
// tint's own text on a translucent tint band read at 1.4:1 to 2.9:1.
class DateRangeBandTest : public testing::ThemeTest {
protected:
    // Clears the shared source before the base fixture is torn down, so the last theme's manager
    // does not stay in place for later tests. It runs after a failed ASSERT too, which a reset at
    // the end of the test body would not.
    void TearDown() override {
        ThemeSource::setShared(nullptr);
        ThemeTest::TearDown();
    }
};

TEST_F(DateRangeBandTest, TheTextOfEveryPartOfThePeriodBarReadsOnItInEveryShippedTheme) {
    useShippedBundle();
    size_t checked = 0;
    for (const auto& themes : ThemeManager::themes()) {
        for (const auto& name : themes) {
            SCOPED_TRACE(name);
            auto manager = ThemeManager::initWithTheme(name);
            // The manager must be shared before the colours below are read, as they would
            // otherwise come from the previous theme in the loop.
            ThemeSource::setShared(manager);
            const auto tint = UIColorOrvane::tintColor();
            // Stops the test here when a theme has no tint, because the contrast checks below
            // dereference it.
            ASSERT_TRUE(tint);
            const cg::Color band = UIColorOrvane::dateRangeBandColor();
            EXPECT_EQ(band.alpha(), 1);
            EXPECT_GE(cg::contrastRatio(UIColorOrvane::dateRangeTextColor(), band), 4.5);
            EXPECT_GE(cg::contrastRatio(UIColorOrvane::dateRangeFocusedTextColor(), *tint), 4.5);
            // Still the tint's band: it stands apart from the focused part and from the panel.
            EXPECT_GT(cg::contrastRatio(band, *tint), 1.2);
            EXPECT_GT(cg::contrastRatio(band, UIColorOrvane::popoverColor()), 1.2);
            ++checked;
        }
    }
    // Without this count the test would pass on an empty theme list. It also has to be updated
    // when a shipped theme is added or removed.
    EXPECT_EQ(checked, 10u);
}

}  // namespace
}  // namespace orv
