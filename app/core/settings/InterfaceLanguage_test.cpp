/*
 * Checks how the interface language, the device languages and the stored locale act on each other,
 * for an application carrying German, English and Traditional Chinese. InterfaceLanguage is used
 * through static calls, so the state under test lies in the user defaults, the bundles in use and
 * the fixture's env(), not in an object. Tests that vary the device languages set them in env()
 * first, then choose a language or reset the bundles, and only then read the results. A
 * NotificationCounter counts from the moment it is made.
 */
#include "app/core/settings/InterfaceLanguage.h"

#include <gtest/gtest.h>

#include "app/core/settings/testing/SettingsTestFixture.h"

namespace orv {
namespace {

using testing::NotificationCounter;
using testing::SettingsTest;

// Reads the stored values straight from the user defaults, so that a test can tell what was saved
// from what a getter answers by fallback.
class InterfaceLanguageTest : public SettingsTest {
protected:
    std::optional<std::string> storedLanguage() {
        return OVUserDefaults::standardUserDefaults().stringForKey(
            InterfaceLanguage::kLocalizedBundleKey);
    }
    std::optional<std::string> storedLocale() {
        return OVUserDefaults::standardUserDefaults().stringForKey(
            InterfaceLanguage::kCurrentLocaleIdentifierKey);
    }
};

TEST_F(InterfaceLanguageTest, LocalizationsAreThoseWithTheTableAndNamedInThemselves) {
    EXPECT_EQ(InterfaceLanguage::allLanguages(), (std::vector<std::string>{"de", "en", "zh-Hant"}));
    const fnd::Value::Array named = InterfaceLanguage::allLocalizedArray();
    // Stops the test on a wrong size, since the lines below index up to 2.
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0], fnd::Value::dictionary({{"key", "de"}, {"name", "Deutsch"}}));
    EXPECT_EQ(named[1], fnd::Value::dictionary({{"key", "en"}, {"name", "English"}}));
    EXPECT_EQ(named[2]["key"], fnd::Value("zh-Hant"));
}

TEST_F(InterfaceLanguageTest, WithoutAChoiceTheDeviceLanguagesPickTheLocalization) {
    struct Case {
        std::vector<std::string> preferred;
        std::string language;
        std::string hello;
    };
    const Case cases[] = {
        {{"de-CH"}, "de", "Hallo"},
        {{"zh-TW"}, "zh-Hant", "你好"},  // the script comes from the region
        {{"ja-JP", "de-DE"}, "de", "Hallo"},
        {{"ja-JP"}, "en", "Hello"},  // nothing matches: the development language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.front());
        env().preferred = c.preferred;
        // The device languages change without a call to setLanguage, so the bundles are reset
        // before each case is read.
        InterfaceLanguage::resetLocalizedBundles();
        EXPECT_EQ(InterfaceLanguage::currentLanguage(), c.language);
        EXPECT_EQ(InterfaceLanguage::localizedString("Hello"), c.hello);
        EXPECT_EQ(InterfaceLanguage::localizedBundle().localization(), c.language);
    }
}

TEST_F(InterfaceLanguageTest, ChoosingACarriedLanguageStoresAndReloadsAtOnce) {
    EXPECT_EQ(InterfaceLanguage::localizedString("Hello"), "Hello");
    NotificationCounter changes(InterfaceLanguage::kChangeLanguageNotification);
    InterfaceLanguage::setLanguage("de");
    EXPECT_EQ(storedLanguage(), "de");
    // The notice is already counted without draining the main queue, so it goes out within the
    // call, unlike the locale notice.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(InterfaceLanguage::currentLanguage(), "de");
    EXPECT_EQ(InterfaceLanguage::localizedString("Hello"), "Hallo");
    EXPECT_FALSE(InterfaceLanguage::localizedBundle().isWholeBundle());
    // The locale follows: German interface on an English device.
    EXPECT_EQ(storedLocale(), "de_AT");
    EXPECT_EQ(InterfaceLanguage::outerLanguage(), "de");
    EXPECT_EQ(InterfaceLanguage::currentLanguageName(), "Deutsch");
}

TEST_F(InterfaceLanguageTest, ALanguageWithoutDirectoryKeepsTheChoiceButFallsBackToTheBundle) {
    InterfaceLanguage::setLanguage("de");
    // Made after the first choice, so that its notice is not counted and only the three calls
    // below add up to 3.
    NotificationCounter changes(InterfaceLanguage::kChangeLanguageNotification);
    for (const char* code : {"xx", "../de", ""}) {
        SCOPED_TRACE(code);
        InterfaceLanguage::setLanguage(code);
        EXPECT_EQ(storedLanguage(), "de");
        EXPECT_TRUE(InterfaceLanguage::localizedBundle().isWholeBundle());
    }
    EXPECT_EQ(changes.count, 3);
}

