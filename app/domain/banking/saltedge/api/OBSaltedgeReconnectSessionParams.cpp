/*
 * Nests the consent as its own dictionary and lets the shared options write their keys straight
 * into the result.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeReconnectSessionParams.h"

namespace orv {

fnd::Value::Dictionary OBSaltedgeReconnectSessionParams::dictionary() const {
    fnd::Value::Dictionary result;
    result["consent"] = consentParams_.dictionary();
    result["connection_id"] = connectionId_;
    options_.addTo(result);
    // For `none` the text is empty, so the key stays out.
    if (auto strategy = overrideCredentialsStrategyText(overrideCredentialsStrategy_)) {
        result["override_credentials_strategy"] = *strategy;
    }
    return result;
}

}  // namespace orv
