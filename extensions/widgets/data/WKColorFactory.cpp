/*
 * Turns a theme number and a colour role into a colour. A role picks one of the colour methods,
 * which reads a row of a fixed table or, for the text, muted and role 4 colours, chooses between
 * theme 2, theme 6 and all the others. The theme number is the only state and is read on each
 * call, so changing it changes the colours returned afterwards.
 */
#include "extensions/widgets/data/WKColorFactory.h"

#include <array>
#include <cstddef>

namespace orv::widgets {

namespace color_factory_detail {

struct Components {
    int red;
    int green;
    int blue;
};

struct ThemeColors {
    Components background;
    Components accent;
    Components negative;
};

// Themes 0 to 9, then the fallback of every other number.
constexpr std::array<ThemeColors, 11> kWidgetThemeColors{{
    {{33, 45, 56}, {39, 213, 235}, {253, 203, 1}},
    {{134, 104, 60}, {206, 157, 73}, {58, 37, 18}},
    {{347, 246, 237}, {51, 201, 118}, {240, 58, 64}},
    {{40, 40, 40}, {83, 215, 95}, {255, 59, 46}},
    {{233, 79, 166}, {251, 126, 196}, {104, 8, 64}},
    {{128, 108, 187}, {175, 156, 252}, {227, 139, 242}},
    {{255, 246, 241}, {245, 105, 145}, {78, 217, 189}},
    {{205, 60, 47}, {255, 108, 93}, {128, 0, 0}},
    {{49, 96, 137}, {78, 231, 197}, {93, 170, 235}},
    {{89, 175, 174}, {101, 218, 214}, {16, 112, 111}},
    {{35, 81, 91}, {39, 213, 235}, {253, 203, 1}},
}};
// The index of the last row, and also the exclusive upper bound of the themes with a row of their
// own; a new theme's row goes before the fallback and moves this number.
constexpr std::size_t kFallbackThemeRow = 10;

constexpr Components kWhite{255, 255, 255};
constexpr double kMutedOpacity = 0.33;
constexpr double kFaintOpacity = 0.15;

const ThemeColors& themeColors(int64_t theme) {
    // Theme 9 takes row 9, while 10, 12 and -1 take row 10. The sign is tested before the cast,
    // which would turn -1 into a huge index.
    const bool own = theme >= 0 && theme < static_cast<int64_t>(kFallbackThemeRow);
    return kWidgetThemeColors[own ? static_cast<std::size_t>(theme) : kFallbackThemeRow];
}

fnd::Color colorOf(Components c, double alpha = 1) {
    // The divisor is a double, so the fraction is kept. Nothing is clamped: 347 becomes about
    // 1.36.
    return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, alpha};
}

fnd::Color withAlpha(fnd::Color color, double alpha) {
    // Replaces the opacity rather than multiplying it; the parameter is a copy, so the caller's
    // colour keeps its own.
    color.alpha = alpha;
    return color;
}

// The colour of the text-like roles on the two near-white themes, white elsewhere.
Components onLightTheme(int64_t theme, Components inTheme2, Components inTheme6) {
    if (theme == 2) {
        return inTheme2;
    }
    if (theme == 6) {
        return inTheme6;
    }
    return kWhite;
}

}  // namespace color_factory_detail

using namespace color_factory_detail;

fnd::Color WKColorFactory::backgroundColor() const {
    return colorOf(themeColors(colorTheme).background);
}

fnd::Color WKColorFactory::accentColor() const {
    return colorOf(themeColors(colorTheme).accent);
}

fnd::Color WKColorFactory::negativeColor() const {
    return colorOf(themeColors(colorTheme).negative);
}

fnd::Color WKColorFactory::mutedColor() const {
    return colorOf(onLightTheme(colorTheme, {90, 89, 81}, {245, 105, 145}), kMutedOpacity);
}

fnd::Color WKColorFactory::textColor() const {
    return colorOf(onLightTheme(colorTheme, {90, 89, 81}, {245, 105, 145}));
}

fnd::Color WKColorFactory::colorForType(int64_t colorType) const {
    switch (colorType) {
        case 1:
            return backgroundColor();
        case 2:
            return accentColor();
        case 3:
            return negativeColor();
        case 4:
            // Role 4 differs from the text colour on themes 2 and 6 only; elsewhere both are
            // white.
            return colorOf(onLightTheme(colorTheme, {235, 220, 96}, {133, 148, 236}));
        case 5:
            return withAlpha(accentColor(), kFaintOpacity);
        case 6:
            return withAlpha(negativeColor(), kFaintOpacity);
        case 7:
            return mutedColor();
        default:
            // Serves role 0 as well as numbers outside 0 to 7.
            return textColor();
    }
}

}  // namespace orv::widgets
