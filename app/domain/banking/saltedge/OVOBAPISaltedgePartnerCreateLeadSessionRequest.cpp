/*
 * Ties the create request to its reply class, and sets or clears the page address that the reply
 * carries.
 */
#include "app/domain/banking/saltedge/OVOBAPISaltedgePartnerCreateLeadSessionRequest.h"

namespace orv {

OVAPIResponseClass OVOBAPISaltedgePartnerCreateLeadSessionRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgePartnerCreateLeadSessionResponse>();
}

void OVOBAPISaltedgePartnerCreateLeadSessionResponse::initWithError(
    const std::optional<fnd::Error>& error) {
    OVAPIResponse::initWithError(error);
    redirectURL_.reset();
}

void OVOBAPISaltedgePartnerCreateLeadSessionResponse::initWithJSON(
    const std::shared_ptr<OVJSON>& json) {
    // The base takes in the JSON first, because redirectUrlOf reads the failure state and payload
    // back from this object.
    OVAPIResponse::initWithJSON(json);
    redirectURL_ = OVOBAPISaltedgeSessionCommonResponse::redirectUrlOf(*this);
}

}  // namespace orv
