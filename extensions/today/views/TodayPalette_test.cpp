/*
 * Checks the palette against a second, hand-written copy of its tables and covers the answers that
 * bypass the tables in tests of their own. Further tests compare the roles shared with the
 * widget's other palette and follow how a view picks up and keeps a theme. The suite's theme index
 * is the state the tests vary, through the fixture's setSuiteTheme. A changed colour in the
 * palette therefore needs the same change in the expected values here.
 */
#include "extensions/today/views/TodayPalette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "extensions/today/views/TodayViewTheme.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace orv::today {
namespace {

// A cell of the list palette: 0xRRGGBB and an alpha.
struct ListCell {
    // Mirrors the palette's own cell type but converts through the test helper with parts from 0
    // to 255, so an error in the palette's shifting or scaling would show up as a difference.
    uint32_t rgb;
    double alpha = 1;
    cg::Color color() const {
        return testing::rgb255((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, alpha);
    }
};

// The role is what gets queried; the name only labels a failure, since an enum class value has no
// readable text of its own.
struct ListRow {
    TodayColorRole role;
    std::string name;
    // Themes 0 to 9, then "other".
    std::array<ListCell, 11> cells;
};

// Pairs with the cells by position. The first ten entries equal their own index, and the last one,
// 11, is an index out of range that has to reach the "other" cell.
constexpr std::array<int64_t, 11> kListThemes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11};

class TodayPaletteTest : public testing::TodayViewsTest {};

// Covers the eleven roles whose answers come from the table alone. The widget background and the
// secondary text have answers from outside it and are tested separately below.
TEST_F(TodayPaletteTest, EveryRoleIsItsTableRowCellByCell) {
    using R = TodayColorRole;
    // clang-format off
    const std::vector<ListRow> rows{
        {R::paidButton, "paidButton", {{{0x7EEFC0}, {0xFAD286}, {0x40B4A8}, {0x499BF7}, {0xFAA7C8},
          {0x95E7FF}, {0x4AC5EA}, {0xE6E7A0}, {0xA6FED4}, {0xA6FED4}, {0x7EEFC0}}}},
        {R::main, "main", {{{0xFFFFFF}, {0xFFFFFF}, {0x5A5951}, {0xFFFFFF}, {0xFFFFFF},
          {0xFFFFFF}, {0xF56991}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}}}},
        {R::sheetTitleBackground, "sheetTitleBackground", {{{0xFFFFFF, 0.15}, {0xFFFFFF, 0.15},
          {0x5A5951, 0.15}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25},
          {0xF56991, 0.15}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25}, {0xFFFFFF, 0.25},
          {0xFFFFFF, 0.5}}}},
        {R::overdue, "overdue", {{{0xF37B05}, {0xF59F87}, {0xF0613A}, {0xF6C738}, {0xFAE298},
          {0xFF95D4}, {0xFC9574}, {0xFCB147}, {0xFFE186}, {0xF7EE8E}, {0xF37B05}}}},
        {R::incomeSumBackground, "incomeSumBackground", {{{0x27D5EB}, {0xCE9D49}, {0x33C976},
          {0x53D75F}, {0xFB7EC4}, {0xAF9CFC}, {0xF56991}, {0xFF6C5D}, {0x4EE7C5}, {0x65DAD6},
          {0x27D5EB}}}},
        {R::expenseSumBackground, "expenseSumBackground", {{{0xFDCB01}, {0x3A2512}, {0xF03A40},
          {0xFF3B2E}, {0x680840}, {0xE38BF2}, {0x4ED9BD}, {0x800000}, {0x5DAAEB}, {0x10706F},
          {0xFDCB01}}}},
        {R::defaultSumBackground, "defaultSumBackground", {{{0xFFFFFF}, {0xFFFFFF}, {0xEBDC60},
          {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}, {0x8594EC}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF},
          {0xFFFFFF}}}},
        {R::incomeSumText, "incomeSumText", {{{0x223E4B}, {0x462E19}, {0xFFFFFF}, {0xFFFFFF},
          {0x680840}, {0x423A78}, {0xFFFFFF}, {0x700101}, {0x0E2C4E}, {0x223E4B}, {0x223E4B}}}},
        {R::expenseSumText, "expenseSumText", {{{0x223E4B}, {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF},
          {0xFFFFFF}, {0xFFFFFF}, {0xFFFFFF}, {0xFF6C5D}, {0x0E2C4E}, {0xFFFFFF}, {0x223E4B}}}},
        {R::defaultSumText, "defaultSumText", {{{0x223E4B}, {0x462E19}, {0x5A5951}, {0x000000},
          {0x680840}, {0x3A2479}, {0xFFFFFF}, {0x700101}, {0x0E2C4E}, {0x223E4B}, {0x223E4B}}}},
        {R::separator, "separator", {{{0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0x5A5951, 0.5},
          {0x646464}, {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xF56991, 0.5}, {0xFFFFFF, 0.5},
          {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}, {0xFFFFFF, 0.5}}}},
    };
    // clang-format on
    for (const ListRow& row : rows) {
        // The same i selects the theme and the expected cell, so both arrays must keep the same
        // order and length.
        for (size_t i = 0; i < kListThemes.size(); ++i) {
            // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong cell
            // with its role and theme.
            EXPECT_EQ(todayColor(row.role, kListThemes[i]), row.cells[i].color())
                << row.name << " theme " << kListThemes[i];
        }
        // Below the range is "other" too.
        EXPECT_EQ(todayColor(row.role, -1), row.cells[10].color()) << row.name;
    }
}

