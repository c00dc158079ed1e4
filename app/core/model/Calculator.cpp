/*
 * Runs a pocket calculator's entry logic on exact decimals: digits, separator, sign, operators and
 * delete change a current and a previous operand. An operator moves the current value to previous
 * and marks the next input as a new value; a further operator or doOperation then combines the
 * two. decimalLenght_ ties typing to display: 0 means the whole part is being typed, and n means
 * the next digit goes to the nth decimal. Doubles are converted through decimal text in both
 * directions, so binary fractions do not leak into the arithmetic.
 */
#include "app/core/model/Calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ios>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <boost/multiprecision/cpp_dec_float.hpp>

#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/model/RoundingMethods.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {
namespace calculator_decimal {

// 60 significant digits hold every product of two typed values exactly (12 integer digits and
// up to kMaxDecimalPlaces decimals each), so rounding sees the true product; a quotient that is
// not a tie is never within 10^-60 of one.
using Decimal = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<60>,
                                              boost::multiprecision::et_off>;

// A plain decimal text: an optional "-", digits with at most one ".", at least one digit.
std::optional<Decimal> parse(std::string_view text) {
    // An empty text, "-" and "." have no digit and are refused, while "5." and ".5" are accepted;
    // removeDigit relies on this when it cuts a text short.
    size_t i = text.starts_with('-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digit = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    std::string number(text);
    if (number.ends_with('.')) {
        number.pop_back();
    }
    return Decimal(number);
}

// The value as plain text: "." as separator, no exponent, no trailing zeros, never "-0".
std::string plainText(const Decimal& value) {
    if (value.is_zero()) {
        return "0";
    }
    // The text is rebuilt from mantissa digits and exponent. 12.5 has digits 125 and exponent 1,
    // giving "12" + "." + "5"; 0.05 has digit 5 and exponent -2, giving "0." + "0" + "5"; 1200 has
    // digits 12 and exponent 3 and gets two zeros appended.
    const std::string scientific =
        value.str(std::numeric_limits<Decimal>::digits10, std::ios_base::scientific);
    const bool negative = scientific.starts_with('-');
    const size_t e = scientific.find('e');
    std::string digits;
    for (size_t i = negative ? 1 : 0; i < e; ++i) {
        if (scientific[i] != '.') {
            digits += scientific[i];
        }
    }
    int exponent = 0;
    // from_chars does not accept a leading "+", so it is stepped over; a "-" is left for it to
    // read.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.empty()) {
        return "0";
    }
    std::string text;
    if (exponent < 0) {
        text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else if (size_t(exponent) + 1 >= digits.size()) {
        text = digits + std::string(size_t(exponent) + 1 - digits.size(), '0');
    } else {
        text = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
    }
    return negative ? "-" + text : text;
}

// The nearest double, read from the exact text.
double toDouble(const Decimal& value) {
    const std::string text = plainText(value);
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    return result;
}

Decimal powerOfTen(int exponent) {
    // Built from text, so negative exponents are exact decimals too: -2 gives precisely 0.01.
    return Decimal("1e" + std::to_string(exponent));
}

// Rounded to `places` decimals, halves away from zero.
Decimal roundHalfAwayFromZero(const Decimal& value, int places) {
    const Decimal scale = powerOfTen(places);
    // Working on the magnitude makes both signs round alike: -2.345 at 2 places becomes 234.5 +
    // 0.5 = 235, then 2.35, and the sign is put back.
    const Decimal magnitude = floor(abs(value) * scale + Decimal("0.5")) / scale;
    return value < 0 ? Decimal(-magnitude) : magnitude;
}

// Rounded to `places` decimals, halves to even.
Decimal roundHalfToEven(const Decimal& value, int places) {
    const Decimal scale = powerOfTen(places);
    const Decimal scaled = abs(value) * scale;
    Decimal whole = floor(scaled);
    const Decimal rest = scaled - whole;
    // On a tie the whole part moves just when it is odd: at 2 places 2.345 stays at 234 and gives
    // 2.34, while 2.355 goes from 235 to 236 and gives 2.36.
    if (rest > Decimal("0.5") || (rest == Decimal("0.5") && fmod(whole, Decimal(2)) != 0)) {
        whole += 1;
    }
    const Decimal magnitude = whole / scale;
    return value < 0 ? Decimal(-magnitude) : magnitude;
}

bool withinLimit(const Decimal& value) {
    // The limit itself is still allowed, and the sign is ignored.
    return std::fabs(toDouble(value)) <= Calculator::kValueLimit;
}

// A double as the decimal a formatter rounding halves to even at `places` would write.
Decimal fromDouble(double value, int places) {
    // Text that parse refuses becomes 0 rather than an error.
    return parse(RoundingMethods::bankingRoundingDecimalText(value, places)).value_or(Decimal(0));
}

}  // namespace calculator_decimal

using calculator_decimal::Decimal;

struct Calculator::Values {
    Decimal current;
    Decimal previous;
};

Calculator::Calculator() : values_(std::make_unique<Values>()) {
    clear();
    // clear leaves the decimal limit alone, so the constructor has to set it.
    maxDecimalLenght_ = 2;
}

// Defined here because the unique_ptr can delete Values just where that type is complete.
Calculator::~Calculator() = default;

// The operands are cloned, so a copy can go on calculating without changing the original.
Calculator::Calculator(const Calculator& other)
    : values_(std::make_unique<Values>(*other.values_)),
      operation_(other.operation_),
      isNewValue_(other.isNewValue_),
      decimalLenght_(other.decimalLenght_),
      maxDecimalLenght_(other.maxDecimalLenght_) {}

Calculator& Calculator::operator=(const Calculator& other) {
    if (this != &other) {
        *values_ = *other.values_;
        operation_ = other.operation_;
        isNewValue_ = other.isNewValue_;
        decimalLenght_ = other.decimalLenght_;
        maxDecimalLenght_ = other.maxDecimalLenght_;
    }
    return *this;
}

void Calculator::clear() {
    values_->current = 0;
    values_->previous = 0;
    operation_ = None;
    isNewValue_ = true;
    decimalLenght_ = 0;
}

void Calculator::startNewValueIfNeeded() {
    if (!isNewValue_) {
        return;
    }
    // The shown value becomes the left operand before the entry restarts at 0.
    values_->previous = values_->current;
    values_->current = 0;
    isNewValue_ = false;
}

void Calculator::acceptDigit(double digit) {
    if (!std::isfinite(digit)) {
        return;
    }
    // Rounding to the allowed decimals turns the double into an exact decimal before it joins the
    // operand.
    const Decimal value = calculator_decimal::fromDouble(digit, maxDecimalLenght_);
    // The first digit replaces the shown value. decimalLenght_ is already 0, because clear and
    // acceptOperation reset it when they ask for a new value.
    if (isNewValue_) {
        isNewValue_ = false;
        values_->current = value;
        return;
    }
    // Digits extend the magnitude; the sign is put back afterwards.
    const bool negative = values_->current < 0;
    const Decimal magnitude = negative ? Decimal(-values_->current) : values_->current;
    Decimal candidate;
    bool decimal = false;
    // With a limit of 2 decimals, 12, separator, 3, 4 goes 12, 12.3, 12.34 while decimalLenght_
    // goes 1, 2, 3; a further digit finds 3 above the limit and is dropped.
    if (decimalLenght_ == 0) {
        candidate = magnitude * 10 + value;
    } else if (decimalLenght_ <= maxDecimalLenght_) {
        candidate = magnitude + value * calculator_decimal::powerOfTen(-decimalLenght_);
        decimal = true;
    } else {
        return;
    }
    // Refused before anything is stored, so neither the value nor the decimal position moves.
    if (!calculator_decimal::withinLimit(candidate)) {
        return;
    }
    values_->current = negative ? Decimal(-candidate) : candidate;
    if (decimal) {
        ++decimalLenght_;
    }
}

void Calculator::addSeparator() {
    // Needed first: with isNewValue_ still set, the next digit would be taken as a whole number
    // instead of as the first decimal of 0. A second separator changes nothing.
    startNewValueIfNeeded();
    if (decimalLenght_ == 0) {
        decimalLenght_ = 1;
    }
}

void Calculator::invert() {
    startNewValueIfNeeded();
    // Subtracting from 0 instead of negating keeps a 0 without a sign.
    values_->current = Decimal(0) - values_->current;
}

void Calculator::acceptOperation(int32_t operation) {
    // Relies on the four operators having consecutive values from Add to Divide; None is turned
    // away too.
    if (operation < Add || operation > Divide) {
        return;
    }
    if (operation_ != None) {
        if (isNewValue_) {
            // No operand since the last operator: the newer operator replaces it.
            operation_ = operation;
            return;
        }
        // The pending operation is computed first, so entry runs left to right without precedence:
        // 2 + 3 * 4 gives 5 and then 20.
        doOperation();
    }
    values_->previous = values_->current;
    isNewValue_ = true;
    operation_ = operation;
    decimalLenght_ = 0;
}

void Calculator::doOperation() {
    const Decimal& left = values_->previous;
    const Decimal& right = values_->current;
    std::optional<Decimal> result;
    switch (operation_) {
        case Add:
            result = left + right;
            break;
        case Subtract:
            result = left - right;
            break;
        // Sums and differences need no more decimals than their operands, but products and
        // quotients do: at 2 places 0.05 * 0.5 = 0.025 becomes 0.03.
        case Multiply:
            result = calculator_decimal::roundHalfAwayFromZero(left * right, maxDecimalLenght_);
            break;
        case Divide:
            // A zero divisor computes nothing: the 0 stays shown.
            if (!right.is_zero() && calculator_decimal::toDouble(right) != 0) {
                result = calculator_decimal::roundHalfAwayFromZero(left / right, maxDecimalLenght_);
            }
            break;
        default:
            break;
    }
    // A result past the limit is refused: the shown value stays.
    if (result && calculator_decimal::withinLimit(*result)) {
        values_->current = *result;
    }
    values_->previous = 0;
    operation_ = None;
    // Digits typed next extend the result: 2 + 3 gives 5, and a 4 then makes it 54. The decimal
    // position is recounted for the same reason.
    isNewValue_ = false;
    checkForDecimalPlaces();
}

void Calculator::removeDigit() {
    if (isNewValue_) {
        if (operation_ == None) {
            return;
        }
        // Delete cancels the pending operator, then deletes from the left operand.
        operation_ = None;
        isNewValue_ = false;
    }
    // Deleting works on the shown text, so typed trailing zeros count as digits. From 12.34 it
    // goes to 12.3, then 12 with the separator still pending, then 12 without it, then 1.
    std::string text = currentStringValue();
    const bool onlySeparatorTyped = decimalLenght_ == 1 && getDecimalPlaces() == 0;
    if (!onlySeparatorTyped && !text.empty()) {
        text.pop_back();
    }
    // What is left may hold no digit: "-5" shortens to "-", which parse refuses, so the value
    // becomes 0.
    values_->current = calculator_decimal::parse(text).value_or(Decimal(0));
    if (decimalLenght_ > 0) {
        --decimalLenght_;
    }
}

double Calculator::value() const {
    return calculator_decimal::toDouble(values_->current);
}

void Calculator::setValue(double value) {
    // clear has to come first, as it would wipe the value and the recounted position. The value is
    // rounded to the limit in force now, so a new limit must be set before this call. Typing then
    // continues the number: 12.5 and a 5 give 12.55.
    clear();
    values_->current = calculator_decimal::fromDouble(value, maxDecimalLenght_);
    checkForDecimalPlaces();
    isNewValue_ = false;
}

std::string Calculator::currentStringValue() const {
    // The typed decimals are shown, trailing zeros included; otherwise at most three, as a plain
    // decimal number format would (halves to even).
    const int shownMinimum = minimumFractionDigits();
    const int shownMaximum = std::max(3, shownMinimum);
    const Decimal shown = calculator_decimal::roundHalfToEven(values_->current, shownMaximum);
    std::string text = calculator_decimal::plainText(shown);
    if (shownMinimum == 0) {
        return text;
    }
    size_t point = text.find('.');
    if (point == std::string::npos) {
        // The position is taken before the point is appended, so the count below starts at 0: 12
        // with a minimum of 2 becomes "12.00", and 12.3 becomes "12.30".
        point = text.size();
        text += '.';
    }
    const size_t decimals = text.size() - point - 1;
    if (decimals < size_t(shownMinimum)) {
        text.append(size_t(shownMinimum) - decimals, '0');
    }
    return text;
}

std::string Calculator::restString() const {
    // Supplies what was typed but does not show in the number itself: after "12." the separator,
    // after "12.0" the separator and one zero. Once a decimal is non-zero the result is empty.
    if (decimalLenght_ < 1 || getDecimalPlaces() != 0) {
        return {};
    }
    const std::string separator = fnd::NumberFormatter::decimalSeparatorForLocale(
        OVLocale::localeForFormatter().localeIdentifier());
    return separator + std::string(size_t(decimalLenght_ - 1), '0');
}

int32_t Calculator::getDecimalPlaces() const {
    const std::string text = calculator_decimal::plainText(values_->current);
    const size_t point = text.find('.');
    // The point is counted too, which matches decimalLenght_: 12 gives 0, 12.5 gives 2 and 12.34
    // gives 3, the position of the next decimal.
    return point == std::string::npos ? 0 : int32_t(text.size() - point);
}

void Calculator::checkForDecimalPlaces() {
    decimalLenght_ = getDecimalPlaces();
}

std::string Calculator::currentValue() const {
    return calculator_decimal::plainText(values_->current);
}

void Calculator::setCurrentValue(const std::string& value) {
    // Just the operand changes; decimalLenght_, isNewValue_ and the pending operator stay. The
    // text uses "." in every locale, as currentValue writes it, and a refused text gives 0.
    values_->current = calculator_decimal::parse(value).value_or(Decimal(0));
}

std::string Calculator::previousValue() const {
    return calculator_decimal::plainText(values_->previous);
}

void Calculator::setPreviousValue(const std::string& value) {
    values_->previous = calculator_decimal::parse(value).value_or(Decimal(0));
}

void Calculator::setMaxDecimalLenght(int32_t places) {
    // Operands already held are not rounded again; the new limit takes effect with the next input
    // or operation.
    maxDecimalLenght_ = std::clamp(places, 0, kMaxDecimalPlaces);
}

}  // namespace orv
