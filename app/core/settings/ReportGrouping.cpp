/*
 * Streams a grouping as its stored number: Class prints as 2.
 */
#include "app/core/settings/ReportGrouping.h"

#include <ostream>

namespace orv {

std::ostream& operator<<(std::ostream& out, ReportGrouping grouping) {
    return out << storedValue(grouping);
}

}  // namespace orv
