#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orv {

class CurrencyLocaleData;

// The symbol a currency shows in the current locale, from the locale data with a fixed table
// of overrides for codes the data leave without a symbol of their own.
class CurrencySymbols {
public:
    // Every ISO code's symbol in one locale.
    using Table = std::map<std::string, std::string, std::less<>>;

    CurrencySymbols() = delete;

    // The locale's own symbol of its currency, else its display symbol of the code (steps one
    // and two of symbolForCode): what a new catalogue takes first.
    static std::string localeSymbol(CurrencyLocaleData& data, const std::string& locale,
                                    const std::string& code);
    // localeSymbol; when that is empty or the code itself, the override of the code; when still
    // so, the shortest display symbol of the code over every locale (the code when none is
    // shorter).
    static std::string symbolForCode(CurrencyLocaleData& data, const std::string& locale,
                                     const std::string& code);
    // symbolForCode of every ISO code of the data in `locale`, worked out once per locale and
    // kept: in memory for the process, and, for data with an edition, in the caches folder
    // until the edition changes (walking every locale for every code is slow, and every start
    // asks for the whole table).
    static std::shared_ptr<const Table> symbolTable(CurrencyLocaleData& data,
                                                    const std::string& locale);
    // The fixed symbol of a code ("₽" for "RUB"), or none.
    static std::optional<std::string> overrideSymbol(const std::string& code);
    // The shortest display symbol of the code over every locale, computed once per code and
    // kept for the process (walking every locale is slow).
    static std::string shortestSymbol(CurrencyLocaleData& data, const std::string& code);
    // Forgets what this process worked out (the locale data were replaced); the tables kept in
    // the caches folder stay, tied to their edition.
    static void forgetWorkedOutSymbols();
};

}  // namespace orv
