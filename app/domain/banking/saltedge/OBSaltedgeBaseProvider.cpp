/*
 * Runs the Salt Edge side of online banking over the relay: bank lists, connection ids, the
 * connect flow, accounts and transaction loads. A connect flow opens a page through a subclass
 * hook and waits for the link that comes back; a load checks and refreshes the connection, watches
 * it with an observer, then imports inside a background task. Connection ids are first held in the
 * logins cache and become permanent through `bankUsed`. `mutex_` guards the delegates, the cache
 * pointer, the migration provider and the observer tasks, and is not held while they are called.
 * `didInit` must follow construction, once a shared pointer owns the object.
 */
#include "app/domain/banking/saltedge/OBSaltedgeBaseProvider.h"

#include <algorithm>
#include <atomic>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/foundation/text/OVURLQuery.h"
#include "app/core/model/Balance.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/BackgroundTask.h"
#include "app/core/services/BackgroundTaskManager.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBBankCache.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBConnectionDelegate.h"
#include "app/domain/banking/providers/OBInternalRefreshConnectionDelegate.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/banking/providers/OBLoadTransactionsStatusDelegate.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"
#include "app/domain/banking/providers/OBTransactionsDelegate.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIDeleteConnectionRequest.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/saltedge/OBSaltedgeBanksLogic.h"
#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/banking/saltedge/loading/OBBanksMigrationLogic.h"
#include "app/domain/banking/saltedge/loading/OBBanksMigrationProvider.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeConnectionObserver.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadTransactionsLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;

fnd::Error providerError(Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

constexpr const char* kCustomerNotFound = "ObBase/CustomerNotFound";
constexpr const char* kNoActiveConnectionFound = "ObRequestToProvider/NoActiveConnectionFound";
constexpr const char* kActiveStatus = "active";

// An error that cannot be read back as a provider error matches no case, so relay and transport
// errors give false here.
bool isCase(const fnd::Error& error, Case errorCase) {
    const auto known = OBPartnersProviderError::fromError(error);
    return known && known->errorCase() == errorCase;
}

// A reply without an API error gives an empty text, which matches none of the type constants, so
// callers can compare without a check of their own.
std::string apiErrorType(const OVAPIResponse& reply) {
    return reply.apiError() ? reply.apiError()->type() : "";
}

}  // namespace

// The migration provider takes the client from the member `environment_`, not from the moved-from
// parameter, so `environment_` has to be declared before it in the class. Reordering those members
// would hand over an unset client.
OBSaltedgeBaseProvider::OBSaltedgeBaseProvider(
    std::shared_ptr<CloudAccountSession> ovcAuth,
    std::shared_ptr<OBLoadTransactionsStatusDelegate> loadingTransactionsStatusDelegate,
    std::shared_ptr<OBTransactionDataManager> obTransactionsDataManager,
    OBSaltedgeHelper saltedgeHelper, std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
    std::shared_ptr<OBSaltedgeLoadTransactionsLogic> loadTransactionsLogic,
    std::shared_ptr<OBSaltedgeBanksLogic> saltedgeBanksLogic,
    OBSaltedgeLoadingEnvironment environment)
    : ovcAuth_(std::move(ovcAuth)),
      saltedgeBanksLogic_(std::move(saltedgeBanksLogic)),
      loginsDataManager_(std::move(loginsDataManager)),
      loadTransactionsLogic_(std::move(loadTransactionsLogic)),
      loadingTransactionsStatusDelegate_(std::move(loadingTransactionsStatusDelegate)),
      obTransactionsDataManager_(std::move(obTransactionsDataManager)),
      saltedgeHelper_(std::move(saltedgeHelper)),
      environment_(std::move(environment)),
      banksMigrationLogic_(std::make_shared<OBBanksMigrationLogic>()),
      banksMigrationProvider_(std::make_shared<OBBanksMigrationProvider>(environment_.apiClient)) {}

OBSaltedgeBaseProvider::~OBSaltedgeBaseProvider() = default;

// Kept apart from the constructor because `shared_from_this` works only once a shared pointer owns
// the object. The load logic needs this link back to the provider.
void OBSaltedgeBaseProvider::didInit() {
    if (loadTransactionsLogic_) {
        loadTransactionsLogic_->setBankProvider(shared_from_this());
    }
}

// Used for log lines only. An error with domain "D", code 5 and text "x" becomes `Error Domain=D
// Code=5 "x"`; no error becomes "nil".
std::string OBSaltedgeBaseProvider::errorDescription(const std::optional<fnd::Error>& error) {
    if (!error) {
        return "nil";
    }
    return "Error Domain=" + error->domain + " Code=" + std::to_string(error->code) + " \"" +
           error->localizedDescription() + "\"";
}

// ---- subclass hooks: the base opens no page ----

void OBSaltedgeBaseProvider::createConnectionSession(const BankPtr&,
                                                     const std::shared_ptr<OBConnectionDelegate>&) {
}
// The base drops the completion without calling it. A flow that reaches this hook goes on only if
// a subclass overrides it and answers, and the same holds for `reconnectBank`.
void OBSaltedgeBaseProvider::refreshConnection(const std::string&, const BankPtr&, UrlCompletion) {}
void OBSaltedgeBaseProvider::reconnectBank(const std::string&, const BankPtr&, UrlCompletion) {}

// ---- fields ----

std::shared_ptr<OBInternalRefreshConnectionDelegate>
OBSaltedgeBaseProvider::refreshConnectionDelegate() const {
    std::lock_guard lock(mutex_);
    // Delegates are stored weakly and handed out as strong pointers, so one that is in use cannot
    // vanish between a caller's null check and its call. Null means it was never set or is gone.
    return refreshConnectionDelegate_.lock();
}

void OBSaltedgeBaseProvider::setRefreshConnectionDelegate(
    const std::shared_ptr<OBInternalRefreshConnectionDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    refreshConnectionDelegate_ = delegate;
}

std::shared_ptr<OBLoginsCache> OBSaltedgeBaseProvider::loginsCache() const {
    std::lock_guard lock(mutex_);
    // Callers get their own shared pointer, so replacing the cache during a request does not pull
    // it away from a flow that already fetched it.
    return loginsCache_;
}

void OBSaltedgeBaseProvider::setLoginsCache(std::shared_ptr<OBLoginsCache> cache) {
    std::lock_guard lock(mutex_);
    loginsCache_ = std::move(cache);
}

std::vector<OBSaltedgeObserveConnectionTask> OBSaltedgeBaseProvider::observeConnectionTasks()
    const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so a caller can walk the list while observers end and remove themselves.
    return observeConnectionTasks_;
}

std::shared_ptr<OBConnectionDelegate> OBSaltedgeBaseProvider::connectionDelegate() const {
    std::lock_guard lock(mutex_);
    return connectionDelegate_.lock();
}

void OBSaltedgeBaseProvider::setConnectionDelegate(
    const std::shared_ptr<OBConnectionDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    connectionDelegate_ = delegate;
}

void OBSaltedgeBaseProvider::setBanksMigrationProvider(
    std::shared_ptr<OBBanksMigrationProvider> provider) {
    std::lock_guard lock(mutex_);
    banksMigrationProvider_ = std::move(provider);
}

// Connection ids are saved and looked up under this id, so a change of user hides the ids of the
// previous one. With no session of its own the provider uses the shared one; a session without a
// user gives an empty id.
std::string OBSaltedgeBaseProvider::userId() const {
    const auto session = ovcAuth_ ? ovcAuth_ : CloudAccountSession::shared();
    return session ? session->userId().value_or("") : "";
}

// The scheme comes from the app bundle under the key a subclass names. A missing entry, or one
// that is not text, gives an empty scheme.
std::string OBSaltedgeBaseProvider::customUrlScheme() const {
    const auto key = customUrlSchemeKey();
    if (key.empty()) {
        return "";
    }
    const auto* scheme = fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).string();
    return scheme ? *scheme : "";
}

// ---- relay plumbing ----

void OBSaltedgeBaseProvider::sendRequest(
    std::shared_ptr<OVAPIRequestProtocol> request,
    std::function<void(const std::shared_ptr<OVAPIResponse>&)> handler) {
    const auto client = apiClient();
    // Without a client the handler is still called, at once and with null, so no flow is left
    // waiting. Handlers therefore have to cope with a null reply and with running before this call
    // returns.
    if (!client) {
        handler(nullptr);
        return;
    }
    client->sendRequest(std::move(request), std::move(handler));
}

