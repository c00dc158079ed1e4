#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Date.h"

namespace orv {

class Transaction;

// One of the planner's cached lists with its transactions found by the fields the filing
// rules compare (key, plan key, plan key and date in whole seconds), so that filing a run of
// records looks up the few items each record concerns instead of walking the list for each.
// The index is made from the list on the first look-up (nothing when there is no list), then
// kept in step with every change made through this object; the list's own operations do the
// changes, so the list stays usable by others meanwhile. Without an index (`indexed` false: a
// single record, for which making one costs more than walking the list) every look-up walks the
// list as it is. Look-ups answer the items in the list, in no particular order; the caller
// tests each against its rule.
class PlannerListIndex {
public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = std::vector<TransactionPtr>;

    explicit PlannerListIndex(BaseLogic::ObjectArrayPtr list, bool indexed = true);

    bool exists() const { return list_ != nullptr; }

    // Items whose key is `key`.
    TransactionList withKey(const std::string& key) const;
    // Items whose plan key is `planKey` ("" for those without).
    TransactionList withPlanKey(const std::string& planKey) const;
    // Items whose plan key is `planKey` and whose date is `date`, in whole seconds.
    TransactionList withPlanKeyAt(const std::string& planKey,
                                  const std::optional<fnd::Date>& date) const;
    // Items that were registered when they were listed.
    TransactionList registered() const;

    // The list's addObjectIfNeed, removeObjectIfNeed (by identity) and removeObjectByPrimaryKey.
    void add(const TransactionPtr& transaction);
    void remove(const TransactionPtr& transaction);
    void removeKey(const std::string& key);

private:
    // Whole seconds of a date; a sentinel for none, so that no date matches only no date.
    static int64_t secondsOf(const std::optional<fnd::Date>& date);
    // Makes the index on the first look-up; false when none is kept.
    bool built() const;
    void enter(const TransactionPtr& transaction) const;
    TransactionList present(const TransactionList* items) const;
    // The list's transactions the test picks, walking the list.
    template <typename Picks>
    TransactionList walk(Picks picks) const;

    BaseLogic::ObjectArrayPtr list_;
    bool indexed_ = true;
    // The index, made on the first look-up (look-ups are const, the index a cache of the list).
    mutable bool built_ = false;
    mutable std::unordered_set<const Transaction*> present_;
    mutable std::unordered_map<std::string, TransactionList> byKey_;
    mutable std::unordered_map<std::string, TransactionList> byPlanKey_;
    mutable std::map<std::pair<std::string, int64_t>, TransactionList> byPlanKeyAt_;
    mutable TransactionList registered_;
};


}  // namespace orv
