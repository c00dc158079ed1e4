// The theme packages the application ships, as the build packs them.

#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/testing/GoldenImage.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Whether the shipped texts (the bundle's development language; no language is chosen in these
// tests) name `key` with a text of its own.
bool hasShippedText(const std::string& key) {
    // A lookup that answers with the key itself counts as missing: "theme_3" shown as "theme_3" is
    // no text of its own.
    const std::string text = localizedText(key);
    return !text.empty() && text != key;
}

// The full set of colour keys a theme must define: 38 names written out and chartColor_0 to
// chartColor_7, 46 in all. The package test compares this count with the dictionary's, so a new
// colour has to be added both here and to the shipped themes.
const std::vector<std::string>& colourNames() {
    // Built once, on the first call, by a lambda that is invoked on the spot; later calls return
    // the same list.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list{"tableViewCellSeparatorColor",
                                      "tableViewCellDisclosureIndicatorColor",
                                      "barShadowColor",
                                      "popoverColor",
                                      "deleteButtonColor",
                                      "deleteButtonTextColor",
                                      "restoreButtonColor",
                                      "restoreButtonTextColor",
                                      "dateRangeFocusedTextColor",
                                      "sumTextColor",
                                      "positiveSumTextColor",
                                      "negativeSumTextColor",
                                      "neutralSumTextColor",
                                      "positiveValueColor",
                                      "negativeValueColor",
                                      "neutralValueColor",
                                      "transactionStateOverdueColor",
                                      "transactionStateRegisteredColor",
                                      "transactionStatePlannedColor",
                                      "calculatorActionColor",
                                      "calculatorDigitColor",
                                      "calculatorOtherColor",
                                      "calculatorActionTextColor",
                                      "calculatorDigitTextColor",
                                      "calculatorOtherTextColor",
                                      "calculatorBackgroundColor",
                                      "budgetLineColor",
                                      "budgetFillColor",
                                      "budgetLightTextColor",
                                      "planBudgetColor",
                                      "calendarTitleColor",
                                      "calendarActiveDayColor",
                                      "calendarInactiveDayColor",
                                      "calendarSelectionColor",
                                      "calendarSelectionColor_iPad",
                                      "waitViewColor",
                                      "waitViewLightColor",
                                      "waitViewTextColor"};
        for (int i = 0; i < 8; ++i) {
            list.push_back("chartColor_" + std::to_string(i));
        }
        return list;
    }();
    return names;
}

// The package test expects exactly six settings in each theme's file, so a change here goes
// together with that number.
const char* const kSettingNames[] = {
    "statusBarStyle",   "scrollViewIndicatorStyle",    "blurEffectStyle",
    "placeholderAlpha", "needDrawStatusBarBackground", "keyboardAppearance"};

// Sizes are in points and stay the same at each screen scale; only the pixel count grows. A tab
// picture of 30 by 30 points has 90 by 90 pixels at scale 3.
const std::pair<const char*, fnd::Size> kPictures[] = {
    {"backgroundPortrait~iPhone", {375, 812}}, {"backgroundLandscape~iPhone", {812, 375}},
    {"backgroundPortrait~iPad", {768, 1024}},  {"backgroundLandscape~iPad", {1024, 768}},
    {"tabBarToday_inactive", {30, 30}},        {"tabBarToday_active", {30, 30}},
    {"tabBarBalance_inactive", {30, 30}},      {"tabBarBalance_active", {30, 30}},
    {"tabBarBudget_inactive", {30, 30}},       {"tabBarBudget_active", {30, 30}},
    {"tabBarReports_inactive", {30, 30}},      {"tabBarReports_active", {30, 30}},
    {"tabBarTools_inactive", {30, 30}},        {"tabBarTools_active", {30, 30}},
};

