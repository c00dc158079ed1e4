#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/domain/ledger/accounts/CurrencyLocaleData.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/CurrencySymbols.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/core/model/Currency.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

struct FixedLocale {
    std::string code;
    std::string symbol;
    // The locale's symbols of other currencies; a code missing here shows as itself.
    std::map<std::string, std::string> symbols;
    std::map<std::string, std::string> names;
};

// A small, fixed stand-in for the platform's locale data.
class FixedLocaleData : public CurrencyLocaleData {
public:
    std::vector<std::string> ISOCurrencyCodes() override { return codes; }
    std::vector<std::string> availableLocaleIdentifiers() override { return order; }
    std::string currentLocaleIdentifier() override { return current; }
    std::string currencyCode(const std::string& locale) override {
        auto found = locales.find(locale);
        return found == locales.end() ? std::string() : found->second.code;
    }
    std::string currencySymbol(const std::string& locale) override {
        auto found = locales.find(locale);
        return found == locales.end() ? std::string() : found->second.symbol;
    }
    std::string displayNameForCurrencyCode(const std::string& locale,
                                           const std::string& code) override {
        auto found = locales.find(locale);
        if (found == locales.end() || found->second.names.count(code) == 0) {
            return code;
        }
        return found->second.names.at(code);
    }
    std::string displayNameForCurrencySymbol(const std::string& locale,
                                             const std::string& code) override {
        ++symbolQuestions;
        auto found = locales.find(locale);
        if (found == locales.end() || found->second.symbols.count(code) == 0) {
            return code;
        }
        return found->second.symbols.at(code);
    }
    std::string localizedString(const std::string& key) override {
        auto found = table.find(key);
        return found == table.end() ? key : found->second;
    }
    std::string dataVersion() override { return edition; }

    std::vector<std::string> codes = {"ABC", "EUR", "GBP", "JPY", "QQQ", "RUB", "USD"};
    std::vector<std::string> order = {"en_US", "de_DE", "ru_RU", "ja_JP", "fr",
                                      "sv_SE", "nb_NO", "xx_AA", "xx_BB", "xx_CC"};
    std::map<std::string, FixedLocale> locales = {
        {"en_US",
         {"USD",
          "$",
          {{"USD", "$"}, {"EUR", "€"}, {"GBP", "GB£"}, {"JPY", "¥"}},
          {{"GBP", "British Pound"}, {"JPY", "Japanese Yen"}}}},
        {"de_DE", {"EUR", "€", {{"USD", "$"}, {"EUR", "€"}}, {}}},
        {"ru_RU", {"RUB", "RUB", {}, {}}},
        {"ja_JP", {"JPY", "JPY", {}, {}}},
        {"fr", {"", "", {}, {}}},
        {"sv_SE", {"SEK", "kr", {}, {}}},
        {"nb_NO", {"NOK", "kr.", {}, {}}},
        // Symbols of ABC elsewhere: the first of the shortest wins.
        {"xx_AA", {"", "", {{"ABC", "ABC1"}}, {}}},
        {"xx_BB", {"", "", {{"ABC", "A$"}}, {}}},
        {"xx_CC", {"", "", {{"ABC", "B$"}}, {}}},
    };
    std::map<std::string, std::string> table = {
        {"USD", "US Dollar"}, {"EUR", "Euro"}, {"RUB", "Russian Ruble"}, {"Bitcoin", "Bitcoin"}};
    std::string current = "en_US";
    // Empty: the data have no edition, and nothing worked out from them is kept on disk.
    std::string edition;
    // How often a locale's symbol of a currency was asked for: the slow question.
    std::atomic<int> symbolQuestions{0};
};

TEST(CurrencySymbolsTest, SymbolRuleOverFixedLocaleData) {
    FixedLocaleData data;
    struct Case {
        const char* locale;
        const char* code;
        const char* symbol;
    };
    const Case cases[] = {
        {"en_US", "USD", "$"},    // the locale's own symbol of its currency
        {"en_US", "EUR", "€"},    // its symbol of another currency
        {"en_US", "RUB", "₽"},  // only the code: the override
        {"en_US", "GBP", "GB£"},  // a symbol of the locale wins over the override
        {"en_US", "ABC", "A$"},   // the shortest over every locale, the first of equals
        {"en_US", "QQQ", "QQQ"},  // nothing shorter than the code
        {"ja_JP", "JPY", "JP¥"},  // own symbol equal to the code: the override
        {"fr", "USD", "$"},       // no currency of its own: its symbols of others
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.locale) + " " + each.code);
        CurrencySymbols::forgetWorkedOutSymbols();
        EXPECT_EQ(CurrencySymbols::symbolForCode(data, each.locale, each.code), each.symbol);
    }
    EXPECT_EQ(CurrencySymbols::localeSymbol(data, "en_US", "RUB"), "RUB");
    EXPECT_EQ(CurrencySymbols::overrideSymbol("ALL"), "Lek");
    EXPECT_FALSE(CurrencySymbols::overrideSymbol("USD"));
}

