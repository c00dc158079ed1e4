/*
 * Turns report filter lists into one SQL condition over `transactions`, with a question mark for
 * each key or number and the values kept in matching order. Each filter becomes a parenthesised
 * fragment joined to the earlier ones by AND, while the members of one filter are joined by OR. A
 * fragment and its values must be added together, since binding goes by position alone.
 */
#include "app/domain/reports/engine/ReportCondition.h"

#include <functional>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/core/model/User.h"

namespace orv {

namespace report_condition_detail {

// "(member OR member ...)" with `member` written once per object and its values taken from
// the object; empty for no objects.
template <typename T>
void appendMembers(ReportCondition& condition, const std::vector<std::shared_ptr<T>>& objects,
                   const std::string& member,
                   const std::function<std::vector<fnd::Value>(const T&)>& valuesOf) {
    std::string text;
    std::vector<fnd::Value> values;
    for (const auto& object : objects) {
        if (!object) {
            continue;
        }
        text += (text.empty() ? "" : " OR ") + member;
        // One object must yield as many values as `member` has question marks, in the same order.
        // Accounts a and b give four placeholders and the values a, a, b, b.
        for (auto& value : valuesOf(*object)) {
            values.push_back(std::move(value));
        }
    }
    // A list holding only null pointers arrives here with no text, so it filters nothing, the same
    // as an empty list.
    if (!text.empty()) {
        condition.append("(" + text + ")", values);
    }
}

template <typename T>
std::vector<fnd::Value> keyOf(const T& object) {
    return {fnd::Value(object.primaryKey())};
}

// Correlated subquery: it refers to the outer row by the table name `transactions`, so the query
// that takes this condition must not alias that table.
constexpr const char* kSplitLinesOfRow =
    "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
    "`transactions`.`primaryKey`";

}  // namespace report_condition_detail

// A fragment containing OR must bring its own parentheses, because AND binds tighter in SQL.
void ReportCondition::append(const std::string& fragment,
                             const std::vector<fnd::Value>& fragmentValues) {
    text += (text.empty() ? "" : " AND ") + fragment;
    values.insert(values.end(), fragmentValues.begin(), fragmentValues.end());
}

ReportCondition reportTransactionCondition(const ReportConditionLists& lists,
                                           bool allowEmptyCategory, int64_t clearedTransaction,
                                           bool onlyRegister) {
    using namespace report_condition_detail;
    ReportCondition condition;
    if (onlyRegister) {
        condition.append("(`transactionClassType` = ? OR `transactionClassType` = ?)",
                         {fnd::Value(int64_t{0}), fnd::Value(int64_t{3})});
    }
    appendMembers<TransactionType>(
        condition, lists.transactionTypes, "`transactionType` = ?",
        [](const TransactionType& type) {
            return std::vector<fnd::Value>{fnd::Value(int64_t{type.identifier()})};
        });
    appendMembers<ClassType>(condition, lists.classes, "`classTypePrimaryKey` = ?",
                             keyOf<ClassType>);
    appendMembers<Payee>(condition, lists.payees, "`payeePrimaryKey` = ?", keyOf<Payee>);
    appendMembers<User>(condition, lists.users, "`userId` = ?", keyOf<User>);
    if (clearedTransaction != 0) {
        condition.append("(`isCleared` = ?)",
                         {fnd::Value(int64_t{clearedTransaction == 1 ? 1 : 0})});
    }
    appendMembers<Balance>(condition, lists.accounts,
                           "`cashFlowPrimaryKey` = ? OR `secondCashFlowPrimaryKey` = ?",
                           [](const Balance& account) {
                               return std::vector<fnd::Value>{fnd::Value(account.primaryKey()),
                                                              fnd::Value(account.primaryKey())};
                           });
    // Categories live on the split lines only: the transactions table has no category column.
    std::string members;
    std::vector<fnd::Value> keys;
    for (const auto& category : lists.categories) {
        if (!category) {
            continue;
        }
        members += (members.empty() ? "" : " OR ") + std::string("`categoryPrimaryKey` = ?");
        keys.emplace_back(category->primaryKey());
    }
    // With no usable category, `allowEmptyCategory` has no effect and split lines are not looked
    // at.
    if (!members.empty()) {
        std::string fragment =
            "(EXISTS (" + std::string(kSplitLinesOfRow) + " AND (" + members + "))";
        // NOT EXISTS also holds for a transaction with no split lines, and for lines whose
        // category is NULL, since NULL != '' is not true. It adds no placeholder, so `keys` still
        // matches the text.
        if (allowEmptyCategory) {
            fragment += " OR NOT EXISTS (" + std::string(kSplitLinesOfRow) +
                        " AND `categoryPrimaryKey` != '')";
        }
        condition.append(fragment + ")", keys);
    }
    return condition;
}

}  // namespace orv
