#pragma once

#include <array>
#include <cstdint>

namespace orv {

// How far the reschedule sheet's entries move a planned transaction: entry 0 one day, entry 1
// three days, entry 2 a week. One table for the whole process, shared by every list.
class TransactionRescheduleTable {
public:
    TransactionRescheduleTable() = delete;

    static const std::array<int64_t, 3>& days();
    // The days of the entry; 0 for an entry outside the table.
    static int64_t daysForEntry(int64_t entry);
};

}  // namespace orv
