/*
 * Supplies the default period bounds by asking OVDatePeriods at each call, so no date is kept
 * here.
 */
#include "app/core/settings/ProfileSettingsKeys.h"

#include "app/core/foundation/dates/OVDatePeriods.h"

namespace orv {

fnd::Date ProfileSettingsKeys::monthBeginDate() {
    return OVDatePeriods::defaultMonthBeginDate();
}

fnd::Date ProfileSettingsKeys::monthEndDate() {
    return OVDatePeriods::defaultMonthEndDate();
}

}  // namespace orv
