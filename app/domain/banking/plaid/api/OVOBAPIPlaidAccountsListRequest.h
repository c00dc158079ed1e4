#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"
#include "app/domain/banking/plaid/api/OVPlaidProviderError.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "Accounts/List": the item's accounts, {"item_id", "account_ids"} ("account_ids" always sent,
// also empty).
class OVOBAPIPlaidAccountsListRequest : public OVOBAPIPlaidRequest {
public:
    OVOBAPIPlaidAccountsListRequest(std::string itemId, std::vector<std::string> accountIDs)
        : itemId_(std::move(itemId)), accountIDs_(std::move(accountIDs)) {}

    std::string className() const override { return "OVOBAPIPlaidAccountsListRequest"; }
    std::string apiRequest() const override { return "Accounts/List"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::string& itemId() const { return itemId_; }
    const std::vector<std::string>& accountIDs() const { return accountIDs_; }

private:
    std::string itemId_;
    std::vector<std::string> accountIDs_;
};

// "Balances/List": the same with "min_last_updated_datetime", the start of the device's
// current day written in UTC, taken when the body is built.
class OVOBAPIPlaidBalancesListRequest : public OVOBAPIPlaidAccountsListRequest {
public:
    using OVOBAPIPlaidAccountsListRequest::OVOBAPIPlaidAccountsListRequest;

    std::string className() const override { return "OVOBAPIPlaidBalancesListRequest"; }
    std::string apiRequest() const override { return "Balances/List"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
};

// The reply of both: read whatever its "Status" (the caller decides on `isFailed`, `error` and
// `providerError`). "item" is read only after an array of objects under "accounts".
class OVOBAPIPlaidAccountsListResponse : public OVAPIResponse {
public:
    using AccountList = std::vector<std::shared_ptr<OVPlaidAccount>>;

    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPIPlaidAccountsListResponse"; }
    bool isLoggingByWhiteList() const override { return true; }
    std::optional<fnd::Value> loggingWhiteList() const override;

    const std::optional<AccountList>& accountsList() const { return accountsList_; }
    const std::optional<std::string>& institutionId() const { return institutionId_; }
    const std::optional<OVPlaidProviderError>& providerError() const { return providerError_; }

private:
    std::optional<AccountList> accountsList_;
    std::optional<std::string> institutionId_;
    std::optional<OVPlaidProviderError> providerError_;
};

// "Error" → "ProviderError" of a relay reply, when it carries Plaid's two texts.
std::optional<OVPlaidProviderError> plaidProviderErrorOfReply(const OVAPIResponse& reply);

}  // namespace orv
