/*
 * Checks the currency store against a real table of four currencies, with EUR as the default at
 * rate 1. Most tests change something through the logic or directly in SQL, then compare the row,
 * the shared object and the provider's default, since the three can drift apart. Direct SQL
 * bypasses the object cache, so tests that need a row read afresh clear the cache first. Notices,
 * journal rows and cloud sends are counted to show what a switch reports and what a failed one
 * keeps quiet.
 */
#include "app/domain/ledger/accounts/CurrencyLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Currency.h"

namespace orv {
namespace {

class CurrencyLogicTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        currencies = provider->getLogic<CurrencyLogic>();
        ASSERT_TRUE(currencies);
        // Inserted by SQL so that the rows hold exactly these values, untouched by the logic's
        // insert rules. The flags put EUR and USD among the favourites, GBP in the general list
        // and KRW in the remaining one.
        ASSERT_EQ(exec("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, `isDefault`, "
                       "`isFavorite`, `isGeneral`, `decimalPlaces`) VALUES "
                       "('EUR', 'Euro', '€', 1, 1, 1, 1, 2), "
                       "('USD', 'US Dollar', '$', 1.1, 0, 1, 1, 2), "
                       "('GBP', 'Pound', '£', 0.85, 0, 0, 1, 2), "
                       "('KRW', 'Won', '₩', 1400, 0, 0, 0, 0)"),
                  SQLITE_DONE);
        // getDefaultCurrency finds the marked row but does not hand it to the provider, and the
        // edits compare against the provider's default.
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
        observer = std::make_shared<fnd::Object>();
        currencies->addTarget(observer, [this] { ++notices; });
    }
    // Reads the row rather than the cached object, so a test can tell a stored rate from one
    // changed in memory. A missing row gives -1, which no currency here has as its rate.
    double storedRate(const std::string& code) {
        StatementPtr statement = provider->prepareStatement(
            "SELECT `rate` FROM `currency` WHERE `key` = '" + code + "'");
        const StatementPtr keep = statement;
        double rate = -1;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            rate = statementColumnDouble(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return rate;
    }
    std::string defaultCode() {
        auto held = provider->defaultCurrency();
        return held ? held->key() : std::string();
    }

    std::shared_ptr<CurrencyLogic> currencies;
    fnd::ObjectPtr observer;
    int notices = 0;
};

TEST_F(CurrencyLogicTest, RowReadsEveryColumnAndOneObjectPerCode) {
    auto usd = currencies->getCurrency("USD");
    ASSERT_TRUE(usd);
    EXPECT_EQ(usd->key(), "USD");
    EXPECT_EQ(usd->primaryKey(), "USD");
    EXPECT_EQ(usd->name(), "US Dollar");
    EXPECT_EQ(usd->storedSymbol(), "$");
    EXPECT_DOUBLE_EQ(usd->rate(), 1.1);
    EXPECT_FALSE(usd->isDefault());
    EXPECT_TRUE(usd->isFavorite());
    EXPECT_TRUE(usd->isGeneral());
    EXPECT_EQ(usd->decimalPlaces(), 2);
    // Compares pointers: a second lookup must return the same object, not an equal copy.
    EXPECT_EQ(currencies->getCurrency("USD"), usd);
    EXPECT_EQ(currencies->getObject(CurrencyLogic::kDefaultCurrencySyncItemID, true),
              currencies->getCurrency("EUR"));
    EXPECT_FALSE(currencies->getCurrency("XXX"));

    // The won shows its code as symbol; the column keeps the stored one.
    EXPECT_EQ(currencies->getCurrency("KRW")->storedSymbol(), "KRW");
    EXPECT_EQ(text("SELECT `symbol` FROM `currency` WHERE `key` = 'KRW'"), "₩");

    EXPECT_EQ(currencies->getFavoriteCurrencyArray().size(), 2u);
    EXPECT_EQ(currencies->getGeneralCurrencyArray().size(), 1u);
    EXPECT_EQ(currencies->getOtherCurrencyArray().size(), 1u);
    EXPECT_EQ(currencies->getCurrencyCodes(),
              (std::vector<std::string>{"EUR", "GBP", "KRW", "USD"}));
    EXPECT_EQ(currencies->currencyKeysArray().front(), "eur");
    // The default is listed even when no account or plan item uses it.
    EXPECT_EQ(currencies->getUsedCurrencies().size(), 1u);
}

// The loads reload shared currencies on their own queues while screens read them: an unchanged
// row must leave the object untouched (no write, no change heard), a changed one is applied.
TEST_F(CurrencyLogicTest, ReloadWritesTheSharedObjectOnlyWhenTheRowChanged) {
    auto usd = currencies->getCurrency("USD");
    ASSERT_TRUE(usd);
    int heard = 0;
    // Each of these properties reports its own changes, so a reload that rewrote equal values
    // could be heard here.
    for (const char* key : {"rate", "name", "key", "isFavorite", "decimalPlaces"}) {
        usd->addObserver(key, 0, nullptr,
                         [&heard](const std::string&, const fnd::KeyValueChange&, void*) {
                             ++heard;
                         });
    }
    currencies->reloadObject(usd);
    EXPECT_EQ(heard, 0);
    EXPECT_DOUBLE_EQ(usd->rate(), 1.1);

    // Changed behind the cache's back, so the object still holds 1.1 until it is reloaded.
    ASSERT_EQ(exec("UPDATE `currency` SET `rate` = 1.2, `name` = 'Dollar' WHERE `key` = 'USD'"),
              SQLITE_DONE);
    currencies->reloadObject(usd);
    EXPECT_DOUBLE_EQ(usd->rate(), 1.2);
    EXPECT_EQ(usd->name(), "Dollar");
    EXPECT_EQ(usd->storedSymbol(), "$");
    EXPECT_GT(heard, 0);
    EXPECT_EQ(currencies->getCurrency("USD"), usd);
}

TEST_F(CurrencyLogicTest, SwitchingTheDefaultRebasesTheRatesAndWritesOneJournalEntry) {
    auto usd = currencies->getCurrency("USD");
    // USD stands at 1.1 per EUR, so each other rate is divided by 1.1: EUR goes from 1 to about
    // 0.909 and GBP from 0.85 to about 0.773.
    ASSERT_TRUE(currencies->editDefaultCurrency(usd).ok());
    // Runs what is waiting on the main queue, so the notice count below is complete.
    fnd::testing::drainMainQueue();
    EXPECT_EQ(defaultCode(), "USD");
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1);
    EXPECT_NEAR(storedRate("EUR"), 1 / 1.1, 1e-12);
    EXPECT_NEAR(storedRate("GBP"), 0.85 / 1.1, 1e-12);
    EXPECT_NEAR(currencies->getCurrency("GBP")->rate(), 0.7727272727, 1e-9);
    EXPECT_FALSE(currencies->getCurrency("EUR")->isDefault());
    EXPECT_EQ(count("SELECT COUNT(*) FROM `currency` WHERE `isDefault` = 1"), 1);
    EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1"), "USD");
    EXPECT_EQ(journalRows(), 1);
    EXPECT_EQ(text("SELECT `itemId` FROM `sync`"), "DEFAULT_SYNC_CURRENCY_ID");
    EXPECT_EQ(cloud->defaultCurrencySends, 1);
    EXPECT_EQ(notices, 1);

