/*
 * Binds the share request to its response type and reads the invitation code from a successful
 * reply.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIShareRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

OVAPIResponseClass OVSyncAPIShareRequest::responseClass() const {
    return responseClassOf<OVSyncAPIShareResponse>();
}

void OVSyncAPIShareResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared first, so a refused reply leaves no old code.
    code_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    code_ = responseJSON()->stringForKey("Code");
}

}  // namespace orv
