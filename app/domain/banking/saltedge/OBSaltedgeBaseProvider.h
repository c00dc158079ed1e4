#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeConnectionObserverDelegate.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeObserveConnectionTask.h"
#include "platform/foundation/Error.h"

namespace orv {

class CloudAccountSession;
class OBBanksMigrationLogic;
class OBBanksMigrationProvider;
class OBInternalRefreshConnectionDelegate;
class OBLoadTransactionsStatusDelegate;
class OBLoginsCache;
class OBLoginsDataManagerV2;
class OBSaltedgeBanksLogic;
class OBSaltedgeLoadTransactionsLogic;
class OBTransactionDataManager;
class OVAPIClientProtocol;
class OVAPIRequestProtocol;
class OVAPIResponse;
class OVSaltedgeProvider;

// The bank provider of both Salt Edge sources: bank lists, stored connection ids, the connect
// flow (a listed connection is reconnected, otherwise a new Connect session opens; the page's
// callback link is fetched until the connection is ready) and the three-stage transaction load
// (check the connection and refresh it when due, wait for Salt Edge to gather it, load and
// import inside a background task). A subclass names its source, its callback scheme and the
// three relay calls that open a Connect page. Every call goes to the maker's relay.
class OBSaltedgeBaseProvider : public OBBankProviderProtocol,
                               public OBSaltedgeConnectionObserverDelegate,
                               public std::enable_shared_from_this<OBSaltedgeBaseProvider> {
public:
    using BankRecordCompletion = std::function<void(const std::shared_ptr<OVSaltedgeProvider>&,
                                                    const std::optional<fnd::Error>&)>;
    using ConnectionListCompletion =
        std::function<void(const std::optional<ConnectionList>&, const std::optional<fnd::Error>&)>;
    using UrlCompletion = std::function<void(const std::optional<std::string>& url,
                                             const std::optional<fnd::Error>&)>;

    static constexpr int64_t kAttemptLimit = 10;
    static constexpr double kRetryDelay = 5;
    static constexpr const char* kBackgroundTaskName = "LoadSaltedgeTransactions";

    // `ovcAuth` none: the shared account session at each use. `environment`: where the relay
    // calls go (the shared cloud service's client unless given). The provider becomes the load
    // logic's `bankProvider` (`didInit`, once the shared pointer exists).
    OBSaltedgeBaseProvider(
        std::shared_ptr<CloudAccountSession> ovcAuth,
        std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
        std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
        OBSaltedgeHelper saltedgeHelper, std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
        std::shared_ptr<OBSaltedgeLoadTransactionsLogic> loadTransactionsLogic,
        std::shared_ptr<OBSaltedgeBanksLogic> saltedgeBanksLogic,
        OBSaltedgeLoadingEnvironment environment = {});
    ~OBSaltedgeBaseProvider() override;

    // Makes a provider and hooks it to its load logic.
    template <typename T, typename... Args>
    static std::shared_ptr<T> create(Args&&... args) {
        auto made = std::make_shared<T>(std::forward<Args>(args)...);
        made->didInit();
        return made;
    }
    void didInit();

    // What a subclass supplies.
    virtual std::string customUrlSchemeKey() const { return ""; }
    virtual void createConnectionSession(const BankPtr& bank,
                                         const std::shared_ptr<OBConnectionDelegate>& delegate);
    virtual void refreshConnection(const std::string& connectionId, const BankPtr& bank,
                                   UrlCompletion completion);
    virtual void reconnectBank(const std::string& connectionId, const BankPtr& bank,
                               UrlCompletion completion);

    const OBSaltedgeHelper& saltedgeHelper() const { return saltedgeHelper_; }
    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const {
        return loginsDataManager_;
    }
    const std::shared_ptr<OBSaltedgeLoadTransactionsLogic>& loadTransactionsLogic() const {
        return loadTransactionsLogic_;
    }
    const std::shared_ptr<OBSaltedgeBanksLogic>& saltedgeBanksLogic() const {
        return saltedgeBanksLogic_;
    }
    const std::shared_ptr<OBTransactionDataManager>& obTransactionsDataManager() const {
        return obTransactionsDataManager_;
    }
    const std::shared_ptr<OBBanksMigrationLogic>& banksMigrationLogic() const {
        return banksMigrationLogic_;
    }
    // The router; kept weakly (the configuration owns router and providers).
    std::shared_ptr<OBInternalRefreshConnectionDelegate> refreshConnectionDelegate() const;
    void setRefreshConnectionDelegate(
        const std::shared_ptr<OBInternalRefreshConnectionDelegate>& delegate);
    // The connection ids of the open profile. Replaced on a profile change while loads read
    // it: read and replaced under one lock, a load keeps the cache it took.
    std::shared_ptr<OBLoginsCache> loginsCache() const;
    void setLoginsCache(std::shared_ptr<OBLoginsCache> cache);
    // The loads waiting for their connection, in the order they began waiting.
    std::vector<OBSaltedgeObserveConnectionTask> observeConnectionTasks() const;
    // The signed-in user's id, the empty text when nobody is signed in.
    std::string userId() const;
    std::shared_ptr<OVAPIClientProtocol> apiClient() const { return environment_.client(); }
    // An error as logs print it; "nil" for none.
    static std::string errorDescription(const std::optional<fnd::Error>& error);

    // OBBankProviderProtocol
    std::string customUrlScheme() const override;
    OBBankSource providerSourceType() const override { return OBBankHelper::kNone; }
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
    void connectBankWithBank(const BankPtr& bank,
                             const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void reconnectBankWithBank(const BankPtr& bank,
                               const std::shared_ptr<OBConnectionDelegate>& delegate) override;
    void openUrlWithUrl(const std::string& url,
                        const std::optional<std::string>& sourceApplication) override;
    void continueConnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void cancelConnectBankWithBank(const BankPtr& bank) override;
    void bankUsedWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void bankUnusedWithBank(const BankPtr& bank, const ProfilePtr& profile) override;
    void fetchConnection(const std::optional<std::string>& connectionId,
                         const std::shared_ptr<OBConnectionDelegate>& delegate,
                         int64_t attemptNumber) override;
    void fetchConnectionWithBank(const BankPtr& bank, int64_t attemptNumber,
                                 ConnectionCompletion completion) override;
    std::optional<std::string> connectionWithBank(const BankPtr& bank) override;
    void disconnectAccountWithAccount(const std::shared_ptr<banking::OBAccount>& account,
                                      const ProfilePtr& profile) override;
    void removeDataWithProfilePrimaryKey(const std::string& profilePrimaryKey) override;
    void cleanNotUsedConnectionsWithProfilePrimaryKey(
        const std::string& profilePrimaryKey) override;
    void loadAccountsWithBank(const BankPtr& bank, bool isReloading,
                              AccountsCompletion completion) override;
    void loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) override;
    void continueLoadTransactionsWithData(
        const std::shared_ptr<OBLoadTransactionsData>& data) override;
    void cancelAllOperations() override;
    bool isMarkTransactionAsDuplicateSupported() const override { return false; }
    void loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>&,
                                             const IterableStatePtr&,
                                             DuplicatesCompletion) override {}
    void markTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                              const std::vector<std::string>&,
                                              ErrorCompletion) override {}
    void unmarkTransactionAsDuplicateForBalance(const std::shared_ptr<Balance>&,
                                                const std::vector<std::string>&,
                                                ErrorCompletion) override {}
    void loadConnectionsWithCompletion(ConnectionsCompletion completion) override;
    void deleteConnectionWithId(const std::string& connectionId, const BankPtr& bank,
                                DeleteCompletion completion) override;

    // OBSaltedgeConnectionObserverDelegate
    void connectionStageChanged(OBSaltedgeConnectionObserver&,
                                const std::shared_ptr<OVAPIOnlineBankingConnection>&,
                                ConnectionStage) override {}
    void connectionFinished(
        OBSaltedgeConnectionObserver& observer,
        const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) override;
    void connectionError(OBSaltedgeConnectionObserver& observer, const std::string& connectionId,
                         const fnd::Error& error) override;

    // The relay calls several flows share; each completes at most once, on the client's thread.
    void loadConnections(ConnectionListCompletion completion);
    void fetchConnection(const std::string& connectionId, ConnectionCompletion completion);
    void loadSaltedgeProvider(const BankPtr& bank, BankRecordCompletion completion);

    // Stores the cached id of the bank for the profile and the signed-in user.
    void bankUsed(const BankPtr& bank, const ProfilePtr& profile);
    // The bank's connection at the relay, its id cached and stored for the profile; completes on
    // the main queue.
    void activateConnection(const BankPtr& bank, const ProfilePtr& profile,
                            ErrorCompletion completion);
    // Stage 3 of a load.
    void continueLoadTransactionsAfterSuccessObserveConnection(
        const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& connectionId,
        bool isAllTransactions);
    // Who loads the migration list (the relay's unless replaced, for tests).
    void setBanksMigrationProvider(std::shared_ptr<OBBanksMigrationProvider> provider);