// Narrows the reply to the class the caller expects. A reply of another class becomes null, so "no
// client" and "wrong reply type" look the same to a handler and are mostly reported as a parsing
// error.
template <typename Reply>
void OBSaltedgeBaseProvider::send(std::shared_ptr<OVAPIRequestProtocol> request,
                                  std::function<void(const std::shared_ptr<Reply>&)> handler) {
    sendRequest(std::move(request),
                [handler = std::move(handler)](const std::shared_ptr<OVAPIResponse>& reply) {
                    handler(std::dynamic_pointer_cast<Reply>(reply));
                });
}

// Reports a failed connect flow on the main queue, never inside the caller's own call. The queued
// block holds the delegate strongly, so it lives until it has been told. A missing delegate is
// ignored, which lets flows pass on a weak pointer that no longer locks.
void OBSaltedgeBaseProvider::failDelegate(const std::shared_ptr<OBConnectionDelegate>& delegate,
                                          const fnd::Error& error) {
    if (!delegate) {
        return;
    }
    fnd::DispatchQueue::main().async(
        [delegate, error] { delegate->failedCreateConnectionWithError(error); });
}

void OBSaltedgeBaseProvider::openPage(const std::shared_ptr<OBConnectionDelegate>& delegate,
                                      const std::string& url) {
    if (!delegate) {
        return;
    }
    // Opened from the main queue for the same reasons as in `failDelegate`: replies may arrive on
    // another thread.
    fnd::DispatchQueue::main().async([delegate, url] { delegate->openUrlWithUrl(url); });
}

// ---- bank lists ----

bool OBSaltedgeBaseProvider::needsLoadBanks() const {
    // Without a bank list there is nothing to load, so the answer is false and not true.
    return saltedgeBanksLogic_ && saltedgeBanksLogic_->needsLoadBanks();
}

// Blocks until the bank list is fetched and cached, because `loadBanks` answers before it returns.
// It must not run on a thread that the API client or the URL session answers on.
void OBSaltedgeBaseProvider::loadBanksWithCompletion(BanksCompletion completion) {
    if (!saltedgeBanksLogic_) {
        completion(std::nullopt, providerError(Case::unknown));
        return;
    }
    saltedgeBanksLogic_->loadBanks(completion);
}

void OBSaltedgeBaseProvider::searchBanksWithName(const std::string& name,
                                                 SearchCompletion completion) {
    if (!saltedgeBanksLogic_) {
        // Answered with an empty list rather than not at all, so a search screen does not wait for
        // a result.
        completion({});
        return;
    }
    saltedgeBanksLogic_->searchBanks(name, completion);
}

void OBSaltedgeBaseProvider::findBanksWithName(const std::string& name,
                                               FindCompletion completion) {
    // The result refers to places in the cached list's index and keeps that index alive, so it
    // stays usable after the cache changes.
    completion(saltedgeBanksLogic_ ? saltedgeBanksLogic_->findBanks(name) : OBFoundBanks());
}

bool OBSaltedgeBaseProvider::findsBanksInPlace() {
    // Tells a caller whether `findBanksWithName` would be answered from an existing index; with no
    // bank list the answer is false.
    return saltedgeBanksLogic_ && saltedgeBanksLogic_->canFindBanksInPlace();
}

OBSaltedgeBaseProvider::BankPtr OBSaltedgeBaseProvider::searchBankFromCacheWithBankCode(
    const std::string& bankCode) {
    if (!saltedgeBanksLogic_) {
        return nullptr;
    }
    // Walks the cached list in order and returns the first bank with the code, so the cost grows
    // with the list. Nothing is loaded here: an empty cache gives null even for a code that exists
    // at the relay.
    for (const auto& bank : saltedgeBanksLogic_->banksCache().cachedBanks()) {
        if (bank && bank->bankCode() == bankCode) {
            return bank;
        }
    }
    return nullptr;
}

OBSaltedgeBaseProvider::BankList OBSaltedgeBaseProvider::preferredBanksForProfile(
    const ProfilePtr& profile) {
    if (!saltedgeBanksLogic_ || !profile) {
        return {};
    }
    return saltedgeBanksLogic_->preferredBanks(*profile);
}

// ---- connection ids ----

bool OBSaltedgeBaseProvider::isBankConnectedForBank(const BankPtr& bank,
                                                    const ProfilePtr& profile) {
    // The optional code is tested first because `bankCode()` is read right after; the other
    // methods here keep the same order.
    if (!bank || !bank->optionalBankCode() || !profile) {
        return false;
    }
    // Looks at the saved ids only. A bank that has just been connected counts as connected once
    // `bankUsed` has moved its id out of the cache.
    return loginsDataManager_->connectionId(bank->bankCode(), profile->primaryKey(), userId())
        .has_value();
}

// Gives the id held in the logins cache, the one a connect flow in progress works with. It may
// exist before anything is saved for the profile, and may be missing for a bank that is connected.
std::optional<std::string> OBSaltedgeBaseProvider::connectionWithBank(const BankPtr& bank) {
    const auto cache = loginsCache();
    if (!cache || !bank) {
        return std::nullopt;
    }
    return cache->connectionId(bank->optionalBankCode());
}

void OBSaltedgeBaseProvider::continueConnectBankWithBank(const BankPtr& bank,
                                                         const ProfilePtr& profile) {
    if (!bank || !bank->optionalBankCode() || !profile) {
        return;
    }
    // Records only the choice of bank. The connection id stays in the cache until `bankUsed` saves
    // it, so the user can still cancel.
    loginsDataManager_->addPreferredBank(bank->bankCode(), profile->primaryKey());
}

void OBSaltedgeBaseProvider::cancelConnectBankWithBank(const BankPtr& bank) {
    if (const auto cache = loginsCache(); cache && bank) {
        // Drops the pending id only; ids already saved for a profile stay as they are.
        cache->updateConnectionId(bank->optionalBankCode(), std::nullopt);
    }
}

void OBSaltedgeBaseProvider::bankUsedWithBank(const BankPtr& bank, const ProfilePtr& profile) {
    bankUsed(bank, profile);
}

// Turns the pending id of the logins cache into a saved one for this bank, profile and user.
// `loadTransactions` looks only at saved ids, so a bank without this step counts as not connected.
// Missing arguments or a missing cache end the call quietly; a missing id is logged.
void OBSaltedgeBaseProvider::bankUsed(const BankPtr& bank, const ProfilePtr& profile) {
    const auto cache = loginsCache();
    if (!cache || !bank || !bank->optionalBankCode() || !profile) {
        return;
    }
    const auto connectionId = cache->connectionId(bank->optionalBankCode());
    if (!connectionId) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            "bankUsed(bank:profile:)", __LINE__,
            logged(": Set bank used error. Connection id is nil!"));
        return;
    }
    // The saved key includes the user, so two users of the same profile do not share a connection
    // id.
    loginsDataManager_->saveConnectionId(connectionId, bank->bankCode(), profile->primaryKey(),
                                         userId());
}

void OBSaltedgeBaseProvider::bankUnusedWithBank(const BankPtr& bank, const ProfilePtr& profile) {
    if (!bank || !bank->optionalBankCode() || !profile) {
        return;
    }
    // The id has to go from both places. If it stayed in the cache, the next `bankUsed` would save
    // it again.
    loginsDataManager_->removeConnectionIds(bank->bankCode(), profile->primaryKey(), userId());
    if (const auto cache = loginsCache()) {
        cache->updateConnectionId(bank->optionalBankCode(), std::nullopt);
    }
}

// Makes the next load of this account start afresh by clearing its stored positions and its last
// load date. The connection itself is kept, as other accounts may use it.
void OBSaltedgeBaseProvider::disconnectAccountWithAccount(
    const std::shared_ptr<banking::OBAccount>& account, const ProfilePtr& profile) {
    if (!account || !profile) {
        return;
    }
    const auto bank = std::dynamic_pointer_cast<banking::OBBank>(account->bank());
    if (!bank || !bank->optionalBankCode()) {
        return;
    }
    const auto& code = bank->bankCode();
    const auto source = bank->bankSource();
    const auto accountId = account->identifier().value_or("");
    const auto key = profile->primaryKey();
    // A null value takes the place of the stored position, so a later load does not continue from
    // where the old link stopped.
    obTransactionsDataManager_->saveNextId(fnd::Value(), code, source, accountId, key);
    obTransactionsDataManager_->savePendingNextId(fnd::Value(), code, source, accountId, key);
    obTransactionsDataManager_->saveLastLoadDate(std::nullopt, code, source, accountId, key);
    // The partial flags are kept per bank and profile and have no account id, so this clears them
    // for the bank's other accounts in the profile too.
    obTransactionsDataManager_->saveLastPartial(false, code, source, key);
    obTransactionsDataManager_->saveAlwaysPartial(false, code, source, key);
}

