#pragma once

#include <memory>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

class OVAPIDevice;
class OVSyncAPIUser;

// POST "/sync/signin" {"CognitoUserId", "KestrixUserId", "Device"}: signs this device in for
// the user; the reply names the user with the server's user id.
class OVSyncAPISigninRequest : public OVAPIRequest {
public:
    OVSyncAPISigninRequest(std::string cognitoUserId, std::string kestrixUserId,
                           std::shared_ptr<OVAPIDevice> device);

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/signin"; }
    // "Device" is left out when there is none.
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& cognitoUserId() const { return cognitoUserId_; }
    const std::string& kestrixUserId() const { return kestrixUserId_; }
    const std::shared_ptr<OVAPIDevice>& device() const { return device_; }

private:
    std::string cognitoUserId_;
    std::string kestrixUserId_;
    std::shared_ptr<OVAPIDevice> device_;
};

// The signed-in user from "User".
class OVSyncAPISigninResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::shared_ptr<OVSyncAPIUser>& user() const { return user_; }

private:
    std::shared_ptr<OVSyncAPIUser> user_;
};

}  // namespace orv
