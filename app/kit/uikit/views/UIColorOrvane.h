#pragma once

#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/InterfaceOrientation.h"

namespace orv {

// The colours of the interface by role. Most roles are colours of the
// active theme's colour table, each under its own name (a role the theme
// lacks answers the clear colour and is looked up again next time); the
// tint is the application's named colour for the theme and may be absent,
// and so is every colour made from it. Main thread only.
class UIColorOrvane {
public:
    // Theme colours, each looked up under its own name.
    static cg::Color tableViewCellSeparatorColor();
    static cg::Color tableViewCellDisclosureIndicatorColor();
    static cg::Color barShadowColor();
    static cg::Color popoverColor();
    static cg::Color deleteButtonColor();
    static cg::Color deleteButtonTextColor();
    static cg::Color restoreButtonColor();
    static cg::Color restoreButtonTextColor();
    static cg::Color dateRangeFocusedTextColor();
    static cg::Color sumTextColor();
    static cg::Color positiveSumTextColor();
    static cg::Color negativeSumTextColor();
    static cg::Color neutralSumTextColor();
    static cg::Color positiveValueColor();
    static cg::Color negativeValueColor();
    static cg::Color neutralValueColor();
    static cg::Color transactionStateOverdueColor();
    static cg::Color transactionStateRegisteredColor();
    static cg::Color transactionStatePlannedColor();
    static cg::Color calculatorActionColor();
    static cg::Color calculatorDigitColor();
    static cg::Color calculatorOtherColor();
    static cg::Color calculatorActionTextColor();
    static cg::Color calculatorDigitTextColor();
    static cg::Color calculatorOtherTextColor();
    static cg::Color calculatorBackgroundColor();
    static cg::Color budgetLineColor();
    static cg::Color budgetFillColor();
    static cg::Color budgetLightTextColor();
    static cg::Color planBudgetColor();
    static cg::Color calendarTitleColor();
    static cg::Color calendarActiveDayColor();
    static cg::Color calendarInactiveDayColor();
    static cg::Color calendarSelectionColor();
    static cg::Color calendarSelectionColor_iPad();
    static cg::Color waitViewColor();
    static cg::Color waitViewLightColor();
    static cg::Color waitViewTextColor();

    // The application's colour "tintColor_" + the theme's name; none when
    // the application has no such colour (no fallback).
    static std::optional<cg::Color> tintColor();
    // `color` with the theme's placeholder alpha.
    static cg::Color placeholderColorForColor(const cg::Color& color);
    static std::optional<cg::Color> placeholderColor();
    // The period bar's band under the dates it does not focus: the placeholder colour laid once
    // over the popover colour, opaque, so that how its text reads does not hang on what lies
    // beneath (screen backgrounds and popovers differ). Black without a tint.
    static cg::Color dateRangeBandColor();
    // The captions, dates and dots on that band: white or black, whichever stands out more.
    static cg::Color dateRangeTextColor();
    // The band under a text that would lie on the placeholder colour (section headers, the
    // editors' name fields): the period bar's band, or none without a tint. The tint on a
    // see-through band of itself reads at 2.4:1 to 3.4:1 in the shipped themes; its text takes
    // dateRangeTextColor().
    static std::optional<cg::Color> textBandColor();
    // The tint at alpha 0.2, 0.2, 0.35, 0.1, 0.15 and 0.3.
    static std::optional<cg::Color> pickerSelectionIndicatorColor();
    static std::optional<cg::Color> emptyReportColor();
    static std::optional<cg::Color> pieChartTotalBorderColor();
    static std::optional<cg::Color> pieChartTotalBackgroundColor();
    static std::optional<cg::Color> budgetWidgetFillColor();
    static std::optional<cg::Color> budgetWidgetSelectedFillColor();
    // The value colours at alpha 0.15.
    static cg::Color positiveFillColor();
    static cg::Color negativeFillColor();
    static cg::Color neutralFillColor();
    // Always eight: the theme colours "chartColor_0" to "chartColor_7".
    static std::vector<cg::Color> chartColors();
    static std::optional<cg::Color> reportTransactionsRowBackgroundColor();
    static cg::Color reportTransactionsRowAlternativeBackgroundColor();
    static cg::Color pdfReportTextColor();
    // Patterns of the screen background picture (none without a picture).
    static std::optional<cg::Color> viewControllerBackgroundColor();
    static std::optional<cg::Color> viewControllerBackgroundColorForInterfaceOrientation(
        cg::InterfaceOrientation orientation);

    // Fixed colours.
    // The fill of count and "New" badges, under white text.
    static cg::Color badgeBackgroundColor();
    // Warnings written in red over the screen (and the warning sign's tint).
    static cg::Color warningTextColor();
    static cg::Color passwordSecurityLowColor();
    static cg::Color passwordSecurityMediumColor();
    static cg::Color passwordSecurityHighColor();
    static cg::Color standartButtonTintColor();
    static cg::Color buttonColorForAwsRegistration();
};

}  // namespace orv
