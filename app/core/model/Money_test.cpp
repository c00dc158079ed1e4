#include "app/core/model/Money.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

// An amount is made and read on purpose only.
static_assert(!std::is_convertible_v<double, Money>);
static_assert(!std::is_convertible_v<Money, double>);
static_assert(!std::is_convertible_v<int, Money>);
static_assert(std::is_constructible_v<Money, double>);
static_assert(std::is_trivially_copyable_v<Money>);

std::uint64_t moneyBits(double value) {
    return std::bit_cast<std::uint64_t>(value);
}

std::shared_ptr<Currency> moneyCurrency(const std::string& key, const std::string& symbol,
                                       int64_t places) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setSymbol(symbol);
    currency->setDecimalPlaces(places);
    return currency;
}

class MoneyTest : public testing::DatesTest {
protected:
    MoneyTest() { setAppLocale("en_US"); }

    testing::ScopedModelEnvironment scope_;
};

TEST_F(MoneyTest, TakesTheCurrencyRecordsPlacesAndTwoWithoutOne) {
    EXPECT_EQ(Money().places(), 2);
    EXPECT_EQ(Money().value(), 0);
    EXPECT_EQ(Money::of(5, nullptr).places(), 2);
    EXPECT_EQ(Money::of(5, moneyCurrency("JPY", "¥", 0)).places(), 0);
    EXPECT_EQ(Money::of(5, moneyCurrency("KWD", "KD", 3)).places(), 3);
    // A record with places out of range (a hand-edited or broken file) still rounds sanely.
    EXPECT_EQ(Money::of(5, moneyCurrency("XXX", "X", -4)).places(), 0);
    EXPECT_EQ(Money::of(5, moneyCurrency("XXX", "X", 40)).places(), Money::kMaxPlaces);
    EXPECT_EQ(Money(5, 12).places(), Money::kMaxPlaces);
    EXPECT_EQ(Money(5, -1).places(), 0);
}

TEST_F(MoneyTest, KeepsTheStoredDoubleBitForBit) {
    for (double value : {0.1, 2.675, 1.005, -0.0, 1e-300, 123456789.123456789,
                         std::numeric_limits<double>::denorm_min()}) {
        const Money amount(value, 0);
        EXPECT_EQ(moneyBits(amount.value()), moneyBits(value)) << value;
        EXPECT_EQ(moneyBits(double(amount)), moneyBits(value)) << value;
        EXPECT_EQ(moneyBits(amount.withPlaces(3).value()), moneyBits(value)) << value;
    }
    // Sums are the bare doubles' sums, unrounded: what a record holds before it is saved.
    EXPECT_EQ(moneyBits((Money(0.1) + Money(0.2)).value()), moneyBits(0.1 + 0.2));
    EXPECT_EQ(moneyBits((Money(0.3) - Money(0.1)).value()), moneyBits(0.3 - 0.1));
    EXPECT_EQ(moneyBits((Money(10) / 3).value()), moneyBits(10.0 / 3));
    EXPECT_EQ(moneyBits((Money(1.1) * 3).value()), moneyBits(1.1 * 3));
}

struct MoneyRoundingCase {
    double value;
    int places;
    double expected;
};

