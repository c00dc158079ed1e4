#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/uikit/cells/TextFieldCell.h"

namespace orv {

// The amount row of the password reset: a text field that takes a decimal amount (digits and
// one decimal separator, the locale's or a point) and answers it as `value`. An empty field
// shows its placeholder in the title-cell font like the other rows; once the user starts
// typing, the field takes the amount font.
//
// The form takes its row from `make`: the transaction editor's amount cell, with its calculator
// keyboard and inline arithmetic, registers a factory of its own at start-up; until one is
// registered the row is this decimal cell, built from the layout "ForgotAmountTextFieldCell".
class ForgotAmountTextFieldCell : public TextFieldCell {
public:
    static constexpr const char* kClassName = "ForgotAmountTextFieldCell";
    using Factory = std::function<std::shared_ptr<ForgotAmountTextFieldCell>()>;

    using TextFieldCell::TextFieldCell;

    // A new amount row: the registered factory's, else this class's from its layout.
    static std::shared_ptr<ForgotAmountTextFieldCell> make();
    // Registers (or, with an empty one, removes) the factory of the amount row.
    static void setFactory(Factory factory);
    // Registers the class and the layout "ForgotAmountTextFieldCell"; again does nothing new.
    static void registerServices();

    // The typed amount; 0 for an empty field or text that is not a number.
    virtual double value() const;
    // Parses `text` as typed into the field: digits with at most one decimal separator
    // (`separator` or a point); anything else, or no digit at all, answers 0.
    static double parseAmount(const std::string& text, const std::string& separator);
    // The text with a point for its separator, or none when it cannot be (the start of) an
    // amount: only digits and at most one separator.
    static std::optional<std::string> normalizedAmountText(const std::string& text,
                                                           const std::string& separator);

    // The field's fonts: the amount font, or the title-cell font while the field is empty, so
    // that its placeholder reads like the other rows'.
    virtual void setFonts();
    // Starts amount entry: the field takes the amount font and becomes first responder.
    virtual void textFieldButtonTap();

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    void awakeFromNib() override;
    // Right-aligns the field in right-to-left layouts.
    void layoutSubviews() override;

private:
    std::string decimalSeparator() const;
};

}  // namespace orv
