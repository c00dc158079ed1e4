/*
 * Checks which locale the number and date formatters use and what can be read out of a locale,
 * along with the localised texts and the application's bundle facts. The locale cases write a
 * chosen identifier to the standard user defaults and read it back by two paths: LocaleUtils
 * directly, and OVLocale through the service registered in LocaleManager. Defaults and manager are
 * shared state, so each case sets its own choice and the fixture unregisters the service after
 * each test.
 */
#include "app/core/services/LocaleUtils.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsLocaleService.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/core/services/AppInfo.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

// The system locale is "en_US" (SettingsTest).
class LocaleUtilsTest : public testing::SettingsTest {
protected:
    // The service goes before the base fixture tears down; left in the shared manager, it would
    // stay registered for the tests that follow.
    void TearDown() override {
        LocaleManager::shared().setLocaleService(nullptr);
        SettingsTest::TearDown();
    }
    // Without an identifier the key is removed rather than given a null value, so that case reads
    // a key that is absent.
    static void choose(const std::optional<std::string>& identifier) {
        auto& store = OVUserDefaults::standardUserDefaults();
        if (identifier) {
            store.setObject(fnd::Value(*identifier),
                            InterfaceLanguage::kCurrentLocaleIdentifierKey);
        } else {
            store.removeObjectForKey(InterfaceLanguage::kCurrentLocaleIdentifierKey);
        }
    }
};

// The chosen locale, else the system's; formatters follow it once the shell registered the
// settings' locale service, and the system's locale before.
TEST_F(LocaleUtilsTest, TheChosenLocaleElseTheSystems) {
    struct Case {
        std::optional<std::string> chosen;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "en_US"}, {"", "en_US"}, {"en_US", "en_US"},
        {"de_DE", "de_DE"},      {"fr", "fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("<missing>"));
        choose(c.chosen);
        EXPECT_EQ(LocaleUtils::currentSystemLocale().localeIdentifier(), c.expected);

        // Drops the service registered by the previous pass. With "de_DE" chosen, the formatter
        // locale is still "en_US" here and becomes "de_DE" only after the registration below.
        LocaleManager::shared().setLocaleService(nullptr);
        EXPECT_EQ(OVLocale::localeForFormatter().localeIdentifier(), "en_US");
        LocaleManager::shared().setLocaleService(std::make_shared<SettingsLocaleService>());
        EXPECT_EQ(OVLocale::localeForFormatter().localeIdentifier(), c.expected);
    }
}

// Each locale is built from its identifier, not from the stored choice. "de" yields no symbol yet
// still a comma, because the symbol hangs on a currency code while the separator is read without
// one.
TEST_F(LocaleUtilsTest, CurrencySymbolAndDecimalSeparatorOfALocale) {
    struct Case {
        const char* locale;
        std::optional<std::string> symbol;
        const char* separator;
    };
    const std::vector<Case> cases = {
        {"en_US", "$", "."},
        {"de_DE", "€", ","},
        {"en_GB", "£", "."},
        // A language alone names no region and so no currency.
        {"en", std::nullopt, "."},
        {"de", std::nullopt, ","},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const fnd::Locale locale(c.locale);
        EXPECT_EQ(LocaleUtils::currencySymbolFromLocale(locale), c.symbol);
        EXPECT_EQ(LocaleUtils::decimalSeparatorFromLocale(locale), c.separator);
    }
}

// "Hello" is its own English text, so the first check alone cannot tell a hit from a missing key,
// which also answers with the key. The switch to "de" shows that the table is really read.
TEST_F(LocaleUtilsTest, LocalizedTextsOfTheInterfaceLanguage) {
    EXPECT_EQ(LocalizationServiceFacade::localizedStringForKey("Hello"), "Hello");
    EXPECT_EQ(LocalizationServiceFacade::localizedStringForKey("NoSuchKey"), "NoSuchKey");
    InterfaceLanguage::setLanguage("de");
    EXPECT_EQ(LocalizationServiceFacade::localizedStringForKey("Hello"), "Hallo");
}

TEST(AppInfoTest, FixedNameAndTheBundlesFacts) {
    const auto& bundle = fnd::Bundle::mainBundle();
    EXPECT_EQ(AppInfo::appName(), "Orvane iOS");
    EXPECT_EQ(AppInfo::bundleIdentifier(), bundle.bundleIdentifier());
    EXPECT_FALSE(AppInfo::bundleIdentifier().empty());
    EXPECT_EQ(AppInfo::bundleAppName(),
              bundle.objectForInfoDictionaryKey("CFBundleName").stringOr("<none>"));
    EXPECT_EQ(AppInfo::appVersion(),
              bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringOr("<none>"));
    EXPECT_FALSE(AppInfo::appVersion().empty());
}

}  // namespace
}  // namespace orv
