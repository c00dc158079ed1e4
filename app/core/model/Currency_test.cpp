/*
 * Checks the currency record and the texts made from it: the symbol shown, the archive, JSON and
 * watch forms, conversion between rates, and amounts as the formatter and the rounding methods
 * write them. The test cases build their records with makeCurrency and run on a fixture that sets
 * the locale to en_US, because expected texts such as $1,234.50 depend on it. The interface
 * language and the default currency come from shared services and a model environment, so a test
 * sets these before it asks for a text. The last test puts in an environment of its own to follow
 * the default currency from the open profile to a title.
 */
#include "app/core/model/Currency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/core/foundation/dates/testing/DatesTest.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// The name is derived from the key ("CHF name") so that a test can tell the two fields apart. The
// default rate and places are those a new record has, so a test of either field must pass another
// value.
std::shared_ptr<Currency> makeCurrency(const std::string& key, const std::string& symbol,
                                       double rate = 1.0, int64_t places = 2) {
    auto currency = Currency::create();
    currency->setKey(key);
    currency->setName(key + " name");
    currency->setSymbol(symbol);
    currency->setRate(rate);
    currency->setDecimalPlaces(places);
    return currency;
}

// An interface language of the test's choosing.
class LanguageServices final : public OVTextServices {
public:
    explicit LanguageServices(std::string language) : language_(std::move(language)) {}
    std::string currentLanguage() const override { return language_; }

private:
    std::string language_;
};

// A new fixture is made for each test: the locale is set before the test body and the shared text
// services are cleared after it, so a language chosen in one test does not reach the next.
class CurrencyTest : public testing::DatesTest {
protected:
    CurrencyTest() { setAppLocale("en_US"); }
    ~CurrencyTest() override { OVTextServices::setShared(nullptr); }

    // Replaces the shared services as a whole, so a test can call it again in a loop and the next
    // symbol asked for follows the new language.
    void setLanguage(const std::string& language) {
        OVTextServices::setShared(std::make_shared<LanguageServices>(language));
    }

    // Its environment supplies the default currency that the title texts refer to.
    testing::ScopedModelEnvironment scope_;
};

// A new record counts as worth one default unit and has two places before anything is set.
TEST_F(CurrencyTest, NewCurrencyAndItsKey) {
    auto currency = Currency::create();
    EXPECT_EQ(currency->key(), "");
    EXPECT_EQ(currency->rate(), 1.0);
    EXPECT_EQ(currency->decimalPlaces(), 2);
    EXPECT_FALSE(currency->isDefault());

    // Setting the key alone must also give the record its primary key and its description.
    currency->setKey("EUR");
    EXPECT_EQ(currency->primaryKey(), "EUR");
    EXPECT_EQ(currency->description(), "EUR");
    // The model's amount records and the profile database read the same object.
    std::shared_ptr<CurrencyInfo> info = currency;
    // Both conversions are implicit, so this stops compiling if Currency no longer derives from
    // one of the two interfaces.
    std::shared_ptr<CurrencyRecord> record = currency;
    EXPECT_EQ(info->key(), record->key());

    // A copy is the same record with every field.
    auto source = makeCurrency("CHF", "Fr.", 0.95, 3);
    // The rate 0.95 and the 3 places given above differ from a new record's 1.0 and 2, so a copy
    // that skips either field fails below.
    source->setIsFavorite(true);
    source->setIsGeneral(true);
    // The copy comes back as a more general pointer; a copy of another class would make the cast
    // null and end the test at the next line.
    auto copy = std::dynamic_pointer_cast<Currency>(source->copyObject());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->primaryKey(), "CHF");
    EXPECT_EQ(copy->name(), "CHF name");
    EXPECT_EQ(copy->storedSymbol(), "Fr.");
    EXPECT_EQ(copy->rate(), 0.95);
    EXPECT_EQ(copy->decimalPlaces(), 3);
    EXPECT_TRUE(copy->isFavorite());
    EXPECT_TRUE(copy->isGeneral());
}

// The code decides first: RUB and KRW show their own signs whatever text is stored, while USD and
// RUR show the stored one. SAR also looks at the language and shows its sign in Arabic, its code
// otherwise.
TEST_F(CurrencyTest, ShownSymbolDependsOnCodeAndInterfaceLanguage) {
    struct Case {
        const char* key;
        const char* stored;
        const char* language;
        const char* shown;
    };
    // "ar-SA" and "arn" both begin with "ar", but only the first is Arabic, so the language has to
    // be compared up to the hyphen and not as a bare prefix.
    const Case cases[] = {
        {"RUB", "руб", "en", "\u20BD"},   {"KRW", "W", "en", "\u20A9"},
        {"SAR", "SR", "en", "SAR"},       {"SAR", "SR", "ar", "\uFDFC"},
        {"SAR", "SR", "ar-SA", "\uFDFC"}, {"SAR", "SR", "arn", "SAR"},
        {"USD", "$", "ar", "$"},          {"RUR", "р.", "en", "р."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.language);
        setLanguage(c.language);
        auto currency = makeCurrency(c.key, c.stored);
        EXPECT_EQ(currency->symbol(), c.shown);
        // The shown symbol is worked out on reading and must not overwrite the stored one.
        EXPECT_EQ(currency->storedSymbol(), c.stored);
    }
}

