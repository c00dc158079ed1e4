/*
 * Links bank accounts through Plaid, keeps track of the resulting connections, and loads accounts
 * and transactions over them. Connecting runs from a link token through the Link screen to an item
 * id; a transaction load runs from the connection list through activation into a background task.
 * An item id is held in two places: the logins cache, which most calls read, and the logins data
 * manager, which keys it by bank, profile and user. Activation copies it from the first to the
 * second, and a load reads the second, so that order matters. Asynchronous callbacks hold the
 * provider weakly, and the delegates, logins cache and account filter sit behind one mutex.
 */
#include "app/domain/banking/plaid/PlaidProvider.h"

#include <atomic>
#include <utility>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/services/BackgroundTask.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankCache.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidDeleteConnectionRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/PlaidLoadTransactionsLogic.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace plaid_provider_detail {

using Case = OBPartnersProviderError::Case;

// Labels passed to the log facade as the method name. They are plain text, so renaming a C++
// method does not change them, and some differ from the name of the method that uses them.
constexpr const char* kConnect = "connectBank(bank:connectionDelegate:)";
constexpr const char* kReconnect = "reconnectBank(bank:connectionDelegate:)";
constexpr const char* kFetch = "fetchConnection(bank:attemptNumber:completion:)";
constexpr const char* kRefresh = "refreshConnection(connectionId:completion:)";
constexpr const char* kConnections = "loadConnections(completion:)";
constexpr const char* kWebhook = "updateWebHook(institutionsId:)";
constexpr const char* kBankUsed = "bankUsed(bank:profile:)";
constexpr const char* kAccounts = "loadAccounts(bank:isReloading:completion:)";
constexpr const char* kLoad = "loadTransactions(data:)";
constexpr const char* kActivate = "activateConnection(bank:profile:completion:)";

// Packs a provider case into the general error type that the completions carry. isCase performs
// the reverse step, which is how loadEndedEarly recognises a case after it has passed through
// several callbacks.
fnd::Error providerError(Case c) { return OBPartnersProviderError(c).error(); }

// A missing error and an error that did not come from OBPartnersProviderError both answer false,
// so callers can test an optional error directly without checking it first.
bool isCase(const std::optional<fnd::Error>& error, Case c) {
    if (!error) return false;
    const auto known = OBPartnersProviderError::fromError(*error);
    return known && known->errorCase() == c;
}

// An error object made with the plain initialiser: no domain, code 0, no user information.
fnd::Error emptyError() { return fnd::Error("", 0); }

// Carries a server message that came without an error object. The text goes under the localized
// description key, where code that shows errors looks for it, while the domain stays empty and the
// code 0, as in emptyError.
fnd::Error messageError(const std::string& message) {
    fnd::Error error("", 0);
    error.userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(message);
    return error;
}

// Log text only. The two overloads take an optional error and an API error pointer, and both print
// "nil" for an absent one, so failure paths can log whatever they hold without a check.
std::string describe(const std::optional<fnd::Error>& error) {
    if (!error) return "nil";
    return "Error Domain=" + error->domain + " Code=" + std::to_string(error->code) + " \"" +
           error->localizedDescription() + "\"";
}

std::string describe(const std::shared_ptr<OVAPIError>& error) {
    if (!error) return "nil";
    return error->type() + (error->message() ? " \"" + *error->message() + "\"" : "");
}

void info(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::obLogInfoWithMethodName(method, line, text);
}
void warn(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::obLogWarnWithMethodName(method, line, text);
}
void error(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::obLogErrorWithMethodName(method, line, text);
}

// Queues the block rather than running it in place, even when the caller is already on the main
// queue. Code after an onMain call therefore must not count on the block having run.
void onMain(std::function<void()> block) { fnd::DispatchQueue::main().async(std::move(block)); }

// Recognises the error by the string under "error_code" in its user information, not by domain or
// code. A missing key or a value that is not a string means it is no mutation, and the error is
// then reported as usual. runLoad uses this to choose between reporting an account's error and
// running the load again.
bool isMutation(const std::optional<fnd::Error>& error) {
    if (!error) return false;
    const auto it = error->userInfo.find("error_code");
    return it != error->userInfo.end() && it->second.string() &&
           *it->second.string() == PlaidProvider::kMutationErrorCode;
}

}  // namespace plaid_provider_detail

namespace ppd = plaid_provider_detail;
using Case = OBPartnersProviderError::Case;

// Builds the provider inside a shared_ptr, which the rest of the class relies on: weak_from_this
// gives an empty pointer for an object without such an owner, and callbacks that lock it would
// then return without doing anything.
std::shared_ptr<PlaidProvider> PlaidProvider::create(
    std::shared_ptr<CloudAccountSession> ovcAuth,
    std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
    std::shared_ptr<PlaidLoadTransactionsLogic> loadTransactionsLogic, std::shared_ptr<PlaidBanksLogic> plaidBanksLogic,
    OBPlaidHelper plaidHelper, Environment environment) {
    auto made = std::make_shared<PlaidProvider>(
        std::move(ovcAuth), std::move(loadingTransactionsStatusDelegate), std::move(obTransactionsDataManager),
        std::move(loginsDataManager), std::move(loadTransactionsLogic), std::move(plaidBanksLogic),
        std::move(plaidHelper), std::move(environment));
    // This has to wait until the object is owned by its shared_ptr, so it cannot move into the
    // constructor, where no shared pointer to the object exists yet.
    if (made->loadTransactionsLogic_) made->loadTransactionsLogic_->setBankProvider(made);
    return made;
}