// The kept table of the platform's own locale data gives every ISO code the symbol the rule
// gives it, so what the screens show does not change with the table.
class PlatformCurrencySymbolsTest : public fnd::testing::SandboxTest {};

TEST_F(PlatformCurrencySymbolsTest, KeptTableOfThePlatformDataFollowsTheRule) {
    CurrencyLocaleData::setShared(nullptr);
    auto data = CurrencyLocaleData::shared();
    ASSERT_FALSE(data->dataVersion().empty());
    ASSERT_GT(data->ISOCurrencyCodes().size(), 100u);
    for (const char* locale : {"en_US", "de_DE", "ja_JP", "fr"}) {
        SCOPED_TRACE(locale);
        auto table = CurrencySymbols::symbolTable(*data, locale);
        ASSERT_TRUE(table);
        EXPECT_EQ(table->size(), data->ISOCurrencyCodes().size());
        // Read back from the caches folder, as the next start does.
        CurrencySymbols::forgetWorkedOutSymbols();
        auto kept = CurrencySymbols::symbolTable(*data, locale);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *table);
        for (const std::string& code : data->ISOCurrencyCodes()) {
            EXPECT_EQ(kept->at(code), CurrencySymbols::symbolForCode(*data, locale, code)) << code;
        }
    }
    EXPECT_EQ(CurrencySymbols::symbolTable(*data, "en_US")->at("USD"), "$");
    EXPECT_EQ(CurrencySymbols::symbolTable(*data, "de_DE")->at("EUR"), "€");
}

class CurrencyCatalogueTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        CurrencyLocaleData::setShared(data);
        currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        observer = std::make_shared<fnd::Object>();
        currencies->addTarget(observer, [this] { ++notices; });
    }
    void TearDown() override {
        CurrencyLocaleData::setShared(nullptr);
        LedgerTest::TearDown();
    }
    std::string row(const std::string& code) {
        return text(
            "SELECT `name` || '|' || `symbol` || '|' || `isDefault` || `isFavorite` || "
            "`isGeneral` || '|' || `decimalPlaces` FROM `currency` WHERE `key` = '" +
            code + "'");
    }
    void fill() {
        ASSERT_TRUE(currencies->fillNewDatabase().ok());
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
    }

    std::shared_ptr<FixedLocaleData> data = std::make_shared<FixedLocaleData>();
    std::shared_ptr<CurrencyLogic> currencies;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(CurrencyCatalogueTest, NewProfileTakesEveryCurrencyWithASymbolOrALocale) {
    ASSERT_EQ(exec("INSERT INTO `currency` VALUES ('OLD', '', '', 1, 0, 0, 0, 2)"), SQLITE_DONE);
    ASSERT_EQ(exec("INSERT INTO `balance` (`primaryKey`, `name`, `currencyKey`) VALUES "
                   "('b1', 'Cash', ''), ('b2', 'Card', NULL), ('b3', 'Euro', 'EUR')"),
              SQLITE_DONE);
    fill();
    EXPECT_EQ(row("USD"), "US Dollar|$|111|2");
    EXPECT_EQ(row("EUR"), "Euro|€|001|2");
    // Without a name of the table: the locale's name, not common.
    EXPECT_EQ(row("GBP"), "British Pound|GB£|000|2");
    EXPECT_EQ(row("JPY"), "Japanese Yen|¥|000|2");
    // Only a locale's currency: its own symbol, even the bare code.
    EXPECT_EQ(row("RUB"), "Russian Ruble|RUB|001|2");
    EXPECT_EQ(row("SEK"), "SEK|kr|000|2");
    // Neither a symbol nor a locale; and the former rows are gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `key` IN ('ABC', 'QQQ', 'OLD')"), 0);
    EXPECT_EQ(text("SELECT group_concat(`currencyKey`) FROM `balance` ORDER BY `primaryKey`"),
              "USD,USD,EUR");
    EXPECT_EQ(provider->defaultCurrency()->key(), "USD");
    EXPECT_EQ(journalRows(), 0);
}

