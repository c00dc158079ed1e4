/*
 * Checks the row layout in both directions against tables of expected rows, including empty
 * groups. Each row is reduced to a text by describe, and a currency row is then mapped back to its
 * number. The expected titles come from the class itself; the favourite one is also compared with
 * a fixed text.
 */
#include "app/domain/ledger/accounts/SelectCurrencyLogic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/model/Currency.h"

namespace orv {
namespace {

std::shared_ptr<Currency> currencyOf(const std::string& code) {
    auto currency = Currency::create();
    currency->setKey(code);
    return currency;
}

// What a row should hold: a title key's text, a currency code, or nothing ("").
std::string describe(const SelectCurrencyLogic::Row& row) {
    if (row.title) {
        return "title:" + *row.title;
    }
    return row.currency ? row.currency->key() : "";
}

TEST(SelectCurrencyLogicTest, RowsAndTheirObjects) {
    const std::string fav = "title:" + SelectCurrencyLogic::favoriteTitle();
    const std::string gen = "title:" + SelectCurrencyLogic::generalTitle();
    const std::string oth = "title:" + SelectCurrencyLogic::otherTitle();
    // The key is a different text from this one, so a match also shows that the lookup found an
    // entry.
    EXPECT_EQ(fav, "title:Favorite");

    // The same objects are reused across the cases, since rowForObject finds a currency by its
    // pointer and not by its code.
    auto eur = currencyOf("EUR"), usd = currencyOf("USD"), gbp = currencyOf("GBP");
    auto chf = currencyOf("CHF"), jpy = currencyOf("JPY"), krw = currencyOf("KRW");
    struct Case {
        const char* name;
        SelectCurrencyLogic::CurrencyList favorites, general, other;
        std::vector<std::string> rows;  // rows -1, 0, 1, ... and one past the end
    };
    const Case cases[] = {
        {"all empty", {}, {}, {}, {"", fav, gen, oth, ""}},
        {"two favourites, one other",
         {eur, usd},
         {},
         {gbp},
         {"", fav, "EUR", "USD", gen, oth, "GBP", ""}},
        {"three favourites, two general",
         {eur, usd, gbp},
         {chf, jpy},
         {krw},
         {"", fav, "EUR", "USD", "GBP", gen, "CHF", "JPY", oth, "KRW", ""}},
        {"only other", {}, {}, {krw, chf}, {"", fav, gen, oth, "KRW", "CHF", ""}},
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // The expected texts start at row -1: index 0 stands for row -1 and index 1 for the
            // favourite title. In the "all empty" case the titles are rows 0 to 2, and row 3 is
            // already past the end.
            const int32_t row = int32_t(i) - 1;
            const auto object =
                SelectCurrencyLogic::objectForRow(row, c.favorites, c.general, c.other);
            EXPECT_EQ(describe(object), c.rows[i]) << c.name << " row " << row;
            // Every currency row maps back to itself.
            if (object.currency) {
                EXPECT_EQ(SelectCurrencyLogic::rowForObject(object.currency, c.favorites, c.general,
                                                            c.other),
                          row)
                    << c.name;
            }
        }
        EXPECT_EQ(SelectCurrencyLogic::rowForObject(nullptr, c.favorites, c.general, c.other),
                  SelectCurrencyLogic::kNotFound);
        // Another object of the same code is not the one the lists hold.
        EXPECT_EQ(
            SelectCurrencyLogic::rowForObject(currencyOf("KRW"), c.favorites, c.general, c.other),
            SelectCurrencyLogic::kNotFound)
            << c.name;
    }
    EXPECT_EQ(SelectCurrencyLogic::kNotFound, INT64_MAX);
    // jpy has index 1 among the general currencies and follows three favourites and two titles: 1
    // + 3 + 2 = 6.
    EXPECT_EQ(SelectCurrencyLogic::rowForObject(jpy, {eur, usd, gbp}, {chf, jpy}, {krw}), 6);
}

}  // namespace
}  // namespace orv