PlaidProvider::PlaidProvider(std::shared_ptr<CloudAccountSession> ovcAuth,
                             std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
                             std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
                             std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                             std::shared_ptr<PlaidLoadTransactionsLogic> loadTransactionsLogic,
                             std::shared_ptr<PlaidBanksLogic> plaidBanksLogic, OBPlaidHelper plaidHelper,
                             Environment environment)
    : ovcAuth_(std::move(ovcAuth)),
      plaidBanksLogic_(std::move(plaidBanksLogic)),
      loginsDataManager_(std::move(loginsDataManager)),
      loadTransactionsLogic_(std::move(loadTransactionsLogic)),
      loadingTransactionsStatusDelegate_(std::move(loadingTransactionsStatusDelegate)),
      obTransactionsDataManager_(std::move(obTransactionsDataManager)),
      plaidHelper_(std::move(plaidHelper)),
      environment_(std::move(environment)) {
    // Fills the hooks the caller left empty, so later code can call them without a check. The API
    // client is the exception: it may stay empty and is resolved in client().
    if (!environment_.backgroundTasks) environment_.backgroundTasks = BackgroundTaskManager::shared();
    if (!environment_.openProfileKey) environment_.openProfileKey = [] { return AccountDataProvider::lastOpenedProfileKey(); };
    if (!environment_.linkConfigured) {
        // The configuration is read at each call, not once at construction, so connect and
        // reconnect act on the value present when the user starts them.
        environment_.linkConfigured = [] { return !aws::CloudServices::value("PLAID_LINK_HOST").empty(); };
    }
    if (!environment_.customUrlScheme) {
        environment_.customUrlScheme = [] {
            // A missing entry in the bundle's information dictionary gives an empty scheme instead
            // of a failure.
            return fnd::Bundle::mainBundle().objectForInfoDictionaryKey("PLAID_CUSTOM_URL_SCHEME").stringOr("");
        };
    }
}

PlaidProvider::~PlaidProvider() = default;

// An injected client takes precedence. Otherwise the shared service is asked on each call, so the
// provider keeps no client of its own that could go stale.
std::shared_ptr<OVAPIClientProtocol> PlaidProvider::client() const {
    return environment_.apiClient ? environment_.apiClient : OVOrvaneCloudService::sharedInstance().apiClient();
}

// The delegate is held weakly and turned into a strong pointer under the lock. The result is null
// once its owner has released it, so callers test it, and a non-null result stays alive while they
// use it.
std::shared_ptr<OBInternalRefreshConnectionDelegate> PlaidProvider::refreshConnectionDelegate() const {
    std::lock_guard lock(mutex_);
    return refreshConnectionDelegate_.lock();
}

void PlaidProvider::setRefreshConnectionDelegate(const std::shared_ptr<OBInternalRefreshConnectionDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    refreshConnectionDelegate_ = delegate;
}

// Hands out the shared pointer itself, so a method that fetched the cache once keeps working on
// that same cache even if setLoginsCache swaps in another meanwhile. It may be null, and callers
// check for that.
std::shared_ptr<OBLoginsCache> PlaidProvider::loginsCache() const {
    std::lock_guard lock(mutex_);
    return loginsCache_;
}

void PlaidProvider::setLoginsCache(std::shared_ptr<OBLoginsCache> cache) {
    std::lock_guard lock(mutex_);
    loginsCache_ = std::move(cache);
}

// Returns a copy made under the lock, so loadAccounts can build its request from a stable list
// while a finishing Link session clears the original.
std::vector<std::string> PlaidProvider::accountIDs() const {
    std::lock_guard lock(mutex_);
    return accountIDs_;
}

// Uses the injected session, then the shared one, and gives an empty string when there is no
// session or no user id. The result is part of the key for stored connection ids, so an id saved
// under one user is not looked up under another.
std::string PlaidProvider::userId() const {
    const auto session = ovcAuth_ ? ovcAuth_ : CloudAccountSession::shared();
    return session ? session->userId().value_or("") : "";
}

std::string PlaidProvider::customUrlScheme() const { return environment_.customUrlScheme(); }

std::shared_ptr<OBConnectionDelegate> PlaidProvider::connectionDelegate() const {
    std::lock_guard lock(mutex_);
    return connectionDelegate_.lock();
}

void PlaidProvider::setConnectionDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    connectionDelegate_ = delegate;
}

bool PlaidProvider::needsLoadBanks() const { return plaidBanksLogic_->banksCache().needUpdate(); }

// Wraps the completion so that callers may pass an empty one; the same is done for the bank search
// below.
void PlaidProvider::loadBanksWithCompletion(BanksCompletion completion) {
    plaidBanksLogic_->loadBanks(
        [completion](const std::optional<BankList>& banks, const std::optional<fnd::Error>& error) {
            if (completion) completion(banks, error);
        });
}

void PlaidProvider::searchBanksWithName(const std::string& name, SearchCompletion completion) {
    plaidBanksLogic_->searchBanks(name, [completion](BankList banks) {
        if (completion) completion(std::move(banks));
    });
}

// Synchronous: the completion has already run when this returns, in contrast to
// searchBanksWithName, whose result comes through a callback of the banks logic.
void PlaidProvider::findBanksWithName(const std::string& name, FindCompletion completion) {
    if (completion) completion(plaidBanksLogic_->findBanks(name));
}

bool PlaidProvider::findsBanksInPlace() { return plaidBanksLogic_->canFindBanksInPlace(); }

// Looks only at banks already in the cache and sends no request. A null result therefore means
// "not cached", not that the bank is unknown to Plaid; with equal codes the first entry wins.
PlaidProvider::BankPtr PlaidProvider::searchBankFromCacheWithBankCode(const std::string& bankCode) {
    for (const auto& bank : plaidBanksLogic_->banksCache().cachedBanks()) {
        if (bank && bank->bankCode() == bankCode) return bank;
    }
    return nullptr;
}

PlaidProvider::BankList PlaidProvider::preferredBanksForProfile(const ProfilePtr& profile) {
    if (!profile) return {};
    return plaidBanksLogic_->preferredBanks(*profile);
}

// Answers from the stored ids alone, without asking the server. True means an id was saved for
// this bank, profile and user; whether the connection still works is learned only from
// fetchConnection.
bool PlaidProvider::isBankConnectedForBank(const BankPtr& bank, const ProfilePtr& profile) {
    if (!bank || !profile) return false;
    return loginsDataManager_->connectionId(bank->bankCode(), profile->primaryKey(), userId()).has_value();
}

// Records the bank for the last opened profile, because the connect flows that call this are not
// given a profile. With no profile key nothing is stored. continueConnectBankWithBank does the
// same for a profile its caller names.
void PlaidProvider::addPreferredBank(const std::string& bankCode) {
    const std::string profileKey = environment_.openProfileKey();
    if (profileKey.empty()) return;
    loginsDataManager_->addPreferredBank(bankCode, profileKey);
}

void PlaidProvider::continueConnectBankWithBank(const BankPtr& bank, const ProfilePtr& profile) {
    if (!bank || !profile) return;
    loginsDataManager_->addPreferredBank(bank->bankCode(), profile->primaryKey());
}

// ---- connect and renewal ----

