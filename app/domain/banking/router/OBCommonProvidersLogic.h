#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/SynchronizedArray.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/domain/banking/router/OBBanksLogic.h"

namespace orv {

class Balance;
class OBAccountsLogic;
class OBLoadTransactionsData;
class OBLoadTransactionsStatusDelegate;
class OBTransaction;
class OBTransactionsDelegate;
class Transaction;

// The one object through which the screens and the other subsystems reach online banking.
// Each request of a bank goes to the provider of the bank's source (the first configured
// provider with that source); a request for all banks asks every provider in the configured
// order and merges the answers. Unless an operation says otherwise, a missing bank or profile,
// or a source without provider, does nothing, answers false, none or an empty list and calls no
// completion.
//
// It also owns the queue of transaction loads: callers hand it any list of accounts, it makes
// one request per bank code and hands them to their providers one at a time. The request that
// holds the slot keeps it until its provider frees it (loadNextTransactions,
// cancelLoadTransactions) or, while the requester refreshes the connection, until the
// requester continues or cancels. Testing the slot, taking the queue's first request and
// putting it into the slot are one critical section, and so are clearing the slot and starting
// the next, so that no two threads start two requests at once or lose one.
class OBCommonProvidersLogic : public OBInternalRefreshConnectionDelegate,
                               public std::enable_shared_from_this<OBCommonProvidersLogic> {
public:
    using ProviderPtr = std::shared_ptr<OBBankProviderProtocol>;
    using BankPtr = OBBankProviderProtocol::BankPtr;
    using BankList = OBBankProviderProtocol::BankList;
    using ProfilePtr = OBBankProviderProtocol::ProfilePtr;
    using BalancePtr = std::shared_ptr<Balance>;
    using DataPtr = std::shared_ptr<OBLoadTransactionsData>;
    using ConnectionsCompletion = std::function<void(const OBBankProviderProtocol::ConnectionList&,
                                                     const std::optional<fnd::Error>&)>;
    using DisconnectCompletion = std::function<void()>;

    static constexpr const char* kNoProviderMessage = "No provider for the bank's source";

    OBCommonProvidersLogic(std::vector<ProviderPtr> bankProviders,
                           std::shared_ptr<OBBanksLogic> banksLogic,
                           std::shared_ptr<OBAccountsLogic> accountsLogic,
                           std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate);

    const std::vector<ProviderPtr>& bankProviders() const { return bankProviders_; }
    const std::shared_ptr<OBBanksLogic>& banksLogic() const { return banksLogic_; }
    const std::shared_ptr<OBAccountsLogic>& accountsLogic() const { return accountsLogic_; }
    const std::shared_ptr<OBLoadTransactionsStatusDelegate>& loadingTransactionsStatusDelegate()
        const {
        return statusDelegate_;
    }

    // MARK: Providers and bank lists

    ProviderPtr providerForBankSourceWithSource(OBBankSource source) const;
    bool needsLoadBanks();
    bool needsLoadBanksFor(const std::vector<OBBankSource>& sources);
    void loadBanksWithCompletion(OBBanksLogic::LoadCompletion completion);
    void searchBanksWithName(const std::optional<std::string>& name,
                             OBBanksLogic::SearchCompletion completion);
    void searchBanksWithName(const std::optional<std::string>& name,
                             const std::vector<OBBankSource>& sources,
                             OBBanksLogic::SearchCompletion completion);
    // The same search, answered as places in the providers' lists (`OBBanksLogic::findBanks`).
    void findBanksWithName(const std::optional<std::string>& name,
                           const std::vector<OBBankSource>& sources,
                           OBBanksLogic::FindCompletion completion);
    // The same search answered at once when the providers can (`OBBanksLogic::findBanksInPlace`).
    std::optional<OBFoundBanks> findBanksInPlace(const std::optional<std::string>& name,
                                                 const std::vector<OBBankSource>& sources);
    // The first bank a provider's cache holds for the code, asked in provider order.
    BankPtr searchBankWithBankCode(const std::string& bankCode);
    // The providers' lists joined in provider order, repeats kept.
    BankList preferredBanksForProfile(const ProfilePtr& profile);
    BankList preferredBanksForProfile(const ProfilePtr& profile,
                                      const std::vector<OBBankSource>& sources);

    // MARK: Connections

    bool isBankConnectedForBank(const BankPtr& bank, const ProfilePtr& profile);
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>& connectionDelegate);
    void reconnectBankWithBank(const BankPtr& bank,
                               const std::shared_ptr<OBConnectionDelegate>& connectionDelegate);
    // Hands the link to the last provider whose scheme equals the link's exactly; whether one
    // was found.
    bool openURL(const std::string& url, const std::optional<std::string>& sourceApplication);
    void bankUsed(const BankPtr& bank, const ProfilePtr& profile);
    std::optional<std::string> connectionWithBank(const BankPtr& bank);
    // A missing bank answers at once, on the caller's thread, with "Bank is nil"; otherwise the
    // provider's first fetch runs on a user-initiated global queue and answers on its thread.
    void fetchConnectionWithBank(const BankPtr& bank,
                                 OBBankProviderProtocol::ConnectionCompletion completion);
    // Every provider's relay connections (sources 1, 2, 3), answered on the main queue: all of
    // them, or an empty list with the last error when any provider failed.
    void fetchConnectionsWithCompletion(ConnectionsCompletion completion);
    void deleteConnectionWithId(const std::string& connectionId, const BankPtr& bank,
                                OBBankProviderProtocol::DeleteCompletion completion);

