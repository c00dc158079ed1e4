/*
 * Checks that class types 0 to 5 each map to a fixed name, and that values on either side, such as
 * -1, 6 and INT64_MAX, give "Unknown" instead of failing.
 */
#include "app/foundation/analytics/AnalyticsNames.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(AnalyticsNamesTest, TransactionClassTypesHaveFixedNamesAndUnknownOutside) {
    const struct {
        int64_t classType;
        const char* name;
    } cases[] = {
        {-1, "Unknown"}, {0, "Registered"}, {1, "Planned"}, {2, "Automatic"},       {3, "Imported"},
        {4, "Template"}, {5, "Frequent"},   {6, "Unknown"}, {INT64_MAX, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnalyticsNames::transactionClassTypeName(c.classType), c.name) << c.classType;
    }
}

}  // namespace
}  // namespace orv