TEST_F(CurrencyCatalogueTest, AFillThatFailsHalfwayKeepsTheFormerCatalogue) {
    ASSERT_EQ(exec("INSERT INTO `currency` VALUES ('OLD', '', '', 1, 1, 0, 0, 2)"), SQLITE_DONE);
    ASSERT_EQ(exec("CREATE TRIGGER refuse_jpy BEFORE INSERT ON `currency` WHEN NEW.`key` = 'JPY' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    EXPECT_FALSE(currencies->fillNewDatabase().ok());
    EXPECT_EQ(text("SELECT group_concat(`key`) FROM `currency`"), "OLD");
}

TEST_F(CurrencyCatalogueTest, DefaultFollowsTheLocaleAndFallsBackToDollars) {
    struct Case {
        const char* locale;
        const char* defaultCode;
    };
    // ja_JP's own symbol is its code: the first pass skips the yen, the second makes it the
    // default. A language without a region has no currency: the dollar stands in.
    const Case cases[] = {{"de_DE", "EUR"}, {"ja_JP", "JPY"}, {"fr", "USD"}};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.locale);
        data->current = each.locale;
        provider->setDefaultCurrency(nullptr);
        fill();
        EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `isDefault` = 1"), 1);
        EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1 AND `isFavorite` = 1"),
                  each.defaultCode);
    }
}

TEST_F(CurrencyCatalogueTest, RefreshAddsBitcoinAndMissingCodesAndMendsSymbols) {
    fill();
    notices = 0;
    currencies->checkUnknownCurrency();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(row("BTC"), "Bitcoin|BTC|001|8");
    // Missing ISO codes join with the table's name or none; symbols follow the rule.
    EXPECT_EQ(row("ABC"), "|A$|000|2");
    EXPECT_EQ(row("QQQ"), "|QQQ|000|2");
    EXPECT_EQ(row("RUB"), "Russian Ruble|₽|001|2");
    EXPECT_GE(notices, 1);

    // A second refresh finds nothing to do.
    notices = 0;
    currencies->checkUnknownCurrency();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `key` = 'BTC'"), 1);
}

// Commits of the connection while `work` runs.
int commitsDuring(DatabaseProvider& provider, const std::function<void()>& work) {
    static std::atomic<int> commits{0};
    commits = 0;
    sqlite3* db = provider.connection()->pDb();
    sqlite3_commit_hook(
        db,
        [](void*) {
            ++commits;
            return 0;
        },
        nullptr);
    work();
    sqlite3_commit_hook(db, nullptr, nullptr);
    return commits.load();
}

