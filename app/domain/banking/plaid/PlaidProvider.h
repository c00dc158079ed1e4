#pragma once

// The bank provider of bank source 3 (Plaid). A connection is a Plaid item: connecting asks the
// relay for a link token, has the connection delegate run Link with it, reuses an item already
// listed for the chosen institution or exchanges Link's public token for a new item id. Renewal
// runs Link in update mode for the stored item. The item ids live per profile and signed-in user
// in the logins store ("Plaid") and, for the open profile, in the logins cache. Loads check the
// item at the relay, store its id and hand the accounts to the load logic inside the background
// task "LoadPlaidTransactions"; an item that needs the user asks the router for a renewal.
//
// No lock and no queue of its own: relay replies arrive on the client's threads; failures of a
// connect or renewal, the renewal's Link request and every answer of fetchConnection move to the
// main queue.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "platform/foundation/Error.h"

namespace orv {

class BackgroundTaskManager;
class CloudAccountSession;
class OBInternalRefreshConnectionDelegate;
class OBLoadTransactionsStatusDelegate;
class OBLoginsCache;
class OBLoginsDataManagerV2;
class OBTransactionDataManager;
class OVAPIClientProtocol;
class PlaidBanksLogic;
class PlaidLoadTransactionsLogic;

class PlaidProvider : public OBBankProviderProtocol, public std::enable_shared_from_this<PlaidProvider> {
public:
    using LinkTokenCompletion =
        std::function<void(const std::optional<std::string>& linkToken, const std::optional<fnd::Error>& error)>;

    static constexpr const char* kBackgroundTaskName = "LoadPlaidTransactions";
    static constexpr const char* kProviderName = "Plaid";
    static constexpr const char* kUserNotFoundType = "ObBase/PlaidUserNotFound";
    static constexpr const char* kMutationErrorCode = "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION";
    // Restarts of one load record after the mutation error; the next one's error stands.
    static constexpr int kMaximumMutationRestarts = 3;
    static constexpr const char* kNotConfiguredMessage = "Plaid is not configured";

    // What the provider reaches outside itself; empty members take the shared ones.
    struct Environment {
        std::shared_ptr<OVAPIClientProtocol> apiClient;
        std::shared_ptr<BackgroundTaskManager> backgroundTasks;
        // The open profile's key, "" without one.
        std::function<std::string()> openProfileKey;
        // Whether the Link pages have an address ("PLAID_LINK_HOST").
        std::function<bool()> linkConfigured;
        // "PLAID_CUSTOM_URL_SCHEME" of the information list.
        std::function<std::string()> customUrlScheme;
    };

    // Makes the provider and makes it its load logic's bank provider.
    static std::shared_ptr<PlaidProvider> create(
        std::shared_ptr<CloudAccountSession> ovcAuth,
        std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
        std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
        std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
        std::shared_ptr<PlaidLoadTransactionsLogic> loadTransactionsLogic,
        std::shared_ptr<PlaidBanksLogic> plaidBanksLogic, OBPlaidHelper plaidHelper, Environment environment = {});

    PlaidProvider(std::shared_ptr<CloudAccountSession> ovcAuth,
                  std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
                  std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
                  std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                  std::shared_ptr<PlaidLoadTransactionsLogic> loadTransactionsLogic,
                  std::shared_ptr<PlaidBanksLogic> plaidBanksLogic, OBPlaidHelper plaidHelper,
                  Environment environment);
    ~PlaidProvider() override;

    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const { return loginsDataManager_; }
    const std::shared_ptr<PlaidBanksLogic>& plaidBanksLogic() const { return plaidBanksLogic_; }
    const std::shared_ptr<PlaidLoadTransactionsLogic>& loadTransactionsLogic() const { return loadTransactionsLogic_; }
    const OBPlaidHelper& plaidHelper() const { return plaidHelper_; }

    // The router; kept weakly (the configuration owns router and providers).
    std::shared_ptr<OBInternalRefreshConnectionDelegate> refreshConnectionDelegate() const;
    void setRefreshConnectionDelegate(const std::shared_ptr<OBInternalRefreshConnectionDelegate>& delegate);
    // The item ids of the open profile; replaced on every profile change.
    std::shared_ptr<OBLoginsCache> loginsCache() const;
    void setLoginsCache(std::shared_ptr<OBLoginsCache> cache);
    // The account filter of the accounts requests; emptied when a connect reuses a listed item.
    std::vector<std::string> accountIDs() const;

