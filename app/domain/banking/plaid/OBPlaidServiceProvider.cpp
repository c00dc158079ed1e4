/*
 * Fetches a user's Plaid connections through the API client and deletes single ones. The reply's
 * entries become connections, which are then named from the bank provider's cache; when a bank is
 * missing there, the bank list is loaded on a background queue and the naming runs a second time
 * before the caller hears back. The callbacks capture what they need by value instead of the
 * provider object, so a request in flight does not depend on the provider staying alive.
 */
#include "app/domain/banking/plaid/OBPlaidServiceProvider.h"

#include <utility>

#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidDeleteConnectionRequest.h"
#include "app/domain/banking/providers/OBBankProviderProtocol.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace plaid_service_detail {

// Names each connection whose bank the cache holds (a nameless bank names nothing); answers
// whether every bank was found.
bool nameBanks(const OBConnectionListService::ConnectionList& connections, OBBankProviderProtocol& banks) {
    // A miss does not end the loop. With the first and third bank cached and the second not, the
    // first and third connections are named and the answer is false. The caller can then load the
    // list and run this again over the same shared connections.
    bool allFound = true;
    for (const auto& connection : connections) {
        const auto bank = banks.searchBankFromCacheWithBankCode(connection->bankCode.value_or(""));
        if (!bank) {
            allFound = false;
            continue;
        }
        if (bank->optionalName()) connection->bankName = bank->optionalName();
    }
    return allFound;
}

}  // namespace plaid_service_detail

namespace psd = plaid_service_detail;

OBPlaidServiceProvider::OBPlaidServiceProvider(std::shared_ptr<OBBankProviderProtocol> bankProvider,
                                               std::shared_ptr<OVAPIClientProtocol> apiClient)
    : bankProvider_(std::move(bankProvider)), apiClient_(std::move(apiClient)) {}

// Resolved at each call instead of in the constructor, so without an injected client the shared
// service is first touched when a request is sent.
std::shared_ptr<OVAPIClientProtocol> OBPlaidServiceProvider::client() const {
    return apiClient_ ? apiClient_ : OVOrvaneCloudService::sharedInstance().apiClient();
}

void OBPlaidServiceProvider::connectionListWithCompletionHandler(ListCompletion completion) {
    // Copied into locals because the callback may run after this call has returned; capturing
    // `this` would tie it to the provider's lifetime.
    const std::string serviceId = serviceProviderId_;
    const auto banks = bankProvider_;
    client()->sendRequest(
        std::make_shared<OVOBAPIPlaidGetConnectionsRequest>(),
        [serviceId, banks, completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
            if (response && response->isFailed()) {
                // A user unknown to Plaid simply has no connections yet, so this one error type
                // becomes an empty list without an error. Any other failure is passed on with no
                // list.
                if (response->apiError() && response->apiError()->type() == "ObBase/PlaidUserNotFound") {
                    completion(ConnectionList{}, std::nullopt);
                } else {
                    completion(std::nullopt, response->error());
                }
                return;
            }
            // The cast gives null both for a null response, which passed the check above, and for
            // a reply of another type. Either way the caller gets neither a list nor an error, so
            // it must not take a missing error as success.
            const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidGetConnectionsResponse>(response);
            if (!reply) {
                completion(std::nullopt, std::nullopt);
                return;
            }
            // A reply without "Items" lists nothing.
            ConnectionList connections;
            for (const auto& entry : reply->connections().value_or(OVOBAPIPlaidGetConnectionsResponse::ConnectionList{})) {
                if (entry) connections.push_back(std::make_shared<OBConnection>(serviceId, *entry));
            }
            // Without a bank provider the connections go out as they were built, with no naming
            // step.
            if (!banks || psd::nameBanks(connections, *banks)) {
                completion(connections, std::nullopt);
                return;
            }
            // A bank the cache does not hold: the list is loaded once more (the load blocks).
            fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated).async([banks, connections, completion] {
                banks->loadBanksWithCompletion(
                    [banks, connections, completion](const auto&, const std::optional<fnd::Error>& error) {
                        // A failed reload drops the connections already fetched: the caller gets
                        // the error alone, not a partly named list.
                        if (error) {
                            completion(std::nullopt, error);
                            return;
                        }
                        // The answer is ignored here on purpose of ending: a bank still missing
                        // after the reload leaves its connection as it was, and no further load is
                        // started.
                        psd::nameBanks(connections, *banks);
                        completion(connections, std::nullopt);
                    });
            });
        });
}

void OBPlaidServiceProvider::deleteConnectionWithId(const std::string& connectionId, DeleteCompletion completion) {
    client()->sendRequest(std::make_shared<OVOnlineBankingAPIPlaidDeleteConnectionRequest>(connectionId),
                          [completion](const std::shared_ptr<OVAPIResponseProtocol>& response) {
                              if (response && response->isFailed()) {
                                  completion(false, response->error());
                                  return;
                              }
                              completion(true, std::nullopt);
                          });
}

}  // namespace orv
