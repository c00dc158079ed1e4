/*
 * Starts a report on the default month; the view dates copy the report dates, which must therefore
 * be declared first.
 */
#include "app/reports/engine/ReportProvider.h"

#include "app/foundation/dates/OVDatePeriods.h"

namespace orv {

ReportProvider::ReportProvider()
    : beginDate(OVDatePeriods::defaultMonthBeginDate()),
      endDate(OVDatePeriods::defaultMonthEndDate()),
      beginViewDate(beginDate),
      endViewDate(endDate) {}

}  // namespace orv
