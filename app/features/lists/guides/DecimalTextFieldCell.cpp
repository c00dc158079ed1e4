/*
 * Limits a text field to decimal input and converts between its text and a double. Each edit is
 * checked on the text it would produce, before the base cell sees it, and the base's string
 * handler is wrapped so that listeners get a number. Typed text may use a comma or a point, while
 * text written by setValue has a point.
 */
#include "app/features/lists/guides/DecimalTextFieldCell.h"

#include <charconv>
#include <cstdlib>

#include "platform/foundation/UnicodeString.h"
#include "platform/ui/FloatingLabelTextField.h"

namespace orv {

namespace {

// Digits with at most one separator and at most `places` digits after it.
bool isDecimalText(const std::string& text, int64_t places) {
    // An empty text passes, so the field can be cleared. With 2 places "1,23" passes and "1,234"
    // fails at its third fraction digit; with 0 places "5," still passes because only the digits
    // are counted.
    bool separator = false;
    int64_t fraction = 0;
    for (char c : text) {
        if (c == '.' || c == ',') {
            if (separator) {
                return false;
            }
            separator = true;
        } else if (c >= '0' && c <= '9') {
            if (separator && ++fraction > places) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

double DecimalTextFieldCell::valueOfText(const std::string& text) {
    std::string plain = text;
    for (char& c : plain) {
        if (c == ',') {
            c = '.';
        }
    }
    // from_chars ignores the locale and knows only the point, hence the replacement above: "12,5"
    // gives 12.5. A lone separator or a value out of range gives 0.
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return error == std::errc() && end != plain.data() ? value : 0;
}

std::string DecimalTextFieldCell::textOfValue(double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Fixed notation writes out every digit, so a value such as 1e100 doesn't fit in 64 characters
    // and yields an empty text.
    if (error != std::errc()) {
        return {};
    }
    return std::string(buffer, end);
}

std::shared_ptr<ui::TableViewCell> DecimalTextFieldCell::rowCell() {
    return self<DecimalTextFieldCell>();
}

void DecimalTextFieldCell::setRowTitle(const std::string& title) {
    setPlaceholder(title);
}

void DecimalTextFieldCell::setValue(double value) {
    if (auto field = textField()) {
        field->setText(textOfValue(value));
    }
}

void DecimalTextFieldCell::setReturnDoubleHandler(DoubleHandler handler) {
    if (!handler) {
        // An empty handler must clear the base's handler, because a wrapper around it would throw
        // when called.
        setReturnStringHandler(nullptr);
        return;
    }
    setReturnStringHandler(
        [handler = std::move(handler)](const std::string& text) { handler(valueOfText(text)); });
}

bool DecimalTextFieldCell::textFieldShouldChangeCharactersInRange(ui::TextField& field,
                                                                  const fnd::Range& range,
                                                                  const std::string& replacement) {
    // The field still holds the old text at this point, so the check runs on a copy with the edit
    // applied. A refused edit never reaches the base.
    const std::string text = fnd::UnicodeString::replacing(field.text(), range, replacement);
    if (!isDecimalText(text, decimalPlaces_)) {
        return false;
    }
    return TextFieldCell::textFieldShouldChangeCharactersInRange(field, range, replacement);
}

void DecimalTextFieldCell::textFieldDidEndEditing(ui::TextField& field) {
    // The base finishes its own end of editing before the close handler runs, so that handler may
    // react to the final state.
    TextFieldCell::textFieldDidEndEditing(field);
    if (closeHandler_) {
        closeHandler_();
    }
}

void DecimalTextFieldCell::resignRow() {
    if (auto field = textField()) {
        field->resignFirstResponder();
    }
}

}  // namespace orv
