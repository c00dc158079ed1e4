#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace orv {

class AccountDataProvider;
class DatabaseProvider;
class Transaction;

// Finds and deletes the registered transactions that an automatic plan made for dates after
// its end date: the row is live and registered (class 0), its plan is automatic (class 2),
// the plan's periodicity has an end date, and the row's date is later than that end date.
// The rows come in the database's order. The provider is held weakly: once the profile is
// closed every operation gives its empty answer.
class ExcessAutoTransactionsService {
public:
    using TransactionList = std::vector<std::shared_ptr<Transaction>>;

    // The profile record is looked up in `accounts` (the shared profile list when none).
    explicit ExcessAutoTransactionsService(const std::shared_ptr<DatabaseProvider>& provider,
                                           std::shared_ptr<AccountDataProvider> accounts = nullptr);

    std::shared_ptr<DatabaseProvider> provider() const { return provider_.lock(); }

    bool hasExcessAutoTransaction() const;
    TransactionList excessAutoTransactions() const;
    // Makes a silent backup of the open profile, then deletes the transactions in order as a
    // user's delete does (balances, adjustments and reminders follow) and calls the completion
    // on this thread. With no provider, no transactions or no profile record only the
    // completion runs. When the backup fails nothing is deleted, the error is logged and the
    // completion is not called.
    void deleteExcessAutoTransactions(const TransactionList& transactions,
                                      const std::function<void()>& completionHandler) const;

private:
    std::weak_ptr<DatabaseProvider> provider_;
    std::shared_ptr<AccountDataProvider> accounts_;
};

}  // namespace orv
