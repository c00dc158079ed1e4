/*
 * Drives the calculator the way a keyboard does and checks what a field would show afterwards. Key
 * sequences are written as short strings, which press turns into calls on one Calculator, and a
 * table pairs each string with the expected text, separator flag and rest string. The other tests
 * read the stored decimals directly, start from an existing amount, clear the state or change the
 * locale. The calculator keeps its state between calls, so a second press continues where the
 * first one stopped.
 */
#include "app/core/model/Calculator.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

// Presses the keys of `keys`: digits, "." the separator, "s" the sign key, "+", "-", "*", "/"
// the operators, "=" equals and "<" delete.
void press(Calculator& calculator, const std::string& keys) {
    // One character is one key. The calculator comes in by reference, so "12" followed by a later
    // "3" gives 123.
    for (char key : keys) {
        switch (key) {
            case '.':
                calculator.addSeparator();
                break;
            case 's':
                calculator.invert();
                break;
            case '+':
                calculator.acceptOperation(Calculator::Add);
                break;
            case '-':
                calculator.acceptOperation(Calculator::Subtract);
                break;
            case '*':
                calculator.acceptOperation(Calculator::Multiply);
                break;
            case '/':
                calculator.acceptOperation(Calculator::Divide);
                break;
            case '=':
                calculator.doOperation();
                break;
            case '<':
                calculator.removeDigit();
                break;
            default:
                // Any character not listed above lands here as a digit: '7' - '0' is 7. A key
                // string must therefore hold no spaces, as ' ' - '0' would pass -16 to
                // acceptDigit.
                calculator.acceptDigit(key - '0');
                break;
        }
    }
}

// One row of the table: the keys to press from a cleared state and the three display results
// expected after the last one.
struct KeyCase {
    const char* keys;
    const char* text;
    bool needShowSeparator;
    const char* restString;
    // Last and with a default, so that a row names it only when it needs other than two places,
    // such as 3 for the sum 2.51 and 0 for the refused decimal of 1.5.
    int places = 2;
};

// Fixes the locale before each test, because restString takes its separator from it and the table
// expects ".".
class CalculatorTest : public testing::DatesTest {
protected:
    CalculatorTest() { setAppLocale("en_US"); }
};

TEST_F(CalculatorTest, KeySequences) {
    const KeyCase cases[] = {
        // Strictly left to right; one pending operation.
        {"2+3*4=", "20", false, ""},
        {"5+-3=", "2", false, ""},  // the newer operator replaces the older
        {"5+=", "10", false, ""},   // the left operand on both sides
        {"+3=", "3", false, ""},    // an operator first takes 0 as the left operand
        {"=", "0", false, ""},
        // Products and quotients rounded half away from zero; sums exact.
        {"10/3=", "3.33", false, ""},
        {"2/3=", "0.67", false, ""},
        {"2s/3=", "-0.67", false, ""},
        {"0.5*0.25=", "0.13", false, ""},
        {"1.2+0.34=", "1.54", false, ""},
        {"1.25*1.5=", "1.88", false, ""},
        {"1.255+1.255=", "2.51", false, "", 3},
        {"7/0=", "0", false, ""},  // nothing is computed; the divisor stays
        {"7/0=5", "5", false, ""},
        {"4*2=1", "81", false, ""},  // a digit after equals extends the result
        // The 10^12 limit of typed numbers, and of results.
        {"1000000000000", "1000000000000", false, ""},
        {"10000000000000", "1000000000000", false, ""},
        {"9999999999999", "999999999999", false, ""},
        {"1000000000000+1=", "1", false, ""},
        {"999999999999*999999999999=", "999999999999", false, ""},
        {"999999999999+999999999999-999999999999=", "0", false, ""},
        // Decimal places.
        {"1.239", "1.23", false, ""},
        {"1.5", "1", true, ".", 0},
        {"12.", "12", true, "."},
        {"12.<", "12", false, ""},
        {"12..", "12", true, "."},
        {"12.00", "12.00", false, ".00"},
        {"12.50", "12.50", false, ""},
        {"12.5<", "12", true, "."},
        {"12.05<", "12.0", false, ".0"},
        {"0.", "0", true, "."},
        {"1.2+.5=", "1.7", false, ""},
        // The sign key.
        {"s", "0", false, ""},
        {"s5", "5", false, ""},
        {"5s", "-5", false, ""},
        {"5s3", "-53", false, ""},
        {"5s.2", "-5.2", false, ""},
        {"5s<", "0", false, ""},
        // Delete.
        {"123<", "12", false, ""},
        {"5+<", "0", false, ""},  // cancels the operator, then deletes from the operand
        {"52+<3", "53", false, ""},
        {"<", "0", false, ""},
        {"1.25<<<", "1", false, ""},
        {"1.25<<<<", "0", false, ""},
    };
    // Each row gets its own calculator, so no pending operator or value leaks into the next row.
    for (const KeyCase& c : cases) {
        Calculator calculator;
        // The places must be set before the keys are pressed, since they decide which decimals are
        // accepted: with 0 places, "1.5" keeps the separator but drops the 5.
        calculator.setMaxDecimalLenght(c.places);
        press(calculator, c.keys);
        // Names the key string in a failure message, as the three checks below look the same for
        // every row.
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(calculator.currentStringValue(), c.text);
        EXPECT_EQ(calculator.needShowSeparator(), c.needShowSeparator);
        EXPECT_EQ(calculator.restString(), c.restString);
    }
}

