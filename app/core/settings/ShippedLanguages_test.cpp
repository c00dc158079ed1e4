// The interface languages the application bundle ships (resources/<lang>.lproj), read from the
// bundle the program itself uses: every table answers every English key with the same
// arguments, the language list offers exactly these languages, and choosing one changes what
// every text lookup of the application answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/TransactionType.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsTextServices.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The languages whose tables ship, with the name the list shows for each.
struct ShippedLanguage {
    const char* code;
    const char* ownName;
};
constexpr ShippedLanguage kShippedLanguages[] = {
    {"de", "Deutsch"}, {"en", "English"}, {"es", "Español"}, {"fr", "Français"}, {"ja", "日本語"},
};

// The format specifiers of `text` in order, as written ("%@", "%ld", "%1$@"); "%%" is a percent
// sign, not a specifier.
std::vector<std::string> shippedFormatSpecifiers(std::string_view text) {
    static const std::regex specifier(
        R"(%(?:[0-9]+\$)?[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|q|z|t|j)?[@dDiuUxXoOfFeEgGcCsSp%])");
    std::vector<std::string> found;
    const std::string copy(text);
    for (std::sregex_iterator it(copy.begin(), copy.end(), specifier), end; it != end; ++it) {
        if (it->str() != "%%") {
            found.push_back(it->str());
        }
    }
    return found;
}

// The links a text carries: a translation keeps them as they are.
std::vector<std::string> shippedLinksIn(std::string_view text) {
    static const std::regex link(R"(https?://[^\s)]+)");
    std::vector<std::string> found;
    const std::string copy(text);
    for (std::sregex_iterator it(copy.begin(), copy.end(), link), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

std::string shippedTableText(const std::string& code) {
    const fs::path path =
        fnd::Bundle::mainBundle().bundlePath() / (code + ".lproj") / "Localizable.strings";
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(path);
    return contents ? contents->toString() : std::string();
}

// The entries of the language's "Localizable" table as the bundle parses them.
fnd::Value::Dictionary shippedTable(const std::string& code) {
    return fnd::Bundle::parseStringsFile(shippedTableText(code)).value_or(fnd::Value::Dictionary{});
}

// How many entry lines the table's file has: a key written twice gives fewer entries than lines.
size_t shippedEntryLines(const std::string& code) {
    const std::string text = shippedTableText(code);
    size_t lines = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (text.compare(start, 1, "\"") == 0) {
            ++lines;
        }
        start = end + 1;
    }
    return lines;
}

std::string entryText(const fnd::Value::Dictionary& entries, const std::string& key) {
    auto entry = entries.find(key);
    return entry != entries.end() ? entry->second.stringOr({}) : std::string();
}

TEST(ShippedLanguageTablesTest, EveryTableHasEachEnglishKeyWithItsArgumentsInOrderAndNoOther) {
    const fnd::Value::Dictionary english = shippedTable("en");
    ASSERT_GT(english.size(), 700u);
    EXPECT_EQ(shippedEntryLines("en"), english.size());
    for (const ShippedLanguage& language : kShippedLanguages) {
        const std::string code = language.code;
        if (code == "en") {
            continue;
        }
        SCOPED_TRACE(code);
        const std::string raw = shippedTableText(code);
        ASSERT_FALSE(raw.empty());
        // Written as the English table is: UTF-8 without a byte-order mark.
        EXPECT_NE(raw.compare(0, 3, "\xEF\xBB\xBF"), 0);
        const auto parsed = fnd::Bundle::parseStringsFile(raw);
        ASSERT_TRUE(parsed) << "the table does not parse";
        const fnd::Value::Dictionary& translated = *parsed;
        EXPECT_EQ(shippedEntryLines(code), translated.size()) << "a key is written twice";
        size_t unchanged = 0;
        for (const auto& [key, value] : english) {
            auto entry = translated.find(key);
            if (entry == translated.end() || !entry->second.isString()) {
                ADD_FAILURE() << "missing: " << key;
                continue;
            }
            const std::string& original = *value.string();
            const std::string& translation = *entry->second.string();
            EXPECT_FALSE(translation.empty()) << key;
            EXPECT_EQ(shippedFormatSpecifiers(translation), shippedFormatSpecifiers(original)) << key;
            EXPECT_EQ(shippedLinksIn(translation), shippedLinksIn(original)) << key;
            unchanged += translation == original ? 1 : 0;
        }
        for (const auto& [key, value] : translated) {
            EXPECT_TRUE(english.count(key)) << "not an English key: " << key;
        }
        // Names, numbers and links stay as they are; a table that is mostly English was not
        // translated.
        EXPECT_LT(unchanged, english.size() / 10);
    }
}

TEST(ShippedLanguageTablesTest, TheSpecifierScanSeesEveryFormTheTablesMayUse) {
    EXPECT_EQ(shippedFormatSpecifiers("%@ to %@"), (std::vector<std::string>{"%@", "%@"}));
    EXPECT_EQ(shippedFormatSpecifiers("Every %ld days, 100%% sure"), (std::vector<std::string>{"%ld"}));
    EXPECT_EQ(shippedFormatSpecifiers("%2$@ %1$@ %lu %d"),
              (std::vector<std::string>{"%2$@", "%1$@", "%lu", "%d"}));
    EXPECT_EQ(shippedLinksIn("open (https://mfaSettings)."),
              (std::vector<std::string>{"https://mfaSettings"}));
}

// The interface language over the program's own bundle, with no language chosen yet.
class ShippedLanguagesTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        env().bundle = std::make_shared<fnd::Bundle>(fnd::Bundle::mainBundle().bundlePath());
        InterfaceLanguage::resetLocalizedBundles();
    }
    void TearDown() override {
        OVTextServices::setShared(nullptr);
        setLocalizedTextProvider(nullptr);
        SettingsTest::TearDown();
    }
};