    // The relay's item of the bank's institution; every answer on the main queue. An item that
    // is not active comes with connectionInactive or connectionCannotBeRefreshed.
    void fetchConnection(const BankPtr& bank, ConnectionCompletion completion);
    // A link token in update mode for the item; answered on the reply's thread.
    void refreshConnection(const std::string& itemId, LinkTokenCompletion completion);
    // Registers the webhook of each item, in order; nothing waits or is told.
    void updateWebHook(const std::vector<std::string>& itemIds);
    // The user's Plaid items ("ObBase/PlaidUserNotFound": none); on the reply's thread.
    void loadConnections(ConnectionsCompletion completion);

    // The signed-in user's id, "" when nobody is signed in.
    std::string userId() const;

    // OBBankProviderProtocol
    std::string customUrlScheme() const override;
    OBBankSource providerSourceType() const override { return OBBankHelper::kPlaid; }
    std::shared_ptr<OBConnectionDelegate> connectionDelegate() const override;
    void setConnectionDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    bool needsLoadBanks() const override;
    void loadBanksWithCompletion(BanksCompletion completion) override;
    void searchBanksWithName(const std::string& name, SearchCompletion completion) override;
    void findBanksWithName(const std::string& name, FindCompletion completion) override;
    bool findsBanksInPlace() override;
    BankPtr searchBankFromCacheWithBankCode(const std::string& bankCode) override;
    BankList preferredBanksForProfile(const ProfilePtr& profile) override;
    bool isBankConnectedForBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void connectBankWithBank(const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void reconnectBankWithBank(const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void openUrlWithUrl(const std::string&, const std::optional<std::string>&) override {}
    void continueConnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void cancelConnectBankWithBank(const BankPtr&) override {}
    void bankUsedWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void bankUnusedWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void fetchConnection(const std::optional<std::string>&, const std::shared_ptr<OBConnectionDelegate>&,
                         int64_t) override {}
    void fetchConnectionWithBank(const BankPtr& bank, int64_t attemptNumber, ConnectionCompletion completion) override;
    std::optional<std::string> connectionWithBank(const BankPtr& bank) override;
    void disconnectAccountWithAccount(const std::shared_ptr<banking::OBAccount>&, const ProfilePtr&) override {}
    void removeDataWithProfilePrimaryKey(const std::string&) override {}
    void cleanNotUsedConnectionsWithProfilePrimaryKey(const std::string&) override {}
    void loadAccountsWithBank(const BankPtr& bank, bool isReloading, AccountsCompletion completion) override;
    void loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) override;
    void continueLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) override;
    void cancelAllOperations() override {}
    bool isMarkTransactionAsDuplicateSupported() const override { return false; }
    // Plaid marks no duplicates: these never call their completion.
    void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>&, const IterableStatePtr&,
                                             DuplicatesCompletion) override {}
    void markTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&, const std::vector<std::string>&,
                                              ErrorCompletion) override {}
    void unmarkTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&, const std::vector<std::string>&,
                                                ErrorCompletion) override {}
    void loadConnectionsWithCompletion(ConnectionsCompletion completion) override;
    void deleteConnectionWithId(const std::string& connectionId, const BankPtr& bank,
                                DeleteCompletion completion) override;

private:
    void linkCompletionOfConnect(const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate,
                                 const std::string& publicToken, const std::string& institutionId,
                                 const std::string& institutionName);
    void addPreferredBank(const std::string& bankCode);
    void loadAccounts(const BankPtr& bank, bool isReloading, bool afterDateFallback, AccountsCompletion completion);
    void startLoad(const std::shared_ptr<OBLoadTransactionsData>& data, int restarts);
    void activateConnection(const BankPtr& bank, const ProfilePtr& profile, const ConnectionPtr& connection,
                            const std::optional<fnd::Error>& error, ErrorCompletion completion);
    void loadEndedEarly(const std::shared_ptr<OBLoadTransactionsData>& data, const fnd::Error& error);
    void runLoad(const std::shared_ptr<OBLoadTransactionsData>& data, int restarts);
    // Status 6 with `error` for every balance of the load, told to the requester too.
    void endBalances(const std::shared_ptr<OBLoadTransactionsData>& data, const std::optional<fnd::Error>& error,
                     bool endLoad);
    std::shared_ptr<OVAPIClientProtocol> client() const;

    std::shared_ptr<CloudAccountSession> ovcAuth_;
    std::shared_ptr<PlaidBanksLogic> plaidBanksLogic_;
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<PlaidLoadTransactionsLogic> loadTransactionsLogic_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate_;
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager_;
    OBPlaidHelper plaidHelper_;
    Environment environment_;

    mutable std::mutex mutex_;
    std::weak_ptr<OBConnectionDelegate> connectionDelegate_;
    std::weak_ptr<OBInternalRefreshConnectionDelegate> refreshConnectionDelegate_;
    std::shared_ptr<OBLoginsCache> loginsCache_;
    std::vector<std::string> accountIDs_;
};

}  // namespace orv
