#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;
class User;

// The filters of the general transaction query behind reports, exports and the budget's report
// arrays. An empty list sets no condition; dates are optional.
struct TransactionFilter {
    // Transaction class types to read; planned (1) and automatic (2) masters are also read
    // when dated before the period, and come back as their occurrences.
    std::vector<int32_t> classTypes;
    std::optional<fnd::Date> from, to;
    std::vector<std::shared_ptr<ClassType>> classes;
    std::vector<std::shared_ptr<TransactionType>> transactionTypes;
    std::vector<std::shared_ptr<Payee>> payees;
    std::vector<std::shared_ptr<User>> users;
    std::vector<std::shared_ptr<Balance>> accounts;
    std::vector<std::shared_ptr<Categories>> categories;
    // Opening balances and balance adjustments (types 7 and 8) are left out without it.
    bool showSystemTransaction = false;
    // 0 every transaction, 1 cleared only, any other value uncleared only.
    int32_t clearedTransaction = 0;
};

}  // namespace orv