TEST_F(InterfaceLanguageTest, CurrentLocaleFollowsInterfaceAndDeviceLanguages) {
    struct Case {
        const char* name;
        std::string device;
        std::string interface;
        std::string locale;
    };
    const Case cases[] = {
        // A Traditional Chinese device with an English interface uses the
        // English entry.
        {"english on chinese device", "zh-Hant-HK", "en", "en_GB"},
        // The entry's locale has no region, so no currency: Hong Kong.
        {"chinese on english device", "en-US", "zh-Hant", "zh_Hant_HK"},
        // Same language as the device: the platform's locale.
        {"same language", "de-DE", "de", "en_US"},
        // A device language the application lacks: the platform's locale.
        {"device language lacking", "ja-JP", "de", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the choice, because setLanguage stores a locale that depends on the device
        // language: with zh-Hant-HK on the device, choosing en stores en_GB.
        env().preferred = {c.device};
        InterfaceLanguage::setLanguage(c.interface);
        EXPECT_EQ(storedLocale(), c.locale);
        EXPECT_EQ(InterfaceLanguage::currentLocale().localeIdentifier(), c.locale);
    }
}

TEST_F(InterfaceLanguageTest, LocaleNoticeIsAsynchronousOnTheMainQueueAndReachesTheWatch) {
    NotificationCounter changes(InterfaceLanguage::kCurrentLocaleDidChangeNotification);
    // A call with nullopt is ignored: of these two calls only the second shows in the watch
    // updates and the notices.
    InterfaceLanguage::setCurrentLocale(std::nullopt);
    InterfaceLanguage::setCurrentLocale(fnd::Locale("fr_CA"));
    // Still zero until the queue is drained, while the watch update has happened within the call.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(env().watchUpdates, 1);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(InterfaceLanguage::currentLocaleString(), "fr_CA");
}

TEST_F(InterfaceLanguageTest, TestModeLocaleWinsOverTheStoredOne) {
    InterfaceLanguage::setCurrentLocale(fnd::Locale("de_DE"));
    // Overrides reading only; the stored de_DE stays and answers again after the reset.
    env().testLocale = fnd::Locale("ja_JP");
    EXPECT_EQ(InterfaceLanguage::currentLocale().localeIdentifier(), "ja_JP");
    env().testLocale.reset();
    EXPECT_EQ(InterfaceLanguage::currentLocale().localeIdentifier(), "de_DE");
}

TEST_F(InterfaceLanguageTest, LanguageMatchingIsAOneWayPrefixTest) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    // The second code has to begin with the first, case included: en fits en-GB, but en-GB is
    // longer than en, and zh-Hans departs from zh-Hant in its last letters.
    const Case cases[] = {
        {"en", "en-GB", true},  {"en-GB", "en", false},  {"", "anything", true},
        {"pt", "pt-BR", true},  {"zh", "zh-Hans", true}, {"zh-Hans", "zh-Hant", false},
        {"EN", "en-GB", false}, {"en", "en", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterfaceLanguage::isLanguagesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    }
    // The carried de is a prefix of de-AT; no carried code is a prefix of fr.
    EXPECT_TRUE(InterfaceLanguage::hasLanguage("de-AT"));
    EXPECT_FALSE(InterfaceLanguage::hasLanguage("fr"));
}

TEST_F(InterfaceLanguageTest, BundlesForLanguages) {
    ASSERT_TRUE(InterfaceLanguage::localizedBundle_en().has_value());
    EXPECT_EQ(InterfaceLanguage::localizedBundle_en()->localization(), "en");
    EXPECT_EQ(InterfaceLanguage::localizedBundleForLanguage("zh-Hant")->localizedString("Hello"),
              "你好");
    // No fallback here: a language that is not carried gives no bundle, unlike a choice made
    // through setLanguage.
    EXPECT_FALSE(InterfaceLanguage::localizedBundleForLanguage("fr").has_value());
    EXPECT_TRUE(InterfaceLanguage::localizedSettingsBundle().isWholeBundle());
}

TEST_F(InterfaceLanguageTest, StoredLanguagesIgnoreNone) {
    EXPECT_EQ(InterfaceLanguage::localeLanguage(), "en");
    EXPECT_EQ(InterfaceLanguage::outerLanguage(), "en");
    InterfaceLanguage::setLocaleLanguage("de");
    // Passing none leaves the de stored by the line before; the outer language, never set to a
    // value, keeps answering en.
    InterfaceLanguage::setLocaleLanguage(std::nullopt);
    InterfaceLanguage::setOuterLanguage(std::nullopt);
    EXPECT_EQ(InterfaceLanguage::localeLanguage(), "de");
    EXPECT_EQ(InterfaceLanguage::outerLanguage(), "en");
}

}  // namespace
}  // namespace orv
