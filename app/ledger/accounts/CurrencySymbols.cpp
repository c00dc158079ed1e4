/*
 * Chooses the text shown for a currency by trying sources in turn: the locale's own data, a fixed
 * table, then the shortest form found in any locale. Each step hands on when its answer is empty
 * or merely repeats the code. Only the last step keeps state, a process-wide map behind a mutex,
 * because it has to walk the whole locale list.
 */
#include "app/ledger/accounts/CurrencySymbols.h"

#include <map>
#include <mutex>

#include "app/ledger/accounts/CurrencyLocaleData.h"

namespace orv {

namespace currency_symbols {

// The mutex guards the map, which goes from code to shortest symbol. A code without a shorter
// symbol is stored as itself, so its search is not repeated either.
struct ShortestCache {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> symbols;
};

// The local static is built on the first call, and the language makes that safe when several
// threads arrive together.
ShortestCache& shortestCache() {
    static ShortestCache cache;
    return cache;
}

// Characters, not bytes: "€" is as short as "$".
size_t codePoints(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "€" is E2 82 AC: only
        // E2 passes the test, so the count is 1.
        if ((c & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace currency_symbols

std::optional<std::string> CurrencySymbols::overrideSymbol(const std::string& code) {
    static const std::map<std::string, std::string, std::less<>> kOverrides = {
        {"RUB", "₽"}, {"EUR", "€"},   {"MYR", "RM"},  {"KRW", "₩"},   {"GBP", "£"},
        {"NOK", "kr"},  {"AUD", "AU$"}, {"HKD", "HK$"}, {"NZD", "NZ$"}, {"BGN", "лв"},
        {"HRK", "kn"},  {"PHP", "₱"},   {"BRL", "R$"},  {"HUF", "Ft"},  {"PLN", "zł"},
        {"BTC", "BTC"}, {"IDR", "Rp"},  {"RON", "lei"}, {"CAD", "CA$"}, {"INR", "₹"},
        {"SEK", "kr"},  {"CNY", "CN¥"}, {"JPY", "JP¥"}, {"SGD", "S$"},  {"CZK", "Kč"},
        {"LTL", "Lt"},  {"THB", "฿"},   {"DKK", "kr"},  {"LVL", "Ls"},  {"TRY", "₺"},
        {"EEK", "kr"},  {"MXN", "MX$"}, {"ZAR", "R"},   {"ALL", "Lek"},
    };
    auto found = kOverrides.find(code);
    if (found == kOverrides.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string CurrencySymbols::localeSymbol(CurrencyLocaleData& data, const std::string& locale,
                                          const std::string& code) {
    const std::string ownSymbol = data.currencySymbol(locale);
    // The locale's own symbol applies only to its own currency, and only when it is more than the
    // code; otherwise the display symbol is asked for.
    if (code != data.currencyCode(locale) || ownSymbol == code) {
        return data.displayNameForCurrencySymbol(locale, code);
    }
    return ownSymbol;
}

std::string CurrencySymbols::symbolForCode(CurrencyLocaleData& data, const std::string& locale,
                                           const std::string& code) {
    std::string symbol = localeSymbol(data, locale, code);
    if (symbol.empty() || symbol == code) {
        if (std::optional<std::string> fixed = overrideSymbol(code)) {
            symbol = *fixed;
        }
    }
    // Checked again because the table may lack the code or, as with "BTC", map it to itself.
    if (symbol.empty() || symbol == code) {
        symbol = shortestSymbol(data, code);
    }
    return symbol;
}

std::string CurrencySymbols::shortestSymbol(CurrencyLocaleData& data, const std::string& code) {
    auto& cache = currency_symbols::shortestCache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.symbols.find(code);
        if (found != cache.symbols.end()) {
            return found->second;
        }
    }
    // The search starts with the code, so a text as long as the code is never taken and the
    // first of equally short texts wins.
    std::string best = code;
    size_t bestLength = currency_symbols::codePoints(code);
    // The lock is not held during this slow walk, so two threads may search for the same code at
    // once.
    for (const std::string& locale : data.availableLocaleIdentifiers()) {
        std::string candidate = data.displayNameForCurrencySymbol(locale, code);
        const size_t length = currency_symbols::codePoints(candidate);
        // An empty text has length 0 and would beat every real symbol, so it is ruled out first.
        // For "CAD" the limit starts at 3: "CA$" is not taken, "$" is, and a later "C$" is not.
        if (!candidate.empty() && length < bestLength) {
            best = std::move(candidate);
            bestLength = length;
        }
    }
    std::lock_guard lock(cache.mutex);
    // emplace keeps an entry that another thread stored in the meantime.
    cache.symbols.emplace(code, best);
    return best;
}

void CurrencySymbols::forgetShortestSymbols() {
    auto& cache = currency_symbols::shortestCache();
    std::lock_guard lock(cache.mutex);
    cache.symbols.clear();
}

}  // namespace orv
