/*
 * Reorders accounts in memory first and then stores every place in one savepoint, undoing the
 * memory side when the store refuses.
 */
#include "app/features/accounts/views/AccountOrder.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"

namespace orv {

void moveAccountAndStoreOrder(std::vector<std::shared_ptr<Balance>>& list, int64_t from,
                              int64_t to, BalanceLogic* logic, const std::string& owner) {
    if (from < 0 || from >= int64_t(list.size())) {
        return;
    }
    // The list holds shared accounts, so copying it saves their order but not their index numbers;
    // those need a copy of their own, taken before any is changed.
    const auto former = list;
    std::vector<int32_t> formerIndexes;
    for (const auto& account : list) {
        formerIndexes.push_back(account->indexNumber());
    }
    auto moving = list[size_t(from)];
    list.erase(list.begin() + from);
    // Clamped after the erase, so the limit is one less than the original size: in a list of
    // three, a `to` of 9 becomes 2, the end.
    const size_t target = std::min(size_t(std::max<int64_t>(to, 0)), list.size());
    list.insert(list.begin() + int64_t(target), moving);
    for (size_t index = 0; index < list.size(); ++index) {
        list[index]->setIndexNumber(int32_t(index));
    }
    if (!logic) {
        return;
    }
    // Every place is stored or none: a refused write leaves the stored order and the list as
    // they were.
    const fnd::Status status = ledger_statements::inSavepoint(logic->provider(), owner, [&] {
        for (const auto& account : list) {
            if (fnd::Status written = logic->editIndex(account); !written.ok()) {
                OV_LOG_ERROR(owner + ": the order of " + account->name() + " was not stored");
                return written;
            }
        }
        return fnd::Status();
    });
    // Both copies run in the former order, so position `index` pairs each account with its own old
    // number.
    if (!status.ok()) {
        list = former;
        for (size_t index = 0; index < list.size(); ++index) {
            list[index]->setIndexNumber(formerIndexes[index]);
        }
    }
}

}  // namespace orv