// The refresh of a new profile adds and mends many currencies; all of it is one transaction, so
// the disk is synced once for it, not once a currency.
TEST_F(CurrencyCatalogueTest, RefreshWritesTheCatalogueInOneTransaction) {
    fill();
    ASSERT_EQ(commitsDuring(*provider, [&] { currencies->checkUnknownCurrency(); }), 1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(row("BTC"), "Bitcoin|BTC|001|8");
    EXPECT_EQ(row("ABC"), "|A$|000|2");
    EXPECT_EQ(row("RUB"), "Russian Ruble|₽|001|2");
    // The symbols alone, as the iCloud channel asks for them after a merge.
    ASSERT_EQ(exec("UPDATE `currency` SET `symbol` = `key`"), SQLITE_DONE);
    for (const auto& currency : currencies->getArray()) {
        currencies->reloadObject(currency);
    }
    EXPECT_EQ(commitsDuring(*provider, [&] { currencies->checkCurrencySymbols(); }), 1);
    EXPECT_EQ(row("RUB"), "Russian Ruble|₽|001|2");
    EXPECT_EQ(row("USD"), "US Dollar|$|111|2");
}

// A reader of the file elsewhere keeps the refresh from committing: nothing of it stays, in the
// rows or in the cached currencies, and the next refresh does all of it.
TEST_F(CurrencyCatalogueTest, RefreshThatCannotCommitLeavesRowsAndRecordsAsTheyWere) {
    fill();
    auto rouble = currencies->getCurrency("RUB");
    ASSERT_TRUE(rouble);
    ASSERT_EQ(rouble->storedSymbol(), "RUB");
    const std::string catalogue = "SELECT * FROM `currency` ORDER BY `key`";
    const auto before = testing::rowsOf(*provider, catalogue);

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(provider->databasePath()->c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM `currency`;", nullptr, nullptr, nullptr),
        SQLITE_OK);
    notices = 0;
    currencies->checkUnknownCurrency();
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(testing::rowsOf(*provider, catalogue), before);
    EXPECT_EQ(rouble->storedSymbol(), "RUB");
    EXPECT_FALSE(currencies->getCurrency("BTC"));
    EXPECT_EQ(notices, 0);

    currencies->checkUnknownCurrency();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(row("BTC"), "Bitcoin|BTC|001|8");
    EXPECT_EQ(row("RUB"), "Russian Ruble|₽|001|2");
    EXPECT_EQ(rouble->storedSymbol(), "₽");
    EXPECT_GE(notices, 1);
}

// The symbols of a locale are worked out once and kept: the next refresh, and the next start
// (a new process, here the forgotten memory), ask the locale data nothing while the locale and
// the data's edition stay; a change of either works them out again.
TEST_F(CurrencyCatalogueTest, SymbolsAreWorkedOutOncePerLocaleAndKeptUntilTheDataChange) {
    data->edition = "fixed 1";
    fill();
    const std::filesystem::path kept = fnd::Sandbox::caches() / "CurrencySymbols" / "en_US.txt";
    auto refresh = [&] {
        data->symbolQuestions = 0;
        currencies->checkCurrencySymbols();
        fnd::RunLoop::main().runUntilIdle();
        return data->symbolQuestions.load();
    };
    // Every currency shows the symbol the rule gives, asked of the data directly.
    auto expectTheRule = [&](const char* locale) {
        SCOPED_TRACE(locale);
        for (const std::string& code : data->codes) {
            EXPECT_EQ(text("SELECT `symbol` FROM `currency` WHERE `key` = '" + code + "'"),
                      CurrencySymbols::symbolForCode(*data, locale, code))
                << code;
        }
    };
    EXPECT_GT(refresh(), 0);
    expectTheRule("en_US");
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(refresh(), 0);
    CurrencySymbols::forgetWorkedOutSymbols();
    EXPECT_EQ(refresh(), 0);
    expectTheRule("en_US");

    struct Change {
        const char* what;
        std::function<void()> make;
        bool asksAgain;
    };
    const Change changes[] = {
        {"another locale", [&] { data->current = "de_DE"; }, true},
        {"back to the first locale", [&] { data->current = "en_US"; }, false},
        {"a new edition of the data",
         [&] {
             data->edition = "fixed 2";
             CurrencySymbols::forgetWorkedOutSymbols();
         },
         true},
        {"a damaged kept table",
         [&] {
             std::ofstream(kept, std::ios::trunc) << "orvane currency symbols 1\nfixed 2\nUSD";
             CurrencySymbols::forgetWorkedOutSymbols();
         },
         true},
        {"the kept table mended", [&] { CurrencySymbols::forgetWorkedOutSymbols(); }, false},
        {"a kept table short of codes",
         [&] {
             std::ofstream(kept, std::ios::trunc)
                 << "orvane currency symbols 1\nfixed 2\nUSD\t$\nEUR\t€\n";
             CurrencySymbols::forgetWorkedOutSymbols();
         },
         true},
        {"the short table made whole", [&] { CurrencySymbols::forgetWorkedOutSymbols(); }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        const int asked = refresh();
        EXPECT_EQ(asked > 0, change.asksAgain) << asked;
        expectTheRule(data->current.c_str());
    }
}

TEST_F(CurrencyCatalogueTest, OldBelarusianRoubleDefaultMovesToTheNewOne) {
    ASSERT_EQ(exec("INSERT INTO `currency` VALUES ('BYR', 'Rouble', 'BYR', 1, 1, 0, 1, 0), "
                   "('USD', 'US Dollar', '$', 0.0001, 0, 1, 1, 2)"),
              SQLITE_DONE);
    provider->setDefaultCurrency(currencies->getDefaultCurrency());
    currencies->checkUnknownCurrency();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(row("BYN"), "Rouble|BYN|111|2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `key` = 'BYR' AND `isDefault` = 0"), 1);
    EXPECT_EQ(provider->defaultCurrency()->key(), "BYN");
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `itemId` = 'DEFAULT_SYNC_CURRENCY_ID'"), 1);
}

TEST_F(CurrencyCatalogueTest, SymbolListPutsLongerSymbolsBeforeTheirPrefixes) {
    fill();
    const std::vector<std::string> symbols = currencies->currencySymbols();
    // "$" once as the first entry and once as the default's symbol, next to each other.
    auto first = std::find(symbols.begin(), symbols.end(), "$");
    ASSERT_NE(first, symbols.end());
    ASSERT_NE(first + 1, symbols.end());
    EXPECT_EQ(*(first + 1), "$");
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), "$"), 2);
    auto longer = std::find(symbols.begin(), symbols.end(), "kr.");
    auto shorter = std::find(symbols.begin(), symbols.end(), "kr");
    ASSERT_NE(longer, symbols.end());
    ASSERT_NE(shorter, symbols.end());
    EXPECT_LT(longer, shorter);
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), "€"), 1);
}

}  // namespace
}  // namespace orv
