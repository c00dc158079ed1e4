#include "app/settings/ProfileSettingsKeys.h"

#include "app/foundation/dates/OVDatePeriods.h"

namespace orv {

fnd::Value ProfileSettingsKeys::monthBeginDate() {
    return fnd::Value(OVDatePeriods::defaultMonthBeginDate());
}

fnd::Value ProfileSettingsKeys::monthEndDate() {
    return fnd::Value(OVDatePeriods::defaultMonthEndDate());
}

}  // namespace orv
