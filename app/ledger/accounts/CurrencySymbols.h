#pragma once

#include <optional>
#include <string>

namespace orv {

class CurrencyLocaleData;

// The symbol a currency shows in the current locale, from the locale data with a fixed table
// of overrides for codes the data leave without a symbol of their own.
class CurrencySymbols {
public:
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
    // The fixed symbol of a code ("₽" for "RUB"), or none.
    static std::optional<std::string> overrideSymbol(const std::string& code);
    // The shortest display symbol of the code over every locale, computed once per code and
    // kept for the process (walking every locale is slow).
    static std::string shortestSymbol(CurrencyLocaleData& data, const std::string& code);
    // Forgets the kept shortest symbols (the locale data changed).
    static void forgetShortestSymbols();
};

}  // namespace orv
