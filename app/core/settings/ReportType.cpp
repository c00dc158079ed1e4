/*
 * Streams a report type as its stored number: DebtBalance prints as 10.
 */
#include "app/core/settings/ReportType.h"

#include <ostream>

namespace orv {

std::ostream& operator<<(std::ostream& out, ReportType type) {
    return out << storedValue(type);
}

}  // namespace orv
