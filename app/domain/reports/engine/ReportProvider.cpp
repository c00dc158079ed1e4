/*
 * Starts both periods on the current month; the view dates copy the main pair, which is declared
 * first.
 */
#include "app/domain/reports/engine/ReportProvider.h"

#include "app/core/foundation/dates/OVDatePeriods.h"

namespace orv {

ReportProvider::ReportProvider()
    : beginDate(OVDatePeriods::defaultMonthBeginDate()),
      endDate(OVDatePeriods::defaultMonthEndDate()),
      beginViewDate(beginDate),
      endViewDate(endDate) {}

}  // namespace orv
