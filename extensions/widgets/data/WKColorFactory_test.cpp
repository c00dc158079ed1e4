/*
 * Compares the factory's colours with a second copy of the palette's numbers, so a slip in the
 * production table shows up as a failure. Each row of expected colours is checked twice, first
 * through the named colour methods and then through the role numbers, which also proves that the
 * roles lead to the right methods. Rows past theme 9 and below 0 cover the fallback.
 */
#include "extensions/widgets/data/WKColorFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orv::widgets {
namespace {

// A colour as n/255 components and its opacity, for comparing with the palette's table.
struct Palette255 {
    // Whole numbers as in the palette's table, not limited to 255, since theme 2's background has
    // a red of 347.
    int red;
    int green;
    int blue;
    double alpha = 1;
};

void expectColor(const fnd::Color& color, const Palette255& expected, const std::string& what) {
    // Names the theme and role in a failure's message; without it, failures from all the calls
    // would point at the same lines below.
    SCOPED_TRACE(what);
    // Dividing by 255 and multiplying back can leave a rounding error in the last bits.
    // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, where an exact
    // comparison could fail.
    EXPECT_DOUBLE_EQ(color.red * 255, expected.red);
    EXPECT_DOUBLE_EQ(color.green * 255, expected.green);
    EXPECT_DOUBLE_EQ(color.blue * 255, expected.blue);
    EXPECT_DOUBLE_EQ(color.alpha, expected.alpha);
}

// The widgets' palette, theme by theme: background, accent, negative, muted (at 0.33), text
// (role 0) and role 4.
TEST(WKColorFactoryTest, EveryThemeHasThePalettesColours) {
    struct Row {
        int64_t theme;
        // The last three are white, with muted at 0.33, in every row but those of themes 2 and 6.
        Palette255 background, accent, negative, muted, text, role4;
    };
    const Palette255 white{255, 255, 255};
    const Palette255 mutedWhite{255, 255, 255, 0.33};
    const Row rows[] = {
        {0, {33, 45, 56}, {39, 213, 235}, {253, 203, 1}, mutedWhite, white, white},
        {1, {134, 104, 60}, {206, 157, 73}, {58, 37, 18}, mutedWhite, white, white},
        {2, {347, 246, 237}, {51, 201, 118}, {240, 58, 64}, {90, 89, 81, 0.33}, {90, 89, 81},
         {235, 220, 96}},
        {3, {40, 40, 40}, {83, 215, 95}, {255, 59, 46}, mutedWhite, white, white},
        {4, {233, 79, 166}, {251, 126, 196}, {104, 8, 64}, mutedWhite, white, white},
        {5, {128, 108, 187}, {175, 156, 252}, {227, 139, 242}, mutedWhite, white, white},
        {6, {255, 246, 241}, {245, 105, 145}, {78, 217, 189}, {245, 105, 145, 0.33},
         {245, 105, 145}, {133, 148, 236}},
        {7, {205, 60, 47}, {255, 108, 93}, {128, 0, 0}, mutedWhite, white, white},
        {8, {49, 96, 137}, {78, 231, 197}, {93, 170, 235}, mutedWhite, white, white},
        {9, {89, 175, 174}, {101, 218, 214}, {16, 112, 111}, mutedWhite, white, white},
        {10, {35, 81, 91}, {39, 213, 235}, {253, 203, 1}, mutedWhite, white, white},
        {12, {35, 81, 91}, {39, 213, 235}, {253, 203, 1}, mutedWhite, white, white},
        {-1, {35, 81, 91}, {39, 213, 235}, {253, 203, 1}, mutedWhite, white, white},
    };
    for (const Row& row : rows) {
        // The theme is the struct's only field, so brace initialisation sets it directly.
        const WKColorFactory factory{row.theme};
        const std::string theme = "theme " + std::to_string(row.theme);
        expectColor(factory.backgroundColor(), row.background, theme + " background");
        expectColor(factory.accentColor(), row.accent, theme + " accent");
        expectColor(factory.negativeColor(), row.negative, theme + " negative");
        expectColor(factory.mutedColor(), row.muted, theme + " muted");
        // The roles: 1 to 3 are the theme's colours, 5 and 6 them faint, 7 muted, 4 its own,
        // and 0 or any other number the text colour.
        expectColor(factory.colorForType(0), row.text, theme + " role 0");
        expectColor(factory.colorForType(1), row.background, theme + " role 1");
        expectColor(factory.colorForType(2), row.accent, theme + " role 2");
        expectColor(factory.colorForType(3), row.negative, theme + " role 3");
        expectColor(factory.colorForType(4), row.role4, theme + " role 4");
        // A copy of the row's colour with only the opacity changed: for theme 0, role 5 is
        // expected as 39, 213, 235 at 0.15.
        Palette255 faintAccent = row.accent;
        faintAccent.alpha = 0.15;
        Palette255 faintNegative = row.negative;
        faintNegative.alpha = 0.15;
        expectColor(factory.colorForType(5), faintAccent, theme + " role 5");
        expectColor(factory.colorForType(6), faintNegative, theme + " role 6");
        expectColor(factory.colorForType(7), row.muted, theme + " role 7");
        // 8 is the first number past the last role and -3 lies below the first, so both ends of
        // the range must reach the text colour.
        expectColor(factory.colorForType(8), row.text, theme + " role 8");
        expectColor(factory.colorForType(-3), row.text, theme + " role -3");
    }
    // The one component above 1 is kept as it is (drawing clamps it).
    EXPECT_GT(WKColorFactory{2}.backgroundColor().red, 1.0);
}

}  // namespace
}  // namespace orv::widgets
