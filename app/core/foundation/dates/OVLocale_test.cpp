/*
 * Checks which locale the formatters get and how its calendar is dropped. The fixture sets the
 * platform locale to en_US, and each test then registers locale services over it, so the answer
 * shows which source won.
 */
#include "app/core/foundation/dates/OVLocale.h"

#include "app/core/foundation/dates/testing/DatesTest.h"

namespace orv {
namespace {

class OVLocaleTest : public testing::DatesTest {};

TEST_F(OVLocaleTest, FormatterLocaleComesFromTheLocaleService) {
    EXPECT_EQ(OVLocale::localeForFormatter().localeIdentifier(), "en_US");
    // A service that is registered but answers none must fall through to the platform locale, just
    // as a missing service does.
    LocaleManager::shared().setLocaleService(
        std::make_shared<testing::FixedLocaleService>(std::nullopt));
    EXPECT_EQ(OVLocale::localeForFormatter().localeIdentifier(), "en_US");
    setAppLocale("pt_BR");
    EXPECT_EQ(OVLocale::localeForFormatter().localeIdentifier(), "pt_BR");
}

TEST_F(OVLocaleTest, GregorianFormOfTheFormatterLocale) {
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"ja_JP@calendar=japanese", "ja_JP"},
        {"th_TH", "th_TH"},  // Buddhist by default: reduced to language and region
        {"en_US", "en_US"},
        {"de", "de"},
    };
    for (const auto& c : cases) {
        setAppLocale(c.locale);
        const fnd::Locale locale = OVLocale::localeForFormatterWithGregorianCalendar();
        EXPECT_EQ(locale.localeIdentifier(), c.expected) << c.locale;
    }
    // The identifier alone does not prove which calendar results, so that is checked too.
    setAppLocale("ja_JP@calendar=japanese");
    EXPECT_EQ(OVLocale::localeForFormatterWithGregorianCalendar().calendarIdentifier(),
              "gregorian");
}

}  // namespace
}  // namespace orv
