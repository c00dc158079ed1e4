/*
 * Describes the clean call as a method, a path and a body that is built anew from the fields each
 * time parameters is called. The id is fixed at construction, while the optional fields may be
 * changed up to that moment.
 */
#pragma once

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// POST "/ob/clean": "OnlineBankingId", and "ProviderCode", "LoginId", "ClearMode" when set
// ("Now" unless told otherwise). Nothing sends it.
class OVOnlineBankingAPICleanRequest : public OVAPIRequest {
public:
    explicit OVOnlineBankingAPICleanRequest(std::string onlineBankingId)
        : onlineBankingId_(std::move(onlineBankingId)) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/clean"; }
    fnd::Value::Dictionary parameters() const override {
        fnd::Value::Dictionary body{{"OnlineBankingId", onlineBankingId_}};
        // An unset field drops its key, whereas one set to an empty string is still sent.
        if (providerCode) body["ProviderCode"] = *providerCode;
        if (loginId) body["LoginId"] = *loginId;
        if (clearMode) body["ClearMode"] = *clearMode;
        return body;
    }

    std::optional<std::string> providerCode;
    std::optional<std::string> loginId;
    // Reset it to leave ClearMode out of the body altogether.
    std::optional<std::string> clearMode = std::string("Now");

private:
    std::string onlineBankingId_;
};

}  // namespace orv
