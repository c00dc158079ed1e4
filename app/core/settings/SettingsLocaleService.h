#pragma once

#include <optional>

#include "app/core/foundation/dates/LocaleService.h"

namespace orv {

// The locale service over the settings' current locale (the interface
// language's locale, or the test-mode one), for the shell to register with
// LocaleManager so that every formatter follows the interface language.
class SettingsLocaleService final : public LocaleService {
public:
    std::optional<fnd::Locale> currentLocale() const override;
};

}  // namespace orv
