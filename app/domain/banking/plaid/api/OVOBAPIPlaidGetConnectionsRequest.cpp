/*
 * Asks for the user's Plaid connections and turns the reply into a list of them. Both init methods
 * drop the old list before calling the base, so a reply object used twice can't show connections
 * from its first answer.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OVOnlineBankingAPIProviderType.h"
#include "app/domain/sync/cloud/api/OVAPIPlaidOnlineBankingConnection.h"

namespace orv {

OVOBAPIPlaidGetConnectionsRequest::OVOBAPIPlaidGetConnectionsRequest()
    : OVOnlineBankingAPIGetConnectionsRequest(kOVOnlineBankingAPIProviderTypePlaid) {}

OVAPIResponseClass OVOBAPIPlaidGetConnectionsRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidGetConnectionsResponse>();
}

void OVOBAPIPlaidGetConnectionsResponse::initWithError(const std::optional<fnd::Error>& error) {
    connections_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPIPlaidGetConnectionsResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    connections_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || error() || !responseJSON()) {
        return;
    }
    const auto plaid = responseJSON()->arrayOfObjectClass<OVAPIPlaidOnlineBankingConnection>("Items");
    if (!plaid) {
        return;
    }
    // The elements are pointers to the Plaid class, so the range constructor converts each one to
    // a base-class pointer; the two vector types can't be assigned directly.
    connections_ = ConnectionList(plaid->begin(), plaid->end());
}

}  // namespace orv
