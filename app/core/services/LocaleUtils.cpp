#include "app/core/services/LocaleUtils.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/NumberFormatter.h"

namespace orv {

fnd::Locale LocaleUtils::currentSystemLocale() {
    // One rule for the whole application: the settings' own current locale applies it.
    return InterfaceLanguage::currentLocale();
}

std::optional<std::string> LocaleUtils::currencySymbolFromLocale(const fnd::Locale& locale) {
    fnd::NumberFormatter formatter;
    formatter.setLocaleIdentifier(locale.localeIdentifier());
    formatter.setNumberStyle(fnd::NumberFormatter::Style::Currency);
    // "XXX" is the code of "no currency", which a locale without a region gets.
    const std::string code = formatter.currencyCode();
    if (code.empty() || code == "XXX") {
        return std::nullopt;
    }
    return formatter.currencySymbol();
}

std::string LocaleUtils::decimalSeparatorFromLocale(const fnd::Locale& locale) {
    return fnd::NumberFormatter::decimalSeparatorForLocale(locale.localeIdentifier());
}

}  // namespace orv
