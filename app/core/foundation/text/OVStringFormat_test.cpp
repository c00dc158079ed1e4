/*
 * Runs stringWithFormat over a table of formats, covering plain and positional placeholders,
 * missing texts and things that merely resemble placeholders.
 */
#include "app/core/foundation/text/OVStringFormat.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(OVStringFormatTest, FillsObjectPlaceholdersOnly) {
    struct Case {
        const char* format;
        std::vector<std::string> arguments;
        const char* result;
    };
    // "%3$@" with one argument is a valid placeholder without a text and vanishes, whereas "%0$@"
    // is no placeholder and is copied.
    for (const Case& c : std::vector<Case>{
             {"%@ (%@)", {"a", "b"}, "a (b)"},
             {"%2$@ then %1$@", {"a", "b"}, "b then a"},
             {"100%% of %@", {"x"}, "100% of x"},
             {"%@ %@ %@", {"a"}, "a  "},            // missing texts stay empty
             {"%s %d %n %@", {"a"}, "%s %d %n a"},  // other conversions are plain text
             {"%3$@|%0$@", {"a"}, "|%0$@"},
             {"end %", {}, "end %"},
             {"no placeholders", {"a"}, "no placeholders"},
         }) {
        EXPECT_EQ(OVStringFormat::stringWithFormat(c.format, c.arguments), c.result) << c.format;
    }
}

}  // namespace
}  // namespace orv
