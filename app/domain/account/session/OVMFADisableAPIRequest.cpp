/*
 * Builds the request's body from the three strings as they were given, and names the class its
 * reply is read into.
 */
#include "app/domain/account/session/OVMFADisableAPIRequest.h"

namespace orv {

fnd::Value::Dictionary OVMFADisableAPIRequest::parameters() const {
    return {{"RecoveryCode", fnd::Value(recoveryCode_)},
            {"Email", fnd::Value(email_)},
            {"Session", fnd::Value(session_)}};
}

OVAPIResponseClass OVMFADisableAPIRequest::responseClass() const {
    return responseClassOf<OVMFADisableAPIResponse>();
}

}  // namespace orv
