#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Font.h"

namespace orv {

// The fonts of the interface by role. "Condensed" roles use the family
// "HelveticaNeue-CondensedBold" (drawn in DejaVu Sans Condensed Bold). The
// roles that cells ask for in every row are kept in a process-wide cache
// under their keys; the cache is never emptied, since no cached font depends
// on the theme or the text size. Main thread only.
class UIFontOrvane {
public:
    static constexpr const char* kCondensedFamily = "HelveticaNeue-CondensedBold";

    // The base size of cell text: 15.
    static double fontSize();

    static fnd::Font titleCellFont();
    static fnd::Font detailTitleCellFont();
    static fnd::Font detailCellFont();
    static fnd::Font amountCellFont();
    static fnd::Font smallAmountCellFont();
    static fnd::Font transactionTitleCellFont();
    static fnd::Font transactionAmountFont();
    static fnd::Font categoryCellFont();
    static fnd::Font floatingLabelFont();
    static fnd::Font sectionHeaderFont();
    static fnd::Font sectionHeaderBoldFont();
    static fnd::Font emptyLabelFont();
    static fnd::Font balanceSectionFont();
    static fnd::Font balanceSectionCalculatingFont();
    static fnd::Font budgetCurrencyFont();
    static fnd::Font budgetTitleFont();
    static fnd::Font keyboardButtonFont();
    static fnd::Font datePickerLabelFont();
    static fnd::Font calendarTitleFont();
    // Day numbers: 25 on a large tablet shown wide, 20 on other tablets,
    // 14 on phones.
    static fnd::Font calendarDayFont();
    static fnd::Font iPadProCalendarDayFont();
    static fnd::Font compactCalendarDayFont();
    // Large on a large tablet unless the tab interface is narrow (at most
    // 800 points), else by device.
    static fnd::Font reportTransactionHeaderFont();
    static fnd::Font reportTransactionCellFont();
    static fnd::Font barChartTitleFont();
    static fnd::Font barChartValueFont();
    static fnd::Font pieChartLabelFont();
    static fnd::Font pieChartLegendTitleFont();
    static fnd::Font pieChartLegendValueFont();
    static fnd::Font lineChartXAxisLabelFont();
    static fnd::Font lineChartYAxisLabelFont();
    static fnd::Font lineChartPopupFont();
    static fnd::Font pdfReportTitleFont();
    static fnd::Font pdfReportTableHeaderFont();
    static fnd::Font pdfReportTableColumnHeaderFont();
    static fnd::Font pdfReportTableCellFont();
    static fnd::Font alertTextFont();
    static fnd::Font alertButtonFont();
    static fnd::Font alertCancelButtonFont();
    static fnd::Font statusAlertTextFont();
    static fnd::Font statusAlertButtonFont();
    // Called when the user changes the text size; the cached fonts do not
    // depend on it, so nothing is dropped.
    static void clearDinamicFonts();

    // The same font and size with monospaced digits added to its features
    // ("tnum"), and with monospaced digits and monospaced text ("tnum",
    // "fwid"), in that order.
    static fnd::Font monospacedDigitFont(const fnd::Font& font);
    static fnd::Font monospacedFont(const fnd::Font& font);
    // The width of "…" in the font, rounded up to a whole point (single
    // precision).
    static double ellipsisWith(const fnd::Font& font);

    // The font cached under `key`, when there is one (tests read it).
    static std::optional<fnd::Font> cachedFont(const std::string& key);
};

}  // namespace orv
