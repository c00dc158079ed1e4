#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// DELETE "/sync/share" {"UniqueId": "OWNER.PROFILE.USER"}: takes a user out of a shared
// profile. The reply is the plain envelope.
class OVSyncAPIShareRemoveRequest : public OVAPIRequest {
public:
    OVSyncAPIShareRemoveRequest(std::string userID, std::string profileID, std::string sharedUserID)
        : userID_(std::move(userID)),
          profileID_(std::move(profileID)),
          sharedUserID_(std::move(sharedUserID)) {}

    std::string method() const override { return "DELETE"; }
    std::string resourcePath() const override { return "/sync/share"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"UniqueId", fnd::Value(userID_ + "." + profileID_ + "." + sharedUserID_)}};
    }

    const std::string& userID() const { return userID_; }
    const std::string& profileID() const { return profileID_; }
    const std::string& sharedUserID() const { return sharedUserID_; }

private:
    std::string userID_;
    std::string profileID_;
    std::string sharedUserID_;
};

}  // namespace orv