void PlaidProvider::connectBankWithBank(const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    // The bank may be null here. The institution chosen in Link decides the final bank, and
    // linkCompletionOfConnect creates one if none was given.
    const std::string code = bank ? bank->bankCode() : "";
    ppd::info(ppd::kConnect, __LINE__, "PlaidProvider: Start connect bank with code: '" + code + "'");
    if (!environment_.linkConfigured()) {
        // A Link page without an address would never end: no token is asked for.
        ppd::error(ppd::kConnect, __LINE__, "PlaidProvider: Link has no address");
        ppd::onMain([delegate] {
            if (delegate) delegate->failedCreateConnectionWithError(OBPartnersProviderError::unknown(kNotConfiguredMessage).error());
        });
        return;
    }
    // The request holds the provider weakly, so a pending answer does not keep it alive, but holds
    // the delegate strongly, so the delegate can still be told of a failure after the provider is
    // gone.
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    client()->sendRequest(
        std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(plaidHelper_),
        [weak, bank, delegate](const std::shared_ptr<OVAPIResponseProtocol>& response) {
            const auto reply = std::dynamic_pointer_cast<OVOnlineBankingAPIPlaidAccessResponse>(response);
            // The cast yields null both for a null response and for one of another type. Neither
            // carries a Plaid error to pass on, so the delegate gets an empty error and the API
            // error goes to the log.
            if (!reply) {
                ppd::error(ppd::kConnect, __LINE__,
                           "PlaidProvider: Failed plaid access request: " +
                               ppd::describe(response ? response->apiError() : nullptr));
                ppd::onMain([delegate] {
                    if (delegate) delegate->failedCreateConnectionWithError(ppd::emptyError());
                });
                return;
            }
            // A reply that did not fail but carries no token is treated as a failure too, since
            // Link cannot be opened without one.
            if (reply->isFailed() || !reply->linkToken()) {
                ppd::error(ppd::kConnect, __LINE__, "PlaidProvider: Getting link token error: " + ppd::describe(reply->error()));
                // Picks the most specific error at hand. A failed reply with no error object but
                // the message "Try later", for example, becomes an error with code 0 and that
                // description; with neither, the empty error is used.
                const fnd::Error failure = reply->error()          ? *reply->error()
                                           : reply->errorMessage() ? ppd::messageError(*reply->errorMessage())
                                                                   : ppd::emptyError();
                ppd::onMain([delegate, failure] {
                    if (delegate) delegate->failedCreateConnectionWithError(failure);
                });
                return;
            }
            if (!delegate) return;
            // Control leaves the provider here and returns through the closure once Link has
            // finished. The provider is looked up again at that point, as the user may take any
            // amount of time.
            delegate->openPlaidWithLinkToken(
                *reply->linkToken(), [weak, bank, delegate](const std::string& publicToken, const std::string& institutionId,
                                                            const std::string& institutionName,
                                                            const std::vector<fnd::Value>&) {
                    if (const auto self = weak.lock()) {
                        self->linkCompletionOfConnect(bank, delegate, publicToken, institutionId, institutionName);
                    }
                });
        });
}

// Second half of the connect flow. It settles which bank was really chosen, looks for an existing
// connection to it, and only if there is none sends the request that turns the public token into
// an item id.
void PlaidProvider::linkCompletionOfConnect(const BankPtr& givenBank, const std::shared_ptr<OBConnectionDelegate>& delegate,
                                            const std::string& publicToken, const std::string& institutionId,
                                            const std::string& institutionName) {
    // Built before the lookup but sent only when no listed connection is found; when one is
    // reused, the public token is not exchanged.
    auto itemRequest = std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>(publicToken, institutionId);
    BankPtr bank = givenBank;
    // The user can pick another institution inside Link than the one tapped before. If the given
    // bank has code A and Link returns B, the cached bank B is used; if B is not cached, the given
    // object takes on B's code and name; with no given bank a new one is made. After this block
    // the bank is not null.
    if (!bank || bank->bankCode() != institutionId) {
        if (auto cached = plaidBanksLogic_->cachedBank(institutionId)) {
            bank = cached;
        } else if (bank) {
            // The connect screen holds this very object: it is renamed, not replaced.
            bank->setBankCode(institutionId);
            bank->setName(institutionName);
        } else {
            bank = banking::OBBank::bankWithBankCode(institutionId, institutionName, OBBankHelper::kPlaid);
        }
    }
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    // The error argument is not looked at. A connection can arrive together with an error when its
    // status is not active, and it is still reused; a null connection leads on to the item id
    // request.
    fetchConnection(bank, [weak, bank, delegate, itemRequest, institutionId](const ConnectionPtr& listed,
                                                                               const std::optional<fnd::Error>&) {
        const auto self = weak.lock();
        if (!self) return;
        if (listed) {
            // An item of this institution is already listed: it is reused as it is.
            listed->bankCode = institutionId;
            listed->providerName = kProviderName;
            {
                // The lock covers the clearing alone. The delegate call further down may come back
                // into accessors that take the same mutex, so it must run with the lock released.
                // With the list empty, the next account request goes out with an empty filter.
                std::lock_guard lock(self->mutex_);
                self->accountIDs_.clear();
            }
            self->addPreferredBank(bank->bankCode());
            if (delegate) delegate->successCreateConnectionWithConnection(listed);
            return;
        }
        self->client()->sendRequest(itemRequest, [weak, bank, delegate, institutionId](
                                                     const std::shared_ptr<OVAPIResponseProtocol>& response) {
            const auto reply = std::dynamic_pointer_cast<OVOnlineBankingAPIPlaidGetItemIdResponse>(response);
            if (!reply) {
                ppd::error(ppd::kConnect, __LINE__,
                           "PlaidProvider: Failed get item id request: " +
                               ppd::describe(response ? response->apiError() : nullptr));
                ppd::onMain([delegate] {
                    if (delegate) delegate->failedCreateConnectionWithError(ppd::emptyError());
                });
                return;
            }
            // Without an item id there is nothing to identify the connection by, so a reply
            // lacking one ends like a failed reply.
            if (reply->isFailed() || !reply->itemId()) {
                ppd::error(ppd::kConnect, __LINE__, "PlaidProvider: Getting Item Id error: " + ppd::describe(reply->error()));
                const fnd::Error failure = reply->error() ? *reply->error() : ppd::emptyError();
                ppd::onMain([delegate, failure] {
                    if (delegate) delegate->failedCreateConnectionWithError(failure);
                });
                return;
            }
            const auto self = weak.lock();
            if (!self) return;
            // Lets loadAccounts and reconnectBankWithBank find the new item without listing the
            // connections first. Only the cache is written here; the id reaches the logins data
            // manager later, through bankUsedWithBank.
            if (const auto cache = self->loginsCache()) cache->updateConnectionId(institutionId, *reply->itemId());
            // Put together locally from the item id and the institution, with no further request.
            auto connection = std::make_shared<OVAPIOnlineBankingConnection>(*reply->itemId(), kProviderName, institutionId);
            self->addPreferredBank(bank->bankCode());
            if (delegate) delegate->successCreateConnectionWithConnection(connection);
        });
    });
}

