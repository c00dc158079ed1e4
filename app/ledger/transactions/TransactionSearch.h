#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/ledger/transactions/TransactionCollaborator.h"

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
    void cancelSearch();

    // The screen that searched last; held weakly, so that a screen closed while its search runs
    // hears nothing. Read from the search queue, so guarded.
    std::shared_ptr<TransactionLogicDelegate> delegate() const;
    void setDelegate(std::weak_ptr<TransactionLogicDelegate> delegate);

protected:
    explicit TransactionSearch(TransactionLogic& logic) : TransactionCollaborator(logic) {}

private:
    mutable std::mutex delegateMutex_;
    std::weak_ptr<TransactionLogicDelegate> delegate_;
};

}  // namespace orv