// Removes the load state of a whole profile: positions, dates and partial flags. Connection ids
// are kept elsewhere and are removed by `cleanNotUsedConnectionsWithProfilePrimaryKey`.
void OBSaltedgeBaseProvider::removeDataWithProfilePrimaryKey(const std::string& profilePrimaryKey) {
    obTransactionsDataManager_->removeNextIdForProfile(profilePrimaryKey);
    obTransactionsDataManager_->removeLastLoadDateForProfile(profilePrimaryKey);
    obTransactionsDataManager_->removeLastPartialForProfile(profilePrimaryKey);
    obTransactionsDataManager_->removeAlwaysPartialForProfile(profilePrimaryKey);
}

void OBSaltedgeBaseProvider::cleanNotUsedConnectionsWithProfilePrimaryKey(
    const std::string& profilePrimaryKey) {
    loginsDataManager_->removeProviderConnectionIds(profilePrimaryKey);
}

// ---- relay calls shared by the flows ----

void OBSaltedgeBaseProvider::loadConnectionsWithCompletion(ConnectionsCompletion completion) {
    // A thin wrapper that gives outside callers the list in their own completion type; the rules
    // are those of `loadConnections`.
    loadConnections(
        [completion](const std::optional<ConnectionList>& list,
                     const std::optional<fnd::Error>& error) { completion(list, error); });
}

// Asks the relay for the user's connections with this provider type. Failures come with an empty
// list beside the error, so a caller has to look at the error first: an empty list alone means "no
// connections yet".
void OBSaltedgeBaseProvider::loadConnections(ConnectionListCompletion completion) {
    const auto self = shared_from_this();
    send<OVOnlineBankingAPIGetConnectionsResponse>(
        std::make_shared<OVOnlineBankingAPIGetConnectionsRequest>(saltedgeHelper_.providerType()),
        [self, completion](const std::shared_ptr<OVOnlineBankingAPIGetConnectionsResponse>& reply) {
            if (!reply) {
                completion(ConnectionList{}, providerError(Case::responseParsingError));
                return;
            }
            if (!reply->isFailed()) {
                // A successful reply without a list counts as an empty list.
                completion(reply->connections().value_or(ConnectionList{}), std::nullopt);
                return;
            }
            OVLogServiceFacade::obLogErrorWithMethodName(
                "loadConnections(completion:)", __LINE__,
                self->logged(": Load connections error: " + errorDescription(reply->error())));
            // The relay knows a customer only after a first connection. This failure therefore
            // means "none yet" and is answered as an empty list without an error, which lets the
            // connect flow create the first session.
            if (apiErrorType(*reply) == kCustomerNotFound) {
                completion(ConnectionList{}, std::nullopt);
                return;
            }
            completion(ConnectionList{}, reply->error());
        });
}

// Asks once for a connection and accepts it only if it is active. It neither retries nor looks at
// `inProgress`; waiting for a connection to settle is the job of `fetchConnectionAttempt` and, in
// a load, of the observer.
void OBSaltedgeBaseProvider::fetchConnection(const std::string& connectionId,
                                             ConnectionCompletion completion) {
    constexpr const char* kMethod = "fetchConnection(_:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Fetch connection with id: " + connectionId));
    const auto self = shared_from_this();
    send<OVOBAPISaltedgeGetConnectionResponse>(
        std::make_shared<OVOBAPISaltedgeGetConnectionRequest>(saltedgeHelper_.providerType(),
                                                              connectionId),
        [self, completion](const std::shared_ptr<OVOBAPISaltedgeGetConnectionResponse>& reply) {
            if (!reply) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Can't fetch connection (can't cast response)"));
                completion(nullptr, providerError(Case::responseParsingError));
                return;
            }
            if (reply->isFailed()) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Load connection error: " + errorDescription(reply->error())));
                // This one relay type is translated into the provider's own case, so callers can
                // tell a lost connection from a passing failure. Other errors go through
                // unchanged.
                if (apiErrorType(*reply) == kNoActiveConnectionFound) {
                    completion(nullptr, providerError(Case::connectionNotFound));
                } else {
                    completion(nullptr, reply->error()
                                            ? *reply->error()
                                            : providerError(Case::connectionDoesNotReceived));
                }
                return;
            }
            const auto& connection = reply->connection();
            if (!connection) {
                completion(nullptr, providerError(Case::connectionNotFound));
            } else if (connection->status != std::optional<std::string>(kActiveStatus)) {
                // The comparison is between optionals, so a connection that has no status at all
                // counts as inactive too.
                completion(nullptr, providerError(Case::connectionInactive));
            } else {
                completion(connection, std::nullopt);
            }
        });
}

// Fetches the bank's current record from the relay, not from the cached list. Both the reconnect
// flow and a load use it to stop early on a bank that has been disabled.
void OBSaltedgeBaseProvider::loadSaltedgeProvider(const BankPtr& bank,
                                                  BankRecordCompletion completion) {
    constexpr const char* kMethod = "loadSaltedgeProvider(bank:completion:)";
    if (!bank || !bank->optionalBankCode()) {
        completion(nullptr, providerError(Case::connectionNotFound));
        return;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Load bank with code: " + bank->bankCode()));
    const auto self = shared_from_this();
    send<OVOBAPISaltedgeGetBankResponse>(
        std::make_shared<OVOBAPISaltedgeGetBankRequest>(saltedgeHelper_.providerType(),
                                                        bank->bankCode()),
        [self, completion](const std::shared_ptr<OVOBAPISaltedgeGetBankResponse>& reply) {
            if (!reply) {
                completion(nullptr, providerError(Case::responseParsingError));
                return;
            }
            if (reply->isFailed()) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Load bank error: " + errorDescription(reply->error())));
                // An error from Salt Edge itself says more than the relay's wrapper around it, so
                // it is converted and preferred when present.
                if (reply->providerError()) {
                    completion(nullptr, OBProviderErrorsConverter::providerErrorFromSaltedgeError(
                                            *reply->providerError())
                                            .error());
                } else {
                    completion(nullptr, reply->error());
                }
                return;
            }
            const auto& record = reply->saltedgeBank();
            if (!record) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(
                        ": Can't receive saltedge bank in response! Needs developer support!"));
                // No record and no error: callers that test only the error go on, with a null bank
                // object.
                completion(nullptr, std::nullopt);
                return;
            }
            OVLogServiceFacade::obLogInfoWithMethodName(kMethod, __LINE__,
                                                        self->logged(": Bank success loaded!"));
            // Only the exact status "disabled" stops the flow. Other values, or none, let the
            // record through.
            if (record->status() == std::optional<std::string>("disabled")) {
                completion(nullptr, providerError(Case::bankDisabled));
                return;
            }
            completion(record, std::nullopt);
        });
}

void OBSaltedgeBaseProvider::deleteConnectionWithId(const std::string& connectionId,
                                                    const BankPtr& bank,
                                                    DeleteCompletion completion) {
    // The provider type comes from the bank's own source and not from this provider's helper, so
    // either Salt Edge provider can delete a connection of the other. A null bank maps to no
    // source and is refused without a request.
    const auto source = bank ? bank->bankSource() : OBBankHelper::kNone;
    if (source != OBBankHelper::kSaltedge && source != OBBankHelper::kSaltedgePartners) {
        completion(false, std::nullopt);
        return;
    }
    sendRequest(std::make_shared<OVOnlineBankingAPIDeleteConnectionRequest>(
                    saltedgeProviderTypeForBankSource(source), connectionId),
                [completion](const std::shared_ptr<OVAPIResponse>& reply) {
                    // Deleting counts as done only if a reply came, it did not fail and its status
                    // is 0. A missing reply or a non-zero status can give false without an error,
                    // so callers have to read the flag and not just the error.
                    if (!reply || reply->isFailed() || reply->status() != 0) {
                        completion(false, reply ? reply->error() : std::nullopt);
                        return;
                    }
                    completion(true, std::nullopt);
                });
}

// ---- the connect flow ----

