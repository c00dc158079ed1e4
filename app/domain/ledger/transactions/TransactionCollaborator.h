#pragma once

#include <memory>
#include <vector>

namespace orv {

class Transaction;
class TransactionLogic;

// The base of the collaborators TransactionLogic is made of (search, feeds, planner lists,
// suggestions ...). Each collaborator holds what its own section owns and reaches the shared
// core of the logic - the profile's database, the object cache, the locks and queues - through
// `logic_`. TransactionLogic derives from each of them publicly, so a collaborator's member is
// called on the logic like one of its own (`logic->searchTransactions(text)`); nothing else
// makes one.
class TransactionCollaborator {
public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = std::vector<TransactionPtr>;

    TransactionCollaborator(const TransactionCollaborator&) = delete;
    TransactionCollaborator& operator=(const TransactionCollaborator&) = delete;

protected:
    // Made by the logic's constructor, before the logic itself is made: `logic_` is not used
    // until the logic is.
    explicit TransactionCollaborator(TransactionLogic& logic) : logic_(logic) {}
    ~TransactionCollaborator() = default;

    TransactionLogic& logic_;
};

}  // namespace orv
