/*
 * Passes the key on to InterfaceLanguage, so both give the same text.
 */
#include "app/services/LocalizationServiceFacade.h"

#include "app/settings/InterfaceLanguage.h"

namespace orv {

std::string LocalizationServiceFacade::localizedStringForKey(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

}  // namespace orv