void OBSaltedgeBaseProvider::connectBankWithBank(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    // Chooses between a new session and reconnecting. The relay's list is asked first: a
    // connection that already exists for this bank is reused, so that one bank does not collect
    // several connections.
    constexpr const char* kMethod = "connectBank(bank:connectionDelegate:)";
    if (!bank || !bank->optionalBankCode()) {
        failDelegate(delegate, providerError(Case::connectionNotFound));
        return;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Start connect bank with code: '" + bank->bankCode() + "'"));
    const auto self = shared_from_this();
    loadConnections([self, bank, delegate](const std::optional<ConnectionList>& list,
                                           const std::optional<fnd::Error>& error) {
        if (error) {
            const auto type = error->userInfo.find("ErrorType");
            // The error type is read from `userInfo`, and the entry may be absent or not be text,
            // hence both checks before the comparison. Only "customer not found" lets the flow go
            // on to a new session.
            const bool customerNotFound = type != error->userInfo.end() && type->second.string() &&
                                          *type->second.string() == kCustomerNotFound;
            if (!customerNotFound) {
                failDelegate(delegate, *error);
                return;
            }
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethod, __LINE__,
                self->logged(": The first connection of the bank, customer not found! Create."));
        }
        if (!list) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethod, __LINE__, self->logged(": Connections list is empty! Create session."));
            self->createConnectionSession(bank, delegate);
            return;
        }
        const auto found =
            std::find_if(list->begin(), list->end(), [&](const ConnectionPtr& connection) {
                // Both sides are optional, but the bank's code was checked above, so a connection
                // without a provider code cannot match by accident.
                return connection && connection->providerCode == bank->optionalBankCode();
            });
        if (found == list->end()) {
            self->createConnectionSession(bank, delegate);
            return;
        }
        const auto identifier = (*found)->identifier;
        OVLogServiceFacade::obLogInfoWithMethodName(
            kMethod, __LINE__, self->logged(": Connection found: " + identifier.value_or("nil")));
        // Has to come before the reconnect, which reads the id from this cache and not from an
        // argument. With no cache set, the reconnect ends with "not found in cache".
        if (const auto cache = self->loginsCache()) {
            cache->updateConnectionId(bank->optionalBankCode(), identifier);
        }
        self->reconnectBankWithBank(bank, delegate);
    });
}

// Opens the page that renews an existing connection. The id must already be in the logins cache;
// then the bank record is fetched, the subclass hook supplies the page address, and the result
// comes back through `openUrlWithUrl`.
void OBSaltedgeBaseProvider::reconnectBankWithBank(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    constexpr const char* kMethod = "reconnectBank(bank:connectionDelegate:)";
    if (!bank || !bank->optionalBankCode()) {
        failDelegate(delegate, providerError(Case::connectionNotFound));
        return;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Reconnect bank '" + bank->bankCode() + "'"));
    const auto cache = loginsCache();
    const auto connectionId = cache ? cache->connectionId(bank->optionalBankCode()) : std::nullopt;
    if (!connectionId) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kMethod, __LINE__, logged(": Reconnect bank error. Connection id is nil!"));
        failDelegate(delegate, providerError(Case::connectionDoesNotFoundInCache));
        return;
    }
    const auto self = shared_from_this();
    loadSaltedgeProvider(bank, [self, bank, delegate, connectionId](
                                   const std::shared_ptr<OVSaltedgeProvider>& record,
                                   const std::optional<fnd::Error>& error) {
        if (error) {
            failDelegate(delegate, *error);
            return;
        }
        // Set before the hook runs, so a subclass can read the fresh record from the bank it is
        // given.
        bank->setBankObject(record);
        self->reconnectBank(*connectionId, bank,
                            [self, delegate](const std::optional<std::string>& url,
                                             const std::optional<fnd::Error>& error) {
                                if (error) {
                                    failDelegate(delegate, *error);
                                    return;
                                }
                                if (!url) {
                                    return;
                                }
                                // Stored before the page opens, because `openUrlWithUrl` ignores a
                                // link when no delegate is waiting. The stored pointer is weak, so
                                // the screen has to stay alive by itself while the page is open.
                                self->setConnectionDelegate(delegate);
                                openPage(delegate, *url);
                            });
    });
}

// Handles the link the bank page returns to. An error class ends the flow, a connection id starts
// the polling, and a link with neither fails like a connection that was not received.
void OBSaltedgeBaseProvider::openUrlWithUrl(const std::string& url,
                                            const std::optional<std::string>&) {
    constexpr const char* kMethod = "openUrl(url:sourceApplication:)";
    // The link's query (the connection id, the error class) stays out of the log line.
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": open url: " + OBSaltedgeSessionFlow::loggedUrl(url)));
    const auto delegate = connectionDelegate();
    // Only a connect flow that opened a page waits for its callback; a link arriving without one
    // (a stale page, or a link from elsewhere) must not fetch or cache a connection.
    if (!delegate) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            kMethod, __LINE__, logged(": No connect flow waits for the link. Ignored."));
        return;
    }
    // A query that cannot be read becomes an empty map and falls through to the last failure
    // below, so the delegate hears about it.
    const auto query =
        OVURLQuery::queryParameters(url).value_or(std::map<std::string, std::string>{});
    // Checked before the id: a link that carries both an error class and a connection id is a
    // failure, and the id is not used.
    if (const auto errorClass = query.find("error_class"); errorClass != query.end()) {
        OVLogServiceFacade::logErrorWithMethodName(
            kMethod, __LINE__,
            logged(": Received error during connecting to the bank. Error class = '" +
                   errorClass->second + "'"));
        failDelegate(delegate, providerError(Case::connectionDoesNotReceived));
        return;
    }
    if (const auto connectionId = query.find("connection_id"); connectionId != query.end()) {
        // Counting starts at 0, which gives the full number of retries.
        fetchConnection(connectionId->second, delegate, 0);
        return;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Error receiving connecion id from open url!"));
    failDelegate(delegate, providerError(Case::connectionDoesNotReceived));
}

// Entry to the polling by id. It turns a missing id into an error for the delegate, so that
// `fetchConnectionAttempt` can count on having one.
void OBSaltedgeBaseProvider::fetchConnection(const std::optional<std::string>& connectionId,
                                             const std::shared_ptr<OBConnectionDelegate>& delegate,
                                             int64_t attemptNumber) {
    if (!connectionId) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            "fetchConnection(_:connectionDelegate:attemptNumber:)", __LINE__,
            logged(": Fetch connection error. Connection id is nil!"));
        failDelegate(delegate, providerError(Case::connectionDoesNotReceived));
        return;
    }
    fetchConnectionAttempt(*connectionId, delegate, attemptNumber);
}

// One step of the polling after a connect page. Provider and delegate are held weakly through both
// the request and the wait, so closing the screen or dropping the provider is not delayed by a
// poll.
void OBSaltedgeBaseProvider::fetchConnectionAttempt(
    const std::string& connectionId, const std::weak_ptr<OBConnectionDelegate>& weakDelegate,
    int64_t attemptNumber) {
    constexpr const char* kMethod = "fetchConnection(_:connectionDelegate:attemptNumber:)";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Fetch connection with id: " + connectionId));
    const std::weak_ptr<OBSaltedgeBaseProvider> weakSelf = weak_from_this();
    send<OVOBAPISaltedgeGetConnectionResponse>(
        std::make_shared<OVOBAPISaltedgeGetConnectionRequest>(saltedgeHelper_.providerType(),
                                                              connectionId),
        [weakSelf, weakDelegate, connectionId,
         attemptNumber](const std::shared_ptr<OVOBAPISaltedgeGetConnectionResponse>& reply) {
            // With the provider gone there is no cache to fill and nobody to log for, so the
            // polling just stops.
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // May be null if the screen was closed. The steps below accept that: the failure
            // helper ignores it, and a finished connection is still cached.
            const auto delegate = weakDelegate.lock();
            if (!reply) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Can't fetch connection (can't cast response)"));
                failDelegate(delegate, providerError(Case::responseParsingError));
                return;
            }
            if (reply->isFailed()) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Load connection error: " + errorDescription(reply->error())));
                failDelegate(delegate, reply->error()
                                           ? *reply->error()
                                           : providerError(Case::connectionDoesNotReceived));
                return;
            }
            const auto connection = reply->connection();
            if (!connection) {
                failDelegate(delegate, providerError(Case::connectionNotFound));
                return;
            }
            // Attempts below the limit ask again after the delay. With a limit of 3, attempts 0, 1
            // and 2 would each schedule another, and attempt 3 would fall through to the status
            // check, so four requests are sent at most.
            if (connection->inProgress && attemptNumber < kAttemptLimit) {
                OVLogServiceFacade::obLogInfoWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Connection is in progress with id: " + connectionId +
                                 ", attempt number: " + std::to_string(attemptNumber)));
                // The delay is spent on a timer and not in a blocked thread. The block locks the
                // provider again when it runs, since it may have been freed meanwhile.
                fnd::DispatchQueue::main().asyncAfter(kRetryDelay, [weakSelf, weakDelegate,
                                                                    connectionId, attemptNumber] {
                    if (const auto self = weakSelf.lock()) {
                        self->fetchConnectionAttempt(connectionId, weakDelegate, attemptNumber + 1);
                    }
                });
                return;
            }
            // Reached when the connection has settled or the attempts are used up. A connection
            // that is still in progress but already active is therefore accepted at the limit.
            if (connection->status != std::optional<std::string>(kActiveStatus)) {
                failDelegate(delegate, providerError(Case::connectionInactive));
                return;
            }
            // Stored under the provider code of the reply, since the link carried only a
            // connection id and no bank. This comes before the delegate is told, so that its next
            // step, such as loading accounts, finds the id.
            if (const auto cache = self->loginsCache()) {
                cache->updateConnectionId(connection->providerCode, connection->identifier);
            }
            if (delegate) {
                fnd::DispatchQueue::main().async([delegate, connection] {
                    delegate->successCreateConnectionWithConnection(connection);
                });
            }
        });
}

