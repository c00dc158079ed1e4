#pragma once

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "/ob/plaid/access/a": exchanges Link's public token for the item, body {"public_token",
// "institution_id"}. The client never logs the public token (its list of keys kept out).
class OVOnlineBankingAPIPlaidGetItemIdRequest : public OVAPIRequest {
public:
    OVOnlineBankingAPIPlaidGetItemIdRequest(std::string publicToken, std::string institutionId)
        : publicToken_(std::move(publicToken)), institutionId_(std::move(institutionId)) {}

    std::string className() const override { return "OVOnlineBankingAPIPlaidGetItemIdRequest"; }
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/ob/plaid/access/a"; }
    fnd::Value::Dictionary parameters() const override {
        return {{"public_token", publicToken_}, {"institution_id", institutionId_}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    std::string publicToken_;
    std::string institutionId_;
};

// Its reply: "item_id" of a reply that neither failed nor has an error.
class OVOnlineBankingAPIPlaidGetItemIdResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOnlineBankingAPIPlaidGetItemIdResponse"; }
    const std::optional<std::string>& itemId() const { return itemId_; }

private:
    std::optional<std::string> itemId_;
};

}  // namespace orv
