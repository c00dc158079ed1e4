/*
 * Answers the current locale by passing the question on to InterfaceLanguage.
 */
#include "app/settings/SettingsLocaleService.h"

#include "app/settings/InterfaceLanguage.h"

namespace orv {

std::optional<fnd::Locale> SettingsLocaleService::currentLocale() const {
    return InterfaceLanguage::currentLocale();
}

}  // namespace orv
