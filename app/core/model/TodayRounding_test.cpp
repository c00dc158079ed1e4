#include "app/shared/today/TodayRounding.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "app/core/model/RoundingMethods.h"

namespace orv {
namespace {

// The Today extension rounds the budget figures it raises with its own copy of the ledger's
// rounding: on one table of values, ties, carries, signs and odd places, and on random amounts,
// both give the same double, bit for bit.
TEST(TodayRoundingTest, RoundsAsTheLedgerDoes) {
    const double values[] = {2.3459, 2.3451, 2.345, 2.355, 0.125, 0.135, 1234.5678, -2.345,
                             -2.3451, 2.5, 3.5, 0.5, 0.005, 0.0051, 9.995, 999.9996, 1.005,
                             1.015, 12.004, 1e-20, 123456789012.345, 1e300, 0.123456789123,
                             0.1234567895, 2.7, -0.004, -0.0, 0.0, -1e-12, -0.005, -0.4,
                             0.30000000000000004, 5e-324, 1.7976931348623157e308,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const int places[] = {-3, 0, 1, 2, 3, 4, 9, 12};
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (double value : values) {
        for (int place : places) {
            const double ledger = RoundingMethods::bankingRounding(value, place);
            const double today = TodayRounding::bankingRounding(value, place);
            EXPECT_TRUE(same(ledger, today)) << value << " to " << place << ": " << ledger
                                             << " and " << today;
        }
    }
    EXPECT_TRUE(std::isnan(TodayRounding::bankingRounding(std::nan(""), 2)));

    std::mt19937_64 random(171);
    std::uniform_int_distribution<long long> cents(-100000000, 100000000);
    std::uniform_int_distribution<int> digits(0, 6);
    for (int i = 0; i < 100000; ++i) {
        const double value = double(cents(random)) / std::pow(10.0, digits(random));
        const int place = digits(random) % 4;
        ASSERT_TRUE(same(RoundingMethods::bankingRounding(value, place),
                         TodayRounding::bankingRounding(value, place)))
            << value << " to " << place;
    }
}

}  // namespace
}  // namespace orv
