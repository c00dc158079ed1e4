/*
 * Checks the faces and sizes of roles, what the font cache keeps, how the device and the tab
 * interface choose a size, and the derived variants and measurements. Tests change the environment
 * and the tab interface through the fixture. The roles that depend on them read both at each call,
 * so a change shows in the very next expectation.
 */
#include "app/kit/uikit/views/UIFontOrvane.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

// Adds a tablet of 1024 by 1366 points, whose sides pass the calendar and the report limits alike,
// and a way to install a tab interface of a chosen width.
class UIFontOrvaneTest : public testing::UIKitTest {
protected:
    static ui::Environment largePad() {
        auto environment = ui::Environment::pad();
        environment.screenSize = {1024, 1366};
        return environment;
    }
    void showTabInterface(double width) {
        // Only the width matters to the fonts; the height of 700 plays no part.
        shell().setMainTabbarControllerView(ui::create<ui::View>(fnd::Rect(0, 0, width, 700)));
    }
};

TEST_F(UIFontOrvaneTest, RolesNameTheirFaceAndSize) {
    const fnd::Font condensed17(UIFontOrvane::kCondensedFamily, 17);
    EXPECT_EQ(UIFontOrvane::fontSize(), 15);
    EXPECT_EQ(UIFontOrvane::titleCellFont(), fnd::Font::systemFontOfSize(15));
    EXPECT_EQ(UIFontOrvane::amountCellFont(), condensed17);
    EXPECT_EQ(UIFontOrvane::transactionAmountFont(), fnd::Font::boldSystemFontOfSize(16));
    EXPECT_EQ(UIFontOrvane::budgetTitleFont(), fnd::Font(fnd::Font::kSystemFamilyName, 18, 300));
    EXPECT_EQ(UIFontOrvane::emptyLabelFont(),
              fnd::Font(fnd::Font::kSystemFamilyName, 17, fnd::Font::kWeightSemibold));
    EXPECT_EQ(UIFontOrvane::calendarTitleFont(), fnd::Font::boldSystemFontOfSize(16));
    // The same role must answer 18 after 16 within one test, which it could not do from the cache.
    setEnvironment(ui::Environment::pad());
    EXPECT_EQ(UIFontOrvane::calendarTitleFont(), fnd::Font::boldSystemFontOfSize(18));
}

TEST_F(UIFontOrvaneTest, CachedRolesStayCachedWhenDynamicFontsAreCleared) {
    const fnd::Font title = UIFontOrvane::titleCellFont();
    // Called only to fill the cache, because cachedFont looks a key up without making the font.
    UIFontOrvane::alertCancelButtonFont();
    EXPECT_EQ(UIFontOrvane::cachedFont("titleCellFontKey"), title);
    EXPECT_EQ(UIFontOrvane::cachedFont("alertCancelButtonFont"),
              fnd::Font::boldSystemFontOfSize(20));
    UIFontOrvane::detailCellFont();
    EXPECT_EQ(UIFontOrvane::cachedFont("detailCellFont"), std::nullopt);  // not a cached role

    UIFontOrvane::clearDinamicFonts();
    // Reading the map shows that the entry survived. The role check below would pass even if the
    // font had been dropped, since the role would make an equal one again.
    EXPECT_EQ(UIFontOrvane::cachedFont("titleCellFontKey"), title);
    EXPECT_EQ(UIFontOrvane::titleCellFont(), title);
}

TEST_F(UIFontOrvaneTest, CalendarDaysAreLargestOnALargeTabletShownWide) {
    struct Case {
        const char* name;
        ui::Environment environment;
        std::optional<double> tabWidth;
        double expected;
    };
    auto landscape = largePad();
    // With the sides swapped the size must stay 25, as the sides are ordered before they are
    // compared.
    landscape.screenSize = {1366, 1024};
    // 801 and 800 sit on either side of the limit: 800 still counts as narrow and brings the size
    // down from 25 to 20.
    const Case cases[] = {
        {"phone", ui::Environment::phone(), std::nullopt, 14},
        {"tablet", ui::Environment::pad(), std::nullopt, 20},
        {"large tablet", largePad(), std::nullopt, 25},
        {"large tablet turned", landscape, std::nullopt, 25},
        {"large tablet, wide tab interface", largePad(), 801, 25},
        {"large tablet, narrow tab interface", largePad(), 800, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        // Removes the view of the row before; otherwise its width would carry over into rows that
        // have none.
        shell().setMainTabbarControllerView(nullptr);
        if (c.tabWidth) {
            showTabInterface(*c.tabWidth);
        }
        EXPECT_EQ(UIFontOrvane::calendarDayFont(), fnd::Font::systemFontOfSize(c.expected));
    }
}

TEST_F(UIFontOrvaneTest, ReportTransactionFontsFollowTheDeviceAndTheTabInterface) {
    struct Case {
        const char* name;
        ui::Environment environment;
        std::optional<double> tabWidth;
        double header;
        double cell;
    };
    // Header and cell share one test for the large size, so they change together: 18 and 17 when
    // it holds, else 15 and 14 on a tablet and 13 and 12 on a phone.
    const Case cases[] = {
        {"phone", ui::Environment::phone(), std::nullopt, 13, 12},
        {"tablet", ui::Environment::pad(), std::nullopt, 15, 14},
        {"large tablet without tab interface", largePad(), std::nullopt, 18, 17},
        {"large tablet, wide tab interface", largePad(), 1024, 18, 17},
        {"large tablet, tab interface of 800", largePad(), 800, 15, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        shell().setMainTabbarControllerView(nullptr);
        if (c.tabWidth) {
            showTabInterface(*c.tabWidth);
        }
        EXPECT_EQ(UIFontOrvane::reportTransactionHeaderFont(),
                  fnd::Font::boldSystemFontOfSize(c.header));
        EXPECT_EQ(UIFontOrvane::reportTransactionCellFont(), fnd::Font::systemFontOfSize(c.cell));
    }
}

TEST_F(UIFontOrvaneTest, MonospacedVariantsAddTheirFeaturesToTheFontsOwn) {
    const fnd::Font font = fnd::Font("DejaVu Sans", 13).fontWithFeatureSettings({"smcp"});
    // The order is part of the check: the font's own feature comes first and the added ones
    // follow.
    EXPECT_EQ(UIFontOrvane::monospacedDigitFont(font).featureSettings(),
              (std::vector<std::string>{"smcp", "tnum"}));
    const fnd::Font mono = UIFontOrvane::monospacedFont(font);
    EXPECT_EQ(mono.featureSettings(), (std::vector<std::string>{"smcp", "tnum", "fwid"}));
    EXPECT_EQ(mono.pointSize(), 13);
    EXPECT_EQ(mono.familyName(), "DejaVu Sans");
}

TEST_F(UIFontOrvaneTest, TheEllipsisWidthIsRoundedUpToAWholePoint) {
    // One character is half the size wide in the fixed-width measurer.
    EXPECT_EQ(UIFontOrvane::ellipsisWith(fnd::Font::systemFontOfSize(15)), 8);
    // 16 points give exactly 8, which rounding leaves alone, while 16.2 give 8.1 and go up to 9.
    EXPECT_EQ(UIFontOrvane::ellipsisWith(fnd::Font::systemFontOfSize(16)), 8);
    EXPECT_EQ(UIFontOrvane::ellipsisWith(fnd::Font::systemFontOfSize(16.2)), 9);
    // 8.00000005 is 8 in single precision: no extra point.
    EXPECT_EQ(UIFontOrvane::ellipsisWith(fnd::Font::systemFontOfSize(16.0000001)), 8);
}

}  // namespace
}  // namespace orv
