#include "app/features/account/twofactor/OVMFAGetRecoveryCodeAPIRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

OVAPIResponseClass OVMFAGetRecoveryCodeAPIRequest::responseClass() const {
    return responseClassOf<OVMFAGetRecoveryCodeAPIResponse>();
}

void OVMFAGetRecoveryCodeAPIResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    OVAPIResponse::initWithJSON(json);
    recoveryCode_.reset();
    if (isFailed() || status() != 0) return;
    // The payload: "Response", or the whole answer of the envelope without a status.
    const auto& payload = responseJSON() ? responseJSON() : OVAPIResponse::json();
    if (payload) recoveryCode_ = payload->stringForKey("RecoveryCode");
}

}  // namespace orv
