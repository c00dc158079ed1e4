/*
 * Builds the sign-in body and reads the signed-in user from the reply. The request names
 * OVSyncAPISigninResponse as its response class, and that class fills in the user after its base
 * has read the envelope.
 */
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"

namespace orv {

OVSyncAPISigninRequest::OVSyncAPISigninRequest(std::string cognitoUserId,
                                               std::string kestrixUserId,
                                               std::shared_ptr<OVAPIDevice> device)
    : cognitoUserId_(std::move(cognitoUserId)),
      kestrixUserId_(std::move(kestrixUserId)),
      device_(std::move(device)) {}

fnd::Value::Dictionary OVSyncAPISigninRequest::parameters() const {
    fnd::Value::Dictionary parameters{{"CognitoUserId", fnd::Value(cognitoUserId_)},
                                      {"KestrixUserId", fnd::Value(kestrixUserId_)}};
    // A null device leaves the key out.
    if (device_) {
        parameters.emplace("Device", fnd::Value(device_->json()->jsonObject()));
    }
    return parameters;
}

OVAPIResponseClass OVSyncAPISigninRequest::responseClass() const {
    return responseClassOf<OVSyncAPISigninResponse>();
}

void OVSyncAPISigninResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Reset before any return, so a failed reply cannot leave an earlier user behind.
    user_.reset();
    OVAPIResponse::initWithJSON(json);
    // Relies on what the base call has just read, so it must come after it.
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    user_ = responseJSON()->objectOfClass<OVSyncAPIUser>("User");
}

}  // namespace orv
