/*
 * Answers look-ups over a planner list from maps that `enter` fills. A removal leaves the buckets
 * alone and only takes the pointer out of `present_`; each look-up then passes its bucket through
 * `present`, which drops what is gone. The buckets thereby keep removed records alive as long as
 * the index, so a raw pointer in `present_` cannot come to mean a newer object at the same
 * address. A record stays filed under the key, plan key and date it had when entered, even if they
 * change later.
 */
#include "app/ledger/transactions/PlannerListIndex.h"

#include <cmath>
#include <limits>

#include "app/model/Transaction.h"

namespace orv {

PlannerListIndex::PlannerListIndex(BaseLogic::ObjectArrayPtr list) : list_(std::move(list)) {
    if (!list_) {
        return;
    }
    for (const auto& object : list_->snapshot()) {
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(object)) {
            enter(transaction);
        }
    }
}

int64_t PlannerListIndex::secondsOf(const std::optional<fnd::Date>& date) {
    if (!date) {
        return std::numeric_limits<int64_t>::min();
    }
    // Floor and not truncation, so times before 1970 round down as well: -0.5 gives -1, while 0.5
    // gives 0.
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
}

void PlannerListIndex::enter(const TransactionPtr& transaction) {
    present_.insert(transaction.get());
    const std::string planKey = transaction->planPrimaryKey().value_or(std::string());
    byKey_[transaction->primaryKey()].push_back(transaction);
    byPlanKey_[planKey].push_back(transaction);
    byPlanKeyAt_[{planKey, secondsOf(transaction->date())}].push_back(transaction);
    if (transaction->isRegistered()) {
        registered_.push_back(transaction);
    }
}

PlannerListIndex::TransactionList PlannerListIndex::present(const TransactionList* items) const {
    TransactionList found;
    if (items == nullptr) {
        return found;
    }
    // An item entered again after a removal is in its buckets twice: answered once.
    std::unordered_set<const Transaction*> answered;
    for (const TransactionPtr& item : *items) {
        if (present_.count(item.get()) != 0 && answered.insert(item.get()).second) {
            found.push_back(item);
        }
    }
    return found;
}

PlannerListIndex::TransactionList PlannerListIndex::withKey(const std::string& key) const {
    const auto found = byKey_.find(key);
    return present(found == byKey_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::withPlanKey(const std::string& planKey) const {
    const auto found = byPlanKey_.find(planKey);
    return present(found == byPlanKey_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::withPlanKeyAt(
    const std::string& planKey, const std::optional<fnd::Date>& date) const {
    const auto found = byPlanKeyAt_.find({planKey, secondsOf(date)});
    return present(found == byPlanKeyAt_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::registered() const {
    return present(&registered_);
}

void PlannerListIndex::add(const TransactionPtr& transaction) {
    if (!list_ || !transaction) {
        return;
    }
    list_->addObjectIfNeed(transaction);
    // A record that is already present keeps its bucket entries; entering it again would only
    // double them.
    if (present_.count(transaction.get()) != 0) {
        return;
    }
    // Listed again, the record displaces the other records of its key.
    for (const TransactionPtr& item : withKey(transaction->primaryKey())) {
        present_.erase(item.get());
    }
    enter(transaction);
}

void PlannerListIndex::remove(const TransactionPtr& transaction) {
    if (!list_ || !transaction) {
        return;
    }
    list_->removeObjectIfNeed(transaction);
    present_.erase(transaction.get());
}

void PlannerListIndex::removeKey(const std::string& key) {
    if (!list_) {
        return;
    }
    list_->removeObjectByPrimaryKey(key);
    // The loop walks a copy of the matches, so erasing from `present_` does not disturb it. The
    // records stay in their buckets and are filtered out from then on.
    for (const TransactionPtr& item : withKey(key)) {
        present_.erase(item.get());
    }
}

}  // namespace orv