void PlaidProvider::reconnectBankWithBank(const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    // Reopens Link for an item that already exists. The item id comes from the logins cache,
    // refreshConnection trades it for a link token, and after Link closes the connection list is
    // read again to pick up the renewed connection.
    const std::string code = bank ? bank->bankCode() : "";
    ppd::info(ppd::kReconnect, __LINE__, "PlaidProvider: Reconnect bank '" + code + "'");
    if (!environment_.linkConfigured()) {
        ppd::error(ppd::kReconnect, __LINE__, "PlaidProvider: Link has no address");
        ppd::onMain([delegate] {
            if (delegate) delegate->failedCreateConnectionWithError(OBPartnersProviderError::unknown(kNotConfiguredMessage).error());
        });
        return;
    }
    const auto cache = loginsCache();
    const auto itemId = cache ? cache->connectionId(code) : std::nullopt;
    // A missing cache, a missing id and an empty id are reported alike. The cache is filled by
    // fetchConnection even for a connection that is not active, so a bank that has just failed
    // with an inactive item can be reconnected.
    if (!itemId || itemId->empty()) {
        ppd::error(ppd::kReconnect, __LINE__, "PlaidProvider: Reconnect bank error. Connection id is nil!");
        ppd::onMain([delegate] {
            if (delegate) delegate->failedCreateConnectionWithError(ppd::providerError(Case::connectionDoesNotFoundInCache));
        });
        return;
    }
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    refreshConnection(*itemId, [weak, bank, delegate](const std::optional<std::string>& linkToken,
                                                      const std::optional<fnd::Error>& failure) {
        if (failure || !linkToken) {
            ppd::error(ppd::kReconnect, __LINE__, "PlaidProvider:Getting refresh connection error: " + ppd::describe(failure));
            const fnd::Error reported = failure ? *failure : ppd::emptyError();
            ppd::onMain([delegate, reported] {
                if (delegate) delegate->failedCreateConnectionWithError(reported);
            });
            return;
        }
        const std::string token = *linkToken;
        // refreshConnection completes on whatever queue the client answers on, so the step to the
        // main queue is made here, before Link is opened.
        ppd::onMain([weak, bank, delegate, token] {
            if (!delegate) return;
            delegate->openPlaidWithLinkToken(token, [weak, bank, delegate](const std::string&, const std::string& institutionId,
                                                                           const std::string&, const std::vector<fnd::Value>&) {
                const auto self = weak.lock();
                if (!self) return;
                // Link's public token is ignored: the item exists already and keeps its id, so
                // there is nothing to exchange, only the current connection to fetch.
                self->fetchConnection(bank, [weak, bank, delegate, institutionId](const ConnectionPtr& listed,
                                                                                  const std::optional<fnd::Error>& error) {
                    const auto self = weak.lock();
                    if (!self) return;
                    if (listed) {
                        // The listed connection is completed with the institution from Link and
                        // the provider name before the delegate sees it, just as in the connect
                        // flow.
                        listed->bankCode = institutionId;
                        listed->providerName = kProviderName;
                        self->addPreferredBank(bank->bankCode());
                        if (delegate) delegate->successCreateConnectionWithConnection(listed);
                        return;
                    }
                    if (delegate) delegate->failedCreateConnectionWithError(error ? *error : ppd::emptyError());
                });
            });
        });
    });
}

// ---- connections ----

void PlaidProvider::fetchConnection(const BankPtr& bank, ConnectionCompletion completion) {
    // Finds a bank's connection by loading the whole list and comparing provider codes. The
    // completion runs on the main queue and may receive a connection and an error together: an
    // item that exists but is not active is handed over with the reason, so callers must not take
    // a non-null connection to mean success.
    const std::string code = bank ? bank->bankCode() : "";
    ppd::info(ppd::kFetch, __LINE__, "PlaidProvider: Fetch connection for bank: " + code);
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    loadConnections([weak, code, completion](const std::optional<ConnectionList>& connections,
                                             const std::optional<fnd::Error>& failure) {
        // The one way out of this method, so that each outcome arrives on the main queue and an
        // empty completion is tolerated.
        const auto answer = [completion](ConnectionPtr connection, std::optional<fnd::Error> error) {
            ppd::onMain([completion, connection, error] {
                if (completion) completion(connection, error);
            });
        };
        if (failure) {
            answer(nullptr, failure);
            return;
        }
        ConnectionPtr found;
        for (const auto& connection : connections.value_or(ConnectionList{})) {
            // A connection without a provider code is compared as an empty string. The search
            // stops at the first match, so later connections to the same institution are not
            // considered.
            if (connection && connection->providerCode.value_or("") == code) {
                found = connection;
                break;
            }
        }
        if (!found) {
            answer(nullptr, ppd::providerError(Case::connectionNotFound));
            return;
        }
        // Done before the status is examined, so the id of an inactive item is cached as well.
        // Without this, reconnectBankWithBank would not find an id for just the banks that need
        // renewing.
        if (const auto self = weak.lock()) {
            if (const auto cache = self->loginsCache()) cache->updateConnectionId(code, found->identifier);
        }
        const std::string status = found->status.value_or("");
        if (status == "active") {
            answer(found, std::nullopt);
            return;
        }
        ppd::error(ppd::kFetch, __LINE__, "PlaidProvider: Connection error " + status);
        // Splits the states the user can mend in Link from the rest. ITEM_LOGIN_REQUIRED, for
        // example, becomes connectionInactive, for which loadEndedEarly asks for a new link token,
        // while an unlisted or missing status becomes connectionCannotBeRefreshed, for which that
        // load is cancelled.
        const bool inactive =
            status == "ACCESS_NOT_GRANTED" || status == "INSUFFICIENT_CREDENTIALS" || status == "ITEM_LOGIN_REQUIRED";
        answer(found, ppd::providerError(inactive ? Case::connectionInactive : Case::connectionCannotBeRefreshed));
    });
}

