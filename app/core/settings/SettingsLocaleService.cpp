#include "app/core/settings/SettingsLocaleService.h"

#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

std::optional<fnd::Locale> SettingsLocaleService::currentLocale() const {
    return InterfaceLanguage::currentLocale();
}

}  // namespace orv
