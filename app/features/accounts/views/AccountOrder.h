#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class Balance;
class BalanceLogic;

// Moves the account at `from` to `to` (clamped to the list's ends) and gives every account of
// the list its place as index number, storing them all through `logic` in one savepoint when
// there is one. When a place cannot be stored, the account is logged under `owner`, nothing is
// stored and the list and its index numbers are put back. A `from` outside the list changes
// nothing.
void moveAccountAndStoreOrder(std::vector<std::shared_ptr<Balance>>& list, int64_t from,
                              int64_t to, BalanceLogic* logic, const std::string& owner);

}  // namespace orv
