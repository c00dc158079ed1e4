#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/providers/OBFoundBanks.h"
#include "platform/foundation/Error.h"

namespace orv {

class Balance;
class OBConnectionDelegate;
class OBLoadTransactionsData;
class OBTransaction;
class OVAPIOnlineBankingConnection;
class UserAccount;
namespace banking {
class OBAccount;
class OBBank;
}  // namespace banking

// A provider's own paging state, handed from one page of duplicate transactions to the next;
// callers pass it back unchanged.
class OBIterableStateProtocol {
public:
    virtual ~OBIterableStateProtocol() = default;
};

// The interface of a bank provider (Salt Edge, Salt Edge Partners, Plaid): the router sends
// every online-banking request of a bank to the provider of its source through it. Its 33
// operations are declared in the interface's slot order.
//
// The load protocol: the router calls loadTransactionsWithData off the main thread with the
// request it has made current; the provider reports every status change to the status
// delegate, frees the slot through the router (cancelLoadTransactions when the request failed,
// else loadNextTransactions) as soon as the request no longer needs it, and tells the request's
// requester when the load has ended. A refresh the connection needs goes through the router;
// the requester's continueLoadTransactions reaches continueLoadTransactionsWithData. After
// cancelAllOperations a provider neither frees the slot nor asks for a refresh for the
// cancelled request.
class OBBankProviderProtocol {
public:
    using BankPtr = std::shared_ptr<banking::OBBank>;
    using BankList = std::vector<BankPtr>;
    using ConnectionPtr = std::shared_ptr<OVAPIOnlineBankingConnection>;
    using ConnectionList = std::vector<ConnectionPtr>;
    using ProfilePtr = std::shared_ptr<UserAccount>;
    using TransactionList = std::vector<std::shared_ptr<OBTransaction>>;
    using IterableStatePtr = std::shared_ptr<OBIterableStateProtocol>;

    using BanksCompletion =
        std::function<void(const std::optional<BankList>&, const std::optional<fnd::Error>&)>;
    // Takes the found banks over: a search's list moves on instead of being copied.
    using SearchCompletion = std::function<void(BankList)>;
    using FindCompletion = std::function<void(OBFoundBanks)>;
    using ConnectionCompletion =
        std::function<void(const ConnectionPtr&, const std::optional<fnd::Error>&)>;
    using AccountsCompletion =
        std::function<void(const std::optional<std::vector<std::shared_ptr<banking::OBAccount>>>&,
                           const std::optional<fnd::Error>&)>;
    using DuplicatesCompletion =
        std::function<void(const std::optional<TransactionList>&, const IterableStatePtr&,
                           const std::optional<fnd::Error>&)>;
    using ErrorCompletion = std::function<void(const std::optional<fnd::Error>&)>;
    using ConnectionsCompletion =
        std::function<void(const std::optional<ConnectionList>&, const std::optional<fnd::Error>&)>;
    using DeleteCompletion = std::function<void(bool, const std::optional<fnd::Error>&)>;

    virtual ~OBBankProviderProtocol() = default;

