/*
 * Turns a colour role and a theme index into a colour by picking a row of eleven cells and then a
 * column in it. Three answers come from outside the tables and are tried first: the patterned
 * background of theme 0, the background of theme 2 and the grey secondary text of unknown themes.
 * The pattern depends on a call counter shared by the whole process, so asking for theme 0's
 * widget background changes later answers. Views get their theme index through a helper that
 * stores it on first use, and the background picture is chosen from the device kind and its screen
 * size.
 */
#include "extensions/today/views/TodayPalette.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "extensions/today/logic/TodayWidgetLogic.h"
#include "extensions/today/views/TodayViewTheme.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Screen.h"

namespace orv::today {
namespace today_palette {

// A colour of the table: 0xRRGGBB and an alpha.
struct Hex {
    uint32_t rgb;
    // The default lets a cell be written as the bare RGB number when it is opaque.
    double alpha = 1;
    // Shifts each byte down and scales it to 0 to 1: 0x7EEFC0 gives 126/255 red, 239/255 green and
    // 192/255 blue.
    cg::Color color() const {
        return cg::Color(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0, alpha);
    }
};

// Themes 0 to 9, then "other".
using Row = std::array<Hex, 11>;
// clang-format off

constexpr Row kPaidButton{{{0x7EEFC0}, {0xFAD286}, {0x40B4A8}, {0x499BF7}, {0xFAA7C8},
                           {0x95E7FF}, {0x4AC5EA}, {0xE6E7A0}, {0xA6FED4}, {0xA6FED4},
                           {0x7EEFC0}}};
// Theme 2's red lies above full intensity and is written apart (see widgetBackground).
constexpr Row kWidgetBackground{{{0x23515B}, {0x86683C}, {0x00F6ED}, {0x282828}, {0xE94FA6},
                                 {0x806CBB}, {0xFFF6F1}, {0xCD3C2F}, {0x316089}, {0x59AFAE},
                                 {0x23515B}}};
constexpr Row kListMain{{{0xFFFFFF}, {0xFFFFFF}, {0x5A5951}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF},
                     {0xF56991}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}}};
constexpr Row kSheetTitleBackground{{{0xFFFFFF, 0.15}, {0xFFFFFF, 0.15}, {0x5A5951, 0.15},
                                     {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25},
                                     {0xF56991, 0.15}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25},
                                     {0xFFFFFF, 0.25}, {0xFFFFFF, 0.5}}};
constexpr Row kOverdue{{{0xF37B05}, {0xF59F87}, {0xF0613A}, {0xF6C738}, {0xFAE298}, {0xFF95D4},
                        {0xFC9574}, {0xFCB147}, {0xFFE186}, {0xF7EE8E}, {0xF37B05}}};
constexpr Row kIncomeSumBackground{{{0x27D5EB}, {0xCE9D49}, {0x33C976}, {0x53D75F}, {0xFB7EC4},
                                    {0xAF9CFC}, {0xF56991}, {0xFF6C5D}, {0x4EE7C5}, {0x65DAD6},
                                    {0x27D5EB}}};
constexpr Row kExpenseSumBackground{{{0xFDCB01}, {0x3A2512}, {0xF03A40}, {0xFF3B2E}, {0x680840},
                                     {0xE38BF2}, {0x4ED9BD}, {0x800000}, {0x5DAAEB}, {0x10706F},
                                     {0xFDCB01}}};
constexpr Row kDefaultSumBackground{{{0xFFFFFF}, {0xFFFFFF}, {0xEBDC60}, {0xFFFFFF}, {0xFFFFFF},
                                     {0xFFFFFF}, {0x8594EC}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF},
                                     {0xFFFFFF}}};
constexpr Row kIncomeSumText{{{0x223E4B}, {0x462E19}, {0xFFFFFF}, {0xFFFFFF}, {0x680840},
                              {0x423A78}, {0xFFFFFF}, {0x700101}, {0x0E2C4E}, {0x223E4B},
                              {0x223E4B}}};
constexpr Row kExpenseSumText{{{0x223E4B}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF},
                               {0xFFFFFF}, {0xFFFFFF}, {0xFF6C5D}, {0x0E2C4E}, {0xFFFFFF},
                               {0x223E4B}}};
constexpr Row kDefaultSumText{{{0x223E4B}, {0x462E19}, {0x5A5951}, {0x000000}, {0x680840},
                               {0x3A2479}, {0xFFFFFF}, {0x700101}, {0x0E2C4E}, {0x223E4B},
                               {0x223E4B}}};
// "Other" is the platform's opaque light grey, written apart.
constexpr Row kSecondaryText{{{0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0x5A5951, 0.5}, {0xFFFFFF, 0.5},
                              {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xF56991, 0.5}, {0xFFFFFF, 0.5},
                              {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}}};
constexpr Row kListSeparator{{{0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0x5A5951, 0.5}, {0x646464},
                          {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xF56991, 0.5}, {0xFFFFFF, 0.5},
                          {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}}};

