/*
 * Describes the lead-session calls as pairs of request and reply. A request owns a parameters
 * record, gives its POST path and body, and names through responseClass() the reply type to build
 * for it. The create reply derives from the plain OVAPIResponse and keeps its own address,
 * borrowing only the static helpers of OVOBAPISaltedgeSessionCommonResponse. The refresh and
 * reconnect replies derive from that class and inherit both the address and the logging rule.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// The Partners provider's lead sessions: POST {"Parameters": the record's dictionary} to the
// relay's lead-session endpoints.
class OVOBAPISaltedgePartnerCreateLeadSessionRequest : public OVAPIRequest {
public:
    // The record is taken by value and moved in, so later changes to the caller's record don't
    // reach a request already made.
    explicit OVOBAPISaltedgePartnerCreateLeadSessionRequest(OBSaltedgeSessionParams parameters)
        : leadSessionParameters_(std::move(parameters)) {}
    const OBSaltedgeSessionParams& leadSessionParameters() const { return leadSessionParameters_; }
    std::string className() const override {
        return "OVOBAPISaltedgePartnerCreateLeadSessionRequest";
    }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/lead-session"; }
    fnd::Value::Dictionary parameters() const override {
        // The body is built from the record at the time of the call; nothing is cached here.
        return {{"Parameters", leadSessionParameters_.dictionary()}};
    }
    // Defined in the .cpp because the create reply is declared only further down. The refresh and
    // reconnect requests can answer inline, as their replies stand above them.
    OVAPIResponseClass responseClass() const override;

private:
    OBSaltedgeSessionParams leadSessionParameters_;
};

// A new lead session's reply: a plain reply (no provider error record) with the page address.
class OVOBAPISaltedgePartnerCreateLeadSessionResponse : public OVAPIResponse {
public:
    // Clears the address too, so an object that held a good reply can't go on offering the old
    // page after an error.
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override {
        return "OVOBAPISaltedgePartnerCreateLeadSessionResponse";
    }
    bool isLoggingByWhiteList() const override { return true; }
    // Returns an empty dictionary, not nullopt: a list exists and permits nothing.
    std::optional<fnd::Value> loggingWhiteList() const override {
        return OVOBAPISaltedgeSessionCommonResponse::sessionLoggingWhiteList();
    }

    // Has no value before a reply is read, after a failure, or when the payload holds no text
    // under "RedirectURL", so check it before use.
    const std::optional<std::string>& redirectURL() const { return redirectURL_; }

private:
    std::optional<std::string> redirectURL_;
};

// The refresh and reconnect replies read as the direct provider's.
class OVOBAPISaltedgePartnerRefreshLeadSessionResponse
    : public OVOBAPISaltedgeSessionCommonResponse {
public:
    std::string className() const override {
        return "OVOBAPISaltedgePartnerRefreshLeadSessionResponse";
    }
};

// Differs from the refresh reply only in className(), which keeps the two calls distinct by name.
class OVOBAPISaltedgePartnerReconnectLeadSessionResponse
    : public OVOBAPISaltedgeSessionCommonResponse {
public:
    std::string className() const override {
        return "OVOBAPISaltedgePartnerReconnectLeadSessionResponse";
    }
};

// Takes its own record type, so a create or reconnect record can't be sent to the refresh path by
// mistake.
class OVOBAPISaltedgePartnerRefreshLeadSessionRequest : public OVAPIRequest {
public:
    explicit OVOBAPISaltedgePartnerRefreshLeadSessionRequest(
        OBSaltedgeRefreshSessionParams parameters)
        : refreshLeadSessionParameters_(std::move(parameters)) {}
    const OBSaltedgeRefreshSessionParams& refreshLeadSessionParameters() const {
        return refreshLeadSessionParameters_;
    }
    std::string className() const override {
        return "OVOBAPISaltedgePartnerRefreshLeadSessionRequest";
    }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/lead-session-refresh"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters", refreshLeadSessionParameters_.dictionary()}};
    }
    OVAPIResponseClass responseClass() const override {
        return responseClassOf<OVOBAPISaltedgePartnerRefreshLeadSessionResponse>();
    }

private:
    OBSaltedgeRefreshSessionParams refreshLeadSessionParameters_;
};

class OVOBAPISaltedgePartnerReconnectLeadSessionRequest : public OVAPIRequest {
public:
    explicit OVOBAPISaltedgePartnerReconnectLeadSessionRequest(
        OBSaltedgeReconnectSessionParams parameters)
        : reconnectLeadSessionParameters_(std::move(parameters)) {}
    const OBSaltedgeReconnectSessionParams& reconnectLeadSessionParameters() const {
        return reconnectLeadSessionParameters_;
    }
    std::string className() const override {
        return "OVOBAPISaltedgePartnerReconnectLeadSessionRequest";
    }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/lead-session-reconnect"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters", reconnectLeadSessionParameters_.dictionary()}};
    }
    OVAPIResponseClass responseClass() const override {
        return responseClassOf<OVOBAPISaltedgePartnerReconnectLeadSessionResponse>();
    }

private:
    OBSaltedgeReconnectSessionParams reconnectLeadSessionParameters_;
};

}  // namespace orv