// Both archive forms keep every field and the stored symbol; a decoded Uruguayan peso with the
// bare dollar sign gets its own sign.
TEST_F(CurrencyTest, RoundTripsThroughBothArchiveForms) {
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        // Writes and reads back in the form of this pass, so that the same expectations hold for
        // both.
        auto through = [keyed](const std::shared_ptr<Currency>& c) {
            return keyed ? testing::throughKeyedArchive<Currency>(c)
                         : testing::throughDictionary<Currency>(c);
        };
        // The stored "W" differs from the shown won sign, so the checks below can tell which of
        // the two was archived.
        auto won = makeCurrency("KRW", "W", 1300.5, 0);
        won->setIsDefault(true);
        won->setIsFavorite(true);
        auto read = through(won);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->key(), "KRW");
        EXPECT_EQ(read->primaryKey(), "KRW");
        EXPECT_EQ(read->name(), "KRW name");
        EXPECT_EQ(read->storedSymbol(), "W");
        EXPECT_EQ(read->symbol(), "\u20A9");
        EXPECT_EQ(read->rate(), 1300.5);
        EXPECT_TRUE(read->isDefault());
        EXPECT_TRUE(read->isFavorite());
        EXPECT_FALSE(read->isGeneral());
        // Zero places is archived, not replaced by the default of two.
        EXPECT_EQ(read->decimalPlaces(), 0);

        // Only the code separates this from the dollar below: both go in with "$", and UYU alone
        // comes back with another sign.
        auto peso = through(makeCurrency("UYU", "$"));
        ASSERT_TRUE(peso);
        EXPECT_EQ(peso->symbol(), "$U");
        EXPECT_EQ(through(makeCurrency("USD", "$"))->symbol(), "$");
    }
}

// The JSON holds the shown won sign where the archives keep the stored "W", and it writes the
// flags as the numbers 1 and 0.
TEST_F(CurrencyTest, JSONCarriesTheShownSymbolButNoDecimalPlaces) {
    auto won = makeCurrency("KRW", "W", 1300, 0);
    won->setIsGeneral(true);
    const fnd::Value json = won->jsonObject();
    ASSERT_TRUE(json.isDictionary());
    const auto& d = *json.dictionary();
    EXPECT_EQ(d.at("key").stringOr(""), "KRW");
    EXPECT_EQ(d.at("symbol").stringOr(""), "\u20A9");
    EXPECT_EQ(d.at("rate"), fnd::Value(1300.0));
    EXPECT_EQ(d.at("isGeneral"), fnd::Value(1));
    EXPECT_EQ(d.at("isDefault"), fnd::Value(0));
    EXPECT_FALSE(d.contains("decimalPlaces"));

    auto read = ModelJSONMapping::objectWithJSONObject<Currency>(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->primaryKey(), "KRW");
    EXPECT_TRUE(read->isGeneral());
    // The won had zero places, but the JSON does not carry them, so the record read from it has
    // the default of two.
    EXPECT_EQ(read->decimalPlaces(), 2);

    // Unlike the JSON, the watch form does carry the places, and its flags are booleans.
    const fnd::Value watch = won->watchKitModel();
    const auto& w = *watch.dictionary();
    EXPECT_EQ(w.at("symbol").stringOr(""), "\u20A9");
    EXPECT_EQ(w.at("decimalPlaces"), fnd::Value(0));
    EXPECT_EQ(w.at("isDefault"), fnd::Value(false));
    // The exact size also catches an entry that is added to the form unnoticed.
    EXPECT_EQ(w.size(), 5u);
    // An empty symbol must still be present as an empty string: at() throws when the entry is
    // missing, and "?" would appear if it were not a string.
    EXPECT_EQ(makeCurrency("XXX", "")->watchKitModel().dictionary()->at("symbol").stringOr("?"),
              "");
}