// clang-format on
const Row& rowOf(TodayColorRole role) {
    // There is no default case, so a compiler that checks enum switches can point out a role added
    // without a row. The rows are constants at namespace scope, so the returned reference stays
    // valid.
    switch (role) {
        case TodayColorRole::paidButton:
            return kPaidButton;
        case TodayColorRole::sheetTitleBackground:
            return kSheetTitleBackground;
        case TodayColorRole::widgetBackground:
            return kWidgetBackground;
        case TodayColorRole::main:
            return kListMain;
        case TodayColorRole::overdue:
            return kOverdue;
        case TodayColorRole::incomeSumBackground:
            return kIncomeSumBackground;
        case TodayColorRole::expenseSumBackground:
            return kExpenseSumBackground;
        case TodayColorRole::defaultSumBackground:
            return kDefaultSumBackground;
        case TodayColorRole::incomeSumText:
            return kIncomeSumText;
        case TodayColorRole::expenseSumText:
            return kExpenseSumText;
        case TodayColorRole::defaultSumText:
            return kDefaultSumText;
        case TodayColorRole::secondaryText:
            return kSecondaryText;
        case TodayColorRole::separator:
            return kListSeparator;
    }
    // Reached only by a value outside the listed roles, which then gets the main colour's row.
    return kListMain;
}

// The last index of a Row; it has to move along if the number of themes changes.
constexpr size_t kOtherColumn = 10;
// The platform's light grey: white at two thirds.
constexpr double kLightGreyWhite = 2.0 / 3.0;

// The counter is made on first use, and being atomic it gives concurrent callers different
// numbers. Returning a reference lets the reset below write to the same counter.
std::atomic<int64_t>& patternCalls() {
    static std::atomic<int64_t> calls{0};
    return calls;
}

// Taking the larger dimension makes the answer independent of rotation: 375 by 667 and 667 by 375
// both give 667.
double longerSide(const fnd::Rect& bounds) {
    return std::max(bounds.width(), bounds.height());
}

}  // namespace today_palette

using namespace today_palette;

cg::Color todayColor(TodayColorRole role, int64_t theme) {
    // The range check comes before the cast to an unsigned index. Without it theme -1 would become
    // a huge column; with it -1 and 11 both land in column 10.
    const bool known = theme >= 0 && theme <= 9;
    const size_t column = known ? size_t(theme) : kOtherColumn;
    if (role == TodayColorRole::widgetBackground) {
        if (theme == 0) {
            // Each query for this role and theme counts as a call, so the first two in a process
            // get no image and fall through to the plain table colour. Code that keeps such an
            // early answer keeps the plain colour.
            if (auto image = backgroundPatternImage()) {
                return cg::Color::patternImage(image);
            }
        }
        if (theme == 2) {
            // 347/255 is about 1.36, which a byte of the table cannot hold. This return keeps the
            // table's cell for theme 2 from being read here.
            return cg::Color(347 / 255.0, 0xF6 / 255.0, 0xED / 255.0);
        }
    }
    // The test is on the raw index's range, so themes 0 to 9 still take their translucent cell
    // from the table.
    if (role == TodayColorRole::secondaryText && !known) {
        return cg::Color::white(kLightGreyWhite);
    }
    return rowOf(role)[column].color();
}

int64_t attachedTheme(ui::View& view) {
    // An empty result means that no theme was stored, which differs from a stored 0. Once stored,
    // the index hides later changes of the suite's theme until setTheme is called on the view.
    if (auto stored = TodayViewTheme::storedTheme(view)) {
        return *stored;
    }
    const int64_t theme = TodayWidgetLogic::currentTheme().value_or(0);
    TodayViewTheme::setTheme(view, theme);
    return theme;
}

cg::ImagePtr backgroundPatternImage() {
    // fetch_add gives the count before the increment, so the callers that see 0 and 1 get nothing
    // and the one that sees 2 goes on to a picture.
    if (patternCalls().fetch_add(1) < 2) {
        return nullptr;
    }
    const double longer = longerSide(largestScreen()->bounds());
    if (ui::Environment::current().isPad()) {
        return cg::Image::imageNamed(longer >= 1366 ? "iPadPro12" : "iPad");
    }
    // The limits are tested from the largest down, so the first match wins: 736 gives
    // "iPhonePlus", 700 gives "iPhone6" and 568 gives "iPhone5".
    if (longer >= 736) {
        return cg::Image::imageNamed("iPhonePlus");
    }
    return cg::Image::imageNamed(longer >= 667 ? "iPhone6" : "iPhone5");
}

void resetBackgroundPatternImageCalls() {
    patternCalls() = 0;
}

std::shared_ptr<ui::Screen> largestScreen() {
    // The platform stand-in has the one main screen.
    const std::vector<std::shared_ptr<ui::Screen>> screens{ui::Screen::mainScreen()};
    std::shared_ptr<ui::Screen> largest;
    for (const auto& screen : screens) {
        // The null test comes first because the comparison dereferences the best screen so far.
        // The strict comparison keeps an earlier screen when a later one is equally long.
        if (!largest || longerSide(screen->bounds()) > longerSide(largest->bounds())) {
            largest = screen;
        }
    }
    return largest;
}

}  // namespace orv::today
