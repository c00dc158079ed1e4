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

#include "app/storage/BaseLogic.h"
#include "platform/foundation/Date.h"

namespace orv {

class Transaction;

// One of the planner's cached lists with its transactions found by the fields the filing
// rules compare (key, plan key, plan key and date in whole seconds), so that filing a run of
// records looks up the few items each record concerns instead of walking the list for each.
// Made from the list once (nothing when there is no list), then kept in step with every change
// made through it; the list's own operations do the changes, so the list stays usable by
// others meanwhile. Look-ups answer the items still in the list, in no particular order; the
// caller tests each against its rule.
class PlannerListIndex {
public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = std::vector<TransactionPtr>;

    explicit PlannerListIndex(BaseLogic::ObjectArrayPtr list);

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
    void enter(const TransactionPtr& transaction);
    TransactionList present(const TransactionList* items) const;

    BaseLogic::ObjectArrayPtr list_;
    std::unordered_set<const Transaction*> present_;
    std::unordered_map<std::string, TransactionList> byKey_;
    std::unordered_map<std::string, TransactionList> byPlanKey_;
    std::map<std::pair<std::string, int64_t>, TransactionList> byPlanKeyAt_;
    TransactionList registered_;
};

}  // namespace orv
