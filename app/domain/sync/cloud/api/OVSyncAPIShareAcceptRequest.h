#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// POST "/sync/share" {"Code", "ProfileId"}: joins the profile an invitation code was made for;
// the profile id is the one chosen for it on this device. The reply is the plain envelope.
class OVSyncAPIShareAcceptRequest : public OVAPIRequest {
public:
    OVSyncAPIShareAcceptRequest(std::string code, std::string profileID)
        : code_(std::move(code)), profileID_(std::move(profileID)) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/share"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Code", fnd::Value(code_)}, {"ProfileId", fnd::Value(profileID_)}};
    }

    const std::string& code() const { return code_; }
    const std::string& profileID() const { return profileID_; }

private:
    std::string code_;
    std::string profileID_;
};

}  // namespace orv
