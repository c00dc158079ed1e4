/*
 * Fills all four method lists of one description and runs a table of selectors through the three
 * look-ups, first on the original, then on a copy once the original is destroyed. The selector
 * "load" stands in two lists, which shows that the first declaration supplies the encoding.
 */
#include "app/core/foundation/objects/OVProtocolDescription.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orv {
namespace {

TEST(OVProtocolDescriptionTest, SectionsAnswerTheirQuestions) {
    auto original = std::make_unique<OVProtocolDescription>(
        "OVSample", std::vector<OVProtocolDescription::Method>{{"load", "v16@0:8"}},
        std::vector<OVProtocolDescription::Method>{{"refresh:", "v24@0:8@16"}},
        std::vector<OVProtocolDescription::Method>{{"shared", "@16@0:8"}},
        std::vector<OVProtocolDescription::Method>{{"load", "B16@0:8"}, {"reset", ""}});
    struct Case {
        const char* selector;
        bool declared;
        bool instance;
        bool optional;
        const char* encoding;  // of the first declaration
    } cases[] = {
        {"load", true, true, false, "v16@0:8"},  // required first, class one later
        {"refresh:", true, true, true, "v24@0:8@16"},
        {"shared", true, false, false, "@16@0:8"},  // a class operation only
        {"reset", true, false, false, ""},
        {"other", false, false, false, nullptr},
    };
    // A copy answers alike, also once the original is gone: it looks up in its own lists.
    const OVProtocolDescription copy(*original);
    // The second pass would read freed memory if the copy's index still pointed into the
    // original's lists, so the copy is made before the loop and queried after the reset.
    for (bool afterOriginal : {false, true}) {
        if (afterOriginal) {
            original.reset();
        }
        const OVProtocolDescription& described = afterOriginal ? copy : *original;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.selector);
            const auto* method = described.methodForSelector(c.selector);
            EXPECT_EQ(method != nullptr, c.declared);
            if (method != nullptr) {
                // typeEncoding is a std::string, so this compares text and not pointers. The null
                // encoding of "other" is not reached, because its look-up returns null.
                EXPECT_EQ(method->typeEncoding, c.encoding);
            }
            EXPECT_EQ(described.declaresInstanceMethod(c.selector), c.instance);
            EXPECT_EQ(described.isOptionalInstanceMethod(c.selector), c.optional);
        }
    }
    EXPECT_EQ(copy.name(), "OVSample");
}

}  // namespace
}  // namespace orv
