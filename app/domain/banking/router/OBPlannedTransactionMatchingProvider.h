#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBTransactionsDelegate.h"

namespace fnd {
class Calendar;
class OperationQueue;
}

namespace orv {

namespace matching_detail {
struct PlannedFacts;
}

class AccountDataProvider;
class Balance;
class BalanceLogic;
class OBCommonProvidersLogic;
class Transaction;
class TransactionLogic;

// The data of settling a planned occurrence (a bill of the planner) on an account bound to an
// online account with a transaction the bank already delivered: rated suggestions near the
// planned date, the other recent bank transactions that fit, a debounced text search among
// them, a fresh load from the bank, and the combined transaction, the bank transaction
// rewritten as the paid occurrence of the plan. Saves nothing itself except the deletion of the
// planned occurrence (skipCombineTransactions); the transaction editor saves the combination.
class OBPlannedTransactionMatchingProvider
    : public OBTransactionsDelegate,
      public std::enable_shared_from_this<OBPlannedTransactionMatchingProvider> {
public:
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = std::vector<TransactionPtr>;
    using BalancePtr = std::shared_ptr<Balance>;
    using LoadCompletion =
        std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    using SearchCompletion = std::function<void(const TransactionList&)>;

    static constexpr double kSearchDelaySeconds = 0.3;
    static constexpr int64_t kSuggestionDays = 10;
    static constexpr int64_t kOtherDays = 60;
    static constexpr double kSuggestionRating = 2;

    // What the flow reaches beyond the ledger: the router, the profile list and the profile's
    // account logic for a fresh load, and the application's requester, to which the load's
    // messages are forwarded.
    struct Services {
        std::shared_ptr<OBCommonProvidersLogic> providersLogic;
        std::shared_ptr<AccountDataProvider> accountDataProvider;
        std::shared_ptr<BalanceLogic> balanceLogic;
        std::weak_ptr<OBTransactionsDelegate> applicationRequester;
    };

    static std::shared_ptr<OBPlannedTransactionMatchingProvider> initWithPlannedTransaction(
        TransactionPtr plannedTransaction, std::shared_ptr<TransactionLogic> transactionLogic,
        Services services = {});
    ~OBPlannedTransactionMatchingProvider() override;

    const TransactionPtr& plannedTransaction() const { return plannedTransaction_; }
    const std::shared_ptr<TransactionLogic>& transactionLogic() const { return transactionLogic_; }
    const std::shared_ptr<fnd::OperationQueue>& searchQueue() const { return searchQueue_; }
    // The planned transaction's only online-banking account, when it touches exactly one.
    const BalancePtr& singleOnlineBankingBalance() const { return singleOnlineBankingBalance_; }

    // Bank transactions of the planned one's online accounts within 10 days of the planned
    // date that can settle it and rate 2 or more: best first, then newest.
    TransactionList fetchSuggestedTransactions();
    // Those of the last 60 days up to today that can settle it, newest first.
    TransactionList fetchOtherTransactions();
    // Cancels the previous search and starts this one 0.3 s later on the main queue's run loop,
    // on the search queue; the completion hears the matching results there, unless cancelled.
    void searchTransactionsWithText(const std::string& text, SearchCompletion completionBlock);
    void cancelSearchTransactions();
    // Loads the bank's new transactions of the single online account (and the other loadable
    // accounts of its bank); the completion hears the end of the load. Without a loadable
    // single account it is called at once with false and no error.
    void loadTransactionsForOnlineBankingBalance(LoadCompletion completionBlock);
    // A new transaction: the bank transaction as the paid occurrence of the plan.
    TransactionPtr combinedPlannedTransactionWithOnlineBankingTransaction(
        const TransactionPtr& bankTransaction);
    // Deletes the planned occurrence alone.
    bool skipCombineTransactions();

    static double calculateSuggestionRatingOfTransaction(const Transaction& bankTransaction,
                                                         const Transaction& plannedTransaction);
    static bool isTransactionMatchingToPlannedTransaction(const Transaction& bankTransaction,
                                                          const Transaction& plannedTransaction);
    // The account on the income or the outgo side of the transaction, by its type.
    static BalancePtr balanceFromTransaction(const Transaction& transaction, bool isIncome);

    // OBTransactionsDelegate: forwarded to the application's requester; the end of the whole
    // load also calls and clears the stored completion.
    void didFinishLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data,
                                           const std::optional<fnd::Error>& error) override;
    void didFinishLoadTransactionsWithBalance(const std::shared_ptr<Balance>& balance,
                                              const std::optional<fnd::Error>& error) override;
    void needsRefreshConnectionWithDataRedirectUrl(
        const std::shared_ptr<OBLoadTransactionsData>& data,
        const std::string& redirectUrl) override;
    void needsRefreshConnectionWithDataLinkToken(
        const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& linkToken) override;

    OBPlannedTransactionMatchingProvider(TransactionPtr plannedTransaction,
                                         std::shared_ptr<TransactionLogic> transactionLogic,
                                         Services services);

private:
    TransactionList matchingTransactionsFrom(int64_t daysBefore, int64_t daysAfter,
                                             const std::optional<double>& center);
    // The rating of a bank transaction against a planned bill whose facts were read once.
    static double ratingAgainst(const Transaction& bankTransaction,
                                const matching_detail::PlannedFacts& planned,
                                const fnd::Calendar& calendar);

    TransactionPtr plannedTransaction_;
    std::shared_ptr<TransactionLogic> transactionLogic_;
    Services services_;
    std::shared_ptr<fnd::OperationQueue> searchQueue_;
    BalancePtr singleOnlineBankingBalance_;
    std::mutex mutex_;
    LoadCompletion loadTransactionsCompletionBlock_;
    // Bumped by every cancel: a scheduled start of an older number does nothing.
    std::shared_ptr<std::atomic<uint64_t>> searchGeneration_ =
        std::make_shared<std::atomic<uint64_t>>(0);
};

}  // namespace orv
