#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"

namespace orv {

class AccountDataProvider;
class CloudAccountSession;
class OBAccountOwnerUserIdHandler;
class OBCommonProvidersLogic;
class OBErrorStorage;
class OBTransactionDataManager;
class OVUserDefaultsProtocol;

// Builds the online-banking object graph once and keeps it for the process: the load cursors'
// store, the error storage with the one loading-status delegate, the providers (Salt Edge
// Partners, Salt Edge, Plaid) and the router over them. A change of the open
// profile (`notify`) gives each provider a new connection-id cache for that profile and
// forgets the old profile's load errors.
class OBConfigurationManager : public OVDatabaseProviderObserverProtocol {
public:
    // What the graph is built on; empty members take the shared instances (the account session,
    // the cloud client, the open profile's database, the profile list, the app-wide settings).
    struct Environment {
        std::shared_ptr<CloudAccountSession> ovcAuth;
        OBSaltedgeLoadingEnvironment loading;
        std::function<std::shared_ptr<AccountDataProvider>()> accountDataProvider;
        OVUserDefaultsProtocol* userDefaults = nullptr;
    };

    // The languages both Salt Edge providers open the Connect page in, in this order.
    static std::vector<std::string> saltedgeLocales();

    explicit OBConfigurationManager(
        std::shared_ptr<OBAccountOwnerUserIdHandler> obAccountOwnerUserIdHandler);
    OBConfigurationManager(std::shared_ptr<OBAccountOwnerUserIdHandler> obAccountOwnerUserIdHandler,
                           Environment environment);

    // Builds the graph; run once, on the main thread, after the profile list is open.
    void configure();
    // The profile changed: new connection caches for the open profile, no stored errors. Does
    // nothing while no profile is open.
    void notify() override;

    std::shared_ptr<OBCommonProvidersLogic> obProvidersLogic() const;
    void setObProvidersLogic(std::shared_ptr<OBCommonProvidersLogic> logic);
    std::shared_ptr<OBErrorStorage> errorStorage() const;
    void setErrorStorage(std::shared_ptr<OBErrorStorage> storage);
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager() const;
    void setObTransactionsDataManager(std::shared_ptr<OBTransactionDataManager> manager);
    const std::shared_ptr<OBAccountOwnerUserIdHandler>& obAccountOwnerUserIdHandler() const {
        return obAccountOwnerUserIdHandler_;
    }

private:
    std::shared_ptr<AccountDataProvider> accountDataProvider() const;
    std::shared_ptr<CloudAccountSession> session() const;

    std::shared_ptr<OBAccountOwnerUserIdHandler> obAccountOwnerUserIdHandler_;
    Environment environment_;
    mutable std::mutex mutex_;
    std::shared_ptr<OBCommonProvidersLogic> obProvidersLogic_;
    std::shared_ptr<OBErrorStorage> errorStorage_;
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager_;
};

}  // namespace orv
