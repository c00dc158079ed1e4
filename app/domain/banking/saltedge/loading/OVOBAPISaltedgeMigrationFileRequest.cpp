/*
 * Clears the reply's address before the base class takes in an error or JSON, so a reused reply
 * keeps no old one, and reads the new address only once the base has parsed the payload.
 */
#include "app/domain/banking/saltedge/loading/OVOBAPISaltedgeMigrationFileRequest.h"

namespace orv {

OVAPIResponseClass OVOBAPISaltedgeMigrationFileRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeMigrationFileResponse>();
}

void OVOBAPISaltedgeMigrationFileResponse::initWithError(const std::optional<fnd::Error>& error) {
    fileUrl_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithError(error);
}

void OVOBAPISaltedgeMigrationFileResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    fileUrl_.reset();
    OVOBAPISaltedgeProviderBaseResponse::initWithJSON(json);
    fileUrl_ = payloadFileUrl();
}

}  // namespace orv