    // MARK: Accounts

    // The provider's accounts of the bank, answered on the main queue.
    void loadAccountsWithBank(const BankPtr& bank,
                              OBBankProviderProtocol::AccountsCompletion completion);
    // The three disconnects do their work before they return and never call `completion`.
    void disconnectAccountFromBalance(const BalancePtr& balance, const ProfilePtr& profile,
                                      bool isRemoveConnection,
                                      const DisconnectCompletion& completion = {});
    void disconnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile,
                                const DisconnectCompletion& completion = {});
    void disconnectProviderWithSource(OBBankSource source, const ProfilePtr& profile,
                                      const DisconnectCompletion& completion = {});
    void resetLoadInfoWithProfilePrimaryKey(const std::string& profilePrimaryKey);
    void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& profilePrimaryKey);

    // MARK: Loading statuses

    void changeStatusOnBalance(const BalancePtr& balance, OBLoadTransactionsStatus status,
                               const std::optional<fnd::Error>& error);
    void changeStatusOnBalances(const std::vector<BalancePtr>& balances,
                                OBLoadTransactionsStatus status,
                                const std::optional<fnd::Error>& error);

    // MARK: Duplicates

    bool isMarkTransactionAsDuplicateSupportedForBank(const BankPtr& bank);
    void loadDuplicateTransactionsForBalance(
        const BalancePtr& balance, const OBBankProviderProtocol::IterableStatePtr& state,
        OBBankProviderProtocol::DuplicatesCompletion completion);
    // Flags the ledger transaction at the provider by the provider's id its online category
    // record keeps, and deletes it from the ledger once the provider agreed.
    void markTransactionAsDuplicateForBalance(const BalancePtr& balance,
                                              const std::shared_ptr<Transaction>& transaction,
                                              OBBankProviderProtocol::ErrorCompletion completion);
    // Removes the flag from a loaded transaction and imports it into the account once the
    // provider agreed.
    void unmarkTransactionAsDuplicateForBalance(const BalancePtr& balance,
                                                const std::shared_ptr<OBTransaction>& transaction,
                                                OBBankProviderProtocol::ErrorCompletion completion);

    // MARK: Transaction loads

    void loadTransactionsForBalances(
        const std::vector<BalancePtr>& balances, const ProfilePtr& profile, bool isReloading,
        const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate);
    // Checks every balance first: one without online account, bank or bank code makes the call
    // report and queue nothing. Then reports `waiting` for each balance and queues one request
    // per bank code, and starts the next request when none holds the slot.
    void loadTransactionsForBalances(
        const std::vector<BalancePtr>& balances, const ProfilePtr& profile, bool isReloading,
        bool isPushNotification,
        const std::shared_ptr<OBTransactionsDelegate>& transactionsDelegate);
    // The requester refreshed the current request's connection: its provider goes on, outside
    // the slot, and the next request starts.
    void continueLoadTransactions();
    // Ends the current request's accounts with the error (none allowed) and starts the next.
    void cancelLoadTransactionsWithError(const std::optional<fnd::Error>& error);
    // Ends every waiting request with `operationsCancelled`, marks the current one cancelled
    // (its provider ends it), tells every provider, and starts nothing.
    void cancelAllOperations();
    // Starts the next waiting request unless one holds the slot. A request whose source has no
    // provider never takes the slot: its accounts end with `unknown` "No provider for the
    // bank's source" and the one after it starts. A Plaid request is handed over without
    // keeping the slot, and the one after it starts at once.
    void startNextLoadTransactions();

    // OBInternalRefreshConnectionDelegate
    // The request keeps the slot while its requester refreshes the connection.
    void refreshConnectionWithRedirectUrl(const DataPtr& data,
                                          const std::string& redirectUrl) override;
    // Frees the slot when the request holds it, starts the next, and asks the requester.
    void refreshConnectionWithLinkToken(const DataPtr& data, const std::string& linkToken) override;
    // Ends the request's accounts with the error; frees the slot only when this request holds
    // it; starts the next.
    void cancelLoadTransactions(const DataPtr& data, const fnd::Error& error) override;
    void loadNextTransactions() override;

    // The request holding the slot, and the waiting ones (first in, first out).
    DataPtr currentLoadTransactionsData() const;
    std::vector<DataPtr> waitingLoadTransactionsData() const;

private:
    ProviderPtr providerOfBank(const BankPtr& bank) const;
    ProviderPtr providerOfBalance(const BalancePtr& balance) const;
    std::vector<ProviderPtr> providersOf(const std::vector<OBBankSource>& sources) const;
    void reportEnded(const DataPtr& data, const std::optional<fnd::Error>& error);

    std::vector<ProviderPtr> bankProviders_;
    std::shared_ptr<OBBanksLogic> banksLogic_;
    std::shared_ptr<OBAccountsLogic> accountsLogic_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate_;
    std::shared_ptr<SynchronizedArray<DataPtr>> loadTransactionsQueue_;
    // Guards the slot and every step that reads or changes the queue together with it.
    mutable std::mutex slotMutex_;
    DataPtr currentLoadTransactionsData_;
};

}  // namespace orv
