/*
 * Reads the page address from a session reply and sets what such replies may log. The two helpers
 * are static so that the lead-session create reply, which derives from another base, can follow
 * the same rules.
 */
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

std::optional<std::string> OVOBAPISaltedgeSessionCommonResponse::redirectUrlOf(
    const OVAPIResponse& reply) {
    // A failed reply gives no address even if its payload has one; the second test protects the
    // dereference below.
    if (reply.isFailed() || !reply.responseJSON()) {
        return std::nullopt;
    }
    return reply.responseJSON()->stringForKey("RedirectURL");
}

fnd::Value OVOBAPISaltedgeSessionCommonResponse::sessionLoggingWhiteList() {
    return fnd::Value(fnd::Value::Dictionary{});
}

void OVOBAPISaltedgeSessionCommonResponse::initWithError(const std::optional<fnd::Error>& error) {
    OVOBAPISaltedgeProviderBaseResponse::initWithError(error);
    redirectUrl_.reset();
}

void OVOBAPISaltedgeSessionCommonResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // The base must run first: redirectUrlOf looks at the state it sets on this object.
    OVOBAPISaltedgeProviderBaseResponse::initWithJSON(json);
    redirectUrl_ = redirectUrlOf(*this);
}

std::optional<fnd::Value> OVOBAPISaltedgeSessionCommonResponse::loggingWhiteList() const {
    return sessionLoggingWhiteList();
}

// The create, refresh and reconnect calls share one reply class, since only the address is read
// from them.
OVAPIResponseClass OVOBAPISaltedgeCreateSession::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeSessionCommonResponse>();
}

OVAPIResponseClass OVOBAPISaltedgeRefreshSession::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeSessionCommonResponse>();
}

OVAPIResponseClass OVOBAPISaltedgeReconnectSession::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeSessionCommonResponse>();
}

}  // namespace orv
