#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

// The keypad arithmetic behind the calculator keyboard of amount fields. Key presses (digits,
// the decimal separator, the sign key, delete, the four operators and equals) build an exact
// decimal value; one operation is pending at a time and evaluation runs strictly from left to
// right (2 + 3 × 4 = 20). Typed numbers stay within ±10^12 and within maxDecimalLenght places;
// a result past ±10^12 is refused (the shown value stays), never computed into a value the
// field cannot hold.
//
// Values are exact decimals; their plain text ("-12.5", "." as separator, no trailing zeros)
// is what the value getters and setters exchange. One calculator belongs to one amount field
// and one thread.
class Calculator {
public:
    static constexpr double kValueLimit = 1e12;
    // The places a calculator works with are brought into 0...kMaxDecimalPlaces, which keeps
    // every product and quotient exact before it is rounded.
    static constexpr int32_t kMaxDecimalPlaces = 15;

    enum Operation : int32_t { None = 0, Add = 1, Subtract = 2, Multiply = 3, Divide = 4 };

    // `init`: cleared, two decimal places.
    Calculator();
    ~Calculator();
    Calculator(const Calculator& other);
    Calculator& operator=(const Calculator& other);

    // Back to a fresh state; maxDecimalLenght stays.
    void clear();

    // MARK: Keys

    // A digit 0...9 (a fractional value is first rounded to the allowed places).
    void acceptDigit(double digit);
    void addSeparator();
    // The sign key: negates the value (pressed before any digit it gives 0).
    void invert();
    // An operator key, 1...4 (Operation); equals is doOperation.
    void acceptOperation(int32_t operation);
    void doOperation();
    // Delete.
    void removeDigit();

    // MARK: Value and texts

    // The shown value as a double.
    double value() const;
    // Starts from an existing amount, rounded (halves to even) to the allowed places; typing
    // then continues it. A value that is not finite starts from 0.
    void setValue(double value);

    // The shown text: the value with "." as separator and exactly the typed decimals (trailing
    // zeros included), no grouping.
    std::string currentStringValue() const;
    // True right after the separator, before any decimal digit (the field shows the separator).
    bool needShowSeparator() const { return decimalLenght_ == 1; }
    int32_t minimumFractionDigits() const { return decimalLenght_ >= 2 ? decimalLenght_ - 1 : 0; }
    // What a field showing the value in the user's number format appends: the formatter
    // locale's decimal separator and the typed trailing zeros, when the value has no decimals
    // but the separator was typed; else the empty text.
    std::string restString() const;

    // The decimalLenght the current value implies: 1 plus its number of decimals, 0 for a
    // whole value.
    int32_t getDecimalPlaces() const;
    void checkForDecimalPlaces();

    // MARK: Fields

    std::string currentValue() const;
    // A text that is not a plain decimal number sets 0.
    void setCurrentValue(const std::string& value);
    std::string previousValue() const;
    void setPreviousValue(const std::string& value);
    int32_t operation() const { return operation_; }
    bool isNewValue() const { return isNewValue_; }
    // 0 while the integer part is typed; after the separator, 1 plus the typed decimals.
    int32_t decimalLenght() const { return decimalLenght_; }
    int32_t maxDecimalLenght() const { return maxDecimalLenght_; }
    void setMaxDecimalLenght(int32_t places);

private:
    struct Values;

    // The separator and the sign key start a new value the same way.
    void startNewValueIfNeeded();

    std::unique_ptr<Values> values_;
    int32_t operation_ = None;
    bool isNewValue_ = true;
    int32_t decimalLenght_ = 0;
    int32_t maxDecimalLenght_ = 2;
};

}  // namespace orv
