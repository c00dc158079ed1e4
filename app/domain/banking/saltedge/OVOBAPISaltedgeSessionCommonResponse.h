#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OBSaltedgeReconnectSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeRefreshSessionParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeSessionParams.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// The relay's answer to a Connect session: the page's address under "RedirectURL" of a reply
// that did not fail (text only). The address carries the page's one-time token, so the client's
// log line of the reply shows none of it.
class OVOBAPISaltedgeSessionCommonResponse : public OVOBAPISaltedgeProviderBaseResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeSessionCommonResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override;

    const std::optional<std::string>& redirectUrl() const { return redirectUrl_; }

    // "RedirectURL" of a reply's payload when it is text.
    static std::optional<std::string> redirectUrlOf(const OVAPIResponse& reply);
    // What the session replies may log: nothing of the payload.
    static fnd::Value sessionLoggingWhiteList();

private:
    std::optional<std::string> redirectUrl_;
};

// The direct provider's three session calls: POST {"Parameters": the record's dictionary}.
class OVOBAPISaltedgeCreateSession : public OVAPIRequest {
public:
    explicit OVOBAPISaltedgeCreateSession(OBSaltedgeSessionParams sessionParameters)
        : sessionParameters_(std::move(sessionParameters)) {}
    const OBSaltedgeSessionParams& sessionParameters() const { return sessionParameters_; }
    std::string className() const override { return "OVOBAPISaltedgeCreateSession"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/session"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters", sessionParameters_.dictionary()}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    OBSaltedgeSessionParams sessionParameters_;
};

class OVOBAPISaltedgeRefreshSession : public OVAPIRequest {
public:
    explicit OVOBAPISaltedgeRefreshSession(OBSaltedgeRefreshSessionParams sessionParameters)
        : sessionParameters_(std::move(sessionParameters)) {}
    const OBSaltedgeRefreshSessionParams& sessionParameters() const { return sessionParameters_; }
    std::string className() const override { return "OVOBAPISaltedgeRefreshSession"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/session-refresh"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters", sessionParameters_.dictionary()}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    OBSaltedgeRefreshSessionParams sessionParameters_;
};

class OVOBAPISaltedgeReconnectSession : public OVAPIRequest {
public:
    explicit OVOBAPISaltedgeReconnectSession(OBSaltedgeReconnectSessionParams sessionParameters)
        : sessionParameters_(std::move(sessionParameters)) {}
    const OBSaltedgeReconnectSessionParams& sessionParameters() const { return sessionParameters_; }
    std::string className() const override { return "OVOBAPISaltedgeReconnectSession"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/session-reconnect"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"Parameters", sessionParameters_.dictionary()}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    OBSaltedgeReconnectSessionParams sessionParameters_;
};

}  // namespace orv
