#pragma once

#include <string>

#include "app/core/foundation/text/OVTextServices.h"

namespace orv {

// The foundation's text hooks answered by the settings: localised texts from the interface
// bundle of the chosen language (InterfaceLanguage) and the interface language itself.
class SettingsTextServices final : public OVTextServices {
public:
    std::string localizedStringForKey(const std::string& key) const override;
    bool hasLocalizedStringForKey(const std::string& key) const override;
    std::string currentLanguageKey() const override;
    std::string currentLanguage() const override;

    // Registers the settings as the foundation's OVTextServices and localised-text provider
    // (localizedText). The program calls it once at start-up.
    static void registerShared();
};

}  // namespace orv