    // Again to the current default: no rate changes, still the default; the entry is reused.
    ASSERT_TRUE(currencies->editDefaultCurrency(usd).ok());
    // USD is marked default and is also the default the provider holds, so this edit writes the
    // row without re-basing.
    ASSERT_TRUE(currencies->editObject(usd).ok());
    EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1"), "USD");
    EXPECT_NEAR(storedRate("GBP"), 0.85 / 1.1, 1e-12);
    EXPECT_EQ(journalRows(), 1);
}

TEST_F(CurrencyLogicTest, AFailedOrRefusedSwitchChangesNothing) {
    auto gbp = currencies->getCurrency("GBP");
    // The rate writes fail halfway: the flags and rates written before are rolled back.
    ASSERT_EQ(exec("CREATE TRIGGER `refuse_rate` BEFORE UPDATE OF `rate` ON `currency` "
                   "WHEN NEW.`key` = 'USD' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    // Rates are re-based in code order, so EUR and KRW are already converted when the trigger
    // refuses USD. The checks below show that these rates and the moved default mark are undone,
    // in the rows and in the objects.
    EXPECT_FALSE(currencies->editDefaultCurrency(gbp).ok());
    exec("DROP TRIGGER `refuse_rate`");
    fnd::testing::drainMainQueue();
    EXPECT_EQ(defaultCode(), "EUR");
    EXPECT_EQ(text("SELECT `key` FROM `currency` WHERE `isDefault` = 1"), "EUR");
    EXPECT_DOUBLE_EQ(storedRate("GBP"), 0.85);
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 1);
    EXPECT_DOUBLE_EQ(gbp->rate(), 0.85);
    EXPECT_FALSE(gbp->isDefault());
    EXPECT_TRUE(currencies->getCurrency("EUR")->isDefault());
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(cloud->defaultCurrencySends, 0);

    // A default without a finite positive rate would divide by zero: refused.
    for (double rate : {0.0, -2.0, std::nan("")}) {
        // Set on the shared object only. Both methods refuse before opening a savepoint, so no row
        // sees the bad rate.
        gbp->setRate(rate);
        EXPECT_FALSE(currencies->editDefaultCurrency(gbp).ok()) << rate;
        EXPECT_FALSE(currencies->editDefaultCurrencyWithoutSync(gbp).ok()) << rate;
    }
    EXPECT_EQ(defaultCode(), "EUR");
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.1);
    EXPECT_EQ(journalRows(), 0);
}