protected:
    // Sends one request to the relay; the reply arrives on the client's thread.
    template <typename Reply>
    void send(std::shared_ptr<OVAPIRequestProtocol> request,
              std::function<void(const std::shared_ptr<Reply>&)> handler);
    void sendRequest(std::shared_ptr<OVAPIRequestProtocol> request,
                     std::function<void(const std::shared_ptr<OVAPIResponse>&)> handler);
    // Tells the delegate on the main queue, when there is one.
    static void failDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate,
                             const fnd::Error& error);
    static void openPage(const std::shared_ptr<OBConnectionDelegate>& delegate,
                         const std::string& url);
    // The log name, then `text` (which starts with ": ").
    std::string logged(const std::string& text) const { return saltedgeHelper_.logName() + text; }

private:
    void fetchConnectionAttempt(const std::string& connectionId,
                                const std::weak_ptr<OBConnectionDelegate>& delegate,
                                int64_t attemptNumber);
    void fetchBankAttempt(const BankPtr& bank, int64_t attemptNumber,
                          ConnectionCompletion completion);
    void loadTransactions(const std::shared_ptr<OBLoadTransactionsData>& data);
    void loadTransactionsWithBankRecord(const std::shared_ptr<OBLoadTransactionsData>& data,
                                        const std::string& connectionId);
    void refreshTransactionsConnection(const std::shared_ptr<OBLoadTransactionsData>& data,
                                       const std::string& connectionId);
    void continueLoadTransactions(const std::shared_ptr<OBLoadTransactionsData>& data);
    void cancelLoad(const std::shared_ptr<OBLoadTransactionsData>& data, const fnd::Error& error);
    void releaseRouter(const std::shared_ptr<OBLoadTransactionsData>& data);
    void endLoad(const std::shared_ptr<OBLoadTransactionsData>& data, const fnd::Error& error);
    std::optional<OBSaltedgeObserveConnectionTask> removeObserveTask(
        const OBSaltedgeConnectionObserver& observer);
    // The bank of the request's first balance (the request's own bank when it has none).
    BankPtr firstBalanceBank(const OBLoadTransactionsData& data) const;

    std::shared_ptr<CloudAccountSession> ovcAuth_;
    std::shared_ptr<OBSaltedgeBanksLogic> saltedgeBanksLogic_;
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<OBSaltedgeLoadTransactionsLogic> loadTransactionsLogic_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate_;
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager_;
    OBSaltedgeHelper saltedgeHelper_;
    OBSaltedgeLoadingEnvironment environment_;
    std::shared_ptr<OBBanksMigrationLogic> banksMigrationLogic_;
    std::shared_ptr<OBBanksMigrationProvider> banksMigrationProvider_;

    mutable std::mutex mutex_;
    std::weak_ptr<OBConnectionDelegate> connectionDelegate_;
    std::weak_ptr<OBInternalRefreshConnectionDelegate> refreshConnectionDelegate_;
    std::shared_ptr<OBLoginsCache> loginsCache_;
    std::vector<OBSaltedgeObserveConnectionTask> observeConnectionTasks_;
};

}  // namespace orv
