/*
 * Hands the foundation's text and language questions straight to InterfaceLanguage and caches no
 * answer here. registerShared() sets up two separate paths, the OVTextServices object and a
 * callback for localizedText(), and both look into the bundle of the interface language at the
 * time of the call.
 */
#include "app/core/settings/SettingsTextServices.h"

#include <memory>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/settings/InterfaceLanguage.h"

namespace orv {

std::string SettingsTextServices::localizedStringForKey(const std::string& key) const {
    return InterfaceLanguage::localizedString(key);
}

bool SettingsTextServices::hasLocalizedStringForKey(const std::string& key) const {
    return InterfaceLanguage::hasLocalizedString(key);
}

std::string SettingsTextServices::currentLanguageKey() const {
    return InterfaceLanguage::currentLanguageKey();
}

std::string SettingsTextServices::currentLanguage() const {
    return InterfaceLanguage::currentLanguage();
}

void SettingsTextServices::registerShared() {
    OVTextServices::setShared(std::make_shared<SettingsTextServices>());
    setLocalizedTextProvider([](const std::string& key, bool& found) {
        // A value no table holds tells a missing text from a present one.
        static const std::string kMissing = "\x01missing\x01";
        std::string text = InterfaceLanguage::localizedBundle().localizedString(
            key, kMissing, InterfaceLanguage::kLocalizableTable);
        found = text != kMissing;
        // For a missing key the callback answers found = false with an empty text, so the marker
        // never reaches a caller.
        return found ? text : std::string();
    });
}

}  // namespace orv
