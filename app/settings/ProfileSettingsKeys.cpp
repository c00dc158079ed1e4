/*
 * Asks OVDatePeriods for the month's bounds on each call, so these date defaults aren't fixed
 * beforehand.
 */
#include "app/settings/ProfileSettingsKeys.h"

#include "app/foundation/dates/OVDatePeriods.h"

namespace orv {

fnd::Date ProfileSettingsKeys::monthBeginDate() {
    return OVDatePeriods::defaultMonthBeginDate();
}

fnd::Date ProfileSettingsKeys::monthEndDate() {
    return OVDatePeriods::defaultMonthEndDate();
}

}  // namespace orv