// Compares doubles for exact equality, with no tolerance. Binary addition of 0.1 and 0.2 gives
// 0.30000000000000004, so the last check passes only when the sum is made in decimals and
// converted afterwards.
TEST_F(CalculatorTest, ValueIsTheNearestDouble) {
    Calculator calculator;
    press(calculator, "1.2+0.34=");
    EXPECT_EQ(calculator.value(), 1.54);
    EXPECT_EQ(calculator.currentValue(), "1.54");
    // 1 for the separator plus the two decimals of 1.54; the result of a sum can be typed on like
    // a typed number.
    EXPECT_EQ(calculator.decimalLenght(), 3);
    press(calculator, "5");  // past the allowed places
    EXPECT_EQ(calculator.value(), 1.54);

    // Goes on from 1.54: the second "+" first evaluates 1.54 + 0.1 = 1.64, then equals adds 0.2.
    press(calculator, "+0.1+0.2=");
    EXPECT_EQ(calculator.currentValue(), "1.84");
    Calculator exact;
    press(exact, "0.1+0.2=");
    EXPECT_EQ(exact.currentValue(), "0.3");
    EXPECT_EQ(exact.value(), 0.3);
}

TEST_F(CalculatorTest, SetValueContinuesAnAmount) {
    Calculator calculator;
    calculator.setValue(12.5);
    // One decimal gives 1 + 1 = 2, so the separator counts as typed and the next digit, 3, becomes
    // the second decimal.
    EXPECT_EQ(calculator.decimalLenght(), 2);
    EXPECT_FALSE(calculator.needShowSeparator());
    EXPECT_EQ(calculator.minimumFractionDigits(), 1);
    EXPECT_EQ(calculator.currentStringValue(), "12.5");
    press(calculator, "3");
    EXPECT_EQ(calculator.currentStringValue(), "12.53");

    // 2.345 lies halfway between 2.34 and 2.35, and the even last digit wins. A product or
    // quotient would round the same half away from zero, to 2.35.
    calculator.setValue(2.345);  // halves to even, on the decimal the double reads as
    EXPECT_EQ(calculator.currentValue(), "2.34");
    calculator.setValue(-7);
    EXPECT_EQ(calculator.decimalLenght(), 0);
    // A digit after a negative amount moves it away from zero: -7 becomes -71, not -69.
    press(calculator, "1");
    EXPECT_EQ(calculator.currentStringValue(), "-71");
    calculator.setValue(std::nan(""));
    EXPECT_EQ(calculator.currentValue(), "0");
}

TEST_F(CalculatorTest, ClearKeepsTheAllowedPlaces) {
    Calculator calculator;
    EXPECT_EQ(calculator.maxDecimalLenght(), 2);
    calculator.setMaxDecimalLenght(3);
    // Leaves an operator pending, with 5 as the left operand and 2 as the right, so that clear has
    // every field to reset.
    press(calculator, "5+2");
    calculator.clear();
    EXPECT_EQ(calculator.maxDecimalLenght(), 3);
    EXPECT_EQ(calculator.operation(), Calculator::None);
    EXPECT_TRUE(calculator.isNewValue());
    EXPECT_EQ(calculator.currentValue(), "0");
    EXPECT_EQ(calculator.previousValue(), "0");
    // A request past the limit is brought down to it rather than refused, so 40 becomes 15.
    calculator.setMaxDecimalLenght(40);
    EXPECT_EQ(calculator.maxDecimalLenght(), Calculator::kMaxDecimalPlaces);
}

TEST_F(CalculatorTest, RestStringUsesTheFormatterLocalesSeparator) {
    // Replaces the locale of the fixture. Only restString follows it; currentStringValue keeps "."
    // so that its text stays a plain decimal number.
    setAppLocale("de_DE");
    Calculator calculator;
    press(calculator, "12.0");
    EXPECT_EQ(calculator.currentStringValue(), "12.0");
    EXPECT_EQ(calculator.restString(), ",0");
}

}  // namespace
}  // namespace orv
