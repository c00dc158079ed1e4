/*
 * Answers the interface's colours through static functions that keep no state between calls. Theme
 * roles and the tint are asked of the shared ThemeSource on each call, so a change of source shows
 * at the next call, but colours already handed out do not follow it. Functions built on the tint
 * pass its absence on as nullopt, except dateRangeBandColor, which falls back to black. The band's
 * text colour and textBandColor are derived from that band. The rest are patterns made from
 * pictures, or constants.
 */
#include "app/kit/uikit/views/UIColorOrvane.h"

#include <string>

#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/graphics/Contrast.h"

namespace orv {

namespace {

cg::Color themeColor(const char* key) {
    return ThemeSource::shared().colorForKey(key);
}

// Shared by the tint variants: a missing tint stays missing and is not replaced by a visible
// default. The alpha given here replaces the tint's own.
std::optional<cg::Color> tintAtAlpha(double alpha) {
    auto tint = UIColorOrvane::tintColor();
    if (!tint) {
        return std::nullopt;
    }
    return tint->colorWithAlphaComponent(alpha);
}

// A colour given on the 0-255 scale, opaque.
cg::Color fixedColor(double red, double green, double blue) {
    return cg::Color(red / 255.0, green / 255.0, blue / 255.0, 1);
}

// Tests the picture before building a pattern, so a null image gives nullopt and callers can
// choose another background.
std::optional<cg::Color> patternOf(cg::ImagePtr image) {
    if (!image) {
        return std::nullopt;
    }
    return cg::Color::patternImage(std::move(image));
}

}  // namespace

// Defines one accessor whose theme key is its own name, since #name turns the macro argument into
// a string. Renaming an accessor therefore also changes the key it looks up, and a theme still
// using the old key would then answer clear.
#define ORV_THEME_COLOR(name)         \
    cg::Color UIColorOrvane::name() { \
        return themeColor(#name);     \
    }
ORV_THEME_COLOR(tableViewCellSeparatorColor)
ORV_THEME_COLOR(tableViewCellDisclosureIndicatorColor)
ORV_THEME_COLOR(barShadowColor)
ORV_THEME_COLOR(popoverColor)
ORV_THEME_COLOR(deleteButtonColor)
ORV_THEME_COLOR(deleteButtonTextColor)
ORV_THEME_COLOR(restoreButtonColor)
ORV_THEME_COLOR(restoreButtonTextColor)
ORV_THEME_COLOR(dateRangeFocusedTextColor)
ORV_THEME_COLOR(sumTextColor)
ORV_THEME_COLOR(positiveSumTextColor)
ORV_THEME_COLOR(negativeSumTextColor)
ORV_THEME_COLOR(neutralSumTextColor)
ORV_THEME_COLOR(positiveValueColor)
ORV_THEME_COLOR(negativeValueColor)
ORV_THEME_COLOR(neutralValueColor)
ORV_THEME_COLOR(transactionStateOverdueColor)
ORV_THEME_COLOR(transactionStateRegisteredColor)
ORV_THEME_COLOR(transactionStatePlannedColor)
ORV_THEME_COLOR(calculatorActionColor)
ORV_THEME_COLOR(calculatorDigitColor)
ORV_THEME_COLOR(calculatorOtherColor)
ORV_THEME_COLOR(calculatorActionTextColor)
ORV_THEME_COLOR(calculatorDigitTextColor)
ORV_THEME_COLOR(calculatorOtherTextColor)
ORV_THEME_COLOR(calculatorBackgroundColor)
ORV_THEME_COLOR(budgetLineColor)
ORV_THEME_COLOR(budgetFillColor)
ORV_THEME_COLOR(budgetLightTextColor)
ORV_THEME_COLOR(planBudgetColor)
ORV_THEME_COLOR(calendarTitleColor)
ORV_THEME_COLOR(calendarActiveDayColor)
ORV_THEME_COLOR(calendarInactiveDayColor)
ORV_THEME_COLOR(calendarSelectionColor)
ORV_THEME_COLOR(calendarSelectionColor_iPad)
ORV_THEME_COLOR(waitViewColor)
ORV_THEME_COLOR(waitViewLightColor)
ORV_THEME_COLOR(waitViewTextColor)
#undef ORV_THEME_COLOR

std::optional<cg::Color> UIColorOrvane::tintColor() {
    // Unlike the roles above, the result is optional, so a caller can tell a missing tint from a
    // clear colour.
    return ThemeSource::shared().colorNamedForKey("tintColor");
}

cg::Color UIColorOrvane::placeholderColorForColor(const cg::Color& color) {
    return color.colorWithAlphaComponent(ThemeSource::shared().placeholderAlpha());
}

std::optional<cg::Color> UIColorOrvane::placeholderColor() {
    auto tint = tintColor();
    if (!tint) {
        return std::nullopt;
    }
    return placeholderColorForColor(*tint);
}

cg::Color UIColorOrvane::dateRangeBandColor() {
    // The placeholder colour is the tint at the theme's placeholder alpha, so it is absent exactly
    // when the tint is.
    const auto band = placeholderColor();
    if (!band) {
        return cg::Color::black();
    }
    // A popover colour the theme lacks (clear) counts as white.
    const cg::Color panel = popoverColor();
    // A popover colour that is partly transparent also counts as white, not only a clear one; the
    // band could not be opaque over a see-through base.
    const cg::Color under = panel.alpha() >= 1 ? panel : cg::Color::white();
    const double a = band->alpha();
    // Mixes each channel by the band's alpha and fixes the result at alpha 1. For a red part of
    // 0.2 at alpha 0.25 over white, this gives 0.2 * 0.25 + 1 * 0.75 = 0.8.
    return cg::Color(band->red() * a + under.red() * (1 - a),
                     band->green() * a + under.green() * (1 - a),
                     band->blue() * a + under.blue() * (1 - a), 1);
}

cg::Color UIColorOrvane::dateRangeTextColor() {
    // Chosen from the computed band, so the text colour follows both the tint and the popover
    // colour, and the black fallback band as well.
    return cg::readableTextColorOn(dateRangeBandColor());
}

std::optional<cg::Color> UIColorOrvane::textBandColor() {
    // The tint is tested here because dateRangeBandColor would answer black without one, and
    // callers could not tell that from a real band.
    if (!tintColor()) {
        return std::nullopt;
    }
    return dateRangeBandColor();
}

std::optional<cg::Color> UIColorOrvane::pickerSelectionIndicatorColor() {
    return tintAtAlpha(0.2);
}

std::optional<cg::Color> UIColorOrvane::emptyReportColor() {
    return tintAtAlpha(0.2);
}

std::optional<cg::Color> UIColorOrvane::pieChartTotalBorderColor() {
    return tintAtAlpha(0.35);
}

std::optional<cg::Color> UIColorOrvane::pieChartTotalBackgroundColor() {
    return tintAtAlpha(0.1);
}

std::optional<cg::Color> UIColorOrvane::budgetWidgetFillColor() {
    return tintAtAlpha(0.15);
}

std::optional<cg::Color> UIColorOrvane::budgetWidgetSelectedFillColor() {
    return tintAtAlpha(0.3);
}

cg::Color UIColorOrvane::positiveFillColor() {
    // Sets the alpha instead of scaling it, so even a clear value colour, as from a theme lacking
    // the key, comes out at alpha 0.15.
    return positiveValueColor().colorWithAlphaComponent(0.15);
}

cg::Color UIColorOrvane::negativeFillColor() {
    return negativeValueColor().colorWithAlphaComponent(0.15);
}

cg::Color UIColorOrvane::neutralFillColor() {
    return neutralValueColor().colorWithAlphaComponent(0.15);
}

std::vector<cg::Color> UIColorOrvane::chartColors() {
    std::vector<cg::Color> colors;
    for (int index = 0; index < 8; ++index) {
        // A key the theme lacks still adds an entry, so the positions stay fixed: chartColor_3 is
        // at index 3 even if chartColor_1 is missing.
        colors.push_back(ThemeSource::shared().colorForKey("chartColor_" + std::to_string(index)));
    }
    return colors;
}

std::optional<cg::Color> UIColorOrvane::reportTransactionsRowBackgroundColor() {
    return placeholderColor();
}

cg::Color UIColorOrvane::reportTransactionsRowAlternativeBackgroundColor() {
    return cg::Color::clear();
}

cg::Color UIColorOrvane::pdfReportTextColor() {
    return cg::Color::black();
}

std::optional<cg::Color> UIColorOrvane::viewControllerBackgroundColor() {
    return patternOf(UIImageOrvane::viewControllerBackgroundImage());
}

std::optional<cg::Color> UIColorOrvane::viewControllerBackgroundColorForInterfaceOrientation(
    cg::InterfaceOrientation orientation) {
    return patternOf(
        UIImageOrvane::viewControllerBackgroundImageForInterfaceOrientation(orientation));
}

cg::Color UIColorOrvane::badgeBackgroundColor() {
    // Deep enough that the badge's white text reads at 4.5:1 (4.8:1); the brighter warning red
    // read at 3.55:1.
    return fixedColor(220, 38, 38);
}

cg::Color UIColorOrvane::warningTextColor() {
    return fixedColor(255, 59, 48);
}

cg::Color UIColorOrvane::passwordSecurityLowColor() {
    // Has the same values as warningTextColor but is written out separately, so changing one
    // leaves the other as it is.
    return fixedColor(255, 59, 48);
}

cg::Color UIColorOrvane::passwordSecurityMediumColor() {
    return fixedColor(243, 123, 5);
}

cg::Color UIColorOrvane::passwordSecurityHighColor() {
    return fixedColor(28, 206, 129);
}

cg::Color UIColorOrvane::standartButtonTintColor() {
    return fixedColor(0, 122, 255);
}

cg::Color UIColorOrvane::buttonColorForAwsRegistration() {
    return fixedColor(8, 212, 147);
}

}  // namespace orv