// The attempt number is ignored: each call makes one request and does not retry.
void PlaidProvider::fetchConnectionWithBank(const BankPtr& bank, int64_t, ConnectionCompletion completion) {
    fetchConnection(bank, std::move(completion));
}

// Requests a link token for an existing item. The completion gets either a token or an error, not
// both, on the queue the client answers on, and must not be empty because it is called unchecked.
void PlaidProvider::refreshConnection(const std::string& itemId, LinkTokenCompletion completion) {
    client()->sendRequest(
        std::make_shared<OVOBAPIPlaidUpdateLinkTokenRequest>(itemId, plaidHelper_),
        [completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
            const auto reply = std::dynamic_pointer_cast<OVOnlineBankingAPIPlaidAccessResponse>(response);
            if (!reply) {
                ppd::error(ppd::kRefresh, __LINE__,
                           "PlaidProvider: Update link token response error: " +
                               ppd::describe(response ? response->apiError() : nullptr));
                completion(std::nullopt, ppd::emptyError());
                return;
            }
            if (reply->isFailed() || !reply->linkToken()) {
                ppd::error(ppd::kRefresh, __LINE__, "PlaidProvider: Update link token error: " + ppd::describe(reply->error()));
                // Same order of preference as in the connect flow: the reply's error, then its
                // message, then the empty error.
                completion(std::nullopt, reply->error()          ? *reply->error()
                                         : reply->errorMessage() ? ppd::messageError(*reply->errorMessage())
                                                                 : ppd::emptyError());
                return;
            }
            completion(reply->linkToken(), std::nullopt);
        });
}

// Loads the connections and, as a side effect, asks for a webhook on those that lack one. The
// completion must not be empty. On a failure it receives an empty list with the error, so callers
// look at the error first, as fetchConnection does.
void PlaidProvider::loadConnections(ConnectionsCompletion completion) {
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    client()->sendRequest(std::make_shared<OVOBAPIPlaidGetConnectionsRequest>(),
                          [weak, completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
                              const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidGetConnectionsResponse>(response);
                              if (!reply) {
                                  completion(ConnectionList{}, std::nullopt);
                                  return;
                              }
                              if (!reply->isFailed()) {
                                  ConnectionList connections = reply->connections().value_or(ConnectionList{});
                                  std::vector<std::string> withoutWebhook;
                                  for (const auto& connection : connections) {
                                      // A missing webhook and an empty one are treated the same.
                                      if (connection && connection->webhook.value_or("").empty()) {
                                          withoutWebhook.push_back(connection->identifier.value_or(""));
                                      }
                                  }
                                  if (!withoutWebhook.empty()) {
                                      // The webhook requests run on their own. The completion
                                      // below does not wait for them, and their outcome is only
                                      // logged, so a failed update does not affect the list.
                                      if (const auto self = weak.lock()) self->updateWebHook(withoutWebhook);
                                  }
                                  completion(connections, std::nullopt);
                                  return;
                              }
                              ppd::error(ppd::kConnections, __LINE__,
                                         "PlaidProvider: Load connections error: " + ppd::describe(reply->error()));
                              ppd::error(ppd::kConnections, __LINE__,
                                         "PlaidProvider: Load connections error: " + ppd::describe(reply->apiError()));
                              // This error type is taken to mean a user with no connections, not a
                              // failure. fetchConnection then goes on to report connectionNotFound
                              // instead of passing on the service error.
                              if (reply->apiError() && reply->apiError()->type() == kUserNotFoundType) {
                                  completion(ConnectionList{}, std::nullopt);
                                  return;
                              }
                              completion(ConnectionList{}, reply->error() ? reply->error() : ppd::emptyError());
                          });
}

void PlaidProvider::loadConnectionsWithCompletion(ConnectionsCompletion completion) {
    loadConnections(std::move(completion));
}

// Sends one request per item, independently of each other, so one failure does not stop the rest.
// The ids are the connection identifiers gathered in loadConnections. A connection whose update
// fails is picked up again the next time the list shows it without a webhook.
void PlaidProvider::updateWebHook(const std::vector<std::string>& itemIds) {
    for (const std::string& itemId : itemIds) {
        client()->sendRequest(std::make_shared<OVOBAPIPlaidUpdateWebhookRequest>(itemId),
                              [itemId](const std::shared_ptr<OVAPIResponseProtocol>& response) {
                                  const auto reply = std::dynamic_pointer_cast<OVAPIResponse>(response);
                                  if (!reply) {
                                      ppd::error(ppd::kWebhook, __LINE__,
                                                 "PlaidProvider: Update webHook response error: " +
                                                     ppd::describe(response ? response->apiError() : nullptr));
                                  } else if (reply->isFailed()) {
                                      ppd::error(ppd::kWebhook, __LINE__,
                                                 "PlaidProvider: Update webHook with error: " + ppd::describe(reply->error()));
                                  } else {
                                      ppd::info(ppd::kWebhook, __LINE__, "PlaidProvider: Update webHook institutionId: " + itemId);
                                  }
                              });
    }
}

// Removes the item on the server only. The cached and stored ids are left as they are;
// bankUnusedWithBank clears those.
void PlaidProvider::deleteConnectionWithId(const std::string& connectionId, const BankPtr&, DeleteCompletion completion) {
    client()->sendRequest(std::make_shared<OVOnlineBankingAPIPlaidDeleteConnectionRequest>(connectionId),
                          [completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
                              if (response && response->isFailed()) {
                                  completion(false, response->error() ? response->error() : ppd::emptyError());
                                  return;
                              }
                              completion(true, std::nullopt);
                          });
}

// Reads the cache without a request, so it answers nothing for a bank whose connection has not
// been fetched, created or activated since the cache was set, unless the cache already held its
// id.
std::optional<std::string> PlaidProvider::connectionWithBank(const BankPtr& bank) {
    const auto cache = loginsCache();
    if (!cache || !bank) return std::nullopt;
    return cache->connectionId(bank->bankCode());
}

