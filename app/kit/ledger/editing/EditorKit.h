#pragma once

namespace orv {

// Start-up of the amount rows, keypad and editor views: registers their classes and layouts
// ("AmountTextFieldCell", "BalanceAmountTextFieldCell", "PeriodicityAmountTableViewCell",
// "CategoryAmountTableViewCell", "SplitTotalView", "DatePeriodicityCell", "UICalculatorKeyboard").
// Called once by the application entry and the test mains of the libraries that show these rows;
// again does nothing new.
class EditorKit {
public:
    static void registerServices();
};

}  // namespace orv
