/*
 * Adds two things to the common relay reply: the Salt Edge error inside a failed reply, and
 * guarded access to the payload for subclasses. The common class reads the reply first, because
 * the error search and `hasPayload()` both work on the status and error it has set. A former error
 * is dropped before each filling.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "platform/foundation/URLComponents.h"

namespace orv {

void OVOBAPISaltedgeProviderBaseResponse::initWithError(const std::optional<fnd::Error>& error) {
    providerError_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPISaltedgeProviderBaseResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    providerError_.reset();
    OVAPIResponse::initWithJSON(json);
    // A status other than 0 counts as a failure here even when `isFailed()` says otherwise.
    const bool failed = isFailed() || status() != 0;
    if (!failed || !apiError() || apiError()->type() != kProviderErrorType ||
        !apiError()->hasJSONObject()) {
        return;
    }
    const fnd::Value::Dictionary whole = apiError()->jsonObject();
    const auto found = whole.find("ProviderError");
    if (found == whole.end()) {
        return;
    }
    // Read through a wrapper of its own so that only a dictionary makes a record.
    OVJSON wrapper;
    wrapper.setObject(found->second, "ProviderError");
    providerError_ = wrapper.objectOfClass<OBPartnersSaltedgeError>("ProviderError");
}

// A true answer lets a subclass follow `responseJSON()` without a null test of its own.
bool OVOBAPISaltedgeProviderBaseResponse::hasPayload() const {
    return !isFailed() && !error() && status() == 0 && responseJSON() != nullptr;
}

std::optional<std::string> OVOBAPISaltedgeProviderBaseResponse::payloadFileUrl() const {
    if (!hasPayload()) {
        return std::nullopt;
    }
    const auto address = responseJSON()->stringForKey("FileURL");
    if (!address) {
        return std::nullopt;
    }
    const auto parts = fnd::URLComponents::componentsWithString(*address);
    if (parts && parts->scheme() && parts->percentEncodedHost() && !parts->percentEncodedHost()->empty()) {
        return address;
    }
    return std::nullopt;
}

}  // namespace orv