// Copies the item id from the logins cache into the logins data manager under bank, profile and
// user. The cache must therefore be filled first, which activateConnection does just before
// calling this; otherwise nothing is saved and an error is logged.
void PlaidProvider::bankUsedWithBank(const BankPtr& bank, const ProfilePtr& profile) {
    const auto cache = loginsCache();
    const auto itemId = cache && bank ? cache->connectionId(bank->bankCode()) : std::nullopt;
    if (!itemId || itemId->empty() || !profile) {
        ppd::error(ppd::kBankUsed, __LINE__, "PlaidProvider: Set bank used error. Connection id is nil!");
        return;
    }
    loginsDataManager_->saveConnectionId(*itemId, bank->bankCode(), profile->primaryKey(), userId());
}

// Undoes both records of the item id, the stored one and the cached one. Clearing just one would
// leave either runLoad or loadAccounts still finding the item. The server is not contacted.
void PlaidProvider::bankUnusedWithBank(const BankPtr& bank, const ProfilePtr& profile) {
    if (!bank || !profile) return;
    loginsDataManager_->removeConnectionIds(bank->bankCode(), profile->primaryKey(), userId());
    if (const auto cache = loginsCache()) cache->updateConnectionId(bank->bankCode(), std::nullopt);
}

// ---- accounts ----

void PlaidProvider::loadAccountsWithBank(const BankPtr& bank, bool isReloading, AccountsCompletion completion) {
    // A call from outside starts with its date fallback still unspent; loadAccounts passes true
    // only when it calls itself.
    loadAccounts(bank, isReloading, false, std::move(completion));
}

// Loads accounts with one request and can call itself again with a simpler one. A reload asks for
// balances, and if that fails in certain ways the plain account list is requested instead. The
// afterDateFallback flag travels along to keep this from going round in circles. The completion
// must not be empty.
void PlaidProvider::loadAccounts(const BankPtr& bank, bool isReloading, bool afterDateFallback,
                                 AccountsCompletion completion) {
    const auto cache = loginsCache();
    const std::optional<std::string> code = bank ? bank->optionalBankCode() : std::nullopt;
    const auto itemId = cache ? cache->connectionId(code) : std::nullopt;
    // Completes with neither accounts nor an error, so callers have to treat two empty values as
    // "nothing loaded" and not as success.
    if (!itemId || itemId->empty()) {
        ppd::info(ppd::kAccounts, __LINE__, "PlaidProvider: Not found connection id for bank: " + code.value_or("nil"));
        completion(std::nullopt, std::nullopt);
        return;
    }
    const auto filter = accountIDs();
    std::shared_ptr<OVAPIRequestProtocol> request;
    // Both requests are answered with the same response type, which is why the handler below
    // serves either of them.
    if (isReloading) {
        request = std::make_shared<OVOBAPIPlaidBalancesListRequest>(*itemId, filter);
    } else {
        request = std::make_shared<OVOBAPIPlaidAccountsListRequest>(*itemId, filter);
    }
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    client()->sendRequest(request, [weak, bank, isReloading, afterDateFallback,
                                    completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
        const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidAccountsListResponse>(response);
        if (!reply) {
            ppd::error(ppd::kAccounts, __LINE__, "PlaidProvider: Failed get accounts list! Response is nil!");
            completion(std::nullopt, std::nullopt);
            return;
        }
        const auto self = weak.lock();
        if (!reply->isFailed()) {
            if (!reply->accountsList()) {
                ppd::error(ppd::kAccounts, __LINE__, "PlaidProvider: Zero accounts error!");
                completion(std::nullopt, std::nullopt);
                return;
            }
            // Plaid's own institution id replaces the bank's code before the accounts are built
            // from the bank and before the bank is marked as preferred. A reply without one leaves
            // the code as it was.
            if (bank) bank->setBankCode(reply->institutionId() ? reply->institutionId() : bank->optionalBankCode());
            std::vector<std::shared_ptr<banking::OBAccount>> accounts;
            for (const auto& plaidAccount : *reply->accountsList()) {
                auto account = OBPlaidModels::initWithPlaidAccount(plaidAccount, bank);
                // An account that cannot be converted is logged and skipped, and the others are
                // kept. The result can therefore be an empty list without an error.
                if (!account) {
                    ppd::error(ppd::kAccounts, __LINE__, "PlaidProvider: Can't create obAccount from plaid account!");
                    continue;
                }
                accounts.push_back(std::move(account));
            }
            // A bank becomes preferred only when at least one usable account came back.
            if (!accounts.empty() && self && bank) self->addPreferredBank(bank->bankCode());
            completion(accounts, std::nullopt);
            return;
        }
        ppd::error(ppd::kAccounts, __LINE__, "PlaidProvider: Get accounts error: " + ppd::describe(reply->error()));
        const auto& plaid = reply->providerError();
        // Repeats the load as a plain list request. It captures local variables by reference,
        // which holds because it runs before this handler returns; it must not be stored or
        // queued. If the provider is gone, the caller gets the original error instead.
        const auto fallBack = [&](bool dateFallback) {
            if (self) {
                self->loadAccounts(bank, false, dateFallback, completion);
            } else {
                completion(std::nullopt, reply->error());
            }
        };
        if (!plaid) {
            // Taken only while reloading, and the repeated call is not a reload, so this branch
            // cannot run twice in one load. The date flag is passed on unchanged, which leaves
            // that fallback still available.
            if (reply->error() && reply->error()->code == 2 && isReloading) {
                fallBack(afterDateFallback);
                return;
            }
            completion(std::nullopt, reply->error());
            return;
        }
        const std::string& code = plaid->errorCode;
        if (code == "LAST_UPDATED_DATETIME_OUT_OF_RANGE") {
            // Once per call: a second one is the answer.
            if (!afterDateFallback) {
                // The longest chain is three requests: a reload fails with code 2 and becomes a
                // list request, that one reports the date error and is repeated with the flag set,
                // and a further date error then goes to the caller.
                fallBack(true);
                return;
            }
            completion(std::nullopt, reply->error());
        } else if (code == "ACCESS_NOT_GRANTED" || code == "INSUFFICIENT_CREDENTIALS" || code == "ITEM_LOGIN_REQUIRED") {
            // The same three codes that fetchConnection counts as inactive, so callers see one
            // provider case whichever request found the problem. Codes not listed here pass
            // through with the reply's own error.
            completion(std::nullopt, ppd::providerError(Case::connectionInactive));
        } else if (code == "ITEM_NOT_FOUND") {
            completion(std::nullopt, ppd::providerError(Case::connectionNotFound));
        } else if (code == "ADDITIONAL_CONSENT_REQUIRED") {
            completion(std::nullopt, ppd::providerError(Case::connectionCannotBeRefreshed));
        } else {
            completion(std::nullopt, reply->error());
        }
    });
}

