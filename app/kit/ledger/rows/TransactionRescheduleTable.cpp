/*
 * Keeps the day counts in one static array, built on first use, and checks an entry's bounds
 * before indexing: entry 2 gives 7, entry 3 gives 0.
 */
#include "app/kit/ledger/rows/TransactionRescheduleTable.h"

namespace orv {

const std::array<int64_t, 3>& TransactionRescheduleTable::days() {
    static const std::array<int64_t, 3> table = {1, 3, 7};
    return table;
}

int64_t TransactionRescheduleTable::daysForEntry(int64_t entry) {
    if (entry < 0 || entry >= int64_t(days().size())) {
        return 0;
    }
    return days()[size_t(entry)];
}

}  // namespace orv
