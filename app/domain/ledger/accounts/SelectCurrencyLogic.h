#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class Currency;

// Lays the favourite, general and other currency lists out as one run of picker rows, a title
// row ahead of each group (also of an empty one):
//   0: favourite title, 1..F favourites, F+1: general title, F+2..F+G+1 general currencies,
//   F+G+2: other title, F+G+3..F+G+O+2 other currencies.
// Keeps no state; the lists are only read.
class SelectCurrencyLogic {
public:
    using CurrencyList = std::vector<std::shared_ptr<Currency>>;

    // What a row holds: a group title, or a currency.
    struct Row {
        std::optional<std::string> title;
        std::shared_ptr<Currency> currency;
        bool empty() const { return !title && !currency; }
    };

    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();

    // The title or currency of the row; empty for a negative row or one past the last.
    static Row objectForRow(int32_t row, const CurrencyList& favoriteArray,
                            const CurrencyList& generalArray, const CurrencyList& otherArray);
    // The row of the very currency object the lists hold (a separate object of the same code is
    // not found); kNotFound for none.
    static int64_t rowForObject(const std::shared_ptr<Currency>& object,
                                const CurrencyList& favoriteArray, const CurrencyList& generalArray,
                                const CurrencyList& otherArray);
    // The localised group titles, as looked up (a missing text gives the key).
    static std::string favoriteTitle();
    static std::string generalTitle();
    static std::string otherTitle();
};

}  // namespace orv
