/*
 * Reads the relay's connection list out of a reply. The base class parses the envelope first, and
 * the list is taken from its inner response object when the reply succeeded.
 */
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {

OVAPIResponseClass OVOnlineBankingAPIGetConnectionsRequest::responseClass() const {
    return responseClassOf<OVOnlineBankingAPIGetConnectionsResponse>();
}

void OVOnlineBankingAPIGetConnectionsResponse::initWithError(const std::optional<fnd::Error>& error) {
    connections_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOnlineBankingAPIGetConnectionsResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared before parsing, so an early return below leaves no list from a previous fill.
    connections_.reset();
    OVAPIResponse::initWithJSON(json);
    // These are answers of the base class and hold for this reply only after its initWithJSON has
    // run.
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    connections_ = responseJSON()->arrayOfObjectClass<OVAPIOnlineBankingConnection>("Connections");
    // A connection whose Salt Edge object formed no record is left out of the list.
    if (connections_) {
        // Filtering may leave an empty list, which still differs from no list at all.
        std::erase_if(*connections_, [](const auto& connection) { return !connection->isReadable(); });
    }
}

}  // namespace orv
