/*
 * Answers look-ups over a shared list of objects, either by walking a snapshot of it or from
 * buckets filled on first use. Each look-up asks built() which way to go, and the first one on an
 * indexed list fills the buckets through enter(). Taking a record out only erases its address from
 * present_; its bucket entries stay, and present() filters them out of the answers. Those entries
 * own their records, so a removed record's address cannot be taken by a new one while the index
 * lives.
 */
#include "app/domain/ledger/transactions/PlannerListIndex.h"

#include <cmath>
#include <limits>

#include "app/core/model/Transaction.h"

namespace orv {

PlannerListIndex::PlannerListIndex(BaseLogic::ObjectArrayPtr list, bool indexed)
    : list_(std::move(list)), indexed_(indexed) {}

bool PlannerListIndex::built() const {
    if (!indexed_ || !list_) {
        return false;
    }
    if (!built_) {
        built_ = true;
        for (const auto& object : list_->snapshot()) {
            if (auto transaction = std::dynamic_pointer_cast<Transaction>(object)) {
                enter(transaction);
            }
        }
    }
    return true;
}

template <typename Picks>
PlannerListIndex::TransactionList PlannerListIndex::walk(Picks picks) const {
    TransactionList found;
    if (!list_) {
        return found;
    }
    for (const auto& object : list_->snapshot()) {
        auto transaction = std::dynamic_pointer_cast<Transaction>(object);
        if (transaction && picks(*transaction)) {
            found.push_back(std::move(transaction));
        }
    }
    return found;
}

int64_t PlannerListIndex::secondsOf(const std::optional<fnd::Date>& date) {
    if (!date) {
        return std::numeric_limits<int64_t>::min();
    }
    // Rounds down rather than towards zero, so that every bucket spans one second on both sides of
    // 1970: 200.5 gives 200 and -0.5 gives -1, where the cast alone would put -0.5 and 0.5
    // together in 0.
    return static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
}

// The fields are read once, here: a record whose key, plan key, date or registration changes later
// stays in the buckets of its old values.
void PlannerListIndex::enter(const TransactionPtr& transaction) const {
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
    if (!built()) {
        return walk([&key](const Transaction& item) { return item.primaryKey() == key; });
    }
    // Uses find() because operator[] would leave an empty bucket behind for each unknown key; a
    // missing bucket goes to present() as null and gives an empty answer.
    const auto found = byKey_.find(key);
    return present(found == byKey_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::withPlanKey(const std::string& planKey) const {
    if (!built()) {
        return walk([&planKey](const Transaction& item) {
            return item.planPrimaryKey().value_or(std::string()) == planKey;
        });
    }
    const auto found = byPlanKey_.find(planKey);
    return present(found == byPlanKey_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::withPlanKeyAt(
    const std::string& planKey, const std::optional<fnd::Date>& date) const {
    if (!built()) {
        const int64_t seconds = secondsOf(date);
        return walk([&planKey, seconds](const Transaction& item) {
            return item.planPrimaryKey().value_or(std::string()) == planKey &&
                   secondsOf(item.date()) == seconds;
        });
    }
    const auto found = byPlanKeyAt_.find({planKey, secondsOf(date)});
    return present(found == byPlanKeyAt_.end() ? nullptr : &found->second);
}

PlannerListIndex::TransactionList PlannerListIndex::registered() const {
    if (!built()) {
        return walk([](const Transaction& item) { return item.isRegistered(); });
    }
    return present(&registered_);
}

void PlannerListIndex::add(const TransactionPtr& transaction) {
    if (!list_ || !transaction) {
        return;
    }
    list_->addObjectIfNeed(transaction);
    // Before the first look-up only the list is changed, since the snapshot that later fills the
    // buckets reads the list as it then is.
    if (!built_ || present_.count(transaction.get()) != 0) {
        return;
    }
    // Listed again, the record displaces the other records of its key.
    for (const TransactionPtr& item : withKey(transaction->primaryKey())) {
        present_.erase(item.get());
    }
    // Must follow the loop: entered earlier, the record would be among those withKey() returns and
    // would be erased with them.
    enter(transaction);
}

void PlannerListIndex::remove(const TransactionPtr& transaction) {
    if (!list_ || !transaction) {
        return;
    }
    list_->removeObjectIfNeed(transaction);
    if (built_) {
        // Goes by address, so another record with the same key stays present, and erasing one that
        // is not there does nothing.
        present_.erase(transaction.get());
    }
}

void PlannerListIndex::removeKey(const std::string& key) {
    if (!list_) {
        return;
    }
    if (!built_) {
        list_->removeObjectByPrimaryKey(key);
        return;
    }
    for (const TransactionPtr& item : withKey(key)) {
        present_.erase(item.get());
    }
    list_->removeObjectByPrimaryKey(key);
}

}  // namespace orv
