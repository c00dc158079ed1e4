/*
 * Converts dates to the sync store's milliseconds and back through one transformer, so that a
 * missing date and 0 stand for each other in both directions.
 */
#include "app/domain/sync/cloud/store/OVCSyncDates.h"

#include "app/core/foundation/mapping/OVMillisecondsToDateTransformer.h"

namespace orv {

int64_t syncStoreMillisecondsOfDate(const std::optional<fnd::Date>& date) {
    if (!date) {
        return 0;
    }
    return OVMillisecondsToDateTransformer()
        .reverseTransformedValue(fnd::Value(*date))
        .value()
        .integerValue();
}

std::optional<fnd::Date> syncStoreDateOfMilliseconds(int64_t milliseconds) {
    fnd::PropertyValue date =
        OVMillisecondsToDateTransformer().transformedValue(fnd::Value::integer(milliseconds));
    // A value without a date is how the transformer answers for 0.
    if (const fnd::Date* value = date.value().date()) {
        return *value;
    }
    return std::nullopt;
}

}  // namespace orv
