#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"

namespace fnd {
class Operation;
}  // namespace fnd

namespace orv {

// Receives the results of transaction searches.
class TransactionLogicDelegate {
public:
    virtual ~TransactionLogicDelegate() = default;
    // The transactions a search found, newest first; none for an empty search text. Handed over
    // by value so a receiver keeps the list without copying it.
    virtual void searchCompleted(std::optional<std::vector<std::shared_ptr<Transaction>>> found) = 0;
};

// The search box of the transaction logic (TransactionSearch.cpp).
//
// A text is matched against the transactions' description and check number (LIKE, letter case
// ignored, the text's own "%", "_" and "\" literal), their amounts (a number read from the
// start of the text in the settings' locale), and the names of the transaction types,
// categories (with their children, one level), accounts and payees whose transactions then
// count. Registered and imported transactions, and with `includePlanned` planned and automatic
// ones, live only; each once, newest first (equal dates by key). A found plan gives its overdue
// occurrences up to one second before now and its next one, never its own row.
class TransactionSearch : public TransactionCollaborator {
public:
    // Cancels every queued and running search, then queues this one on the logic's
    // searchTransactionsQueue; unless it was cancelled, the delegate hears its result on the
    // main operation queue (none for an empty text).
    void searchTransactions(const std::string& text, bool includePlanned = false);
    // The search itself, on the caller's thread; none for an empty text, or once `operation`
    // is cancelled (checked after every row and statement).
    std::optional<TransactionList> searchTransactions(const std::string& text,
                                                      const fnd::Operation* operation,
                                                      bool includePlanned);
    // Cancels every queued and running search; records handed to releaseOnSearchQueue are still
    // let go of there.
    void cancelSearch();

    // Lets go of records a receiver no longer shows on the search queue, after what is queued
    // there. A search's records are made on that queue's thread and are freed best there and
    // not beside a running search: freed on another thread meanwhile, each free and each of the
    // search's allocations wait for the same allocator lock: both took two to three times as long.
    // A release that a newer search cancels happens at the end of that search, after its result
    // was handed on.
    void releaseOnSearchQueue(TransactionList records);

    // The screen that searched last; held weakly, so that a screen closed while its search runs
    // hears nothing. Read from the search queue, so guarded.
    std::shared_ptr<TransactionLogicDelegate> delegate() const;
    void setDelegate(std::weak_ptr<TransactionLogicDelegate> delegate);

protected:
    explicit TransactionSearch(TransactionLogic& logic) : TransactionCollaborator(logic) {}

private:
    // Queues an operation that lets go of the held records.
    void queueRelease();
    // Lets go of the held records on the calling thread.
    void releaseHeld();

    mutable std::mutex delegateMutex_;
    std::weak_ptr<TransactionLogicDelegate> delegate_;
    std::mutex releaseMutex_;
    std::vector<TransactionList> heldForRelease_;
};

}  // namespace orv
