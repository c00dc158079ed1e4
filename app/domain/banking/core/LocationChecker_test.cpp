/*
 * Runs the region lookup under several locales and checks the answer and the number of callbacks
 * for each.
 */
#include "app/domain/banking/core/LocationChecker.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

TEST(LocationChecker, AnswersTheLocaleRegionUpperCasedBeforeReturning) {
    const struct {
        const char* locale;
        const char* region;
    } rows[] = {
        {"fr_CA", "CA"},
        {"en_US", "US"},
        {"de_DE", "DE"},
        {"fr", "US"},   // a bare language names no region
        {"pt_br", "BR"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        // Holds the row's locale for this pass of the loop.
        fnd::testing::DateEnvironment environment("UTC", row.locale);
        int calls = 0;
        std::string answered;
        LocationChecker::getLocation([&](const std::string& region) {
            ++calls;
            answered = region;
        });
        // Checked straight after the call, so a late or repeated callback fails.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(answered, row.region);
    }
}

}  // namespace
}  // namespace orv
