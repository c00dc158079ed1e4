/*
 * Reads the bank-list file's URL out of a reply, clearing the old URL first so that an error
 * leaves none behind.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"

namespace orv {

OVAPIResponseClass OVOBAPISaltedgeBanksListFileUrlRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeBanksListFileUrlResponse>();
}

void OVOBAPISaltedgeBanksListFileUrlResponse::initWithError(const std::optional<fnd::Error>& error) {
    fileUrl_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithError(error);
}

void OVOBAPISaltedgeBanksListFileUrlResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    fileUrl_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithJSON(json);
    // Taken after the base class has parsed the reply, as the payload comes from there.
    fileUrl_ = payloadFileUrl();
}

}  // namespace orv