// Finds and waits for a bank's connection without knowing its id. The completion runs on the main
// queue and never inside this call; the refusal below is queued for that reason as well.
void OBSaltedgeBaseProvider::fetchConnectionWithBank(const BankPtr& bank, int64_t attemptNumber,
                                                     ConnectionCompletion completion) {
    if (!bank || !bank->optionalBankCode()) {
        fnd::DispatchQueue::main().async(
            [completion] { completion(nullptr, providerError(Case::connectionNotFound)); });
        return;
    }
    fetchBankAttempt(bank, attemptNumber, std::move(completion));
}

// One step of the polling by bank. It reads the whole connection list each time and picks the
// bank's entry, unlike `fetchConnectionAttempt`, which asks for a known id.
void OBSaltedgeBaseProvider::fetchBankAttempt(const BankPtr& bank, int64_t attemptNumber,
                                              ConnectionCompletion completion) {
    constexpr const char* kMethod = "fetchConnection(bank:attemptNumber:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, logged(": Fetch connection for bank: " + bank->bankCode()));
    const std::weak_ptr<OBSaltedgeBaseProvider> weakSelf = weak_from_this();
    loadConnections([weakSelf, bank, attemptNumber, completion](
                        const std::optional<ConnectionList>& list,
                        const std::optional<fnd::Error>& error) {
        // Sends the final answers of this step through the main queue, so a caller sees one thread
        // whichever branch ended the polling.
        const auto answer = [completion](ConnectionPtr connection,
                                         std::optional<fnd::Error> error) {
            fnd::DispatchQueue::main().async(
                [completion, connection = std::move(connection), error = std::move(error)] {
                    completion(connection, error);
                });
        };
        if (error) {
            answer(nullptr, error);
            return;
        }
        const auto self = weakSelf.lock();
        ConnectionPtr found;
        for (const auto& connection : list.value_or(ConnectionList{})) {
            // The first match wins if the relay lists more than one connection for the bank, the
            // same choice that `connectBankWithBank` makes.
            if (connection && connection->providerCode == bank->optionalBankCode()) {
                found = connection;
                break;
            }
        }
        // A provider freed during the request is answered like a missing connection, so the
        // completion still runs.
        if (!found || !self) {
            answer(nullptr, providerError(Case::connectionNotFound));
            return;
        }
        // Same counting as in `fetchConnectionAttempt`: the attempt equal to the limit no longer
        // waits and is judged by its status.
        if (found->inProgress && attemptNumber < kAttemptLimit) {
            OVLogServiceFacade::obLogInfoWithMethodName(
                kMethod, __LINE__,
                self->logged(": Connection is in progress with id: " +
                             found->identifier.value_or("nil") + " for bank: " + bank->bankCode() +
                             ", attempt number: " + std::to_string(attemptNumber)));
            fnd::DispatchQueue::main().asyncAfter(
                kRetryDelay, [weakSelf, bank, attemptNumber, completion] {
                    // The provider is weak here, but a completion may hold it: the one from
                    // `activateConnection` does, so that polling runs to its end.
                    if (const auto self = weakSelf.lock()) {
                        self->fetchBankAttempt(bank, attemptNumber + 1, completion);
                    }
                });
            return;
        }
        // Judged only after the waiting is over, because a connection still in progress may not be
        // active yet.
        if (found->status != std::optional<std::string>(kActiveStatus)) {
            answer(nullptr, providerError(Case::connectionInactive));
            return;
        }
        answer(found, std::nullopt);
    });
}

// Restores a missing saved id from the relay: finds the bank's connection, caches its id and saves
// it through `bankUsed`. The bank must not be null, since the log line reads its code before
// `fetchConnectionWithBank` checks it.
void OBSaltedgeBaseProvider::activateConnection(const BankPtr& bank, const ProfilePtr& profile,
                                                ErrorCompletion completion) {
    constexpr const char* kMethod = "activateConnection(bank:profile:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__,
        logged(": Start activate connection for bank with code: '" + bank->bankCode() + "'"));
    const auto self = shared_from_this();
    fetchConnectionWithBank(
        bank, 0,
        [self, bank, profile, completion](const ConnectionPtr& connection,
                                          const std::optional<fnd::Error>& error) {
            if (error) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": End activate connection for bank with error: '" +
                                 errorDescription(error) + "'"));
                completion(error);
                return;
            }
            if (connection) {
                // The order matters: `bankUsed` takes the id from this cache, so without the
                // update it would save an old id or none.
                if (const auto cache = self->loginsCache()) {
                    cache->updateConnectionId(bank->optionalBankCode(), connection->identifier);
                }
                self->bankUsed(bank, profile);
            }
            // No error means that the relay's answer was usable, not that an id was saved.
            // `bankUsed` returns quietly when there is no cache or profile, so a caller that needs
            // the id has to look it up again.
            completion(std::nullopt);
        });
}

// ---- accounts ----

void OBSaltedgeBaseProvider::loadAccountsWithBank(const BankPtr& bank, bool,
                                                  AccountsCompletion completion) {
    // Lists the accounts behind the pending connection, which is why the id comes from the logins
    // cache and not from the saved ids: the user has not yet chosen an account to link.
    constexpr const char* kMethod = "loadAccounts(bank:isReloading:completion:)";
    const auto cache = loginsCache();
    if (!cache || !bank || !bank->optionalBankCode()) {
        completion(std::nullopt, providerError(Case::connectionNotFound));
        return;
    }
    const auto connectionId = cache->connectionId(bank->optionalBankCode());
    if (!connectionId) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kMethod, __LINE__, logged(": Load accounts. Connection id is nil!"));
        completion(std::nullopt, providerError(Case::connectionDoesNotFoundInCache));
        return;
    }
    const auto self = shared_from_this();
    send<OVOBAPISaltedgeGetAccountsResponse>(
        std::make_shared<OVOBAPISaltedgeGetAccountsRequest>(saltedgeHelper_.providerType(),
                                                            *connectionId),
        [self, bank, completion](const std::shared_ptr<OVOBAPISaltedgeGetAccountsResponse>& reply) {
            if (!reply) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Failed get accounts list! Response is nil!"));
                completion(std::nullopt, providerError(Case::responseParsingError));
                return;
            }
            if (reply->isFailed()) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Get accounts error: " + errorDescription(reply->error())));
                completion(std::nullopt, reply->error());
                return;
            }
            const auto& list = reply->accountsListResponse();
            if (!list) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__, self->logged(": Zero accounts error!"));
                // Neither accounts nor an error: a reply without a list is logged and left for the
                // caller to show as "nothing found".
                completion(std::nullopt, std::nullopt);
                return;
            }
            // Salt Edge can report an error inside a reply that the relay counts as successful, so
            // this check is separate from `isFailed`. The details go to the log; the completion
            // gets two empty values.
            if (list->error) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Failed get accounts list! Saltedge error: " +
                                 list->error->description()));
                completion(std::nullopt, std::nullopt);
                return;
            }
            // A list with an element that makes no record is unreadable as a whole: answering
            // only the readable part would bind some accounts and silently drop the others.
            if (list->isUnreadable) {
                completion(std::nullopt, providerError(Case::responseParsingError));
                return;
            }
            // Null when the bank's object is not a Salt Edge record, for instance if none has been
            // set; the accounts are then built without it.
            const auto record = std::dynamic_pointer_cast<OVSaltedgeProvider>(bank->bankObject());
            std::vector<std::shared_ptr<banking::OBAccount>> accounts;
            for (const auto& account : list->accountsList) {
                if (record) {
                    // The record takes the code of the bank the user chose, so the accounts built
                    // from it refer to that bank.
                    record->setCode(bank->optionalBankCode());
                }
                auto made =
                    OBSaltedgeModels::initWithSaltageAccount(account, record, bank->bankSource());
                // An account that was read but cannot be turned into the app's model is logged and
                // left out, while the others are still returned.
                if (!made) {
                    OVLogServiceFacade::obLogErrorWithMethodName(
                        kMethod, __LINE__,
                        self->logged(": Can't create obAccount from saltedge account!"));
                    continue;
                }
                accounts.push_back(std::move(made));
            }
            // The list may be empty without an error, if the relay sent no accounts or none could
            // be converted.
            completion(accounts, std::nullopt);
        });
}

