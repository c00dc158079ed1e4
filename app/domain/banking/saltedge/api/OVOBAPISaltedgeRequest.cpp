/*
 * Wraps a subclass's call name and optional parameters in the relay's envelope, together with the
 * provider type given at construction.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"

namespace orv {

fnd::Value::Dictionary OVOBAPISaltedgeRequest::parameters() const {
    fnd::Value::Dictionary envelope;
    envelope["Provider"] = providerType_;
    envelope["APIRequest"] = apiRequest();
    // Only nullopt drops the key: an empty dictionary is still sent.
    if (auto own = apiParameters()) {
        envelope["Parameters"] = std::move(*own);
    }
    return envelope;
}

OVAPIResponseClass OVOBAPISaltedgeRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeProviderBaseResponse>();
}

}  // namespace orv
