#pragma once

// Helpers the plan-line sources share: stored dates, day bounds of plan dates and conversion
// between currencies.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/Currency.h"
#include "platform/foundation/Date.h"

namespace orv::plan_dates {

// Whole seconds as stored: rounded down, kept within 32 bits; 0 for no date.
inline int64_t storedSeconds(const std::optional<fnd::Date>& date) {
    if (!date) {
        return 0;
    }
    const double seconds = std::floor(date->timeIntervalSince1970());
    return static_cast<int64_t>(std::clamp(seconds, -2147483648.0, 2147483647.0));
}

// The global form of the last second of the local day before the global date's day.
inline fnd::Date dayBefore(fnd::Date globalDate) {
    const fnd::Date local = OVDateBounds::toLocalTime(globalDate);
    return OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(local).addingTimeInterval(-1));
}

// The global form of the start of the local day after the global date's day.
inline fnd::Date dayAfter(fnd::Date globalDate) {
    const fnd::Date local = OVDateBounds::toLocalTime(globalDate);
    return OVDateBounds::toGlobalTime(OVDateBounds::startOfNextDay(local));
}

// `amount` in `from` expressed in `to` (amount × rate(to) ÷ rate(from)); unchanged when either
// is missing or `from` has no rate.
inline double convert(double amount, const std::shared_ptr<Currency>& from,
                      const std::shared_ptr<Currency>& to) {
    if (!from || !to || from->primaryKey() == to->primaryKey()) {
        return amount;
    }
    return to->convertSum(amount, *from);
}

}  // namespace orv::plan_dates
