/*
 * Forwards each key to InterfaceLanguage, so the chosen interface language decides the text
 * returned.
 */
#include "app/core/services/LocalizationServiceFacade.h"

#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

std::string LocalizationServiceFacade::localizedStringForKey(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace orv