TEST_F(CurrencyTest, RateTextsConversionAndComparison) {
    struct Case {
        double rate;
        int64_t places;
        const char* text;
    };
    // The text is the inverse of the rate, the worth of one unit in the default currency: rate 4
    // gives 1/4 = 0.25. Below three places small values keep two significant digits, so
    // 0.0012345678 becomes 0.0012.
    const Case cases[] = {
        {0, 2, ""},                       // no rate, no text
        {1, 2, "1.00"},                   // the default currency
        {0.5, 2, "2.00"},                 // worth more than a default unit
        {4, 2, "0.25"},                   // two significant digits
        {1 / 0.0012345678, 2, "0.0012"},  //
        {1 / 0.00105, 2, "0.001"},        // a zero after the first digit ends the text
        {3, 3, "0.333"},                  // three places or more: the places decide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(makeCurrency("AAA", "A", c.rate, c.places)->rateString(), c.text);
    }

    auto usd = makeCurrency("USD", "$", 1);
    auto eur = makeCurrency("EUR", "€", 0.9);
    // The argument is the currency the sum is in, the receiver the one it is wanted in: 90 / 0.9 *
    // 1 = 100, and the next line goes back with 100 / 1 * 0.9 = 90.
    EXPECT_DOUBLE_EQ(usd->convertSum(90, *eur), 100);
    EXPECT_DOUBLE_EQ(eur->convertSum(100, *usd), 90);
    // A source rate of 0 cannot be divided by, so the sum is expected back unchanged.
    EXPECT_EQ(usd->convertSum(90, *makeCurrency("ZZZ", "", 0)), 90);

    // RUR and RUB count as one currency although their keys differ.
    EXPECT_TRUE(makeCurrency("RUR", "")->isEqualToCurrency(*makeCurrency("RUB", "")));
    EXPECT_FALSE(usd->isEqualToCurrency(*eur));

    usd->setIsDefault(true);
    // The titles take the symbol after the equals sign from this currency, so it has to be set
    // first. The leading mark belongs to a record flagged as default, and 1 / 0.8 is written with
    // four places as 1.2500.
    scope_.environment->currency = usd;
    EXPECT_EQ(usd->titleString(), "\u00BB USD (1 $ = 1.0000 $)");
    EXPECT_EQ(makeCurrency("EUR", "€", 0.8)->titleString(), "EUR (1 € = 1.2500 $)");
}

// Amount texts in en_US: the accounting pattern puts negative amounts in parentheses.
TEST_F(CurrencyTest, AmountTextsUseTheCurrencysSymbolAndPlaces) {
    auto usd = makeCurrency("USD", "$", 1, 2);
    // Has the same symbol as usd but no places, so a formatter kept by symbol alone would mix up
    // their digits.
    auto noCents = makeCurrency("XDL", "$", 1, 0);
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(1234.5, usd.get()), "$1,234.50");
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(-1234.5, usd.get()), "($1,234.50)");
    // The same symbol on the same thread keeps each currency's own digits.
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(1234.25, noCents.get()), "$1,234");
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(1234.25, usd.get()), "$1,234.25");
    // The short form drops the trailing zero that the normal form would show as $12.50.
    EXPECT_EQ(CurrencyFormatter::stringShortFromDouble(12.5, usd.get()), "$12.5");
    // The last argument tells whether a whole amount keeps its zero decimals.
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(12, usd.get(), false), "$12");
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(12, usd.get(), true), "$12.00");
    // The stored "W" must not appear: amounts use the shown symbol.
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(3, makeCurrency("KRW", "W", 1, 0).get()),
              "\u20A93");
    // No currency: whole units without a symbol.
    EXPECT_EQ(CurrencyFormatter::stringFromDouble(1234.75, nullptr), "1,235");

    // Rounding comes before the check for a whole amount: 12.004 becomes 12.00 and then loses its
    // decimals.
    EXPECT_EQ(RoundingMethods::bankingRoundingString(12.004, usd.get(), false), "$12");
    EXPECT_EQ(RoundingMethods::bankingRoundingString(12.004, usd.get(), true), "$12.00");
    // A half goes to the even neighbour, here 2.34 and not 2.35; without a currency the same rule
    // turns 2.5 into 2.
    EXPECT_EQ(RoundingMethods::bankingRoundingString(2.345, usd.get()), "$2.34");
    EXPECT_EQ(RoundingMethods::bankingRoundingString(2.5, nullptr), "2");
    // An amount that rounds to zero loses its sign, otherwise the accounting pattern would show
    // ($0.00).
    EXPECT_EQ(RoundingMethods::bankingRoundingString(-0.004, usd.get()), "$0.00");
}

// An environment that knows only the open profile's provider: the default currency is then the
// one that provider holds, the same object the records get.
class ProviderOnlyEnvironment final : public ModelEnvironment {
public:
    std::shared_ptr<BaseProvider> openProfileProvider() override { return provider; }
    // Null until the test sets it, which stands for no open profile.
    std::shared_ptr<BaseProvider> provider;
};

// Goes through three states: no provider, a provider without a default currency, and a provider
// that has one. The first two must answer null.
TEST_F(CurrencyTest, DefaultCurrencyIsTheOneTheOpenProfileHolds) {
    auto environment = std::make_shared<ProviderOnlyEnvironment>();
    // Takes the place of the fixture's environment, so the title at the end asks this one.
    ModelEnvironment::setShared(environment);
    EXPECT_EQ(environment->defaultCurrency(), nullptr);

    auto provider = std::make_shared<DatabaseProvider>();
    environment->provider = provider;
    EXPECT_EQ(environment->defaultCurrency(), nullptr);
    auto eur = makeCurrency("EUR", "€");
    provider->setDefaultCurrency(eur);
    // Compares pointers: an equal copy would not do.
    EXPECT_EQ(environment->defaultCurrency(), eur);
    // The euro sign can only come from the provider's currency; 1 / 1.1 is 0.9091.
    EXPECT_EQ(makeCurrency("USD", "$", 1.1)->titleString(), "USD (1 $ = 0.9091 €)");
}

}  // namespace
}  // namespace orv