// ---- loads: stage 1 ----

OBSaltedgeBaseProvider::BankPtr OBSaltedgeBaseProvider::firstBalanceBank(
    const OBLoadTransactionsData& data) const {
    // Prefers the bank of the first balance's linked account and falls back to the request's bank.
    // Stage 2 and the partial flags use this bank, so its code decides which saved id and which
    // flags apply. A load without balances, or with an unlinked first balance, gives
    // `data.bank()`.
    if (!data.balances().empty() && data.balances().front()) {
        const auto account =
            std::dynamic_pointer_cast<banking::OBAccount>(data.balances().front()->onlineAccount());
        if (account) {
            if (auto bank = std::dynamic_pointer_cast<banking::OBBank>(account->bank())) {
                return bank;
            }
        }
    }
    return data.bank();
}

// Ends a load during stage 1. The router is told and not the requester, because it still holds the
// load at this point; with no router set, nothing is reported. Later stages use `endLoad` or the
// status delegate instead.
void OBSaltedgeBaseProvider::cancelLoad(const std::shared_ptr<OBLoadTransactionsData>& data,
                                        const fnd::Error& error) {
    if (const auto router = refreshConnectionDelegate()) {
        router->cancelLoadTransactions(data, error);
    }
}

// Lets the router start its next load once this one needs no page from the user. A cancelled load
// does not do so.
void OBSaltedgeBaseProvider::releaseRouter(const std::shared_ptr<OBLoadTransactionsData>& data) {
    const auto router = refreshConnectionDelegate();
    if (router && !data->isCancelled()) {
        router->loadNextTransactions();
    }
}

// Ends a load that the router no longer holds. The status delegate hears on the current thread;
// the requester hears on the main queue, first for each balance and then for the load as a whole.
void OBSaltedgeBaseProvider::endLoad(const std::shared_ptr<OBLoadTransactionsData>& data,
                                     const fnd::Error& error) {
    for (const auto& balance : data->balances()) {
        if (loadingTransactionsStatusDelegate_) {
            loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalance(
                balance, OBLoadTransactionsStatus::ended, error);
        }
    }
    // A null requester is allowed; the statuses above have been reported in that case as well.
    if (const auto requester = data->transactionsDelegate()) {
        fnd::DispatchQueue::main().async([requester, data, error] {
            for (const auto& balance : data->balances()) {
                requester->didFinishLoadTransactionsWithBalance(balance, error);
            }
            requester->didFinishLoadTransactionsWithData(data, error);
        });
    }
}

void OBSaltedgeBaseProvider::loadTransactionsWithData(
    const std::shared_ptr<OBLoadTransactionsData>& data) {
    if (data) {
        loadTransactions(data);
    }
}

// Works as a gate that is entered again from the top. If the saved id or the migration list is
// missing, the method starts fetching it, returns, and is called again when it has arrived, so
// that the earlier checks are repeated. Only a pass that finds everything goes on to the bank
// record.
void OBSaltedgeBaseProvider::loadTransactions(const std::shared_ptr<OBLoadTransactionsData>& data) {
    constexpr const char* kMethod = "loadTransactions(data:)";
    OVLogServiceFacade::obLogInfoWithMethodName(kMethod, __LINE__, logged(": Load transactions"));
    const auto bank = data->bank();
    const auto profile = data->profile();
    if (!bank || !bank->optionalBankCode() || !profile) {
        cancelLoad(data, providerError(Case::connectionNotFound));
        return;
    }
    const auto self = shared_from_this();
    // Read from the saved ids, since loads also run for banks connected in an earlier session,
    // whose id is no longer in the cache.
    const auto connectionId =
        loginsDataManager_->connectionId(bank->bankCode(), profile->primaryKey(), userId());
    if (!connectionId) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            kMethod, __LINE__,
            logged(
                ": Load transactions error. Bank does not connected! Try activate connection. (" +
                bank->bankCode() + ")"));
        // A connection may exist at the relay without a saved id here, so one attempt is made to
        // recover it before the load is given up.
        activateConnection(
            bank, profile, [self, data, bank, profile](const std::optional<fnd::Error>& error) {
                // An activation that stored nothing (no connection at the relay's answer, or no
                // cache of the open profile) would only start the same activation again.
                const bool stored =
                    !error && self->loginsDataManager_->connectionId(
                                  bank->bankCode(), profile->primaryKey(), self->userId());
                if (!stored) {
                    OVLogServiceFacade::obLogWarnWithMethodName(
                        kMethod, __LINE__,
                        self->logged(": Load transactions error. Bank does not connected! (" +
                                     bank->bankCode() + ")"));
                    self->cancelLoad(data, providerError(Case::connectionNotFound));
                    return;
                }
                self->loadTransactions(data);
            });
        return;
    }
    // Announced only once an id is known. A pass that first has to fetch the migration list
    // announces it again when the method is re-entered, so receivers have to accept the same
    // status twice.
    if (loadingTransactionsStatusDelegate_) {
        loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalances(
            data->balances(), OBLoadTransactionsStatus::refreshConnection, std::nullopt);
    }
    // The list is fetched on the first load and then kept for the life of this provider. A failed
    // fetch cancels the load and stores nothing, so the next load tries again.
    if (!banksMigrationLogic_->isMigrationItemsLoaded()) {
        std::shared_ptr<OBBanksMigrationProvider> migrationProvider;
        {
            // Copied under the lock and called outside it. The callback can run at once and reach
            // `refreshConnectionDelegate`, which takes the same mutex.
            std::lock_guard lock(mutex_);
            migrationProvider = banksMigrationProvider_;
        }
        migrationProvider->loadMigrationListWithCompletionHandler(
            [self, data](const std::optional<OBBanksMigrationProvider::ItemList>& items,
                         const std::optional<fnd::Error>& error) {
                if (error) {
                    self->cancelLoad(data, *error);
                    return;
                }
                // The re-entry relies on this call making `isMigrationItemsLoaded` true; otherwise
                // the next pass would fetch the list again.
                self->banksMigrationLogic_->setLoadedMigrationItems(items);
                self->loadTransactions(data);
            });
        return;
    }
    if (const auto [found, item] = banksMigrationLogic_->migrationItem(*bank); found) {
        OVLogServiceFacade::obLogWarnWithMethodName(
            kMethod, __LINE__,
            logged(": Load transactions error. Needs migrate to other bank! (" + bank->bankCode() +
                   ")"));
        // The load stops here, and the error carries the migration item, so the receiver can offer
        // the bank to move to. The saved connection is left alone.
        cancelLoad(data, OBPartnersProviderError::needsMigrateToBank(item).error());
        return;
    }
    loadTransactionsWithBankRecord(data, *connectionId);
}