TEST_F(MoneyTest, RoundsHalfToEvenAtItsPlaces) {
    const MoneyRoundingCase cases[] = {
        // Whole units: ties go to the even unit, either side of zero.
        {0.5, 0, 0},
        {1.5, 0, 2},
        {2.5, 0, 2},
        {3.5, 0, 4},
        {-2.5, 0, -2},
        {-3.5, 0, -4},
        {2.4999, 0, 2},
        {2.5001, 0, 3},
        // Two places, with values a double cannot hold exactly: 1.005 is 1.00499999..., 2.675
        // is 2.67499999..., yet both are rounded as the decimals they are typed as.
        {1.005, 2, 1.00},
        {1.015, 2, 1.02},
        {2.675, 2, 2.68},
        {2.665, 2, 2.66},
        {0.125, 2, 0.12},
        {0.135, 2, 0.14},
        {-1.005, 2, -1.00},
        {-2.675, 2, -2.68},
        {1.0051, 2, 1.01},
        {9.995, 2, 10},
        {0.1 + 0.2, 2, 0.3},
        // Three places.
        {1.0005, 3, 1.000},
        {1.0015, 3, 1.002},
        {1.2345, 3, 1.234},
        {2.6745, 3, 2.674},
        {2.6755, 3, 2.676},
        {-0.0625, 3, -0.062},
        {-0.0635, 3, -0.064},
        {1.00051, 3, 1.001},
    };
    for (const MoneyRoundingCase& c : cases) {
        const Money rounded = Money(c.value, c.places).rounded();
        EXPECT_EQ(rounded.value(), c.expected) << c.value << " at " << c.places << " places";
        EXPECT_EQ(rounded.places(), c.places) << c.value;
        // The same rounding the ledger applies when it saves an amount.
        EXPECT_EQ(moneyBits(rounded.value()),
                  moneyBits(RoundingMethods::bankingRounding(c.value, c.places)))
            << c.value << " at " << c.places << " places";
    }
    // Places taken from the currency record decide the rounding.
    EXPECT_EQ(Money::of(2.5, moneyCurrency("JPY", "¥", 0)).rounded().value(), 2);
    EXPECT_EQ(Money::of(2.6745, moneyCurrency("KWD", "KD", 3)).rounded().value(), 2.674);
    EXPECT_EQ(Money::of(2.675, nullptr).rounded().value(), 2.68);
}

TEST_F(MoneyTest, RoundingNeverAnswersANegativeZeroAndLeavesNonFiniteAlone) {
    for (const Money& amount : {Money(-0.004), Money(-0.0), Money(-0.4, 0), Money(-0.0005, 3)}) {
        const Money rounded = amount.rounded();
        EXPECT_EQ(rounded.value(), 0) << amount.value();
        EXPECT_FALSE(std::signbit(rounded.value())) << amount.value();
    }
    EXPECT_TRUE(std::isnan(Money(std::nan("")).rounded().value()));
    EXPECT_EQ(Money(-INFINITY).rounded().value(), -INFINITY);
}

TEST_F(MoneyTest, ComparesWithinTheZeroThreshold) {
    const double justUnder = std::nextafter(kZeroAmount, 0.0);
    EXPECT_TRUE(Money().isZero());
    EXPECT_TRUE(Money(-0.0).isZero());
    EXPECT_TRUE(Money(justUnder).isZero());
    EXPECT_TRUE(Money(-justUnder).isZero());
    EXPECT_FALSE(Money(kZeroAmount).isZero());
    EXPECT_FALSE(Money(-kZeroAmount).isZero());
    EXPECT_FALSE(Money(0.001).isZero());
    // A sum that ought to vanish but leaves a binary remainder.
    const Money remainder = Money(0.1) + Money(0.2) - Money(0.3);
    EXPECT_NE(remainder.value(), 0);
    EXPECT_TRUE(remainder.isZero());

    EXPECT_TRUE(Money(0.1) + Money(0.2) == Money(0.3));
    const double nearHalf = 0.5 + 1e-16;  // the next double after 0.5
    EXPECT_NE(nearHalf, 0.5);
    EXPECT_TRUE(Money(0.5) == Money(nearHalf));
    // At the threshold itself they differ: the next double after 1 is 1 + kZeroAmount.
    EXPECT_FALSE(Money(1) == Money(std::nextafter(1.0, 2.0)));
    EXPECT_FALSE(Money(0) == Money(kZeroAmount));
    EXPECT_FALSE(Money(0.3) == Money(0.31));
    EXPECT_TRUE(Money(0.3) != Money(0.31));
    // The threshold is absolute: large amounts that differ in their last bits are not the same.
    EXPECT_FALSE(Money(1e6) == Money(std::nextafter(1e6, 2e6)));
    // Places do not take part: the same stored amount is the same amount.
    EXPECT_TRUE(Money(2.5, 0) == Money(2.5, 3));
    EXPECT_TRUE(Money(INFINITY) == Money(INFINITY));
    EXPECT_FALSE(Money(INFINITY) == Money(-INFINITY));
    EXPECT_FALSE(Money(std::nan("")) == Money(std::nan("")));
    EXPECT_FALSE(Money(std::nan("")).isZero());
}