// ---- transaction loads ----

void PlaidProvider::loadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) { startLoad(data, 0); }

// Continuing is a fresh start: the connection is fetched and activated again, and the count of
// restarts begins at 0, so the full number of repeats is available once more.
void PlaidProvider::continueLoadTransactionsWithData(const std::shared_ptr<OBLoadTransactionsData>& data) {
    startLoad(data, 0);
}

// Ends the balances for two listeners. The status delegate is told at once on the current queue;
// the requester is told on the main queue, first for each balance and then, if endLoad is set, for
// the load as a whole. Passing false leaves the load open while the user is sent to Link.
void PlaidProvider::endBalances(const std::shared_ptr<OBLoadTransactionsData>& data,
                                const std::optional<fnd::Error>& error, bool endLoad) {
    for (const auto& balance : data->balances()) {
        if (loadingTransactionsStatusDelegate_) {
            loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalance(balance, OBLoadTransactionsStatus::ended, error);
        }
    }
    // The requester is kept by the queued block as a strong pointer, so it stays alive until it
    // has been told.
    if (const auto requester = data->transactionsDelegate()) {
        ppd::onMain([requester, data, error, endLoad] {
            for (const auto& balance : data->balances()) requester->didFinishLoadTransactionsWithBalance(balance, error);
            if (endLoad) requester->didFinishLoadTransactionsWithData(data, error);
        });
    }
}

// Runs the stages of a load in order: fetch the connection, activate it, then either runLoad or
// loadEndedEarly. The restarts count tells how often this load has been repeated because an item
// changed while it was read, and it is passed through unchanged.
void PlaidProvider::startLoad(const std::shared_ptr<OBLoadTransactionsData>& data, int restarts) {
    if (!data) return;
    ppd::info(ppd::kLoad, __LINE__, "PlaidProvider: Load transactions");
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    const BankPtr bank = data->bank();
    fetchConnection(bank, [weak, data, bank, restarts](const ConnectionPtr& connection, const std::optional<fnd::Error>& error) {
        const auto self = weak.lock();
        if (!self) return;
        // The connection and the error are both passed on, as fetchConnection can deliver the two
        // together; activateConnection decides which one counts.
        self->activateConnection(bank, data->profile(), connection, error,
                                 [weak, data, restarts](const std::optional<fnd::Error>& failure) {
                                     const auto self = weak.lock();
                                     if (!self) return;
                                     if (failure) {
                                         self->loadEndedEarly(data, *failure);
                                     } else {
                                         self->runLoad(data, restarts);
                                     }
                                 });
    });
}

// Makes the item id available to the load. An error wins even when a connection comes with it, so
// an inactive item is neither cached nor stored here. The completion is called before this method
// returns.
void PlaidProvider::activateConnection(const BankPtr& bank, const ProfilePtr& profile, const ConnectionPtr& connection,
                                       const std::optional<fnd::Error>& error, ErrorCompletion completion) {
    if (error) {
        ppd::error(ppd::kActivate, __LINE__, "PlaidProvider: End activate connection for bank with error: '" +
                                                 ppd::describe(error) + "'");
        completion(error);
        return;
    }
    if (connection) {
        const auto cache = loginsCache();
        if (!cache || !profile) {
            // Without the open profile's cache the item id can be neither cached nor stored.
            ppd::error(ppd::kActivate, __LINE__, "PlaidProvider: End activate connection without a logins cache");
            completion(ppd::providerError(Case::connectionNotFound));
            return;
        }
        // Must come before bankUsedWithBank, which takes the id from this cache entry. In the
        // other order it would store an older id or none, and runLoad would then work with that.
        cache->updateConnectionId(bank ? bank->optionalBankCode() : std::nullopt, connection->identifier);
        bankUsedWithBank(bank, profile);
    }
    completion(std::nullopt);
}

// Chooses how a load ends when activation failed. A push load just ends; an inactive item with a
// stored id goes to Link through the router; an item that was not found ends with that error; what
// remains is cancelled through the router.
void PlaidProvider::loadEndedEarly(const std::shared_ptr<OBLoadTransactionsData>& data, const fnd::Error& error) {
    const BankPtr bank = data->bank();
    const std::string code = bank ? bank->bankCode() : "";
    ppd::warn(ppd::kLoad, __LINE__, "PlaidProvider: Load transactions error. Bank does not connected! (" + code + ")");
    // Every branch but the hand-off to Link ends the load for its requester too: nothing else
    // will (a Plaid request holds no slot of the router's).
    if (data->isPushNotification()) {
        // A load started by a push notification does not lead to Link. Only a missing connection
        // is reported as an error: an inactive item, for instance, ends this load with no error at
        // all.
        const bool notFound = ppd::isCase(error, Case::connectionNotFound);
        endBalances(data, notFound ? std::optional<fnd::Error>(error) : std::nullopt, true);
        return;
    }
    if (ppd::isCase(error, Case::connectionInactive)) {
        ppd::info(ppd::kLoad, __LINE__, "PlaidProvider: Load transactions error. Conenction inactive! (" + code + ")");
        const std::string profileKey = data->profile() ? data->profile()->primaryKey() : "";
        // Reads the stored id, not the cached one. Activation has just failed and stored nothing,
        // so an id found here was saved earlier. Without one, control drops to the cancellation at
        // the end of the method.
        const auto stored = loginsDataManager_->connectionId(code, profileKey, userId());
        if (stored && !stored->empty()) {
            const std::weak_ptr<PlaidProvider> weak = weak_from_this();
            refreshConnection(*stored, [weak, data](const std::optional<std::string>& linkToken,
                                                    const std::optional<fnd::Error>& failure) {
                const auto self = weak.lock();
                if (!self) return;
                // With a token, the balances end without an error but the load stays open for the
                // router. If the token request failed, the same call passes that failure on and
                // ends the load as well.
                const bool handedOff = !failure && linkToken;
                self->endBalances(data, failure, !handedOff);
                if (handedOff) {
                    // Set before the router receives the data, so the router already sees the load
                    // marked as having gone through a refresh.
                    data->setIsRefreshPerformed(true);
                    if (const auto router = self->refreshConnectionDelegate()) {
                        router->refreshConnectionWithLinkToken(data, *linkToken);
                    }
                }
            });
            return;
        }
    } else if (ppd::isCase(error, Case::connectionNotFound)) {
        ppd::info(ppd::kLoad, __LINE__, "PlaidProvider: Load transactions error. Connenction not found! (" + code + ")");
        endBalances(data, error, true);
        return;
    }
    // Any other error, and an inactive item without a stored id: this load alone is cancelled.
    const auto router = refreshConnectionDelegate();
    if (!router) return;
    // The cancelled load is reported as connectionNotFound whatever the cause was;
    // connectionCannotBeRefreshed, for example, reaches the listeners under this case. The
    // original error appears only in the log.
    const fnd::Error notFound = ppd::providerError(Case::connectionNotFound);
    if (loadingTransactionsStatusDelegate_) {
        loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalances(data->balances(), OBLoadTransactionsStatus::ended,
                                                                             notFound);
    }
    router->cancelLoadTransactions(data, notFound);
}

