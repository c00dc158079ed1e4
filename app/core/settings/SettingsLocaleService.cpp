/*
 * Connects LocaleManager to InterfaceLanguage through a service object that adds no state of its
 * own.
 */
#include "app/core/settings/SettingsLocaleService.h"

#include "app/core/settings/InterfaceLanguage.h"

#include <memory>

#include "app/core/foundation/dates/LocaleManager.h"

namespace orv {

void SettingsLocaleService::registerShared() {
    LocaleManager::shared().setLocaleService(std::make_shared<SettingsLocaleService>());
}

// Nothing is cached here: each call asks InterfaceLanguage again, and an empty result is passed on
// unchanged.
std::optional<fnd::Locale> SettingsLocaleService::currentLocale() const {
    return InterfaceLanguage::currentLocale();
}

}  // namespace orv
