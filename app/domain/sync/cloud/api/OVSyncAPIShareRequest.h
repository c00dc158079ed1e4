/*
 * Asks the server for an invitation code to a profile and holds the code that comes back. The
 * request names its response type through responseClass().
 */
#pragma once

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// GET "/sync/share" {"ProfileId"}: an invitation code to the owner's profile.
class OVSyncAPIShareRequest : public OVAPIRequest {
public:
    explicit OVSyncAPIShareRequest(std::string profileID) : profileID_(std::move(profileID)) {}

    std::string method() const override { return "GET"; }
    std::string resourcePath() const override { return "/sync/share"; }
    // As a GET it carries the id in the query, as in "?ProfileId=P-1".
    fnd::Value::Dictionary parameters() const override {
        return {{"ProfileId", fnd::Value(profileID_)}};
    }
    OVAPIResponseClass responseClass() const override;

    const std::string& profileID() const { return profileID_; }

private:
    std::string profileID_;
};

// The invitation code from "Code".
class OVSyncAPIShareResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::optional<std::string>& code() const { return code_; }

private:
    // None until a reply with status 0 has been read.
    std::optional<std::string> code_;
};

}  // namespace orv