// Relative luminance and contrast ratio, as accessibility guidelines use them.
double linearComponent(double c) {
    // Undoes the sRGB curve for a component from 0 to 1. Very dark values follow a straight line,
    // the others a power curve; 0 stays 0 and 1 stays 1.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(double r, double g, double b) {
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linearComponent(r) + 0.7152 * linearComponent(g) + 0.0722 * linearComponent(b);
}
double luminance(const cg::Color& c) {
    // Alpha is ignored, so a translucent colour has to be painted over its ground before it is
    // measured.
    return luminance(c.red(), c.green(), c.blue());
}
double luminance(cg::Pixel p) {
    return luminance(p.red / 255.0, p.green / 255.0, p.blue / 255.0);
}
double contrast(double a, double b) {
    // The order of the arguments doesn't matter. Black against white gives 1.05 / 0.05 = 21, and
    // two equal luminances give 1, the lowest possible value.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

class ThemePackagesTest : public testing::ThemeTest {};

// A text colour of the interface and what it is drawn on. The ground is a
// theme colour, "tintColor" (the tint), or "screen": the background pictures,
// which show through cells, tables, navigation bars and the tab bar (none of
// them has a fill of its own). The minimum is 4.5:1, or 3:1 for large text
// (the keypads' 32-point key titles). Text over a translucent band of its own
// colour (the tint over the placeholder colour of section headers and the
// period picker) is not listed: the theme's placeholder alpha, not a pair of
// colours, sets how it reads.
struct TextOnGround {
    // A key of the theme's colours, or "tintColor". The colour must be opaque, which the test
    // asserts before measuring it.
    const char* text;
    const char* ground;
    // The lowest contrast ratio accepted, compared with the worst case over the whole ground.
    double minimum;
    // Used only in the failure message, to tell which part of the interface suffers.
    const char* where;
};

// A text colour that appears on several grounds needs a row for each. Names other than "screen"
// and "tintColor" are looked up as colour keys of the theme.
const TextOnGround kTextsOnGrounds[] = {
    {"deleteButtonTextColor", "deleteButtonColor", 4.5, "button cells of style 0"},
    {"restoreButtonTextColor", "restoreButtonColor", 4.5, "button cells of style 1"},
    {"neutralSumTextColor", "neutralValueColor", 4.5,
     "button cells of styles 2 and 3 (the lock screen's log-in button, \"Reset Password\"); "
     "the amount badge of transfers and balance entries"},
    {"positiveSumTextColor", "positiveValueColor", 4.5, "the amount badge of incomes"},
    {"negativeSumTextColor", "negativeValueColor", 4.5, "the amount badge of expenses"},
    {"calculatorDigitTextColor", "calculatorDigitColor", 3.0, "digit keys of the keypads"},
    {"calculatorOtherTextColor", "calculatorOtherColor", 3.0,
     "the passcode keypad's delete key, the calculator's other keys"},
    {"calculatorActionTextColor", "calculatorActionColor", 3.0, "the calculator's operator keys"},
    {"waitViewTextColor", "waitViewColor", 4.5, "the wait box's message"},
    {"waitViewTextColor", "waitViewLightColor", 4.5, "the light wait box's message"},
    {"dateRangeFocusedTextColor", "tintColor", 4.5,
     "the focused date of the period picker, the selected segment of segmented rows"},
    {"tintColor", "screen", 4.5,
     "cell titles and fields, navigation titles, the selected tab's title, the lock screen's "
     "title, profile row and message"},
    {"tintColor", "popoverColor", 4.5,
     "the same inside a tablet's popovers and sheets; the lock screen's panel behind the profile "
     "and password rows"},
    {"budgetLightTextColor", "screen", 4.5, "detail lines, hints and footers of cells"},
    {"budgetLightTextColor", "popoverColor", 4.5, "the same inside popovers and sheets"},
    {"barShadowColor", "screen", 4.5,
     "unselected tab titles (the tab bar shows the foot of the screen background)"},
    {"transactionStateRegisteredColor", "screen", 4.5, "the date line of registered rows"},
    {"transactionStateRegisteredColor", "popoverColor", 4.5,
     "the same in the excess-transactions sheet; the date line of registered rows on the "
     "panels of the register and the planner"},
    {"transactionStatePlannedColor", "popoverColor", 4.5,
     "the date line of planned rows on the panels of the register and the planner"},
    {"transactionStateOverdueColor", "popoverColor", 4.5,
     "the date line of overdue rows on the same panels"},
    {"positiveValueColor", "screen", 4.5,
     "the budget grid's income amounts, the accounts' positive sums, report sums"},
    {"negativeValueColor", "screen", 4.5,
     "the budget grid's spent amounts, the accounts' negative sums, report sums"},
    {"sumTextColor", "screen", 4.5, "the budget grid's currency badges, report totals"},
};

// The darkest and the lightest of the colours a ground shows.
struct GroundRange {
    // Both ends are opaque colours. For a plain opaque fill they are the same colour.
    cg::Color darkest;
    cg::Color lightest;
};

cg::Color pixelColour(cg::Pixel pixel) {
    // The pixel's alpha is dropped and the colour taken as opaque.
    return cg::Color(pixel.red / 255.0, pixel.green / 255.0, pixel.blue / 255.0, 1);
}

// `fill` painted over the opaque `under`.
cg::Color paintedOver(const cg::Color& fill, const cg::Color& under) {
    // Each component is mixed by the fill's alpha: white at 0.25 over black gives 0.25. The result
    // is opaque, so it can serve as the ground of a further layer.
    const double a = fill.alpha();
    return cg::Color(fill.red() * a + under.red() * (1 - a),
                     fill.green() * a + under.green() * (1 - a),
                     fill.blue() * a + under.blue() * (1 - a), 1);
}

// Every pixel of the four screen backgrounds at scale 1.
GroundRange screenRange(ThemeManager& manager) {
    // Some two million pixels a theme: their components are linearised once.
    double table[256];
    // A component has only 256 possible values. The phone pictures hold 304,500 pixels each and
    // the tablet ones 786,432, about 2.18 million together, so a table lookup replaces a power
    // function per component.
    for (int i = 0; i < 256; ++i) {
        table[i] = linearComponent(i / 255.0);
    }
    const auto pixelLuminance = [&](cg::Pixel p) {
        // The same weights as in `luminance`; the two must stay in step, because `worstContrast`
        // measures the chosen pixels with that function.
        return 0.2126 * table[p.red] + 0.7152 * table[p.green] + 0.0722 * table[p.blue];
    };
    // The search starts from the opposite extremes, so any darker or lighter pixel replaces them.
    // A picture that is white throughout leaves `darkest` white, which is still right.
    cg::Pixel darkest{255, 255, 255, 255};
    cg::Pixel lightest{0, 0, 0, 255};
    for (const char* key : {"backgroundPortrait~iPhone", "backgroundLandscape~iPhone",
                            "backgroundPortrait~iPad", "backgroundLandscape~iPad"}) {
        auto picture = manager.imageForKey(key);
        // A fatal assertion can't be used in a function that returns a value, so a missing picture
        // is reported and then passed over.
        EXPECT_TRUE(picture) << key;
        if (!picture) {
            continue;
        }
        for (int y = 0; y < picture->pixelHeight(); ++y) {
            for (int x = 0; x < picture->pixelWidth(); ++x) {
                const cg::Pixel pixel = picture->pixelAt(x, y);
                if (pixelLuminance(pixel) < pixelLuminance(darkest)) {
                    darkest = pixel;
                }
                // Not an else branch: the first pixel, say a mid grey, may be both the darkest and
                // the lightest so far.
                if (pixelLuminance(pixel) > pixelLuminance(lightest)) {
                    lightest = pixel;
                }
            }
        }
    }
    return {pixelColour(darkest), pixelColour(lightest)};
}

// The worst contrast of a text against any colour of the range: none at all
// when some colour of the ground is as light as the text.
double worstContrast(const cg::Color& text, const GroundRange& ground) {
    const double l = luminance(text);
    const double darkest = luminance(ground.darkest);
    const double lightest = luminance(ground.lightest);
    // A text whose luminance lies within the range could meet a pixel just as light. The 1
    // returned here is below the minimum of each listed pair, so such a pair fails.
    if (l >= darkest && l <= lightest) {
        return 1;
    }
    // Outside the range, the nearer end gives the lower value. For a text of luminance 0.9 on a
    // ground from 0.02 to 0.1 the ratios are about 13.6 and 6.3, and 6.3 is the answer.
    return std::min(contrast(l, darkest), contrast(l, lightest));
}

// Walks through the themes the manager lists, measures the screen backgrounds once per theme and
// then tests each pair of the table against them.
TEST_F(ThemePackagesTest, EveryTextStandsOutFromWhatItIsDrawnOn) {
    useShippedBundle();
    // Set before the pictures are fetched, so that `screenRange` goes through one pixel a point.
    cg::ImageContext::setMainScreenScale(1);
    for (const auto& themes : ThemeManager::themes()) {
        for (const auto& theme : themes) {
            SCOPED_TRACE(theme);
            auto manager = ThemeManager::initWithTheme(theme);
            const auto tint = manager->colorNamedForKey("tintColor");
            ASSERT_TRUE(tint);
            const GroundRange screen = screenRange(*manager);
            // The tint is fetched by a different call from the other colours, so its key is
            // resolved here.
            const auto colour = [&](const std::string& key) {
                return key == "tintColor" ? *tint : manager->colorForKey(key);
            };
            // A translucent fill is seen over the screen background, or over
            // it under the wait view's 25 % black veil.
            const auto rangeOf = [&](const std::string& key) -> GroundRange {
                if (key == "screen") {
                    return screen;
                }
                const cg::Color fill = colour(key);
                // Nothing shows through an opaque fill, so its range is a single colour.
                if (fill.alpha() >= 1) {
                    return {fill, fill};
                }
                const cg::Color veil(0, 0, 0, 0.25);
                // The veil goes on first and the fill over it. With a black fill of alpha 0.5 and
                // a darkest screen value of 0.8, the veil gives 0.6 and the fill 0.3. The light
                // end leaves the veil out, so the range covers the fill both with and without it.
                const cg::Color darkest = paintedOver(fill, paintedOver(veil, screen.darkest));
                return {darkest, paintedOver(fill, screen.lightest)};
            };
            for (const auto& pair : kTextsOnGrounds) {
                const cg::Color text = colour(pair.text);
                // `luminance` takes no account of alpha, so a translucent text would be measured
                // as stronger or weaker than it looks.
                ASSERT_EQ(text.alpha(), 1) << pair.text;
                // A failure here doesn't stop the loop, so one run names all the pairs that fall
                // short.
                EXPECT_GE(worstContrast(text, rangeOf(pair.ground)), pair.minimum)
                    << pair.text << " on " << pair.ground << ": " << pair.where;
            }
        }
    }
}

TEST_F(ThemePackagesTest, EveryShippedPackageUnpacksWithAllColoursSettingsAndPictures) {
    useShippedBundle();
    // The platform's codes: status bar 1 light content, 3 dark content;
    // indicators 1 black, 2 white; blur 1 light, 2 dark; keyboard 1 dark, 2 light.
    struct Expected {
        const char* theme;
        // Decides the expected indicator, blur and keyboard codes as well as the side of the
        // luminance threshold on which the background has to lie.
        bool dark;
    };
    const Expected table[] = {{"theme_0", false}, {"theme_1", false}, {"theme_2", false},
                              {"theme_3", false}, {"theme_4", true},  {"theme_5", true},
                              {"theme_6", true},  {"theme_7", true},  {"theme_8", false},
                              {"theme_9", true}};
    // Gather one entry per theme; sets drop duplicates, so the final size of 10 shows that no two
    // themes share a tint or a background colour at the sampled point.
    std::set<std::string> tints;
    std::set<std::string> backgrounds;
    for (const auto& [theme, dark] : table) {
        SCOPED_TRACE(theme);
        // The loop body ends at scale 2, so each theme has to go back to 1 before its first
        // pictures are checked.
        cg::ImageContext::setMainScreenScale(1);
        auto manager = ThemeManager::initWithTheme(theme);
        ASSERT_EQ(manager->themePath(), themesFolder() / theme);

        const auto colours = manager->getColorsDictionary();
        ASSERT_TRUE(colours);
        // An equal count together with the presence of each name rules out keys beyond the list.
        EXPECT_EQ(colours->size(), colourNames().size());
        for (const auto& name : colourNames()) {
            // The key is counted first because `at` throws on a missing one; the null pointer then
            // fails the assertion with the name in the message.
            const auto* value = colours->count(name) ? &colours->at(name) : nullptr;
            ASSERT_TRUE(value && ThemeManager::colorWithArray(*value)) << name;
            EXPECT_GT(manager->colorForKey(name).alpha(), 0) << name;
        }
        // One cached colour for each name: the 38 written out and the 8 chart colours.
        EXPECT_EQ(manager->colorCache().size(), 46u);

        // Read from the unpacked file itself, so the names and the count are those of the package
        // and not what the manager answers.
        auto settings = fnd::PropertyList::readFile(themesFolder() / theme / "Settings.plist");
        ASSERT_TRUE(settings && settings->isDictionary());
        EXPECT_EQ(settings->count(), 6u);
        for (const char* name : kSettingNames) {
            EXPECT_TRUE(settings->find(name)) << name;
        }
        EXPECT_EQ(manager->scrollViewIndicatorStyle(), dark ? 2 : 1);
        EXPECT_EQ(manager->blurEffectStyle(), dark ? 2 : 1);
        // The keyboard codes run the other way round from the two above: 1 stands for dark here.
        EXPECT_EQ(manager->keyboardAppearance(), dark ? 1 : 2);
        EXPECT_GT(manager->placeholderAlpha(), 0.2);
        EXPECT_LT(manager->placeholderAlpha(), 0.8);

        for (const auto& [key, size] : kPictures) {
            auto picture = manager->imageForKey(key);
            ASSERT_TRUE(picture) << key;
            EXPECT_EQ(picture->scale(), 1) << key;
            EXPECT_EQ(picture->size(), size) << key;
        }
        // The same manager must now answer with the pictures for the new scale, while their size
        // in points stays as it was.
        cg::ImageContext::setMainScreenScale(2);
        for (const auto& [key, size] : kPictures) {
            auto picture = manager->imageForKey(key);
            ASSERT_TRUE(picture) << key;
            EXPECT_EQ(picture->scale(), 2) << key;
            EXPECT_EQ(picture->size(), size) << key;
        }

        // Legible: text and tint stand out from the background, the status
        // bar's content from what lies under it (the tint band, when drawn).
        const auto tint = manager->colorNamedForKey("tintColor");
        ASSERT_TRUE(tint);
        // The components are joined into one string, which serves as the key for counting
        // different tints.
        tints.insert(std::to_string(tint->red()) + std::to_string(tint->green()) +
                     std::to_string(tint->blue()));
        auto background = manager->imageForKey("backgroundPortrait~iPhone");
        // The scale is still 2 here, so the samples lie 10 pixels, or 5 points, from the edges.
        // For a picture 812 points high, the lower one is in row 1614 of 1624.
        const cg::Pixel top = background->pixelAt(10, 10);
        const cg::Pixel bottom = background->pixelAt(10, background->pixelHeight() - 10);
        backgrounds.insert(std::to_string(top.red) + "," + std::to_string(top.green) + "," +
                           std::to_string(top.blue));
        // At a luminance of 0.18, white reaches 1.05 / 0.23 = 4.57 and black 0.23 / 0.05 = 4.6, so
        // light and dark content read about equally well there. Below it a theme counts as dark.
        EXPECT_EQ(luminance(top) < 0.18, dark);
        for (const cg::Pixel& pixel : {top, bottom}) {
            EXPECT_GE(contrast(luminance(manager->colorForKey("sumTextColor")), luminance(pixel)),
                      4.5);
            EXPECT_GE(contrast(luminance(*tint), luminance(pixel)), 3.0);
            EXPECT_GE(contrast(luminance(manager->colorForKey("barShadowColor")), luminance(pixel)),
                      3.0);
        }
        // When the theme draws a band behind the status bar, the tint lies under its content;
        // otherwise the top of the background picture does.
        const double underStatusBar =
            manager->needDrawStatusBarBackground() ? luminance(*tint) : luminance(top);
        // Light content (1) belongs on a dark ground and dark content (3) on a light one: an
        // underlying luminance of 0.05 calls for 1, and 0.6 for 3.
        EXPECT_EQ(manager->statusBarStyle(), underStatusBar < 0.18 ? 1 : 3);

        EXPECT_TRUE(hasShippedText(theme)) << theme;
    }
    EXPECT_EQ(tints.size(), 10u);
    EXPECT_EQ(backgrounds.size(), 10u);
    // Only the last theme stays unpacked.
    std::vector<std::string> unpacked;
    for (const auto& entry : fs::directory_iterator(themesFolder())) {
        unpacked.push_back(entry.path().filename().string());
    }
    // Ten themes were set up in turn and one folder is left, so the earlier ones were removed
    // along the way.
    EXPECT_EQ(unpacked, std::vector<std::string>{"theme_9"});
    for (const auto& key : ThemeManager::packages()) {
        // The package with an empty key has its title under a name of its own, since an empty key
        // can't name a text.
        const std::string name = key.empty() ? "themePackage_default" : key;
        EXPECT_TRUE(hasShippedText(name)) << name;
    }
    for (const char* key : {"ThemeManager", "NewTitle"}) {
        EXPECT_TRUE(hasShippedText(key)) << key;
    }
}

// Every picture is packed for each screen scale the devices have (phones draw at 3 pixels a
// point): on each screen the theme answers the picture drawn for that scale, with as many
// pixels as the screen shows, not one enlarged from fewer.
TEST_F(ThemePackagesTest, EveryShippedPictureIsPackedForEachScreenScale) {
    useShippedBundle();
    // The screen scale is shared by the whole process, so the value found here is put back at the
    // end for the tests that follow.
    const double screenScale = cg::ImageContext::mainScreenScale();
    // One light and one dark theme, going by the table in the test above.
    for (const char* theme : {"theme_0", "theme_5"}) {
        SCOPED_TRACE(theme);
        auto manager = ThemeManager::initWithTheme(theme);
        for (const double scale : {1.0, 2.0, 3.0}) {
            SCOPED_TRACE(scale);
            // The manager is kept while the scale changes, so each lookup has to go by the scale
            // in force at that moment and not by the one at creation.
            cg::ImageContext::setMainScreenScale(scale);
            for (const auto& [key, size] : kPictures) {
                auto picture = manager->imageForKey(key);
                ASSERT_TRUE(picture) << key;
                // A picture enlarged from another scale could still have the right size in points;
                // the picture's own scale and the pixel counts below tell the difference.
                EXPECT_EQ(picture->scale(), scale) << key;
                EXPECT_EQ(picture->size(), size) << key;
                // Points times scale, rounded to whole pixels: 375 points at scale 3 make 1125.
                EXPECT_EQ(picture->pixelWidth(), std::lround(size.width * scale)) << key;
                EXPECT_EQ(picture->pixelHeight(), std::lround(size.height * scale)) << key;
            }
        }
    }
    cg::ImageContext::setMainScreenScale(screenScale);
}

// On a phone's screen, at 3 pixels a point, the tab pictures (the chosen tab's, which the
// tab's placeholder screen also shows) are drawn as sharp as the screen shows them.
TEST_F(ThemePackagesTest, TabPicturesAreSharpOnAPhoneScreen) {
    useShippedBundle();
    const double screenScale = cg::ImageContext::mainScreenScale();
    cg::ImageContext::setMainScreenScale(3);
    auto manager = ThemeManager::initWithTheme("theme_0");
    const char* tabs[] = {"Today", "Balance", "Budget", "Reports", "Tools"};
    // Five cells of 40 points in a row, one for each tab, at 3 pixels a point.
    auto context = cg::Context::createBitmap({5 * 40, 40}, 3, true);
    ASSERT_TRUE(context);
    // An opaque white ground gives soft or transparent edges a fixed colour to blend with, so the
    // comparison is repeatable.
    context->setFillColor(cg::Color::white());
    context->fillRect(fnd::Rect(0, 0, 5 * 40, 40));
    for (int tab = 0; tab < 5; ++tab) {
        auto picture = manager->imageForKey(std::string("tabBar") + tabs[tab] + "_active");
        ASSERT_TRUE(picture) << tabs[tab];
        EXPECT_EQ(picture->scale(), 3) << tabs[tab];
        // Each picture is drawn at its own size of 30 points with a margin of 5, so nothing is
        // stretched. The third tab, with index 2, starts at x = 85.
        context->drawImageInRect(*picture, fnd::Rect(tab * 40 + 5, 5, 30, 30));
    }
    auto image = context->makeImage();
    ASSERT_TRUE(image);
    // Sharpness is judged by comparison with a stored picture, so a deliberate change to the tab
    // pictures of theme_0 needs a new one.
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/themes/testing/goldens/TabPictures3x.png")));
    cg::ImageContext::setMainScreenScale(screenScale);
}

}  // namespace
}  // namespace orv
