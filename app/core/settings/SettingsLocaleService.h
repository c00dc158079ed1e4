#pragma once

#include <optional>

#include "app/core/foundation/dates/LocaleService.h"

namespace orv {

// The locale service over the settings' current locale (the interface
// language's locale, or the test-mode one), registered with LocaleManager at
// start-up so that every formatter follows the interface language.
class SettingsLocaleService final : public LocaleService {
public:
    std::optional<fnd::Locale> currentLocale() const override;

    // Makes one the service LocaleManager asks (before the profile list opens).
    static void registerShared();
};

}  // namespace orv
