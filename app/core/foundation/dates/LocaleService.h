#pragma once

#include <optional>

#include "platform/foundation/Locale.h"

namespace orv {

// The application's locale service: the language and region chosen in the
// application. The shell registers its implementation with LocaleManager at
// start-up.
class LocaleService {
public:
    virtual ~LocaleService() = default;
    // None when the service has no locale to offer.
    virtual std::optional<fnd::Locale> currentLocale() const = 0;
};

}  // namespace orv
