#include "app/core/model/RoundingMethods.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/model/Currency.h"
#include "app/core/model/testing/ModelTestSupport.h"

namespace orv {
namespace {

struct RoundingCase {
    double value;
    int places;
    double expected;
};

// Every value is rounded as the decimal it reads as, half to even at the last kept place.
TEST(RoundingMethodsTest, RoundsTheShortestDecimalHalfToEven) {
    const RoundingCase cases[] = {
        {2.3459, 2, 2.35},        // every dropped digit counts, not only the first
        {2.3451, 2, 2.35},        // above the half
        {2.345, 2, 2.34},         // a tie: 4 is even
        {2.355, 2, 2.36},         // a tie: 5 is odd
        {0.125, 2, 0.12},         // binary 0.125 is exact: a true tie
        {0.135, 2, 0.14},         //
        {1234.5678, 2, 1234.57},  //
        {-2.345, 2, -2.34},       // the sign is kept
        {-2.3451, 2, -2.35},      //
        {2.5, 0, 2},              // whole units
        {3.5, 0, 4},              //
        {0.5, 0, 0},              // a tie below one keeps the even zero
        {0.005, 2, 0},            //
        {0.0051, 2, 0.01},        //
        {9.995, 2, 10},           // the carry runs through every kept digit
        {999.9996, 3, 1000},      //
        {1.005, 2, 1.0},          // binary 1.00499999... still reads as the tie 1.005
        {1.015, 2, 1.02},         //
        {12.004, 2, 12},          //
        {1e-20, 2, 0},            // far below the last place
        {123456789012.345, 2, 123456789012.34},
        {1e300, 2, 1e300},  // no fraction to drop
        {0.123456789123, 9, 0.123456789},
        {0.1234567895, 12, 0.123456790},  // places beyond 9 count as 9
        {2.7, -3, 3},                     // negative places count as 0
    };
    for (const RoundingCase& c : cases) {
        EXPECT_EQ(RoundingMethods::bankingRounding(c.value, c.places), c.expected)
            << c.value << " to " << c.places << " places";
    }
    EXPECT_EQ(RoundingMethods::bankingRounding(2.345), 2.34);
    EXPECT_EQ(RoundingMethods::bankingRounding(2.355), 2.36);
}

TEST(RoundingMethodsTest, NeverAnswersANegativeZero) {
    for (double value : {-0.004, -0.0, -1e-12, -0.005, -0.4}) {
        const double rounded = RoundingMethods::bankingRounding(value, value == -0.4 ? 0 : 2);
        EXPECT_EQ(rounded, 0) << value;
        EXPECT_FALSE(std::signbit(rounded)) << value;
    }
}

TEST(RoundingMethodsTest, LeavesNonFiniteValuesAlone) {
    EXPECT_TRUE(std::isnan(RoundingMethods::bankingRounding(std::nan(""), 2)));
    EXPECT_EQ(RoundingMethods::bankingRounding(-INFINITY, 2), -INFINITY);
    EXPECT_EQ(RoundingMethods::bankingRounding(std::numeric_limits<double>::max(), 2),
              std::numeric_limits<double>::max());
}

class RoundingMethodsTextTest : public testing::DatesTest {
protected:
    RoundingMethodsTextTest() { setAppLocale("en_US"); }

    static std::shared_ptr<Currency> roundingCurrency(const std::string& symbol, int64_t places) {
        auto currency = Currency::create();
        currency->setKey(symbol);
        currency->setSymbol(symbol);
        currency->setDecimalPlaces(places);
        return currency;
    }

    testing::ScopedModelEnvironment scope_;
};

// The amount texts of the screens: rounded at the currency's places first (halves to even),
// then formatted; whole units without a symbol when there is no currency.
TEST_F(RoundingMethodsTextTest, TextsOfRoundedAmounts) {
    const auto dollar = roundingCurrency("$", 2);
    const auto yen = roundingCurrency("¥", 0);
    const auto dinar = roundingCurrency("KD", 3);
    struct Case {
        double value;
        const Currency* currency;
        const char* full;
        const char* shortWhenWhole;
    };
    const Case cases[] = {
        {2.345, dollar.get(), "$2.34", "$2.34"},
        {2.355, dollar.get(), "$2.36", "$2.36"},
        {12, dollar.get(), "$12.00", "$12"},
        {11.999, dollar.get(), "$12.00", "$12"},
        {-1234.565, dollar.get(), "($1,234.56)", "($1,234.56)"},
        {-0.004, dollar.get(), "$0.00", "$0"},
        {2.5, yen.get(), "¥2", "¥2"},
        {3.5, yen.get(), "¥4", "¥4"},
        {1.0005, dinar.get(), "KD\xC2\xA0" "1.000", "KD\xC2\xA0" "1"},
        {1.0015, dinar.get(), "KD\xC2\xA0" "1.002", "KD\xC2\xA0" "1.002"},
        {2.5, nullptr, "2", "2"},
        {-7.5, nullptr, "(8)", "(8)"},
        {0.4, nullptr, "0", "0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundingMethods::bankingRoundingString(c.value, c.currency), c.full) << c.value;
        EXPECT_EQ(RoundingMethods::bankingRoundingString(c.value, c.currency, true), c.full)
            << c.value;
        EXPECT_EQ(RoundingMethods::bankingRoundingString(c.value, c.currency, false),
                  c.shortWhenWhole)
            << c.value;
    }
}

}  // namespace
}  // namespace orv
