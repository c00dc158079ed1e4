/*
 * Looks a date up by scanning the stored ones until one lies close enough on either side.
 */
#include "app/domain/ledger/transactions/OVExcludedDateList.h"

#include <cmath>

namespace orv {

bool OVExcludedDateList::containsObject(fnd::Date date) const {
    for (const fnd::Date stored : storage_) {
        if (std::fabs(stored.timeIntervalSinceDate(date)) <= compareAccuracy_) {
            return true;
        }
    }
    return false;
}

}  // namespace orv
