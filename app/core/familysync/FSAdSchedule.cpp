/*
 * Decides from two stored settings whether the introduction is due, and records a showing so that
 * the next decision counts from it.
 */
#include "app/core/familysync/FSAdSchedule.h"

#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/FamilySyncSettings.h"

namespace orv {

bool FSAdSchedule::needShowBeforeSync(fnd::Date now) {
    if (!AppWideSettings::useiCloudFromUserDefaults()) {
        return false;
    }
    const std::optional<fnd::Date> shown = FamilySyncSettings::lastShowAdDate();
    if (!shown) {
        return true;
    }
    // The limit is inclusive: 20 days gives true, one second less counts as 19 and gives false.
    return OVDatePeriods::daysCountBetweenDate(*shown, now) >= kDaysBetweenShows;
}

void FSAdSchedule::didShow(fnd::Date now) {
    FamilySyncSettings::setLastShowAdDate(now);
    FamilySyncSettings::setIsParseAdShowed(true);
}

}  // namespace orv
