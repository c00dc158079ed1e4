/*
 * Checks the palette against a second, hand-written copy of its tables, so a changed cell in
 * either place fails. Colours that take an index are compared through a list of named columns,
 * each run over the same eleven indices. The value and budget colours are reached through the
 * suite's theme instead, which is set anew before each comparison. Two smaller tests pin the exact
 * fill alpha and the one channel that exceeds 255.
 */
#include "extensions/today/views/WidgetColors.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/Environment.h"

namespace orv::today {
namespace {

using testing::rgb255;

// One cell of the palette as written down: 8-bit channels and an alpha.
struct Channels {
    // Doubles keep a fractional alpha and a red of 347 as written; a row of three values is
    // opaque.
    double red, green, blue, alpha = 1;
};
constexpr Channels kW{255, 255, 255};
constexpr Channels kHalfW{255, 255, 255, 0.5};

// Themes 0 to 9, then an index outside them.
using PaletteRow = std::array<Channels, 11>;

// `colour` takes only the theme, so an operation with further parameters has to be wrapped, as the
// background is with a fixed width.
struct PaletteColumn {
    std::string name;
    std::function<cg::Color(int64_t)> colour;
    PaletteRow expected;
};

// Pairs with `PaletteRow` by position: entry 10 is the index 12, which stands for those outside 0
// to 9 and must yield the last cell of a row.
constexpr std::array<int64_t, 11> kThemes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12};

// Uses a non-fatal expectation, so one run reports every wrong cell, each with its column name and
// theme.
void expectColumn(const PaletteColumn& column) {
    for (size_t i = 0; i < kThemes.size(); ++i) {
        const Channels& want = column.expected[i];
        EXPECT_EQ(column.colour(kThemes[i]), rgb255(want.red, want.green, want.blue, want.alpha))
            << column.name << " theme " << kThemes[i];
    }
}

class WidgetColorsTest : public testing::TodayViewsTest {};

TEST_F(WidgetColorsTest, TheIndexedColoursAreTheTablesCellByCell) {
    // clang-format off
    const std::vector<PaletteColumn> columns{
        {"tintColor", WidgetColors::tintColor,
         {{kW, kW, {90, 89, 81}, kW, kW, kW, {245, 105, 145}, kW, kW, kW, kW}}},
        {"separatorColor", WidgetColors::separatorColor,
         {{kHalfW, kHalfW, {90, 89, 81, 0.5}, {100, 100, 100}, kHalfW, kHalfW,
           {245, 105, 145, 0.5}, kHalfW, kHalfW, kHalfW, kHalfW}}},
        {"calculatorBackgroundColor", WidgetColors::calculatorBackgroundColor,
         {{{45, 84, 92}, {101, 76, 41}, {247, 246, 237}, {0, 0, 0}, {172, 59, 120},
           {114, 91, 144}, {255, 246, 241}, {175, 48, 36}, {20, 57, 94}, {92, 167, 168},
           {45, 84, 92}}}},
        {"calculatorActionColor", WidgetColors::calculatorActionColor,
         {{{195, 248, 254}, {170, 118, 97}, {240, 97, 58}, {216, 108, 48}, {132, 15, 83},
           {232, 199, 238}, {245, 105, 145}, {230, 231, 160}, {60, 219, 221}, {125, 237, 233},
           {195, 248, 254}}}},
        {"calculatorActionTextColor", WidgetColors::calculatorActionTextColor,
         {{{28, 58, 71}, kW, kW, {0, 0, 0}, kW, {58, 36, 121}, kW, {118, 0, 0}, {14, 44, 78},
           {34, 62, 75}, {28, 58, 71}}}},
        {"calculatorDigitColor", WidgetColors::calculatorDigitColor,
         {{{45, 129, 142}, {220, 182, 112}, {64, 180, 168, 0.6}, {98, 106, 137, 0.5},
           {228, 83, 165, 0.5}, {191, 135, 200, 0.5}, {134, 216, 240}, {246, 107, 98},
           {59, 139, 205}, {35, 153, 152}, {45, 129, 142}}}},
        {"calculatorDigitTextColor", WidgetColors::calculatorDigitTextColor,
         {{kW, {70, 46, 25}, kW, kW, kW, kW, kW, kW, kW, kW, kW}}},
        {"calculatorOtherTextColor", WidgetColors::calculatorOtherTextColor,
         {{kW, {70, 46, 25}, kW, kW, kW, kW, kW, kW, kW, kW, kW}}},
        {"calculatorOtherColor", WidgetColors::calculatorOtherColor,
         {{{52, 181, 197}, {250, 210, 134}, {64, 180, 168, 0.9}, {98, 106, 137, 0.7},
           {251, 110, 189, 179.0 / 255}, {174, 105, 188, 0.7}, {64, 190, 227}, {229, 75, 66},
           {35, 123, 195}, {26, 133, 132}, {52, 181, 197}}}},
        // Without its picture theme 0 is plain.
        {"backgroundColor", [](int64_t theme) { return WidgetColors::backgroundColor(theme, 375); },
         {{{35, 81, 91}, {134, 104, 60}, {347, 246, 237}, {40, 40, 40}, {233, 79, 166},
           {128, 108, 187}, {255, 246, 241}, {205, 60, 47}, {49, 96, 137}, {89, 175, 174},
           {35, 81, 91}}}},
    };
    // clang-format on
    testing::NamedPictures none({});
    // `none` is made with no folders before this loop, because theme 0's background would be a
    // pattern and not the plain 35, 81, 91 if its picture were found.
    for (const auto& column : columns) {
        expectColumn(column);
    }
    // Below and above the known themes alike.
    EXPECT_EQ(WidgetColors::calculatorActionColor(-1), rgb255(195, 248, 254));
    // -1 is not 0, so this skips the picture branch and reads the table's last row.
    EXPECT_EQ(WidgetColors::backgroundColor(-1, 375), rgb255(35, 81, 91));
}

// The suite's theme picks the value and budget colours at every call, not once.
TEST_F(WidgetColorsTest, TheSuiteThemeColoursFollowTheSuiteAtEachCall) {
    // clang-format off
    const PaletteRow budget{{kW, kW, {90, 89, 81}, kW, kW, kW, {245, 105, 145}, kW, kW, kW, kW}};
    // The rows carry no alpha, so the value colour is expected opaque and only the fill is
    // translucent.
    const PaletteRow negative{{{253, 203, 1}, {58, 37, 18}, {240, 58, 64}, {255, 59, 46},
                               {104, 8, 64}, {227, 139, 242}, {78, 217, 189}, {128, 0, 0},
                               {93, 170, 235}, {16, 112, 111}, {253, 203, 1}}};
    // Theme 6's alpha of 250/255 is what tells a fill that replaces the alpha from one that
    // multiplies it.
    const PaletteRow positive{{{39, 213, 235}, {206, 157, 73}, {51, 201, 118}, {83, 215, 95},
                               {251, 126, 196}, {175, 156, 252}, {245, 105, 145, 250.0 / 255},
                               {255, 108, 93}, {78, 231, 197}, {101, 218, 214}, {39, 213, 235}}};
    // clang-format on
    const double fill = double(0.15f);
    for (size_t i = 0; i < kThemes.size(); ++i) {
        // The theme has to be stored before the colours are read. A palette that kept its first
        // answer would pass for theme 0 and fail at theme 1, where the negative colour changes
        // from 253, 203, 1 to 58, 37, 18.
        setSuiteTheme(kThemes[i]);
        SCOPED_TRACE("theme " + std::to_string(kThemes[i]));
        const Channels& b = budget[i];
        // Fill and line share the budget row's channels and differ only in alpha, 38/255 against
        // 77/255.
        EXPECT_EQ(WidgetColors::budgetFillColor(), rgb255(b.red, b.green, b.blue, 38.0 / 255));
        EXPECT_EQ(WidgetColors::budgetLineColor(), rgb255(b.red, b.green, b.blue, 77.0 / 255));
        const Channels& n = negative[i];
        EXPECT_EQ(WidgetColors::negativeValueColor(), rgb255(n.red, n.green, n.blue, n.alpha));
        EXPECT_EQ(WidgetColors::negativeFillColor(), rgb255(n.red, n.green, n.blue, fill));
        const Channels& p = positive[i];
        EXPECT_EQ(WidgetColors::positiveValueColor(), rgb255(p.red, p.green, p.blue, p.alpha));
        // For theme 6 this expects 0.15f alone, not 250/255 of it.
        EXPECT_EQ(WidgetColors::positiveFillColor(), rgb255(p.red, p.green, p.blue, fill));
    }
    // No theme stored reads as theme 0.
    suite->removeObjectForKey(TodayContract::kThemeIndexKey);
    EXPECT_EQ(WidgetColors::negativeValueColor(), rgb255(253, 203, 1));
}

TEST_F(WidgetColorsTest, FillAlphaIsTheSinglePrecisionValueWidened) {
    // Rules out the double literal 0.15; the next line pins the widened float, which is larger by
    // about 6e-9, far more than the few last places `EXPECT_DOUBLE_EQ` tolerates.
    EXPECT_NE(WidgetColors::positiveFillColor().alpha(), 0.15);
    EXPECT_DOUBLE_EQ(WidgetColors::positiveFillColor().alpha(), 0.15000000596046448);
}

// The red above full intensity stays in the value; only drawing clamps it.
TEST_F(WidgetColorsTest, ThemeTwoBackgroundKeepsItsRedAboveFullIntensity) {
    // Theme 2 never asks for a picture, so none has to be ruled out here.
    const cg::Color background = WidgetColors::backgroundColor(2, 375);
    // 347 / 255 is about 1.36; clamping while the colour is built would give 1.
    EXPECT_DOUBLE_EQ(background.red(), 347.0 / 255);
    EXPECT_GT(background.red(), 1.0);
}

}  // namespace
}  // namespace orv::today