TEST_F(TodayPaletteTest, SecondaryTextIsTranslucentExceptTheOpaqueLightGreyOfOtherThemes) {
    // Themes 2 and 6 are missing from this list because their secondary text is tinted instead of
    // white; they are checked after the loop.
    for (int64_t theme : {0, 1, 3, 4, 5, 7, 8, 9}) {
        EXPECT_EQ(todayColor(TodayColorRole::secondaryText, theme),
                  testing::rgb255(255, 255, 255, 0.5));
    }
    EXPECT_EQ(todayColor(TodayColorRole::secondaryText, 2), testing::rgb255(0x5A, 0x59, 0x51, 0.5));
    EXPECT_EQ(todayColor(TodayColorRole::secondaryText, 6), testing::rgb255(0xF5, 0x69, 0x91, 0.5));
    // 10 is the first index above the range and -1 the first below it, so an error of one in the
    // range check would fail here.
    for (int64_t theme : {-1, 10, 11}) {
        EXPECT_EQ(todayColor(TodayColorRole::secondaryText, theme), cg::Color::white(2.0 / 3.0));
    }
}

// Theme 0 is not in the list, as its answer depends on how often it was asked for in the process.
// Indexes -1 and 11 share its plain colour but never ask for the picture, so they can be checked
// directly. Theme 2's red of 347 verifies that the value is not cut to 255.
TEST_F(TodayPaletteTest, WidgetBackgroundsOfThePlainThemes) {
    // clang-format off
    const std::vector<std::pair<int64_t, cg::Color>> backgrounds{
        {1, testing::rgb255(0x86, 0x68, 0x3C)}, {2, testing::rgb255(347, 0xF6, 0xED)},
        {3, testing::rgb255(0x28, 0x28, 0x28)}, {4, testing::rgb255(0xE9, 0x4F, 0xA6)},
        {5, testing::rgb255(0x80, 0x6C, 0xBB)}, {6, testing::rgb255(0xFF, 0xF6, 0xF1)},
        {7, testing::rgb255(0xCD, 0x3C, 0x2F)}, {8, testing::rgb255(0x31, 0x60, 0x89)},
        {9, testing::rgb255(0x59, 0xAF, 0xAE)}, {11, testing::rgb255(0x23, 0x51, 0x5B)},
        {-1, testing::rgb255(0x23, 0x51, 0x5B)}};
    // clang-format on
    for (const auto& [theme, colour] : backgrounds) {
        EXPECT_EQ(todayColor(TodayColorRole::widgetBackground, theme), colour) << theme;
    }
}

// The roles the two palettes share have one value in both.
TEST_F(TodayPaletteTest, SharedRolesAgreeWithTheWidgetLook) {
    // Runs one step below the range and two above it, so both palettes must also agree on what an
    // unknown theme looks like.
    for (int64_t theme = -1; theme <= 11; ++theme) {
        // Two of the compared functions take no theme argument, so the suite's index is set to the
        // same theme before they are called.
        setSuiteTheme(theme);
        EXPECT_EQ(todayColor(TodayColorRole::main, theme), WidgetColors::tintColor(theme)) << theme;
        EXPECT_EQ(todayColor(TodayColorRole::separator, theme), WidgetColors::separatorColor(theme))
            << theme;
        EXPECT_EQ(todayColor(TodayColorRole::expenseSumBackground, theme),
                  WidgetColors::negativeValueColor())
            << theme;
        // Theme 6 is left out of this one comparison; its list value, 0xF56991, is covered by the
        // table test above.
        if (theme != 6) {
            EXPECT_EQ(todayColor(TodayColorRole::incomeSumBackground, theme),
                      WidgetColors::positiveValueColor())
                << theme;
        }
    }
}

TEST_F(TodayPaletteTest, AViewTakesTheSuiteThemeOnceAndKeepsIt) {
    auto view = ui::create<ui::View>();
    // A view without a theme answers 0 here but holds nothing in storedTheme. Only the second
    // tells "not set" from a real theme 0.
    EXPECT_EQ(TodayViewTheme::theme(*view), 0);
    EXPECT_EQ(TodayViewTheme::storedTheme(*view), std::nullopt);
    setSuiteTheme(6);
    // The first question stores the suite's 6 on the view, which the next line confirms without
    // going through attachedTheme.
    EXPECT_EQ(attachedTheme(*view), 6);
    EXPECT_EQ(TodayViewTheme::theme(*view), 6);
    setSuiteTheme(3);
    // The suite has moved on to 3, yet the stored 6 wins.
    EXPECT_EQ(attachedTheme(*view), 6);
    TodayViewTheme::setTheme(*view, 3);
    // An explicit setTheme replaces the stored index, so a kept theme can still be changed.
    EXPECT_EQ(attachedTheme(*view), 3);

    // Without a theme in the suite a view takes and keeps 0.
    suite->removeObjectForKey(TodayContract::kThemeIndexKey);
    auto other = ui::create<ui::View>();
    EXPECT_EQ(attachedTheme(*other), 0);
    setSuiteTheme(4);
    // The fallback 0 was stored like any other index, so the suite's later 4 no longer reaches
    // this view.
    EXPECT_EQ(attachedTheme(*other), 0);
}

TEST_F(TodayPaletteTest, LargestScreenIsTheMainScreen) {
    // Compares the pointers, so it must be the very same screen object and not just one of equal
    // size.
    EXPECT_EQ(largestScreen(), ui::Screen::mainScreen());
}

}  // namespace
}  // namespace orv::today