    // 1. The scheme of the provider's callback links (the router hands a link to the provider
    // whose scheme equals the link's exactly).
    virtual std::string customUrlScheme() const = 0;
    // 2. The source it serves; unique among the configured providers.
    virtual OBBankSource providerSourceType() const = 0;
    // 3, 4. The delegate of the connect flow in progress (kept weakly; screens clear it).
    virtual std::shared_ptr<OBConnectionDelegate> connectionDelegate() const = 0;
    virtual void setConnectionDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate) = 0;
    // 5. The cached bank list is due for an update (a failed load leaves it due).
    virtual bool needsLoadBanks() const = 0;
    // 6. Loads the bank list; the completion runs once.
    virtual void loadBanksWithCompletion(BanksCompletion completion) = 0;
    // 7. Searches the loaded list; the completion runs once.
    virtual void searchBanksWithName(const std::string& name, SearchCompletion completion) = 0;
    // The same search answered as places in the lists that hold the banks (what a screen
    // listing thousands of them takes). By default the list searchBanksWithName answers, kept
    // whole; a provider that searches an index of its own answers from it.
    virtual void findBanksWithName(const std::string& name, FindCompletion completion) {
        searchBanksWithName(name, [completion = std::move(completion)](BankList banks) {
            completion(OBFoundBanks::holding(std::move(banks)));
        });
    }
    // findBanksWithName answers before it returns, quickly enough for the screen's thread (the
    // list is cached and its index made): the router then asks on the caller's thread.
    virtual bool findsBanksInPlace() { return false; }
    // 8. A bank of the cached list, without loading.
    virtual BankPtr searchBankFromCacheWithBankCode(const std::string& bankCode) = 0;
    // 9. The banks the user picked before in the profile.
    virtual BankList preferredBanksForProfile(const ProfilePtr& profile) = 0;
    // 10. A connection of the bank is stored for the profile and the signed-in user.
    virtual bool isBankConnectedForBank(const BankPtr& bank, const ProfilePtr& profile) = 0;
    // 11, 12. A new connection, or new credentials for the stored one; the delegate hears the
    // outcome.
    virtual void connectBankWithBank(const BankPtr& bank,
                                     const std::shared_ptr<OBConnectionDelegate>& delegate) = 0;
    virtual void reconnectBankWithBank(const BankPtr& bank,
                                       const std::shared_ptr<OBConnectionDelegate>& delegate) = 0;
    // 13. A callback link of the provider's scheme.
    virtual void openUrlWithUrl(const std::string& url,
                                const std::optional<std::string>& sourceApplication) = 0;
    // 14. The connect flow goes on in the profile (the bank joins its preferred banks).
    virtual void continueConnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile) = 0;
    // 15. The flow was abandoned: the connection id held but not stored is forgotten.
    virtual void cancelConnectBankWithBank(const BankPtr& bank) = 0;
    // 16, 17. An account of the profile is (no longer) bound to the bank: the connection id is
    // stored (removed) for the profile and the signed-in user.
    virtual void bankUsedWithBank(const BankPtr& bank, const ProfilePtr& profile) = 0;
    virtual void bankUnusedWithBank(const BankPtr& bank, const ProfilePtr& profile) = 0;
    // 18. Fetches a connection and reports it to the delegate; attempts count from 0.
    virtual void fetchConnection(const std::optional<std::string>& connectionId,
                                 const std::shared_ptr<OBConnectionDelegate>& delegate,
                                 int64_t attemptNumber) = 0;
    // 19. The relay's connection record of the bank; the completion runs once.
    virtual void fetchConnectionWithBank(const BankPtr& bank, int64_t attemptNumber,
                                         ConnectionCompletion completion) = 0;
    // 20. The stored connection id of the bank (open profile, signed-in user).
    virtual std::optional<std::string> connectionWithBank(const BankPtr& bank) = 0;
    // 21. Forgets the account's load cursors, last load date and partial flags.
    virtual void disconnectAccountWithAccount(const std::shared_ptr<banking::OBAccount>& account,
                                              const ProfilePtr& profile) = 0;
    // 22. Forgets every load cursor, load date and partial flag of the profile.
    virtual void removeDataWithProfilePrimaryKey(const std::string& profilePrimaryKey) = 0;
    // 23. Removes the connection ids the provider stores for the profile.
    virtual void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string& profilePrimaryKey) = 0;
    // 24. The bank's online accounts; the completion runs once.
    virtual void loadAccountsWithBank(const BankPtr& bank, bool isReloading,
                                      AccountsCompletion completion) = 0;
    // 25, 26. Runs one queued load; resumes one that waited for a connection refresh.
    virtual void loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) = 0;
    virtual void continueLoadTransactionsWithData(
        const std::shared_ptr<OBLoadTransactionsData>& data) = 0;
    // 27. Stops every running load operation.
    virtual void cancelAllOperations() = 0;
    // 28 to 31. Transactions the provider flags as duplicates.
    virtual bool isMarkTransactionAsDuplicateSupported() const = 0;
    virtual void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>& balance,
                                                     const IterableStatePtr& iterableState,
                                                     DuplicatesCompletion completion) = 0;
    virtual void markTransactionAsDuplicateForBalance(
        const std::shared_ptr<Balance>& balance, const std::vector<std::string>& transactionIdentifiers,
        ErrorCompletion completion) = 0;
    virtual void unmarkTransactionAsDuplicateForBalance(
        const std::shared_ptr<Balance>& balance, const std::vector<std::string>& transactionIdentifiers,
        ErrorCompletion completion) = 0;
    // 32. The relay's connection records of this provider for the signed-in user.
    virtual void loadConnectionsWithCompletion(ConnectionsCompletion completion) = 0;
    // 33. Deletes the connection at the relay.
    virtual void deleteConnectionWithId(const std::string& connectionId, const BankPtr& bank,
                                        DeleteCompletion completion) = 0;

    // The first fetch of a bank's connection: attempt 0, connection and error passed through
    // unchanged on the provider's thread.
    void fetchConnectionFirstAttempt(const BankPtr& bank, ConnectionCompletion completion);
    // The first fetch of a connection reported to `delegate`: attempt 0.
    void fetchConnectionFirstAttempt(const std::optional<std::string>& connectionId,
                                     const std::shared_ptr<OBConnectionDelegate>& delegate);
};

}  // namespace orv
