#include "app/core/journal/SyncItemsPageIdentifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv {
namespace {

TEST(SyncItemsPageIdentifierTest, StringFormParsesAndRoundTrips) {
    struct Case {
        std::string text;
        std::optional<SyncItemsPageIdentifier> mark;
        // The string form of the parsed mark, when it differs from the text.
        std::string written;
    };
    const Case cases[] = {
        {"OVCSync:1700000000", SyncItemsPageIdentifier("OVCSync", 1700000000), ""},
        {"OVCSync:1700000000:42", SyncItemsPageIdentifier("OVCSync", 1700000000, 42), ""},
        // Dates past 2038 need the 64-bit width.
        {"OVCSync:4102444800:7", SyncItemsPageIdentifier("OVCSync", 4102444800LL, 7), ""},
        {"OVCSync", std::nullopt, ""},
        {"", std::nullopt, ""},
        // Leading digits only; no number reads as 0; parts after the third are ignored.
        {"A:12x:3y", SyncItemsPageIdentifier("A", 12, 3), "A:12:3"},
        {"A:none", SyncItemsPageIdentifier("A", 0), "A:0"},
        {"A:5:6:7", SyncItemsPageIdentifier("A", 5, 6), "A:5:6"},
        {":5", SyncItemsPageIdentifier("", 5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = SyncItemsPageIdentifier::initWithStringRepresentation(c.text);
        ASSERT_EQ(parsed.has_value(), c.mark.has_value());
        if (!parsed) {
            continue;
        }
        EXPECT_EQ(*parsed, *c.mark);
        EXPECT_EQ(parsed->stringRepresentation(), c.written.empty() ? c.text : c.written);
    }
}

}  // namespace
}  // namespace orv