TEST_F(ShippedLanguagesTest, TheListOffersEachShippedLanguageInItsOwnNameAndWithItsLocale) {
    std::vector<std::string> codes;
    for (const ShippedLanguage& language : kShippedLanguages) {
        codes.push_back(language.code);
    }
    EXPECT_EQ(InterfaceLanguage::allLanguages(), codes);
    const fnd::Value::Array offered = InterfaceLanguage::allLocalizedArray();
    ASSERT_EQ(offered.size(), std::size(kShippedLanguages));
    auto languages = fnd::PropertyList::readFile(env().bundle->bundlePath() / "languages.plist");
    ASSERT_TRUE(languages.ok());
    for (size_t row = 0; row < offered.size(); ++row) {
        const ShippedLanguage& language = kShippedLanguages[row];
        SCOPED_TRACE(language.code);
        EXPECT_EQ(offered[row]["key"], fnd::Value(language.code));
        EXPECT_EQ(offered[row]["name"], fnd::Value(language.ownName));
        // The list of languages gives each shipped one the locale of its amounts and dates.
        const fnd::Value* entry = languages.value().find(language.code);
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isArray());
        EXPECT_EQ(entry->array()->size(), 3u);
    }
}

TEST_F(ShippedLanguagesTest, ChoosingALanguageChangesWhatEveryTextLookupAnswers) {
    SettingsTextServices::registerShared();
    for (const ShippedLanguage& language : kShippedLanguages) {
        const std::string code = language.code;
        SCOPED_TRACE(code);
        const fnd::Value::Dictionary entries = shippedTable(code);
        InterfaceLanguage::setLanguage(code);
        EXPECT_EQ(InterfaceLanguage::currentLanguageKey(), code);
        EXPECT_EQ(InterfaceLanguage::currentLanguageName(), language.ownName);
        EXPECT_EQ(InterfaceLanguage::localizedString("LanguageTitle"),
                  entryText(entries, "LanguageTitle"));
        EXPECT_EQ(OVTextServices::shared()->localizedStringForKey("BalancePageTitle"),
                  entryText(entries, "BalancePageTitle"));
        EXPECT_EQ(localizedText("MoreControllerTitle"), entryText(entries, "MoreControllerTitle"));
        EXPECT_EQ(TransactionType::nameForIdentifier(0), entryText(entries, "TransactionType_0"));
    }
    EXPECT_EQ(InterfaceLanguage::localizedString("LanguageTitle"), "言語");
    InterfaceLanguage::setLanguage("de");
    EXPECT_EQ(InterfaceLanguage::localizedString("LanguageTitle"), "Sprache");
}

TEST_F(ShippedLanguagesTest, WithoutAChoiceTheDeviceLanguagePicksAShippedTable) {
    struct Case {
        std::vector<std::string> preferred;
        std::string language;
    };
    const Case cases[] = {
        {{"de-CH"}, "de"},          {{"fr-CA"}, "fr"}, {{"es-MX"}, "es"},
        {{"ja-JP"}, "ja"},          {{"en-GB"}, "en"},
        {{"nl-NL", "fr-FR"}, "fr"},  // the first preferred language that ships
        {{"ko-KR"}, "en"},           // none ships: the development language
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.front());
        env().preferred = c.preferred;
        InterfaceLanguage::resetLocalizedBundles();
        EXPECT_EQ(InterfaceLanguage::currentLanguage(), c.language);
        EXPECT_EQ(InterfaceLanguage::localizedString("CancelButtonTitle"),
                  entryText(shippedTable(c.language), "CancelButtonTitle"));
    }
}

}  // namespace
}  // namespace orv
