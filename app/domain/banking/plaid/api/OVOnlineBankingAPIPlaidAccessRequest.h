#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "/ob/plaid/access": a link token for connecting a new bank, body {"Parameters": the
// link-token parameters}.
class OVOnlineBankingAPIPlaidAccessRequest : public OVAPIRequest {
public:
    explicit OVOnlineBankingAPIPlaidAccessRequest(OBPlaidHelper plaidHelper) : plaidHelper_(std::move(plaidHelper)) {}

    std::string className() const override { return "OVOnlineBankingAPIPlaidAccessRequest"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/plaid/access"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const OBPlaidHelper& plaidHelper() const { return plaidHelper_; }

private:
    OBPlaidHelper plaidHelper_;
};

// "LinkToken/UpdateMode": a link token that repairs the item `connectionId`.
class OVOBAPIPlaidUpdateLinkTokenRequest : public OVOBAPIPlaidRequest {
public:
    OVOBAPIPlaidUpdateLinkTokenRequest(std::string connectionId, OBPlaidHelper plaidHelper)
        : connectionId_(std::move(connectionId)), plaidHelper_(std::move(plaidHelper)) {}

    std::string className() const override { return "OVOBAPIPlaidUpdateLinkTokenRequest"; }
    std::string apiRequest() const override { return "LinkToken/UpdateMode"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& connectionId() const { return connectionId_; }

private:
    std::string connectionId_;
    OBPlaidHelper plaidHelper_;
};

// The reply of both link-token calls: "link_token" as a text, or an object whose "errorMessage"
// says why the relay could not make one. Nothing is read from a failed reply. The link token
// never reaches the log: the reply is logged by a white list without it.
class OVOnlineBankingAPIPlaidAccessResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOnlineBankingAPIPlaidAccessResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override;

    const std::optional<std::string>& linkToken() const { return linkToken_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }

private:
    std::optional<std::string> linkToken_;
    std::optional<std::string> errorMessage_;
};

}  // namespace orv
