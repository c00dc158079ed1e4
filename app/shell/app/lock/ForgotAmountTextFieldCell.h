#pragma once

#include <memory>

#include "app/kit/ledger/editing/AmountTextFieldCell.h"

namespace orv {

// The amount row of the password reset: the application's amount row (calculator keypad,
// inline arithmetic) whose `value` is the amount the user names. An empty field shows its
// placeholder in the title-cell font like the other rows; once entry starts, the field takes
// the amount font.
class ForgotAmountTextFieldCell : public AmountTextFieldCell {
public:
    static constexpr const char* kClassName = "ForgotAmountTextFieldCell";

    using AmountTextFieldCell::AmountTextFieldCell;

    // A new amount row from the layout "ForgotAmountTextFieldCell".
    static std::shared_ptr<ForgotAmountTextFieldCell> make();
    // Registers the amount rows and keypad, this class and its layout; again does nothing new.
    static void registerServices();

    // The base row's fonts, then the title-cell font for an empty field, so that its
    // placeholder reads like the other rows'.
    void setFonts() override;
    // Gives the field the amount font, then starts entry as the base row does.
    void textFieldButtonTap() override;
    // Right-aligns the field in right-to-left layouts.
    void layoutSubviews() override;
};

}  // namespace orv