// Second half of stage 1: fetches the bank record, then the connection, and decides whether a
// refresh is due. The calls are chained, so a disabled bank ends the load before its connection is
// asked for.
void OBSaltedgeBaseProvider::loadTransactionsWithBankRecord(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& connectionId) {
    constexpr const char* kMethod = "loadTransactions(data:)";
    const auto self = shared_from_this();
    const auto bank = data->bank();
    loadSaltedgeProvider(bank, [self, data, bank, connectionId](
                                   const std::shared_ptr<OVSaltedgeProvider>& record,
                                   const std::optional<fnd::Error>& error) {
        if (error) {
            self->cancelLoad(data, *error);
            return;
        }
        // The user may cancel while a request is out, and requests are not interrupted, so the
        // flag is read after each reply before the next step starts.
        if (data->isCancelled()) {
            self->cancelLoad(data, providerError(Case::operationsCancelled));
            return;
        }
        bank->setBankObject(record);
        self->fetchConnection(connectionId, [self, data, connectionId](
                                                const ConnectionPtr& connection,
                                                const std::optional<fnd::Error>& error) {
            if (error) {
                self->cancelLoad(data, *error);
                return;
            }
            if (data->isCancelled()) {
                self->cancelLoad(data, providerError(Case::operationsCancelled));
                return;
            }
            // The refresh time is in the Salt Edge part of the connection. If that part is missing
            // or of another type there is no time to respect, and the refresh goes ahead.
            const auto saltedge = connection ? std::dynamic_pointer_cast<OVSaltedgeConnection>(
                                                   connection->saltedgeConnection)
                                             : nullptr;
            const auto next = saltedge ? saltedge->nextRefreshPossibleAt() : std::nullopt;
            // A refresh is skipped only while the permitted time lies ahead. With 12:30 as the
            // next refresh, a load at 12:00 uses the data as it is; at 12:30 or later it asks for
            // a refresh. The clock object lets the time be replaced.
            if (next && *next > fnd::Clock::current()->now()) {
                OVLogServiceFacade::obLogInfoWithMethodName(
                    kMethod, __LINE__,
                    self->logged(": Refreshing connection does not required. Next refresh date: " +
                                 fnd::Value(*next).description()));
                // No page will be shown, so the router can go on to its next load while this one
                // is being observed.
                self->releaseRouter(data);
                self->continueLoadTransactions(data);
                return;
            }
            self->refreshTransactionsConnection(data, connectionId);
        });
    });
}

// Asks the subclass for a refresh and acts on one of three answers: an error cancels the load, no
// page address continues it at once, and a page address hands it to the router.
void OBSaltedgeBaseProvider::refreshTransactionsConnection(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& connectionId) {
    const auto self = shared_from_this();
    refreshConnection(connectionId, data->bank(),
                      [self, data](const std::optional<std::string>& url,
                                   const std::optional<fnd::Error>& error) {
                          // Tested before the error, so a cancelled load is reported as cancelled
                          // even if the refresh failed as well.
                          if (data->isCancelled()) {
                              self->cancelLoad(data, providerError(Case::operationsCancelled));
                              return;
                          }
                          std::optional<std::string> page = url;
                          if (error) {
                              // A bank that cannot be refreshed now may still have transactions
                              // from its last fetch. This case is therefore only logged and the
                              // load goes on as if no page were needed.
                              if (!isCase(*error, Case::connectionCannotBeRefreshed)) {
                                  self->cancelLoad(data, *error);
                                  return;
                              }
                              OVLogServiceFacade::obLogWarnWithMethodName(
                                  "loadTransactions(data:)", __LINE__,
                                  "SaltedgeProvider: Load transactions. Skip "
                                  "'connectionCannotBeRefreshed' error.");
                              page.reset();
                          }
                          if (!page) {
                              self->releaseRouter(data);
                              self->continueLoadTransactions(data);
                              return;
                          }
                          // `connectionError` reads this flag later: a partial result after a real
                          // refresh is taken as lasting, one without a refresh is not. It is set
                          // before the router gets the page, so the flag is there whenever the
                          // load resumes.
                          data->setIsRefreshPerformed(true);
                          // Stage 2 is not started and the router is not released on this path,
                          // since the user still has to go through the page.
                          if (const auto router = self->refreshConnectionDelegate()) {
                              router->refreshConnectionWithRedirectUrl(data, *page);
                          }
                      });
}

// ---- loads: stage 2 ----

void OBSaltedgeBaseProvider::continueLoadTransactionsWithData(
    const std::shared_ptr<OBLoadTransactionsData>& data) {
    if (data) {
        continueLoadTransactions(data);
    }
}

// Stage 2: waits for the connection to finish fetching at the bank. It is entered directly from
// stage 1 when no page was needed, or from outside through `continueLoadTransactionsWithData`. The
// saved id is looked up anew, as it may have changed in between.
void OBSaltedgeBaseProvider::continueLoadTransactions(
    const std::shared_ptr<OBLoadTransactionsData>& data) {
    constexpr const char* kMethod = "continueLoadTransactions(data:)";
    const auto requestBank = data->bank();
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__,
        logged(": Continue load transactions for bank = " +
               (requestBank ? requestBank->bankCode() : "nil")));
    // This bank can differ from `requestBank` in the log line above, because the first balance's
    // account takes precedence.
    const auto bank = firstBalanceBank(*data);
    const auto profile = data->profile();
    const auto connectionId =
        bank && bank->optionalBankCode() && profile
            ? loginsDataManager_->connectionId(bank->bankCode(), profile->primaryKey(), userId())
            : std::nullopt;
    if (!connectionId) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kMethod, __LINE__, logged(": Load transactions error. Bank does not connected!"));
        // Nothing else would end this load: its accounts would show "refreshing" for good.
        endLoad(data, providerError(Case::connectionNotFound));
        return;
    }
    // The provider is passed for two roles of the observer. The task list below keeps the observer
    // alive until it ends or is cancelled.
    auto observer = std::make_shared<OBSaltedgeConnectionObserver>(
        *connectionId, shared_from_this(), shared_from_this());
    {
        std::lock_guard lock(mutex_);
        // Registered before the first fetch. An observer that ended at once would otherwise find
        // no task in `removeObserveTask`, and its result would be dropped.
        observeConnectionTasks_.push_back(OBSaltedgeObserveConnectionTask{data, observer});
    }
    observer->setIsCancelled(false);
    observer->fetchConnection();
}

std::optional<OBSaltedgeObserveConnectionTask> OBSaltedgeBaseProvider::removeObserveTask(
    const OBSaltedgeConnectionObserver& observer) {
    // Found and removed under one lock, so that of an observer's ending and a cancellation
    // arriving together exactly one ends the load.
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(observeConnectionTasks_.begin(), observeConnectionTasks_.end(),
                                    [&](const OBSaltedgeObserveConnectionTask& task) {
                                        // Compared by address, not by connection id, because two
                                        // loads may observe the same connection at the same time.
                                        return task.connectionObserver.get() == &observer;
                                    });
    if (found == observeConnectionTasks_.end()) {
        // Nothing found means that a cancellation, or an earlier ending, has already taken the
        // task; the caller then does nothing more.
        return std::nullopt;
    }
    // Copied before the erase. The copy holds the observer, so the reference the caller got stays
    // valid even if the list had the last pointer to it.
    auto task = *found;
    observeConnectionTasks_.erase(found);
    return task;
}

// Called when the observed connection has been fetched completely. It clears the partial state and
// starts the import, for all transactions if the previous fetch was partial.
void OBSaltedgeBaseProvider::connectionFinished(
    OBSaltedgeConnectionObserver& observer,
    const std::shared_ptr<OVAPIOnlineBankingConnection>& connection) {
    constexpr const char* kMethod = "connectionFinished(_:connection:)";
    const auto task = removeObserveTask(observer);
    if (!task) {
        return;
    }
    const auto& data = task->loadTransactionsData;
    const auto bank = firstBalanceBank(*data);
    const auto profileKey = data->profile() ? data->profile()->primaryKey() : "";
    const auto code = bank ? bank->bankCode() : "";
    const auto source = bank ? bank->bankSource() : saltedgeHelper_.bankSource;
    // Read before the flags are cleared below, because the value also decides how much is
    // imported.
    const bool lastPartial =
        obTransactionsDataManager_->isLastPartialForBank(code, source, profileKey);
    // After a partial fetch, transactions older than the stored position may have been missed. The
    // first complete fetch therefore ignores that position once; the next load finds the flag
    // false and is incremental again.
    if (lastPartial) {
        OVLogServiceFacade::obLogInfoWithMethodName(
            kMethod, __LINE__,
            logged(
                ": PARTIAL FLAG become FALSE. Load all transactions (ignore fromId parameter)!"));
        obTransactionsDataManager_->saveLastPartial(false, code, source, profileKey);
        obTransactionsDataManager_->saveAlwaysPartial(false, code, source, profileKey);
    }
    // The identifier of the reply is preferred; the observed id stands in when the reply has no
    // connection or no identifier.
    const auto connectionId =
        connection && connection->identifier ? *connection->identifier : observer.connectionId();
    continueLoadTransactionsAfterSuccessObserveConnection(data, connectionId, lastPartial);
}

