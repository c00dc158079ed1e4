#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Locale.h"

namespace orv {

// The locale of all number and date formatting, and what the shell reads of a locale.
class LocaleUtils {
public:
    // The locale chosen in the application's settings ("currentLocaleIdentifier"), else the
    // system's. The system's own locale object answers when the choice names it.
    static fnd::Locale currentSystemLocale();
    // The locale's currency symbol; none for a locale without a currency (a language alone).
    static std::optional<std::string> currencySymbolFromLocale(const fnd::Locale& locale);
    static std::string decimalSeparatorFromLocale(const fnd::Locale& locale);
};

}  // namespace orv
