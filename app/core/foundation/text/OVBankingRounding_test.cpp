#include "app/core/foundation/text/OVBankingRounding.h"

#include <gtest/gtest.h>

namespace orv {
namespace banking_rounding_test {

// The rounding and its decimal text agree: the text reads back as the rounded double.
TEST(OVBankingRoundingTest, TextAndValueAgreeOnTiesAndCarries) {
    struct Case {
        double value;
        int places;
        double rounded;
        const char* text;
    };
    const Case cases[] = {
        {2.345, 2, 2.34, "2.34"},
        {2.355, 2, 2.36, "2.36"},
        {-2.345, 2, -2.34, "-2.34"},
        {9.995, 2, 10, "10"},
        {1.005, 2, 1.0, "1"},
        {-0.004, 2, 0, "0"},
        {0.5, 0, 0, "0"},
        {1.5, 0, 2, "2"},
        {123456789012.345, 2, 123456789012.34, "123456789012.34"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVBankingRounding::round(c.value, c.places), c.rounded) << c.value;
        EXPECT_EQ(OVBankingRounding::decimalText(c.value, c.places), c.text) << c.value;
    }
}

}  // namespace banking_rounding_test
}  // namespace orv
