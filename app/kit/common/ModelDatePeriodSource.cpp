/*
 * Answers the kit's questions about periods by passing them to the model's date ranges and
 * reducing each resulting range to its two bounds. It keeps no state of its own.
 */
#include "app/kit/common/ModelDatePeriodSource.h"

#include <memory>

#include "app/core/model/BDateRange.h"

namespace orv {

namespace model_date_period_source {

// Where the model gives no range, the result is a default Bounds, so callers get a value and
// needn't test for null.
DatePeriodSource::Bounds boundsOf(const std::shared_ptr<BDateRange>& range) {
    return range ? DatePeriodSource::Bounds{range->startDate(), range->endDate()}
                 : DatePeriodSource::Bounds{};
}

}  // namespace model_date_period_source

DatePeriodSource::Bounds ModelDatePeriodSource::rangeWithStartDate(
    std::optional<fnd::Date> startDate, std::optional<fnd::Date> endDate) const {
    return model_date_period_source::boundsOf(
        BDateRange::dateRangeWithStartDate(startDate, endDate));
}

DatePeriodSource::Bounds ModelDatePeriodSource::rangeWithPeriodType(int64_t type) const {
    return model_date_period_source::boundsOf(BDateRange::dateRangeWithPeriodType(type));
}

std::string ModelDatePeriodSource::periodTypeName(int64_t type) const {
    return BDateRange::periodTypeName(type);
}

std::vector<int64_t> ModelDatePeriodSource::factPeriodTypes() const {
    return BDateRange::factPeriodTypes();
}

}  // namespace orv