// Called when the observer gives up. An ordinary error ends the load; a partial fetch may still
// lead to an import, depending on what earlier loads of the same bank and profile recorded.
void OBSaltedgeBaseProvider::connectionError(OBSaltedgeConnectionObserver& observer,
                                             const std::string& connectionId,
                                             const fnd::Error& error) {
    constexpr const char* kMethod = "connectionError(_:connectionId:error:)";
    const auto task = removeObserveTask(observer);
    if (!task) {
        return;
    }
    const auto& data = task->loadTransactionsData;
    // Reports to the status delegate only. It uses the locals by reference, which is fine as it is
    // called only within this method.
    const auto reportEnded = [&] {
        if (loadingTransactionsStatusDelegate_) {
            loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalances(
                data->balances(), OBLoadTransactionsStatus::ended, error);
        }
    };
    if (!isCase(error, Case::partialFetchConnection)) {
        reportEnded();
        return;
    }
    const auto bank = firstBalanceBank(*data);
    const auto profileKey = data->profile() ? data->profile()->primaryKey() : "";
    const auto code = bank ? bank->bankCode() : "";
    const auto source = bank ? bank->bankSource() : saltedgeHelper_.bankSource;
    const bool lastPartial =
        obTransactionsDataManager_->isLastPartialForBank(code, source, profileKey);
    const bool alwaysPartial =
        obTransactionsDataManager_->isAlwaysPartialForBank(code, source, profileKey);
    // The first partial fetch only sets `lastPartial` and stops, since the next one may be
    // complete. If the next is partial too, it stops again without a refresh; after a refresh it
    // sets `alwaysPartial` and goes on. From then on each partial fetch is imported at once, until
    // `connectionFinished` clears both flags.
    bool goOn = false;
    if (!lastPartial) {
        obTransactionsDataManager_->saveLastPartial(true, code, source, profileKey);
    } else if (alwaysPartial) {
        goOn = true;
    } else if (data->isRefreshPerformed()) {
        obTransactionsDataManager_->saveAlwaysPartial(true, code, source, profileKey);
        goOn = true;
    } else {
        obTransactionsDataManager_->saveLastPartial(true, code, source, profileKey);
    }
    if (!goOn) {
        reportEnded();
        return;
    }
    OVLogServiceFacade::obLogWarnWithMethodName(
        kMethod, __LINE__, logged(": Continue load transactions with PARTIAL FLAG!"));
    // All transactions are asked for, because a partial fetch gives no assurance that nothing
    // before the stored position is missing.
    continueLoadTransactionsAfterSuccessObserveConnection(data, connectionId, true);
}

// ---- loads: stage 3 ----

void OBSaltedgeBaseProvider::continueLoadTransactionsAfterSuccessObserveConnection(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& connectionId,
    bool isAllTransactions) {
    // Stage 3: imports the transactions inside a background task, so the work can go on for a
    // while after the app leaves the foreground. The task is ended by the load logic's final
    // completion.
    OVLogServiceFacade::obLogInfoWithMethodName(
        "continueLoadTransactionsAfterSuccessObserveConnection(data:connectionId:isAllTransactions:"
        ")",
        __LINE__, logged(": Continue load transactions after success observe connection."));
    const std::weak_ptr<OBSaltedgeBaseProvider> weakSelf = weak_from_this();
    // The manager runs the expiration handler instead of the work when no background time can
    // be had; the load logic is then never asked, so the handler ends the load itself.
    const auto workStarted = std::make_shared<std::atomic<bool>>(false);
    const auto task =
        std::make_shared<BackgroundTask>(kBackgroundTaskName, [weakSelf, workStarted, data] {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // Tells the two reasons for this handler apart. If the work never began, this is the
            // only place left to report the end of the load; if it did, reporting here would come
            // on top of the load logic's own completion.
            if (!workStarted->load()) {
                self->endLoad(data, providerError(Case::operationsCancelled));
                return;
            }
            // Cancels both steps, fetching and importing. The queues belong to the shared load
            // logic, so other loads waiting in them are cancelled as well.
            self->loadTransactionsLogic_->loadTransactionsQueue()->cancelAllOperations();
            self->loadTransactionsLogic_->importTransactionsQueue()->cancelAllOperations();
        });
    const auto manager = BackgroundTaskManager::shared();
    manager->performWith(task, [weakSelf, workStarted, data, connectionId, isAllTransactions,
                                manager](const BackgroundTaskPtr& started) {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        // Set before the load logic is asked, so an expiration from here on cancels the queues and
        // does not end the load by itself.
        workStarted->store(true);
        // Taken once and held by both completions, so the requester stays alive until the load has
        // been reported to it.
        const auto requester = data->transactionsDelegate();
        self->loadTransactionsLogic_->loadTransactions(
            data->balances(), data->profile(), connectionId, isAllTransactions,
            [weakSelf, requester](const std::shared_ptr<Balance>& balance,
                                  const std::optional<fnd::Error>& error) {
                // The status is sent only while the provider lives; the requester below is told
                // either way, since it does not depend on the provider.
                if (const auto self = weakSelf.lock();
                    self && self->loadingTransactionsStatusDelegate_) {
                    self->loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalance(
                        balance, OBLoadTransactionsStatus::ended, error);
                }
                if (requester) {
                    fnd::DispatchQueue::main().async([requester, balance, error] {
                        requester->didFinishLoadTransactionsWithBalance(balance, error);
                    });
                }
            },
            [weakSelf, requester, data, manager, started](const std::optional<fnd::Error>& error) {
                // A load that fails as a whole reports the error for each of its balances,
                // including one that has already had an answer of its own. Without an error the
                // balances were reported one by one above and are not repeated.
                if (error) {
                    const auto self = weakSelf.lock();
                    for (const auto& balance : data->balances()) {
                        if (self && self->loadingTransactionsStatusDelegate_) {
                            self->loadingTransactionsStatusDelegate_
                                ->loadingStatusChangedWithBalance(
                                    balance, OBLoadTransactionsStatus::ended, error);
                        }
                    }
                }
                if (requester) {
                    // Queued on the main queue like the single balances, so the closing call for
                    // the whole load comes after those already queued.
                    fnd::DispatchQueue::main().async([requester, data, error] {
                        if (error) {
                            for (const auto& balance : data->balances()) {
                                requester->didFinishLoadTransactionsWithBalance(balance, error);
                            }
                        }
                        requester->didFinishLoadTransactionsWithData(data, error);
                    });
                }
                // Never on the manager's queue: a load that ends at once would end the task from
                // inside the work it is still running.
                fnd::DispatchQueue::global().async(
                    [manager, started] { manager->endBackgroundTask(started); });
            });
    });
}

// ---- cancellation ----

void OBSaltedgeBaseProvider::cancelAllOperations() {
    // Ends the loads that are being observed and cancels those already importing. Loads still in
    // stage 1 are not in this list; they are stopped by the `isCancelled` checks on their data.
    std::vector<OBSaltedgeObserveConnectionTask> waiting;
    {
        std::lock_guard lock(mutex_);
        // Emptied in one step under the lock, so an observer that ends at the same moment finds no
        // task and stays silent. The delegate and the observers are then called without the lock,
        // as they may call back into this object.
        waiting.swap(observeConnectionTasks_);
    }
    for (const auto& task : waiting) {
        if (loadingTransactionsStatusDelegate_ && task.loadTransactionsData) {
            // Only the status delegate is told here; the requester gets no call for a load
            // cancelled during stage 2.
            loadingTransactionsStatusDelegate_->loadingStatusChangedWithBalances(
                task.loadTransactionsData->balances(), OBLoadTransactionsStatus::ended,
                providerError(Case::operationsCancelled));
        }
        if (task.connectionObserver) {
            // Stopped after its task has left the list, so whatever the observer still reports is
            // dropped by `removeObserveTask`.
            task.connectionObserver->stop();
        }
    }
    if (loadTransactionsLogic_) {
        // Loads in stage 3 have no task in the list and are reached only through these queues.
        loadTransactionsLogic_->loadTransactionsQueue()->cancelAllOperations();
        loadTransactionsLogic_->importTransactionsQueue()->cancelAllOperations();
    }
}

}  // namespace orv
