#pragma once

#include <memory>
#include <vector>

#include "app/core/model/Sync.h"
#include "app/core/journal/MergeLogics.h"

namespace orv {

class BaseLogic;
class BaseObject;
class SyncLogic;
class Transaction;

// The merge of one received transaction entry. A received transaction refers to accounts, split
// categories and a plan master that must be in the profile first: the merge resolves them to
// the local records (deferring the entry while one is missing), finds a local transaction that
// stands for the received one under another key, decides with the conflict rule (a received
// copy that is not pending beats a local pending one whatever the dates) and hands the result
// to the transaction logic. It runs inside the savepoint the dispatcher opened for the entry.
class SyncTransactionMerge {
public:
    // The logics are asked for before the entry's savepoint opens.
    SyncTransactionMerge(SyncLogic& journal, std::shared_ptr<BaseLogic> transactions,
                         std::shared_ptr<BaseLogic> accounts,
                         std::shared_ptr<BaseLogic> categories);

    // Deferred (appended to the list when one is given) while a record it needs is missing,
    // RefusedByDate when the local entry is as new or newer.
    MergeOutcome syncTransaction(const SyncPtr& entry, std::shared_ptr<Transaction> existing,
                                 bool sendiCloud, std::vector<SyncPtr>* arrayForPartlyObject,
                                 bool strongDateCheck);

    // Resolves the received transaction's references to local records: Applied when all
    // resolved, NotApplied while one is missing, Failed when a category could not be made. On
    // the last attempt a missing split category is made from its embedded copy.
    MergeOutcome checkCompletePartTransaction(const std::shared_ptr<Transaction>& received,
                                              std::shared_ptr<Transaction>& existPlanObject,
                                              bool lastIteration);
    // Looks for a local transaction standing for the received one while `existTransaction` is
    // none: plan occurrence, balance adjustment, opening balance, import. False when the profile
    // closed.
    bool getExistTransaction(const std::shared_ptr<Transaction>& received,
                             std::shared_ptr<Transaction>& existTransaction,
                             const std::shared_ptr<Transaction>& existPlanObject);

    // Records added to cached lists on the way (a category made on the last attempt), for the
    // dispatcher to drop again when the entry rolls back.
    const std::vector<std::shared_ptr<BaseObject>>& addedRecords() const { return added_; }

private:
    bool profileOpen() const;

    SyncLogic& journal_;
    std::shared_ptr<BaseLogic> transactions_;
    std::shared_ptr<BaseLogic> accounts_;
    std::shared_ptr<BaseLogic> categories_;
    TransactionMergeLogic* lookups_ = nullptr;
    std::vector<std::shared_ptr<BaseObject>> added_;
};

}  // namespace orv
