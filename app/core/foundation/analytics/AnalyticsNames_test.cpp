/*
 * Runs tables of codes and expected names through both lookups, covering each valid code and the
 * values just outside either end of its range.
 */
#include "app/core/foundation/analytics/AnalyticsNames.h"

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
        // The lookup returns a std::string, so this compares text and not pointers; the code is
        // printed to identify a failing row.
        EXPECT_EQ(AnalyticsNames::transactionClassTypeName(c.classType), c.name) << c.classType;
    }
}

// Type 4 is a valid code whose own name is "Unknown", the same text that 0 and 10 get from the
// range check.
TEST(AnalyticsNamesTest, ButtonsPanelTypesHaveFixedNamesAndUnknownOutside) {
    const struct {
        int64_t type;
        const char* name;
    } cases[] = {
        {0, "Unknown"}, {1, "Paid"},   {2, "Later"}, {3, "Clear"}, {4, "Unknown"},  {5, "Copy"},
        {6, "Share"},   {7, "Delete"}, {8, "Info"},  {9, "Help"},  {10, "Unknown"}, {-3, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnalyticsNames::buttonsPanelButtonTypeName(c.type), c.name) << c.type;
    }
}

}  // namespace
}  // namespace orv
