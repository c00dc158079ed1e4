/*
 * Moves one account within a list, renumbers the whole list to match and stores each new index
 * when a BalanceLogic is given.
 */
#include "app/screens/accounts/views/AccountOrder.h"

#include <algorithm>

#include "app/foundation/log/OVLog.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/model/Balance.h"

namespace orv {

void moveAccountAndStoreOrder(std::vector<std::shared_ptr<Balance>>& list, int64_t from,
                              int64_t to, BalanceLogic* logic, const std::string& owner) {
    if (from < 0 || from >= int64_t(list.size())) {
        return;
    }
    auto moving = list[size_t(from)];
    list.erase(list.begin() + from);
    // The target counts positions after the removal: with four accounts, moving 0 to 9 is cut to
    // 3, the end of the remaining three, and a negative target becomes 0.
    const size_t target = std::min(size_t(std::max<int64_t>(to, 0)), list.size());
    list.insert(list.begin() + int64_t(target), moving);
    for (size_t index = 0; index < list.size(); ++index) {
        list[index]->setIndexNumber(int32_t(index));
        if (logic) {
            // A failed store is logged and the loop goes on, so the list in memory still gets its
            // complete new order.
            if (auto status = logic->editIndex(list[index]); !status) {
                OV_LOG_ERROR(owner + ": the order of " + list[index]->name() + " was not stored");
            }
        }
    }
}

}  // namespace orv