// A rate of 0 would convert every amount into the currency to 0: setting one is refused and the
// stored rate stays; a rate stored so by an older edition is left alone by other edits.
TEST_F(CurrencyLogicTest, ANewRateOfZeroIsRefused) {
    auto usd = currencies->getCurrency("USD");
    // NaN differs from any stored rate, itself included, so it counts as a new rate and is refused
    // like the others.
    for (double rate : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        usd->setRate(rate);
        EXPECT_FALSE(currencies->editObjectWithoutPerform(usd).ok()) << rate;
        EXPECT_DOUBLE_EQ(storedRate("USD"), 1.1) << rate;
    }
    usd->setRate(1.2);
    EXPECT_TRUE(currencies->editObjectWithoutPerform(usd).ok());
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1.2);

    ASSERT_EQ(exec("UPDATE `currency` SET `rate` = 0 WHERE `key` = 'KRW'"), SQLITE_DONE);
    // Without this the cached won would keep 1400, and the edit would count as a rate change
    // instead of leaving the stored 0 alone.
    provider->clearAllObjects();
    auto krw = currencies->getCurrency("KRW");
    ASSERT_TRUE(krw);
    krw->setIsFavorite(true);
    EXPECT_TRUE(currencies->editObjectWithoutPerform(krw).ok());
}

TEST_F(CurrencyLogicTest, ADefaultReadWithAnotherRateIsCorrected) {
    // The correction happens when a row is first turned into an object, so a cached EUR would hide
    // it.
    provider->clearAllObjects();
    ASSERT_EQ(exec("UPDATE `currency` SET `rate` = 3 WHERE `key` = 'EUR'"), SQLITE_DONE);
    auto eur = currencies->getCurrency("EUR");
    ASSERT_TRUE(eur);
    EXPECT_DOUBLE_EQ(eur->rate(), 1);
    EXPECT_DOUBLE_EQ(storedRate("EUR"), 1);
}

TEST_F(CurrencyLogicTest, InsertRulesAndDecimalPlaces) {
    auto peso = Currency::create();
    peso->setKey("UYU");
    peso->setSymbol("$");
    ASSERT_TRUE(currencies->addObject(peso).ok());
    EXPECT_EQ(text("SELECT `symbol` FROM `currency` WHERE `key` = 'UYU'"), "$U");
    EXPECT_EQ(text("SELECT `name` FROM `currency` WHERE `key` = 'UYU'"), "");
    // The "$U" rule belongs to inserts; an edit stores the symbol as given.
    peso->setSymbol("$");
    ASSERT_TRUE(currencies->editObject(peso).ok());
    EXPECT_EQ(text("SELECT `symbol` FROM `currency` WHERE `key` = 'UYU'"), "$");
    EXPECT_EQ(journalRows(), 0);

    auto named = Currency::create();
    named->setKey("CHF");
    named->setName("Franc");
    named->setRate(5);
    ASSERT_TRUE(currencies->addCurrency(*named).ok());
    // The general flag was not set on the object; the name alone turned it on. The rate of 5 is
    // likewise replaced by 1 in the row.
    EXPECT_EQ(count("SELECT `isGeneral` FROM `currency` WHERE `key` = 'CHF'"), 1);
    EXPECT_DOUBLE_EQ(storedRate("CHF"), 1);

    struct Case {
        const char* code;
        int64_t places;
    };
    // Covers both lists and the fallback: codes match exactly, so "btc" gets 2 places where "BTC"
    // gets 8.
    for (const Case& c : {Case{"KWD", 3}, Case{"XAU", 8}, Case{"BTC", 8}, Case{"btc", 2},
                          Case{"JPY", 2}, Case{"", 2}}) {
        EXPECT_EQ(CurrencyLogic::decimalPlacesForCurrencyKey(c.code), c.places) << c.code;
    }
}

TEST_F(CurrencyLogicTest, WithoutAMarkedDefaultUsdBecomesIt) {
    ASSERT_EQ(exec("UPDATE `currency` SET `isDefault` = 0"), SQLITE_DONE);
    provider->clearAllObjects();
    // With no default held, the edit has no former default to unmark. USD still counts as newly
    // default, so its 1.1 becomes 1 and EUR becomes 1 / 1.1.
    provider->setDefaultCurrency(nullptr);
    auto fallback = currencies->getDefaultCurrency();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->key(), "USD");
    EXPECT_TRUE(fallback->isFavorite());
    EXPECT_EQ(defaultCode(), "USD");
    EXPECT_DOUBLE_EQ(storedRate("USD"), 1);
    EXPECT_NEAR(storedRate("EUR"), 1 / 1.1, 1e-12);
}

}  // namespace
}  // namespace orv
