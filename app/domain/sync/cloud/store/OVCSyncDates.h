#pragma once

#include <cstdint>
#include <optional>

#include "platform/foundation/Date.h"

namespace orv {

// The store's dates are whole milliseconds since 1970, 0 meaning none (the conversions of
// OVMillisecondsToDateTransformer).
int64_t syncStoreMillisecondsOfDate(const std::optional<fnd::Date>& date);
std::optional<fnd::Date> syncStoreDateOfMilliseconds(int64_t milliseconds);

}  // namespace orv
