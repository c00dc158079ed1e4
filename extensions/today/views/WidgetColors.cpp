/*
 * Turns a theme index into a colour through constant tables of eleven rows. An operation that
 * takes an index calls `pick`, which maps the index to a row, and `Rgba::color`, which scales the
 * channels to fractions. The operations without an index ask `suiteTheme` first and then go
 * through the same tables, so both forms agree for the same theme. The widget background is the
 * exception: for theme 0 it tries a picture before its table.
 */
#include "extensions/today/views/WidgetColors.h"

#include <array>

#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/views/WidgetImages.h"

namespace orv::today {
namespace widget_colors {

// One colour of a table: 8-bit channels and an alpha of 0 to 1.
struct Rgba {
    // The channels are `int` rather than bytes because one row goes beyond 255: theme 2's
    // background red is 347, which a braced `uint8_t` would reject as narrowing.
    int red;
    int green;
    int blue;
    // A row written with three values is opaque through this default.
    double alpha = 1;
    // The divisor has to be floating point: with integers, 134 / 255 would be 0.
    cg::Color color() const { return cg::Color(red / 255.0, green / 255.0, blue / 255.0, alpha); }
};

constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kHalfWhite{255, 255, 255, 0.5};

// Index 10 is the row every index outside 0 to 9 takes.
using Column = std::array<Rgba, 11>;

// The range is checked on the signed value before the cast, since -1 as `size_t` would be a huge
// index. So 9 gives row 9, while 12 and -1 give row 10. Row 10 repeats row 0 in every table below,
// so a change to a theme 0 colour has to be made in both rows to keep unknown indices equal to it.
const Rgba& pick(const Column& column, int64_t theme) {
    return column[theme >= 0 && theme <= 9 ? size_t(theme) : 10];
}

// clang-format off
constexpr Column kTint{{kWhite, kWhite, {90, 89, 81}, kWhite, kWhite, kWhite, {245, 105, 145},
                        kWhite, kWhite, kWhite, kWhite}};
// These are the rows of `kTint` at half alpha, except theme 3, which has an opaque grey of its
// own.
constexpr Column kWidgetSeparator{{kHalfWhite, kHalfWhite, {90, 89, 81, 0.5}, {100, 100, 100},
                             kHalfWhite, kHalfWhite, {245, 105, 145, 0.5}, kHalfWhite,
                             kHalfWhite, kHalfWhite, kHalfWhite}};
// Theme 0's entry stands in while it has no picture.
constexpr Column kBackground{{{35, 81, 91}, {134, 104, 60}, {347, 246, 237}, {40, 40, 40},
                              {233, 79, 166}, {128, 108, 187}, {255, 246, 241}, {205, 60, 47},
                              {49, 96, 137}, {89, 175, 174}, {35, 81, 91}}};
// The values equal those of `kTint`, but this table feeds the budget colours, so either can change
// without the other.
constexpr Column kBudget{{kWhite, kWhite, {90, 89, 81}, kWhite, kWhite, kWhite, {245, 105, 145},
                          kWhite, kWhite, kWhite, kWhite}};
constexpr Column kNegative{{{253, 203, 1}, {58, 37, 18}, {240, 58, 64}, {255, 59, 46},
                            {104, 8, 64}, {227, 139, 242}, {78, 217, 189}, {128, 0, 0},
                            {93, 170, 235}, {16, 112, 111}, {253, 203, 1}}};
// Theme 6 is the one row here that is not opaque; `positiveFillColor` replaces that alpha.
constexpr Column kPositive{{{39, 213, 235}, {206, 157, 73}, {51, 201, 118}, {83, 215, 95},
                            {251, 126, 196}, {175, 156, 252}, {245, 105, 145, 250 / 255.0},
                            {255, 108, 93}, {78, 231, 197}, {101, 218, 214}, {39, 213, 235}}};

constexpr Column kCalculatorBackground{{{45, 84, 92}, {101, 76, 41}, {247, 246, 237}, {0, 0, 0},
                                        {172, 59, 120}, {114, 91, 144}, {255, 246, 241},
                                        {175, 48, 36}, {20, 57, 94}, {92, 167, 168},
                                        {45, 84, 92}}};
constexpr Column kCalculatorAction{{{195, 248, 254}, {170, 118, 97}, {240, 97, 58},
                                    {216, 108, 48}, {132, 15, 83}, {232, 199, 238},
                                    {245, 105, 145}, {230, 231, 160}, {60, 219, 221},
                                    {125, 237, 233}, {195, 248, 254}}};
constexpr Column kCalculatorActionText{{{28, 58, 71}, kWhite, kWhite, {0, 0, 0}, kWhite,
                                        {58, 36, 121}, kWhite, {118, 0, 0}, {14, 44, 78},
                                        {34, 62, 75}, {28, 58, 71}}};
// Themes 2 to 5 are translucent, so what lies behind the key affects the colour seen.
constexpr Column kCalculatorDigit{{{45, 129, 142}, {220, 182, 112}, {64, 180, 168, 0.6},
                                   {98, 106, 137, 0.5}, {228, 83, 165, 0.5},
                                   {191, 135, 200, 0.5}, {134, 216, 240}, {246, 107, 98},
                                   {59, 139, 205}, {35, 153, 152}, {45, 129, 142}}};
// Read by both `calculatorDigitTextColor` and `calculatorOtherTextColor`; an edit here changes the
// two together.
constexpr Column kCalculatorKeyText{{kWhite, {70, 46, 25}, kWhite, kWhite, kWhite, kWhite,
                                     kWhite, kWhite, kWhite, kWhite, kWhite}};
constexpr Column kCalculatorOther{{{52, 181, 197}, {250, 210, 134}, {64, 180, 168, 0.9},
                                   {98, 106, 137, 0.7}, {251, 110, 189, 179 / 255.0},
                                   {174, 105, 188, 0.7}, {64, 190, 227}, {229, 75, 66},
                                   {35, 123, 195}, {26, 133, 132}, {52, 181, 197}}};

// clang-format on

int64_t suiteTheme() {
    return TodayWidgetAddLogic::currentTheme();
}

}  // namespace widget_colors

using namespace widget_colors;

cg::Color WidgetColors::tintColor(int64_t theme) {
    return pick(kTint, theme).color();
}

cg::Color WidgetColors::separatorColor(int64_t theme) {
    return pick(kWidgetSeparator, theme).color();
}

cg::Color WidgetColors::backgroundColor(int64_t theme, double width) {
    // Tests for exactly 0, not for row 10: an index such as 12 gets the same numbers as theme 0
    // but never a picture. A null picture falls through to the table.
    if (theme == 0) {
        if (auto image = WidgetImages::backgroundImage(theme, width)) {
            return cg::Color::patternImage(image);
        }
    }
    return pick(kBackground, theme).color();
}

cg::Color WidgetColors::budgetColor(int64_t theme) {
    return pick(kBudget, theme).color();
}

cg::Color WidgetColors::negativeValueColor(int64_t theme) {
    return pick(kNegative, theme).color();
}

cg::Color WidgetColors::positiveValueColor(int64_t theme) {
    return pick(kPositive, theme).color();
}

// The alpha is set on the theme's opaque budget colour: theme 2 gives 90, 89, 81 at 38/255, about
// 0.15.
cg::Color WidgetColors::budgetFillColor() {
    return budgetColor(suiteTheme()).colorWithAlphaComponent(WidgetColors::kBudgetFillAlpha);
}

cg::Color WidgetColors::budgetLineColor() {
    return budgetColor(suiteTheme()).colorWithAlphaComponent(WidgetColors::kBudgetLineAlpha);
}

cg::Color WidgetColors::negativeValueColor() {
    return negativeValueColor(suiteTheme());
}

cg::Color WidgetColors::positiveValueColor() {
    return positiveValueColor(suiteTheme());
}

cg::Color WidgetColors::negativeFillColor() {
    return negativeValueColor().colorWithAlphaComponent(kFillAlpha);
}

// The fill alpha replaces the table's alpha and is not multiplied with it, so theme 6 goes from
// 250/255 to about 0.15.
cg::Color WidgetColors::positiveFillColor() {
    return positiveValueColor().colorWithAlphaComponent(kFillAlpha);
}

cg::Color WidgetColors::calculatorBackgroundColor(int64_t theme) {
    return pick(kCalculatorBackground, theme).color();
}

cg::Color WidgetColors::calculatorActionColor(int64_t theme) {
    return pick(kCalculatorAction, theme).color();
}

cg::Color WidgetColors::calculatorActionTextColor(int64_t theme) {
    return pick(kCalculatorActionText, theme).color();
}

cg::Color WidgetColors::calculatorDigitColor(int64_t theme) {
    return pick(kCalculatorDigit, theme).color();
}

cg::Color WidgetColors::calculatorDigitTextColor(int64_t theme) {
    return pick(kCalculatorKeyText, theme).color();
}

cg::Color WidgetColors::calculatorOtherColor(int64_t theme) {
    return pick(kCalculatorOther, theme).color();
}

cg::Color WidgetColors::calculatorOtherTextColor(int64_t theme) {
    return pick(kCalculatorKeyText, theme).color();
}

}  // namespace orv::today
