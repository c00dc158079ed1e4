/*
 * Describes two POST requests to one path, the first carrying an action alone and the second
 * adding a request id. As method and path are equal, only the body tells the server which
 * operation is meant.
 */
#pragma once

#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// POST "/sync/dsr" {"Action": action}: "Copy", "Copy_Prepare" or "Delete". "Copy_Prepare" is
// answered by OVDataSubjectRightsAPICopyPrepareResponse, the others by
// OVDataSubjectRightsAPIResponse.
class OVDataSubjectRightsAPIRequest : public OVAPIRequest {
public:
    static constexpr const char* kActionCopy = "Copy";
    static constexpr const char* kActionCopyPrepare = "Copy_Prepare";
    // Sent by OVDataSubjectRightsAPICopyGetRequest, since the plain request has no place for the
    // id.
    static constexpr const char* kActionCopyGet = "Copy_Get";
    static constexpr const char* kActionDelete = "Delete";

    // The string is not checked against the constants above; an unknown action is sent as it
    // stands.
    explicit OVDataSubjectRightsAPIRequest(std::string action) : action_(std::move(action)) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/dsr"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& action() const { return action_; }

private:
    // Const, so the body and the reply class, both worked out from it on demand, always agree.
    const std::string action_;
};

// POST "/sync/dsr" {"Action": "Copy_Get", "RequestId": requestId}, answered by
// OVDataSubjectRightsAPIResponse.
class OVDataSubjectRightsAPICopyGetRequest : public OVAPIRequest {
public:
    explicit OVDataSubjectRightsAPICopyGetRequest(std::string requestId)
        : requestId_(std::move(requestId)) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/dsr"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& requestId() const { return requestId_; }

private:
    const std::string requestId_;
};

}  // namespace orv