// Runs the actual load inside a background task. The task's own block deals with background time
// being refused or running out, and the block given to the manager does the work. The task is
// ended from the final completion, once for each run.
void PlaidProvider::runLoad(const std::shared_ptr<OBLoadTransactionsData>& data, int restarts) {
    const BankPtr bank = data->bank();
    const std::string code = bank ? bank->bankCode() : "";
    const std::string profileKey = data->profile() ? data->profile()->primaryKey() : "";
    // Looked up under the same bank, profile and user that bankUsedWithBank saved it with during
    // activation.
    const auto itemId = loginsDataManager_->connectionId(code, profileKey, userId());
    ppd::info(ppd::kLoad, __LINE__, "PlaidProvider: Continue load transactions after success observe connection.");
    if (!itemId || itemId->empty()) {
        // The load logic needs an item id: the activation could not store one.
        endBalances(data, ppd::providerError(Case::connectionNotFound), true);
        return;
    }
    const std::weak_ptr<PlaidProvider> weak = weak_from_this();
    // Shared by the two blocks below, which may run on different threads, so it is atomic. It
    // tells the task's block whether the load logic has taken over the duty of reporting the end.
    const auto workStarted = std::make_shared<std::atomic<bool>>(false);
    const auto task = std::make_shared<BackgroundTask>(kBackgroundTaskName, [weak, workStarted, data] {
        const auto self = weak.lock();
        if (!self) return;
        if (!workStarted->load()) {
            // No background time: the work never runs, so the load ends here.
            self->endBalances(data, ppd::providerError(Case::operationsCancelled), true);
            return;
        }
        // The work is under way, so both queues are cancelled and nothing is reported here. The
        // listeners are told from the completions given to loadTransactions.
        self->loadTransactionsLogic_->loadTransactionsQueue()->cancelAllOperations();
        self->loadTransactionsLogic_->importTransactionsQueue()->cancelAllOperations();
    });
    // Kept in a local so the completions can end the background task even after the provider has
    // been destroyed.
    const auto manager = environment_.backgroundTasks;
    // Whether an account reported the item changing under the pages; the first run's final
    // completion then starts the next run instead of ending the load.
    const auto restartDue = std::make_shared<std::atomic<bool>>(false);
    const std::string item = *itemId;
    manager->performWith(task, [weak, workStarted, data, item, code, manager, restarts,
                                restartDue](const BackgroundTaskPtr& started) {
        const auto self = weak.lock();
        if (!self) return;
        // Set before the load begins. From here on, an expiring task cancels the queues instead of
        // ending the balances itself.
        workStarted->store(true);
        const auto requester = data->transactionsDelegate();
        self->loadTransactionsLogic_->loadTransactions(
            data->balances(), data->profile(), data->isReloading(), item, code,
            [weak, requester, restarts, restartDue](const std::shared_ptr<Balance>& balance,
                                                    const std::optional<fnd::Error>& error) {
                // With restarts at 0 and a maximum above 0, a mutation error is held back and a
                // new run is noted. Once restarts has reached the maximum the condition is false,
                // and the same error is reported like any other, which bounds the number of runs.
                if (ppd::isMutation(error) && restarts < kMaximumMutationRestarts) {
                    // This account is read again by the next run; its error is not the load's.
                    restartDue->store(true);
                    return;
                }
                // The status delegate is told on the current queue and the requester on the main
                // queue, the same division as in endBalances.
                if (const auto self = weak.lock(); self && self->loadingTransactionsStatusDelegate_) {
                    self->loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalance(
                        balance, OBLoadTransactionsStatus::ended, error);
                }
                if (requester) {
                    ppd::onMain([requester, balance, error] { requester->didFinishLoadTransactionsWithBalance(balance, error); });
                }
            },
            [weak, data, manager, started, restarts, restartDue](const std::optional<fnd::Error>& error) {
                const auto self = weak.lock();
                // Returning here skips the end-of-load notices, and this run's final error with
                // them, so the requester hears of the finished load only from the last run. If the
                // provider is gone no new run is possible, and the load ends in the normal way
                // below.
                if (restartDue->load() && self) {
                    // The next run starts once this one is over, its background task ended.
                    ppd::info(ppd::kLoad, __LINE__, "PlaidProvider: Load transactions again after the item changed");
                    fnd::DispatchQueue::global().async([weak, manager, started, data, restarts] {
                        // The order matters: startLoad leads to runLoad, which sets up a
                        // background task of its own, so the old one is closed first. The raised
                        // count is what brings the repeats to an end.
                        manager->endBackgroundTask(started);
                        if (const auto self = weak.lock()) self->startLoad(data, restarts + 1);
                    });
                    return;
                }
                // Goes over all balances with the final result, including those the per-account
                // completion has already reported, so both listeners must cope with hearing twice
                // about the same balance.
                for (const auto& balance : data->balances()) {
                    if (self && self->loadingTransactionsStatusDelegate_) {
                        self->loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalance(
                            balance, OBLoadTransactionsStatus::ended, error);
                    }
                }
                if (const auto requester = data->transactionsDelegate()) {
                    // One block holds both steps, so the requester hears about the balances before
                    // it hears that the load as a whole is finished.
                    ppd::onMain([requester, data, error] {
                        for (const auto& balance : data->balances()) requester->didFinishLoadTransactionsWithBalance(balance, error);
                        requester->didFinishLoadTransactionsWithData(data, error);
                    });
                }
                // Never on the manager's queue: a load that ends at once would end the task
                // from inside the work it is still running.
                fnd::DispatchQueue::global().async([manager, started] { manager->endBackgroundTask(started); });
            });
    });
}

}  // namespace orv
