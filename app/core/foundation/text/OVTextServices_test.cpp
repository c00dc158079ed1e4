#include "app/core/foundation/text/OVTextServices.h"

#include <gtest/gtest.h>

namespace orv {
namespace text_services_test {

// The string table of the application's bundle: an entry is told apart from a key the table
// lacks, whose text is the key itself.
TEST(OVTextServicesTest, TellsWhetherTheStringTableHasAnEntry) {
    const OVTextServices services;
    const struct {
        const char* key;
        bool hasEntry;
        const char* text;
    } cases[] = {
        {"EUR", true, nullptr},
        {"CategotyItem_1", true, "Home"},
        {"CategoryOutcome_Personal_Medical", true, "Medical"},
        {"GeneralCurrencyGroupTitle", true, nullptr},
        {"ZZZ", false, "ZZZ"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(services.hasLocalizedStringForKey(c.key), c.hasEntry);
        if (c.text != nullptr) {
            EXPECT_EQ(services.localizedStringForKey(c.key), c.text);
        }
    }
}

}  // namespace text_services_test
}  // namespace orv
