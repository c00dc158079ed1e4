#pragma once

#include <optional>
#include <utility>

#include "app/core/foundation/dates/LocaleService.h"
#include "platform/foundation/Locale.h"

namespace orv::testing {

// A locale service that answers a fixed locale (or none).
class FixedLocaleService final : public LocaleService {
public:
    explicit FixedLocaleService(std::optional<fnd::Locale> locale) : locale_(std::move(locale)) {}
    std::optional<fnd::Locale> currentLocale() const override { return locale_; }

private:
    std::optional<fnd::Locale> locale_;
};

}  // namespace orv::testing
