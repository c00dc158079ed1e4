#pragma once

#include "app/kit/uikit/pickers/DatePeriodSource.h"

namespace orv {

// The range bar's and the period list's periods as the model's date ranges
// compute them (BDateRange).
class ModelDatePeriodSource final : public DatePeriodSource {
public:
    Bounds rangeWithStartDate(std::optional<fnd::Date> startDate,
                              std::optional<fnd::Date> endDate) const override;
    Bounds rangeWithPeriodType(int64_t type) const override;
    std::string periodTypeName(int64_t type) const override;
    std::vector<int64_t> factPeriodTypes() const override;
};

}  // namespace orv
