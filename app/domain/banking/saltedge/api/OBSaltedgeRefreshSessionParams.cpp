/*
 * Writes the connection id and adds the shared options; unlike a reconnect, it sends no consent.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshSessionParams.h"

namespace orv {

fnd::Value::Dictionary OBSaltedgeRefreshSessionParams::dictionary() const {
    fnd::Value::Dictionary result;
    result["connection_id"] = connectionId_;
    options_.addTo(result);
    return result;
}

}  // namespace orv