TEST_F(MoneyTest, ArithmeticKeepsThePlaces) {
    EXPECT_EQ((Money(1, 0) + Money(2, 0)).places(), 0);
    EXPECT_EQ((Money(1, 3) - Money(2, 3)).places(), 3);
    EXPECT_EQ((-Money(1, 0)).places(), 0);
    EXPECT_EQ((Money(1, 3) * 2.5).places(), 3);
    EXPECT_EQ((2.5 * Money(1, 0)).places(), 0);
    EXPECT_EQ((Money(1, 0) / 3).places(), 0);
    // Mixed places: the finer one, so nothing of the finer amount is rounded away later.
    EXPECT_EQ((Money(1, 0) + Money(0.125, 3)).places(), 3);
    EXPECT_EQ((Money(0.125, 3) - Money(1, 0)).places(), 3);
    Money total(0, 0);
    total += Money(2.5, 0);
    total -= Money(0.5, 0);
    EXPECT_EQ(total.places(), 0);
    EXPECT_EQ(total.value(), 2);
    // A sum of whole yen rounds as yen.
    EXPECT_EQ((Money(1.25, 0) + Money(1.25, 0)).rounded().value(), 2);
}

struct MoneyFormatCase {
    const char* locale;
    double value;
    const char* full;
    const char* shortWhenWhole;
};

TEST_F(MoneyTest, FormatsThroughTheScreensFormatterInTheFormatterLocale) {
    const auto dollar = moneyCurrency("USD", "$", 2);
    const auto euro = moneyCurrency("EUR", "€", 2);
    const auto yen = moneyCurrency("JPY", "¥", 0);
    const auto dinar = moneyCurrency("KWD", "KD", 3);
    struct Row {
        std::shared_ptr<Currency> currency;
        MoneyFormatCase format;
    };
    const Row rows[] = {
        {dollar, {"en_US", 1234.5, "$1,234.50", "$1,234.50"}},
        {dollar, {"en_US", -1234.5, "($1,234.50)", "($1,234.50)"}},
        {dollar, {"en_US", 12, "$12.00", "$12"}},
        {dollar, {"en_US", 2.345, "$2.34", "$2.34"}},
        {yen, {"en_US", 1234.5, "¥1,234", "¥1,234"}},
        {dinar, {"en_US", 1.0015, "KD\xC2\xA0" "1.002", "KD\xC2\xA0" "1.002"}},
        {euro, {"de_DE", 1234.5, "1.234,50\xC2\xA0€", "1.234,50\xC2\xA0€"}},
        {euro, {"de_DE", -1234.5, "-1.234,50\xC2\xA0€", "-1.234,50\xC2\xA0€"}},
        {euro, {"de_DE", 12, "12,00\xC2\xA0€", "12\xC2\xA0€"}},
        {yen, {"ja_JP", 1234567, "¥1,234,567", "¥1,234,567"}},
        {yen, {"ja_JP", -2.5, "(¥2)", "(¥2)"}},
        {dollar, {"ja_JP", 0.125, "$0.12", "$0.12"}},
    };
    for (const Row& row : rows) {
        setAppLocale(row.format.locale);
        const Money amount = Money::of(row.format.value, row.currency);
        const std::string context =
            std::string(row.format.locale) + " " + std::to_string(row.format.value);
        EXPECT_EQ(amount.formatted(row.currency), row.format.full) << context;
        EXPECT_EQ(amount.formatted(row.currency.get(), false), row.format.shortWhenWhole)
            << context;
        EXPECT_EQ(amount.formatted(row.currency.get(), true), row.format.full) << context;
        // The very texts the screens show for the record's amount today.
        EXPECT_EQ(amount.formatted(row.currency),
                  CurrencyFormatter::stringFromDouble(row.format.value, row.currency.get()))
            << context;
        EXPECT_EQ(amount.rounded().formatted(row.currency),
                  RoundingMethods::bankingRoundingString(row.format.value, row.currency.get()))
            << context;
    }
}

TEST_F(MoneyTest, FormatsWithItsOwnPlaces) {
    const auto dollar = moneyCurrency("USD", "$", 2);
    EXPECT_EQ(Money(1234.5, 3).formatted(dollar), "$1,234.500");
    EXPECT_EQ(Money(1234.5, 0).formatted(dollar), "$1,234");
    // Without a currency: no symbol, the amount's places.
    EXPECT_EQ(Money::of(-7, nullptr).formatted(nullptr), "(7.00)");
    EXPECT_EQ(Money(8, 1).formatted(nullptr, false), "8");
    EXPECT_EQ(Money(8, 1).formatted(nullptr, true), "8.0");
}

}  // namespace
}  // namespace orv
