#pragma once

#include <cstdint>

#include "platform/graphics/Color.h"

namespace orv::today {

// The quick-add views' palette, keyed by the application's colour theme (0 to 9; any other
// index takes theme 0's colours, except the widget background, which is then plain). Every
// call makes a new colour from 8-bit channels; nothing is kept. The operations without an
// index read the suite's theme (`TodayWidgetAddLogic::currentTheme`) at each call.
class WidgetColors {
public:
    WidgetColors() = delete;

    // Text, icons and the back button.
    static cg::Color tintColor(int64_t theme);
    // The bar's separator line.
    static cg::Color separatorColor(int64_t theme);
    // The widget's background: for theme 0 a pattern of `WidgetImages::backgroundImage`, plain
    // #23515B while there is none. Theme 2's red is 347/255, above full intensity; it is kept
    // in the value and clamped where it is drawn.
    static cg::Color backgroundColor(int64_t theme, double width);

    // A budget ring's inside and unfilled ring: the theme's budget colour at 38/255 and 77/255.
    static cg::Color budgetFillColor();
    static cg::Color budgetLineColor();
    // Overspent and within-budget values, and the same at the single-precision 0.15 as fills.
    static cg::Color negativeValueColor();
    static cg::Color positiveValueColor();
    static cg::Color negativeFillColor();
    static cg::Color positiveFillColor();

    // The calculator keyboard: action keys (operators and Done), digit keys (digits and the
    // separator) and other keys (sign, equals, delete).
    static cg::Color calculatorBackgroundColor(int64_t theme);
    static cg::Color calculatorActionColor(int64_t theme);
    static cg::Color calculatorActionTextColor(int64_t theme);
    static cg::Color calculatorDigitColor(int64_t theme);
    static cg::Color calculatorDigitTextColor(int64_t theme);
    static cg::Color calculatorOtherColor(int64_t theme);
    static cg::Color calculatorOtherTextColor(int64_t theme);

    // The budget colour, value colours and fill alpha for an explicit theme (the operations
    // above with the suite's theme).
    static cg::Color budgetColor(int64_t theme);
    static cg::Color negativeValueColor(int64_t theme);
    static cg::Color positiveValueColor(int64_t theme);
    // The budget colour's alphas in `budgetFillColor` and `budgetLineColor`.
    static constexpr double kBudgetFillAlpha = 38 / 255.0;
    static constexpr double kBudgetLineAlpha = 77 / 255.0;
    // 0.15 as the single-precision value it is given in, widened.
    static constexpr double kFillAlpha = static_cast<double>(0.15f);
};

}  // namespace orv::today
