#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class Balance;
class OBTransaction;
class Transaction;
class TransactionLogic;

// What the user set on a pending bank transaction passes to the posted transaction that
// replaces it, before the import deletes the account's pending transactions. A posted
// transaction is the form of a pending one when the sums are exactly equal, the descriptions
// are equal, the income flags of the import are equal and the posted one has no category yet.
// A pending transaction with two or more such posted transactions gives nothing to any of
// them (and logs one info line); with exactly one, that one takes its split lines (only when
// their first line has a category), its type, sums, account references, the loan parts of a
// type-6 transaction and the balance-change flag.
class OBPendingTransactionLogic {
public:
    static void setExistingCategoriesFromPendingWithNewTransactions(
        const std::vector<std::shared_ptr<OBTransaction>>& newTransactions,
        TransactionLogic& transactionLogic, const std::shared_ptr<Balance>& importTarget,
        int32_t importType);

    // Whether the new transaction is the posted form of the pending one.
    static bool isSameAsPending(const Transaction& newTransaction, const Transaction& pending);
    // Gives the pending transaction's settings to its one posted form among the new ones.
    static void copyCategoriesFromPending(
        const Transaction& pending, const std::vector<std::shared_ptr<OBTransaction>>& newTransactions);
    // The same for each pending transaction in turn (what one gave is seen by the next), with
    // the new transactions looked up by sum, description and flow instead of compared one by
    // one with every pending transaction.
    static void copyCategoriesFromPendingTransactions(
        const std::vector<std::shared_ptr<Transaction>>& pending,
        const std::vector<std::shared_ptr<OBTransaction>>& newTransactions);

private:
    // Gives `pending`'s settings to the one posted form in `candidates` (nothing for none or
    // several).
    static void copyCategoriesToCandidates(const Transaction& pending,
                                           const std::vector<Transaction*>& candidates);
};

}  // namespace orv
