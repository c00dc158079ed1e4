#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OBSaltedgeBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "Accounts/List": the accounts of one connection.
class OVOBAPISaltedgeGetAccountsRequest : public OVOBAPISaltedgeRequest {
public:
    OVOBAPISaltedgeGetAccountsRequest(OVOnlineBankingAPIProviderType providerType,
                                      std::string connectionId)
        : OVOBAPISaltedgeRequest(std::move(providerType)), connectionId_(std::move(connectionId)) {}

    const std::string& connectionId() const { return connectionId_; }

    std::string className() const override { return "OVOBAPISaltedgeGetAccountsRequest"; }
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Accounts/List"; }
    // {"connection_id"}
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

private:
    std::string connectionId_;
};

// A page of accounts; read also when the body carries an "error" (the caller checks it).
class OBSaltedgeAccountsListResponse : public OBSaltedgeBaseResponse {
public:
    void initWithJSON(const OVJSON& json) override;
    std::string className() const override { return "OBSaltedgeAccountsListResponse"; }

    std::vector<std::shared_ptr<OVSaltedgeAccount>> accountsList;
    // An element of "data" made no account record; `accountsList` is empty and the caller
    // answers the reply as unreadable.
    bool isUnreadable = false;
};

class OVOBAPISaltedgeGetAccountsResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeGetAccountsResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    // "data" (ids, dates, nature and the extra's counts, status, last posted id and partial
    // flag) and "meta" (the cursor): no names, numbers or amounts.
    std::optional<fnd::Value> loggingWhiteList() const override;

    // Empty for a failed reply or one without a "Response" object.
    const std::shared_ptr<OBSaltedgeAccountsListResponse>& accountsListResponse() const {
        return accountsListResponse_;
    }

private:
    std::shared_ptr<OBSaltedgeAccountsListResponse> accountsListResponse_;
};

}  // namespace orv
