#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class Categories;
class ClassType;
class Payee;
class TransactionType;
class User;

// A condition over the `transactions` table: SQL text with a placeholder for every key and
// number, and the values to bind to them in order. The text never starts with a joining
// keyword, so a caller appends it as " AND (text)" when it is not empty.
struct ReportCondition {
    std::string text;
    std::vector<fnd::Value> values;

    bool empty() const { return text.empty(); }
    // Appends `fragment` with its values, joined to what is there by " AND ".
    void append(const std::string& fragment, const std::vector<fnd::Value>& fragmentValues);
};

// The filter lists a report condition is built from; an empty list sets no condition.
struct ReportConditionLists {
    std::vector<std::shared_ptr<Categories>> categories;
    std::vector<std::shared_ptr<Payee>> payees;
    std::vector<std::shared_ptr<User>> users;
    std::vector<std::shared_ptr<ClassType>> classes;
    std::vector<std::shared_ptr<Balance>> accounts;
    std::vector<std::shared_ptr<TransactionType>> transactionTypes;
};

// The condition of the lists, in this order: the registered classes (0 and 3) with
// `onlyRegister`, the kinds, the classes, the payees, the users, the cleared state (1 cleared
// only, any other non-zero value uncleared only), the accounts (either account of a
// transaction), and the categories (a split line in a listed category; with
// `allowEmptyCategory` also a transaction none of whose lines has a category).
ReportCondition reportTransactionCondition(const ReportConditionLists& lists,
                                           bool allowEmptyCategory, int64_t clearedTransaction,
                                           bool onlyRegister);

}  // namespace orv
