/*
 * Builds the bank providers with the objects they share and holds the router that leads to them.
 * configure creates two Salt Edge providers and one Plaid provider over common cursors, status
 * delegate and error store, joins them in a router and publishes the results under a mutex. notify
 * then binds the providers to the last used profile by giving them new logins caches, and clears
 * the stored errors. It does nothing until a router has been set, so configure normally comes
 * first.
 */
#include "app/domain/banking/configuration/OBConfigurationManager.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/PlaidProvider.h"
#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/providers/OBErrorStorage.h"
#include "app/domain/banking/providers/OBLoadingTransactionsStatusDelegateImpl.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/router/OBAccountOwnerUserIdHandler.h"
#include "app/domain/banking/router/OBAccountsLogic.h"
#include "app/domain/banking/router/OBBanksLogic.h"
#include "app/domain/banking/router/OBCommonProvidersLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"

namespace orv {
namespace {

// One Salt Edge provider of `source` with its logins store, load logic and bank-list logic.
template <typename Provider>
std::shared_ptr<Provider> makeSaltedgeProvider(
    OBBankSource source, const char* sourceName, OVUserDefaultsProtocol& userDefaults,
    const std::shared_ptr<CloudAccountSession>& session,
    const std::shared_ptr<OBLoadTransactionsStatusDelegate>& status,
    const std::shared_ptr<OBTransactionDataManager>& cursors,
    const OBSaltedgeLoadingEnvironment& loading) {
    // The load logic, the bank-list logic and the provider all get this one logins store, so they
    // work on the same object.
    auto logins = std::make_shared<OBLoginsDataManagerV2>(userDefaults, sourceName);
    const OBSaltedgeHelper helper{OBConfigurationManager::saltedgeLocales(), source};
    auto loadLogic =
        std::make_shared<OBSaltedgeLoadTransactionsLogic>(logins, status, helper, loading);
    auto banksLogic = std::make_shared<OBSaltedgeBanksLogic>(source, logins, helper,
                                                             loading.apiClient, &userDefaults);
    // The template argument fixes the concrete class, which notify later checks before it hands
    // out a cache.
    return OBSaltedgeBaseProvider::create<Provider>(session, status, cursors, helper, logins,
                                                    loadLogic, banksLogic, loading);
}

}  // namespace

// Returns a new list at each call, so a caller can change its own without affecting the others.
std::vector<std::string> OBConfigurationManager::saltedgeLocales() {
    return {"uk", "bg", "de", "pl", "en", "ru", "ro", "nl", "it", "he", "es", "pt-BR"};
}

// Uses a default Environment; whatever is unset in it is replaced by shared objects in the methods
// below.
OBConfigurationManager::OBConfigurationManager(
    std::shared_ptr<OBAccountOwnerUserIdHandler> obAccountOwnerUserIdHandler)
    : OBConfigurationManager(std::move(obAccountOwnerUserIdHandler), Environment{}) {}

// Only stores its arguments. No provider exists until configure runs.
OBConfigurationManager::OBConfigurationManager(
    std::shared_ptr<OBAccountOwnerUserIdHandler> obAccountOwnerUserIdHandler,
    Environment environment)
    : obAccountOwnerUserIdHandler_(std::move(obAccountOwnerUserIdHandler)),
      environment_(std::move(environment)) {}

// An injected function is called at each request and its result is not kept, so it may give a
// different provider later. It may also give null, which notify checks for.
std::shared_ptr<AccountDataProvider> OBConfigurationManager::accountDataProvider() const {
    return environment_.accountDataProvider ? environment_.accountDataProvider()
                                            : AccountDataProvider::sharedProvider();
}

// Falls back to the shared session at the time of the call. configure does not use this method,
// but passes the injected session on as it is, even when null.
std::shared_ptr<CloudAccountSession> OBConfigurationManager::session() const {
    return environment_.ovcAuth ? environment_.ovcAuth : CloudAccountSession::shared();
}

// Can be called again: it builds a whole new set and then replaces the held objects, while callers
// that still hold the earlier ones keep them alive. The building is done without the lock, which
// is taken only to publish.
void OBConfigurationManager::configure() {
    // An injected defaults store serves the cursors as well as the logins stores, so a test can
    // keep both away from the standard one.
    auto cursors = environment_.userDefaults
                       ? std::make_shared<OBTransactionDataManager>(*environment_.userDefaults)
                       : std::make_shared<OBTransactionDataManager>();
    auto& userDefaults = environment_.userDefaults ? *environment_.userDefaults
                                                   : OVUserDefaults::standardUserDefaults();
    // None: the providers ask for the shared session at each use, so a session registered after
    // start-up is the one they see.
    const auto& ovcAuth = environment_.ovcAuth;
    // The status delegate gets the same error store that is published at the end, the one
    // errorStorage returns and notify clears.
    auto errors = std::make_shared<OBErrorStorage>();
    auto status = std::make_shared<OBLoadingTransactionsStatusDelegateImpl>(errors);

    // The order is partners, Salt Edge, Plaid, and the bank, account and router logic all get the
    // list in that order.
    std::vector<OBCommonProvidersLogic::ProviderPtr> providers;
    providers.push_back(makeSaltedgeProvider<SaltedgePartnersProvider>(
        OBBankHelper::kSaltedgePartners, "SaltedgePartners", userDefaults, ovcAuth, status, cursors,
        environment_.loading));
    providers.push_back(makeSaltedgeProvider<SaltedgeProvider>(OBBankHelper::kSaltedge, "Saltedge",
                                                               userDefaults, ovcAuth, status,
                                                               cursors, environment_.loading));
    // The Plaid provider (source 3), third: its logins store "Plaid", its helper with the
    // languages "en", "fr", "es", "nl", "de" and the countries "US", "CA", its load logic, its
    // bank-list logic over the source-3 bank cache (without "file"-mode banks). `notify` gives it
    // a cache of its own like the two above.
    {
        auto logins = std::make_shared<OBLoginsDataManagerV2>(userDefaults, "Plaid");
        const OBPlaidHelper helper;
        auto loadLogic = std::make_shared<PlaidLoadTransactionsLogic>(environment_.loading.apiClient, logins,
                                                                      status, helper, environment_.loading);
        auto plaidBanks =
            std::make_shared<PlaidBanksLogic>(logins, environment_.loading.apiClient, &userDefaults);
        // Only the API client is set here and the rest of this environment keeps its defaults,
        // whereas the Salt Edge providers get the whole loading environment.
        PlaidProvider::Environment plaidEnvironment;
        plaidEnvironment.apiClient = environment_.loading.apiClient;
        providers.push_back(PlaidProvider::create(ovcAuth, status, cursors, logins, loadLogic, plaidBanks, helper,
                                                  plaidEnvironment));
    }

    auto banksLogic = std::make_shared<OBBanksLogic>(providers);
    // The account provider is asked for once here and handed over, while notify asks for it again
    // at each call.
    auto accountsLogic = std::make_shared<OBAccountsLogic>(providers, accountDataProvider());
    auto router =
        std::make_shared<OBCommonProvidersLogic>(providers, banksLogic, accountsLogic, status);
    // The router needs finished providers and the providers need the router, so this link can only
    // be made in a second step. The cast to the base class covers both Salt Edge providers.
    for (const auto& provider : providers) {
        if (const auto saltedge = std::dynamic_pointer_cast<OBSaltedgeBaseProvider>(provider)) {
            saltedge->setRefreshConnectionDelegate(router);
        } else if (const auto plaid = std::dynamic_pointer_cast<PlaidProvider>(provider)) {
            plaid->setRefreshConnectionDelegate(router);
        }
    }
    // The three members change under one lock, so a getter sees either the pointer from before or
    // the new one. The providers have their own shared references to the cursors, so moving the
    // local pointer takes nothing from them.
    std::lock_guard lock(mutex_);
    obTransactionsDataManager_ = std::move(cursors);
    obProvidersLogic_ = std::move(router);
    errorStorage_ = std::move(errors);
}

void OBConfigurationManager::notify() {
    const auto profiles = accountDataProvider();
    const auto profile = profiles ? profiles->lastAccount() : nullptr;
    const auto router = obProvidersLogic();
    // Without a profile or a router nothing is touched, and the stored errors stay as well.
    if (!profile || !router) {
        return;
    }
    // Read once and given to all the caches, so they belong to the same profile. After a change of
    // profile notify has to run again to replace them.
    const auto key = profile->primaryKey();
    // Pairs a source with a test for the class expected behind it. The lambdas capture nothing, so
    // they convert to plain function pointers.
    const std::pair<OBBankSource, bool (*)(const OBCommonProvidersLogic::ProviderPtr&)> expected[] =
        {
            {OBBankHelper::kSaltedge,
             [](const OBCommonProvidersLogic::ProviderPtr& p) {
                 return !!std::dynamic_pointer_cast<SaltedgeProvider>(p);
             }},
            {OBBankHelper::kSaltedgePartners,
             [](const OBCommonProvidersLogic::ProviderPtr& p) {
                 return !!std::dynamic_pointer_cast<SaltedgePartnersProvider>(p);
             }},
        };
    for (const auto& [source, isExpected] : expected) {
        const auto provider = router->providerForBankSourceWithSource(source);
        // The router can be replaced through setObProvidersLogic, so a source may have no provider
        // or one of another class. Such a source is skipped without an error.
        if (!provider || !isExpected(provider)) {
            continue;
        }
        // The check above has proved the class, so a static cast to the common base is enough.
        const auto saltedge = std::static_pointer_cast<OBSaltedgeBaseProvider>(provider);
        // session() is resolved now, so the cache gets the session that is current at this call.
        saltedge->setLoginsCache(
            std::make_shared<OBLoginsCache>(saltedge->loginsDataManager(), session(), key));
    }
    // The dynamic cast gives null both for a missing provider and for one of another class, so one
    // test covers the two cases.
    if (const auto plaid =
            std::dynamic_pointer_cast<PlaidProvider>(router->providerForBankSourceWithSource(OBBankHelper::kPlaid))) {
        plaid->setLoginsCache(std::make_shared<OBLoginsCache>(plaid->loginsDataManager(), session(), key));
    }
    if (const auto errors = errorStorage()) {
        errors->clearAll();
    }
}

// Returns a shared pointer copied under the lock, so the router stays alive for the caller even if
// it is replaced meanwhile. It is null before the first configure unless one was set.
std::shared_ptr<OBCommonProvidersLogic> OBConfigurationManager::obProvidersLogic() const {
    std::lock_guard lock(mutex_);
    return obProvidersLogic_;
}

// Replaces only the held router; providers wired by configure keep the refresh delegate they were
// given.
void OBConfigurationManager::setObProvidersLogic(std::shared_ptr<OBCommonProvidersLogic> logic) {
    std::lock_guard lock(mutex_);
    obProvidersLogic_ = std::move(logic);
}

std::shared_ptr<OBErrorStorage> OBConfigurationManager::errorStorage() const {
    std::lock_guard lock(mutex_);
    return errorStorage_;
}

// The status delegate made in configure was built with the earlier store and is not told of this
// one, while notify clears the store set here.
void OBConfigurationManager::setErrorStorage(std::shared_ptr<OBErrorStorage> storage) {
    std::lock_guard lock(mutex_);
    errorStorage_ = std::move(storage);
}

std::shared_ptr<OBTransactionDataManager> OBConfigurationManager::obTransactionsDataManager()
    const {
    std::lock_guard lock(mutex_);
    return obTransactionsDataManager_;
}

// Changes what the getter returns, not the cursors that existing providers were created with.
void OBConfigurationManager::setObTransactionsDataManager(
    std::shared_ptr<OBTransactionDataManager> manager) {
    std::lock_guard lock(mutex_);
    obTransactionsDataManager_ = std::move(manager);
}

}  // namespace orv
